// The serial link over a pseudo-terminal pair: the test plays the line board on
// the master side, the board's TComm opens the slave at 19200 8N1.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

#include "app/Board.h"
#include "app/Comm.h"
#include "board_fakes.h"
#include "support/PtyPair.h"

namespace {

constexpr int kWaitMs = 3000;  // upper bound of every wait; the usual wait is far shorter

QByteArray Bytes(std::initializer_list<int> bytes) {
  QByteArray out;
  for (const int b : bytes) out.append(static_cast<char>(b));
  return out;
}

const QByteArray kCount516 = Bytes({0x01, 0x44, 0x05, 0x10, 0x04, 0x00, 0x00, 0x3C});

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Open());
    slavePath_ = pty_.SlavePath();
  }
  void TearDown() override {
    board_.reset();
    comm_.reset();
  }

  // The board's side, with the board's logic fed from the port.
  void MakeBoard() {
    board_.reset();
    ASSERT_TRUE(dir_.isValid());
    settings_ = std::make_unique<TSettings>(dir_.path(), [] { return QStringList{}; });
    settings_->FormCreate();
    settings_->SetHostPortText(slavePath_);
    comm_ = std::make_unique<TComm>();
    board_ = std::make_unique<TBoard>(*settings_, *comm_, workbook_);
    QObject::connect(comm_.get(), &TComm::receiveData, board_.get(), &TBoard::commReceiveData);
    QObject::connect(board_.get(), &TBoard::commStatusChanged,
                     [this](const QString& t) { commStatus_ << t; });
    QObject::connect(board_.get(), &TBoard::messageBox, [this](const QString& t) { boxes_ << t; });
  }

  void OpenComm() {
    comm_ = std::make_unique<TComm>();
    comm_->SetCommName(slavePath_);
    comm_->SetBaudRate(19200);
    comm_->OpenPort();
  }

  void BoardSends(const QByteArray& bytes) { ASSERT_TRUE(pty_.BoardSends(bytes)); }

  // What the host put on the wire, once `count` bytes arrived (or the wait ends).
  QByteArray HostSent(int count) { return pty_.HostSent(count, kWaitMs); }

  PtyPair pty_;
  QString slavePath_;
  QTemporaryDir dir_;
  std::unique_ptr<TSettings> settings_;
  FakeWorkbook workbook_;
  std::unique_ptr<TComm> comm_;
  std::unique_ptr<TBoard> board_;
  QStringList commStatus_;
  QStringList boxes_;
};

}  // namespace

TEST_F(PtyTest, LinkTestSendsKmrAtNineteenTwoHundredEightNOneAndHelShowsTheLink) {
  MakeBoard();
  // The component's own settings until the link test sets them.
  EXPECT_EQ(comm_->CommName(), QStringLiteral("COM2"));
  EXPECT_EQ(comm_->BaudRate(), 9600);
  EXPECT_EQ(comm_->ByteSize(), TByteSize::_8);
  board_->btn6Click();
  EXPECT_TRUE(boxes_.isEmpty());
  ASSERT_TRUE(comm_->IsOpen());
  EXPECT_EQ(HostSent(4), Bytes({0x4B, 0x4D, 0x52, 0xAA}));

  termios t{};
  ASSERT_EQ(tcgetattr(pty_.Slave(), &t), 0);
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B19200));
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);

  BoardSends(QByteArray("HEL"));
  EXPECT_TRUE(QTest::qWaitFor([this] { return !commStatus_.isEmpty(); }, kWaitMs));
  EXPECT_EQ(commStatus_, QStringList{QStringLiteral("通信正常!")});
}

TEST_F(PtyTest, AChunkEndsAtAPauseOfAHundredMilliseconds) {
  OpenComm();
  QSignalSpy chunks(comm_.get(), &TComm::receiveData);
  const struct {
    int pauseMs;
    std::vector<QByteArray> expected;
  } cases[] = {{30, {kCount516}}, {150, {kCount516.left(3), kCount516.mid(3)}}};
  for (const auto& c : cases) {
    // A machine too busy to keep a short gap short makes that try say nothing;
    // it is tried again.
    bool decided = false;
    for (int attempt = 0; attempt < 5 && !decided; ++attempt) {
      chunks.clear();
      QElapsedTimer gap;
      gap.start();
      BoardSends(kCount516.left(3));
      QTest::qWait(c.pauseMs);
      BoardSends(kCount516.mid(3));
      const qint64 gapMs = gap.elapsed();
      EXPECT_TRUE(QTest::qWaitFor(
          [&] { return chunks.size() >= static_cast<qsizetype>(c.expected.size()); }, kWaitMs));
      QTest::qWait(250);  // nothing more follows
      if (c.pauseMs < TComm::kChunkPauseMs && gapMs >= TComm::kChunkPauseMs - 20 &&
          chunks.size() != 1) {
        continue;
      }
      ASSERT_EQ(chunks.size(), static_cast<qsizetype>(c.expected.size())) << c.pauseMs;
      for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(chunks[i][0].toByteArray(), c.expected[i]) << c.pauseMs;
      }
      decided = true;
    }
    EXPECT_TRUE(decided) << "no try kept the gap of " << c.pauseMs << " ms";
  }
}

