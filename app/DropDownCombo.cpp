#include "app/DropDownCombo.h"

void TDropDownCombo::showPopup() {
  emit dropDown();
  open_ = true;
  QComboBox::showPopup();
}

void TDropDownCombo::hidePopup() {
  QComboBox::hidePopup();
  // Qt hides the list more than once on some paths (a click outside, then focus loss).
  if (!open_) return;
  open_ = false;
  emit closeUp();
}
