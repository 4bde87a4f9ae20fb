// Writes a never-read workbook from the default record lists, with one sheet
// of cells, for outside readers to open. Placeholders are expanded with fixed
// records (fonts, formats, one BOUNDSHEET, the cells) and the shared string
// table; everything else comes from the storages as they are.
//
// Usage: default_book_writer OUT.xls. Prints the sheet's cells as JSON lines
// "[row, col, value]" on stdout.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
  bool isText;
  std::u16string text;
  double number;
};

std::vector<Cell> Cells() {
  std::u16string longLatin;
  for (int i = 0; i < 20000; ++i) longLatin.push_back(static_cast<char16_t>(u'a' + i % 26));
  longLatin[10000] = u'\u00E9';
  std::u16string longCjk;
  for (int i = 0; i < 9000; ++i) longCjk.push_back(static_cast<char16_t>(0x4E00 + i % 500));
  return {
      {0, 0, true, u"Line A", 0},
      {0, 1, false, u"", 123.5},
      {1, 0, true, u"Caf\u00E9", 0},
      {1, 1, false, u"", -7},
      {2, 0, true, u"\u751F\u4EA7\u7BA1\u7406\u770B\u677F", 0},
      {2, 2, false, u"", 0.1 * 7},
      {3, 0, true, longLatin, 0},
      {4, 0, true, longCjk, 0},
      {5, 3, true, u"end", 0},
  };
}

// Many short strings, so the string table crosses CONTINUE records with
// string headers at every distance from the piece end.
void AddRuns(std::vector<Cell>& cells) {
  for (std::uint16_t i = 0; i < 3000; ++i) {
    std::u16string text = u"Run ";
    for (char ch : std::to_string(i)) text.push_back(static_cast<char16_t>(ch));
    if (i % 3 == 0) text += u" \u751F\u4EA7";
    if (i % 7 == 0) text.append(i % 50, u'\u00E9');
    cells.push_back({static_cast<std::uint16_t>(10 + i), 5, true, text, 0});
  }
}

void WriteCells(TXLSStream& s, const std::vector<Cell>& cells,
                const std::vector<TSSTEntry*>& entries) {
  std::size_t text = 0;
  for (const Cell& c : cells) {
    std::vector<std::uint8_t> d;
    Put16(d, c.row);
    Put16(d, c.col);
    Put16(d, 15);
    if (c.isText) {
      Put32(d, static_cast<std::uint32_t>(entries[text++]->Index()));
      Record(s, 0x00FD, d);
    } else {
      std::uint64_t bits;
      static_assert(sizeof bits == sizeof c.number);
      std::memcpy(&bits, &c.number, 8);
      Put32(d, static_cast<std::uint32_t>(bits));
      Put32(d, static_cast<std::uint32_t>(bits >> 32));
      Record(s, 0x0203, d);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.xls\n", argv[0]);
    return 2;
  }
  std::vector<Cell> cells = Cells();
  AddRuns(cells);
  TXFonts fonts;
  TSST2 sst(&fonts);
  std::vector<TSSTEntry*> entries;
  std::uint16_t lastRow = 0, lastCol = 0;
  for (const Cell& c : cells) {
    if (c.isText) entries.push_back(&sst.AddString(c.text));
    lastRow = std::max(lastRow, c.row);
    lastCol = std::max(lastCol, c.col);
  }

  TRecordStorageGlobals globals;
  TRecordStorageSheet sheet;
  FlushedDefaults(globals, sheet);
  sheet.SetDimensions(0, lastRow + 1u, 0, static_cast<std::uint16_t>(lastCol + 1));
  sheet.SetWindow2Options(sheet.GetWindow2Options() | 0x0200);

  TXLSStream s;
  s.OpenWrite(argv[1], TExcelVersion::xvExcel97);
  const std::uint32_t offsetField = WriteFixedGlobals(s, globals, sst);
  PatchSheetOffset(s, offsetField);
  WriteFixedSheet(s, sheet, [&] { WriteCells(s, cells, entries); });
  s.Close();

  for (const Cell& c : cells) {
    if (c.isText) {
      std::printf("[%u, %u, %s]\n", c.row, c.col, Json(c.text).c_str());
    } else {
      std::printf("[%u, %u, %.17g]\n", c.row, c.col, c.number);
    }
  }
  return 0;
}