TEST_F(PtyTest, AChunkEndsAt2048Bytes) {
  OpenComm();
  QSignalSpy chunks(comm_.get(), &TComm::receiveData);
  QByteArray data(3000, '\0');
  for (int i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  BoardSends(data);
  EXPECT_TRUE(QTest::qWaitFor([&] { return chunks.size() >= 2; }, kWaitMs));
  ASSERT_EQ(chunks.size(), 2);
  EXPECT_EQ(chunks[0][0].toByteArray(), data.left(2048));
  EXPECT_EQ(chunks[1][0].toByteArray(), data.mid(2048));
}

// The port is read beside the board's own thread: while that thread is busy (a save
// writing the day's file), a pause on the line still ends a chunk, and the run's end
// sent after the last count is not lost in the count's chunk.
TEST_F(PtyTest, APauseOnTheLineEndsAChunkWhileTheBoardIsBusy) {
  OpenComm();
  QSignalSpy chunks(comm_.get(), &TComm::receiveData);
  const QByteArray end = Bytes({0x01, 0x45});
  // A machine too busy to read within the pause makes a try say nothing; it is tried again.
  bool decided = false;
  for (int attempt = 0; attempt < 3 && !decided; ++attempt) {
    chunks.clear();
    BoardSends(kCount516);
    QThread::msleep(250);  // busy: no event of this thread runs
    BoardSends(end);
    QThread::msleep(250);
    EXPECT_TRUE(QTest::qWaitFor([&] { return chunks.size() >= 2; }, kWaitMs));
    QTest::qWait(250);  // nothing more follows
    decided = chunks.size() == 2 && chunks[0][0].toByteArray() == kCount516 &&
              chunks[1][0].toByteArray() == end;
  }
  ASSERT_TRUE(decided) << chunks.size() << " chunks, the first "
                       << chunks.value(0).value(0).toByteArray().toHex().toStdString();
}

// Chunks the reader has already cut wait in this thread's queue while it is busy; once
// their opening is closed (by ClosePort, by opening again, or by the receiver of the
// first one) they are not handed on.
TEST_F(PtyTest, AChunkOfAClosedOpeningIsNotHandedOnThoughItWasCutBefore) {
  enum class Ends { ByClosePort, ByOpenPort, InTheReceiver };
  const struct {
    Ends ends;
    int handed;
  } cases[] = {{Ends::ByClosePort, 0}, {Ends::ByOpenPort, 0}, {Ends::InTheReceiver, 1}};
  for (const auto& c : cases) {
    OpenComm();
    QList<QByteArray> chunks;
    QObject::connect(comm_.get(), &TComm::receiveData, [&](const QByteArray& chunk) {
      chunks << chunk;
      if (c.ends == Ends::InTheReceiver) comm_->ClosePort();
    });
    // Busy: the reader cuts both chunks meanwhile (a slower machine may cut fewer).
    BoardSends(kCount516);
    QThread::msleep(250);
    BoardSends(Bytes({0x01, 0x45}));
    QThread::msleep(250);
    if (c.ends == Ends::ByClosePort) comm_->ClosePort();
    if (c.ends == Ends::ByOpenPort) comm_->OpenPort();
    QTest::qWait(300);
    ASSERT_EQ(chunks.size(), c.handed) << static_cast<int>(c.ends);
    if (c.handed > 0) {
      EXPECT_TRUE(chunks[0].startsWith(kCount516));
    }

    // The port's next opening hands on what comes from then on; bytes a slow reader left
    // in the system's queue are dropped first, as the slave stays open in the test.
    chunks.clear();
    ASSERT_EQ(tcflush(pty_.Slave(), TCIFLUSH), 0);
    comm_->OpenPort();
    BoardSends(QByteArray("HEL"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !chunks.isEmpty(); }, kWaitMs));
    EXPECT_EQ(chunks, QList<QByteArray>{QByteArray("HEL")}) << static_cast<int>(c.ends);
  }
}

