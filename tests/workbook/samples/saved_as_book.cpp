// saved_as_book OUT: makes a book of version SAVED_AS_FROM (5 or 4), reads it
// back and writes it to OUT as an Excel 97 book, for readers.py's book check;
// prints the cells written as JSON lines [row, col, value] (null: a blank).
// Exit 0, or the engine's message on stderr and 1.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/BookStream.h"
#include "tests/support/SampleBooks.h"
#include "workbook/CodePage.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  using namespace xls;
  return support::RunSampleTool(argc, argv, "OUT.xls", [](const char* out) {
    const char* from = std::getenv("SAVED_AS_FROM");
    TXLSWorkbook made;
    made.SetVersion(from != nullptr && std::string(from) == "4" ? TExcelVersion::xvExcel40
                                                                : TExcelVersion::xvExcel50);
    TSheet& sheet = made.Sheets()[0];
    sheet.SetAsInteger(0, 0, 7);
    sheet.SetAsFloat(1, 0, -0.125);
    sheet.SetAsFloat(2, 0, 1e300);
    sheet.SetAsString(0, 1, u"text");
    sheet.AddBlank(1, 1, 15);
    sheet.SetAsInteger(3, 300, 536870912);
    sheet.SetAsString(255, 16383, u"edge");
    std::puts("[0, 0, 7]\n[0, 1, -0.125]\n[0, 2, 1e300]\n[1, 0, \"text\"]\n[1, 1, null]");
    std::puts("[300, 3, 536870912]\n[16383, 255, \"edge\"]");
    TXLSWorkbook book;
    support::ReadMemory(book, support::WriteToMemory(made));
    book.SetVersion(TExcelVersion::xvExcel97);
    book.SetFilename(Utf8ToUtf16(out));
    book.Write();
  });
}
