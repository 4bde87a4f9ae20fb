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
  // The walk calls out for cell objects, and no floating register lives
  // across a call: the sums are kept in memory, four of them in turn so that
  // an add does not wait for the one before. The other kinds are looked at
  // in a second walk, only when there are some, so that this one calls
  // nothing more.
  double numbers[4] = {0, 0, 0, 0};
  unsigned turn = 0;
  long long characters = 0;
  long long count = 0;
  long long others = 0;
  cells.ForEachValue([&](const TCellValue& cell) {
    switch (cell.Type) {
      case kCellTypeBlank:
        return;
      case kCellTypeFloat:
        numbers[turn++ & 3] += cell.Float;
        break;
      case kCellTypeInteger:
        numbers[turn++ & 3] += cell.Integer;
        break;
      case kCellTypeString:
        characters += cell.Entry->CharCount();
        break;
      default:
        ++others;
        return;
    }
    ++count;
  });
  if (others > 0) {
    cells.ForEachValue([&](const TCellValue& cell) {
      switch (cell.Type) {
        case kCellTypeBlank:
        case kCellTypeFloat:
        case kCellTypeInteger:
        case kCellTypeString:
          return;
        default:
          if (counted(cell)) ++count;
      }
    });
  }
  sum += (numbers[0] + numbers[1]) + (numbers[2] + numbers[3]) + static_cast<double>(characters);
  return count;
}

}  // namespace xls
