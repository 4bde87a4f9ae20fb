#include "app/ProgramMain.h"

#include <QApplication>
#include <QScreen>

#include "app/AllLookForm.h"
#include "app/Comm.h"
#include "app/MainForm.h"
#include "app/RunWorkbook.h"
#include "app/SetupForm.h"

int ProgramMain(const QString& programDir, TProgramParts parts, const TProgramStarted& started) {
  // The main window's close ends the program; the other windows never do.
  const bool quitOnLast = QApplication::quitOnLastWindowClosed();
  QApplication::setQuitOnLastWindowClosed(false);

  // The settings outlive every window: the board reads them until its timers stop.
  TSettings settings(programDir, std::move(parts.ports));

  // Created in this order: the main window's first activation and refresh need the
  // other two, and the settings window loads (or writes) "Setup.sys" before them.
  auto main_form = std::make_unique<TMainForm1>(settings, std::move(parts.comm),
                                                std::move(parts.workbook), std::move(parts.clock));
  auto all_look = std::make_unique<TAllLookForm>();
  auto setup = std::make_unique<TSetupForm>(settings);
  main_form->SetForms(all_look.get(), setup.get());
  if (started) started(*main_form, *all_look, *setup);

  // Maximised by the window manager; the geometry and the activation request also hold
  // where there is none (a kiosk X server).
  main_form->setGeometry(main_form->screen()->availableGeometry());
  main_form->showMaximized();
  main_form->activateWindow();
  const int code = QApplication::exec();

  // The refresh writes the overview's labels: stop it before the windows go, last first.
  main_form->StopTimers();
  main_form->SetForms(nullptr, nullptr);
  setup.reset();
  all_look.reset();
  main_form.reset();
  QApplication::setQuitOnLastWindowClosed(quitOnLast);
  return code;
}
