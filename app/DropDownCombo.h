// A combo box that reports its list opening and closing, so a window can refill the list
// just before it shows and restore a choice when it closes without one.
#pragma once

#include <QComboBox>

class TDropDownCombo : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

  void showPopup() override;
  void hidePopup() override;

 signals:
  // Before the list is shown: the items may be replaced here.
  void dropDown();
  // After the list was closed, with the choice (if any) already made.
  void closeUp();

 private:
  bool open_ = false;
};
