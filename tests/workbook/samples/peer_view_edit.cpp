// peer_view_edit IN OUT: reads IN, a book another program wrote, changes the
// view of its first sheet through the model (a frozen pane of one column and
// two rows, grid lines hidden, zoom 150 percent) and writes OUT, for
// peer_view_edit_check.py. Exit 0, or the engine's message on stderr and 1.

#include "tests/support/EditBook.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  return xls::support::EditBook(argc, argv, [](xls::TXLSWorkbook& book) {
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
  });
}
