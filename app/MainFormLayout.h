// The controls of the main board window, built and laid out in one place so that the
// window class keeps to its handlers. Every control carries its name as object name.
#pragma once

#include <QString>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

struct TMainFormControls {
  QLabel* lbl1 = nullptr;     // heading
  QLabel* LBLTime = nullptr;  // clock
  QLabel* LBL2 = nullptr;
  QComboBox* cbb1 = nullptr;  // line selector, not editable
  QLabel* LBL3 = nullptr;
  QLineEdit* edt1 = nullptr;  // part number
  QLabel* LBL4 = nullptr;
  QLineEdit* edt2 = nullptr;  // line status
  QFrame* pnlFigures = nullptr;
  QLabel *LBL5 = nullptr, *LBL6 = nullptr;
  QLineEdit* edt3 = nullptr;  // plan quantity
  QLabel *LBL7 = nullptr, *LBL8 = nullptr;
  QLineEdit* edt4 = nullptr;  // input total
  QLabel *LBL9 = nullptr, *LBL12 = nullptr;
  QLineEdit* edt5 = nullptr;  // good total
  QLabel *LBL11 = nullptr, *LBL10 = nullptr;
  QLineEdit* edt6 = nullptr;  // defect total
  QLabel *LBL13 = nullptr, *LBL14 = nullptr;
  QLineEdit* edt7 = nullptr;                                    // defect rate in %
  QLabel *LBL23 = nullptr, *LBL24 = nullptr;                    // time span
  QLabel *LBL25 = nullptr, *LBL26 = nullptr, *LBL28 = nullptr;  // work hours
  QLabel *LBL15 = nullptr, *LBL16 = nullptr;
  QLineEdit* edt8 = nullptr;  // input count
  QLabel *LBL17 = nullptr, *LBL18 = nullptr;
  QLineEdit* edt9 = nullptr;  // good count
  QLabel *LBL19 = nullptr, *LBL21 = nullptr;
  QLineEdit* edt10 = nullptr;  // planned capacity
  QLabel *LBL20 = nullptr, *LBL22 = nullptr;
  QLineEdit* edt11 = nullptr;  // actual capacity
  QLabel* LBL27 = nullptr;
  QLineEdit* edt12 = nullptr;   // communication status
  QToolButton* btn6 = nullptr;  // "通信测试"
  QToolButton* btn1 = nullptr;  // "开始"
  QToolButton* btn2 = nullptr;  // "结束"
  QToolButton* btn3 = nullptr;  // "设置"
  QToolButton* btn4 = nullptr;  // "一览表"
  QToolButton* btn5 = nullptr;  // "退出"
};

// Creates the controls as children of `window` with their initial texts and lays them out.
void BuildMainFormControls(QWidget* window, TMainFormControls& c);
