// The board program end to end: the test plays line A's board on a pseudo-terminal
// pair and reads the day's workbook back with python3-xlrd and LibreOffice.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include "app/Board.h"
#include "app/RecordSetup.h"
#include "app/Settings.h"
#include "app/SettingsTable.h"
#include "support/FullDisk.h"
#include "support/PtyPair.h"
#include "support/UnwritableFile.h"
#include "workbook/Cell2.h"
#include "workbook/XLSWorkbook.h"

// Readable failures: cells are compared as texts.
static void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

namespace {

constexpr int kWaitMs = 20000;  // upper bound of a wait; most end far sooner

QByteArray Bytes(std::initializer_list<int> bytes) {
  QByteArray out;
  for (const int b : bytes) out.append(static_cast<char>(b));
  return out;
}

QByteArray CountFrame(int input, int good, int capacity) {
  return Bytes({0x01, 0x44, input / 100, input % 100, good / 100, good % 100, capacity / 100,
                capacity % 100});
}

const QByteArray kStart = Bytes({0x01, 0x53});
const QByteArray kEnd = Bytes({0x01, 0x45});
const QByteArray kLinkTest = Bytes({0x4B, 0x4D, 0x52, 0xAA});

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Sheet 0's non-blank cells by (row, column), typed as readers.py prints them.
using Cells = std::map<std::pair<int, int>, QString>;

struct ReadBack {
  bool ok = false;
  QString error;
  Cells cells;
};

QString Python(const QStringList& args, bool* ok) {
  QProcess p;
  p.start(QStringLiteral("/usr/bin/python3"), args);
  *ok = p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  const QString out = QString::fromUtf8(p.readAllStandardOutput());
  return *ok ? out : out + QString::fromUtf8(p.readAllStandardError());
}

ReadBack Dump(const QString& path, const QString& reader) {
  ReadBack r;
  const QString out =
      Python({QStringLiteral(KANBAN_READERS), QStringLiteral("dump"), path, reader}, &r.ok);
  if (!r.ok) {
    r.error = out;
    return r;
  }
  QString firstSheet;
  for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList f = line.split(QLatin1Char('\t'));
    if (f.size() < 4) continue;
    if (firstSheet.isEmpty()) firstSheet = f[0];
    if (f[0] != firstSheet) continue;
    r.cells[{f[1].toInt(), f[2].toInt()}] = f.mid(3).join(QLatin1Char('\t'));
  }
  return r;
}

QStringList Row(const Cells& cells, int row) {
  QStringList out;
  for (int col = 0; col < 15; ++col) {
    const auto it = cells.find({row, col});
    out << (it == cells.end() ? QString() : it->second);
  }
  return out;
}

// The run's row as the Part's table has it, the span and hours left out.
QStringList RunRow(int number, const QStringList& counts) {
  return QStringList{QStringLiteral("n:%1").arg(number),
                     "s:A",
                     "s:正常",
                     "s:AB-1",
                     "<span>",
                     "<hours>",
                     "n:500"} +
         counts;
}

// Replaces the span and hours by placeholders once they have the right form.
QStringList Shaped(QStringList row) {
  static const QRegularExpression span(
      QStringLiteral("^s:\\d\\d:\\d\\d:\\d\\d--\\d\\d:\\d\\d:\\d\\d$"));
  static const QRegularExpression hours(QStringLiteral("^n:\\d+(\\.\\d{1,2})?$"));
  if (row.size() > 5) {
    if (span.match(row[4]).hasMatch()) row[4] = QStringLiteral("<span>");
    if (hours.match(row[5]).hasMatch()) row[5] = QStringLiteral("<hours>");
  }
  return row;
}

const QStringList kHeader = {"序号",     "线别",     "状态",     "品番",     "生产时间段",
                             "生产工时", "计划数量", "投放总数", "良品总数", "不良品总数",
                             "总不良率", "计划产能", "良品数",   "投放数",   "实际产能"};

class DailyBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty_.Open());
    slavePath_ = pty_.SlavePath();
    port_ = slavePath_;
    ASSERT_TRUE(dir_.isValid());
    ASSERT_NO_FATAL_FAILURE(UseHome(dir_.path()));
  }

  void TearDown() override {
    Kill();
    // A killed board leaves its port's lock file; one for a port named after
    // this test's folder would never be used again.
    if (port_ != slavePath_) {
      QFile::remove(QStringLiteral("/var/lock/LCK..") + QString(port_).replace(u'/', u'_'));
    }
  }

  // The program runs from `folder`, which keeps its files.
  void UseHome(const QString& folder) {
    home_ = folder;
    program_ = QDir(folder).filePath(QStringLiteral("board"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KANBAN_BOARD_PROGRAM), program_));
    ASSERT_TRUE(QFile::setPermissions(program_, QFile::permissions(program_) | QFile::ExeOwner));
    dayFile_ = RecordWorkbookPath(folder, QDate::currentDate());
  }

  QString SetupPath() const { return QDir(home_).filePath(QStringLiteral("Setup.sys")); }

  // The day's file from the template with runs in rows 1 to `rows`, each with
  // its row number in column 0, "A" and "正常" in columns 1 and 2, and 1000 + row
  // as its input count.
  void MakeDaysFile(int rows) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dayFile_).path()));
    xls::TXLSWorkbook book;
    book.SetFilename(QDir(home_).filePath(QStringLiteral("mode.xls")).toStdU16String());
    book.Read();
    for (int row = 1; row <= rows; ++row) {
      book.Sheets()[0].SetAsInteger(0, row, row);
      book.Sheets()[0].SetAsString(1, row, u"A");
      book.Sheets()[0].SetAsString(2, row, u"正常");
      book.Sheets()[0].SetAsInteger(13, row, 1000 + row);
    }
    book.SetFilename(dayFile_.toStdU16String());
    book.Write();
  }

  // A template with a header row and a "0.00%" blank where the first run's rate goes.
  void MakeTemplate() {
    xls::TXLSWorkbook book;
    xls::TSheet& sheet = book.Sheets()[0];
    for (int col = 0; col < 15; ++col) sheet.SetAsString(col, 0, kHeader[col].toStdU16String());
    sheet.AddBlank(10, 1, 15);
    sheet.GetCell(10, 1)->SetNumberFormat(u"0.00%");
    book.SetFilename(QDir(home_).filePath(QStringLiteral("mode.xls")).toStdU16String());
    book.Write();
  }

  // "Setup.sys" with line A's part "AB-1", plan 500, capacity 60 on the pty,
  // line J's plan 900, and the given counter of line A.
  void WriteSetup(int counter = 0) {
    const QString port = port_;
    TSettings settings(home_, [port] { return QStringList{port}; });
    settings.FormCreate();
    settings.SetPartText(0, QStringLiteral("AB-1"));
    settings.SetPlanText(0, QStringLiteral("500"));
    settings.SetCapacityText(0, QStringLiteral("60"));
    settings.SetAddressIndex(0, 1);
    settings.SetPlanText(9, QStringLiteral("900"));
    settings.SetHostPortIndex(0);
    settings.btn1Click();
    // After the part's change, which moves a counter above 2 on by 2.
    settings.SetNextRow(0, counter);
    settings.btn1Click();
  }

  int SavedCounter() const {
    return QString::fromStdString(
               TSettingsTable::LoadFromFile(SetupPath()).Cell(0, SettingsRowNextRow))
        .toInt();
  }

  // Starts the program and, unless told not to, waits for its link test on the wire.
  void Start(int saveMs = 0, bool linked = true) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KANBAN_TEST_SERIAL_PORTS"), port_);
    if (saveMs > 0) env.insert(QStringLiteral("KANBAN_TEST_SAVE_MS"), QString::number(saveMs));
    process_ = std::make_unique<QProcess>();
    process_->setProcessEnvironment(env);
    if (childSetup_) process_->setChildProcessModifier(childSetup_);
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(program_, QStringList{});
    ASSERT_TRUE(process_->waitForStarted(kWaitMs));
    if (!linked) return;
    const QByteArray got = pty_.HostSentUntil(
        [](const QByteArray& bytes) { return bytes.contains(kLinkTest); }, kWaitMs);
    ASSERT_TRUE(got.contains(kLinkTest)) << "no link test from the board";
  }

  void Kill() {
    if (!process_) return;
    process_->kill();
    process_->waitForFinished(kWaitMs);
    process_.reset();
  }

  // One frame, then a pause so the next one arrives as a chunk of its own: the
  // host reads the bytes received up to a pause of 100 ms as one chunk, so on a
  // busy machine the frame must have been read before the pause is counted.
  void Send(const QByteArray& frame) {
    ASSERT_TRUE(pty_.BoardSends(frame));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pty_.UnreadByHost() == 0; }, kWaitMs))
        << "the board did not read its frame";
    QTest::qWait(300);
  }

  // Waits until sheet 0 of the day's file, as xlrd reads it, satisfies done.
  template <typename Done>
  Cells WaitForFile(Done done) {
    Cells last;
    (void)QTest::qWaitFor(
        [&] {
          if (!QFileInfo::exists(dayFile_)) return false;
          const ReadBack r = Dump(dayFile_, QStringLiteral("xlrd"));
          if (r.ok) last = r.cells;
          return r.ok && done(r.cells);
        },
        kWaitMs);
    return last;
  }

  PtyPair pty_;
  QString slavePath_;
  QString port_;  // the host port's name, the pty's slave unless a test names it otherwise
  QTemporaryDir dir_;
  QString home_;                      // the program's folder
  std::function<void()> childSetup_;  // run in the program's process before it starts
  QString program_;
  QString dayFile_;
  std::unique_ptr<QProcess> process_;
};

}  // namespace