// The TComm may go while a chunk is on its way to this thread, bytes of the next one
// are not yet cut and a write is queued.
TEST_F(PtyTest, ATCommGoesWithAChunkOnItsWayAndBytesPending) {
  OpenComm();
  int handed = 0;
  QObject::connect(comm_.get(), &TComm::receiveData, [&] { ++handed; });
  BoardSends(kCount516);
  QThread::msleep(250);  // busy: the chunk is cut and waits in this thread's queue
  BoardSends(kCount516.left(3));
  ASSERT_TRUE(comm_->WriteData(QByteArray("KMR")));
  comm_.reset();
  QTest::qWait(300);
  EXPECT_EQ(handed, 0);
  // The device is free again.
  OpenComm();
  EXPECT_TRUE(comm_->IsOpen());
}

TEST_F(PtyTest, ARunOverTheWireCountsSplitFramesAndEndsTheRun) {
  MakeBoard();
  settings_->SetNextRow(0, 2);
  board_->btn6Click();
  ASSERT_EQ(HostSent(4).size(), 4);
  QSignalSpy chunks(comm_.get(), &TComm::receiveData);
  // Returns the gap the bytes really had.
  const auto send = [&](const QByteArray& first, int pauseMs, const QByteArray& rest) {
    const qsizetype before = chunks.size();
    QElapsedTimer gap;
    gap.start();
    BoardSends(first);
    if (!rest.isEmpty()) {
      QTest::qWait(pauseMs);
      BoardSends(rest);
    }
    const qint64 gapMs = gap.elapsed();
    EXPECT_TRUE(QTest::qWaitFor([&] { return chunks.size() > before; }, kWaitMs));
    QTest::qWait(200);  // a second chunk, if any, has come by now
    return gapMs;
  };
  send(Bytes({0x01, 0x53}), 0, {});
  ASSERT_TRUE(board_->Running());
  send(kCount516.left(3), 150, kCount516.mid(3));  // two chunks: ignored
  EXPECT_EQ(board_->LineData()[0].InputCount, 0);
  // One chunk: counted. A split a busy machine stretched is ignored like the
  // one above, so it is simply sent again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (send(kCount516.left(3), 30, kCount516.mid(3)) < TComm::kChunkPauseMs - 20) break;
  }
  EXPECT_EQ(board_->LineData()[0].InputCount, 516);
  EXPECT_EQ(board_->LineData()[0].GoodCount, 400);
  send(Bytes({0x02, 0x44, 0, 9, 0, 9, 0, 9}), 0, {});  // board 2: ignored
  EXPECT_EQ(board_->LineData()[0].InputCount, 516);
  send(Bytes({0x01, 0x45}), 0, {});
  EXPECT_FALSE(board_->Running());
  EXPECT_EQ(settings_->NextRow(0), 3);
  EXPECT_EQ(TSettingsTable::LoadFromFile(settings_->SetupFilePath()).Cell(0, 17), "3");
}

TEST_F(PtyTest, APortThatDoesNotExistFailsToOpen) {
  comm_ = std::make_unique<TComm>();
  comm_->SetCommName(QStringLiteral("/dev/ttyNoSuchBoardPort"));
  EXPECT_THROW(comm_->OpenPort(), TCommError);
  EXPECT_FALSE(comm_->IsOpen());
  EXPECT_FALSE(comm_->WriteData(QByteArray("KMR")));

  // By name, and by the text "0" of the host-port combo when no port was saved.
  for (const QString& name : {QStringLiteral("ttyNoSuchBoardPort"), QStringLiteral("0")}) {
    commStatus_.clear();
    boxes_.clear();
    MakeBoard();
    settings_->SetHostPortText(name);
    board_->btn6Click();
    EXPECT_EQ(commStatus_, QStringList{QStringLiteral("端口打开失败!")}) << name.toStdString();
    // The box names the port and the system's reason.
    ASSERT_EQ(boxes_.size(), 1) << name.toStdString();
    EXPECT_EQ(boxes_[0],
              QStringLiteral("主机端口打开失败!\nCannot open port %1: No such file or directory")
                  .arg(name))
        << boxes_[0].toStdString();
    EXPECT_FALSE(comm_->IsOpen());
  }
}

