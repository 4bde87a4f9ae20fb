// The merged cells of one sheet, kept only as areas: nothing checks them against
// the cells or against each other. Owned by its sheet, which empties it on Clear.
#pragma once

#include "workbook/BIFFRecs2.h"
#include "workbook/CellAreas2.h"

namespace xls {

class TXLSReader;
class TXLSStream;

class TMergedCells : public TCellAreas {
 public:
  using TCellAreas::TCellAreas;
};

// The MERGEDCELLS handler: places IR_SHEETRULES and adds the record's areas
// (first row, last row, first column, last column each); raises before any
// area is added for a count the record's data cannot hold or an area past
// the last column.
void ReadMergedCells(TXLSReader& r);
// MERGEDCELLS records (BIFF5 and BIFF8; nothing for no areas), at most
// (MaxRecordSize - 2) / 8 ranges each.
void WriteMergedCells(TXLSStream& stream, TExcelVersion version, const TMergedCells& merged);

}  // namespace xls
