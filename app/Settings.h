// The settings: the table, the row counters, and the values of the settings
// window's controls, with the rules that move values between them.
//
// The settings window shows Controls() and writes every edit back through the
// setters; it refreshes its widgets on controlsChanged(). Nothing here touches a
// widget.
//
// A number cell of the table that cannot be read (a damaged "Setup.sys") takes
// its default wherever it is used, in the controls and in the board alike; its
// text stays in the table through the applies of a run end or a new day, so
// nothing is guessed over it, until the settings window's "变更" stores what
// the window shows.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/LineData.h"
#include "app/SettingsTable.h"

inline constexpr int kAddressItemCount = 33;  // "0".."31", "未启用"
inline constexpr int kAddressDisabled = 32;   // the item "未启用"

// What the settings window's controls hold.
struct TSetupLine {
  QString Part = QStringLiteral("0");
  QString Plan = QStringLiteral("0");
  QString Capacity = QStringLiteral("0");
  int AddressIndex = kAddressDisabled;  // -1: none selected
};

struct TSetupControls {
  std::array<TSetupLine, kLineCount> Lines;
  QStringList HostPorts;                       // the host-port combo's items
  int HostPortIndex = -1;                      // -1: none selected
  QString HostPortText = QStringLiteral("0");  // the editable combo's text
  TSetupControls() { Lines[0].AddressIndex = 1; }
};

// A damaged "Setup.sys" and a refused "变更"; what() is the message the error
// box shows (UTF-8).
class TSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A number cell that could not be read: where, and the conversion's message.
struct TUnreadCell {
  int Col = 0;
  int Row = 0;
  std::string Reason;
};

// The address index a line has when nothing else is known: line A 1, the
// others 32 ("未启用").
int DefaultAddressIndex(int line);

// A part number as it is kept: on one line, since "Setup.sys" holds one line
// per row. Control characters at either end (the line end of a pasted cell)
// go; those inside become spaces.
QString OneLinePart(const QString& text);

// The serial ports by name, sorted.
QStringList AvailableSerialPorts();

class TSettings : public QObject {
  Q_OBJECT

 public:
  using TPortLister = std::function<QStringList()>;

  // programDir holds "Setup.sys"; ports lists the serial ports (the system's
  // by default).
  explicit TSettings(QString programDir, TPortLister ports = AvailableSerialPorts,
                     QObject* parent = nullptr);

  QString SetupFilePath() const;  // <programDir>/Setup.sys
  QString ProgramDir() const { return programDir_; }

  TSettingsTable& Table() { return table_; }
  const TSettingsTable& Table() const { return table_; }

  // Row counters; they count on past 255, never wrapping.
  int NextRow(int line) const;
  void SetNextRow(int line, int value);
  bool PartChanged(int line) const;

  // The table's number cells of a line as the board uses them; a cell that is
  // not a number gives the default (the address of DefaultAddressIndex, a plan
  // or capacity of 0).
  int AddressIndexOf(int line) const;
  int PlanOf(int line) const;
  int CapacityOf(int line) const;

  // Called for each line whose part number changed during an apply, to reset
  // its figures.
  void SetLineResetHandler(std::function<void(int line)> handler);

  const TSetupControls& Controls() const { return controls_; }
  // Keeps OneLinePart of the text.
  void SetPartText(int line, const QString& text);
  void SetPlanText(int line, const QString& text);
  void SetCapacityText(int line, const QString& text);
  // An index outside 0-32 selects nothing (-1).
  void SetAddressIndex(int line, int index);
  // A choice from the list; an index outside it selects nothing and clears the text.
  void SetHostPortIndex(int index);
  // Typed into the editable combo: the text, nothing selected.
  void SetHostPortText(const QString& text);
  // The list opens: text and items cleared, ports listed again.
  void HostPortDropDown();
  // The list closes: with nothing chosen the saved port is selected again.
  void HostPortCloseUp();

  // Window creation: list the ports, load Setup.sys or write it from the
  // controls, then SettingsToControls. Every control is filled first; then a
  // damaged file throws one TSettingsError naming the file and its lines (and
  // saying so when it was longer than the table reads), and a file that cannot
  // be read at all its std::runtime_error.
  void FormCreate();
  void LoadSerialPorts();
  // Table to controls and counters. Never throws: a number cell that cannot be
  // read gives its control the default and is returned. The host port's name
  // (cell (1, 16)) wins over its index (cell (0, 16)) when the table has one.
  std::vector<TUnreadCell> SettingsToControls();
  // Controls and counters to the table. The host port's index and name are
  // stored when a listed port is chosen, the name alone when one was typed;
  // otherwise the saved port stays. A plan or capacity that is not a whole
  // number, and a damaged cell not set since it was read, keep their text.
  void ControlsToSettings();
  // The apply action of a run end and of a new day: reset the lines whose part
  // changed, move their counters on by 2 when above 2, controls to table, save
  // Setup.sys in one step. Throws std::runtime_error when the file cannot be
  // written; the old file is then as it was.
  void btn1Click();
  // The settings window's "变更": refuses, saving nothing, while a plan or
  // capacity is not a whole number or a new part holds a character that GBK
  // has not (TSettingsError naming each line and field); otherwise stores
  // every control, damaged cells included, as btn1Click.
  void ApplyWindow();

 signals:
  // Controls() changed other than through the setters above.
  void controlsChanged();
  // An apply put the controls into the table (also when the save then failed).
  void applied();

 private:
  QString programDir_;
  TPortLister ports_;
  TSettingsTable table_;
  std::array<int, kLineCount> nextRow_{};
  std::array<bool, kLineCount> partChanged_{};
  // Reads a number cell for the controls; an unreadable one gives `fallback`
  // and is noted in `unread` (and, when it holds text, in damaged_).
  int ReadNumberCell(int col, int row, int fallback, std::vector<TUnreadCell>& unread);
  // The part edit of the line holds another part than the table.
  bool PartEdited(int line) const;
  void StoreCell(int col, int row, std::string value);
  void StoreHostPort();

  TSetupControls controls_;
  std::function<void(int)> lineReset_;
  // Unreadable cells with text in them, kept until their setting is set again.
  std::set<std::pair<int, int>> damaged_;
  bool hostPortTyped_ = false;  // a port name typed since the table was shown
};
