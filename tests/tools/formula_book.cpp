// formula_book OUT: writes a one-sheet book of formula cells set from their
// text (SetAsFormula) over a few values, and prints each formula cell as a JSON
// line [row, column, text as typed, text as it reads back, value, tokens] with
// the value a spreadsheet computes for it (a number, a string, or true/false)
// and its tokens in the comparable form below, for the outside readers to check.
// formula_book --tokens: every line of standard input, hexadecimal BIFF8 token
// bytes (another program's), in the comparable form; a line starting with "!"
// is passed on.
// formula_book --functions: the built-in function table, one line per id:
// id<TAB>name<TAB>least<TAB>largest argument count.
//
// Comparable form: the tokens walked one by one, classes masked, space and
// control attributes and the tMem* headers left out (they do not change what
// a formula computes), a SUM attribute as the SUM call it is, a sign folded
// into the number it stands on, strings as their text, functions as
// F<id>/<argument count>.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "formula/ExcelFunc2.h"
#include "formula/FormulaHandler2.h"
#include "formula/FormulaTokens2.h"
#include "tests/support/Bytes.h"
#include "workbook/Cell2.h"

#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace {

using xls::ptg::tUminus;

std::string Comparable(std::span<const std::uint8_t> tokens) {
  namespace ptg = xls::ptg;
  std::vector<std::string> out;
  std::vector<bool> number;  // out[i] is a number constant
  xls::TTokenWalker walker(xls::TExcelVersion::xvExcel97, tokens, tokens.size());
  xls::TFormulaToken t;
  while (walker.Next(t)) {
    const std::uint8_t* p = t.Bytes.data();
    std::string item;
    bool isNumber = false;
    if (t.Id == ptg::tAttr) {
      if (!(p[1] & ptg::kAttrSum)) continue;
      item = "F4/1";
    } else if (t.Id >= 0x20 &&
               (t.Base == ptg::tMemArea || t.Base == ptg::tMemErr || t.Base == ptg::tMemNoMem ||
                t.Base == ptg::tMemFunc || t.Base == ptg::tMemAreaN || t.Base == ptg::tMemNoMemN)) {
      continue;
    } else if (t.Id == ptg::tInt || t.Id == ptg::tNum) {
      double v = 0;
      if (t.Id == ptg::tInt) {
        v = p[1] | (p[2] << 8);
      } else {
        std::memcpy(&v, p + 1, 8);
      }
      item = "N" + std::to_string(v);
      isNumber = true;
    } else if (t.Id == tUminus && !number.empty() && number.back()) {
      out.back() = "N" + std::to_string(-std::stod(out.back().substr(1)));
      continue;
    } else if (t.Id == ptg::tStr) {
      std::u16string text;
      for (int i = 0; i < p[1]; ++i)
        text += (p[2] & 1) ? static_cast<char16_t>(p[3 + 2 * i] | (p[4 + 2 * i] << 8))
                           : static_cast<char16_t>(p[3 + i]);
      item = "S" + xls::Utf16ToUtf8(text);
    } else if (t.Id >= 0x20 && (t.Base == ptg::tFunc || t.Base == ptg::tFuncVar)) {
      const int id = t.Base == ptg::tFunc ? p[1] | (p[2] << 8) : p[2] | (p[3] << 8);
      const auto* f = xls::ExcelFunctionById(id);
      const int count = t.Base == ptg::tFunc ? (f ? f->MinArgs : -1) : p[1] & 0x7F;
      item = "F" + std::to_string(id) + "/" + std::to_string(count);
    } else {
      item = xls::support::CompactHex(t.Bytes);
      item.replace(0, 2, xls::support::CompactHex(std::span(&t.Base, 1)));
    }
    out.push_back(item);
    number.push_back(isNumber);
  }
  if (walker.Stop() != xls::TTokenStop::tsEnd) out.push_back("?");
  std::string joined;
  for (const std::string& item : out) joined += (joined.empty() ? "" : " ") + item;
  return joined;
}

