// The serial link to the line boards.
//
// TCommPort is what the board needs of a port; TComm is the real one over
// QSerialPort: 8N1, DTR and RTS on, no flow control. Received bytes are handed
// on in chunks: a chunk ends at a pause of 100 ms or at 2048 bytes, so the
// bytes of one frame that arrive in several reads stay together. The port is
// read on a thread of its own (TCommReader), so that a pause on the line ends
// a chunk also while the board's thread is busy; the chunks come to the
// TComm's thread in the order they ended.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

class QThread;
class TCommReader;

enum class TByteSize : std::uint8_t { _5 = 5, _6 = 6, _7 = 7, _8 = 8 };

// OpenPort's failure; what() names the port and the system's reason, and the
// group "dialout" when the system refused the device to this user.
class TCommError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TCommPort {
 public:
  TCommPort() = default;
  TCommPort(const TCommPort&) = delete;
  TCommPort& operator=(const TCommPort&) = delete;
  virtual ~TCommPort() = default;

  virtual QString CommName() const = 0;
  virtual void SetCommName(const QString& name) = 0;
  virtual int BaudRate() const = 0;
  virtual void SetBaudRate(int baud) = 0;
  virtual TByteSize ByteSize() const = 0;
  virtual void SetByteSize(TByteSize size) = 0;
  // Opens with the current settings; throws TCommError when the port cannot
  // be opened or set up.
  virtual void OpenPort() = 0;
  // Nothing happens when the port is closed.
  virtual void ClosePort() = 0;
  // Queues the bytes; false when the port is not open or data is empty.
  virtual bool WriteData(const QByteArray& data) = 0;
};

class TComm : public QObject, public TCommPort {
  Q_OBJECT

 public:
  static constexpr int kChunkPauseMs = 100;
  static constexpr int kMaxChunk = 2048;

  explicit TComm(QObject* parent = nullptr);  // "COM2", 9600 baud, 8 bits
  ~TComm() override;

  QString CommName() const override { return commName_; }
  void SetCommName(const QString& name) override { commName_ = name; }
  int BaudRate() const override { return baudRate_; }
  void SetBaudRate(int baud) override { baudRate_ = baud; }
  TByteSize ByteSize() const override { return byteSize_; }
  void SetByteSize(TByteSize size) override { byteSize_ = size; }
  void OpenPort() override;
  void ClosePort() override;
  // Queues a copy for the reading thread and returns at once.
  bool WriteData(const QByteArray& data) override;
  bool IsOpen() const;

 signals:
  // One chunk, on the thread that owns the TComm (the GUI thread). A chunk of
  // an opening that was closed since is not handed on.
  void receiveData(const QByteArray& chunk);
  // The open port failed (its device went away); it is closed now. Emitted
  // once per failure, after the port was closed.
  void portLost(const QString& reason);

 private:
  QString commName_ = QStringLiteral("COM2");
  int baudRate_ = 9600;
  TByteSize byteSize_ = TByteSize::_8;
  // Counts the openings and closings on this side: what the reader hands over
  // from an earlier one is dropped.
  unsigned opening_ = 0;
  std::unique_ptr<QThread> thread_;
  std::unique_ptr<TCommReader> reader_;
};
