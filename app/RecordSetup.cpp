/*
 * Turns a date into the day's workbook path, points board and workbook at it, and leaves the
 * workbook read from a usable file. A missing file is started from the template; one that fails to
 * read is renamed first and then started the same way, so both routes meet in StartDay. Starting a
 * day also changes the settings: the row counters go back to 2 and are applied.
 */
#include "app/RecordSetup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "app/Board.h"
#include "app/RunWorkbook.h"
#include "app/Settings.h"

namespace {

QString RecordFolder(const QString& programDir, const QDate& day) {
  return QDir(programDir)
      .filePath(QStringLiteral("生产记录/%1-%2").arg(day.year()).arg(day.month()));
}

// The day's file from the template, with every line's counter at 2, then read. A failed
// copy shows up as the Read failing on the missing file; a copy that does not read holds
// nothing of the day and is removed, so that the next try starts the same way.
void StartDay(TSettings& settings, TRunWorkbook& workbook, const QString& path) {
  QFile::copy(QDir(settings.ProgramDir()).filePath(QStringLiteral("mode.xls")), path);
  // The counters must be set before the apply, which writes them to the table and saves them. At
  // exactly 2 they also escape its step of 2 for a changed part, so the day begins at 2.
  for (int line = 0; line < kLineCount; ++line) settings.SetNextRow(line, 2);
  settings.btn1Click();
  try {
    workbook.Read();
  } catch (...) {
    QFile::remove(path);
    throw;
  }
}

}  // namespace

QString RecordWorkbookPath(const QString& programDir, const QDate& day) {
  return QDir(RecordFolder(programDir, day))
      .filePath(QStringLiteral("%1-%2-%3.xls").arg(day.year()).arg(day.month()).arg(day.day()));
}

QString DamagedWorkbookPath(const QString& dayFile, const QTime& at) {
  const QFileInfo info(dayFile);
  // For "2024-3-7.xls" at 08:05:09 the first choice is "2024-3-7.damaged-080509.xls", and the next
  // is "2024-3-7.damaged-080509-2.xls".
  const QString stem = info.dir().filePath(info.completeBaseName() + QStringLiteral(".damaged-") +
                                           at.toString(QStringLiteral("hhmmss")));
  QString path = stem + QStringLiteral(".xls");
  for (int n = 2; QFileInfo::exists(path); ++n) path = stem + QStringLiteral("-%1.xls").arg(n);
  return path;
}

QString PrepareRecordWorkbook(TSettings& settings, TBoard& board, TRunWorkbook& workbook,
                              const QDateTime& now) {
  const QDate today = now.date();
  const QString folder = RecordFolder(settings.ProgramDir(), today);
  if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
  const QString path = RecordWorkbookPath(settings.ProgramDir(), today);
  board.SetRecordFileName(path);
  workbook.SetFilename(path);
  if (!QFileInfo::exists(path)) {
    StartDay(settings, workbook, path);
    return {};
  }
  try {
    workbook.Read();
    return {};
  } catch (const std::exception& e) {
    const QString reason = QString::fromUtf8(e.what());
    const QString aside = DamagedWorkbookPath(path, now.time());
    if (!QFile::rename(path, aside)) {
      throw std::runtime_error(std::string(e.what()) + "\nThe day's file \"" + path.toStdString() +
                               "\" cannot be read, nor moved aside to \"" + aside.toStdString() +
                               "\".");
    }
    // The rename has freed the path, which the copy needs because QFile::copy does not overwrite.
    // If this start fails too, its exception goes to the caller and the damaged file stays under
    // its new name.
    StartDay(settings, workbook, path);
    return QStringLiteral(
               "The day's file \"%1\" could not be read (%2). It was moved to \"%3\", "
               "and the day goes on in a new file made from \"mode.xls\".")
        .arg(path, reason.trimmed(), aside);
  }
}
