// peer_view_edit IN OUT: reads IN, a book another program wrote, changes the
// view of its first sheet through the model (a frozen pane of one column and
// two rows, grid lines hidden, zoom 150 percent) and writes OUT, for
// peer_view_edit_check.py. Exit 0, or the engine's message on stderr and 1.
#include <iostream>

#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: peer_view_edit IN OUT\n";
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    book.SetFilename(xls::Utf8ToUtf16(argv[1]));
    book.Read();
    xls::TSheet& sheet = book.Sheets()[0];
    xls::TPane& pane = sheet.Pane();
    pane.PaneType = xls::TPaneType::ptFrozen;
    pane.SplitColX = pane.LeftCol = 1;
    pane.SplitRowY = pane.TopRow = 2;
    xls::TSheetOptions options = sheet.Settings().GetOptions();
    options.Exclude(xls::TSheetOption::soGridlines);
    options.Include(xls::TSheetOption::soFrozenPanes);
    sheet.Settings().SetOptions(options);
    sheet.Settings().SetZoom(150);
    book.SetFilename(xls::Utf8ToUtf16(argv[2]));
    book.Write();
  } catch (const std::exception& e) {
    std::cerr << xls::MessageLines(e.what()) << "\n";
    return 1;
  }
  return 0;
}
