#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace {

// Widgets need a QApplication; it must exist before any test (or fixture) builds a window.
class QtAppEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance() == nullptr) {
      static int argc = 1;
      static char name[] = "app_tests";
      static char* argv[] = {name, nullptr};
      app_ = std::make_unique<QApplication>(argc, argv);
    }
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

testing::Environment* const qt_env = testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace
