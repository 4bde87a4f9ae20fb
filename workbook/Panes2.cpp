#include "workbook/Panes2.h"

#include "workbook/Exception.h"

namespace xls {

void TPane::Clear() {
  PaneType = TPaneType::ptNone;
  SplitColX = 0;
  SplitRowY = 0;
  LeftCol = 0;
  TopRow = 0;
  active_pane_ = 3;
  selections_.Clear();
}

void TPane::SetActivePane(std::uint8_t value) {
  if (value > 3) throw Exception("Value out of range");
  active_pane_ = value;
}

}  // namespace xls
