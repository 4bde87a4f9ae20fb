/*
 * Moves settings between three holders: the table that mirrors the file, the values shown in the
 * window, and the row counters. FormCreate comes first: it lists the ports, loads or writes the
 * file, and fills controls and counters from the table. Setters then change only the controls, and
 * an apply compares them with the table, resets lines with a new part, stores and saves. The set
 * damaged_ ties both directions together: reading marks unreadable cells, and storing skips them
 * until a setter or ApplyWindow lifts the mark.
 */
#include "app/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/BoardText.h"
#include "app/GbkText.h"

namespace {

// Emits controlsChanged when it goes, also when a conversion error stops the
// copy half way, so the window shows what was set.
class TChangedOnExit {
 public:
  explicit TChangedOnExit(std::function<void()> emitChanged) : emit_(std::move(emitChanged)) {}
  // A copy would emit the signal a second time when it is destroyed.
  TChangedOnExit(const TChangedOnExit&) = delete;
  TChangedOnExit& operator=(const TChangedOnExit&) = delete;
  // The callback must not throw: a destructor is noexcept by default, so an escaping exception
  // would end the program.
  ~TChangedOnExit() { emit_(); }

 private:
  std::function<void()> emit_;
};

bool ValidLine(int line) { return line >= 0 && line < kLineCount; }

// An empty cell counts as blank too, since the search finds nothing in it. Only spaces are
// skipped; a tab counts as text.
bool IsBlankCell(const std::string& cell) {
  return cell.find_first_not_of(' ') == std::string::npos;
}

std::optional<int> NumberIn(const std::string& cell) {
  try {
    return StrToGbkInt(cell);
  } catch (const TConvertError&) {
    return std::nullopt;
  }
}

int NumberOr(const std::string& cell, int fallback) { return NumberIn(cell).value_or(fallback); }

// "3", "3 and 5", "1 to 17", "1, 3 to 5 and 18" of 1-based line numbers.
std::string LineList(const std::set<int>& lines) {
  std::vector<std::string> parts;
  for (auto it = lines.begin(); it != lines.end();) {
    const int first = *it;
    int last = first;
    // Stops at the first number outside the run, which is why the outer loop has no increment. For
    // 1, 3, 4, 5, 18 the runs are 1, 3 to 5 and 18. The set's ascending order is what makes
    // neighbours comparable.
    for (++it; it != lines.end() && *it == last + 1; ++it) last = *it;
    parts.push_back(last == first       ? std::to_string(first)
                    : last == first + 1 ? std::to_string(first) + " and " + std::to_string(last)
                                        : std::to_string(first) + " to " + std::to_string(last));
  }
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

// Needs at least one unread cell, because the reason comes from the first. Rows are 0-based and
// become 1-based here; the set folds several bad cells of one row into a single line number.
std::string DamageMessage(const QString& path, const std::vector<TUnreadCell>& unread) {
  std::set<int> lines;
  for (const TUnreadCell& cell : unread) lines.insert(cell.Row + 1);
  return "The settings file \"" + path.toStdString() + "\" is damaged at line" +
         (lines.size() > 1 ? "s " : " ") + LineList(lines) + ": " + unread.front().Reason +
         ". The settings that could not be read take their defaults.";
}

std::string CutMessage(const QString& path) {
  return "The settings file \"" + path.toStdString() + "\" is damaged: it holds more than " +
         std::to_string(kSettingsMaxLines) + " lines or " + std::to_string(kSettingsMaxBytes) +
         " bytes, and the rest was not read.";
}

}  // namespace

int DefaultAddressIndex(int line) { return line == 0 ? 1 : kAddressDisabled; }

// Only control characters are trimmed, not spaces, and inner ones are replaced one for one: tab,
// "AB", line feed, "C", line feed gives "AB C".
QString OneLinePart(const QString& text) {
  const auto control = [](QChar c) { return c.unicode() < 32; };
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && control(text[first])) ++first;
  while (last > first && control(text[last - 1])) --last;
  QString part = text.mid(first, last - first);
  for (QChar& c : part) {
    if (control(c)) c = u' ';
  }
  return part;
}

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

