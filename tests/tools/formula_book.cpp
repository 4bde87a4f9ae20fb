// formula_book OUT: writes a one-sheet book of formula cells set from their
// text (SetAsFormula) over a few values, and prints each formula cell as a JSON
// line [row, column, text as typed, text as it reads back, value] with the value
// a spreadsheet computes for it (a number, a string, or true/false), for the
// outside readers to check.
#include <cstdio>
#include <iostream>
#include <string>

#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace {

struct Formula {
  const char* text;   // UTF-8, as typed
  const char* shown;  // as it reads back, where that differs
  const char* value;  // JSON
};

// Precedence, signs, percent, strings with both quote kinds, blanks, missing
// arguments, union and intersection, numbers with exponents, CJK text,
// functions of fixed and variable argument counts.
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
  if (argc != 2) {
    std::cerr << "usage: formula_book OUT\n";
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
      out += "[" + std::to_string(row) + ", 1, " + Json(f.text) + ", " +
             Json(f.shown ? f.shown : f.text) + ", " + f.value + "]\n";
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