TEST_F(DailyBoardTest, RunsFillTheDaysRowsAndARestartGoesOnAtTheSavedCounter) {
  ASSERT_NO_FATAL_FAILURE(MakeTemplate());
  ASSERT_NO_FATAL_FAILURE(WriteSetup());
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(QFileInfo::exists(dayFile_));
  EXPECT_EQ(SavedCounter(), 2);

  // Run 1: 120 in, 110 good. While it is open the six-second save writes its row,
  // and rewrites it with the span moved on.
  Send(kStart);
  Send(CountFrame(120, 110, 60));
  Cells cells = WaitForFile([](const Cells& c) { return c.count({1, 0}) == 1; });
  ASSERT_EQ(cells[std::pair(1, 0)], QStringLiteral("n:1"));
  const QString firstSpan = cells[std::pair(1, 4)];
  cells = WaitForFile([&](const Cells& c) {
    const auto it = c.find({1, 4});
    return it != c.end() && it->second != firstSpan;
  });
  EXPECT_NE(cells[std::pair(1, 4)], firstSpan) << "the open run's row was not saved again";
  Send(kEnd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 3; }, kWaitMs));

  // Run 2: the count frame starts from 0 again; the totals carry on.
  Send(kStart);
  Send(CountFrame(10, 9, 60));
  Send(kEnd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 4; }, kWaitMs));
  QElapsedTimer closed;
  closed.start();
  const QByteArray closedFile = ReadFile(dayFile_);

  const QStringList row1 = RunRow(
      1, {"n:120", "n:110", "n:10", "n:0.0833333333333333", "n:60", "n:110", "n:120", "n:60"});
  const QStringList row2 =
      RunRow(2, {"n:130", "n:119", "n:11", "n:0.0846153846153846", "n:60", "n:9", "n:10", "n:60"});
  const ReadBack xlrd = Dump(dayFile_, QStringLiteral("xlrd"));
  ASSERT_TRUE(xlrd.ok) << xlrd.error.toStdString();
  QStringList header;
  for (const QString& h : kHeader) header << QStringLiteral("s:") + h;
  EXPECT_EQ(Row(xlrd.cells, 0), header);
  EXPECT_EQ(Shaped(Row(xlrd.cells, 1)), row1);
  EXPECT_EQ(Shaped(Row(xlrd.cells, 2)), row2);
  EXPECT_EQ(Row(xlrd.cells, 3), QStringList(15, QString()));

  // The template's format of the first run's rate cell is kept.
  bool ok = false;
  const QString format =
      Python({QStringLiteral("-c"),
              QStringLiteral("import sys, xlrd\n"
                             "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                             "s = b.sheet_by_index(0)\n"
                             "for r in (1, 2):\n"
                             "    xf = b.xf_list[s.cell_xf_index(r, 10)]\n"
                             "    print(b.format_map[xf.format_key].format_str)\n"),
              dayFile_},
             &ok);
  ASSERT_TRUE(ok) << format.toStdString();
  EXPECT_EQ(format.split(QLatin1Char('\n'), Qt::SkipEmptyParts), (QStringList{"0.00%", "General"}));

  // LibreOffice sees the same cells, the first rate shown in the template's percent.
  const ReadBack lo = Dump(dayFile_, QStringLiteral("libreoffice"));
  ASSERT_TRUE(lo.ok) << lo.error.toStdString();
  for (int row = 0; row <= 3; ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    QStringList want;
    for (const QString& cell : Row(xlrd.cells, row)) want << cell.mid(2);
    if (row == 1) want[10] = QStringLiteral("8.33333333333333%");
    EXPECT_EQ(Row(lo.cells, row), want);
  }

  // With no run open the save timer leaves the file alone.
  QTest::qWait(static_cast<int>(std::max<qint64>(0, 7000 - closed.elapsed())));
  EXPECT_EQ(ReadFile(dayFile_), closedFile);

  // A restart on the same day reads the day's file again: no new copy of the
  // template (changed to prove it), and the third run goes to row 3 (the
  // carried totals were the last program's).
  Kill();
  {
    QFile changed(QDir(home_).filePath(QStringLiteral("mode.xls")));
    ASSERT_TRUE(changed.open(QIODevice::WriteOnly | QIODevice::Truncate));
    changed.write("not a workbook");
  }
  ASSERT_NO_FATAL_FAILURE(Start());
  Send(kStart);
  Send(CountFrame(5, 5, 60));
  Send(kEnd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 5; }, kWaitMs));
  const ReadBack again = Dump(dayFile_, QStringLiteral("xlrd"));
  ASSERT_TRUE(again.ok) << again.error.toStdString();
  EXPECT_EQ(Row(again.cells, 0), header);
  EXPECT_EQ(Shaped(Row(again.cells, 1)), row1);
  EXPECT_EQ(Shaped(Row(again.cells, 2)), row2);
  EXPECT_EQ(Shaped(Row(again.cells, 3)),
            RunRow(3, {"n:5", "n:5", "n:0", "n:0", "n:60", "n:5", "n:5", "n:60"}));
}

