// Prepares the day's record workbook at the main window's first activation: the folder
// "生产记录/Y-M" beside the program, the file Y-M-D.xls copied from "mode.xls" when the
// day has none yet (then every line's row counter starts at 2 and the settings are
// applied), and the workbook read from it.
//
// A day's file that cannot be read is never written over and never lost: it is renamed
// aside ("Y-M-D.damaged-hhmmss.xls" in the same folder) and the day starts again from a
// fresh copy of "mode.xls", so that runs keep being recorded.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

class TBoard;
class TRunWorkbook;
class TSettings;

// <programDir>/生产记录/Y-M/Y-M-D.xls, numbers without leading zeros.
QString RecordWorkbookPath(const QString& programDir, const QDate& day);

// Where a damaged day's file goes: "Y-M-D.damaged-hhmmss.xls" beside it, with "-2",
// "-3" ... before ".xls" when that name is taken.
QString DamagedWorkbookPath(const QString& dayFile, const QTime& at);

// Sets the board's record file name and reads the workbook. Returns the message to show
// the user when a damaged day's file was moved aside, else an empty text. Throws what
// the apply and the workbook's Read throw (a missing template shows as a failed Read),
// and std::runtime_error when a damaged file cannot be moved aside.
QString PrepareRecordWorkbook(TSettings& settings, TBoard& board, TRunWorkbook& workbook,
                              const QDateTime& now);
