#include "app/Comm.h"

#include <unistd.h>

#include <QFile>
#include <QMetaObject>
#include <QSerialPort>
#include <QThread>
#include <cerrno>
#include <utility>

#include "app/CommReader.h"

namespace {

static_assert(TComm::kChunkPauseMs == TCommReader::kChunkPauseMs);
static_assert(TComm::kMaxChunk == TCommReader::kMaxChunk);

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

// Runs `call` on the reader's thread and waits until it is done.
template <typename Call>
void OnReader(TCommReader& reader, Call&& call) {
  QMetaObject::invokeMethod(&reader, std::forward<Call>(call), Qt::BlockingQueuedConnection);
}

}  // namespace

TComm::TComm(QObject* parent) : QObject(parent), thread_(std::make_unique<QThread>()) {
  // The reader hands chunks and losses over to this thread's event loop.
  reader_ = std::make_unique<TCommReader>(
      [this](const QByteArray& chunk, unsigned opening) {
        QMetaObject::invokeMethod(
            this,
            [this, chunk, opening] {
              if (opening == opening_) emit receiveData(chunk);
            },
            Qt::QueuedConnection);
      },
      [this](const QString& reason, unsigned opening) {
        QMetaObject::invokeMethod(
            this,
            [this, reason, opening] {
              if (opening == opening_) emit portLost(reason);
            },
            Qt::QueuedConnection);
      });
  thread_->setObjectName(QStringLiteral("serial port"));
  reader_->moveToThread(thread_.get());
  thread_->start();
}

TComm::~TComm() {
  // The reader's port and timer go on its own thread; the reader itself comes back
  // here, to be freed once its thread has ended.
  QThread* home = thread();
  OnReader(*reader_, [this, home] {
    reader_->Release();
    reader_->moveToThread(home);
  });
  thread_->quit();
  thread_->wait();
}

void TComm::OpenPort() {
  const unsigned opening = ++opening_;
  std::string reason;
  const QString name = commName_;
  const int baud = baudRate_;
  const QSerialPort::DataBits bits = DataBitsOf(byteSize_);
  OnReader(*reader_, [&] { reason = reader_->Open(name, baud, bits, opening); });
  if (reason.empty()) return;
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

void TComm::ClosePort() {
  // A receiver may close the port while handling a chunk: what the reader handed over
  // before is dropped from here on.
  ++opening_;
  OnReader(*reader_, [this] { reader_->Close(); });
}

bool TComm::IsOpen() const { return reader_->IsOpen(); }

bool TComm::WriteData(const QByteArray& data) {
  if (!reader_->IsOpen() || data.isEmpty()) return false;
  TCommReader* reader = reader_.get();
  QMetaObject::invokeMethod(
      reader, [reader, data] { reader->Write(data); }, Qt::QueuedConnection);
  return true;
}
