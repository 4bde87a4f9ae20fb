/*
 * Builds a sheet's format applier around a scratch cell format it owns, and finds the XF index for
 * a new cell.
 */
#include "workbook/ApplyFormat.h"

#include "workbook/CellFormats2.h"

namespace xls {

TApplyFormat::TApplyFormat(TCellFormats& xf_table, TCellStorage& cells)
    : xf_table_(&xf_table), cells_(&cells), format_(std::make_unique<TCellFormat>(&xf_table)) {}

// Defined here because deleting the owned format needs the complete TCellFormat, which the header
// only declares.
TApplyFormat::~TApplyFormat() = default;

std::uint16_t TApplyFormat::GetColRowXF(int col, int row) const {
  // Calling an empty std::function throws, so an unset lookup falls back to the default.
  return get_col_row_xf_ ? get_col_row_xf_(col, row) : static_cast<std::uint16_t>(kDefaultCellXF);
}

}  // namespace xls
