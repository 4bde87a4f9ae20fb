// The data validations of one worksheet (BIFF8 only): TDataValidations owns
// its validations, in file order, with the DVAL body read, and frees them
// with itself; the sheet owns the collection and empties it on Clear. A
// validation owns its areas. References stay valid until the item is deleted
// or the collection cleared.
//
// A validation read from a file keeps its option flags, its texts as they
// were stored and its formulas; until one of its typed settings changes it is
// written back with the flags as read, and texts still as read keep their
// bytes. Its options come from the flags read, so an edit keeps them. The
// formulas are text relative to the top-left cell of the first area. A list
// given as one quoted text ("a,b,c") is written as the format's explicit
// list: its items apart at NUL characters, flag bit 7 set; it reads back as
// the same text.
//
// A DVAL whose DV records cannot all be read is kept as read, with them, and
// the collection then takes no new validation.
//
// Errors (xls::Exception): "Excpected record missing: DV" and "Unhandled
// string in DV" while reading (the reader keeps the records as read);
// "Data validations can only be added to Excel 97 workbooks"; "Data
// validations kept as read take no new validation"; the encoder's errors from
// the expression setters (the formula is left as it was); from the setters,
// which then leave the validation as it was, "Validation title longer than 32
// characters", "Validation text longer than 255 characters", "Validation
// error text longer than 225 characters", "Validation formula takes no 3D
// reference" and "Validation formula takes no external name"; "Validation
// record too long" when a record would outgrow the largest record.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formula/SheetRules2.h"
#include "workbook/CellAreas2.h"
#include "workbook/EnumSet.h"
#include "workbook/MoveCopy2.h"

namespace xls {

class TSheet;
class TXLSReader;
class TXLSStream;
class TDataValidations;

enum class TValidationType : std::uint8_t {
  vtAny = 0,
  vtInteger = 1,
  vtNumber = 2,
  vtList = 3,
  vtDate = 4,
  vtTime = 5,
  vtTextLength = 6,
  vtCustom = 7,
};

enum class TValidationStyle : std::uint8_t { vsStop = 0, vsWarning = 1, vsInfo = 2 };

enum class TValidationOperator : std::uint8_t {
  vopBetween = 0,
  vopNotBetween = 1,
  vopEqual = 2,
  vopNotEqual = 3,
  vopGreater = 4,
  vopLess = 5,
  vopGreateEqual = 6,
  vopLessEqual = 7,
};

enum class TValidationOption : std::uint8_t {
  voAllowEmptyCells,
  voSupressDropDown,
  voShowPromptBox,
  voShowErrorBox,
};
using TValidationOptions = TEnumSet<TValidationOption>;

class TDataValidation : public TAreaRule {
 public:
  explicit TDataValidation(TDataValidations& owner) : owner_(owner) {}

  // The prompt's and the error box's titles and texts. The setters take at
  // most 32 characters for a title and 255 for a text, the most readers
  // accept; texts read from a file stay as they were.
  const std::u16string& InputTitle() const { return inputTitle_; }
  const std::u16string& ErrorTitle() const { return errorTitle_; }
  const std::u16string& InputMsg() const { return inputMsg_; }
  const std::u16string& ErrorMsg() const { return errorMsg_; }
  void SetInputTitle(std::u16string_view value);
  void SetErrorTitle(std::u16string_view value);
  void SetInputMsg(std::u16string_view value);
  void SetErrorMsg(std::u16string_view value);

  bool Changed() const { return changed_; }
  std::uint32_t Flags() const { return flags_; }
  TValidationType ValidationType() const { return type_; }
  void SetValidationType(TValidationType value);
  TValidationStyle ValidationStyle() const { return style_; }
  void SetValidationStyle(TValidationStyle value);
  TValidationOperator ValidationOperator() const { return operator_; }
  void SetValidationOperator(TValidationOperator value);
  TValidationOptions Options() const { return options_; }
  void SetOptions(TValidationOptions value);

