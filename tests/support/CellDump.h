// The canonical text of a workbook's cells, shared by xlsdump (whose output
// the tests compare with outside readers) and the tests that compare a book
// with its copy.
//
//   #sheet<TAB>NAME
//   NAME<TAB>ROW<TAB>COL<TAB>TYPE<TAB>VALUE
//
// for every non-blank cell in row-major order (rows and columns from 0). TYPE
// is n (numbers, dates as serial numbers), s (texts), b (TRUE/FALSE) or e (the
// error text); a formula shows its cached result. Other forms (TDump) show a
// formula cell as TYPE f and its formula text (no leading "="), or add blank
// cells, cell formats, type codes and formula tokens.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "biff/SST2.h"
#include "formula/FormulaHandler2.h"
#include "workbook/Cell2.h"
#include "workbook/CellStorage2.h"
#include "workbook/CodePage.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls::support {

inline std::string Escape(std::u16string_view text) {
  std::string out;
  for (char c : xls::Utf16ToUtf8(text)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The shortest decimal that reads back to the same double: positional for
// 1e-6 <= |x| < 1e21, else d.ddde-X or d.ddde+X with no leading zeros in the
// exponent (1e-7, 1.5e+300); -0 prints 0. A value that is no number (a file
// may hold one) prints as nan, inf or -inf.
inline std::string Number(double x) {
  if (x == 0) return "0";
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  const std::size_t e = sci.find('e');
  std::string mant = sci.substr(0, e);
  const int exp = std::atoi(sci.c_str() + e + 1);
  std::string sign;
  if (mant[0] == '-') {
    sign = "-";
    mant.erase(0, 1);
  }
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  const double ax = x < 0 ? -x : x;
  if (ax >= 1e-6 && ax < 1e21) {
    const int point = exp + 1;  // digits before the decimal point
    std::string s;
    if (point <= 0) {
      s = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
      s = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
      s = digits.substr(0, static_cast<std::size_t>(point)) + "." +
          digits.substr(static_cast<std::size_t>(point));
    }
    return sign + s;
  }
  std::string s = digits.substr(0, 1);
  if (digits.size() > 1) s.append(".").append(digits, 1);
  char ebuf[16];
  std::snprintf(ebuf, sizeof ebuf, "e%c%d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
  return sign + s + ebuf;
}

inline std::string ErrorText(xls::TCellError e) {
  return xls::Utf16ToUtf8(xls::ErrorCodeToText(xls::CellErrorToErrorCode(e)));
}

// TYPE<TAB>VALUE of a cell, or "" for a blank one. Formula cells come as
// objects.
inline std::string Value(const xls::TCellValue& v) {
  using namespace xls;
  switch (v.Type) {
    case kCellTypeInteger:
      return "n\t" + Number(v.Integer);
    case kCellTypeFloat:
      return "n\t" + Number(v.Float);
    case kCellTypeString:
      return "s\t" + Escape(v.Entry->Text());
    case kCellTypeBoolean:
      return std::string("b\t") + (v.Boolean ? "TRUE" : "FALSE");
    case kCellTypeError:
      return "e\t" + ErrorText(v.Error);
    default:
      break;
  }
  if (v.Object == nullptr) return {};
  TCell& cell = *v.Object;
  switch (v.Type) {
    case kCellTypeNumberFormula:
      return "n\t" + Number(static_cast<TNumberFormulaCell&>(cell).Result());
    case kCellTypeStringFormula:
      return "s\t" + Escape(static_cast<TStringFormulaCell&>(cell).Result());
    case kCellTypeBooleanFormula:
      return std::string("b\t") +
             (static_cast<TBooleanFormulaCell&>(cell).Result() ? "TRUE" : "FALSE");
    case kCellTypeErrorFormula:
      return "e\t" + ErrorText(static_cast<TErrorFormulaCell&>(cell).Result());
    case kCellTypeArrayFormula:
      return "n\t" + Number(static_cast<TArrayFormulaCell&>(cell).Result());
    default:
      return {};
  }
}

// How much of each cell the dump shows.
enum class TDump : std::uint8_t {
  dValues,    // the form above
  dFormulas,  // the form above, a formula cell as f and its text
  dFormats,   // every cell, blanks too, with its cell format index
  dCells,     // and its type code and a formula's tokens
};

// The form above for every sheet of `book`.
inline std::string DumpCells(TXLSWorkbook& book, TDump dump = TDump::dValues) {
  std::string out;
  for (int i = 0; i < book.Sheets().Count(); ++i) {
    TSheet& sheet = book.Sheets()[i];
    const std::string name = Escape(sheet.GetName());
    out += "#sheet\t" + name + "\n";
    sheet.Cells().ForEachValue([&](const TCellValue& cell) {
      const auto* formula = dynamic_cast<const TFormulaCell*>(cell.Object);
      const bool withBlanks = dump == TDump::dFormats || dump == TDump::dCells;
      const std::string value =
          dump == TDump::dFormulas && formula != nullptr
              ? "f\t" + Escape(book.FormulaHandler().DecodeCellFormula(*formula, i))
              : Value(cell);
      if (value.empty() && !withBlanks) return;
      out += name + "\t" + std::to_string(cell.Row()) + "\t" + std::to_string(cell.Col()) + "\t" +
             value;
      if (withBlanks) out += "\txf " + std::to_string(cell.XFIndex);
      if (dump == TDump::dCells) {
        out += " type " + std::to_string(cell.Type);
        if (formula != nullptr) {
          out += " tokens";
          char hex[4];
          for (std::uint8_t b : formula->Tokens()) {
            std::snprintf(hex, sizeof hex, " %02X", b);
            out += hex;
          }
        }
      }
      out += "\n";
    });
  }
  return out;
}

}  // namespace xls::support
