#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

#include "app/Board.h"
#include "app/RecordSetup.h"
#include "board_fakes.h"

namespace {

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(RecordSetup, DayFileHasNoLeadingZeros) {
  EXPECT_EQ(RecordWorkbookPath(QStringLiteral("/opt/board"), QDate(2026, 5, 7)),
            QStringLiteral("/opt/board/生产记录/2026-5/2026-5-7.xls"));
  EXPECT_EQ(RecordWorkbookPath(QStringLiteral("/opt/board"), QDate(2026, 12, 31)),
            QStringLiteral("/opt/board/生产记录/2026-12/2026-12-31.xls"));
}

TEST(RecordSetup, ANewDayCopiesTheTemplateResetsTheCountersAndReads) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSettings settings(dir.path(), [] { return QStringList{}; });
  settings.FormCreate();
  FakeComm comm;
  FakeWorkbook workbook;
  TBoard board(settings, comm, workbook);
  ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("mode.xls")), "template"));
  const QDate day(2026, 5, 7);
  const QString path = dir.filePath(QStringLiteral("生产记录/2026-5/2026-5-7.xls"));

  settings.SetNextRow(0, 9);
  PrepareRecordWorkbook(settings, board, workbook, QDateTime(day, QTime(8, 0)));
  EXPECT_EQ(board.RecordFileName(), path);
  EXPECT_EQ(ReadFile(path), QByteArray("template"));
  for (int line = 0; line < kLineCount; ++line) EXPECT_EQ(settings.NextRow(line), 2);
  EXPECT_EQ(TSettingsTable::LoadFromFile(settings.SetupFilePath()).Cell(15, 17), "2");
  EXPECT_EQ(workbook.ops, QStringList{QStringLiteral("Read ") + path});

  // Later the same day the file is there: no copy, the counters stay.
  settings.SetNextRow(0, 6);
  ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("mode.xls")), "changed"));
  PrepareRecordWorkbook(settings, board, workbook, QDateTime(day, QTime(8, 0)));
  EXPECT_EQ(settings.NextRow(0), 6);
  EXPECT_EQ(ReadFile(path), QByteArray("template"));
}

TEST(RecordSetup, ADamagedDaysFileIsMovedAsideAndTheDayStartsAgain) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSettings settings(dir.path(), [] { return QStringList{}; });
  settings.FormCreate();
  FakeComm comm;
  FakeWorkbook workbook;
  TBoard board(settings, comm, workbook);
  ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("mode.xls")), "template"));
  const QDateTime now(QDate(2026, 12, 19), QTime(14, 30, 12));
  const QString path = dir.filePath(QStringLiteral("生产记录/2026-12/2026-12-19.xls"));
  const QString aside = dir.filePath(QStringLiteral("生产记录/2026-12/2026-12-19.damaged-143012.xls"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  // A second damage in the same second takes the next free name.
  for (const QString& expected : {aside, aside.chopped(4) + QStringLiteral("-2.xls")}) {
    SCOPED_TRACE(expected.toStdString());
    ASSERT_TRUE(WriteFile(path, "torn"));
    settings.SetNextRow(0, 9);
    workbook.ops.clear();
    workbook.readFailures = 1;
    const QString notice = PrepareRecordWorkbook(settings, board, workbook, now);
    EXPECT_EQ(notice, QStringLiteral("The day's file \"%1\" could not be read (File is not a Excel "
                                     "Workbook). It was moved to \"%2\", and the day goes on in a "
                                     "new file made from \"mode.xls\".")
                          .arg(path, expected));
    EXPECT_EQ(ReadFile(expected), QByteArray("torn"));
    EXPECT_EQ(ReadFile(path), QByteArray("template"));
    EXPECT_EQ(settings.NextRow(0), 2);
    EXPECT_EQ(TSettingsTable::LoadFromFile(settings.SetupFilePath()).Cell(0, 17), "2");
    EXPECT_EQ(workbook.ops, (QStringList{QStringLiteral("Read ") + path, QStringLiteral("Read ") + path}));
    QFile::remove(path);
  }
}

TEST(RecordSetup, ATemplateThatDoesNotReadLeavesNoDaysFileBehind) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TSettings settings(dir.path(), [] { return QStringList{}; });
  settings.FormCreate();
  FakeComm comm;
  FakeWorkbook workbook;
  TBoard board(settings, comm, workbook);
  ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("mode.xls")), "not a workbook"));
  const QDateTime now(QDate(2026, 12, 19), QTime(14, 30, 12));
  const QString path = dir.filePath(QStringLiteral("生产记录/2026-12/2026-12-19.xls"));
  // A new day: the copy is read and fails, and goes again.
  workbook.readFailures = 1;
  EXPECT_THROW(PrepareRecordWorkbook(settings, board, workbook, now), std::runtime_error);
  EXPECT_FALSE(QFileInfo::exists(path));
  // A damaged day's file, then a template that fails too: the day's file is aside, whole.
  ASSERT_TRUE(WriteFile(path, "torn"));
  workbook.readFailures = 2;
  EXPECT_THROW(PrepareRecordWorkbook(settings, board, workbook, now), std::runtime_error);
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files),
            QStringList{QStringLiteral("2026-12-19.damaged-143012.xls")});
  EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("生产记录/2026-12/2026-12-19.damaged-143012.xls"))),
            QByteArray("torn"));
}
