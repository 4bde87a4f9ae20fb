// The merged cells of one sheet, kept only as areas: nothing checks them against
// the cells or against each other. Owned by its sheet, which empties it on Clear.
#pragma once

#include "workbook/CellAreas2.h"

namespace xls {

class TMergedCells : public TCellAreas {
 public:
  using TCellAreas::TCellAreas;
};

}  // namespace xls
