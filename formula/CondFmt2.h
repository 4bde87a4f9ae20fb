// The conditional formats of one worksheet (BIFF8 only):
// TConditionalFormats owns its formats, in file order, and frees them with
// itself; the sheet owns the collection and empties it on Clear. A format
// owns its three conditions and its areas; a condition owns its font, border
// and fill blocks. References stay valid until the format is deleted or the
// collection cleared.
//
// A condition read from a file is written back as it was read while nothing
// of it changes, and always written, whatever its blocks say; a condition
// made through the API is written only once it changes a format attribute
// (IsActive). A CF record that holds other blocks than font, border and fill,
// or whose parts do not add up to its length, is kept as read inside its
// format (KeptAsRead) and written back byte for byte. The formulas are text
// relative to the top-left cell of the format's first area. A CONDFMT whose
// CF records cannot all be read is kept as read, with them.
//
// Errors (xls::Exception): "Bad number of CF records." and "Excpected record
// missing: CF" while reading (the reader keeps the records as read);
// "Conditional formats can only be added to Excel 97 workbooks"; the
// encoder's errors from the formula setters and, from them too, "Conditional
// format formula takes no 3D reference" and "Conditional format formula takes
// no external name" (the formula is left as it was in each case);
// "Conditional format record too long".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formula/SheetRules2.h"
#include "workbook/BIFFRecs2.h"
#include "workbook/CellAreas2.h"
#include "workbook/CellFormats2.h"
#include "workbook/MoveCopy2.h"
#include "workbook/XLSFonts2.h"

namespace xls {

class TSheet;
class TXLSReader;
class TXLSStream;
class TConditionalFormat;
class TConditionalFormats;

enum class TConditionOperator : std::uint8_t {
  coNoComparision = 0,
  coBetween = 1,
  coNotBetween = 2,
  coEqual = 3,
  coNotEqual = 4,
  coGreater = 5,
  coLess = 6,
  coGreateEqual = 7,
  coLessEqual = 8,
};

// The font block (118 bytes) and whether it is set. Setters other than
// Height20 do nothing for the value the getter gives already.
class TCondFmtFont {
 public:
  TCondFmtFont();
  std::uint32_t Height20() const;
  // 0 unsets the whole block.
  void SetHeight20(std::uint32_t value);
  TXFontStyles FontStyle() const;
  void SetFontStyle(TXFontStyles value);
  TXSubSuperscript Escapment() const;
  void SetEscapment(TXSubSuperscript value);
  TXUnderline Underline() const;
  void SetUnderline(TXUnderline value);
  TExcelColor Color() const;
  void SetColor(TExcelColor value);
  bool IsSet() const { return set_; }
  std::span<const std::uint8_t> Block() const { return block_; }
  void Load(std::span<const std::uint8_t> block);
  bool operator==(const TCondFmtFont&) const = default;

 private:
  std::array<std::uint8_t, 118> block_{};
  bool set_ = false;
};

// The border block (8 bytes) and which sides are set.
class TCondFmtBorder {
 public:
  enum Side : std::uint8_t { Left, Right, Top, Bottom };
  TCondFmtBorder();
  TCellBorderStyle Style(Side side) const;
  void SetStyle(Side side, TCellBorderStyle value);
  TExcelColor Color(Side side) const;
  void SetColor(Side side, TExcelColor value);
  bool SideSet(Side side) const { return sides_[side]; }
  bool AnySet() const { return sides_[0] || sides_[1] || sides_[2] || sides_[3]; }
  std::span<const std::uint8_t> Block() const { return block_; }
  // Sides whose not-modified bits (10 + side) of Flags are clear are set.
  void Load(std::span<const std::uint8_t> block, std::uint32_t flags);
  bool operator==(const TCondFmtBorder&) const = default;

 private:
  std::array<std::uint8_t, 8> block_{};
  std::array<bool, 4> sides_{};
};

// The fill block (4 bytes) and which parts are set.
class TCondFmtPattern {
 public:
  enum Part : std::uint8_t { Pattern, ForeColorPart, BackColorPart };
  TExcelFillPattern FillPattern() const;
  void SetFillPattern(TExcelFillPattern value);
  TExcelColor ForeColor() const;
  void SetForeColor(TExcelColor value);
  TExcelColor BackColor() const;
  void SetBackColor(TExcelColor value);
  bool PartSet(Part part) const { return parts_[part]; }
  bool AnySet() const { return parts_[0] || parts_[1] || parts_[2]; }
  std::span<const std::uint8_t> Block() const { return block_; }
  // Parts whose not-modified bits (16 + part) of Flags are clear are set.
  void Load(std::span<const std::uint8_t> block, std::uint32_t flags);
  bool operator==(const TCondFmtPattern&) const = default;

 private:
  std::array<std::uint8_t, 4> block_{};
  std::array<bool, 3> parts_{};
};

// One condition: the CF record's head, its formulas and its blocks.
class TCondFmtData {
 public:
  explicit TCondFmtData(TConditionalFormat& owner);

