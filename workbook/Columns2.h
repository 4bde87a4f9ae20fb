// A sheet's column records: up to one TXLSColumn per column 0 to 255, each a
// formatted object with its own cell format, width and outline flags, read
// from and written back as COLINFO records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "workbook/FormattedObj2.h"

namespace xls {

class TXLSReader;
class TXLSStream;

// The 12-byte COLINFO body: first column, last column, width, XF index,
// options, reserved.
inline constexpr std::size_t kColInfoSize = 12;
using ColInfoBody = std::array<std::uint8_t, kColInfoSize>;

// COLINFO option bits the model interprets; the other bits are carried as read.
inline constexpr std::uint16_t kColHidden = 0x0001;
inline constexpr std::uint16_t kColUserSet = 0x0002;
inline constexpr std::uint16_t kColOutlineMask = 0x0700;
inline constexpr std::uint16_t kColCollapsed = 0x1000;

class TXLSColumn : public TFormattedObjectNotify {
 public:
  inline static constexpr std::int32_t kDefaultWidth = 2500;

  // Throws xls::Exception for a column outside 0 to 255.
  TXLSColumn(int column, TCellFormats& xf_table, std::uint16_t xf_index, ChangeHandler on_change);

  std::int32_t GetIndex() const override { return column_; }
  std::uint8_t Column() const { return column_; }

  // In 1/256 of the width of the zero character.
  std::int32_t Width() const { return width_; }
  void SetWidth(std::int32_t width) { width_ = width; }
  bool Hidden() const { return hidden_; }
  void SetHidden(bool hidden) { hidden_ = hidden; }
  // 0 to 7; higher values keep their low three bits.
  std::uint8_t OutlineLevel() const { return outline_level_; }
  void SetOutlineLevel(std::uint8_t level) { outline_level_ = level & 7; }
  bool Collapsed() const { return collapsed_; }
  void SetCollapsed(bool collapsed) { collapsed_ = collapsed; }
  bool UserSet() const { return user_set_; }
  void SetUserSet(bool user_set) { user_set_ = user_set; }
  // Option bits of the record read that the model does not interpret (best
  // fit, phonetic, unused bits), written back unchanged.
  std::uint16_t OtherOptions() const { return other_options_; }
  void SetOtherOptions(std::uint16_t bits);

  // The option word as written: the interpreted bits plus the carried ones.
  std::uint16_t OptionWord() const;

  // Column 255 read from a COLINFO whose last column was 256 (LibreOffice
  // covers one column past the sheet's 256): its run is written back so.
  bool RunsPastLast() const { return runs_past_last_; }
  void SetRunsPastLast(bool v) { runs_past_last_ = v; }

 private:
  std::uint8_t column_;
  std::int32_t width_ = kDefaultWidth;
  bool hidden_ = false;
  std::uint8_t outline_level_ = 0;
  bool collapsed_ = false;
  bool user_set_ = false;
  std::uint16_t other_options_ = 0;
  bool runs_past_last_ = false;
};

// Owns its columns. The XF table must outlive the container.
class TXLSColumns {
 public:
  static constexpr int kCount = 256;

  explicit TXLSColumns(TCellFormats& xf_table);
  ~TXLSColumns() = default;

  TXLSColumns(const TXLSColumns&) = delete;
  TXLSColumns& operator=(const TXLSColumns&) = delete;

  TCellFormats& XFTable() const { return *xf_table_; }

  // The handler handed to every column created from now on.
  void SetOnChange(TFormattedObjectNotify::ChangeHandler on_change) {
    on_change_ = std::move(on_change);
  }

  // The column object or nullptr. Throws xls::Exception for a column outside
  // 0 to 255: such a column has no slot.
  TXLSColumn* GetItem(int column) const;

  // Reader: one column per column of the body's range (clipped to 255),
  // replacing columns already there; a range whose first column is above its
  // last, or above 255, adds nothing. Throws xls::Exception for a body shorter than 12 bytes.
  void SetColInfo(std::span<const std::uint8_t> body);

  // Writer: one body per run of equal adjacent columns, from column 0 up.
  std::vector<ColInfoBody> ColInfoRecords() const;
  // Writes ColInfoRecords() as COLINFO records.
  void WriteColInfo(TXLSStream& stream) const;

  static bool ValidRange(int first, int last) { return 0 <= first && first <= last && last <= 255; }
  // Frees the columns first to last; throws "Invalid columns" unless ValidRange.
  void ClearRange(int first, int last);
  void Clear() { ClearRange(0, kCount - 1); }

 private:
  TCellFormats* xf_table_;
  TFormattedObjectNotify::ChangeHandler on_change_;
  // Grown up to the last column given an object: most sheets have none.
  std::vector<std::unique_ptr<TXLSColumn>> columns_;
  TXLSColumn* At(int c) const {
    const auto i = static_cast<std::size_t>(c);
    return i < columns_.size() ? columns_[i].get() : nullptr;
  }
};

// The COLINFO handler: places IR_COLINFO, then SetColInfo with the body. The
// writer's case for IR_COLINFO is WriteColInfo.
void ReadColInfo(TXLSReader& r);

}  // namespace xls
