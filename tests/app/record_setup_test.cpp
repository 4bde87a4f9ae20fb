/*
 * Checks how PrepareRecordWorkbook finds, creates and reads the workbook file of a day, and what
 * it leaves on disk when a read fails. Each test gets its own temporary folder with a template,
 * settings and a board over fakes. The fake workbook fails as many reads as readFailures says and
 * logs its calls in ops, so a test sets the failures first, makes the call, then compares files,
 * counters and log.
 */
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

// A missing file gives the same empty result as an empty one, so comparing with non-empty text
// also proves that the file exists.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A program folder with its settings, a board over fakes, and a template "mode.xls".
class RecordSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    settings_.FormCreate();
    ASSERT_TRUE(WriteFile(dir_.filePath(QStringLiteral("mode.xls")), "template"));
  }

  // The order of these members matters: settings_ needs the folder's path, and board_ is built
  // from the three members before it. Destruction runs backwards, so the folder goes last.
  QTemporaryDir dir_;
  TSettings settings_{dir_.path(), [] { return QStringList{}; }};
  FakeComm comm_;
  FakeWorkbook workbook_;
  TBoard board_{settings_, comm_, workbook_};
};

}  // namespace

TEST_F(RecordSetup, DayFileHasNoLeadingZeros) {
  EXPECT_EQ(RecordWorkbookPath(QStringLiteral("/opt/board"), QDate(2026, 5, 7)),
            QStringLiteral("/opt/board/生产记录/2026-5/2026-5-7.xls"));
  EXPECT_EQ(RecordWorkbookPath(QStringLiteral("/opt/board"), QDate(2026, 12, 31)),
            QStringLiteral("/opt/board/生产记录/2026-12/2026-12-31.xls"));
}

TEST_F(RecordSetup, ANewDayCopiesTheTemplateResetsTheCountersAndReads) {
  const QDate day(2026, 5, 7);
  const QString path = dir_.filePath(QStringLiteral("生产记录/2026-5/2026-5-7.xls"));

  // Any value other than 2 would do, so that the reset shows.
  settings_.SetNextRow(0, 9);
  PrepareRecordWorkbook(settings_, board_, workbook_, QDateTime(day, QTime(8, 0)));
  EXPECT_EQ(board_.RecordFileName(), path);
  EXPECT_EQ(ReadFile(path), QByteArray("template"));
  for (int line = 0; line < kLineCount; ++line) EXPECT_EQ(settings_.NextRow(line), 2);
  // Reads the settings file back from disk, which shows that the reset was saved and not only held
  // in memory.
  EXPECT_EQ(TSettingsTable::LoadFromFile(settings_.SetupFilePath()).Cell(15, 17), "2");
  EXPECT_EQ(workbook_.ops, QStringList{QStringLiteral("Read ") + path});

  // Later the same day the file is there: no copy, the counters stay.
  settings_.SetNextRow(0, 6);
  // With a changed template, a second copy would show up as "changed" in the day's file.
  ASSERT_TRUE(WriteFile(dir_.filePath(QStringLiteral("mode.xls")), "changed"));
  PrepareRecordWorkbook(settings_, board_, workbook_, QDateTime(day, QTime(8, 0)));
  EXPECT_EQ(settings_.NextRow(0), 6);
  EXPECT_EQ(ReadFile(path), QByteArray("template"));
}

TEST_F(RecordSetup, ADamagedDaysFileIsMovedAsideAndTheDayStartsAgain) {
  const QDateTime now(QDate(2026, 12, 19), QTime(14, 30, 12));
  const QString path = dir_.filePath(QStringLiteral("生产记录/2026-12/2026-12-19.xls"));
  // The time of day goes into the name without separators: 14:30:12 becomes 143012.
  const QString aside =
      dir_.filePath(QStringLiteral("生产记录/2026-12/2026-12-19.damaged-143012.xls"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  // A second damage in the same second takes the next free name.
  for (const QString& expected : {aside, aside.chopped(4) + QStringLiteral("-2.xls")}) {
    // On the second pass the file set aside by the first still has the plain name. Dropping ".xls"
    // and adding "-2.xls" gives 2026-12-19.damaged-143012-2.xls.
    SCOPED_TRACE(expected.toStdString());
    ASSERT_TRUE(WriteFile(path, "torn"));
    settings_.SetNextRow(0, 9);
    workbook_.ops.clear();
    // One failure hits the torn file; the read of the fresh copy then succeeds. Both are logged
    // under the same path, as the last check expects.
    workbook_.readFailures = 1;
    const QString notice = PrepareRecordWorkbook(settings_, board_, workbook_, now);
    EXPECT_EQ(notice, QStringLiteral("The day's file \"%1\" could not be read (File is not a Excel "
                                     "Workbook). It was moved to \"%2\", and the day goes on in a "
                                     "new file made from \"mode.xls\".")
                          .arg(path, expected));
    EXPECT_EQ(ReadFile(expected), QByteArray("torn"));
    EXPECT_EQ(ReadFile(path), QByteArray("template"));
    EXPECT_EQ(settings_.NextRow(0), 2);
    EXPECT_EQ(TSettingsTable::LoadFromFile(settings_.SetupFilePath()).Cell(0, 17), "2");
    EXPECT_EQ(workbook_.ops,
              (QStringList{QStringLiteral("Read ") + path, QStringLiteral("Read ") + path}));
    QFile::remove(path);
  }
}

TEST_F(RecordSetup, ATemplateThatDoesNotReadLeavesNoDaysFileBehind) {
  const QDateTime now(QDate(2026, 12, 19), QTime(14, 30, 12));
  const QString path = dir_.filePath(QStringLiteral("生产记录/2026-12/2026-12-19.xls"));
  // A new day: the copy is read and fails, and goes again.
  workbook_.readFailures = 1;
  EXPECT_THROW(PrepareRecordWorkbook(settings_, board_, workbook_, now), std::runtime_error);
  // Only the file is removed: its folder stays, and the write below relies on that.
  EXPECT_FALSE(QFileInfo::exists(path));
  // A damaged day's file, then a template that fails too: the day's file is aside, whole.
  ASSERT_TRUE(WriteFile(path, "torn"));
  // The first failure is for the torn file, the second for the copy that replaces it.
  workbook_.readFailures = 2;
  EXPECT_THROW(PrepareRecordWorkbook(settings_, board_, workbook_, now), std::runtime_error);
  EXPECT_FALSE(QFileInfo::exists(path));
  // The full listing also shows that the failed new day above set nothing aside.
  EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files),
            QStringList{QStringLiteral("2026-12-19.damaged-143012.xls")});
  EXPECT_EQ(
      ReadFile(dir_.filePath(QStringLiteral("生产记录/2026-12/2026-12-19.damaged-143012.xls"))),
      QByteArray("torn"));
}
