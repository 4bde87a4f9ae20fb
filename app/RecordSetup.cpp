#include "app/RecordSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/Board.h"
#include "app/RunWorkbook.h"
#include "app/Settings.h"

namespace {

QString RecordFolder(const QString& programDir, const QDate& day) {
  return QDir(programDir)
      .filePath(QStringLiteral("生产记录/%1-%2").arg(day.year()).arg(day.month()));
}

}  // namespace

QString RecordWorkbookPath(const QString& programDir, const QDate& day) {
  return QDir(RecordFolder(programDir, day))
      .filePath(QStringLiteral("%1-%2-%3.xls").arg(day.year()).arg(day.month()).arg(day.day()));
}

void PrepareRecordWorkbook(TSettings& settings, TBoard& board, TRunWorkbook& workbook,
                           const QDate& today) {
  const QString folder = RecordFolder(settings.ProgramDir(), today);
  if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
  const QString path = RecordWorkbookPath(settings.ProgramDir(), today);
  board.SetRecordFileName(path);
  if (!QFileInfo::exists(path)) {
    // A failed copy shows up as the Read below failing on the missing file.
    QFile::copy(QDir(settings.ProgramDir()).filePath(QStringLiteral("mode.xls")), path);
    for (int line = 0; line < kLineCount; ++line) settings.SetNextRow(line, 2);
    settings.btn1Click();
  }
  workbook.SetFilename(path);
  workbook.Read();
}