TEST_F(DailyBoardTest, AKillDuringTheSavesNeverLosesACompletedRow) {
  constexpr int kSaveMs = 50;
  constexpr int kRounds = 14;
  ASSERT_NO_FATAL_FAILURE(MakeTemplate());
  ASSERT_NO_FATAL_FAILURE(WriteSetup());
  // KANBAN_TEST_SEED replays the kill moments of an earlier run.
  unsigned used = std::random_device{}();
  if (qEnvironmentVariableIsSet("KANBAN_TEST_SEED")) {
    bool ok = false;
    used = qEnvironmentVariable("KANBAN_TEST_SEED").toUInt(&ok);
    ASSERT_TRUE(ok) << "KANBAN_TEST_SEED is not a number";
  }
  std::printf("AKillDuringTheSavesNeverLosesACompletedRow: KANBAN_TEST_SEED=%u\n", used);
  std::fflush(stdout);
  SCOPED_TRACE(testing::Message() << "KANBAN_TEST_SEED=" << used);
  std::mt19937 random(used);
  // Runs whose end reached "Setup.sys": their row and input count. A run open at
  // a kill keeps the row its saves wrote, so the next run goes on after it.
  std::vector<std::pair<int, int>> completed;
  qint64 openMs = 0;  // time with a run open, saving every kSaveMs
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    ASSERT_NO_FATAL_FAILURE(Start(kSaveMs));
    QElapsedTimer open;
    open.start();
    Send(kStart);
    Send(CountFrame(10 + round, 9, 60));
    if (round % 2 == 0) {
      // A run that ends, then a new one open during the kill.
      QTest::qWait(std::uniform_int_distribution<int>(100, 400)(random));
      const int before = SavedCounter();
      Send(kEnd);
      ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() > before; }, kWaitMs));
      completed.emplace_back(SavedCounter() - 2, 10 + round);
      Send(kStart);
      Send(CountFrame(1, 1, 60));
    }
    QTest::qWait(std::uniform_int_distribution<int>(200, 900)(random));
    // The kill lands at a random moment, perhaps mid-save.
    const int spinUs = std::uniform_int_distribution<int>(0, kSaveMs * 1000)(random);
    usleep(static_cast<useconds_t>(spinUs));
    openMs += open.elapsed();
    Kill();

    const ReadBack r = Dump(dayFile_, QStringLiteral("xlrd"));
    ASSERT_TRUE(r.ok) << "the day's file does not open after a kill: " << r.error.toStdString();
    for (const auto& [row, input] : completed) {
      const QStringList cells = Row(r.cells, row);
      ASSERT_EQ(cells[0], QStringLiteral("n:%1").arg(row)) << "the run of row " << row << " lost";
      EXPECT_EQ(cells[1], QStringLiteral("s:A"));
      EXPECT_EQ(cells[13], QStringLiteral("n:%1").arg(input)) << "row " << row << " written over";
    }
    EXPECT_EQ(Row(r.cells, 0)[0], QStringLiteral("s:序号"));
  }
  EXPECT_GE(openMs / kSaveMs, 50) << "too few saves to kill";
}

