// The settings window (设置页面): one row of edits per line and the host-port combo.
// Created hidden at start-up, after the main and overview windows; "返回" and the
// window's close only hide it. It owns the settings table, the program's one store of
// settings, and the row counters, which live as long as the window.
#pragma once

#include <QString>
#include <QWidget>
#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDropDownCombo;

class TSetupForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLines = 16;

  explicit TSetupForm(QWidget* parent = nullptr);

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
  void btn2Click();

 private:
  std::array<QLineEdit*, kLines> part_{};
  std::array<QLineEdit*, kLines> plan_{};
  std::array<QLineEdit*, kLines> capacity_{};
  std::array<QComboBox*, kLines> address_{};
};
