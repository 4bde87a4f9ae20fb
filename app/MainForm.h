// The main board window: the selected line's figures, the clock, the line and
// communication status, and the buttons to the other windows. It owns the serial port,
// the record workbook, the board's logic and the clock, refresh and save timers; the
// settings (and their table) belong to the program and outlive the window. The overview
// and settings windows are created after this one and handed in with SetForms.
//
// Every handler runs guarded: an exception ends the handler and is shown in the default
// error box.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/Board.h"
#include "app/MainFormLayout.h"

class TAllLookForm;
class TCommPort;
class TRunWorkbook;
class TSettings;
class TSetupForm;

class TMainForm1 : public QWidget, public TMainFormControls {
  Q_OBJECT

 public:
  // comm and workbook become the window's; a TComm's chunks are wired to
  // commReceiveData. clock and sleep go to the board (tests pass fakes).
  TMainForm1(TSettings& settings, std::unique_ptr<TCommPort> comm,
             std::unique_ptr<TRunWorkbook> workbook,
             TBoard::TClock clock = &QDateTime::currentDateTime, TBoard::TSleep sleep = {},
             QWidget* parent = nullptr);
  ~TMainForm1() override;

  void SetForms(TAllLookForm* overview, TSetupForm* setup);

  TBoard& Board() { return *board_; }
  TCommPort& Comm() { return *comm_; }
  TRunWorkbook& XLSWorkbook1() { return *workbook_; }
  bool Activated() const { return activated_; }
  // Stops every timer; the program does this before the windows go.
  void StopTimers();

  QTimer tmr1;  // clock, 1 s
  QTimer tmr2;  // refresh, 500 ms
  QTimer tmr4;  // save, 6 s

 public slots:
  void FormActivate();
  void cbb1Change(int index);
  void tmr1Timer();
  void tmr2Timer();
  void tmr4Timer();
  void btn1Click();
  void btn2Click();
  void btn3Click();
  void btn4Click();
  void btn5Click();
  void btn6Click();
  void commReceiveData(const QByteArray& chunk);
  void RefreshDisplays();

 protected:
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void FormCreate();
  void FormClose();
  void ShowLineStatus(const QString& text, TStatusColor color);

  TSettings& settings_;
  std::unique_ptr<TCommPort> comm_;
  std::unique_ptr<TRunWorkbook> workbook_;
  TBoard::TClock clock_;  // the day of the record workbook
  std::unique_ptr<TBoard> board_;
  TAllLookForm* overview_ = nullptr;
  TSetupForm* setup_ = nullptr;
  bool activated_ = false;
  bool activating_ = false;
  bool closed_ = false;
  // Closing our own error box activates the window again; that activation must not
  // retry a first activation that just failed.
  QElapsedTimer failedActivation_;
};
