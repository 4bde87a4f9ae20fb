// template_run_row IN OUT: reads the workbook IN, sets the board's run row of
// fifteen cells in row 1 of sheet 0 and writes OUT. Exit 0 on success, else
// the engine's message on stderr and exit 1.
#include <cstdio>
#include <exception>

#include "tests/biff/books/sample_run_row.h"
#include "workbook/CodePage.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: template_run_row IN OUT\n");
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    book.SetFilename(xls::Utf8ToUtf16(argv[1]));
    book.Read();
    xls::TSheet& sheet = book.Sheets()[0];
    xls::SetSampleRunRow(sheet, 1, 1);
    book.SetFilename(xls::Utf8ToUtf16(argv[2]));
    book.Write();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
