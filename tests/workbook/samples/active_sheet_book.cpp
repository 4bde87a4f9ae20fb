// active_sheet_book NEW READ: writes NEW, a new book of three sheets whose
// active tab is the second, and READ, that book read back with a fourth sheet
// added, for active_sheet_check.py. Exit 0, or the engine's message on stderr
// and 1.
#include <cstdio>
#include <string>

#include "tests/support/SampleBooks.h"
#include "workbook/XLSWorkbook.h"

namespace {

std::u16string Wide(const char* s) {
  return std::u16string(s, s + std::char_traits<char>::length(s));
}

}  // namespace

int main(int argc, char** argv) {
  using namespace xls;
  if (argc != 3) {
    std::fprintf(stderr, "usage: active_sheet_book NEW.xls READ.xls\n");
    return 2;
  }
  return support::RunSampleTool(2, argv, "NEW.xls READ.xls", [&](const char* out) {
    TXLSWorkbook book;
    book.Sheets().Add(u"Second");
    book.Sheets().Add(u"Third");
    for (int s = 0; s < 3; ++s) book.Sheets()[s].SetAsInteger(0, 0, s + 1);
    book.Workbook().SetSelectedTab(1);
    book.SetFilename(Wide(out));
    book.Write();

    TXLSWorkbook read;
    read.SetFilename(Wide(out));
    read.Read();
    read.Sheets().Add(u"Added").SetAsInteger(0, 0, 4);
    read.SetFilename(Wide(argv[2]));
    read.Write();
  });
}
