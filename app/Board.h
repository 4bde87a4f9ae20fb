// The board's logic: the live figures of the lines, the run state, the frames
// of the line boards, the run's span and hours, the link test and the
// communication time-out.
//
// TBoard refers to the settings, the serial port and the record workbook, which
// its owner creates first and frees after it. The windows connect its signals
// and show its values; they feed it the serial chunks (commReceiveData) and
// the line selector's index. The operations that can fail throw, and the
// caller shows the error; a failed run end leaves the run open to be ended
// again.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "app/Comm.h"
#include "app/LineData.h"
#include "app/RunWorkbook.h"
#include "app/Settings.h"

// The run state. The moments carry their date, so a run across midnight or
// longer than a day has its true span.
struct TRunState {
  bool Running = false;
  QDateTime RunStartTime;
  QDateTime RunEndTime;
  int CurrentLine = 0;
  float RunHours = 0;
  int BaseInputTotal = 0;
  int BaseGoodTotal = 0;
  // The open run's 0-based sheet row once its row was first set; -1 before.
  int Row = -1;
};

enum class TStatusColor : int { Default, Green, Red };

// What the main window's figure fields show for one line.
struct TLineView {
  QString InputTotal, GoodTotal, DefectTotal, DefectRate;
  QString TimeSpan, WorkHours;
  QString InputCount, GoodCount, ActualCapacity;
};

// The link test's frame: "KMR", 0xAA.
QByteArray LinkTestFrame();
// A rate shown as a percentage with two decimals ("22.48").
QString DefectRateText(double rate);
// The communication status of a port that failed while open.
QString CommLostText(const QString& reason);
// "hh:nn:ss--hh:nn:ss" of the times of day, and the hours of the true span
// (whole seconds, computed in single precision from h, m and s).
QString RunSpanText(const QDateTime& start, const QDateTime& end);
float RunHoursOf(const QDateTime& start, const QDateTime& end);

class TBoard : public QObject {
  Q_OBJECT

 public:
  using TClock = std::function<QDateTime()>;
  using TSleep = std::function<void(int ms)>;

  static constexpr int kCommTimeoutMs = 3000;
  // How often a port that failed while open is tried again.
  static constexpr int kReopenMs = 3000;

  // Starts the communication time-out. clock gives the local time now; sleep
  // blocks the given milliseconds (before the link test's frame).
  TBoard(TSettings& settings, TCommPort& comm, TRunWorkbook& workbook,
         TClock clock = &QDateTime::currentDateTime, TSleep sleep = {}, QObject* parent = nullptr);

  TLineDataArray& LineData() { return lineData_; }
  const TLineDataArray& LineData() const { return lineData_; }
  TRunState& Run() { return run_; }
  const TRunState& Run() const { return run_; }
  bool Running() const { return run_.Running; }

  // The main window's line selector (0 = A; -1 or beyond P shows nothing).
  void SetSelectedLine(int index) { selectedLine_ = index; }
  int SelectedLine() const { return selectedLine_; }

  // The day's workbook path, used at each write.
  void SetRecordFileName(const QString& path) { recordFileName_ = path; }
  QString RecordFileName() const { return recordFileName_; }

  // One received chunk: link reply, count, run-start or run-end frame of
  // board 1; anything else is ignored. Throws what the run end throws.
  void commReceiveData(const QByteArray& chunk);
  // Brings the current line's span and hours up to date.
  void UpdateRunTime();
  // The link test: reopen the port at 19200 8 bits on the settings' host
  // port, then send LinkTestFrame. A port that cannot be opened shows
  // "端口打开失败!" and the box "主机端口打开失败!" with the port and the reason.
  void btn6Click();
  // The open port failed (an adapter pulled out): the status shows
  // "通信异常: <reason>" and the port is opened again every kReopenMs, without a
  // box, until it opens; then the link test's frame is sent.
  void PortLost(const QString& reason);
  bool Reopening() const { return reopen_.isActive(); }
  // One try of the reopening.
  void tmrReopenTimer();
  // The communication time-out: "关闭" while line A is selected; stays off
  // until the next accepted count frame.
  void tmr3Timer();
  bool CommTimeoutArmed() const { return tmr3_.isActive(); }
  const QTimer& CommTimeoutTimer() const { return tmr3_; }
  void StopTimers() {
    tmr3_.stop();
    reopen_.stop();
  }
  // The clock timer: clock text, and the run time while a run is open.
  void tmr1Timer();
  // The save timer: while a run is open, rewrite its row and write the workbook.
  void tmr4Timer();
  // Sets the run's row of 15 cells into sheet 0. A run's first row goes to line
  // A's counter, raised first to the row after sheet 0's last used row, so
  // that no run is written over another; later saves of the run keep its row.
  void WriteRunRow();

  // "Time: <short date> hh:nn:ss".
  QString ClockText() const;
  // The line fields of a line selector change: status cleared, part, plan and
  // capacity shown, then "未启用" when its address index is 32 (an index that
  // is not a number counts as the line's default).
  void ShowLineFields();
  // Part, plan and capacity of the selected line again, as after an apply;
  // when its address index changed, "未启用" shown or cleared as it now is.
  void ShowLineTexts();
  // The figures of a line for the refresh; empty texts for an index out of range.
  TLineView View(int line) const;
  // The overview's four values of line k: part, plan, input count, good count.
  std::array<QString, 4> OverviewValues(int line) const;

 signals:
  void commStatusChanged(const QString& text);
  void lineStatusChanged(const QString& text, TStatusColor color);
  void lineFieldsChanged(const QString& part, const QString& plan, const QString& capacity);
  // A run started: the span and hours labels are cleared.
  void runLabelsCleared();
  // A modal message box to show ("主机端口打开失败!").
  void messageBox(const QString& text);
  void clockTextChanged(const QString& text);

 private:
  void CountFrame(const QByteArray& chunk);
  void RunStartFrame();
  void RunEndFrame(int address);
  int PlaceRunRow();
  // Opens the host port at 19200 8 bits, then clears a failure the status
  // shows; throws TCommError.
  void OpenHostPort();

  TSettings& settings_;
  TCommPort& comm_;
  TRunWorkbook& workbook_;
  TClock clock_;
  TSleep sleep_;
  TLineDataArray lineData_;
  TRunState run_;
  int selectedLine_ = 0;
  // The address index of the selected line when its fields were last shown.
  int shownAddress_ = -1;
  QString recordFileName_;
  // The communication status shows a port that failed to open or was lost.
  bool commFailureShown_ = false;
  QTimer tmr3_;
  QTimer reopen_;
};
