// caption_button_book IN OUT: IN (another program's book whose second sheet
// has a button without caption, and so without text records) with that
// button given the caption "Stop line", written as OUT, for
// caption_button_check.py. Exit 0, or the engine's message on stderr and 1.
#include <cstdio>
#include <exception>

#include "drawing/ControlObjects2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.xls OUT.xls\n", argv[0]);
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    book.SetFilename(xls::Utf8ToUtf16(argv[1]));
    book.Read();
    xls::TControlButtons& buttons = book.Sheets()[1].ControlsObjects().Buttons();
    if (buttons.Count() != 1) throw xls::Exception("The second sheet has no one button");
    buttons.GetItem(0).SetText(u"Stop line");
    book.SetFilename(xls::Utf8ToUtf16(argv[2]));
    book.Write();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