// Leaves damaged_ alone, so a counter whose cell could not be read changes in memory while the
// file keeps its old text until ApplyWindow.
void TSettings::SetNextRow(int line, int value) {
  if (ValidLine(line)) nextRow_[line] = value;
}

bool TSettings::PartChanged(int line) const { return ValidLine(line) && partChanged_[line]; }

// Reads the table, not the controls, so an edit in the window has no effect here before an apply.
int TSettings::AddressIndexOf(int line) const {
  return NumberOr(table_.Cell(SettingsColAddress, line), DefaultAddressIndex(line));
}

int TSettings::PlanOf(int line) const { return NumberOr(table_.Cell(SettingsColPlan, line), 0); }

int TSettings::CapacityOf(int line) const {
  return NumberOr(table_.Cell(SettingsColCapacity, line), 0);
}

void TSettings::SetLineResetHandler(std::function<void(int)> handler) {
  lineReset_ = std::move(handler);
}

// No damage mark to lift here: parts are read as text, and only number cells can enter damaged_.
void TSettings::SetPartText(int line, const QString& text) {
  if (ValidLine(line)) controls_.Lines[line].Part = OneLinePart(text);
}

void TSettings::SetPlanText(int line, const QString& text) {
  if (!ValidLine(line)) return;
  controls_.Lines[line].Plan = text;
  // Lifting the mark lets the next apply write this cell again, provided the new text is a whole
  // number.
  damaged_.erase({SettingsColPlan, line});
}

void TSettings::SetCapacityText(int line, const QString& text) {
  if (!ValidLine(line)) return;
  controls_.Lines[line].Capacity = text;
  damaged_.erase({SettingsColCapacity, line});
}

void TSettings::SetAddressIndex(int line, int index) {
  if (!ValidLine(line)) return;
  controls_.Lines[line].AddressIndex = (index >= 0 && index < kAddressItemCount) ? index : -1;
  damaged_.erase({SettingsColAddress, line});
}

void TSettings::SetHostPortIndex(int index) {
  // Selecting the item already selected changes nothing, so with none saved
  // the combo keeps its typed text.
  if (index == controls_.HostPortIndex) return;
  if (index >= 0 && index < controls_.HostPorts.size()) {
    controls_.HostPortIndex = index;
    controls_.HostPortText = controls_.HostPorts[index];
    hostPortTyped_ = false;
  } else {
    controls_.HostPortIndex = -1;
    controls_.HostPortText.clear();
  }
}

void TSettings::SetHostPortText(const QString& text) {
  controls_.HostPortText = text;
  controls_.HostPortIndex = -1;
  hostPortTyped_ = true;
}

void TSettings::HostPortDropDown() {
  TChangedOnExit changed([this] { emit controlsChanged(); });
  controls_.HostPortText.clear();
  controls_.HostPorts.clear();
  controls_.HostPortIndex = -1;
  LoadSerialPorts();
}

// A choice made while the list was open stays. Otherwise the saved name decides: found in the
// list, it is selected; not found, it is shown as plain text. Only a blank name falls back on the
// saved index.
void TSettings::HostPortCloseUp() {
  if (controls_.HostPortIndex != -1) return;
  TChangedOnExit changed([this] { emit controlsChanged(); });
  const QString name = table_.Text(SettingsColHostPortName, SettingsRowHostPort).trimmed();
  const int listed = controls_.HostPorts.indexOf(name);
  if (!name.isEmpty() && listed < 0) {
    controls_.HostPortText = name;
    return;
  }
  SetHostPortIndex(name.isEmpty() ? NumberOr(table_.Cell(0, SettingsRowHostPort), -1) : listed);
}

void TSettings::FormCreate() {
  // The ports must be listed before SettingsToControls, which looks the saved port up in that
  // list.
  LoadSerialPorts();
  bool whole = true;
  if (QFileInfo::exists(SetupFilePath())) {
    whole = LoadGridFromFile(table_, SetupFilePath());
  } else {
    ControlsToSettings();
    SaveGridToFile(table_, SetupFilePath());
  }
  const std::vector<TUnreadCell> unread = SettingsToControls();
  std::string damage = whole ? std::string() : CutMessage(SetupFilePath());
  if (!unread.empty())
    damage += (damage.empty() ? "" : " ") + DamageMessage(SetupFilePath(), unread);
  // Thrown last, so the controls and counters are already filled when the caller reports the
  // damage.
  if (!damage.empty()) throw TSettingsError(damage);
}

