/*
 * Builds, copies and frees the cells of a sheet so that the uses they count stay balanced. A
 * constructor passes key and XF index down to TFormattedObject, and TCell's destructor gives the
 * XF use back. The Clone methods go through the same constructors, so a copy counts its own XF use
 * and, for formulas, owns its own byte blocks. String cells also hold a use of a shared string
 * entry, which their destructor releases.
 */
#include "workbook/Cell2.h"

#include <algorithm>
#include <limits>
#include <string>

#include "biff/SST2.h"
#include "workbook/Exception.h"

namespace xls {

namespace {

std::unique_ptr<std::uint8_t[]> CopyBytes(std::span<const std::uint8_t> bytes,
                                          std::uint32_t& length) {
  // Lengths are kept in 32 bits, so a longer span is refused instead of being cut. An empty span
  // gives length 0 and a block that is not null.
  if (bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
    throw Exception("Formula data of " + std::to_string(bytes.size()) + " bytes is too long");
  }
  length = static_cast<std::uint32_t>(bytes.size());
  auto block = std::make_unique<std::uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), block.get());
  return block;
}

// Refuses the key before the base counts a use of the record.
std::uint16_t CheckedKey(std::uint32_t key, std::uint16_t xf_index) {
  CheckCellKey(key);
  return xf_index;
}

}  // namespace

// Expects at least one bad value: a column in range means that the row is blamed. When both are
// bad, only the column is named.
void RaiseInvalidCellPosition(int col, int row) {
  if (col < 0 || col > 255) {
    throw Exception("Invalid column " + std::to_string(col) + " (columns are 0 to 255)");
  }
  throw Exception("Invalid row " + std::to_string(row) + " (rows are 0 to 65535)");
}

// The row is the key without its low 8 bits: key 16777216 (0x1000000) is reported as row 65536.
void RaiseInvalidCellKey(std::uint32_t key) {
  throw Exception("Invalid cell key " + std::to_string(key) + " (row " + std::to_string(key >> 8) +
                  " is above 65535)");
}

TCell::TCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index)
    : TFormattedObject(xf_table, CheckedKey(key, xf_index)), key_(key) {}

TCell::~TCell() { ReleaseXF(); }

std::unique_ptr<TCell> TBlankCell::Clone() const {
  return std::make_unique<TBlankCell>(Key(), XFTable(), XFIndex());
}

std::unique_ptr<TCell> TIntegerCell::Clone() const {
  return std::make_unique<TIntegerCell>(Key(), XFTable(), XFIndex(), value_);
}

std::unique_ptr<TCell> TFloatCell::Clone() const {
  return std::make_unique<TFloatCell>(Key(), XFTable(), XFIndex(), value_);
}

// The function try block also covers the base constructor, so a refused key still gives back the
// caller's use of the entry. The destructor cannot do that, as it does not run for a cell that was
// never completed. The exception is raised again when the handler ends.
TStringCell::TStringCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index,
                         TSSTEntry& entry) try
    : TCell(key, xf_table, xf_index), entry_(&entry) {
} catch (...) {
  TSST2::Release(entry);
}

std::unique_ptr<TCell> TStringCell::Clone() const {
  auto copy = std::make_unique<TStringCell>(Key(), XFTable(), XFIndex(), *entry_);
  TSST2::AddRef(*entry_);
  return copy;
}

TStringCell::~TStringCell() { TSST2::Release(*entry_); }

std::unique_ptr<TCell> TBooleanCell::Clone() const {
  return std::make_unique<TBooleanCell>(Key(), XFTable(), XFIndex(), value_);
}

std::unique_ptr<TCell> TErrorCell::Clone() const {
  return std::make_unique<TErrorCell>(Key(), XFTable(), XFIndex(), value_);
}

// CopyBytes stores the length in tokens_length_ while tokens_ is being initialized. tokens_length_
// is declared after tokens_, so giving it an initializer would overwrite that length.
// array_length_ below depends on the same rule.
TFormulaCell::TFormulaCell(std::uint32_t key, TCellFormats& xf_table, std::uint16_t xf_index,
                           std::span<const std::uint8_t> tokens)
    : TCell(key, xf_table, xf_index), tokens_(CopyBytes(tokens, tokens_length_)) {}

TArrayFormulaCell::TArrayFormulaCell(std::uint32_t key, TCellFormats& xf_table,
                                     std::uint16_t xf_index, std::span<const std::uint8_t> tokens,
                                     std::span<const std::uint8_t> array_data)
    : TFormulaCell(key, xf_table, xf_index, tokens),
      array_data_(CopyBytes(array_data, array_length_)) {}

std::unique_ptr<TCell> TArrayFormulaCell::Clone() const {
  auto copy =
      std::make_unique<TArrayFormulaCell>(Key(), XFTable(), XFIndex(), Tokens(), ArrayData());
  copy->CopyReadFields(*this);
  copy->result_ = result_;
  return copy;
}

}  // namespace xls