  std::span<const std::uint8_t> Formula1() const { return formula1_; }
  std::span<const std::uint8_t> Formula2() const { return formula2_; }
  // A copy of the tokens; empty removes the formula. The formulas hold no 3D
  // reference and no external name, but for a list's first formula, which
  // may be one reference to another sheet and nothing else.
  void SetFormula1(std::span<const std::uint8_t> tokens);
  void SetFormula2(std::span<const std::uint8_t> tokens);
  // The formulas as text ("" for none).
  std::u16string Expression1() const;
  std::u16string Expression2() const;
  void SetExpression1(std::u16string_view text);
  void SetExpression2(std::u16string_view text);

  // Copies the flags, texts, formulas, type, style, operator and areas (not
  // the options) and marks the validation changed.
  void Assign(const TDataValidation& source);

  // One DV body, parsed whole before anything is kept.
  void ReadBody(std::span<const std::uint8_t> body);
  void WriteRecord(TXLSStream& stream) const;

 private:
  std::u16string Decode(const std::vector<std::uint8_t>& tokens, bool first) const;
  void Encode(std::u16string_view text, std::vector<std::uint8_t>& tokens, bool& encoded,
              bool first);
  std::uint32_t BuildFlags() const;

  // Raises unless Tokens may be the first (or second) formula of a
  // validation of Type.
  static void CheckFormula(std::span<const std::uint8_t> tokens, TValidationType type, bool first);

  TDataValidations& owner_;
  std::u16string inputTitle_;
  std::u16string errorTitle_;
  std::u16string inputMsg_;
  std::u16string errorMsg_;
  bool changed_ = false;
  std::uint32_t flags_ = 0;
  TValidationType type_ = TValidationType::vtAny;
  TValidationStyle style_ = TValidationStyle::vsStop;
  TValidationOperator operator_ = TValidationOperator::vopEqual;
  TValidationOptions options_{TValidationOption::voAllowEmptyCells,
                              TValidationOption::voShowPromptBox,
                              TValidationOption::voShowErrorBox};
  std::vector<std::uint8_t> formula1_;
  std::vector<std::uint8_t> formula2_;
  // Tokens from the encoder, with absolute rows and columns: made relative
  // to the first area's top-left cell when written.
  bool encoded1_ = false;
  bool encoded2_ = false;
  std::uint16_t reserved1_ = 0;
  std::uint16_t reserved2_ = 0;
  // Each text as read, with its bytes as stored (count, option byte and
  // characters), written back while the text is unchanged.
  std::array<std::u16string, 4> readTexts_;
  std::array<std::vector<std::uint8_t>, 4> readTextBytes_;
  bool read_ = false;
};

class TDataValidations : public TCollectionMoveCopy {
 public:
  explicit TDataValidations(TSheet& sheet) : sheet_(sheet) {}

  TSheet& Sheet() const { return sheet_; }
  TDataValidation& Add();
  TDataValidation& GetItem(int index) const {
    return static_cast<TDataValidation&>(TCollectionMoveCopy::GetItem(index));
  }
  // Removes the validations; the DVAL body read stays, but is written again
  // only with validations.
  void Clear() {
    TCollectionMoveCopy::Clear();
    headRead_ = false;
    marked_ = false;
    keptAsRead_ = false;
  }

  // --- For the reader ---
  TDataValidation& Adopt(std::unique_ptr<TDataValidation> item);
  // The DVAL body (18 bytes; a new collection's has the object id
  // 0xFFFFFFFF and nothing else).
  void SetHead(std::span<const std::uint8_t> body);
  bool HeadRead() const { return headRead_; }
  // Whether the sheet's records hold the validations' mark; set by the reader
  // when it places it.
  bool& Marked() { return marked_; }
  // The sheet's DVAL stays in its records as read: no validation is added.
  void SetKeptAsRead() { keptAsRead_ = true; }

  // DVAL with the count, then the DV records; nothing when there are none
  // (a DVAL read is written back even then).
  void WriteRecords(TXLSStream& stream) const;

 private:
  TSheet& sheet_;
  std::array<std::uint8_t, 18> head_{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  bool headRead_ = false;
  bool marked_ = false;
  bool keptAsRead_ = false;
};

// The DVAL handler (BIFF8 worksheets; other versions keep it as read): reads
// the DV records its count announces.
void ReadDataValidations(TXLSReader& r);

}  // namespace xls