TEST_F(PtyTest, APortTheUserMayNotOpenNamesTheDialoutGroup) {
  // The slave belongs to root and its group, as a serial device belongs to root
  // and "dialout"; a user of neither is refused. Tried in a child that drops
  // to such a user, since root may open anything.
  ASSERT_EQ(chmod(slavePath_.toLocal8Bit().constData(), 0660), 0);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    std::string message = "opened";
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      message = "cannot drop to nobody";
    } else {
      TComm comm;
      comm.SetCommName(slavePath_);
      try {
        comm.OpenPort();
      } catch (const TCommError& e) {
        message = e.what();
      }
    }
    (void)!write(out[1], message.data(), message.size());
    _exit(0);
  }
  close(out[1]);
  std::string message;
  char buf[512];
  for (ssize_t n = read(out[0], buf, sizeof buf); n > 0; n = read(out[0], buf, sizeof buf))
    message.append(buf, n);
  close(out[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (message == "opened") GTEST_SKIP() << "this user may open the pseudo-terminal";
  // The system's reason ("Permission denied", or its lock file's refusal when a
  // stale lock of root's is in the way), then the group.
  const std::string head = "Cannot open port " + slavePath_.toStdString() + ": ";
  const std::string tail = "; only members of the group \"dialout\" may open serial ports";
  EXPECT_EQ(message.substr(0, head.size()), head) << message;
  ASSERT_GT(message.size(), head.size() + tail.size()) << message;
  EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
}

TEST_F(PtyTest, WritingNeedsAnOpenPortAndBytes) {
  OpenComm();
  EXPECT_FALSE(comm_->WriteData(QByteArray()));
  EXPECT_TRUE(comm_->WriteData(QByteArray("KMR")));
  EXPECT_EQ(HostSent(3), QByteArray("KMR"));
  comm_->ClosePort();
  comm_->ClosePort();
  EXPECT_FALSE(comm_->WriteData(QByteArray("KMR")));
}

TEST_F(PtyTest, APortWhoseDeviceGoesAwayIsClosedAndReportedOnce) {
  OpenComm();
  ASSERT_TRUE(comm_->IsOpen());
  QSignalSpy lost(comm_.get(), &TComm::portLost);
  pty_.CloseMaster();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !lost.isEmpty(); }, kWaitMs));
  EXPECT_FALSE(comm_->IsOpen());
  EXPECT_FALSE(comm_->WriteData(QByteArray("KMR")));
  QTest::qWait(300);
  ASSERT_EQ(lost.size(), 1);
  EXPECT_FALSE(lost[0][0].toString().isEmpty());
}

TEST_F(PtyTest, ALostPortIsOpenedAgainOnceItIsBack) {
  // The port is known by a name that stays when the device comes back, as a
  // USB adapter's does; here a link that is pointed at a new pair.
  const QString port = dir_.filePath(QStringLiteral("ttyBoard"));
  ASSERT_TRUE(QFile::link(slavePath_, port));
  MakeBoard();
  settings_->SetHostPortText(port);
  QObject::connect(comm_.get(), &TComm::portLost, board_.get(), &TBoard::PortLost);
  board_->btn6Click();
  ASSERT_EQ(HostSent(4), Bytes({0x4B, 0x4D, 0x52, 0xAA}));

  pty_.CloseMaster();  // pulled out
  ASSERT_TRUE(QTest::qWaitFor([&] { return board_->Reopening(); }, kWaitMs));
  ASSERT_EQ(commStatus_.size(), 1);
  EXPECT_TRUE(commStatus_[0].startsWith(QStringLiteral("通信异常: ")))
      << commStatus_[0].toStdString();
  EXPECT_GT(commStatus_[0].size(), 6);
  QTest::qWait(TBoard::kReopenMs + 500);  // a try while it is away
  EXPECT_TRUE(board_->Reopening());
  EXPECT_TRUE(boxes_.isEmpty());

  // Plugged in again: the link test goes out by itself, the status is cleared as the
  // port opens, and the reply shows the link.
  ASSERT_TRUE(pty_.Open());
  ASSERT_TRUE(QFile::remove(port));
  ASSERT_TRUE(QFile::link(pty_.SlavePath(), port));
  EXPECT_EQ(pty_.HostSent(4, TBoard::kReopenMs + kWaitMs), Bytes({0x4B, 0x4D, 0x52, 0xAA}));
  EXPECT_FALSE(board_->Reopening());
  BoardSends(QByteArray("HEL"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return commStatus_.size() == 3; }, kWaitMs));
  EXPECT_EQ(commStatus_.value(1), QString());
  EXPECT_EQ(commStatus_.last(), QStringLiteral("通信正常!"));
  EXPECT_TRUE(boxes_.isEmpty());
}
