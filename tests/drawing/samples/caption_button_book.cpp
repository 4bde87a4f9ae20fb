// caption_button_book IN OUT: IN (another program's book whose second sheet
// has a button without caption, and so without text records) with that
// button given the caption "Stop line", written as OUT, for
// caption_button_check.py. Exit 0, or the engine's message on stderr and 1.

#include "drawing/ControlObjects2.h"
#include "tests/support/EditBook.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  return xls::support::EditBook(argc, argv, [](xls::TXLSWorkbook& book) {
    xls::TControlButtons& buttons = book.Sheets()[1].ControlsObjects().Buttons();
    if (buttons.Count() != 1) throw xls::Exception("The second sheet has no one button");
    buttons.GetItem(0).SetText(u"Stop line");
  });
}
