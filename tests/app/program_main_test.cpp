/*
 * Runs the whole program through ProgramMain over fake parts and drives the main window by
 * clicking its buttons from inside the event loop. What the clicks and the port report lands in
 * the test's locals, which are checked after ProgramMain has returned and the objects are gone.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "WindowFakes.h"
#include "app/ProgramMain.h"

namespace {

// Counts into the test's variables: the port itself goes with the main window.
class WatchedPort : public window_test::CountingPort {
 public:
  explicit WatchedPort(bool& open) : open_(open) {}
  void OpenPort() override {
    CountingPort::OpenPort();
    open_ = true;
  }
  void ClosePort() override {
    CountingPort::ClosePort();
    open_ = false;
  }

 private:
  bool& open_;
};

TEST(ProgramMain, ExitEndsTheProgramWithTheOtherWindowsShown) {
  QTemporaryDir dir;
  QStringList boxes;
  const auto previous =
      SetMessageBoxFunction([&](QWidget*, const QString& t, TBoxKind) { boxes << t; });
  // Ends a program that failed to quit; scoped so that it never fires in a later test.
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  bool port_open = false;
  bool setup_existed = false;
  bool others_shown = false;
  bool maximized = false;
  TProgramParts parts;
  parts.comm = std::make_unique<WatchedPort>(port_open);
  parts.workbook = std::make_unique<TNullRunWorkbook>();
  parts.ports = [] { return QStringList{}; };
  const int code =
      ProgramMain(dir.path(), std::move(parts), [&](TMainForm1& main, TAllLookForm&, TSetupForm&) {
        setup_existed = QFileInfo::exists(dir.filePath("Setup.sys"));
        // The zero timer puts the clicks off until the event loop runs, since a quit asked for
        // outside a running loop has no effect.
        QTimer::singleShot(0, &main, [&main, &others_shown, &maximized] {
          maximized = main.isMaximized();
          main.btn3->click();
          main.btn4->click();
          main.btn6->click();
          // Set before the btn5 click, so it shows that the three clicks above came back.
          others_shown = true;
          main.btn5->click();
        });
        QTimer::singleShot(5000, [] { QCoreApplication::exit(7); });
      });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(setup_existed);
  EXPECT_TRUE(others_shown);
  EXPECT_TRUE(maximized);
  EXPECT_FALSE(port_open);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
  // The installed function refers to boxes, so the previous one must be back before the locals go.
  SetMessageBoxFunction(previous);
}

}  // namespace
