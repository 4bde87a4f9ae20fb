// The run's row in the day's workbook: where it goes when the counter is lost,
// and the engine-backed workbook's cells and its guard over a damaged file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "app/Board.h"
#include "app/XLSRunWorkbook.h"
#include "board_fakes.h"
#include "workbook/Cell2.h"
#include "workbook/XLSWorkbook.h"

namespace {

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

TEST(DailyRecordRow, ACounterBehindTheDaysFileGoesOnAfterTheLastRunRow) {
  struct Case {
    int counter;
    int lastUsedRow;  // 0-based, -1: sheet 0 holds nothing
    int row;          // the run's 0-based row
  };
  const Case cases[] = {
      {0, 5, 6},                 // "Setup.sys" lost on a day with five runs after the header
      {1, 0, 1},                 // only the header: the first run's row, never the header
      {0, -1, 1},                // an empty sheet still leaves the first row alone
      {-7, 2, 3},                // any counter below 2
      {3, 9, 10},                // a stale counter never goes over a finished run
      {2, 40, 41}, {12, 9, 11},  // a counter ahead of the file is followed as it is
      {11, 9, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "counter " << c.counter << ", last row " << c.lastUsedRow);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TSettings settings(dir.path(), [] { return QStringList{}; });
    settings.FormCreate();
    FakeComm comm;
    FakeWorkbook workbook;
    workbook.lastUsedRow = c.lastUsedRow;
    TBoard board(settings, comm, workbook);
    board.LineData()[0].WorkHours = QStringLiteral("1.50");
    settings.SetNextRow(0, c.counter);
    board.WriteRunRow();
    ASSERT_EQ(workbook.ops.size(), 15);
    EXPECT_EQ(workbook.ops[0], QStringLiteral("Int 0,%1=%1").arg(c.row));
    EXPECT_EQ(workbook.ops[14].section('=', 0, 0), QStringLiteral("Int 14,%1").arg(c.row));
    EXPECT_EQ(settings.NextRow(0), c.row + 1);
  }
}

TEST(XLSRunWorkbook, CellsGoToSheetZeroAndTheLastRunRowSkipsBlanks) {
  TXLSRunWorkbook book;
  xls::TSheet& sheet = book.Component().Sheets()[0];
  EXPECT_EQ(book.LastRunRow(), -1);
  book.SetAsString(0, 0, QStringLiteral("序号"));
  EXPECT_EQ(book.LastRunRow(), -1) << "a header is no run";
  // A template's formatted blank further down holds no run.
  sheet.AddBlank(10, 7, 15);
  EXPECT_EQ(book.LastRunRow(), -1);
  book.SetAsInteger(0, 3, 3);
  book.SetAsFloat(5, 3, 1.5);
  book.SetAsString(2, 3, QStringLiteral("正常"));
  EXPECT_EQ(book.LastRunRow(), -1) << "no line";
  book.SetAsString(1, 3, QStringLiteral("A"));
  EXPECT_EQ(book.LastRunRow(), 3);
  EXPECT_EQ(sheet.GetAsString(0, 3), u"3");
  EXPECT_EQ(sheet.GetAsString(5, 3), u"1.5");
  EXPECT_EQ(sheet.GetAsString(2, 3), u"正常");
  EXPECT_EQ(sheet.GetAsString(0, 0), u"序号");
  ASSERT_NE(sheet.GetCell(0, 3), nullptr);
  EXPECT_EQ(sheet.GetCell(0, 3)->CellType(), xls::kCellTypeInteger);

  book.SetFilename(QStringLiteral("/记录/2026-5/2026-5-7.xls"));
  EXPECT_EQ(book.Filename(), QStringLiteral("/记录/2026-5/2026-5-7.xls"));
  EXPECT_EQ(book.Component().Filename(), u"/记录/2026-5/2026-5-7.xls");
}

// A template may number its rows, hold a row formula or a totals row further down: none
// of that is a run, and the first run of the day still goes to the second row.
TEST(XLSRunWorkbook, ATemplatesOwnRowsAreNoRunsAndTheDayStartsInTheSecondRow) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TXLSRunWorkbook book;
  xls::TSheet& sheet = book.Component().Sheets()[0];
  sheet.SetAsString(0, 0, u"序号");
  sheet.SetAsString(1, 0, u"线别");
  sheet.SetAsString(2, 0, u"状态");
  for (int row = 1; row <= 30; ++row) {
    sheet.SetAsInteger(0, row, row);
    sheet.SetAsString(1, row, u"A");
    sheet.SetAsFormula(15, row, QStringLiteral("I%1*2").arg(row + 1).toStdU16String());
  }
  sheet.SetAsString(0, 40, u"合计");
  sheet.SetAsString(2, 40, u"正常");
  EXPECT_EQ(book.LastRunRow(), -1);

