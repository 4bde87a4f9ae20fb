// The board's fifteen-cell run row with sample figures, for the test programs
// that put a run into a workbook.
#pragma once

#include "workbook/SheetData2.h"

namespace xls {

inline void SetSampleRunRow(TSheet& sheet, int row, int serial) {
  sheet.SetAsInteger(0, row, serial);
  sheet.SetAsString(1, row, u"A");
  sheet.SetAsString(2, row, u"正常");
  sheet.SetAsString(3, row, u"品番-7731");
  sheet.SetAsString(4, row, u"08:00:00--09:30:00");
  sheet.SetAsFloat(5, row, 1.5);
  sheet.SetAsInteger(6, row, 1200);
  sheet.SetAsInteger(7, row, 987);
  sheet.SetAsInteger(8, row, 975);
  sheet.SetAsInteger(9, row, 12);
  sheet.SetAsFloat(10, row, 12.0 / 987.0);
  sheet.SetAsInteger(11, row, 650);
  sheet.SetAsInteger(12, row, 975);
  sheet.SetAsInteger(13, row, 987);
  sheet.SetAsInteger(14, row, 640);
}

}  // namespace xls