int CompareTokens() {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line[0] == '!') {
      std::cout << line << "\n";
      continue;
    }
    std::vector<std::uint8_t> bytes;
    bool hex = line.size() % 2 == 0;
    for (std::size_t i = 0; hex && i < line.size(); i += 2) {
      unsigned value = 0;
      hex = std::sscanf(line.c_str() + i, "%2x", &value) == 1;
      bytes.push_back(static_cast<std::uint8_t>(value));
    }
    std::cout << (hex ? Comparable(bytes) : "!not hexadecimal: " + line) << "\n";
  }
  return 0;
}

int PrintFunctions() {
  for (int id = 0; id <= xls::kMaxFunctionId; ++id) {
    const xls::TExcelFunctions& f = xls::ExcelFunctions[static_cast<std::size_t>(id)];
    std::cout << id << '\t' << xls::Utf16ToUtf8(std::u16string(f.Name)) << '\t' << int{f.MinArgs}
              << '\t' << int{f.MaxArgs} << '\n';
  }
  return 0;
}

struct Formula {
  const char* text;   // UTF-8, as typed
  const char* shown;  // as it reads back, where that differs
  const char* value;  // JSON
};

// Precedence, signs, percent, strings with both quote kinds, blanks, missing
// arguments, union and intersection, numbers with exponents, CJK text,
// functions of fixed and variable argument counts, whole columns and rows.
const Formula kFormulas[] = {
    {"SUM(A1:A3)*2", nullptr, "12"},
    {"A1+A2*A3", nullptr, "7"},
    {"-A1^2+50%", nullptr, "1.5"},
    {"2^3^2", nullptr, "64"},
    {"A1=A2-1", nullptr, "true"},
    {"1&2+3", nullptr, "\"15\""},
    {"IF(A1=1,\"it's \"\"one\"\"\",\"no\")", nullptr, "\"it's \\\"one\\\"\""},
    {"A1 + A2", "A1+A2", "3"},
    {"SUM((A1,A3),A2)", nullptr, "6"},
    {"SUM(A1:A3 A2:B2)", nullptr, "2"},
    {"1E-5*1E+20", "0.00001*1E+20", "1000000000000000"},
    {"IF(A1,,1)", nullptr, "0"},
    {"\"\xE7\x94\x9F\xE4\xBA\xA7\"&A1", nullptr,
     "\"\xE7\x94\x9F\xE4\xBA\xA7"
     "1\""},
    {"CHOOSE(2,A1,A2,A3)", nullptr, "2"},
    {"ROUND(1/3,2)", nullptr, "0.33"},
    {"LEN(\"abc\")+ABS(-2)", nullptr, "5"},
    {"MID(\"formula\",2,3)", nullptr, "\"orm\""},
    {"DATEDIF(A1,A3,\"d\")", nullptr, "2"},
    {"SUM(A:A)", "SUM(A$1:A$65536)", "6"},
    {"COLUMNS($A:$B)", "COLUMNS($A$1:$B$65536)", "2"},
    {"ROWS(1:3)", "ROWS($A1:$IV3)", "3"},
    {"SUM(A:A 2:2)", "SUM(A$1:A$65536 $A2:$IV2)", "2"},
};

std::string Json(const char* text) {
  std::string out = "\"";
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--tokens") == 0) return CompareTokens();
  if (argc == 2 && std::strcmp(argv[1], "--functions") == 0) return PrintFunctions();
  if (argc != 2) {
    std::cerr << "usage: formula_book OUT | formula_book --tokens | formula_book --functions\n";
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    xls::TSheet& sheet = book.Sheets()[0];
    for (int r = 0; r < 3; ++r) sheet.SetAsFloat(0, r, r + 1);
    std::string out;
    int row = 0;
    for (const Formula& f : kFormulas) {
      sheet.SetAsFormula(1, row, xls::Utf8ToUtf16(f.text));
      const auto& cell = static_cast<const xls::TFormulaCell&>(*sheet.GetCell(1, row));
      out += "[" + std::to_string(row) + ", 1, " + Json(f.text) + ", " +
             Json(f.shown ? f.shown : f.text) + ", " + f.value + ", " +
             Json(Comparable(cell.Tokens()).c_str()) + "]\n";
      ++row;
    }
    book.SetFilename(xls::Utf8ToUtf16(argv[1]));
    book.Write();
    std::fwrite(out.data(), 1, out.size(), stdout);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
