#include <QApplication>
#include <memory>

#include "app/BoardFont.h"
#include "app/Comm.h"
#include "app/MainForm.h"
#include "app/ProgramMain.h"
#include "app/XLSRunWorkbook.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setFont(BoardFont(14));
  TProgramParts parts;
  parts.comm = std::make_unique<TComm>();
  parts.workbook = std::make_unique<TXLSRunWorkbook>();
  // Tests play a line board on a pseudo-terminal, which no port listing shows.
  if (qEnvironmentVariableIsSet("KANBAN_TEST_SERIAL_PORTS")) {
    const QStringList ports = qEnvironmentVariable("KANBAN_TEST_SERIAL_PORTS")
                                  .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    parts.ports = [ports] { return ports; };
  }
  // Tests that kill the program during saves shorten the save interval; the board keeps 6 s.
  bool shortened = false;
  const int save_ms = qEnvironmentVariableIntValue("KANBAN_TEST_SAVE_MS", &shortened);
  return ProgramMain(QCoreApplication::applicationDirPath(), std::move(parts),
                     [&](TMainForm1& main, TAllLookForm&, TSetupForm&) {
                       if (shortened && save_ms > 0) main.tmr4.setInterval(save_ms);
                     });
}
