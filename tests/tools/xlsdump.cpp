// xlsdump FILE [--password PW] [--count]: reads FILE with the engine and prints
// its cells in the canonical dump form that tests compare with outside readers:
//   #sheet<TAB>NAME
//   NAME<TAB>ROW<TAB>COL<TAB>TYPE<TAB>VALUE
// for every non-blank cell in row-major order (rows and columns from 0). TYPE
// is n (numbers, dates as serial numbers), s (texts), b (TRUE/FALSE) or e (the
// error text); a formula shows its cached result. With --count it prints only
// each sheet's count of those cells, one line a sheet, having looked at every
// cell's value as the benchmark's reading does, so that a read can be timed on
// any book. Records the read kept as read because it could not parse them
// (the read log) are listed on stderr, one line each. On an error the
// engine's message goes to stderr and the exit status is 1.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "bench/TouchCells.h"
#include "biff/SST2.h"
#include "workbook/Cell2.h"
#include "workbook/CellStorage2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace {

std::string Escape(std::u16string_view text) {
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
// exponent (1e-7, 1.5e+300); -0 prints 0.
std::string Number(double x) {
  if (x == 0) return "0";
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

std::string ErrorText(xls::TCellError e) {
  return xls::Utf16ToUtf8(xls::ErrorCodeToText(xls::CellErrorToErrorCode(e)));
}

// TYPE<TAB>VALUE of a cell, or "" for a blank one. Formula cells come as
// objects.
std::string Value(const xls::TCellValue& v) {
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

// Where the counted values' total goes, so that their reading is not left out.
volatile double valueSink;

const char kUsage[] = "usage: xlsdump FILE [--password PW] [--count]\n";

}  // namespace

int main(int argc, char** argv) {
  std::string file, password;
  bool hasPassword = false;
  bool count = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--password" && i + 1 < argc) {
      password = argv[++i];
      hasPassword = true;
    } else if (arg == "--count") {
      count = true;
    } else if (file.empty()) {
      file = arg;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (file.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    book.SetFilename(xls::Utf8ToUtf16(file));
    if (hasPassword) {
      book.OnPassword = [&](xls::TXLSWorkbook&, std::u16string& pw) {
        pw = xls::Utf8ToUtf16(password);
      };
    }
    book.Read();
    for (const xls::TReadLogEntry& entry : book.ReadLog().Entries())
      std::cerr << entry.Text() << "\n";
    std::string out;
    if (count) {
      double sum = 0;
      for (int i = 0; i < book.Sheets().Count(); ++i) {
        // Counted as the dump prints them: a formula cell with its result.
        const long long cells =
            xls::TouchCells(book.Sheets()[i].Cells(), sum, [](const xls::TCellValue& cell) {
              return cell.Type == xls::kCellTypeBoolean || cell.Type == xls::kCellTypeError ||
                     !Value(cell).empty();
            });
        out += std::to_string(cells) + "\n";
      }
      valueSink = sum;
      std::fwrite(out.data(), 1, out.size(), stdout);
      return 0;
    }
    for (int i = 0; i < book.Sheets().Count(); ++i) {
      xls::TSheet& sheet = book.Sheets()[i];
      const std::string name = Escape(sheet.GetName());
      out += "#sheet\t" + name + "\n";
      sheet.Cells().ForEachValue([&](const xls::TCellValue& cell) {
        const std::string value = Value(cell);
        if (value.empty()) return;
        out += name + "\t" + std::to_string(cell.Row()) + "\t" + std::to_string(cell.Col()) + "\t" +
               value + "\n";
      });
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
