// peer_format_edit IN OUT: reads a book another program wrote, gives the
// first cell of its first sheet on each cell format a thin top border and
// writes the book to OUT, for peer_format_edit_check.py. Exit 0, or the
// engine's message on stderr and 1.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <set>
#include <vector>

#include "workbook/CellStorage2.h"
#include "workbook/CodePage.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  using namespace xls;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.xls OUT.xls\n", argv[0]);
    return 2;
  }
  try {
    TXLSWorkbook book;
    book.SetFilename(Utf8ToUtf16(argv[1]));
    book.Read();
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
    book.SetFilename(Utf8ToUtf16(argv[2]));
    book.Write();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
