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
#include "workbook/XLSFonts2.h"

using namespace xls;
using namespace testbooks;

namespace {

struct Cell {
  std::uint16_t row, col;
  TSSTEntry* entry;
};

std::u16string ShortText(int i) {
  std::u16string t = u"line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 16));
  for (int k = i; k > 0; k /= 10) t += static_cast<char16_t>(u'0' + k % 10);
  if (i % 3 == 1) t += u" caf\u00E9 \u00FF";
  if (i % 3 == 2) t += u" \u751F\u4EA7\u7BA1\u7406";
  return t;
}

std::vector<std::u16string> LongTexts() {
  std::vector<std::u16string> texts;
  for (int k = 0; k < 3; ++k) {
    std::u16string latin(20000 + 1000 * k, u'x');
    for (std::size_t i = 0; i < latin.size(); i += 5) {
      latin[i] = static_cast<char16_t>(0xC0 + (i + k) % 60);
    }
    texts.push_back(latin);
    std::u16string wide(20000 + 777 * k, u'\u4E2D');
    for (std::size_t i = 0; i < wide.size(); i += 3) {
      wide[i] = static_cast<char16_t>(u'a' + (i + k) % 26);
    }
    texts.push_back(wide);
  }
  return texts;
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
  for (const auto& t : LongTexts()) cells.push_back({row++, 0, &sst.AddString(t)});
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
    for (const Cell& c : cells) {
      std::vector<std::uint8_t> d;
      Put16(d, c.row);
      Put16(d, c.col);
      Put16(d, 15);
      Put32(d, static_cast<std::uint32_t>(c.entry->Index()));
      Record(s, 0x00FD, d);
    }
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