  bool CompareCell() const { return state_.Head[0] == 1; }
  void SetCompareCell(bool value) { state_.Head[0] = value ? 1 : 2; }
  TConditionOperator CompOperator() const {
    return static_cast<TConditionOperator>(state_.Head[1]);
  }
  void SetCompOperator(TConditionOperator value) {
    state_.Head[1] = static_cast<std::uint8_t>(value);
  }
  std::u16string Formula1() const;
  std::u16string Formula2() const;
  // An empty text removes the formula. A formula holds no 3D reference and
  // no external name.
  void SetFormula1(std::u16string_view text);
  void SetFormula2(std::u16string_view text);
  std::span<const std::uint8_t> Tokens1() const { return state_.Formula1; }
  std::span<const std::uint8_t> Tokens2() const { return state_.Formula2; }

  TCondFmtFont& FmtFont() { return state_.Font; }
  TCondFmtBorder& FmtBorder() { return state_.Border; }
  TCondFmtPattern& FmtPattern() { return state_.Pattern; }
  // The CF flags of the head.
  std::uint32_t Flags() const;

  bool IsActive() const {
    return state_.Font.IsSet() || state_.Border.AnySet() || state_.Pattern.AnySet();
  }
  bool KeptAsRead() const { return !raw_.empty(); }
  bool ReadFromFile() const { return fromFile_; }
  // Whether WriteRecord writes it: read from a file, or active.
  bool Written() const { return ReadFromFile() || IsActive(); }

  // Copies the head, the formulas and the blocks, and whether they came
  // from a file; the copy is rebuilt from them when written.
  void Assign(const TCondFmtData& source);

  // One CF body, checked whole before anything is kept.
  void ReadBody(std::span<const std::uint8_t> body);
  void WriteRecord(TXLSStream& stream) const;

 private:
  struct TState {
    std::array<std::uint8_t, 12> Head{};
    std::vector<std::uint8_t> Formula1;
    std::vector<std::uint8_t> Formula2;
    // Tokens from the encoder, with absolute rows and columns: made relative
    // to the first area's top-left cell when written.
    bool Encoded1 = false;
    bool Encoded2 = false;
    TCondFmtFont Font;
    TCondFmtBorder Border;
    TCondFmtPattern Pattern;
    bool operator==(const TState&) const = default;
  };
  std::u16string Decode(const std::vector<std::uint8_t>& tokens) const;
  void Encode(std::u16string_view text, std::vector<std::uint8_t>& tokens, bool& encoded);
  std::vector<std::uint8_t> BuildBody() const;

  TConditionalFormat& owner_;
  TState state_;
  // What was read, and its record: written back while the state is the same.
  std::optional<TState> asRead_;
  std::vector<std::uint8_t> original_;
  std::vector<std::uint8_t> raw_;
  bool fromFile_ = false;
};

class TConditionalFormat : public TAreaRule {
 public:
  explicit TConditionalFormat(TConditionalFormats& owner);

  TConditionalFormats& Owner() const { return owner_; }
  TCondFmtData& Condition1() { return *conditions_[0]; }
  TCondFmtData& Condition2() { return *conditions_[1]; }
  TCondFmtData& Condition3() { return *conditions_[2]; }
  TCondFmtData& Condition(int index) { return *conditions_.at(static_cast<std::size_t>(index)); }
  // The conditions WriteRecords writes.
  int ActiveCount() const;

  void Assign(const TConditionalFormat& source);

  // For the reader: the CONDFMT word at offset 2 (the rule id newer records
  // refer to), kept as read; 1 in a new format.
  void SetHeadWord(std::uint16_t value) { headWord_ = value; }
  // CONDFMT and its CF records; nothing without areas or conditions to write.
  void WriteRecords(TXLSStream& stream) const;

 private:
  TConditionalFormats& owner_;
  std::array<std::unique_ptr<TCondFmtData>, 3> conditions_;
  std::uint16_t headWord_ = 1;
};

class TConditionalFormats : public TCollectionMoveCopy {
 public:
  explicit TConditionalFormats(TSheet& sheet) : sheet_(sheet) {}

  TSheet& Sheet() const { return sheet_; }
  // A format with three empty conditions and no areas.
  TConditionalFormat& Add();
  TConditionalFormat& GetItem(int index) const {
    return static_cast<TConditionalFormat&>(TCollectionMoveCopy::GetItem(index));
  }
  void Clear() {
    TCollectionMoveCopy::Clear();
    marked_ = false;
  }

  TConditionalFormat& Adopt(std::unique_ptr<TConditionalFormat> item);
  // Whether the sheet's records hold the formats' mark; set by the reader
  // when it places it.
  bool& Marked() { return marked_; }
  void WriteRecords(TXLSStream& stream) const;

 private:
  TSheet& sheet_;
  bool marked_ = false;
};

// The CONDFMT handler (BIFF8 worksheets; other versions keep it as read):
// reads the CF records its count announces.
void ReadConditionalFormat(TXLSReader& r);

}  // namespace xls
