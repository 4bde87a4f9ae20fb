#include "app/Board.h"

#include <QLocale>
#include <QThread>
#include <algorithm>
#include <stdexcept>

#include "app/BoardText.h"

namespace {

bool ValidLine(int line) { return line >= 0 && line < kLineCount; }

}  // namespace

QByteArray LinkTestFrame() { return QByteArray("KMR\xAA", 4); }

QString DefectRateText(double rate) { return FormatFixed2(rate * 100); }

QString CommLostText(const QString& reason) { return QStringLiteral("通信异常: ") + reason; }

QString RunSpanText(const QDateTime& start, const QDateTime& end) {
  const QString format = QStringLiteral("hh:mm:ss");
  return start.time().toString(format) + QStringLiteral("--") + end.time().toString(format);
}

float RunHoursOf(const QDateTime& start, const QDateTime& end) {
  // Whole seconds of the true span; hours do not wrap at a day.
  const qint64 ms = std::max<qint64>(0, start.msecsTo(end));
  const qint64 seconds = ms / 1000;
  const long double h = static_cast<long double>(seconds / 3600);
  const long double m = static_cast<long double>(seconds / 60 % 60);
  const long double s = static_cast<long double>(seconds % 60);
  float hours = static_cast<float>(s / 60);
  hours = static_cast<float>((m + hours) / 60);
  hours = static_cast<float>(h + hours);
  return hours;
}

TBoard::TBoard(TSettings& settings, TCommPort& comm, TRunWorkbook& workbook, TClock clock,
               TSleep sleep, QObject* parent)
    : QObject(parent),
      settings_(settings),
      comm_(comm),
      workbook_(workbook),
      clock_(std::move(clock)),
      sleep_(std::move(sleep)) {
  if (!sleep_) sleep_ = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
  settings_.SetLineResetHandler([this](int line) {
    ResetLineData(lineData_[line]);
    // A new part on line A starts its totals afresh.
    if (line == 0) {
      run_.BaseInputTotal = 0;
      run_.BaseGoodTotal = 0;
    }
  });
  tmr3_.setSingleShot(true);
  tmr3_.setInterval(kCommTimeoutMs);
  connect(&tmr3_, &QTimer::timeout, this, &TBoard::tmr3Timer);
  tmr3_.start();
  reopen_.setInterval(kReopenMs);
  connect(&reopen_, &QTimer::timeout, this, &TBoard::tmrReopenTimer);
}

void TBoard::commReceiveData(const QByteArray& chunk) {
  // Only the chunk's leading bytes count; a chunk shorter than its frame is ignored.
  const auto byte = [&chunk](int i) { return static_cast<unsigned char>(chunk[i]); };
  const int n = static_cast<int>(chunk.size());
  if (n >= 3 && byte(0) == 'H' && byte(1) == 'E' && byte(2) == 'L') {
    commFailureShown_ = false;
    emit commStatusChanged(QStringLiteral("通信正常!"));
  } else if (n >= 8 && byte(0) == 0x01 && byte(1) == 'D') {
    if (run_.Running) CountFrame(chunk);
  } else if (n >= 2 && byte(0) == 0x01 && byte(1) == 'S') {
    RunStartFrame();
  } else if (n >= 2 && byte(0) == 0x01 && byte(1) == 'E') {
    if (run_.Running) RunEndFrame(byte(0));
  }
}

void TBoard::CountFrame(const QByteArray& chunk) {
  const auto value = [&chunk](int hi) {
    return static_cast<unsigned char>(chunk[hi]) * 100 + static_cast<unsigned char>(chunk[hi + 1]);
  };
  if (selectedLine_ == 0) emit lineStatusChanged(QStringLiteral("正常"), TStatusColor::Green);
  TLineData& r = lineData_[static_cast<unsigned char>(chunk[0]) - 1];
  r.InputCount = value(2);
  r.GoodCount = value(4);
  r.ActualCapacity = value(6);
  r.InputTotal = r.InputCount + run_.BaseInputTotal;
  r.GoodTotal = r.GoodCount + run_.BaseGoodTotal;
  r.DefectTotal = r.InputTotal - r.GoodTotal;
  if (r.InputTotal > 0) r.DefectRate = static_cast<double>(r.DefectTotal) / r.InputTotal;
  tmr3_.stop();
  tmr3_.setInterval(kCommTimeoutMs);
  tmr3_.start();
}

