#include "app/Comm.h"

#include <unistd.h>

#include <QFile>
#include <QSerialPort>
#include <cerrno>

namespace {

QSerialPort::DataBits DataBitsOf(TByteSize size) {
  switch (size) {
    case TByteSize::_5:
      return QSerialPort::Data5;
    case TByteSize::_6:
      return QSerialPort::Data6;
    case TByteSize::_7:
      return QSerialPort::Data7;
    case TByteSize::_8:
      break;
  }
  return QSerialPort::Data8;
}

}  // namespace

TComm::TComm(QObject* parent) : QObject(parent), port_(std::make_unique<QSerialPort>()) {
  pause_.setSingleShot(true);
  pause_.setTimerType(Qt::PreciseTimer);
  connect(&pause_, &QTimer::timeout, this, &TComm::FlushChunk);
  connect(port_.get(), &QSerialPort::readyRead, this, &TComm::ReadAvailable);
  // A device that went away (an adapter pulled out) reports a read error on
  // every turn of the event loop: it is closed once and the loss reported.
  // The signal is queued so that a receiver may reopen the port.
  connect(port_.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
    if ((e == QSerialPort::ResourceError || e == QSerialPort::ReadError) && port_->isOpen()) {
      const QString reason = port_->errorString();
      ClosePort();
      QMetaObject::invokeMethod(
          this, [this, reason] { emit portLost(reason); }, Qt::QueuedConnection);
    }
  });
}

TComm::~TComm() { ClosePort(); }

void TComm::OpenPort() {
  ClosePort();
  port_->setPortName(commName_);
  port_->setBaudRate(baudRate_);
  port_->setDataBits(DataBitsOf(byteSize_));
  port_->setParity(QSerialPort::NoParity);
  port_->setStopBits(QSerialPort::OneStop);
  port_->setFlowControl(QSerialPort::NoFlowControl);
  if (!port_->open(QIODevice::ReadWrite)) {
    std::string reason = port_->errorString().toStdString();
    port_->clearError();
    // The system's text may be in any language; whether the user may use the
    // device at all is asked of the system itself.
    const QString location = commName_.startsWith(u'/') || commName_.startsWith(u'.')
                                 ? commName_
                                 : QStringLiteral("/dev/") + commName_;
    const QByteArray device = QFile::encodeName(location);
    if (::access(device.constData(), R_OK | W_OK) != 0 && errno == EACCES) {
      reason += "; only members of the group \"dialout\" may open serial ports";
    }
    throw TCommError("Cannot open port " + commName_.toStdString() + ": " + reason);
  }
  // Modem lines are held on where the device has them; a pseudo-terminal has none.
  port_->setDataTerminalReady(true);
  port_->setRequestToSend(true);
  port_->clearError();
}

void TComm::ClosePort() {
  // The port object stays: a receiver may close the port while handling a chunk.
  pause_.stop();
  pending_.clear();
  if (port_->isOpen()) port_->close();
}

bool TComm::IsOpen() const { return port_->isOpen(); }

bool TComm::WriteData(const QByteArray& data) {
  if (!port_->isOpen() || data.isEmpty()) return false;
  return port_->write(data) == data.size();
}

void TComm::ReadAvailable() {
  pending_.append(port_->readAll());
  if (pending_.isEmpty()) return;
  // Chunks are handed on from the timer only, never from inside the port's
  // own signal, so a receiver may close or reopen the port.
  pause_.start(pending_.size() >= kMaxChunk ? 0 : kChunkPauseMs);
}

void TComm::FlushChunk() {
  if (pending_.isEmpty()) return;
  QByteArray chunk;
  if (pending_.size() > kMaxChunk) {
    chunk = pending_.left(kMaxChunk);
    pending_.remove(0, kMaxChunk);
    pause_.start(pending_.size() >= kMaxChunk ? 0 : kChunkPauseMs);
  } else {
    chunk.swap(pending_);
  }
  emit receiveData(chunk);
}
