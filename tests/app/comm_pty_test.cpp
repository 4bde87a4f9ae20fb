// The serial link over a pseudo-terminal pair: the test plays the line board on
// the master side, the board's TComm opens the slave at 19200 8N1.
#include <gtest/gtest.h>
#include <termios.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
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
    EXPECT_EQ(boxes_, QStringList{QStringLiteral("主机端口打开失败!")}) << name.toStdString();
    EXPECT_FALSE(comm_->IsOpen());
  }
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

TEST_F(PtyTest, APortWhoseDeviceGoesAwayIsClosed) {
  OpenComm();
  ASSERT_TRUE(comm_->IsOpen());
  pty_.CloseMaster();
  EXPECT_TRUE(QTest::qWaitFor([this] { return !comm_->IsOpen(); }, kWaitMs));
  EXPECT_FALSE(comm_->WriteData(QByteArray("KMR")));
}
