// A sheet's format applier: a scratch cell format on the workbook's XF table
// and the sheet's lookup of a new cell's format from its column or row.
// Created and freed with its sheet; the XF table and the cell storage must
// outlive it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace xls {

class TCellFormat;
class TCellFormats;
class TCellStorage;

class TApplyFormat {
 public:
  // (Column, Row) -> XF index of a new cell at that position.
  using ColRowXFLookup = std::function<std::uint16_t(int col, int row)>;

  TApplyFormat(TCellFormats& xf_table, TCellStorage& cells);
  ~TApplyFormat();

  TApplyFormat(const TApplyFormat&) = delete;
  TApplyFormat& operator=(const TApplyFormat&) = delete;

  TCellFormats& XFTable() const { return *xf_table_; }
  TCellStorage& Cells() const { return *cells_; }
  // Owned; not in the table's list.
  TCellFormat& Format() const { return *format_; }

  void SetGetColRowXF(ColRowXFLookup lookup) { get_col_row_xf_ = std::move(lookup); }
  // XF 15 until the sheet sets its lookup.
  std::uint16_t GetColRowXF(int col, int row) const;

 private:
  TCellFormats* xf_table_;
  TCellStorage* cells_;
  std::unique_ptr<TCellFormat> format_;
  ColRowXFLookup get_col_row_xf_;
};

}  // namespace xls
