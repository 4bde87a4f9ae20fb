// A workbook's XF table and string entries for the cell and cell-storage tests.
#pragma once

#include <cstdint>
#include <string>

#include "biff/SST2.h"
#include "workbook/Cell2.h"
#include "workbook/CellFormats2.h"
#include "workbook/XLSFonts2.h"

namespace xls {

struct XFTableFixture {
  TXFonts fonts;
  TCellFormats xfs{fonts};
  TSST2 sst{&fonts};

  // Appends a user record told apart by its bottom border style; no use counted.
  int AddUserXF(int marker = 1) {
    TCellFormat& record = xfs.Add();
    record.SetBorderBottomStyle(static_cast<TCellBorderStyle>(marker));
    record.SetUsageCount(0);
    return record.Index();
  }
  int Marker(const TCellFormat& record) const {
    return static_cast<int>(record.GetBorderBottomStyle());
  }
  int Uses(int index) const { return xfs.GetItem(index).UsageCount(); }

  // An entry counted once, as the table hands it to a new string cell.
  TSSTEntry& Entry(std::u16string_view text) { return sst.AddString(text); }
  int EntryUses(const TSSTEntry& entry) const { return entry.RefCount(); }
};

}  // namespace xls
