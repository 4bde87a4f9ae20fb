// Prepares the day's record workbook at the main window's first activation: the folder
// "生产记录/Y-M" beside the program, the file Y-M-D.xls copied from "mode.xls" when the
// day has none yet (then every line's row counter starts at 2 and the settings are
// applied), and the workbook read from it.
#pragma once

#include <QDate>
#include <QString>

class TBoard;
class TRunWorkbook;
class TSettings;

// <programDir>/生产记录/Y-M/Y-M-D.xls, numbers without leading zeros.
QString RecordWorkbookPath(const QString& programDir, const QDate& day);

// Sets the board's record file name and reads the workbook. Throws what the apply and
// the workbook's Read throw (a missing template shows as a failed Read).
void PrepareRecordWorkbook(TSettings& settings, TBoard& board, TRunWorkbook& workbook,
                           const QDate& today);
