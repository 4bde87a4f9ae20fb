// The benchmark's reading of a sheet's cells: every value looked at (numbers
// summed, strings' lengths counted), as a bulk reader would, with no object
// made. Shared by the benchmark and `xlsdump --count`, so that both time the
// same reading.
#pragma once

#include "biff/SST2.h"
#include "workbook/Cell2.h"
#include "workbook/CellStorage2.h"

namespace xls {

// The non-blank cells of `cells`; numbers and string lengths go into `sum`.
// Every other kind of cell counts when counted(cell) says so.
template <typename Counted>
long long TouchCells(const TCellStorage& cells, double& sum, Counted counted) {
  long long count = 0;
  double total = 0;  // in a local, so the loop keeps it in a register
  cells.ForEachValue([&](const TCellValue& cell) {
    switch (cell.Type) {
      case kCellTypeBlank:
        return;
      case kCellTypeFloat:
        total += cell.Float;
        break;
      case kCellTypeInteger:
        total += cell.Integer;
        break;
      case kCellTypeString:
        total += static_cast<double>(cell.Entry->CharCount());
        break;
      default: {
        // A copy, so that the common kinds' values need not be kept in memory.
        const TCellValue other = cell;
        if (!counted(other)) return;
      }
    }
    ++count;
  });
  sum += total;
  return count;
}

}  // namespace xls
