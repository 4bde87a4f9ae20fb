// Writes the workbooks the outside-reader checks open:
//   writer_book_maker runrow FILE    the board's run row, never-read workbook
//   writer_book_maker runrow5|runrow4|runrow3 FILE   the same as BIFF5, BIFF4, Excel 3.0
//   writer_book_maker big FILE       100,000 rows x 10 columns (two sheets)
//   writer_book_maker template IN OUT ROW   IN read, the run row set at
//                                    0-based ROW of sheet 0, written to OUT
//   writer_book_maker doubles FILE   10,000 random doubles; prints the bits of
//                                    each, one "row hex" a line
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "tests/biff/books/sample_run_row.h"
#include "workbook/CodePage.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace {

void RunRow(xls::TSheet& sheet, int row) { xls::SetSampleRunRow(sheet, row, row); }

// A sheet holds 65,536 rows, so the 100,000 rows go on over two sheets.
void Big(xls::TXLSWorkbook& book) {
  xls::TSheet* sheet = &book.Sheets()[0];
  book.Sheets().Add();
  for (int n = 0; n < 100000; ++n) {
    const int r = n % 65536;
    if (n == 65536) sheet = &book.Sheets()[1];
    for (int c = 0; c < 10; ++c) {
      if (c % 2 == 0) {
        sheet->SetAsFloat(c, r, n * 10 + c + 0.25);
      } else if (c == 1) {
        // Half the strings are unique, the other half repeat.
        sheet->SetAsString(c, r, u"行" + xls::Utf8ToUtf16(std::to_string(n)));
      } else {
        sheet->SetAsString(c, r, u"重复" + xls::Utf8ToUtf16(std::to_string(c)));
      }
    }
  }
}

void Doubles(xls::TSheet& sheet) {
  std::mt19937_64 random(20261219);
  for (int r = 0; r < 10000; ++r) {
    double v;
    do {
      const std::uint64_t bits = random();
      std::memcpy(&v, &bits, sizeof v);
    } while (v != v || v - v != 0);  // no NaN or infinity: a cell cannot hold them
    // Every fourth a value near the decimals arithmetic produces.
    if (r % 4 == 1) v = (r % 97) * 0.01 * 7;
    if (r % 4 == 3) v = static_cast<double>(r) / 3.0;
    sheet.SetAsFloat(0, r, v);
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::printf("%d %016" PRIx64 "\n", r, bits);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "template") {
    // Reads IN, sets the run row at 0-based ROW of sheet 0, writes OUT.
    xls::TXLSWorkbook book;
    book.SetFilename(xls::Utf8ToUtf16(argv[2]));
    book.Read();
    RunRow(book.Sheets()[0], std::atoi(argv[4]));
    book.SetFilename(xls::Utf8ToUtf16(argv[3]));
    book.Write();
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: writer_book_maker runrow|big|doubles FILE\n");
    return 2;
  }
  const std::string mode = argv[1];
  xls::TXLSWorkbook book;
  book.SetFilename(xls::Utf8ToUtf16(argv[2]));
  xls::TSheet& sheet = book.Sheets()[0];
  if (mode == "runrow" || mode == "runrow5" || mode == "runrow4" || mode == "runrow3") {
    if (mode == "runrow5") book.SetVersion(xls::TExcelVersion::xvExcel50);
    if (mode == "runrow4") book.SetVersion(xls::TExcelVersion::xvExcel40);
    // An Excel 3.0 book is written as BIFF4.
    if (mode == "runrow3") book.SetVersion(xls::TExcelVersion::xvExcel30);
    // Fonts of a Chinese workbook: some readers decode 8-bit text by the
    // font's character set (GB2312).
    if (mode != "runrow") {
      for (int i = 0; i < book.Fonts().Count(); ++i) book.Fonts().GetItem(i).SetCharset(134);
    }
    RunRow(sheet, 1);
    RunRow(sheet, 2);
  } else if (mode == "big") {
    Big(book);
  } else if (mode == "doubles") {
    Doubles(sheet);
  } else {
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
  }
  book.Write();
  return 0;
}
