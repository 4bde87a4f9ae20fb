// The overview window (一览表): part number, plan quantity, input count and good count of
// all sixteen lines. It has no logic of its own; the main window's refresh writes its value
// labels, shown or not. Created hidden at start-up and kept until the program ends;
// "返回" and the window's close only hide it.
#pragma once

#include <QWidget>
#include <array>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TAllLookForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kLines = 16;
  // Value fields of a line block, in the order the refresh writes them.
  enum Field { kPart = 0, kPlan = 1, kInput = 2, kGood = 3, kFields = 4 };

  explicit TAllLookForm(QWidget* parent = nullptr);

  // The value label of `field` of line `line` (0 = A .. 15 = P).
  QLabel* ValueLabel(int line, int field) const { return values_[line][field]; }

  QLabel* lbl1 = nullptr;       // heading
  QGroupBox* grp1 = nullptr;    // "数据表"
  QPushButton* btn1 = nullptr;  // "刷新"
  QPushButton* btn2 = nullptr;  // "返回"

 public slots:
  void btn1Click();
  void btn2Click();

 private:
  QWidget* MakeBlock(int line);

  std::array<std::array<QLabel*, kFields>, kLines> values_{};
};
