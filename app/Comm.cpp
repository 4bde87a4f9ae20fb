#include "app/Comm.h"

#include <QSerialPort>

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
  // every turn of the event loop; closed, it waits for the next link test.
  connect(port_.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
    if ((e == QSerialPort::ResourceError || e == QSerialPort::ReadError) && port_->isOpen()) {
      ClosePort();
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
    const std::string reason = port_->errorString().toStdString();
    port_->clearError();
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