// A template of the user's own: the hours and rate columns formatted, its rows numbered
// and given a formula beside the run's cells, a totals row further down. The runs fill
// the rows from the second one on, each cell in its column's format, and the
// template's own cells stay.
TEST_F(DailyBoardTest, ARunInAUsersTemplateTakesItsColumnFormatsAndKeepsItsOwnRows) {
  {
    xls::TXLSWorkbook book;
    xls::TSheet& sheet = book.Sheets()[0];
    for (int col = 0; col < 15; ++col) sheet.SetAsString(col, 0, kHeader[col].toStdU16String());
    const std::pair<int, const char16_t*> formats[] = {{5, u"0.00"}, {10, u"0.0%"}};
    for (const auto& [col, format] : formats) {
      const std::uint8_t info[12] = {static_cast<std::uint8_t>(col),
                                     0,
                                     static_cast<std::uint8_t>(col),
                                     0,
                                     0x00,
                                     0x0A,
                                     15,
                                     0,
                                     0,
                                     0,
                                     0,
                                     0};
      sheet.Columns().SetColInfo(info);
      sheet.Columns().GetItem(col)->SetNumberFormat(format);
    }
    for (int row = 1; row <= 20; ++row) {
      sheet.SetAsInteger(0, row, row);
      sheet.SetAsFormula(15, row, QStringLiteral("H%1-I%1").arg(row + 1).toStdU16String());
    }
    sheet.SetAsString(0, 30, u"合计");
    sheet.SetAsFormula(7, 30, u"SUM(H2:H21)");
    book.SetFilename(QDir(home_).filePath(QStringLiteral("mode.xls")).toStdU16String());
    book.Write();
  }
  ASSERT_NO_FATAL_FAILURE(WriteSetup());
  ASSERT_NO_FATAL_FAILURE(Start());
  Send(kStart);
  Send(CountFrame(120, 110, 60));
  Send(kEnd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 3; }, kWaitMs));
  Send(kStart);
  Send(CountFrame(10, 9, 60));
  Send(kEnd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 4; }, kWaitMs));

  const QStringList row1 = RunRow(
      1, {"n:120", "n:110", "n:10", "n:0.0833333333333333", "n:60", "n:110", "n:120", "n:60"});
  const QStringList row2 =
      RunRow(2, {"n:130", "n:119", "n:11", "n:0.0846153846153846", "n:60", "n:9", "n:10", "n:60"});
  const ReadBack xlrd = Dump(dayFile_, QStringLiteral("xlrd"));
  ASSERT_TRUE(xlrd.ok) << xlrd.error.toStdString();
  EXPECT_EQ(Shaped(Row(xlrd.cells, 1)), row1);
  EXPECT_EQ(Shaped(Row(xlrd.cells, 2)), row2);
  EXPECT_EQ(xlrd.cells.at({3, 0}), QStringLiteral("n:3")) << "the template's numbering";
  EXPECT_EQ(xlrd.cells.at({30, 0}), QStringLiteral("s:合计"));
  EXPECT_EQ(xlrd.cells.count({31, 0}), 0u);

  bool ok = false;
  const QString formats =
      Python({QStringLiteral("-c"),
              QStringLiteral("import sys, xlrd\n"
                             "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                             "s = b.sheet_by_index(0)\n"
                             "for r in (1, 2):\n"
                             "    for c in (5, 10):\n"
                             "        xf = b.xf_list[s.cell_xf_index(r, c)]\n"
                             "        print(b.format_map[xf.format_key].format_str)\n"),
              dayFile_},
             &ok);
  ASSERT_TRUE(ok) << formats.toStdString();
  EXPECT_EQ(formats.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList{"0.00", "0.0%", "0.00", "0.0%"}));

  // LibreOffice works the template's formulas out over the runs' figures.
  const ReadBack lo = Dump(dayFile_, QStringLiteral("libreoffice"));
  ASSERT_TRUE(lo.ok) << lo.error.toStdString();
  EXPECT_EQ(lo.cells.at({1, 15}), QStringLiteral("10"));
  EXPECT_EQ(lo.cells.at({2, 15}), QStringLiteral("11"));
  EXPECT_EQ(lo.cells.at({30, 7}), QStringLiteral("250"));
  EXPECT_EQ(lo.cells.at({1, 10}), QStringLiteral("8.33333333333333%"));
}

TEST_F(DailyBoardTest, WithNeitherTemplateNorDaysFileNoPortIsOpened) {
  ASSERT_NO_FATAL_FAILURE(WriteSetup());
  ASSERT_NO_FATAL_FAILURE(Start(0, false));
  // The activation made the day's folder and saved the counters reset for a new
  // day, then the Read of the missing file failed before the link test.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(dayFile_).dir().exists(); }, kWaitMs));
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 2; }, kWaitMs));
  QTest::qWait(1500);
  EXPECT_TRUE(pty_.HostSentSoFar().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(dayFile_));
  EXPECT_EQ(process_->state(), QProcess::Running);
}