  TSettings settings(dir.path(), [] { return QStringList{}; });
  settings.FormCreate();
  settings.SetNextRow(0, 2);
  FakeComm comm;
  TBoard board(settings, comm, book);
  board.SetRecordFileName(dir.filePath(QStringLiteral("day.xls")));
  for (int run = 1; run <= 2; ++run) {
    board.commReceiveData(QByteArray("\x01S", 2));
    board.commReceiveData(QByteArray("\x01\x44\x00\x0A\x00\x09\x00\x3C", 8));
    board.commReceiveData(QByteArray("\x01\x45", 2));
    SCOPED_TRACE(run);
    EXPECT_EQ(sheet.GetAsString(0, run), QString::number(run).toStdU16String());
    EXPECT_EQ(sheet.GetAsString(2, run), u"正常");
    EXPECT_EQ(book.LastRunRow(), run);
  }
  EXPECT_EQ(settings.NextRow(0), 4);
  EXPECT_EQ(sheet.GetAsString(0, 3), u"3");
  EXPECT_EQ(sheet.GetAsString(0, 40), u"合计");
}

// A template may format a whole row as well as columns: a run's cell set where the
// template has none takes its column's format where the column has one, else its row's,
// and the day's file keeps them.
TEST(XLSRunWorkbook, ARunRowTakesTheColumnsFormatElseTheRowsThroughAWrite) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("2026-5-7.xls"));
  {
    xls::TXLSWorkbook book;
    xls::TSheet& sheet = book.Sheets()[0];
    sheet.SetAsString(0, 0, u"序号");
    const std::uint8_t column10[12] = {10, 0, 10, 0, 0x00, 0x0A, 15, 0, 0, 0, 0, 0};
    sheet.Columns().SetColInfo(column10);
    sheet.Columns().GetItem(10)->SetNumberFormat(u"0.0%");
    // Row 1, the day's first run: a ROW record of its own format.
    const std::uint8_t row1[16] = {1, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0x80, 0, 15, 0};
    sheet.Rows().AddRowRecord(row1);
    sheet.SortRows();
    sheet.Rows().Find(1)->SetNumberFormat(u"0.00");
    book.SetFilename(path.toStdU16String());
    book.Write();
  }
  TXLSRunWorkbook book;
  book.SetFilename(path);
  book.Read();
  TSettings settings(dir.path(), [] { return QStringList{}; });
  settings.FormCreate();
  settings.SetNextRow(0, 2);
  FakeComm comm;
  TBoard board(settings, comm, book);
  board.SetRecordFileName(path);
  for (int run = 0; run < 2; ++run) {
    board.commReceiveData(QByteArray("\x01S", 2));
    board.commReceiveData(QByteArray("\x01\x44\x01\x00\x00\x5A\x00\x3C", 8));
    board.commReceiveData(QByteArray("\x01\x45", 2));
  }

  TXLSRunWorkbook back;
  back.SetFilename(path);
  back.Read();
  xls::TSheet& sheet = back.Component().Sheets()[0];
  const struct {
    int col, row;
    const char16_t* format;
  } cells[] = {{0, 1, u"0.00"}, {3, 1, u"0.00"},  {5, 1, u"0.00"},
               {7, 1, u"0.00"}, {10, 1, u"0.0%"}, {14, 1, u"0.00"},
               {0, 2, u""},     {10, 2, u"0.0%"}, {7, 2, u""}};  // "" is the General format
  for (const auto& c : cells) {
    SCOPED_TRACE(testing::Message() << "cell " << c.col << "," << c.row);
    ASSERT_NE(sheet.GetCell(c.col, c.row), nullptr);
    EXPECT_EQ(QString::fromStdU16String(sheet.GetCell(c.col, c.row)->GetNumberFormat()),
              QString::fromStdU16String(c.format));
  }
  EXPECT_EQ(sheet.GetAsString(7, 1), u"100");
  EXPECT_EQ(sheet.GetAsString(7, 2), u"200");
}

