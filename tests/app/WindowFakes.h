// Fakes and a fixture for the window tests: a port and a workbook that count what the
// windows do with them, boxes captured instead of shown, and a program folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/AllLookForm.h"
#include "app/Comm.h"
#include "app/ErrorBox.h"
#include "app/MainForm.h"
#include "app/RunWorkbook.h"
#include "app/Settings.h"
#include "app/SetupForm.h"

namespace window_test {

// A port without a device behind it. Tests steer it and read it back through the public fields;
// `opens` and `closes` count calls, failed opens included.
class CountingPort : public TCommPort {
 public:
  QString CommName() const override { return name; }
  void SetCommName(const QString& n) override { name = n; }
  int BaudRate() const override { return baud; }
  void SetBaudRate(int b) override { baud = b; }
  TByteSize ByteSize() const override { return TByteSize::_8; }
  void SetByteSize(TByteSize) override {}
  void OpenPort() override {
    ++opens;
    // Thrown before `open` is set, so a failed try leaves the port's state as it was.
    if (failOpen) throw TCommError("Cannot open port " + name.toStdString());
    open = true;
  }
  void ClosePort() override {
    ++closes;
    open = false;
  }
  bool WriteData(const QByteArray& data) override {
    // Data is refused while the port is closed or when there is none, and then stays out of
    // `written`. Accepted writes run together there, so their boundaries are lost.
    if (!open || data.isEmpty()) return false;
    written += data;
    return true;
  }

  QString name = QStringLiteral("COM2");
  int baud = 9600;
  bool failOpen = false;
  bool open = false;
  int opens = 0;
  int closes = 0;
  QByteArray written;
};

class CountingWorkbook : public TRunWorkbook {
 public:
  explicit CountingWorkbook(QString setupFile) : setupFile_(std::move(setupFile)) {}
  void SetFilename(const QString& path) override { filename = path; }
  QString Filename() const override { return filename; }
  void Read() override {
    ++reads;
    // Taken at each read, ahead of the failures below, so it holds even when the read throws. The
    // latest read wins.
    setupExistedAtRead = QFileInfo::exists(setupFile_);
    if (failRead) throw std::runtime_error("Can not open file");
    // With `readFailures` at 2, two reads throw and the third succeeds. `failRead` is tested first
    // and uses up none of them.
    if (readFailures > 0) {
      --readFailures;
      throw std::runtime_error("File is not a Excel Workbook");
    }
  }
  void Write() override {
    ++writes;
    if (failWrite) throw std::runtime_error("File is locked");
  }
  void SetAsInteger(int, int, int) override {}
  void SetAsFloat(int, int, double) override {}
  void SetAsString(int, int, const QString&) override {}

  QString filename;
  bool failRead = false;
  int readFailures = 0;  // the next reads that fail as on a damaged file
  bool failWrite = false;
  bool setupExistedAtRead = false;
  int reads = 0;
  int writes = 0;

 private:
  QString setupFile_;
};

// The three windows as the program makes them, over a temporary program folder.
class Windows : public testing::Test {
 protected:
  void SetUp() override {
    // The function captures the fixture, so it must be replaced before the fixture goes; TearDown
    // does that.
    previousBox_ = SetMessageBoxFunction([this](QWidget*, const QString& text, TBoxKind kind) {
      boxes << text;
      kinds.push_back(kind);
    });
  }
  void TearDown() override {
    // A test that did not call Create has no main window to stop.
    if (main) {
      main->StopTimers();
      // The main window holds plain pointers to the two forms, so they are taken back before the
      // forms are deleted.
      main->SetForms(nullptr, nullptr);
    }
    setup.reset();
    overview.reset();
    main.reset();
    // The main window and the setup form were built on a reference to the settings, so these go
    // after both.
    settings.reset();
    SetMessageBoxFunction(previousBox_);
  }

  // Builds the windows; `before` may change the port, workbook or folder first.
  void Create(QStringList ports = {}) {
    settings = std::make_unique<TSettings>(dir.path(), [ports] { return ports; });
    auto p = std::make_unique<CountingPort>();
    auto w = std::make_unique<CountingWorkbook>(settings->SetupFilePath());
    // Both pointers are taken before the moves below. The main window then owns the objects, and
    // the pointers end with it.
    port = p.get();
    workbook = w.get();
    // The failure flags are passed on before the main window is built, so they also cover whatever
    // its constructor opens or reads.
    port->failOpen = failOpen;
    workbook->failRead = failRead;
    main = std::make_unique<TMainForm1>(*settings, std::move(p), std::move(w));
    overview = std::make_unique<TAllLookForm>();
    setup = std::make_unique<TSetupForm>(*settings);
    main->SetForms(overview.get(), setup.get());
  }

  void Activate() {
    // Sent directly and handled before the call returns, so no real window activation is needed.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(main.get(), &activate);
  }

  QTemporaryDir dir;
  bool failOpen = false;
  bool failRead = false;
  std::unique_ptr<TSettings> settings;
  std::unique_ptr<TMainForm1> main;
  std::unique_ptr<TAllLookForm> overview;
  std::unique_ptr<TSetupForm> setup;
  CountingPort* port = nullptr;
  CountingWorkbook* workbook = nullptr;
  QStringList boxes;
  std::vector<TBoxKind> kinds;

 private:
  MessageBoxFunction previousBox_;
};

}  // namespace window_test
