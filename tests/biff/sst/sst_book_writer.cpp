// Writes a never-read workbook whose one sheet shows 8221 distinct shared
// strings (the count at which an unraised EXTSST bucket size would overflow
// its record), long strings across many CONTINUE records, and repeated uses.
// The string table is the engine's; the other records are the default lists
// with fixed fonts and formats.
//
// Usage: sst_book_writer OUT.xls. Prints the cells as JSON lines
// "[row, col, text]" on stdout.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "biff/RecordStorage2.h"
#include "biff/SST2.h"
#include "biff/XLSStream2.h"
#include "tests/biff/books/test_books.h"
#include "tests/support/SampleBooks.h"
#include "tests/support/StringTableTexts.h"
#include "workbook/XLSFonts2.h"

using namespace xls;
using namespace testbooks;

namespace {

struct Cell {
  std::uint16_t row, col;
  TSSTEntry* entry;
};

std::u16string ShortText(int i) {
  return support::NumberedText(u"line ", 16, i, u" caf\u00E9 \u00FF", u" \u751F\u4EA7\u7BA1\u7406");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.xls\n", argv[0]);
    return 2;
  }
  TXFonts fonts;
  TSST2 sst(&fonts);
  std::vector<Cell> cells;
  std::uint16_t row = 0;
  for (const auto& t : support::LongTexts()) cells.push_back({row++, 0, &sst.AddString(t)});
  // Texts whose hashes collide may be stored twice, so count entries, not texts.
  constexpr int kStrings = 8221;
  for (int i = 0; sst.Count() < kStrings; ++i, ++row) {
    cells.push_back({row, 0, &sst.AddString(ShortText(i))});
    if (i % 40 == 0 && sst.Count() < kStrings)
      cells.push_back({row, 1, &sst.AddString(ShortText(i / 3))});
  }
  sst.Release(sst.AddString(u"orphan 08:00:00--08:00:06"));

  TRecordStorageGlobals globals;
  TRecordStorageSheet sheet;
  FlushedDefaults(globals, sheet);
  sheet.SetDimensions(0, row, 0, 2);
  sheet.SetWindow2Options(sheet.GetWindow2Options() | 0x0200);

  TXLSStream s;
  s.OpenWrite(argv[1], TExcelVersion::xvExcel97);
  const std::uint32_t offsetField = WriteFixedGlobals(s, globals, sst);
  PatchSheetOffset(s, offsetField);
  WriteFixedSheet(s, sheet, [&] {
    for (const Cell& c : cells)
      Record(s, 0x00FD,
             support::LabelSstBody(c.row, c.col, 15, static_cast<std::uint32_t>(c.entry->Index())));
  });
  s.Close();
  if (sst.Count() != kStrings) {
    std::fprintf(stderr, "expected %d strings, have %d\n", kStrings, sst.Count());
    return 1;
  }
  for (const Cell& c : cells) {
    std::printf("[%u, %u, %s]\n", c.row, c.col, Json(c.entry->Text()).c_str());
  }
  return 0;
}
