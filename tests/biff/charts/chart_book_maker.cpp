// Writes books whose chart sheet stands at a chosen place, for the
// outside-reader checks:
//   chart_book_maker IN OUT between   IN read, a worksheet "More" added after
//                                     its sheets (a chart sheet at index 1
//                                     then stands between two worksheets)
//   chart_book_maker IN OUT first     IN read, its first chart sheet moved
//                                     before worksheet 0
#include <cstdio>
#include <cstring>

#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[3], "between") != 0 && std::strcmp(argv[3], "first") != 0)) {
    std::fprintf(stderr, "usage: chart_book_maker IN OUT between|first\n");
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    book.SetFilename(xls::Utf8ToUtf16(argv[1]));
    book.Read();
    if (std::strcmp(argv[3], "between") == 0) {
      xls::TSheet& sheet = book.Sheets().Add();
      sheet.SetName(u"More");
      sheet.SetAsString(0, 0, u"Shift");
      sheet.SetAsFloat(1, 0, 3);
    } else {
      book.SheetCharts().GetItem(0).SheetIndex = 0;
    }
    book.SetFilename(xls::Utf8ToUtf16(argv[2]));
    book.Write();
  } catch (const xls::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
