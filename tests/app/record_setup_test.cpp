#include <gtest/gtest.h>

#include <QFile>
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