void TBoard::RunStartFrame() {
  // A second start while a run is open restarts its clock on the same row.
  if (!run_.Running) run_.Row = -1;
  run_.RunStartTime = clock_();
  emit runLabelsCleared();
  run_.Running = true;
}

void TBoard::RunEndFrame(int address) {
  // The order decides what a failure leaves behind: a failed write keeps the
  // counter, the settings and the open run, so the next end repeats this row.
  // Once the row is in the file the run is closed, whatever the settings' save
  // does: left open, the save timer would write it again further down.
  run_.CurrentLine = address - 1;
  UpdateRunTime();
  WriteRunRow();
  workbook_.SetFilename(recordFileName_);
  workbook_.Write();
  settings_.SetNextRow(0, std::max(settings_.NextRow(0), run_.Row + 1) + 1);
  run_.Running = false;
  run_.Row = -1;
  run_.BaseInputTotal = lineData_[address - 1].InputTotal;
  run_.BaseGoodTotal = lineData_[address - 1].GoodTotal;
  // A part change clears the carried totals again through the line reset.
  settings_.btn1Click();
}

void TBoard::UpdateRunTime() {
  run_.RunEndTime = clock_();
  if (!ValidLine(run_.CurrentLine)) return;
  TLineData& r = lineData_[run_.CurrentLine];
  r.TimeSpan = RunSpanText(run_.RunStartTime, run_.RunEndTime);
  run_.RunHours = RunHoursOf(run_.RunStartTime, run_.RunEndTime);
  r.WorkHours = FormatFixed2(run_.RunHours);
}

void TBoard::OpenHostPort() {
  comm_.ClosePort();
  comm_.SetBaudRate(19200);
  comm_.SetByteSize(TByteSize::_8);
  comm_.SetCommName(settings_.Controls().HostPortText);
  comm_.OpenPort();
  // The port is open: a failure the status shows is over; the board's reply shows the link.
  if (commFailureShown_) {
    commFailureShown_ = false;
    emit commStatusChanged(QString());
  }
}

void TBoard::btn6Click() {
  try {
    OpenHostPort();
    reopen_.stop();
  } catch (const std::exception& e) {
    commFailureShown_ = true;
    emit commStatusChanged(QStringLiteral("端口打开失败!"));
    emit messageBox(QStringLiteral("主机端口打开失败!\n") + QString::fromUtf8(e.what()));
  }
  sleep_(50);
  comm_.WriteData(LinkTestFrame());
}

void TBoard::PortLost(const QString& reason) {
  commFailureShown_ = true;
  emit commStatusChanged(CommLostText(reason));
  reopen_.start();
}

void TBoard::tmrReopenTimer() {
  try {
    OpenHostPort();
  } catch (const std::exception&) {
    return;  // still away; tried again at the next tick
  }
  reopen_.stop();
  sleep_(50);
  comm_.WriteData(LinkTestFrame());
}

void TBoard::tmr3Timer() {
  if (selectedLine_ == 0) emit lineStatusChanged(QStringLiteral("关闭"), TStatusColor::Red);
  tmr3_.stop();
}

void TBoard::tmr1Timer() {
  emit clockTextChanged(ClockText());
  if (run_.Running) UpdateRunTime();
}

void TBoard::tmr4Timer() {
  if (!run_.Running) return;
  UpdateRunTime();
  WriteRunRow();
  workbook_.SetFilename(recordFileName_);
  workbook_.Write();
}

int TBoard::PlaceRunRow() {
  // A counter behind the day's file (a lost or stale "Setup.sys", a kill
  // between the workbook's write and the settings' save) would overwrite the
  // header or a finished run: go on after the last row that holds a run.
  const int first = std::max(2, workbook_.LastRunRow() + 2);
  if (settings_.NextRow(0) < first) settings_.SetNextRow(0, first);
  const int row = settings_.NextRow(0) - 1;
  if (row > 65535) throw std::out_of_range("Row " + std::to_string(row) + " is outside the sheet");
  return row;
}