TEST_F(DailyBoardTest, ADamagedDaysFileIsMovedAsideAndTheNextRunRecorded) {
  ASSERT_NO_FATAL_FAILURE(MakeTemplate());
  ASSERT_NO_FATAL_FAILURE(WriteSetup());
  const QByteArray workbook = ReadFile(QDir(home_).filePath(QStringLiteral("mode.xls")));
  const QByteArray damaged = workbook.left(workbook.size() / 2);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(dayFile_).path()));
  {
    QFile f(dayFile_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(damaged), damaged.size());
  }
  // The Read fails: the file goes aside whole, the day starts again from the
  // template, and the link test follows.
  ASSERT_NO_FATAL_FAILURE(Start());
  const QDir folder = QFileInfo(dayFile_).dir();
  const QString stem = QFileInfo(dayFile_).completeBaseName();
  const QStringList aside =
      folder.entryList({stem + QStringLiteral(".damaged-*.xls")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1) << folder.entryList().join(u' ').toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1\\.damaged-\\d{6}\\.xls$").arg(stem))
                  .match(aside[0])
                  .hasMatch())
      << aside[0].toStdString();
  EXPECT_EQ(ReadFile(folder.filePath(aside[0])), damaged);
  EXPECT_EQ(SavedCounter(), 2);

  Send(kStart);
  Send(CountFrame(120, 110, 60));
  Send(kEnd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 3; }, kWaitMs));
  const ReadBack r = Dump(dayFile_, QStringLiteral("xlrd"));
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(Row(r.cells, 0)[0], QStringLiteral("s:序号"));
  EXPECT_EQ(Shaped(Row(r.cells, 1)), RunRow(1, {"n:120", "n:110", "n:10", "n:0.0833333333333333",
                                                "n:60", "n:110", "n:120", "n:60"}));
  EXPECT_EQ(ReadFile(folder.filePath(aside[0])), damaged);
  EXPECT_EQ(process_->state(), QProcess::Running);
}

TEST_F(DailyBoardTest, ADamagedSetupSysKeepsItsGoodCellsAndTheBoardGoesOn) {
  ASSERT_NO_FATAL_FAILURE(MakeTemplate());
  ASSERT_NO_FATAL_FAILURE(WriteSetup(5));
  const QByteArray good = ReadFile(SetupPath());
  const QList<QByteArray> lines = good.split('\n');
  const auto join = [](const QList<QByteArray>& parts) { return parts.join('\n'); };
  QList<QByteArray> badCell = lines;
  badCell[2].replace("/32/", "/x/");  // line C's address
  QList<QByteArray> junk = lines;
  junk[4] = QByteArray("\xFF\xFE\x01 \x80\x81/\"\xEE\x02\r", 10);  // line E
  const struct {
    const char* name;
    QByteArray bytes;
    int row;  // the next run's 0-based row: the counter's, or after the last run
  } cases[] = {
      // Cut after the host port's line: the counters are gone.
      {"truncated", join(lines.mid(0, 17)) + "\n", 4},
      {"one bad cell", join(badCell), 4},
      {"junk", join(junk), 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(MakeDaysFile(3));
    {
      QFile f(SetupPath());
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      ASSERT_EQ(f.write(c.bytes), c.bytes.size());
    }
    const TSettingsTable damaged = TSettingsTable::LoadFromFile(SetupPath());
    // The host port was read: the board links and records runs as before.
    ASSERT_NO_FATAL_FAILURE(Start());
    Send(kStart);
    Send(CountFrame(77, 70, 60));
    Send(kEnd);
    const Cells cells = WaitForFile([&](const Cells& got) { return got.count({c.row, 0}) == 1; });
    const QStringList row = Row(cells, c.row);
    EXPECT_EQ(row[0], QStringLiteral("n:%1").arg(c.row));
    EXPECT_EQ(row[3], QStringLiteral("s:AB-1"));
    EXPECT_EQ(row[6], QStringLiteral("n:500"));
    EXPECT_EQ(row[13], QStringLiteral("n:77"));
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(Row(cells, r)[13], QStringLiteral("n:%1").arg(1000 + r));
    ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == c.row + 2; }, kWaitMs));
    // The run end's save kept every cell that was read and the text of every
    // cell that was not.
    const TSettingsTable saved = TSettingsTable::LoadFromFile(SetupPath());
    for (int r = 0; r < 17; ++r) {
      for (int col = 0; col < 4; ++col) {
        SCOPED_TRACE(testing::Message() << "cell " << col << "," << r);
        const std::string& before = damaged.Cell(col, r);
        if (before.find_first_not_of(' ') == std::string::npos) continue;  // blank: a default
        EXPECT_EQ(saved.Cell(col, r), before);
      }
    }
    EXPECT_EQ(saved.Text(1, 9), QStringLiteral("900"));
    EXPECT_EQ(saved.Text(1, 16), port_);
    Kill();
    QFile::remove(dayFile_);
  }

  // An empty file: the board starts with the defaults, no port is saved, so no
  // link; the file stays as it is until something is applied.
  ASSERT_NO_FATAL_FAILURE(MakeDaysFile(3));
  {
    QFile f(SetupPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  }
  ASSERT_NO_FATAL_FAILURE(Start(0, false));
  QTest::qWait(2000);
  EXPECT_TRUE(pty_.HostSentSoFar().isEmpty());
  EXPECT_EQ(process_->state(), QProcess::Running);
  EXPECT_EQ(ReadFile(SetupPath()), QByteArray());
}

