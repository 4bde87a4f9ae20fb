/*
 * Drives TBoard through its public calls, with the port, workbook, clock and sleep all replaced.
 * Byte chunks go in through commReceiveData and timer ticks as direct calls, so no test waits for
 * real time. Results are read from the line records, the signals the fixture collects, the
 * workbook's log of operations and the setup file in a temporary folder. Table-driven tests drop
 * the board and run SetUp again for each case, but the fakes, the clock and the collected signals
 * live on and are cleared by hand where they matter.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <utility>
#include <vector>

#include "app/Board.h"
#include "app/BoardText.h"
#include "board_fakes.h"
#include "support/UnwritableFile.h"

namespace {

// Takes ints so that values above 0x7F need no cast at the call. Zero bytes are kept, where a
// plain string literal would end.
QByteArray Bytes(std::initializer_list<int> bytes) {
  QByteArray out;
  for (const int b : bytes) out.append(static_cast<char>(b));
  return out;
}

// Address 1, 'D', then three numbers of two bytes, each high * 100 + low: 5 * 100 + 16 = 516 in, 4
// * 100 + 0 = 400 good, 0 * 100 + 60 = 60 capacity.
const QByteArray kCount516 = Bytes({0x01, 0x44, 0x05, 0x10, 0x04, 0x00, 0x00, 0x3C});
// Address 1 and 'S' opens a run; the frame below, with 'E', ends it.
const QByteArray kStart = Bytes({0x01, 0x53});
const QByteArray kEnd = Bytes({0x01, 0x45});

// The reverse of the board's decoding: 120 becomes the bytes 1 and 20. Values must lie between 0
// and 25599, since a larger one would not fit its high byte.
QByteArray CountFrame(int input, int good, int capacity) {
  return Bytes({0x01, 0x44, input / 100, input % 100, good / 100, good % 100, capacity / 100,
                capacity % 100});
}

using Status = std::pair<QString, TStatusColor>;

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // On a second SetUp this deletes the settings the old board refers to, so callers reset
    // `board_` first. The folder stays the same, and with it a setup file saved earlier.
    settings_ = std::make_unique<TSettings>(dir_.path(), [] { return QStringList{}; });
    settings_->FormCreate();
    // The clock callback reads `now_` at each call, so a test moves time by assigning it. Sleeps
    // are noted and return at once.
    board_ = std::make_unique<TBoard>(
        *settings_, comm_, workbook_, [this] { return now_; },
        [this](int ms) { sleeps_.push_back(ms); });
    board_->SetRecordFileName(QStringLiteral("/records/2026-5-7.xls"));
    QObject::connect(board_.get(), &TBoard::commStatusChanged,
                     [this](const QString& t) { comm_status_ << t; });
    QObject::connect(board_.get(), &TBoard::lineStatusChanged,
                     [this](const QString& t, TStatusColor c) { line_status_.emplace_back(t, c); });
    QObject::connect(board_.get(), &TBoard::messageBox, [this](const QString& t) { boxes_ << t; });
    QObject::connect(board_.get(), &TBoard::runLabelsCleared, [this] { ++labels_cleared_; });
  }

  // Forgets what was signalled and logged so far. The port's writes, the noted sleeps and the
  // workbook's last used row are left alone.
  void ClearSinks() {
    comm_status_.clear();
    line_status_.clear();
    boxes_.clear();
    labels_cleared_ = 0;
    workbook_.ops.clear();
  }

  // A file that cannot be opened gives an empty string, the same as an empty file.
  std::string SetupFile() const {
    QFile f(dir_.filePath(QStringLiteral("Setup.sys")));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
  }

  TLineData& A() { return board_->LineData()[0]; }

  QTemporaryDir dir_;
  std::unique_ptr<TSettings> settings_;
  FakeComm comm_;
  FakeWorkbook workbook_;
  QDateTime now_{QDate(2026, 5, 7), QTime(8, 0, 0)};
  std::vector<int> sleeps_;
  // Declared after the settings, port, workbook and clock it uses, so it is destroyed before them.
  std::unique_ptr<TBoard> board_;
  QStringList comm_status_;
  std::vector<Status> line_status_;
  QStringList boxes_;
  int labels_cleared_ = 0;
};

}  // namespace

// Runs each chunk against a board in a known state and checks everything a frame could touch. The
// table shows that link replies pass in either state, starts are taken both idle and running,
// counts need an open run, and frames from address 2 change nothing.
TEST_F(BoardTest, FramesActAsTheirStateAndAddressAllow) {
  const QString normal = QStringLiteral("正常");
  struct Case {
    const char* name;
    bool running;
    int selected;
    QByteArray chunk;
    QStringList commStatus;
    std::vector<Status> lineStatus;
    // Expected figures after the chunk. In "largest values", 255 * 100 + 255 gives 25755 in and
    // 255 * 100 + 0 gives 25500 good, leaving 255 defects.
    int input, good, capacity, defect;
    // With a total input of zero there is nothing to divide by, so the rate stays at the 0.5 it
    // had.
    double rate;
    bool rearmed;
    bool runningAfter;
    // True for each accepted start, also one that arrives while a run is open: the run's clock
    // then begins again.
    bool clockRestarted;
  };
  // Before each chunk line A holds 10 in, 5 good, capacity 7, rate 0.5.
  const Case cases[] = {
      {"link reply",
       false,
       0,
       Bytes({0x48, 0x45, 0x4C, 0x00}),
       {QStringLiteral("通信正常!")},
       {},
       10,
       5,
       7,
       5,
       0.5,
       false,
       false,
       false},
      {"link reply while running",
       true,
       0,
       QByteArray("HELLO"),
       {QStringLiteral("通信正常!")},
       {},
       10,
       5,
       7,
       5,
       0.5,
       false,
       true,
       false},
      {"count while idle", false, 0, kCount516, {}, {}, 10, 5, 7, 5, 0.5, false, false, false},
      {"count",
       true,
       0,
       kCount516,
       {},
       {{normal, TStatusColor::Green}},
       516,
       400,
       60,
       116,
       116.0 / 516,
       true,
       true,
       false},
      {"count with trailing bytes",
       true,
       0,
       kCount516 + QByteArray("xyz"),
       {},
       {{normal, TStatusColor::Green}},
       516,
       400,
       60,
       116,
       116.0 / 516,
       true,
       true,
       false},
      {"count, line B selected",
       true,
       1,
       kCount516,
       {},
       {},
       516,
       400,
       60,
       116,
       116.0 / 516,
       true,
       true,
       false},
      {"count from board 2",
       true,
       0,
       Bytes({0x02, 0x44, 0x05, 0x10, 0x04, 0x00, 0x00, 0x3C}),
       {},
       {},
       10,
       5,
       7,
       5,
       0.5,
       false,
       true,
       false},
      {"zero count keeps the rate",
       true,
       0,
       Bytes({0x01, 0x44, 0, 0, 0, 0, 0, 0}),
       {},
       {{normal, TStatusColor::Green}},
       0,
       0,
       0,
       0,
       0.5,
       true,
       true,
       false},
      {"largest values",
       true,
       0,
       Bytes({0x01, 0x44, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF}),
       {},
       {{normal, TStatusColor::Green}},
       25755,
       25500,
       25755,
       255,
       255.0 / 25755,
       true,
       true,
       false},
      {"short count",
       true,
       0,
       Bytes({0x01, 0x44, 0x05}),
       {},
       {},
       10,
       5,
       7,
       5,
       0.5,
       false,
       true,
       false},
      {"short link reply",
       false,
       0,
       QByteArray("HE"),
       {},
       {},
       10,
       5,
       7,
       5,
       0.5,
       false,
       false,
       false},
      {"start while running", true, 0, kStart, {}, {}, 10, 5, 7, 5, 0.5, false, true, true},
      {"start while idle", false, 0, kStart, {}, {}, 10, 5, 7, 5, 0.5, false, true, true},
      {"start from board 2",
       false,
       0,
       Bytes({0x02, 0x53}),
       {},
       {},
       10,
       5,
       7,
       5,
       0.5,
       false,
       false,
       false},
      {"end while idle", false, 0, kEnd, {}, {}, 10, 5, 7, 5, 0.5, false, false, false},
      {"short start", false, 0, Bytes({0x01}), {}, {}, 10, 5, 7, 5, 0.5, false, false, false},
      {"empty chunk", true, 0, QByteArray(), {}, {}, 10, 5, 7, 5, 0.5, false, true, false},
      {"unknown command",
       true,
       0,
       Bytes({0x01, 0x58, 0, 0, 0, 0, 0, 0}),
       {},
       {},
       10,
       5,
       7,
       5,
       0.5,
       false,
       true,
       false},
  };
  for (const Case& c : cases) {
    board_.reset();
    SetUp();
    // An open run starts an hour before the chunk, 07:00 against 08:00, so a restarted clock can
    // be told from one left running. Adding the hour back returns `now_` to its usual value.
    const QDateTime earlier = now_.addSecs(-3600);
    if (c.running) {
      now_ = earlier;
      board_->commReceiveData(kStart);
      now_ = earlier.addSecs(3600);
    }
    board_->SetSelectedLine(c.selected);
    // Nonzero values, so that "left alone" and "reset to zero" give different results.
    A().InputCount = A().InputTotal = 10;
    A().GoodCount = A().GoodTotal = 5;
    A().ActualCapacity = 7;
    A().DefectTotal = 5;
    A().DefectRate = 0.5;
    // A new board has its time-out armed already. Stopping it here means that an armed time-out
    // afterwards comes from the chunk.
    board_->StopTimers();
    ClearSinks();

    board_->commReceiveData(c.chunk);

    EXPECT_EQ(comm_status_, c.commStatus) << c.name;
    EXPECT_EQ(line_status_, c.lineStatus) << c.name;
    EXPECT_EQ(A().InputCount, c.input) << c.name;
    // Count and total agree because a fresh board carries no totals from earlier runs.
    EXPECT_EQ(A().InputTotal, c.input) << c.name;
    EXPECT_EQ(A().GoodCount, c.good) << c.name;
    EXPECT_EQ(A().GoodTotal, c.good) << c.name;
    EXPECT_EQ(A().ActualCapacity, c.capacity) << c.name;
    EXPECT_EQ(A().DefectTotal, c.defect) << c.name;
    EXPECT_EQ(A().DefectRate, c.rate) << c.name;
    EXPECT_EQ(board_->CommTimeoutArmed(), c.rearmed) << c.name;
    EXPECT_EQ(board_->Running(), c.runningAfter) << c.name;
    EXPECT_EQ(labels_cleared_, c.clockRestarted ? 1 : 0) << c.name;
    if (c.clockRestarted) {
      EXPECT_EQ(board_->Run().RunStartTime, now_) << c.name;
    }
    // Board 1's counts go to line A alone, whichever line is selected.
    for (int line = 1; line < kLineCount; ++line) {
      EXPECT_EQ(board_->LineData()[line].InputCount, 0) << c.name;
    }
    // None of these chunks reaches the workbook; the end frame in the table comes while no run is
    // open.
    EXPECT_TRUE(workbook_.ops.isEmpty()) << c.name;
  }
}

// The view rounds where the record does not: 116 / 516 is 0.22480..., shown as 22.48 and kept in
// full in DefectRate.
TEST_F(BoardTest, CountFrameShowsTheRateWithTwoDecimals) {
  board_->commReceiveData(kStart);
  board_->commReceiveData(kCount516);
  const TLineView v = board_->View(0);
  EXPECT_EQ(v.InputTotal, QStringLiteral("516"));
  EXPECT_EQ(v.GoodTotal, QStringLiteral("400"));
  EXPECT_EQ(v.DefectTotal, QStringLiteral("116"));
  EXPECT_EQ(v.DefectRate, QStringLiteral("22.48"));
  EXPECT_EQ(A().DefectRate, 116.0 / 516);
  EXPECT_EQ(v.InputCount, QStringLiteral("516"));
  EXPECT_EQ(v.GoodCount, QStringLiteral("400"));
  EXPECT_EQ(v.ActualCapacity, QStringLiteral("60"));
  EXPECT_EQ(board_->CommTimeoutTimer().interval(), 3000);
}

// Which counter feeds which field: the board's counts, the carried totals, and the rate
// from the totals whenever they hold an input, whatever the run's own counts are.
TEST_F(BoardTest, CountFramesWorkTheTotalsAndRateFromTheCarriedTotals) {
  const struct {
    const char* name;
    // The totals are these carried values plus the frame's: 120 + 30 = 150 in and 110 + 0 = 110
    // good give 40 defects, and 40 / 150 is shown as 26.67. Defects may go negative: 5 - 9 = -4,
    // or -80.00.
    int baseInput, baseGood;
    QByteArray frame;
    int inputTotal, goodTotal, defectTotal;
    double rate;
    const char* rateText;
  } cases[] = {
      {"a run's first frame of nothing", 120, 110, CountFrame(0, 0, 0), 120, 110, 10, 10.0 / 120,
       "8.33"},
      {"more good than input", 0, 0, CountFrame(5, 9, 60), 5, 9, -4, -4.0 / 5, "-80.00"},
      {"nothing good", 120, 110, CountFrame(30, 0, 60), 150, 110, 40, 40.0 / 150, "26.67"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    board_.reset();
    SetUp();
    board_->commReceiveData(kStart);
    // Set directly in place of an earlier run, and after the start frame so that the run is
    // already open.
    board_->Run().BaseInputTotal = c.baseInput;
    board_->Run().BaseGoodTotal = c.baseGood;
    // A leftover rate that must be replaced even by a frame of zeros: with 120 carried, the total
    // input is not zero, so 10 / 120 is worked out.
    A().DefectRate = 0.5;
    board_->commReceiveData(c.frame);
    EXPECT_EQ(A().InputTotal, c.inputTotal);
    EXPECT_EQ(A().GoodTotal, c.goodTotal);
    EXPECT_EQ(A().DefectTotal, c.defectTotal);
    EXPECT_EQ(A().DefectRate, c.rate);
    EXPECT_EQ(board_->View(0).DefectRate.toStdString(), c.rateText);
    EXPECT_EQ(board_->Run().BaseInputTotal, c.baseInput) << "a count carries nothing over";
  }
}

TEST_F(BoardTest, RefreshTextsOfTheRate) {
  const struct {
    // A fraction, shown as a percentage with two decimals: 1 / 41 gives 2.44, 0.00004 is 0.004
    // percent and shows as 0.00, and 0.99996 rounds up to 100.00.
    double rate;
    const char* text;
  } cases[] = {{0.25, "25.00"},    {1.0 / 3, "33.33"}, {2.0 / 3, "66.67"},
               {0.0, "0.00"},      {1.0, "100.00"},    {116.0 / 516, "22.48"},
               {1.0 / 41, "2.44"}, {0.00004, "0.00"},  {0.99996, "100.00"}};
  for (const auto& c : cases) {
    A().DefectRate = c.rate;
    EXPECT_EQ(board_->View(0).DefectRate.toStdString(), c.text);
  }
  // The lines run from 0 to 15; an index on either side gives a view with empty texts.
  EXPECT_EQ(board_->View(-1).InputTotal, QString());
  EXPECT_EQ(board_->View(16).InputTotal, QString());
}

TEST_F(BoardTest, RunTimeGivesTheSpanAndHours) {
  const QDateTime start(QDate(2026, 5, 7), QTime(8, 0, 0));
  const struct {
    const char* name;
    QDateTime start, end;
    const char* span;
    // Whole seconds divided by 60 twice, compared exactly as a float. From 0.9 s to 45.1 s is 44.2
    // s, so 44 seconds count although the clock texts lie 45 apart. A span that runs backwards
    // gives 0, and one past a day keeps its full 25 hours.
    float hours;
    const char* text;
  } cases[] = {
      {"1h30", start, start.addSecs(5400), "08:00:00--09:30:00", 1.5f, "1.50"},
      {"45 s", start, start.addSecs(45), "08:00:00--08:00:45", 0.0125f, "0.01"},
      {"7 min 30 s", start, start.addSecs(450), "08:00:00--08:07:30", 0.125f, "0.13"},
      {"whole seconds", start.addMSecs(900), start.addMSecs(45100), "08:00:00--08:00:45",
       static_cast<float>(static_cast<float>(44.0L / 60) / 60.0L), "0.01"},
      {"zero", start, start, "08:00:00--08:00:00", 0.0f, "0.00"},
      {"across midnight", QDateTime(QDate(2026, 5, 7), QTime(23, 0, 0)),
       QDateTime(QDate(2026, 5, 8), QTime(1, 0, 0)), "23:00:00--01:00:00", 2.0f, "2.00"},
      {"a day and an hour", start, start.addSecs(25 * 3600), "08:00:00--09:00:00", 25.0f, "25.00"},
      {"clock set back", start, start.addSecs(-60), "08:00:00--07:59:00", 0.0f, "0.00"},
  };
  for (const auto& c : cases) {
    now_ = c.start;
    // The same board serves all cases, since a start during an open run sets a new start time.
    board_->commReceiveData(kStart);
    now_ = c.end;
    board_->UpdateRunTime();
    EXPECT_EQ(A().TimeSpan.toStdString(), c.span) << c.name;
    EXPECT_EQ(board_->Run().RunHours, c.hours) << c.name;
    EXPECT_EQ(A().WorkHours.toStdString(), c.text) << c.name;
    EXPECT_EQ(board_->Run().RunEndTime, c.end) << c.name;
  }
}

TEST_F(BoardTest, RunEndWritesTheRowThenCountsSavesClosesAndCarriesOver) {
  // The counter stands one above the zero-based row: 2 means row 1, and the first cell of that row
  // holds 1.
  settings_->SetNextRow(0, 2);
  board_->commReceiveData(kStart);
  board_->commReceiveData(CountFrame(120, 110, 60));
  now_ = now_.addSecs(5400);
  ClearSinks();
  board_->commReceiveData(kEnd);

  // Same format as the workbook fake uses, so the two texts match exactly.
  const QString rate = QString::number(10.0 / 120, 'g', 17);
  const QStringList expected = {
      QStringLiteral("Int 0,1=1"),
      QStringLiteral("Str 1,1=A"),
      QStringLiteral("Str 2,1=正常"),
      QStringLiteral("Str 3,1=0"),
      QStringLiteral("Str 4,1=08:00:00--09:30:00"),
      QStringLiteral("Float 5,1=1.5"),
      QStringLiteral("Int 6,1=0"),
      QStringLiteral("Int 7,1=120"),
      QStringLiteral("Int 8,1=110"),
      QStringLiteral("Int 9,1=10"),
      QStringLiteral("Float 10,1=") + rate,
      QStringLiteral("Int 11,1=0"),
      QStringLiteral("Int 12,1=110"),
      QStringLiteral("Int 13,1=120"),
      QStringLiteral("Int 14,1=60"),
      QStringLiteral("Write /records/2026-5-7.xls"),
  };
  // The whole log is compared, so the order counts too: all fifteen cells are set before the one
  // write, and nothing follows it.
  EXPECT_EQ(workbook_.ops, expected);
  EXPECT_EQ(settings_->NextRow(0), 3);
  // Decoded from the saved file: the counter moved in memory has also reached the disk, as text in
  // cell 0,17.
  EXPECT_EQ(TSettingsTable::Decode(SetupFile()).Cell(0, 17), "3");
  EXPECT_FALSE(board_->Running());
  EXPECT_EQ(board_->Run().CurrentLine, 0);
  EXPECT_EQ(board_->Run().BaseInputTotal, 120);
  EXPECT_EQ(board_->Run().BaseGoodTotal, 110);

  // The next run's counts add to the carried totals.
  board_->commReceiveData(kStart);
  board_->commReceiveData(CountFrame(10, 9, 60));
  // 120 + 10 = 130 in and 110 + 9 = 119 good leave 11 defects. The run's own count stays at 10.
  EXPECT_EQ(A().InputTotal, 130);
  EXPECT_EQ(A().GoodTotal, 119);
  EXPECT_EQ(A().DefectTotal, 11);
  EXPECT_EQ(A().DefectRate, 11.0 / 130);
  EXPECT_EQ(A().InputCount, 10);
}

TEST_F(BoardTest, RunEndAppliesUnappliedPartEditsAndCarriesTheResetTotals) {
  settings_->SetPartText(0, QStringLiteral("OLD-1"));
  settings_->SetPlanText(0, QStringLiteral("300"));
  // Applies the edits to the table. The later SetPartText and SetPlanText calls have no such
  // click, so they wait until the run ends.
  settings_->btn1Click();
  settings_->SetNextRow(0, 5);
  board_->commReceiveData(kStart);
  board_->commReceiveData(CountFrame(120, 110, 60));
  settings_->SetPartText(0, QStringLiteral("NEW-1"));
  settings_->SetPlanText(0, QStringLiteral("999"));
  workbook_.ops.clear();
  board_->commReceiveData(kEnd);
  // The row is the run's as the table had it; the edits go into the table after it.
  ASSERT_EQ(workbook_.ops.size(), 16);
  EXPECT_EQ(workbook_.ops[3], QStringLiteral("Str 3,4=OLD-1"));
  EXPECT_EQ(workbook_.ops[6], QStringLiteral("Int 6,4=300"));
  EXPECT_EQ(workbook_.ops[13], QStringLiteral("Int 13,4=120"));
  EXPECT_EQ(settings_->Table().Cell(1, 0), "999");
  EXPECT_EQ(settings_->NextRow(0), 8);  // +1 for the run, +2 for the new part
  // The new part has the last word: the 120 just counted is neither shown nor carried into the
  // next run.
  EXPECT_EQ(A().InputTotal, 0);
  EXPECT_EQ(A().WorkHours, QStringLiteral("0"));
  EXPECT_EQ(A().TimeSpan, QString());
  EXPECT_EQ(board_->Run().BaseInputTotal, 0);
  EXPECT_EQ(settings_->Table().Text(0, 0), QStringLiteral("NEW-1"));
}

TEST_F(BoardTest, APartChangeOfLineAClearsTheCarriedTotals) {
  settings_->SetNextRow(0, 2);
  board_->commReceiveData(kStart);
  board_->commReceiveData(CountFrame(120, 110, 60));
  board_->commReceiveData(kEnd);
  // Makes sure there is something to clear, since the test would otherwise pass on a board that
  // carried nothing.
  ASSERT_EQ(board_->Run().BaseInputTotal, 120);
  settings_->SetPartText(0, QStringLiteral("NEW-2"));
  settings_->btn1Click();
  board_->commReceiveData(kStart);
  board_->commReceiveData(CountFrame(10, 9, 60));
  // 10 and not 130: the applied part change dropped the 120 carried from the first run.
  EXPECT_EQ(A().InputTotal, 10);
  EXPECT_EQ(A().GoodTotal, 9);
}

// A part change resets its own line's record, every figure of it, and moves that line's
// counter; line A's figures and carried totals stay.
TEST_F(BoardTest, APartChangeOfAnotherLineResetsThatLineOnly) {
  settings_->SetNextRow(0, 2);
  board_->commReceiveData(kStart);
  board_->commReceiveData(CountFrame(120, 110, 60));
  board_->commReceiveData(kEnd);
  TLineData& c = board_->LineData()[2];
  // Copies line A's finished record, so that the reset has nonzero figures to clear on line C; the
  // two texts are then given values of their own.
  c = A();
  c.TimeSpan = QStringLiteral("08:00:00--09:30:00");
  c.WorkHours = QStringLiteral("1.50");
  settings_->SetNextRow(2, 5);
  settings_->SetPartText(2, QStringLiteral("C-NEW"));
  settings_->btn1Click();
  EXPECT_EQ(c.InputTotal, 0);
  EXPECT_EQ(c.GoodTotal, 0);
  EXPECT_EQ(c.DefectTotal, 0);
  EXPECT_EQ(c.DefectRate, 0.0);
  EXPECT_EQ(c.InputCount, 0);
  EXPECT_EQ(c.GoodCount, 0);
  EXPECT_EQ(c.ActualCapacity, 0);
  EXPECT_EQ(c.TimeSpan, QString());
  EXPECT_EQ(c.WorkHours, QStringLiteral("0"));
  // A new part moves the line's counter by two, 5 to 7. Line A's stands at 3 from its one run, 2 +
  // 1.
  EXPECT_EQ(settings_->NextRow(2), 7);
  EXPECT_EQ(settings_->NextRow(0), 3);
  EXPECT_EQ(A().InputTotal, 120);
  EXPECT_EQ(A().ActualCapacity, 60);
  EXPECT_EQ(board_->Run().BaseInputTotal, 120);
  EXPECT_EQ(board_->Run().BaseGoodTotal, 110);
}

TEST_F(BoardTest, FailedRunEndKeepsCounterSettingsAndRunForTheNextTry) {
  settings_->SetNextRow(0, 4);
  // Saves the settings first, so the comparison below has a file with counter 4 to compare
  // against.
  settings_->btn1Click();
  const std::string fileBefore = SetupFile();
  board_->commReceiveData(kStart);
  board_->commReceiveData(CountFrame(120, 110, 60));
  settings_->SetPlanText(0, QStringLiteral("999"));  // not applied while the run end fails
  workbook_.failWrite = true;
  // The error passes out through commReceiveData; the caller has to handle it.
  EXPECT_THROW(board_->commReceiveData(kEnd), std::runtime_error);
  EXPECT_EQ(settings_->NextRow(0), 4);
  EXPECT_EQ(SetupFile(), fileBefore);
  EXPECT_TRUE(board_->Running());
  // Nothing is carried while the row is unsaved, or the retry would count the run's 120 twice.
  EXPECT_EQ(board_->Run().BaseInputTotal, 0);

  workbook_.failWrite = false;
  workbook_.ops.clear();
  board_->commReceiveData(kEnd);
  // The failed try had already set cells on row 3, yet the retry goes to the same row and does not
  // move on to the next.
  EXPECT_EQ(workbook_.ops.first(), QStringLiteral("Int 0,3=3"));
  // One step for the run. The waiting edit changes the plan and not the part, so the two steps of
  // a new part are not added.
  EXPECT_EQ(settings_->NextRow(0), 5);
  EXPECT_FALSE(board_->Running());
}

TEST_F(BoardTest, RunRowTakesZeroForAPlanOrCapacityThatIsNotANumber) {
  const struct {
    // Texts put straight into the table. One that is not a whole number as it stands counts as 0,
    // such as "2,000" with its comma, while "-5" is a number and goes through as it is.
    const char* plan;
    const char* capacity;
    const char* planCell;
    const char* capacityCell;
  } cases[] = {{" ", "60", "Int 6,1=0", "Int 11,1=60"},
               {"2,000", "x", "Int 6,1=0", "Int 11,1=0"},
               {"-5", "", "Int 6,1=-5", "Int 11,1=0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.plan);
    board_.reset();
    SetUp();
    workbook_.ops.clear();
    // The fake outlives the reset. Left as it was, the row used by one case would push the next
    // case's run further down.
    workbook_.lastUsedRow = -1;
    settings_->SetNextRow(0, 2);
    settings_->Table().SetCell(1, 0, c.plan);
    settings_->Table().SetCell(2, 0, c.capacity);
    board_->commReceiveData(kStart);
    board_->commReceiveData(kEnd);
    ASSERT_EQ(workbook_.ops.size(), 16);
    // Entry 6 of the log is the plan's cell and entry 11 the capacity's; entries follow the
    // columns, as the row is written from column 0.
    EXPECT_EQ(workbook_.ops[6], QString::fromLatin1(c.planCell));
    EXPECT_EQ(workbook_.ops[11], QString::fromLatin1(c.capacityCell));
    EXPECT_FALSE(board_->Running());
    EXPECT_EQ(settings_->NextRow(0), 3);
  }
}

TEST_F(BoardTest, RunRowRefusesARowOutsideTheSheet) {
  // Row index 65536, one past the last of the 65536 rows of an Excel 97 sheet. The range is
  // checked before the first cell is set, so the log stays empty.
  settings_->SetNextRow(0, 65537);
  board_->commReceiveData(kStart);
  EXPECT_THROW(board_->commReceiveData(kEnd), std::out_of_range);
  EXPECT_TRUE(workbook_.ops.isEmpty());
  EXPECT_TRUE(board_->Running());
}

TEST_F(BoardTest, SaveTimerRewritesTheOpenRunsRowOnly) {
  settings_->SetNextRow(0, 2);
  // Without an open run the save timer has nothing to write.
  board_->tmr4Timer();
  EXPECT_TRUE(workbook_.ops.isEmpty());
  board_->commReceiveData(kStart);
  now_ = now_.addSecs(6);
  board_->tmr4Timer();
  ASSERT_EQ(workbook_.ops.size(), 16);
  // Each save brings the end of the span up to the current time, six seconds after the start.
  EXPECT_EQ(workbook_.ops[4], QStringLiteral("Str 4,1=08:00:00--08:00:06"));
  EXPECT_EQ(workbook_.ops.last(), QStringLiteral("Write /records/2026-5-7.xls"));
  // A save in between does not use up the row: the counter moves when the run ends, and the next
  // save writes the same row again.
  EXPECT_EQ(settings_->NextRow(0), 2);
  EXPECT_TRUE(board_->Running());
}

TEST_F(BoardTest, ClockTimerShowsTheTimeAndFollowsAnOpenRun) {
  QStringList clock;
  QObject::connect(board_.get(), &TBoard::clockTextChanged,
                   [&clock](const QString& t) { clock << t; });
  board_->tmr1Timer();
  ASSERT_EQ(clock.size(), 1);
  EXPECT_TRUE(clock[0].startsWith(QStringLiteral("Time: "))) << clock[0].toStdString();
  EXPECT_TRUE(clock[0].endsWith(QStringLiteral(" 08:00:00"))) << clock[0].toStdString();
  // While no run is open, the tick shows the clock and leaves the line's span empty.
  EXPECT_EQ(A().TimeSpan, QString());
  board_->commReceiveData(kStart);
  now_ = now_.addSecs(90);
  board_->tmr1Timer();
  EXPECT_EQ(A().TimeSpan, QStringLiteral("08:00:00--08:01:30"));
  // 90 seconds are 0.025 hours, shown with two decimals as 0.03.
  EXPECT_EQ(A().WorkHours, QStringLiteral("0.03"));
}

TEST_F(BoardTest, TimeOutShowsClosedOnlyWithLineASelectedAndStaysOff) {
  // The time-out is armed from the board's creation, before a run or a frame.
  EXPECT_TRUE(board_->CommTimeoutArmed());
  EXPECT_TRUE(board_->CommTimeoutTimer().isSingleShot());
  EXPECT_EQ(board_->CommTimeoutTimer().interval(), 3000);
  board_->tmr3Timer();
  EXPECT_EQ(line_status_, (std::vector<Status>{{QStringLiteral("关闭"), TStatusColor::Red}}));
  EXPECT_FALSE(board_->CommTimeoutArmed());

  ClearSinks();
  // With line B selected, a count still arms the time-out, but neither the count nor the time-out
  // changes the status shown, which belongs to line A.
  board_->SetSelectedLine(1);
  board_->commReceiveData(kStart);
  board_->commReceiveData(kCount516);
  EXPECT_TRUE(board_->CommTimeoutArmed());
  board_->tmr3Timer();
  EXPECT_TRUE(line_status_.empty());
  EXPECT_FALSE(board_->CommTimeoutArmed());

  // A silent board closes the line's status, not its run: the next count counts,
  // shows "正常" again and arms the time-out.
  board_->SetSelectedLine(0);
  board_->tmr3Timer();
  EXPECT_TRUE(board_->Running());
  ClearSinks();
  board_->commReceiveData(CountFrame(600, 500, 60));
  EXPECT_EQ(A().InputCount, 600);
  EXPECT_EQ(line_status_, (std::vector<Status>{{QStringLiteral("正常"), TStatusColor::Green}}));
  EXPECT_TRUE(board_->CommTimeoutArmed());
}

TEST_F(BoardTest, LinkTestOpensTheHostPortAtFullSpeedAndSendsKmr) {
  settings_->SetHostPortText(QStringLiteral("ttyUSB0"));
  board_->btn6Click();
  EXPECT_EQ(comm_.name, QStringLiteral("ttyUSB0"));
  // The link test sets its own speed; the fake port starts at 9600.
  EXPECT_EQ(comm_.baud, 19200);
  EXPECT_EQ(comm_.size, TByteSize::_8);
  ASSERT_EQ(comm_.written.size(), 1u);
  // The letters K, M, R and a closing 0xAA.
  EXPECT_EQ(comm_.written[0], Bytes({0x4B, 0x4D, 0x52, 0xAA}));
  EXPECT_EQ(sleeps_, std::vector<int>{50});
  // Opening and sending say nothing about the link; its status waits for the board's reply.
  EXPECT_TRUE(comm_status_.isEmpty());
  EXPECT_TRUE(boxes_.isEmpty());
}

TEST_F(BoardTest, LinkTestThatCannotOpenTellsSoAndGoesOn) {
  comm_.failOpen = true;
  board_->btn6Click();
  EXPECT_EQ(comm_status_, QStringList{QStringLiteral("端口打开失败!")});
  // The box names the port and the system's reason.
  EXPECT_EQ(boxes_, QStringList{QStringLiteral(
                        "主机端口打开失败!\nCannot open port 0: No such file or directory")});
  EXPECT_TRUE(comm_.written.empty());
  // The pause is taken even though the port did not open, and the failure does not stop the click
  // from finishing.
  EXPECT_EQ(sleeps_, std::vector<int>{50});
  comm_.failOpen = false;
  board_->btn6Click();
  // Both clicks tried to open, and the second one's test bytes are the first to be written.
  EXPECT_EQ(comm_.opens, 2);
  EXPECT_EQ(comm_.written.size(), 1u);
}

// Once the port opens, a failure the status showed is no longer so: the status is
// cleared until the board's reply. A link already shown stays.
TEST_F(BoardTest, APortThatOpensClearsTheFailureTheStatusShowed) {
  comm_.failOpen = true;
  board_->btn6Click();
  comm_.failOpen = false;
  board_->btn6Click();
  // The empty text is the clearing itself, sent once when the second try opens the port.
  EXPECT_EQ(comm_status_, (QStringList{QStringLiteral("端口打开失败!"), QString()}));
  board_->btn6Click();
  EXPECT_EQ(comm_status_.size(), 2) << "nothing to clear";

  ClearSinks();
  board_->PortLost(QStringLiteral("Input/output error"));
  // Opening again from the timer clears the failure just as a click does.
  board_->tmrReopenTimer();
  EXPECT_EQ(comm_status_, (QStringList{QStringLiteral("通信异常: Input/output error"), QString()}));

  ClearSinks();
  board_->commReceiveData(QByteArray("HEL"));
  board_->btn6Click();
  // The last click opens the port once more and adds no empty text: what stood there was a good
  // link and not a failure.
  EXPECT_EQ(comm_status_, QStringList{QStringLiteral("通信正常!")});
}

TEST_F(BoardTest, LineFieldsShowTheSettingsAndDisabledLines) {
  QStringList fields;
  QObject::connect(board_.get(), &TBoard::lineFieldsChanged,
                   [&fields](const QString& p, const QString& q, const QString& c) {
                     fields = {p, q, c};
                   });
  const Status cleared{QString(), TStatusColor::Default};
  const Status disabled{QStringLiteral("未启用"), TStatusColor::Default};
  // An address that is not a number counts as the line's default: "1" for line
  // A, "未启用" for the others.
  const struct {
    int line;
    const char* address;
    // The status is first cleared and then, for a line not in use, set to "未启用". Address 32 means
    // not in use, for line A as well; 5 leaves the status cleared.
    std::vector<Status> status;
  } cases[] = {
      {1, "32", {cleared, disabled}}, {1, "5", {cleared}}, {1, "x", {cleared, disabled}},
      {1, " ", {cleared, disabled}},  {0, "x", {cleared}}, {0, "32", {cleared, disabled}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << " " << c.address);
    settings_->Table().SetText(0, c.line, QStringLiteral("P-1"));
    settings_->Table().SetCell(1, c.line, "800");
    settings_->Table().SetCell(2, c.line, "120");
    settings_->Table().SetCell(3, c.line, c.address);
    board_->SetSelectedLine(c.line);
    ClearSinks();
    fields.clear();
    board_->ShowLineFields();
    EXPECT_EQ(line_status_, c.status);
    EXPECT_EQ(fields,
              (QStringList{QStringLiteral("P-1"), QStringLiteral("800"), QStringLiteral("120")}));
  }
  ClearSinks();
  // With no line selected nothing is looked up and no status is sent.
  board_->SetSelectedLine(-1);
  EXPECT_NO_THROW(board_->ShowLineFields());
  EXPECT_TRUE(line_status_.empty());
}

// The address combos of the settings window are no board addresses: board 1's frames go
// to line A whatever line A's address says, and no other board's frames count, whatever
// line its address names.
TEST_F(BoardTest, LineAsAddressSettingDoesNotDecideWhichFramesCount) {
  const struct {
    const char* lineA;
    const char* lineB;
  } cases[] = {{"32", "2"}, {"5", "1"}, {"0", "32"}, {"x", "2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "A " << c.lineA << ", B " << c.lineB);
    board_.reset();
    SetUp();
    workbook_.lastUsedRow = -1;
    settings_->SetNextRow(0, 2);
    settings_->Table().SetCell(3, 0, c.lineA);
    settings_->Table().SetCell(3, 1, c.lineB);
    board_->ShowLineFields();
    ClearSinks();
    // Board 2's start is ignored even in the cases where line B's address is 2.
    board_->commReceiveData(Bytes({0x02, 0x53}));
    EXPECT_FALSE(board_->Running());
    board_->commReceiveData(kStart);
    // A count of 9 in each number from board 2, sent while a run is open, so its address is the
    // reason it does not count.
    board_->commReceiveData(Bytes({0x02, 0x44, 0, 9, 0, 9, 0, 9}));
    EXPECT_EQ(A().InputCount, 0);
    EXPECT_EQ(board_->LineData()[1].InputCount, 0);
    board_->commReceiveData(kCount516);
    EXPECT_EQ(A().InputCount, 516);
    EXPECT_EQ(line_status_, (std::vector<Status>{{QStringLiteral("正常"), TStatusColor::Green}}));
    board_->commReceiveData(kEnd);
    EXPECT_FALSE(board_->Running());
    EXPECT_EQ(settings_->NextRow(0), 3);
  }
}

TEST_F(BoardTest, OverviewShowsSettingsAndCountsOfEveryLine) {
  settings_->Table().SetText(0, 15, QStringLiteral("品番P"));
  settings_->Table().SetCell(1, 15, "900");
  board_->LineData()[15].InputCount = 12;
  board_->LineData()[15].GoodCount = 11;
  // A total unlike the count, to show that the overview takes the run's count, 12, and not the
  // total.
  board_->LineData()[15].InputTotal = 99;
  const auto values = board_->OverviewValues(15);
  EXPECT_EQ(values[0], QStringLiteral("品番P"));
  EXPECT_EQ(values[1], QStringLiteral("900"));
  EXPECT_EQ(values[2], QStringLiteral("12"));
  EXPECT_EQ(values[3], QStringLiteral("11"));
  EXPECT_EQ(board_->OverviewValues(16)[0], QString());
}

TEST_F(BoardTest, AStaleCounterNeverWritesOverARowThatHoldsAValue) {
  // Rows 1 to 4 hold runs (a kill after the workbook's write, before the
  // settings' save); the counter says 3.
  const struct {
    int counter;
    int lastUsedRow;
    // The row is the largest of counter - 1, last used row + 1, and 1. Counter 3 with last row 4
    // gives 5; counter 9 gives 8 and leaves a gap; counter 0 on an unused sheet gives 1.
    int row;
  } cases[] = {{3, 4, 5}, {5, 4, 5}, {6, 4, 5}, {9, 4, 8}, {2, 0, 1}, {0, -1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "counter " << c.counter << ", last row " << c.lastUsedRow);
    board_.reset();
    SetUp();
    workbook_.ops.clear();
    // Set before the start frame, as the state of the sheet the run finds.
    workbook_.lastUsedRow = c.lastUsedRow;
    settings_->SetNextRow(0, c.counter);
    board_->commReceiveData(kStart);
    board_->commReceiveData(CountFrame(10, 9, 60));
    // The six-second saves keep the run on its row though the row now holds values.
    for (int save = 0; save < 3; ++save) board_->tmr4Timer();
    board_->commReceiveData(kEnd);
    QStringList rows;
    for (const QString& op : workbook_.ops) {
      // Column 0 is set once in each row write, so these entries tell which row each save used.
      if (op.startsWith(QStringLiteral("Int 0,"))) rows << op;
    }
    // Four equal entries: three timer saves and the end of the run. Choosing the row anew each
    // time would move it down, as the first save already makes it a used one.
    EXPECT_EQ(rows, QStringList(4, QStringLiteral("Int 0,%1=%1").arg(c.row)));
    // The row's own counter is row + 1, and ending the run adds one more.
    EXPECT_EQ(settings_->NextRow(0), c.row + 2);
  }
}

TEST_F(BoardTest, RunEndClosesTheRunWhenTheSettingsCannotBeSaved) {
  settings_->SetNextRow(0, 2);
  settings_->btn1Click();
  const std::string before = SetupFile();
  // "Setup.sys" cannot be written.
  auto unwritable = std::make_unique<UnwritableFile>(
      QFile::encodeName(dir_.filePath(QStringLiteral("Setup.sys"))).toStdString());
  if (!unwritable->Ok()) GTEST_SKIP() << "Setup.sys cannot be made unwritable here";
  board_->commReceiveData(kStart);
  board_->commReceiveData(CountFrame(120, 110, 60));
  // Unlike a failed workbook write, this error comes after the row is saved, so the run is closed
  // and its totals carried before it is thrown.
  EXPECT_THROW(board_->commReceiveData(kEnd), std::runtime_error);
  EXPECT_FALSE(board_->Running());
  // The counter has moved in memory while the file still holds the old one.
  EXPECT_EQ(settings_->NextRow(0), 3);
  EXPECT_EQ(board_->Run().BaseInputTotal, 120);
  EXPECT_EQ(SetupFile(), before);
  // The save timer leaves the closed run alone, and the next run takes the next row.
  workbook_.ops.clear();
  board_->tmr4Timer();
  EXPECT_TRUE(workbook_.ops.isEmpty());
  board_->commReceiveData(kStart);
  board_->commReceiveData(CountFrame(10, 9, 60));
  EXPECT_THROW(board_->commReceiveData(kEnd), std::runtime_error);
  // Counter 3 gives row 2, the row after the first run's, although the file on disk was not
  // updated.
  EXPECT_EQ(workbook_.ops.first(), QStringLiteral("Int 0,2=2"));
  EXPECT_EQ(workbook_.ops.count(QStringLiteral("Int 0,2=2")), 1);
  EXPECT_FALSE(board_->Running());
  EXPECT_EQ(settings_->NextRow(0), 4);
  // Once the file can be written again, the next apply stores the counter.
  unwritable.reset();
  settings_->btn1Click();
  EXPECT_EQ(TSettingsTable::Decode(SetupFile()).Cell(0, 17), "4");
}

TEST_F(BoardTest, ALostPortShowsTheReasonAndIsOpenedAgainWithoutABox) {
  settings_->SetHostPortText(QStringLiteral("ttyUSB0"));
  board_->btn6Click();
  ASSERT_TRUE(comm_.open);
  // The fake has no device that could vanish, so the test closes it and reports the loss itself.
  comm_.open = false;  // the adapter is pulled out
  board_->PortLost(QStringLiteral("Input/output error"));
  EXPECT_EQ(comm_status_, QStringList{QStringLiteral("通信异常: Input/output error")});
  EXPECT_TRUE(board_->Reopening());
  EXPECT_EQ(board_->Run().Running, false);

  // While it is away every try fails quietly.
  comm_.failOpen = true;
  for (int tick = 0; tick < 3; ++tick) board_->tmrReopenTimer();
  // One open from the link test and one from each of the three ticks.
  EXPECT_EQ(comm_.opens, 4);
  EXPECT_TRUE(boxes_.isEmpty());
  // The failed tries add no status: the reason for the loss stays shown.
  EXPECT_EQ(comm_status_.size(), 1);
  EXPECT_TRUE(board_->Reopening());

  // Back: opened on the same port at 19200 and tested again; the board's reply
  // shows the link.
  comm_.failOpen = false;
  // Drops the first link test's bytes, so what is found below was sent by the reopening.
  comm_.written.clear();
  board_->tmrReopenTimer();
  EXPECT_TRUE(comm_.open);
  EXPECT_EQ(comm_.name, QStringLiteral("ttyUSB0"));
  EXPECT_EQ(comm_.baud, 19200);
  EXPECT_EQ(comm_.written, std::vector<QByteArray>{Bytes({0x4B, 0x4D, 0x52, 0xAA})});
  EXPECT_FALSE(board_->Reopening());
  board_->commReceiveData(QByteArray("HEL"));
  EXPECT_EQ(comm_status_.last(), QStringLiteral("通信正常!"));
  EXPECT_EQ(board_->CommTimeoutTimer().interval(), TBoard::kCommTimeoutMs);
  EXPECT_EQ(TBoard::kReopenMs, 3000);
}

TEST_F(BoardTest, ALinkTestThatOpensThePortEndsTheReopening) {
  // Reopening starts with the report alone, even when the port had not been opened before.
  board_->PortLost(QStringLiteral("Input/output error"));
  ASSERT_TRUE(board_->Reopening());
  board_->btn6Click();
  EXPECT_FALSE(board_->Reopening());
  // A link test that fails leaves the reopening going.
  board_->PortLost(QStringLiteral("Input/output error"));
  comm_.failOpen = true;
  board_->btn6Click();
  EXPECT_TRUE(board_->Reopening());
  // The one box comes from the failed click; the two lost ports show none.
  EXPECT_EQ(boxes_.size(), 1);
}