void TBoard::WriteRunRow() {
  const TSettingsTable& table = settings_.Table();
  const TLineData& r = lineData_[0];
  if (run_.Row < 0) run_.Row = PlaceRunRow();
  const int row = run_.Row;
  workbook_.SetAsInteger(0, row, row);
  workbook_.SetAsString(1, row, QStringLiteral("A"));
  workbook_.SetAsString(2, row, QStringLiteral("正常"));
  workbook_.SetAsString(3, row, table.Text(SettingsColPart, 0));
  workbook_.SetAsString(4, row, r.TimeSpan);
  workbook_.SetAsFloat(5, row, StrToFloat(r.WorkHours));
  workbook_.SetAsInteger(6, row, settings_.PlanOf(0));
  workbook_.SetAsInteger(7, row, r.InputTotal);
  workbook_.SetAsInteger(8, row, r.GoodTotal);
  workbook_.SetAsInteger(9, row, r.DefectTotal);
  workbook_.SetAsFloat(10, row, r.DefectRate);
  workbook_.SetAsInteger(11, row, settings_.CapacityOf(0));
  workbook_.SetAsInteger(12, row, r.GoodCount);
  workbook_.SetAsInteger(13, row, r.InputCount);
  workbook_.SetAsInteger(14, row, r.ActualCapacity);
}

QString TBoard::ClockText() const {
  const QDateTime now = clock_();
  return QStringLiteral("Time: ") + QLocale::system().toString(now.date(), QLocale::ShortFormat) +
         QStringLiteral(" ") + now.time().toString(QStringLiteral("hh:mm:ss"));
}

void TBoard::ShowLineFields() {
  if (!ValidLine(selectedLine_)) return;
  emit lineStatusChanged(QString(), TStatusColor::Default);
  shownAddress_ = settings_.AddressIndexOf(selectedLine_);
  ShowLineTexts();
  if (shownAddress_ == kAddressDisabled) {
    emit lineStatusChanged(QStringLiteral("未启用"), TStatusColor::Default);
  }
}

void TBoard::ShowLineTexts() {
  const int i = selectedLine_;
  if (!ValidLine(i)) return;
  const TSettingsTable& table = settings_.Table();
  emit lineFieldsChanged(table.Text(SettingsColPart, i), table.Text(SettingsColPlan, i),
                         table.Text(SettingsColCapacity, i));
  // Only a new address touches the status: otherwise it is the board's ("正常", "关闭").
  const int address = settings_.AddressIndexOf(i);
  if (address == shownAddress_) return;
  const bool wasDisabled = shownAddress_ == kAddressDisabled;
  shownAddress_ = address;
  if (address == kAddressDisabled) {
    emit lineStatusChanged(QStringLiteral("未启用"), TStatusColor::Default);
  } else if (wasDisabled) {
    emit lineStatusChanged(QString(), TStatusColor::Default);
  }
}

TLineView TBoard::View(int line) const {
  if (!ValidLine(line)) return {};
  const TLineData& r = lineData_[line];
  TLineView v;
  v.InputTotal = QString::number(r.InputTotal);
  v.GoodTotal = QString::number(r.GoodTotal);
  v.DefectTotal = QString::number(r.DefectTotal);
  v.DefectRate = DefectRateText(r.DefectRate);
  v.TimeSpan = r.TimeSpan;
  v.WorkHours = r.WorkHours;
  v.InputCount = QString::number(r.InputCount);
  v.GoodCount = QString::number(r.GoodCount);
  v.ActualCapacity = QString::number(r.ActualCapacity);
  return v;
}

std::array<QString, 4> TBoard::OverviewValues(int line) const {
  if (!ValidLine(line)) return {};
  const TSettingsTable& table = settings_.Table();
  return {table.Text(SettingsColPart, line), table.Text(SettingsColPlan, line),
          QString::number(lineData_[line].InputCount), QString::number(lineData_[line].GoodCount)};
}