TEST(XLSRunWorkbook, AFailedReadOfADamagedFileIsNeverWrittenOver) {
  const QByteArray workbook = ReadFile(QStringLiteral(KANBAN_MODE_TEMPLATE));
  ASSERT_GT(workbook.size(), 1024);
  const QByteArray damaged[] = {
      workbook.left(workbook.size() / 2),  // cut short, as by a full disk
      QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 torn", 13),
  };
  for (const QByteArray& bytes : damaged) {
    SCOPED_TRACE(testing::Message() << bytes.size() << " bytes");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("2026-5-7.xls"));
    ASSERT_TRUE(WriteFile(path, bytes));
    TXLSRunWorkbook book;
    book.SetFilename(path);
    EXPECT_THROW(book.Read(), std::runtime_error);
    // Whatever the partial workbook holds, the save is refused and the file
    // stays as it was.
    try {
      book.SetAsInteger(0, 1, 1);
    } catch (const std::exception&) {
    }
    EXPECT_THROW(book.Write(), std::runtime_error);
    EXPECT_EQ(ReadFile(path), bytes);
  }
}

TEST(XLSRunWorkbook, AfterAFailedReadOfAMissingFileEveryCellRaises) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TXLSRunWorkbook book;
  book.SetFilename(dir.filePath(QStringLiteral("missing.xls")));
  EXPECT_THROW(book.Read(), std::runtime_error);
  EXPECT_EQ(book.LastRunRow(), -1);
  EXPECT_THROW(book.SetAsInteger(0, 1, 1), std::runtime_error);
  EXPECT_THROW(book.SetAsFloat(5, 1, 1.5), std::runtime_error);
  EXPECT_THROW(book.SetAsString(1, 1, QStringLiteral("A")), std::runtime_error);
}

TEST(XLSRunWorkbook, SavingAnOpenRunAgainAndAgainDoesNotGrowTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("2026-5-7.xls"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KANBAN_MODE_TEMPLATE), path));
  TXLSRunWorkbook book;
  book.SetFilename(path);
  book.Read();
  // Each save of an open run sets a new span text over the last one.
  const auto save = [&](int second) {
    book.SetAsString(4, 1, QStringLiteral("08:00:00--%1").arg(second, 8, 10, QLatin1Char('0')));
    book.Write();
  };
  save(0);
  const qint64 first = QFileInfo(path).size();
  for (int second = 6; second <= 6000; second += 6) save(second);
  EXPECT_EQ(QFileInfo(path).size(), first);
  TXLSRunWorkbook back;
  back.SetFilename(path);
  back.Read();
  EXPECT_EQ(back.Component().Sheets()[0].GetAsString(4, 1), u"08:00:00--00006000");
  EXPECT_EQ(back.Component().Sheets()[0].GetAsString(0, 0), u"序号");
}

TEST(XLSRunWorkbook, AWriteAfterTheDaysFolderWasRemovedPutsTheWholeDayBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.filePath(QStringLiteral("生产记录/2026-5"));
  const QString path = folder + QStringLiteral("/2026-5-7.xls");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QFile::copy(QStringLiteral(KANBAN_MODE_TEMPLATE), path));
  TXLSRunWorkbook book;
  book.SetFilename(path);
  book.Read();
  book.SetAsInteger(0, 1, 1);
  book.Write();
  ASSERT_TRUE(QDir(dir.filePath(QStringLiteral("生产记录"))).removeRecursively());
  book.SetAsInteger(0, 2, 2);
  book.Write();
  TXLSRunWorkbook back;
  back.SetFilename(path);
  back.Read();
  EXPECT_EQ(back.Component().Sheets()[0].GetAsString(0, 2), u"2");
  EXPECT_EQ(back.Component().Sheets()[0].GetAsString(0, 1), u"1");
  EXPECT_EQ(back.Component().Sheets()[0].GetAsString(0, 0), u"序号");
}
