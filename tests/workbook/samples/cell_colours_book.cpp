// cell_colours_book OUT 8|5: writes a new workbook as BIFF8 or BIFF5 whose
// column A holds cells given a fill and a font colour of one palette index a
// row through the formatted-object setters, the index itself in column B,
// for the outside readers of cell_colours_check.py. Exit 0, or the engine's
// message on stderr and 1.
#include <cstdio>
#include <exception>
#include <string>

#include "workbook/CodePage.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  using namespace xls;
  const std::string version = argc == 3 ? argv[2] : "";
  if (version != "8" && version != "5") {
    std::fprintf(stderr, "usage: %s OUT.xls 8|5\n", argv[0]);
    return 2;
  }
  // Indexes below 24 name the same colour in every version's default
  // palette; the others differ between BIFF5's and BIFF8's.
  static constexpr int kColours[] = {10, 12, 24, 26, 29, 40, 44, 45, 51, 53, 63};
  try {
    TXLSWorkbook book;
    if (version == "5") book.SetVersion(TExcelVersion::xvExcel50);
    TSheet& sheet = book.Sheets()[0];
    for (int r = 0; r < static_cast<int>(std::size(kColours)); ++r) {
      const auto colour = static_cast<TExcelColor>(kColours[r]);
      sheet.SetAsString(0, r, u"colour");
      TCell& cell = *sheet.GetCell(0, r);
      cell.SetFillPatternForeColor(colour);
      cell.SetFontColor(colour);
      sheet.SetAsInteger(1, r, kColours[r]);
    }
    book.SetFilename(Utf8ToUtf16(argv[1]));
    book.Write();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
