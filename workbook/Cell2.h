// The cells of a worksheet: blank, value (integer, float, string, boolean,
// error) and formula cells with their token bytes and cached result.
//
// A cell knows only its key (row * 256 + column) and its XF record. It holds
// one use of a user XF record from construction to destruction (a user record
// whose last use goes is deleted from the table). A formula cell owns its token
// copy, an array formula cell also its ARRAY body copy. A string cell holds one
// counted use of an entry of the workbook's shared string table and gives it
// back when freed, so that the table can leave out texts no cell shows any more.
//
// Lifetime: the XF table and the string table must outlive every cell on them;
// free the cells before clearing the string table.
// Memory: cells come from the small-object pool (workbook/CellPool.h) through
// the class's own operator new and delete, so std::unique_ptr<TCell> and its
// default deleter work as with any heap object.
// Cells are owned by their sheet's TCellStorage; Clone's result is owned by the
// caller.
//
// Throws: the constructors raise xls::Exception for a key outside the sheet
// (above 0xFFFFFF) before anything is counted, and CheckCellPosition /
// CheckedCellKey for a column outside 0..255 or a row outside 0..65535.
// Nothing else here raises.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "workbook/BIFFRecs2.h"
#include "workbook/CellPool.h"
#include "workbook/FormattedObj2.h"

namespace xls {

class TSSTEntry;

inline constexpr std::uint32_t kMaxCellKey = 0xFFFFFF;

// Raises a clear xls::Exception unless 0 <= col <= 255 and 0 <= row <= 65535,
// so that no key ever drops bits and lands on another cell.
// The checks are inline: every cell stored passes them.
[[noreturn]] void RaiseInvalidCellPosition(int col, int row);
inline void CheckCellPosition(int col, int row) {
  if (col < 0 || col > 255 || row < 0 || row > 65535) RaiseInvalidCellPosition(col, row);
}
inline std::uint32_t CheckedCellKey(int col, int row) {
  CheckCellPosition(col, row);
  return static_cast<std::uint32_t>(row) * 256u + static_cast<std::uint32_t>(col);
}
// Raises unless the key names a cell of the sheet (at most 0xFFFFFF).
[[noreturn]] void RaiseInvalidCellKey(std::uint32_t key);
inline void CheckCellKey(std::uint32_t key) {
  if (key > kMaxCellKey) RaiseInvalidCellKey(key);
}

// Cell type codes, as the cell-record writer selects record kinds by them.
// No class has 0 or 2.
inline constexpr std::uint8_t kCellTypeBlank = 1;
inline constexpr std::uint8_t kCellTypeInteger = 3;
inline constexpr std::uint8_t kCellTypeFloat = 4;
inline constexpr std::uint8_t kCellTypeString = 5;
inline constexpr std::uint8_t kCellTypeBoolean = 6;
inline constexpr std::uint8_t kCellTypeError = 7;
inline constexpr std::uint8_t kCellTypeNumberFormula = 8;
inline constexpr std::uint8_t kCellTypeStringFormula = 9;
inline constexpr std::uint8_t kCellTypeBooleanFormula = 10;
inline constexpr std::uint8_t kCellTypeErrorFormula = 11;
inline constexpr std::uint8_t kCellTypeArrayFormula = 12;

class TCell : public TFormattedObject {
 public:
  ~TCell() override;

  // The destructor is virtual: delete passes the size of the cell's own class.
  static void* operator new(std::size_t size) { return cellpool::Allocate(size); }
  static void operator delete(void* p, std::size_t size) noexcept { cellpool::Free(p, size); }

  std::uint32_t Key() const { return key_; }
  int Col() const { return static_cast<int>(key_ & 255); }
  int Row() const { return static_cast<int>(key_ >> 8); }

  virtual std::uint8_t CellType() const = 0;
  // Same class, key, XF record (with its own use), value and cached result.
  virtual std::unique_ptr<TCell> Clone() const = 0;

 protected:
  // An XF index at or above the table's count gives XF 15.
  TCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index);

 private:
  std::uint32_t key_;
};

class TBlankCell final : public TCell {
 public:
  TBlankCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index)
      : TCell(key, xf_table, xf_index) {}
  std::uint8_t CellType() const override { return kCellTypeBlank; }
  std::unique_ptr<TCell> Clone() const override;
};

class TIntegerCell final : public TCell {
 public:
  TIntegerCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index,
               std::int32_t value)
      : TCell(key, xf_table, xf_index), value_(value) {}
  std::int32_t Value() const { return value_; }
  std::uint8_t CellType() const override { return kCellTypeInteger; }
  std::unique_ptr<TCell> Clone() const override;

 private:
  std::int32_t value_;
};

class TFloatCell final : public TCell {
 public:
  TFloatCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index, double value)
      : TCell(key, xf_table, xf_index), value_(value) {}
  double Value() const { return value_; }
  std::uint8_t CellType() const override { return kCellTypeFloat; }
  std::unique_ptr<TCell> Clone() const override;

 private:
  double value_;
};

class TStringCell final : public TCell {
 public:
  // Takes over the use the caller has already counted on `entry`.
  // Takes over the use the caller has already counted on `entry`; gives it back
  // when construction fails.
  TStringCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index, TSSTEntry& entry);
  TSSTEntry& Entry() const { return *entry_; }
  ~TStringCell() override;
  std::uint8_t CellType() const override { return kCellTypeString; }
  // The copy refers to the same entry and counts one more use of it.
  std::unique_ptr<TCell> Clone() const override;

 private:
  TSSTEntry* entry_;
};

