// print_settings_book OUT: writes, through the component, a workbook whose
// first sheet numbers its pages from 7 and whose header is longer than a
// record holds, cut where a character outside the 16-bit range would be
// parted; read by the outside readers of print_settings_check.py. Exit 0,
// or the engine's message on stderr and 1.
#include <string>

#include "tests/support/SampleBooks.h"
#include "workbook/CodePage.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  using namespace xls;
  return support::RunSampleTool(argc, argv, "OUT.xls", [](const char* path) {
    TXLSWorkbook book;
    TSheet& sheet = book.Sheets()[0];
    sheet.SetAsInteger(0, 0, 1);
    TPrintSettings& p = sheet.PrintSettings();
    p.SetOptions({TPrintSetupOption::psoPortrait, TPrintSetupOption::psoGridlines});
    p.SetStartingPage(7);
    p.Header = u"&C" + std::u16string(252, u'z') + u"\U00020000tail";
    p.Footer = u"&R第&P页";
    // The workbook's own paper size depends on the machine's printer.
    p.SetPaperSize(TPaperSize::psA4);
    book.SetFilename(Utf8ToUtf16(path));
    book.Write();
  });
}
