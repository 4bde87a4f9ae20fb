// Formula workloads of the engine, each one process run by bench/compare.py
// against Apache POI's on the same input:
//
//   formula_bench texts FILE N     writes N formula texts, one a line (UTF-8)
//   formula_bench decode BOOK      reads BOOK and decodes every formula cell
//   formula_bench encode FILE      encodes every formula text of FILE
//
// decode and encode print the number of formulas done and the characters or
// token bytes they came to, so that the work cannot be left out.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "formula/EncodeFormula2.h"
#include "formula/FormulaHandler2.h"
#include "workbook/Cell2.h"
#include "workbook/CellStorage2.h"
#include "workbook/CodePage.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace {

using namespace xls;

// References, ranges, functions, strings and references to the second sheet.
std::string Text(long i) {
  const long r = i % 65000 + 1;
  const std::string n = std::to_string(r), m = std::to_string(r + 9);
  switch (i % 8) {
    case 0:
      return "A" + n + "+B" + n + "*2";
    case 1:
      return "SUM(A" + n + ":C" + m + ")";
    case 2:
      return "IF(A" + n + ">0,\"yes\",\"no\")";
    case 3:
      return "Sheet2!A" + n + "+Sheet2!$B$1";
    case 4:
      return "VLOOKUP(A" + n + ",Sheet2!$A$1:$C$100,2,FALSE)";
    case 5:
      return "CONCATENATE(\"x\",B" + n + ")&\"y\"";
    case 6:
      return "ROUND(A" + n + "/3,2)-MAX($B$1:B" + n + ")";
    default:
      return "AVERAGE(A" + n + ":E" + n + ",Sheet2!C" + n + ")*1.5";
  }
}

int Texts(const char* path, long count) {
  std::string out;
  for (long i = 0; i < count; ++i) out += Text(i) + "\n";
  std::ofstream(path, std::ios::binary) << out;
  return 0;
}

int Decode(const char* path) {
  TXLSWorkbook book;
  book.SetFilename(Utf8ToUtf16(path));
  book.Read();
  long formulas = 0, chars = 0;
  for (int s = 0; s < book.Sheets().Count(); ++s) {
    book.Sheets()[s].Cells().ForEachValue([&](const TCellValue& value) {
      const auto* cell = dynamic_cast<const TFormulaCell*>(value.Object);
      if (cell == nullptr) return;
      chars += static_cast<long>(book.FormulaHandler().DecodeCellFormula(*cell, s).size());
      ++formulas;
    });
  }
  std::printf("%ld %ld\n", formulas, chars);
  return 0;
}

int Encode(const char* path) {
  std::ifstream in(path, std::ios::binary);
  TEncodeFormula encoder;
  encoder.OnNameIndex = [](std::u16string_view, std::int32_t& index) { index = -1; };
  // Sheet2 is the second sheet and has the first EXTERNSHEET entry.
  encoder.OnExternSheet = [](std::u16string_view, std::u16string_view, std::u16string_view sheet,
                             std::u16string_view, bool, std::int32_t& ext, std::int32_t& index) {
    const bool second = sheet.size() == 6 && WideUpper(sheet) == u"SHEET2";
    ext = second ? 0 : -1;
    index = second ? 1 : -1;
  };
  std::vector<std::uint8_t> buffer(8224);
  long formulas = 0, bytes = 0;
  std::string line;
  std::u16string text;
  while (std::getline(in, line)) {
    text.assign(line.begin(), line.end());  // the texts are ASCII
    bytes += static_cast<long>(encoder.Encode(text, buffer));
    ++formulas;
  }
  std::printf("%ld %ld\n", formulas, bytes);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 4 && std::strcmp(argv[1], "texts") == 0) return Texts(argv[2], std::atol(argv[3]));
    if (argc == 3 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "encode") == 0) return Encode(argv[2]);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  std::cerr << "usage: formula_bench texts FILE N | decode BOOK | encode FILE\n";
  return 2;
}
