// The settings: the table, the row counters, and the values of the settings
// window's controls, with the rules that move values between them.
//
// The settings window shows Controls() and writes every edit back through the
// setters; it refreshes its widgets on controlsChanged(). Nothing here touches a
// widget.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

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

// The serial ports by name, sorted so that a saved index keeps its port.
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

  // Called for each line whose part number changed during an apply, to reset
  // its figures.
  void SetLineResetHandler(std::function<void(int line)> handler);

  const TSetupControls& Controls() const { return controls_; }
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
  // The list closes: with nothing chosen the saved index is selected again.
  // Throws TConvertError when the saved cell is not a number.
  void HostPortCloseUp();

  // Window creation: list the ports, load Setup.sys or write it from the
  // controls, then SettingsToControls. Throws as those do; the window is
  // created all the same.
  void FormCreate();
  void LoadSerialPorts();
  // Table to controls and counters. Throws TConvertError at the first cell that
  // must be a number and is not; the controls after it keep their values.
  void SettingsToControls();
  // Controls and counters to the table; nothing is checked.
  void ControlsToSettings();
  // The apply action ("变更"): reset the lines whose part changed, move their
  // counters on by 2 when above 2, controls to table, save Setup.sys. Throws
  // std::runtime_error when the file cannot be written.
  void btn1Click();

 signals:
  // Controls() changed other than through the setters above.
  void controlsChanged();

 private:
  QString programDir_;
  TPortLister ports_;
  TSettingsTable table_;
  std::array<int, kLineCount> nextRow_{};
  std::array<bool, kLineCount> partChanged_{};
  TSetupControls controls_;
  std::function<void(int)> lineReset_;
};