class TBooleanCell final : public TCell {
 public:
  TBooleanCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index, bool value)
      : TCell(key, xf_table, xf_index), value_(value) {}
  bool Value() const { return value_; }
  std::uint8_t CellType() const override { return kCellTypeBoolean; }
  std::unique_ptr<TCell> Clone() const override;

 private:
  bool value_;
};

// ceNone is accepted here and refused when written.
class TErrorCell final : public TCell {
 public:
  TErrorCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index, TCellError value)
      : TCell(key, xf_table, xf_index), value_(value) {}
  TCellError Value() const { return value_; }
  std::uint8_t CellType() const override { return kCellTypeError; }
  std::unique_ptr<TCell> Clone() const override;

 private:
  TCellError value_;
};

// The fields of a FORMULA record besides the cell's position, format and
// tokens, as a file held them: the 8 bytes of the cached result, the options
// and the 4 bytes after them. A formula read from a file is written back with
// them unchanged.
struct TFormulaRecordFields {
  std::array<std::uint8_t, 8> Result{};
  std::uint16_t Options = 0;
  std::uint32_t Reserved = 0;
  // The row and column fields of the record's tExp token, for a cell of a
  // shared formula: written again while the cell stays shared.
  std::array<std::uint8_t, 4> Exp{};
};

// A formula with its token bytes, kept in the layout of the file they came from.
// The cached result is set by the creator after construction.
class TFormulaCell : public TCell {
 public:
  std::span<const std::uint8_t> Tokens() const { return {tokens_.get(), tokens_length_}; }
  std::uint32_t TokensLength() const { return tokens_length_; }
  // How many of the last bytes of Tokens() are the data behind the tokens
  // (array constants), written after them but outside the token length.
  std::uint32_t ExtraLength() const { return extra_length_ <= tokens_length_ ? extra_length_ : 0; }
  void SetExtraLength(std::uint32_t length) { extra_length_ = length; }
  // The FORMULA option word as read (always calculate 0x0001, calculate on
  // load 0x0002 ...) without the shared-formula bit, which a copy keeps too;
  // kNoFileOptions for a formula never read, which the writer gives its
  // sheet's setting.
  static constexpr std::uint32_t kNoFileOptions = 0xFFFFFFFF;
  std::uint32_t FileOptions() const { return file_options_; }
  void SetFileOptions(std::uint32_t options) { file_options_ = options; }
  // Extra length and option word, from the formula this one copies.
  void CopyReadFields(const TFormulaCell& from) {
    extra_length_ = from.extra_length_;
    file_options_ = from.file_options_;
  }

  // The fields of the FORMULA record the cell was read from; null for a
  // formula made in the engine, a copy (Clone) included.
  const TFormulaRecordFields* RecordFields() const { return has_fields_ ? &fields_ : nullptr; }
  void SetRecordFields(const TFormulaRecordFields& fields) {
    fields_ = fields;
    has_fields_ = true;
  }
  // The 1-based position, in its sheet's list, of the shared formula whose
  // tokens (made the cell's own) the cell holds; 0 for none, also for a copy.
  std::uint32_t SharedFormula() const { return shared_formula_; }
  void SetSharedFormula(std::uint32_t position) { shared_formula_ = position; }

 protected:
  // Copies the token bytes into a block of exactly their length.
  TFormulaCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index,
               std::span<const std::uint8_t> tokens);

 private:
  std::unique_ptr<std::uint8_t[]> tokens_;
  std::uint32_t tokens_length_;
  std::uint32_t extra_length_ = 0;
  std::uint32_t file_options_ = kNoFileOptions;
  std::uint32_t shared_formula_ = 0;
  bool has_fields_ = false;
  TFormulaRecordFields fields_;
};

// The four formula cells whose cached result is one value.
template <typename R, std::uint8_t Code>
class TResultFormulaCell final : public TFormulaCell {
 public:
  TResultFormulaCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index,
                     std::span<const std::uint8_t> tokens)
      : TFormulaCell(key, xf_table, xf_index, tokens) {}
  const R& Result() const { return result_; }
  void SetResult(R result) { result_ = std::move(result); }
  std::uint8_t CellType() const override { return Code; }
  std::unique_ptr<TCell> Clone() const override {
    auto copy = std::make_unique<TResultFormulaCell>(Key(), XFTable(), XFIndex(), Tokens());
    copy->CopyReadFields(*this);
    copy->result_ = result_;
    return copy;
  }

 private:
  R result_{};
};

using TNumberFormulaCell = TResultFormulaCell<double, kCellTypeNumberFormula>;
using TStringFormulaCell = TResultFormulaCell<std::u16string, kCellTypeStringFormula>;
using TBooleanFormulaCell = TResultFormulaCell<bool, kCellTypeBooleanFormula>;
using TErrorFormulaCell = TResultFormulaCell<TCellError, kCellTypeErrorFormula>;

// An array formula: number result and the body of its ARRAY record. Not a
// TNumberFormulaCell.
class TArrayFormulaCell final : public TFormulaCell {
 public:
  TArrayFormulaCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index,
                    std::span<const std::uint8_t> tokens, std::span<const std::uint8_t> array_data);
  double Result() const { return result_; }
  void SetResult(double result) { result_ = result; }
  std::span<const std::uint8_t> ArrayData() const { return {array_data_.get(), array_length_}; }
  std::uint32_t ArrayLength() const { return array_length_; }
  std::uint8_t CellType() const override { return kCellTypeArrayFormula; }
  std::unique_ptr<TCell> Clone() const override;

 private:
  std::unique_ptr<std::uint8_t[]> array_data_;
  std::uint32_t array_length_;
  double result_ = 0;
};

}  // namespace xls