void TSettings::LoadSerialPorts() {
  // Appends to the items, so a caller that lists again must clear them first, as HostPortDropDown
  // does.
  if (ports_) controls_.HostPorts << ports_();
}

int TSettings::ReadNumberCell(int col, int row, int fallback, std::vector<TUnreadCell>& unread) {
  const std::string& cell = table_.Cell(col, row);
  try {
    return StrToGbkInt(cell);
  } catch (const TConvertError& e) {
    unread.push_back({col, row, e.what()});
    // A blank cell holds nothing that an apply could lose.
    if (!IsBlankCell(cell)) damaged_.insert({col, row});
    return fallback;
  }
}

std::vector<TUnreadCell> TSettings::SettingsToControls() {
  TChangedOnExit changed([this] { emit controlsChanged(); });
  // Marks from an earlier read must go before the cells are read again, since each failing read
  // below adds its own.
  damaged_.clear();
  hostPortTyped_ = false;
  std::vector<TUnreadCell> unread;
  for (int i = 0; i < kLineCount; ++i) {
    TSetupLine& line = controls_.Lines[i];
    line.Part = table_.Text(SettingsColPart, i);
    const TSetupLine defaults;
    // A plan or capacity that is not a number shows the window's default.
    const auto numberText = [&](int col, const QString& fallback) {
      // A grown list is the sign that the read failed. The number itself is dropped, because the
      // control shows the cell's text.
      const std::size_t before = unread.size();
      ReadNumberCell(col, i, 0, unread);
      return unread.size() == before ? table_.Text(col, i) : fallback;
    };
    line.Plan = numberText(SettingsColPlan, defaults.Plan);
    line.Capacity = numberText(SettingsColCapacity, defaults.Capacity);
    // An unreadable address takes the line's default, while a readable one out of range selects
    // nothing: "abc" on the first line gives 1, but "40" gives -1.
    const int address = ReadNumberCell(SettingsColAddress, i, DefaultAddressIndex(i), unread);
    line.AddressIndex = (address >= 0 && address < kAddressItemCount) ? address : -1;
  }
  // Read even when the name will win, so that a damaged index is still reported and marked.
  const int hostIndex = ReadNumberCell(0, SettingsRowHostPort, -1, unread);
  const QString hostName = table_.Text(SettingsColHostPortName, SettingsRowHostPort).trimmed();
  const int listed = controls_.HostPorts.indexOf(hostName);
  if (!hostName.isEmpty() && listed < 0) {
    // A port that is not there now (an adapter plugged in later) keeps its name.
    controls_.HostPortIndex = -1;
    controls_.HostPortText = hostName;
  } else {
    SetHostPortIndex(hostName.isEmpty() ? hostIndex : listed);
  }
  for (int i = 0; i < kLineCount; ++i) {
    // An empty counter cell is made "0" first, otherwise the read below would report it as damage.
    if (table_.Cell(i, SettingsRowNextRow).empty()) table_.SetCell(i, SettingsRowNextRow, "0");
    nextRow_[i] = ReadNumberCell(i, SettingsRowNextRow, 0, unread);
  }
  return unread;
}

void TSettings::StoreCell(int col, int row, std::string value) {
  if (damaged_.count({col, row}) == 0) table_.SetCell(col, row, std::move(value));
}

void TSettings::StoreHostPort() {
  const int index = controls_.HostPortIndex;
  if (index >= 0 && index < controls_.HostPorts.size()) {
    // Written past StoreCell's check on purpose of a real choice: a selected port replaces even a
    // damaged index, and the mark is then lifted.
    table_.SetCell(0, SettingsRowHostPort, std::to_string(index));
    table_.SetText(SettingsColHostPortName, SettingsRowHostPort, controls_.HostPorts[index]);
    damaged_.erase({0, SettingsRowHostPort});
    return;
  }
  // A typed name leaves the index cell as it was; on the next load the name is looked up first, so
  // the old index does not matter.
  if (hostPortTyped_ && !controls_.HostPortText.trimmed().isEmpty()) {
    table_.SetText(SettingsColHostPortName, SettingsRowHostPort, controls_.HostPortText.trimmed());
  }
  // With nothing chosen a saved index stays; a cell that holds none becomes
  // "none" (-1), a damaged one waits for "变更".
  if (!NumberIn(table_.Cell(0, SettingsRowHostPort)) &&
      damaged_.count({0, SettingsRowHostPort}) == 0) {
    table_.SetCell(0, SettingsRowHostPort, "-1");
  }
}