TEST_F(DailyBoardTest, ASaveOnAFullDiskLeavesTheOldFilesWhole) {
  FullDisk disk;
  ASSERT_TRUE(
      disk.Prepare(dir_.filePath(QStringLiteral("disk")),
                   QFileInfo(QStringLiteral(KANBAN_BOARD_PROGRAM)).size() + 4 * 1024 * 1024));
  ASSERT_NO_FATAL_FAILURE(UseHome(disk.Path()));
  if (!disk.IsTmpfs()) childSetup_ = [] { FullDisk::IgnoreFileSizeSignal(); };
  ASSERT_NO_FATAL_FAILURE(MakeTemplate());
  ASSERT_NO_FATAL_FAILURE(WriteSetup());
  ASSERT_NO_FATAL_FAILURE(Start(200));
  Send(kStart);
  Send(CountFrame(120, 110, 60));
  Send(kEnd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 3; }, kWaitMs));
  const QByteArray setup = ReadFile(SetupPath());
  const QByteArray day = ReadFile(dayFile_);
  const auto files = [&] {
    QStringList names;
    for (const QString& folder : {home_, QFileInfo(dayFile_).path()})
      names += QDir(folder).entryList(QDir::Files);  // the filler is hidden
    return names;
  };
  const QStringList before = files();

  // Full: the saves of the open run and its end fail, the files stay as they were.
  ASSERT_TRUE(disk.Fill(process_->processId()));
  Send(kStart);
  Send(CountFrame(10, 9, 60));
  QTest::qWait(1000);  // saves every 200 ms
  Send(kEnd);
  QTest::qWait(1000);
  EXPECT_EQ(ReadFile(SetupPath()), setup);
  EXPECT_EQ(ReadFile(dayFile_), day);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(process_->state(), QProcess::Running);

  // Room again: the open run's next end records it.
  ASSERT_TRUE(disk.Free());
  Send(kEnd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 4; }, kWaitMs));
  Cells cells = WaitForFile([](const Cells& c) { return c.count({2, 0}) == 1; });
  EXPECT_EQ(Row(cells, 2)[13], QStringLiteral("n:10"));
  EXPECT_EQ(Row(cells, 1)[13], QStringLiteral("n:120"));
  EXPECT_EQ(files(), before);

  // A new day on a full disk: the counters cannot be saved, "Setup.sys" stays whole.
  Kill();
  ASSERT_TRUE(QFile::remove(dayFile_));
  const QByteArray counted = ReadFile(SetupPath());
  if (disk.IsTmpfs()) {
    ASSERT_TRUE(disk.Fill());
  } else {
    childSetup_ = [] {
      FullDisk::IgnoreFileSizeSignal();
      const rlimit none{0, RLIM_INFINITY};
      setrlimit(RLIMIT_FSIZE, &none);
    };
  }
  ASSERT_NO_FATAL_FAILURE(Start(0, false));
  QTest::qWait(2000);
  EXPECT_EQ(ReadFile(SetupPath()), counted);
  EXPECT_FALSE(QFileInfo::exists(dayFile_));
  QStringList names = QDir(home_).entryList(QDir::Files);  // the filler is hidden
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("Setup.sys"), QStringLiteral("board"),
                                QStringLiteral("mode.xls")}));
  EXPECT_EQ(process_->state(), QProcess::Running);
  Kill();
}

