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
#include "workbook/XLSFonts2.h"

using namespace xls;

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

void Record(TXLSStream& s, std::uint16_t id, const std::vector<std::uint8_t>& data) {
  s.WriteHeader(id, static_cast<std::uint16_t>(data.size()));
  if (!data.empty()) s.Write(data.data(), static_cast<std::uint32_t>(data.size()));
}

void Put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  Put16(b, static_cast<std::uint16_t>(v));
  Put16(b, static_cast<std::uint16_t>(v >> 16));
}

void WriteFormats(TXLSStream& s) {
  for (int i = 0; i < 4; ++i) {
    // FONT: 10 pt, no flags, automatic colour, normal weight, "Arial".
    std::vector<std::uint8_t> f;
    Put16(f, 200);
    Put16(f, 0);
    Put16(f, 0x7FFF);
    Put16(f, 400);
    Put16(f, 0);
    f.insert(f.end(), {0, 0, 0, 0, 5, 0, 'A', 'r', 'i', 'a', 'l'});
    Record(s, 0x0031, f);
  }
  const std::vector<std::uint8_t> styleXf = {0, 0, 0, 0, 0xF5, 0xFF, 0x20, 0, 0,    0xF4,
                                             0, 0, 0, 0, 0,    0,    0,    0, 0xC0, 0x20};
  const std::vector<std::uint8_t> cellXf = {0, 0, 0, 0, 0x01, 0, 0x20, 0, 0,    0,
                                            0, 0, 0, 0, 0,    0, 0,    0, 0xC0, 0x20};
  for (int i = 0; i < 15; ++i) Record(s, 0x00E0, styleXf);
  Record(s, 0x00E0, cellXf);                    // XF 15, used by every cell
  Record(s, 0x0293, {0x00, 0x80, 0x00, 0xFF});  // STYLE: built-in Normal on XF 0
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

std::string Json(const std::u16string& text) {
  std::string out = "\"";
  char buf[8];
  for (char16_t c : text) {
    if (c < 0x80 && c >= 0x20 && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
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
  globals.SetDefaults();
  globals.FlushDefaults();
  TRecordStorageSheet sheet;
  sheet.SetDefaults();
  sheet.FlushDefaults();
  sheet.SetDimensions(0, lastRow + 1u, 0, static_cast<std::uint16_t>(lastCol + 1));
  sheet.SetWindow2Options(sheet.GetWindow2Options() | 0x0200);

  TXLSStream s;
  s.OpenWrite(argv[1], TExcelVersion::xvExcel97);
  std::uint32_t offsetField = 0;
  for (std::size_t i = 0; i < globals.Count(); ++i) {
    const TStorageRecord& r = globals.GetRec(i);
    switch (r.Id) {
      case 0x013D:
        Record(s, 0x013D, {1, 0});
        break;
      case IR_FORMATS:
        WriteFormats(s);
        break;
      case IR_BOUNDSHEETS: {
        // Offset (patched below), visible worksheet, "Sheet1" in 8 bits.
        s.WriteHeader(0x0085, 14);
        offsetField = s.Position();
        std::vector<std::uint8_t> d = {0, 0, 0, 0, 0, 0, 6, 0, 'S', 'h', 'e', 'e', 't', '1'};
        s.Write(d.data(), static_cast<std::uint32_t>(d.size()));
        break;
      }
      case IR_SST:
        sst.Write(s);
        break;
      case IR_NAMES:
      case IR_DRAWINGGROUP:
        break;
      default:
        globals.WriteRec(i, s);
    }
  }
  const std::uint32_t sheetStart = s.Position();
  s.Seek(static_cast<std::int32_t>(offsetField), 0);
  s.WriteDWord(sheetStart);
  s.Seek(0, 2);
  for (std::size_t i = 0; i < sheet.Count(); ++i) {
    const TStorageRecord& r = sheet.GetRec(i);
    if (r.Id == IR_CELLS) {
      WriteCells(s, cells, entries);
    } else if ((r.Id & 0xFF00) != 0x8100) {
      sheet.WriteRec(i, s);
    }
  }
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
