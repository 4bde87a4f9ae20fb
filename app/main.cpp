#include <QApplication>
#include <memory>

#include "app/AllLookForm.h"
#include "app/BoardFont.h"
#include "app/Comm.h"
#include "app/MainForm.h"
#include "app/RunWorkbook.h"
#include "app/Settings.h"
#include "app/SetupForm.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setFont(BoardFont(14));
  // The main window's close ends the program; the other windows never do.
  app.setQuitOnLastWindowClosed(false);

  // The settings outlive every window: the board reads them until its timers stop.
  TSettings settings(QCoreApplication::applicationDirPath());

  // Created in this order: the main window's first activation and refresh need the
  // other two, and the settings window loads (or writes) "Setup.sys" before it.
  auto main_form = std::make_unique<TMainForm1>(settings, std::make_unique<TComm>(),
                                                std::make_unique<TNullRunWorkbook>());
  auto all_look = std::make_unique<TAllLookForm>();
  auto setup = std::make_unique<TSetupForm>(settings);
  main_form->SetForms(all_look.get(), setup.get());

  main_form->showMaximized();
  const int code = app.exec();

  // The refresh writes the overview's labels: stop it before the windows go, last first.
  main_form->StopTimers();
  main_form->SetForms(nullptr, nullptr);
  setup.reset();
  all_look.reset();
  main_form.reset();
  return code;
}
