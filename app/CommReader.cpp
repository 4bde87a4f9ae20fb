#include "app/CommReader.h"

#include <QTimer>

TCommReader::TCommReader(TChunkHandler onChunk, TLostHandler onLost)
    : onChunk_(std::move(onChunk)), onLost_(std::move(onLost)) {}

TCommReader::~TCommReader() = default;

std::string TCommReader::Open(const QString& name, int baud, QSerialPort::DataBits bits,
                              unsigned opening) {
  Close();
  if (!port_) {
    // Made here, so that the port's and the timer's events are this thread's.
    port_ = std::make_unique<QSerialPort>();
    pause_ = std::make_unique<QTimer>();
    pause_->setSingleShot(true);
    pause_->setTimerType(Qt::PreciseTimer);
    connect(pause_.get(), &QTimer::timeout, this, &TCommReader::FlushChunk);
    connect(port_.get(), &QSerialPort::readyRead, this, &TCommReader::ReadAvailable);
    // A device that went away (an adapter pulled out) reports a read error on every
    // turn of the event loop: it is closed once and the loss reported.
    connect(port_.get(), &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
      if ((e == QSerialPort::ResourceError || e == QSerialPort::ReadError) && port_->isOpen()) {
        const QString reason = port_->errorString();
        Close();
        onLost_(reason, opening_);
      }
    });
  }
  opening_ = opening;
  port_->setPortName(name);
  port_->setBaudRate(baud);
  port_->setDataBits(bits);
  port_->setParity(QSerialPort::NoParity);
  port_->setStopBits(QSerialPort::OneStop);
  port_->setFlowControl(QSerialPort::NoFlowControl);
  if (!port_->open(QIODevice::ReadWrite)) {
    std::string reason = port_->errorString().toStdString();
    port_->clearError();
    return reason.empty() ? std::string("unknown error") : reason;
  }
  // Modem lines are held on where the device has them; a pseudo-terminal has none.
  port_->setDataTerminalReady(true);
  port_->setRequestToSend(true);
  port_->clearError();
  open_ = true;
  return {};
}

void TCommReader::Close() {
  open_ = false;
  pending_.clear();
  if (pause_) pause_->stop();
  if (port_ && port_->isOpen()) port_->close();
}

void TCommReader::Write(const QByteArray& data) {
  if (port_ && port_->isOpen() && !data.isEmpty()) port_->write(data);
}

void TCommReader::Release() {
  Close();
  port_.reset();
  pause_.reset();
}

void TCommReader::ReadAvailable() {
  pending_.append(port_->readAll());
  if (pending_.isEmpty()) return;
  pause_->start(pending_.size() >= kMaxChunk ? 0 : kChunkPauseMs);
}

void TCommReader::FlushChunk() {
  if (pending_.isEmpty()) return;
  QByteArray chunk;
  if (pending_.size() > kMaxChunk) {
    chunk = pending_.left(kMaxChunk);
    pending_.remove(0, kMaxChunk);
    pause_->start(pending_.size() >= kMaxChunk ? 0 : kChunkPauseMs);
  } else {
    chunk.swap(pending_);
  }
  onChunk_(chunk, opening_);
}
