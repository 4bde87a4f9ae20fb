// peer_format_edit IN OUT: reads a book another program wrote, gives the
// first cell of its first sheet on each cell format a thin top border and
// writes the book to OUT, for peer_format_edit_check.py. Exit 0, or the
// engine's message on stderr and 1.
#include <cstdint>
#include <set>
#include <vector>

#include "tests/support/EditBook.h"
#include "workbook/CellStorage2.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  return xls::support::EditBook(argc, argv, [](xls::TXLSWorkbook& book) {
    using namespace xls;
    TSheet& sheet = book.Sheets()[0];
    std::vector<std::uint32_t> firsts;
    std::set<std::uint16_t> seen;
    TCellValue v;
    sheet.Cells().ResetIterator();
    while (sheet.Cells().NextValue(v)) {
      if (seen.insert(v.XFIndex).second) firsts.push_back(v.Key);
    }
    for (std::uint32_t key : firsts)
      sheet.GetCell(key & 255, key >> 8)->SetBorderTopStyle(TCellBorderStyle::cbsThin);
  });
}
