#include "app/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>

#include "app/BoardText.h"
#include "app/GbkText.h"

namespace {

// Emits controlsChanged when it goes, also when a conversion error stops the
// copy half way, so the window shows what was set.
class TChangedOnExit {
 public:
  explicit TChangedOnExit(std::function<void()> emitChanged) : emit_(std::move(emitChanged)) {}
  TChangedOnExit(const TChangedOnExit&) = delete;
  TChangedOnExit& operator=(const TChangedOnExit&) = delete;
  ~TChangedOnExit() { emit_(); }

 private:
  std::function<void()> emit_;
};

bool ValidLine(int line) { return line >= 0 && line < kLineCount; }

}  // namespace

QStringList AvailableSerialPorts() {
  QStringList names;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) names << info.portName();
  std::sort(names.begin(), names.end());
  return names;
}

TSettings::TSettings(QString programDir, TPortLister ports, QObject* parent)
    : QObject(parent), programDir_(std::move(programDir)), ports_(std::move(ports)) {}

QString TSettings::SetupFilePath() const {
  return QDir(programDir_).filePath(QStringLiteral("Setup.sys"));
}

int TSettings::NextRow(int line) const { return ValidLine(line) ? nextRow_[line] : 0; }

void TSettings::SetNextRow(int line, int value) {
  if (ValidLine(line)) nextRow_[line] = value;
}

bool TSettings::PartChanged(int line) const { return ValidLine(line) && partChanged_[line]; }

void TSettings::SetLineResetHandler(std::function<void(int)> handler) {
  lineReset_ = std::move(handler);
}

void TSettings::SetPartText(int line, const QString& text) {
  if (ValidLine(line)) controls_.Lines[line].Part = text;
}

void TSettings::SetPlanText(int line, const QString& text) {
  if (ValidLine(line)) controls_.Lines[line].Plan = text;
}

void TSettings::SetCapacityText(int line, const QString& text) {
  if (ValidLine(line)) controls_.Lines[line].Capacity = text;
}

void TSettings::SetAddressIndex(int line, int index) {
  if (!ValidLine(line)) return;
  controls_.Lines[line].AddressIndex = (index >= 0 && index < kAddressItemCount) ? index : -1;
}

void TSettings::SetHostPortIndex(int index) {
  // Selecting the item already selected changes nothing, so with none saved
  // the combo keeps its typed text.
  if (index == controls_.HostPortIndex) return;
  if (index >= 0 && index < controls_.HostPorts.size()) {
    controls_.HostPortIndex = index;
    controls_.HostPortText = controls_.HostPorts[index];
  } else {
    controls_.HostPortIndex = -1;
    controls_.HostPortText.clear();
  }
}

void TSettings::SetHostPortText(const QString& text) {
  controls_.HostPortText = text;
  controls_.HostPortIndex = -1;
}

void TSettings::HostPortDropDown() {
  TChangedOnExit changed([this] { emit controlsChanged(); });
  controls_.HostPortText.clear();
  controls_.HostPorts.clear();
  controls_.HostPortIndex = -1;
  LoadSerialPorts();
}

void TSettings::HostPortCloseUp() {
  if (controls_.HostPortIndex != -1) return;
  TChangedOnExit changed([this] { emit controlsChanged(); });
  SetHostPortIndex(StrToGbkInt(table_.Cell(0, SettingsRowHostPort)));
}

void TSettings::FormCreate() {
  LoadSerialPorts();
  if (QFileInfo::exists(SetupFilePath())) {
    LoadGridFromFile(table_, SetupFilePath());
  } else {
    ControlsToSettings();
    SaveGridToFile(table_, SetupFilePath());
  }
  SettingsToControls();
}

void TSettings::LoadSerialPorts() {
  if (ports_) controls_.HostPorts << ports_();
}

void TSettings::SettingsToControls() {
  TChangedOnExit changed([this] { emit controlsChanged(); });
  for (int i = 0; i < kLineCount; ++i) {
    TSetupLine& line = controls_.Lines[i];
    line.Part = table_.Text(SettingsColPart, i);
    line.Plan = table_.Text(SettingsColPlan, i);
    line.Capacity = table_.Text(SettingsColCapacity, i);
    SetAddressIndex(i, StrToGbkInt(table_.Cell(SettingsColAddress, i)));
  }
  SetHostPortIndex(StrToGbkInt(table_.Cell(0, SettingsRowHostPort)));
  for (int i = 0; i < kLineCount; ++i) {
    if (table_.Cell(i, SettingsRowNextRow).empty()) table_.SetCell(i, SettingsRowNextRow, "0");
    nextRow_[i] = StrToGbkInt(table_.Cell(i, SettingsRowNextRow));
  }
}

void TSettings::ControlsToSettings() {
  for (int i = 0; i < kLineCount; ++i) {
    const TSetupLine& line = controls_.Lines[i];
    table_.SetText(SettingsColPart, i, line.Part);
    table_.SetText(SettingsColPlan, i, line.Plan);
    table_.SetText(SettingsColCapacity, i, line.Capacity);
    table_.SetCell(SettingsColAddress, i, std::to_string(line.AddressIndex));
  }
  table_.SetCell(0, SettingsRowHostPort, std::to_string(controls_.HostPortIndex));
  for (int i = 0; i < kLineCount; ++i) {
    table_.SetCell(i, SettingsRowNextRow, std::to_string(nextRow_[i]));
  }
}

void TSettings::btn1Click() {
  partChanged_.fill(false);
  for (int k = 0; k < kLineCount; ++k) {
    partChanged_[k] = table_.Cell(SettingsColPart, k) != ToGbk(controls_.Lines[k].Part);
  }
  for (int k = 0; k < kLineCount; ++k) {
    if (!partChanged_[k]) continue;
    if (lineReset_) lineReset_(k);
    partChanged_[k] = false;
    // Two empty rows in the day's workbook before the new part's first run.
    if (nextRow_[k] > 2) nextRow_[k] += 2;
  }
  ControlsToSettings();
  SaveGridToFile(table_, SetupFilePath());
}