void TSettings::ControlsToSettings() {
  for (int i = 0; i < kLineCount; ++i) {
    const TSetupLine& line = controls_.Lines[i];
    // A part as it was read keeps its bytes, also those that are no GBK text.
    if (PartEdited(i)) table_.SetText(SettingsColPart, i, line.Part);
    // A plan or capacity still being typed ("2,000", "") keeps the stored one.
    if (IsWholeNumber(line.Plan)) StoreCell(SettingsColPlan, i, ToGbk(line.Plan));
    if (IsWholeNumber(line.Capacity)) StoreCell(SettingsColCapacity, i, ToGbk(line.Capacity));
    StoreCell(SettingsColAddress, i, std::to_string(line.AddressIndex));
  }
  StoreHostPort();
  for (int i = 0; i < kLineCount; ++i) {
    // The axes are swapped here: the counters share one row with the line as column, while a
    // line's other settings lie in the line's own row.
    StoreCell(i, SettingsRowNextRow, std::to_string(nextRow_[i]));
  }
}

void TSettings::btn1Click() {
  partChanged_.fill(false);
  // The flags must be taken before ControlsToSettings, which puts the new parts into the table
  // they are compared with. All are set before the first reset, so a handler sees its own line and
  // later ones still flagged.
  for (int k = 0; k < kLineCount; ++k) partChanged_[k] = PartEdited(k);
  for (int k = 0; k < kLineCount; ++k) {
    if (!partChanged_[k]) continue;
    if (lineReset_) lineReset_(k);
    // A counter at 9 moves to 11, while one at 2 stays, as there is no earlier run to keep apart.
    partChanged_[k] = false;
    // Two empty rows in the day's workbook before the new part's first run.
    if (nextRow_[k] > 2) nextRow_[k] += 2;
  }
  ControlsToSettings();
  // Sent before the save, which can throw, so listeners learn of the new table values in either
  // case.
  emit applied();
  SaveGridToFile(table_, SetupFilePath());
}

bool TSettings::PartEdited(int line) const {
  const QString& part = controls_.Lines[line].Part;
  // As texts: a cell whose bytes are not GBK reads as the same text every time.
  // As bytes: a part with a character GBK has not is stored with '?' for it,
  // and stays the part typed.
  return table_.Text(SettingsColPart, line) != part &&
         table_.Cell(SettingsColPart, line) != ToGbk(part);
}

void TSettings::ApplyWindow() {
  std::string refused;
  for (int i = 0; i < kLineCount; ++i) {
    const TSetupLine& line = controls_.Lines[i];
    // Only an edited part is checked: one left as it was read keeps its bytes in the table and
    // must not block the apply.
    if (PartEdited(i) && !GbkHolds(line.Part)) {
      refused += "Line " + std::string(1, static_cast<char>('A' + i)) + " 品番: '" +
                 line.Part.toStdString() + "' holds a character that \"Setup.sys\" cannot keep\n";
    }
    const std::pair<const char*, const QString*> fields[] = {{"计划数量", &line.Plan},
                                                             {"计划产能", &line.Capacity}};
    for (const auto& [name, text] : fields) {
      if (IsWholeNumber(*text)) continue;
      refused += "Line " + std::string(1, static_cast<char>('A' + i)) + " " + name + ": '" +
                 text->toStdString() + "' is not a whole number\n";
    }
  }
  // Every line is checked before anything changes, so one message names all refusals and a refused
  // apply leaves table, marks and file untouched.
  if (!refused.empty()) throw TSettingsError(refused + "Nothing was saved.");
  // With the marks gone, StoreCell writes the shown values over damaged cells, so this must come
  // before the apply.
  damaged_.clear();
  btn1Click();
}
