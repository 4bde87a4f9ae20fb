// sheets_book OUT: writes the workbook that sheets_xlrd.py and the readers'
// agreement check open: sheets built through the workbook component. Exit 0,
// or the engine's message on stderr and 1.
#include <string>

#include "tests/support/SampleBooks.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

std::u16string Wide(const char* s) {
  return std::u16string(s, s + std::char_traits<char>::length(s));
}

}  // namespace
}  // namespace xls

int main(int argc, char** argv) {
  using namespace xls;
  return support::RunSampleTool(argc, argv, "OUT.xls", [](const char* out) {
    TXLSWorkbook book;
    TSheet& first = book.Sheets()[0];
    // Column 2 formatted (XF 21): new cells there take it.
    first.Columns().SetColInfo(
        std::initializer_list<std::uint8_t>{2, 0, 2, 0, 0xC4, 0x09, 15, 0, 0, 0, 0, 0});
    first.Columns().GetItem(2)->SetBorderBottomStyle(TCellBorderStyle::cbsThin);
    first.SetAsString(2, 5, u"列");
    first.SetAsInteger(0, 0, 7);
    // A formatted cell replaced by a value keeps its format (XF 22).
    first.AddBlank(4, 1, 15);
    first.GetCell(4, 1)->SetFontSize(14);
    first.SetAsFloat(4, 1, 2.5);

    // Cells only at A1, or only in row 0: DIMENSIONS must not call them empty.
    TSheet& second = book.Sheets().Add();
    second.SetName(u"数据");
    second.SetAsInteger(0, 0, 1);
    TSheet& third = book.Sheets().Add();
    for (int col = 3; col <= 5; ++col) third.SetAsFloat(col, 0, col * 0.5);

    book.SetFilename(Wide(out));
    book.Write();
  });
}
