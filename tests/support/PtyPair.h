// A pseudo-terminal pair for the serial tests: the test plays a line board on
// the master side; the board's port opens the slave by its path. The slave is
// raw (no echo, no line editing) and stays open in the test as well, so that
// the pair lives until the test closes the master (an adapter pulled out).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QTest>

class PtyPair {
 public:
  PtyPair() = default;
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;
  ~PtyPair() { Close(); }

  // Opens a new pair (closing one held before); false with errno on failure.
  bool Open() {
    Close();
    char name[256] = {};
    if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return false;
    slavePath_ = QString::fromLocal8Bit(name);
    // A program the test starts must not hold the board's side open.
    if (fcntl(master_, F_SETFD, FD_CLOEXEC) != 0 || fcntl(slave_, F_SETFD, FD_CLOEXEC) != 0)
      return false;
    termios raw{};
    if (tcgetattr(slave_, &raw) != 0) return false;
    cfmakeraw(&raw);
    if (tcsetattr(slave_, TCSANOW, &raw) != 0) return false;
    return fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK) == 0;
  }

  // The board's side goes away: the host's reads fail from now on.
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  void Close() {
    CloseMaster();
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }

  int Master() const { return master_; }
  int Slave() const { return slave_; }
  QString SlavePath() const { return slavePath_; }

  // Writes every byte on the board's side; false when the master is gone.
  bool BoardSends(const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(master_, bytes.constData() + done, bytes.size() - done);
      if (n > 0) {
        done += n;
        continue;
      }
      if (n < 0 && errno != EAGAIN) return false;
      pollfd p{master_, POLLOUT, 0};
      if (poll(&p, 1, 100) < 0) return false;
    }
    return true;
  }

  // Bytes the board has sent that the host has not read yet; -1 when unknown.
  int UnreadByHost() const {
    int n = -1;
    return slave_ >= 0 && ioctl(slave_, FIONREAD, &n) == 0 ? n : -1;
  }

  // What the host has put on the wire since the last read, without waiting.
  QByteArray HostSentSoFar() {
    QByteArray got;
    char buf[256];
    for (ssize_t n = ::read(master_, buf, sizeof buf); n > 0; n = ::read(master_, buf, sizeof buf))
      got.append(buf, n);
    return got;
  }

  // Reads what the host sends until `done(bytes so far)` holds or waitMs passes,
  // processing events meanwhile; returns the bytes read.
  template <typename Done>
  QByteArray HostSentUntil(Done done, int waitMs) {
    QByteArray got;
    (void)QTest::qWaitFor(
        [&] {
          got += HostSentSoFar();
          return done(got);
        },
        waitMs);
    return got;
  }

  QByteArray HostSent(int count, int waitMs) {
    return HostSentUntil([count](const QByteArray& got) { return got.size() >= count; }, waitMs);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  QString slavePath_;
};