TEST_F(DailyBoardTest, AStaleCounterOrAnUnwritableSetupSysNeverGivesTwoRowsForOneRun) {
  ASSERT_NO_FATAL_FAILURE(MakeTemplate());
  ASSERT_NO_FATAL_FAILURE(WriteSetup());
  const auto run = [&](int input) {
    Send(kStart);
    Send(CountFrame(input, input, 60));
    Send(kEnd);
  };
  ASSERT_NO_FATAL_FAILURE(Start(200));
  run(11);
  run(12);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 4; }, kWaitMs));
  Kill();

  // A counter left behind, as by a kill between the workbook's write and the
  // settings' save: the next run goes after the last one, not over it.
  {
    TSettingsTable stale = TSettingsTable::LoadFromFile(SetupPath());
    stale.SetCell(0, SettingsRowNextRow, "3");
    stale.SaveToFile(SetupPath());
  }
  ASSERT_NO_FATAL_FAILURE(Start(200));
  run(13);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 5; }, kWaitMs));

  // "Setup.sys" cannot be written: each run is recorded once and closed.
  auto unwritable = std::make_unique<UnwritableFile>(QFile::encodeName(SetupPath()).toStdString());
  if (!unwritable->Ok()) GTEST_SKIP() << "Setup.sys cannot be made unwritable here";
  run(14);
  QTest::qWait(1500);  // saves every 200 ms: none for a closed run
  run(15);
  QTest::qWait(1500);
  const Cells cells = WaitForFile([](const Cells& c) { return c.count({5, 0}) == 1; });
  for (int row = 1; row <= 5; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Row(cells, row)[0], QStringLiteral("n:%1").arg(row));
    EXPECT_EQ(Row(cells, row)[13], QStringLiteral("n:%1").arg(10 + row));
  }
  EXPECT_EQ(Row(cells, 6), QStringList(15, QString()));
  EXPECT_EQ(SavedCounter(), 5);
  Kill();

  // Writable again: the stale counter of 5 goes on after row 5.
  unwritable.reset();
  ASSERT_NO_FATAL_FAILURE(Start());
  run(16);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 8; }, kWaitMs));
  const Cells after = WaitForFile([](const Cells& c) { return c.count({6, 0}) == 1; });
  EXPECT_EQ(Row(after, 6)[13], QStringLiteral("n:16"));
  EXPECT_EQ(Row(after, 5)[13], QStringLiteral("n:15"));
}

TEST_F(DailyBoardTest, APulledAdapterIsOpenedAgainOnceItIsBackAndTheRunGoesOn) {
  // The adapter's name stays when it comes back; here a link pointed at a new pair.
  port_ = dir_.filePath(QStringLiteral("ttyBoard"));
  ASSERT_TRUE(QFile::link(slavePath_, port_));
  ASSERT_NO_FATAL_FAILURE(MakeTemplate());
  ASSERT_NO_FATAL_FAILURE(WriteSetup());
  ASSERT_NO_FATAL_FAILURE(Start());
  Send(kStart);
  Send(CountFrame(30, 28, 60));

  pty_.CloseMaster();
  QTest::qWait(TBoard::kReopenMs + 1000);  // a try or two while it is away
  ASSERT_TRUE(pty_.Open());
  ASSERT_TRUE(QFile::remove(port_));
  ASSERT_TRUE(QFile::link(pty_.SlavePath(), port_));
  const QByteArray got =
      pty_.HostSentUntil([](const QByteArray& bytes) { return bytes.contains(kLinkTest); },
                         2 * TBoard::kReopenMs + 2000);
  ASSERT_TRUE(got.contains(kLinkTest)) << "the board did not open the port again";
  Send(QByteArray("HEL"));

  // The run went on: the frames after the return count, its end records it.
  Send(CountFrame(45, 41, 60));
  Send(kEnd);
  ASSERT_TRUE(QTest::qWaitFor([&] { return SavedCounter() == 3; }, kWaitMs));
  const Cells cells = WaitForFile([](const Cells& c) { return c.count({1, 0}) == 1; });
  EXPECT_EQ(Row(cells, 1)[13], QStringLiteral("n:45"));
  EXPECT_EQ(Row(cells, 1)[12], QStringLiteral("n:41"));
  EXPECT_EQ(process_->state(), QProcess::Running);
}

TEST(DefaultTemplate, NamesTheFifteenColumnsInItsFirstRow) {
  if (!QFileInfo::exists(QStringLiteral(KANBAN_MODE_TEMPLATE)))
    GTEST_SKIP() << "the build wrote no default template";
  const ReadBack r = Dump(QStringLiteral(KANBAN_MODE_TEMPLATE), QStringLiteral("xlrd"));
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  QStringList header;
  for (const QString& h : kHeader) header << QStringLiteral("s:") + h;
  EXPECT_EQ(Row(r.cells, 0), header);
  EXPECT_EQ(r.cells.size(), 15u);
}
