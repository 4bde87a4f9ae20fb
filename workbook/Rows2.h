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

// The rows of a sheet, kept in file order while reading and in ascending row
// order after Sort(). Rows are stored as values: 16 bytes each (the ROW
// fields and the stable handle of the row's XF record, TCellFormat::Handle),
// in blocks of 128 from the cell pool, so that reading a ROW record allocates
// nothing of its own and a sheet's rows go away block by block.
//
// Objects on demand: Find and GetItem hand out a TXLSRow made from the row's
// value then (its XF use handed over from the value), held by the container
// from then on until Clear; its fields are the row's from then on, so what it
// is changed to is what the lookups and GetRowRecord see. The other lookups
// (RowAt, XFIndexOfRow, GetRowRecord) make no object.
//
// XF uses: a row holds one use of a user record from its creation on, value
// or object, and gives none back when it goes (as every column and row).
// The XF table must outlive the container.
//
// Throws: AddRowRecord raises the byte view's error for a body shorter than 16
// bytes and the XF table's "List index out of bounds (15)" when the row's
// record is missing and so is record 15; GetItem and GetRowRecord raise "List
// index out of bounds (%d)" for a position outside the list.
class TXLSRows {
 public:
  explicit TXLSRows(TCellFormats& xf_table);
  ~TXLSRows();

  TXLSRows(const TXLSRows&) = delete;
  TXLSRows& operator=(const TXLSRows&) = delete;

  TCellFormats& XFTable() const { return *xf_table_; }

  // The handler handed to every row object made from now on.
  void SetOnChange(TFormattedObjectNotify::ChangeHandler on_change) {
    on_change_ = std::move(on_change);
  }

  // Reader: appends the row of a ROW body.
  void AddRowRecord(std::span<const std::uint8_t> body);

  // Sorts by row number, rows of the same number in list order; rows already
  // in order are left as they are. Searches are exact only afterwards.
  void Sort();

  // Binary search: the position of `row` or -1 (also for a row outside 0 to
  // 65535 or an empty list).
  int IndexOfRow(std::int64_t row) const;
  // The row object (made now if the row is a value), or nullptr.
  TXLSRow* Find(std::int64_t row);
  // The XF index of row `row`, or -1 when it has no ROW record; no object made.
  int XFIndexOfRow(std::int64_t row) const;

  int Count() const { return count_; }
  // The row object at a list position, made now if the row is a value.
  TXLSRow& GetItem(int position);
  // The row number at a position inside the list; no object made.
  std::uint16_t RowAt(int position) const {
    const Slot& s = At(position);
    return s.xf == kNoHandle ? ObjectOf(s).Row() : s.row;
  }

  // Writer: the ROW body of the row at `position`. Bit 7 of the options
  // follows the XF: set for an XF other than 15, and on XF 15 as read.
  RowBody GetRowRecord(int position) const;

  void Clear() noexcept;

 private:
  // A row's value; xf is kNoHandle once the row is an object, whose position
  // in objects_ first_col and last_col then hold.
  struct Slot {
    std::uint16_t row;
    std::uint16_t first_col;
    std::uint16_t last_col;
    std::uint16_t height;
    std::uint16_t options;
    std::uint16_t xf_flags;    // bits 12-15 of the XF word
    std::uint16_t xf;          // the record's handle
    std::uint16_t read_flags;  // kReadOwnXF15
  };
  // The row was read with bit 7 and XF 15: a row formatted with the Normal
  // cell format, written so again while its XF stays 15.
  static constexpr std::uint16_t kReadOwnXF15 = 0x0001;
  static_assert(sizeof(Slot) == 16);
  static constexpr int kBlockShift = 7;
  static constexpr int kBlockSlots = 1 << kBlockShift;

  const Slot& At(int position) const {
    return blocks_[static_cast<std::size_t>(position) >> kBlockShift]
                  [static_cast<std::size_t>(position) & (kBlockSlots - 1)];
  }
  Slot& At(int position) {
    return blocks_[static_cast<std::size_t>(position) >> kBlockShift]
                  [static_cast<std::size_t>(position) & (kBlockSlots - 1)];
  }
  static std::size_t ObjectIndex(const Slot& s) {
    return static_cast<std::size_t>(s.first_col) | (static_cast<std::size_t>(s.last_col) << 16);
  }
  TXLSRow& ObjectOf(const Slot& s) const { return *objects_[ObjectIndex(s)]; }
  // Checks the position against the list.
  void CheckPosition(int position) const;
  Slot& Append();
  TXLSRow& Materialize(Slot& s);

  TCellFormats* xf_table_;
  TFormattedObjectNotify::ChangeHandler on_change_;
  std::vector<Slot*> blocks_;
  int count_ = 0;
  // The rows from the first on that were read in ascending order, and the
  // row read last.
  int ordered_ = 0;
  std::uint16_t last_read_ = 0;
  std::vector<std::unique_ptr<TXLSRow>> objects_;
};

// The ROW handler: places IR_CELLS, then AddRowRecord with the body; the
// cell writer writes the rows' bodies (GetRowRecord) among their cells.
void ReadRow(TXLSReader& r);

}  // namespace xls
