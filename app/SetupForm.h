// The settings window (设置页面): one row of edits per line and the host-port combo.
// Created hidden at start-up, after the main and overview windows; "返回" and the
// window's close only hide it. The window shows TSettings' controls and writes every
// edit back to them; the settings (with their table and row counters) belong to the
// program and outlive the window. Creating the window loads or writes "Setup.sys".
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <utility>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDropDownCombo;
class TSettings;

class TSetupForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLines = 16;

  // Lists the ports, loads "Setup.sys" (or writes it) and fills the controls; the window
  // is created all the same. A damaged file's error waits in TakeLoadError for the main
  // window to show once the board runs; any other error is shown in the default error box.
  explicit TSetupForm(TSettings& settings, QWidget* parent = nullptr);

  // The damaged file's message, once; empty when there is none.
  QString TakeLoadError() { return std::exchange(loadError_, QString()); }

  QLineEdit* PartEdit(int line) const { return part_[line]; }          // edt17..edt32
  QLineEdit* PlanEdit(int line) const { return plan_[line]; }          // edt33..edt48
  QLineEdit* CapacityEdit(int line) const { return capacity_[line]; }  // edt49..edt64
  QComboBox* AddressCombo(int line) const { return address_[line]; }   // cbb1..cbb16

  QLabel* lbl1 = nullptr;  // heading
  QGroupBox* grp1 = nullptr;
  TDropDownCombo* cbb17 = nullptr;  // host port
  QPushButton* btn1 = nullptr;      // "变更"
  QPushButton* btn2 = nullptr;      // "返回"

 public slots:
  void FormCreate();
  void btn1Click();
  void btn2Click();
  void cbb17DropDown();
  void cbb17CloseUp();
  // Settings' controls into the widgets.
  void ShowControls();

 private:
  void ConnectEdits();

  TSettings& settings_;
  QString loadError_;
  std::array<QLineEdit*, kLines> part_{};
  std::array<QLineEdit*, kLines> plan_{};
  std::array<QLineEdit*, kLines> capacity_{};
  std::array<QComboBox*, kLines> address_{};
};
