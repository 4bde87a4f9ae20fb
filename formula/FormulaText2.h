// The pieces of formula text that the decoder writes and the encoder reads:
// the engine's list and decimal separators, numbers, cell and area texts and
// sheet-name prefixes.
//
// Numbers never go through the process locale: they are printed and parsed
// with std::to_chars / std::from_chars, and the decimal separator is swapped
// in by hand. The separators are one process-wide setting of the GUI thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xls {

// The list separator stands between function arguments and array elements;
// the decimal separator inside numbers. The union operator is always ",".
struct TFormulaSeparators {
  char16_t List = u',';
  char16_t Decimal = u'.';
  char16_t ArrayRow = u';';  // between the rows of an array constant
};
const TFormulaSeparators& FormulaSeparators();
void SetFormulaSeparators(const TFormulaSeparators& separators);

// The general-format text of a number with at most 15 significant digits, as
// spreadsheets show numbers in formulas: positional ("0.0001", "70000") while
// that takes at most 20 characters, else scientific ("1E+20", "1.5E-05").
// Non-finite values (only hostile files hold them) give "#NUM!".
void AppendFormulaNumber(std::u16string& out, double value, char16_t decimal);
std::u16string FormulaNumberText(double value, char16_t decimal = FormulaSeparators().Decimal);

// Parses a whole number text: digits with one optional decimal separator and
// an optional exponent ("1E-5", "2.5e+3"); no sign, no blanks. False when
// Text is not such a number or does not fit a double.
bool ParseFormulaNumber(std::u16string_view text, char16_t decimal, double& value);

// A1 text of a cell (0-based; "$" before each absolute part). Columns above
// 255 (only damaged files hold them) get further letters.
void AppendCellText(std::u16string& out, int col, int row, bool absCol, bool absRow);

// A letter of a name or sheet name in any script.
bool IsFormulaLetter(char16_t c);

// A sheet name as a formula writes it before "!": quoted with its apostrophes
// doubled unless it is a plain name (letters, digits, "_" and ".", not
// starting with a digit or "." and not reading as a cell or a Boolean).
std::u16string QuotedSheetName(std::u16string_view name);
// "Name!" or, for a range of sheets, "First:Last!", quoted as one when either
// needs it.
std::u16string SheetPrefixText(std::u16string_view first, std::u16string_view last);

}  // namespace xls
