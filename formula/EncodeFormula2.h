// Formula text (as a user types it, without the leading "=") to BIFF8 formula
// tokens.
//
// Operators bind as in every spreadsheet, loosest first: comparisons, "&",
// "+" and "-", "*" and "/", "^", "%", then the signs, then the reference
// operators union ",", intersection " " and range ":". A sign is unary only
// where it cannot be binary. Blanks around operands are allowed; those before
// an operand, an operator or a closing parenthesis are kept as space
// attributes. Function arguments are split at the list separator
// (FormulaSeparators()); an empty argument is a missing argument, and a call
// of a fixed-count function must have that many arguments.
// Whole columns ("A:B") and whole rows ("1:3") are areas over the full extent
// of the sheet.
//
// Defined names and the sheet part of 3D references are resolved through two
// events that the formula handler answers; names reach them as typed, upper-
// cased outside quotes, and must be compared without regard to case.
//
// Errors raise xls::Exception: "Error in formula %s\r" (the text as given)
// followed by one of the details "Invalid constant %s", "Invalid symbol %s",
// "Closing paranthese missing in function", "Invalid function name %s",
// "Missing quote characther in string %s", "Strings can have max 255
// characthers", "Unknown name %s", "Enclosing characther %s missing",
// "Invalid filename %s", "To many unary operators", "Nesting deeper than 255
// levels"; and, as they stand, "Formula buffer overflow." and "Vector
// constants not supported.". A failed Encode leaves the caller's buffer as it
// was and has asked no event to add anything.
//
// One encoder per formula handler; one call at a time (the events must not
// call back into Encode).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/BIFFRecs2.h"

namespace xls {

class TEncodeFormula {
 public:
  // Name -> the 0-based position of the defined name, negative when none.
  using TNameIndexEvent = std::function<void(std::u16string_view name, std::int32_t& index)>;
  // The book and sheet part of a 3D reference (Path and FileName empty for a
  // sheet of this workbook; Name set for a name after the sheet part). Index
  // is the sheet's index (or the 0-based position of the name: the external
  // name, or the defined name local to that sheet of this book), negative
  // when nothing is found. With Add false this is a lookup that must change
  // nothing: ExtSheetIndex is -1 when the EXTERNSHEET entry does not exist
  // yet. With Add true, called only once the whole formula has been encoded,
  // the entry is made where it is missing and its index given.
  using TExternSheetEvent = std::function<void(
      std::u16string_view path, std::u16string_view fileName, std::u16string_view sheetName,
      std::u16string_view name, bool add, std::int32_t& extSheetIndex, std::int32_t& index)>;

  TNameIndexEvent OnNameIndex;
  TExternSheetEvent OnExternSheet;
  // Set by the formula handler; the tokens are BIFF8 whatever it holds.
  TExcelVersion Version = TExcelVersion::xvExcel97;

  // Encodes Text into Buffer, whose size is the capacity; returns the number
  // of bytes written (0 for a text that is empty after trimming).
  std::size_t Encode(std::u16string_view text, std::span<std::uint8_t> buffer);

  // The sheet index of the last 3D cell or area reference of the last
  // Encode; -1 when it wrote none.
  std::int32_t LastSheetIndex() const { return lastSheetIndex_; }

  struct TPendingSheet {
    std::size_t Offset;  // of the EXTERNSHEET index in the tokens
    std::u16string Path, FileName, SheetName, Name;
  };

 private:
  std::int32_t lastSheetIndex_ = -1;
  // Kept between calls so that encoding many formulas allocates little.
  std::u16string work_;
  std::vector<std::uint8_t> out_;
  std::vector<TPendingSheet> pending_;
};

}  // namespace xls
