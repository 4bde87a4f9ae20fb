// A sheet's row records: one TXLSRow per ROW record read, each a formatted
// object with its own cell format, height word and option word, written back
// as ROW records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "workbook/FormattedObj2.h"

namespace xls {

class TXLSReader;

// The 16-byte ROW body: row, first column, last column + 1, height word,
// two reserved words, options, XF index.
inline constexpr std::size_t kRowRecordSize = 16;
using RowBody = std::array<std::uint8_t, kRowRecordSize>;

// ROW option bit: the row has its own XF (in bits 0-11 of offset 14).
inline constexpr std::uint16_t kRowOwnXF = 0x0080;
inline constexpr std::uint16_t kRowXFMask = 0x0FFF;

class TXLSRow : public TFormattedObjectNotify {
 public:
  // All fields 0, except Options 0x80 when the XF index is not 15.
  TXLSRow(TCellFormats& xf_table, std::uint16_t xf_index, ChangeHandler on_change);

  std::int32_t GetIndex() const override { return row_; }

  std::uint16_t Row() const { return row_; }
  void SetRow(std::uint16_t row) { row_ = row; }
  // First column with a cell, as in the ROW record.
  std::uint16_t FirstCol() const { return first_col_; }
  void SetFirstCol(std::uint16_t col) { first_col_ = col; }
  // One past the last column with a cell, as in the ROW record.
  std::uint16_t LastCol() const { return last_col_; }
  void SetLastCol(std::uint16_t col) { last_col_ = col; }
  // Bits 0-14 the height in twentieths of a point; bit 15 the default height.
  std::uint16_t Height() const { return height_; }
  void SetHeight(std::uint16_t height) { height_ = height; }
  // The ROW record's option word, carried as a whole.
  std::uint16_t Options() const { return options_; }
  void SetOptions(std::uint16_t options) { options_ = options; }
  // Bits 12-15 of the XF word (extra space above or below, phonetic), carried
  // from reading to writing.
  std::uint16_t XFWordFlags() const { return xf_word_flags_; }
  void SetXFWordFlags(std::uint16_t word) { xf_word_flags_ = word & ~kRowXFMask; }

 private:
  std::uint16_t row_ = 0;
  std::uint16_t first_col_ = 0;
  std::uint16_t last_col_ = 0;
  std::uint16_t height_ = 0;
  std::uint16_t options_ = 0;
  std::uint16_t xf_word_flags_ = 0;
};

// Owns its rows, kept in file order while reading and in ascending row order
// after Sort(). The XF table must outlive the container.
class TXLSRows {
 public:
  explicit TXLSRows(TCellFormats& xf_table);
  ~TXLSRows() = default;

  TXLSRows(const TXLSRows&) = delete;
  TXLSRows& operator=(const TXLSRows&) = delete;

  TCellFormats& XFTable() const { return *xf_table_; }

  // The handler handed to every row created from now on.
  void SetOnChange(TFormattedObjectNotify::ChangeHandler on_change) {
    on_change_ = std::move(on_change);
  }

  // Reader: appends the row of a ROW body. Throws xls::Exception for a body
  // shorter than 16 bytes.
  void AddRowRecord(std::span<const std::uint8_t> body);

  // Sorts by row number; searches are exact only afterwards.
  void Sort();

  // Binary search: the position of `row` or -1 (also for a row outside 0 to
  // 65535 or an empty list).
  int IndexOfRow(std::int64_t row) const;
  TXLSRow* Find(std::int64_t row) const;

  int Count() const { return static_cast<int>(rows_.size()); }
  // Throws "List index out of bounds (%d)" for a position outside the list.
  TXLSRow& GetItem(int position) const;

  // Writer: the ROW body of the row at `position`. Bit 7 of the options
  // follows the XF (cleared on XF 15).
  RowBody GetRowRecord(int position) const;

  void Clear() { rows_.clear(); }

 private:
  TCellFormats* xf_table_;
  TFormattedObjectNotify::ChangeHandler on_change_;
  std::vector<std::unique_ptr<TXLSRow>> rows_;
};

// The ROW handler: places IR_CELLS, then AddRowRecord with the body; the
// cell writer writes the rows' bodies (GetRowRecord) among their cells.
void ReadRow(TXLSReader& r);

}  // namespace xls
