// The serial port on a thread of its own. The bytes of the line boards are cut into
// chunks at a pause of 100 ms or at 2048 bytes as they come over the line, whatever the
// board's thread is doing meanwhile: while it writes the day's file, a count frame and
// the run's end that follows it stay two chunks. TComm drives it; every call but the
// constructor and IsOpen runs on the reading thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QTimer;

class TCommReader : public QObject {
 public:
  static constexpr int kChunkPauseMs = 100;
  static constexpr int kMaxChunk = 2048;

  // Called on the reading thread with the opening given to Open.
  using TChunkHandler = std::function<void(const QByteArray& chunk, unsigned opening)>;
  // The open port failed (its device went away); it is closed when this is called.
  using TLostHandler = std::function<void(const QString& reason, unsigned opening)>;

  TCommReader(TChunkHandler onChunk, TLostHandler onLost);
  ~TCommReader() override;

  // Opens the port 8N1-like with the given name, speed and byte size, no flow control,
  // DTR and RTS on; returns the system's reason when it cannot, else "".
  std::string Open(const QString& name, int baud, QSerialPort::DataBits bits, unsigned opening);
  // Nothing happens when the port is closed; a chunk not yet ended is dropped.
  void Close();
  // Queues the bytes when the port is open.
  void Write(const QByteArray& data);
  // Closes and frees the port and the pause timer on the reading thread.
  void Release();
  // From any thread.
  bool IsOpen() const { return open_.load(); }

 private:
  void ReadAvailable();
  void FlushChunk();

  TChunkHandler onChunk_;
  TLostHandler onLost_;
  std::unique_ptr<QSerialPort> port_;
  std::unique_ptr<QTimer> pause_;
  QByteArray pending_;
  unsigned opening_ = 0;
  std::atomic<bool> open_{false};
};
