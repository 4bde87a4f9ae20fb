// template_run_row IN OUT: reads the workbook IN, sets the board's run row of
// fifteen cells in row 1 of sheet 0 and writes OUT. Exit 0 on success, else
// the engine's message on stderr and exit 1.
#include <cstdio>
#include <exception>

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
    const int row = 1;
    sheet.SetAsInteger(0, row, 1);
    sheet.SetAsString(1, row, u"A");
    sheet.SetAsString(2, row, u"正常");
    sheet.SetAsString(3, row, u"品番-7731");
    sheet.SetAsString(4, row, u"08:00:00--09:30:00");
    sheet.SetAsFloat(5, row, 1.5);
    sheet.SetAsInteger(6, row, 1200);
    sheet.SetAsInteger(7, row, 987);
    sheet.SetAsInteger(8, row, 975);
    sheet.SetAsInteger(9, row, 12);
    sheet.SetAsFloat(10, row, 12.0 / 987.0);
    sheet.SetAsInteger(11, row, 650);
    sheet.SetAsInteger(12, row, 975);
    sheet.SetAsInteger(13, row, 987);
    sheet.SetAsInteger(14, row, 640);
    book.SetFilename(xls::Utf8ToUtf16(argv[2]));
    book.Write();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
