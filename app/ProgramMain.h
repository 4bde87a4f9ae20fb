// The program's run: the windows created in order (main, overview, settings), the
// message loop with the main window maximised, and the windows freed in reverse order
// after the loop, timers first. The caller owns the QApplication.
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "app/Board.h"
#include "app/Settings.h"

class TAllLookForm;
class TCommPort;
class TMainForm1;
class TRunWorkbook;
class TSetupForm;

struct TProgramParts {
  std::unique_ptr<TCommPort> comm;
  std::unique_ptr<TRunWorkbook> workbook;
  TSettings::TPortLister ports = AvailableSerialPorts;
  TBoard::TClock clock = &QDateTime::currentDateTime;
};

// Called once the three windows exist, just before the message loop runs.
using TProgramStarted = std::function<void(TMainForm1&, TAllLookForm&, TSetupForm&)>;

// Runs the board from programDir ("Setup.sys", "mode.xls" and the record folders live
// there) until its main window closes; returns the message loop's exit code.
int ProgramMain(const QString& programDir, TProgramParts parts,
                const TProgramStarted& started = {});
