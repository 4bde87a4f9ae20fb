/*
 * Connects the window's controls, timers and port to the board, which does the work behind the
 * handlers. Status and field texts arrive as board signals, while the figures are fetched on the
 * refresh timer through View and OverviewValues. The first successful window activation prepares
 * the record workbook and then calls the board's btn6Click; a failed one leaves the window
 * unactivated, so that a later activation can try again. Closing the window stops the board's
 * timers, closes the port and quits the program.
 */
#include "app/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include "app/AllLookForm.h"
#include "app/BoardFont.h"
#include "app/Comm.h"
#include "app/ErrorBox.h"
#include "app/RecordSetup.h"
#include "app/RunWorkbook.h"
#include "app/Settings.h"
#include "app/SetupForm.h"

namespace {

// Activations this soon after a failed first activation come from our error box closing.
constexpr qint64 kBoxReactivationMs = 1000;

void ShowOnTop(QWidget* window) {
  // Changing a window flag hides a visible widget in Qt, so the flag is set only when missing, and
  // show() has to follow it.
  if (!window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  window->show();
  window->raise();
  window->activateWindow();
}

// A text wider than its field shows from its first character, not its last: a part
// number or a status cut at the front reads as another one.
void ShowFromStart(QLineEdit* edit, const QString& text) {
  // setText leaves the cursor at the end, which scrolls a long text to its tail; position 0 brings
  // the start back.
  edit->setText(text);
  edit->setCursorPosition(0);
}

}  // namespace

TMainForm1::TMainForm1(TSettings& settings, std::unique_ptr<TCommPort> comm,
                       std::unique_ptr<TRunWorkbook> workbook, TBoard::TClock clock,
                       TBoard::TSleep sleep, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      settings_(settings),
      comm_(std::move(comm)),
      workbook_(std::move(workbook)),
      clock_(clock) {
  setObjectName(QStringLiteral("MainForm1"));
  setWindowTitle(QStringLiteral("Ormbel生产管理看板系统V1.0"));
  setFont(BoardFont(16));
  BuildMainFormControls(this, *this);
  cbb1->setEditable(false);

  // The board keeps working with *comm_ and *workbook_, so it is created after them; board_ is
  // also declared after them and is therefore destroyed first. clock can be moved here because
  // clock_ already took its copy in the initializer list.
  board_ =
      std::make_unique<TBoard>(settings_, *comm_, *workbook_, std::move(clock), std::move(sleep));
  connect(board_.get(), &TBoard::commStatusChanged, this,
          [this](const QString& text) { ShowFromStart(edt12, text); });
  connect(board_.get(), &TBoard::lineStatusChanged, this, &TMainForm1::ShowLineStatus);
  connect(board_.get(), &TBoard::lineFieldsChanged, this,
          [this](const QString& part, const QString& plan, const QString& capacity) {
            ShowFromStart(edt1, part);
            ShowFromStart(edt3, plan);
            ShowFromStart(edt10, capacity);
          });
  connect(board_.get(), &TBoard::runLabelsCleared, this, [this] {
    LBL24->clear();
    LBL26->clear();
  });
  connect(board_.get(), &TBoard::messageBox, this,
          [this](const QString& text) { ShowMessage(this, text); });
  connect(board_.get(), &TBoard::clockTextChanged, LBLTime, &QLabel::setText);
  // Only a TComm has these signals. With another TCommPort the cast gives null, and chunks have to
  // be passed to commReceiveData directly.
  if (auto* serial = dynamic_cast<TComm*>(comm_.get())) {
    connect(serial, &TComm::receiveData, this, &TMainForm1::commReceiveData);
    connect(serial, &TComm::portLost, board_.get(), &TBoard::PortLost);
  }
  // After any apply ("变更", a run end, a new day) the line's texts are the table's.
  connect(&settings_, &TSettings::applied, this, [this] { board_->ShowLineTexts(); });

  // Connected after the list was filled and board_ was created, so filling the list cannot call
  // cbb1Change while board_ is null.
  connect(cbb1, &QComboBox::currentIndexChanged, this, &TMainForm1::cbb1Change);
  connect(btn1, &QToolButton::clicked, this, &TMainForm1::btn1Click);
  connect(btn2, &QToolButton::clicked, this, &TMainForm1::btn2Click);
  connect(btn3, &QToolButton::clicked, this, &TMainForm1::btn3Click);
  connect(btn4, &QToolButton::clicked, this, &TMainForm1::btn4Click);
  connect(btn5, &QToolButton::clicked, this, &TMainForm1::btn5Click);
  connect(btn6, &QToolButton::clicked, this, &TMainForm1::btn6Click);

  tmr1.setInterval(1000);
  tmr2.setInterval(500);
  tmr4.setInterval(6000);
  connect(&tmr1, &QTimer::timeout, this, &TMainForm1::tmr1Timer);
  connect(&tmr2, &QTimer::timeout, this, &TMainForm1::tmr2Timer);
  connect(&tmr4, &QTimer::timeout, this, &TMainForm1::tmr4Timer);
  tmr1.start();
  tmr2.start();
  tmr4.start();

  FormCreate();
}

TMainForm1::~TMainForm1() {
  // Stopped before the port is closed and the members go, so no tick reaches a board that is being
  // torn down.
  StopTimers();
  comm_->ClosePort();
}

void TMainForm1::SetForms(TAllLookForm* overview, TSetupForm* setup) {
  overview_ = overview;
  setup_ = setup;
}

void TMainForm1::StopTimers() {
  tmr1.stop();
  tmr2.stop();
  tmr4.stop();
  board_->StopTimers();
}

void TMainForm1::FormCreate() {
  Guarded(this, [&] {
    board_->Run().Running = false;
    activated_ = false;
    LBLTime->setText(board_->ClockText());
  });
}

bool TMainForm1::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(e);
}

void TMainForm1::FormActivate() {
  // An activation queued before the window closed must not reopen the port.
  if (activated_ || activating_ || closed_ || MessageBoxOpen()) return;
  if (failedActivation_.isValid() && failedActivation_.elapsed() < kBoxReactivationMs) {
    // The mark is used up by one activation. If the window is activated 200 ms after a failure,
    // that activation is skipped; another at 500 ms finds the mark invalid and tries again.
    failedActivation_.invalidate();
    return;
  }
  failedActivation_.invalidate();
  activating_ = true;
  QString notice;
  const bool done = Guarded(this, [&] {
    // The line is selected before its fields are shown. activated_ is set last, so an exception in
    // any step leaves it false and the whole sequence runs again at a later activation.
    board_->SetSelectedLine(cbb1->currentIndex());
    board_->ShowLineFields();
    notice = PrepareRecordWorkbook(settings_, *board_, *workbook_, clock_());
    board_->btn6Click();
    activated_ = true;
  });
  activating_ = false;
  // Started after Guarded has returned, and so after a modal error box was closed: the time the
  // box stood open does not count towards kBoxReactivationMs.
  if (!done) failedActivation_.start();
  // Shown once the activation is done, so that the port is open and the runs are
  // followed while the boxes wait to be closed.
  const QString damage = setup_ != nullptr ? setup_->TakeLoadError() : QString();
  // The zero timer lets this handler return before the box opens. With this as its context, the
  // call is dropped if the window is destroyed first.
  if (!damage.isEmpty()) QTimer::singleShot(0, this, [this, damage] { ShowError(this, damage); });
  if (!notice.isEmpty()) {
    QTimer::singleShot(0, this, [this, notice] { ShowMessage(this, notice); });
  }
}

void TMainForm1::FormClose() {
  board_->StopTimers();
  comm_->ClosePort();
}

void TMainForm1::closeEvent(QCloseEvent* e) {
  // Set before the port is closed, so that FormActivate refuses any activation still to come.
  closed_ = true;
  Guarded(this, [&] { FormClose(); });
  e->accept();
  // The overview and settings windows may still be shown; closing this one ends the program.
  QCoreApplication::quit();
}

void TMainForm1::cbb1Change(int index) {
  Guarded(this, [&] {
    board_->SetSelectedLine(index);
    board_->ShowLineFields();
  });
}

void TMainForm1::ShowLineStatus(const QString& text, TStatusColor color) {
  QPalette palette = edt2->palette();
  // Starts from the application's text colour rather than the field's, so an earlier green or red
  // does not stick when the new status has neither.
  QColor ink = QApplication::palette().color(QPalette::Text);
  if (color == TStatusColor::Green) ink = QColor(0x00, 0x80, 0x00);  // legible on white
  if (color == TStatusColor::Red) ink = QColor(Qt::red);
  palette.setColor(QPalette::Text, ink);
  edt2->setPalette(palette);
  ShowFromStart(edt2, text);
}

void TMainForm1::tmr1Timer() {
  Guarded(this, [&] { board_->tmr1Timer(); });
}

void TMainForm1::tmr2Timer() {
  Guarded(this, [&] { RefreshDisplays(); });
}

void TMainForm1::RefreshDisplays() {
  // Reads the combo's current index each time, so after a change of line the figures follow at the
  // next tick, within about 500 ms, while cbb1Change updates the part and plan fields at once.
  const TLineView v = board_->View(cbb1->currentIndex());
  edt4->setText(v.InputTotal);
  edt5->setText(v.GoodTotal);
  edt6->setText(v.DefectTotal);
  edt7->setText(v.DefectRate);
  LBL24->setText(v.TimeSpan);
  LBL26->setText(v.WorkHours);
  edt8->setText(v.InputCount);
  edt9->setText(v.GoodCount);
  edt11->setText(v.ActualCapacity);
  // The overview is null until SetForms is called, and the timer may tick before that.
  if (overview_ == nullptr) return;
  for (int line = 0; line < TAllLookForm::kLines; ++line) {
    const auto values = board_->OverviewValues(line);
    for (int f = 0; f < TAllLookForm::kFields; ++f)
      overview_->ValueLabel(line, f)->setText(values[f]);
  }
}

void TMainForm1::tmr4Timer() {
  Guarded(this, [&] { board_->tmr4Timer(); });
}

// "开始" and "结束" have no action: runs are opened and closed by the line boards' frames.
void TMainForm1::btn1Click() {}

void TMainForm1::btn2Click() {}

void TMainForm1::btn3Click() {
  Guarded(this, [&] {
    if (setup_ == nullptr) return;
    // Edits not applied are discarded.
    settings_.SettingsToControls();
    // Raised only after the controls were reloaded; if that throws, Guarded shows the error and
    // the window is not brought up.
    ShowOnTop(setup_);
  });
}

void TMainForm1::btn4Click() {
  Guarded(this, [&] {
    if (overview_ != nullptr) ShowOnTop(overview_);
  });
}

// Goes through closeEvent, so the button and the title bar's close button share one shutdown path.
void TMainForm1::btn5Click() { close(); }

void TMainForm1::btn6Click() {
  Guarded(this, [&] { board_->btn6Click(); });
}

void TMainForm1::commReceiveData(const QByteArray& chunk) {
  Guarded(this, [&] { board_->commReceiveData(chunk); });
}
