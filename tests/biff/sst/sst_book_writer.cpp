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
#include "workbook/XLSFonts2.h"

using namespace xls;

namespace {

struct Cell {
  std::uint16_t row, col;
  TSSTEntry* entry;
};

void Record(TXLSStream& s, std::uint16_t id, const std::vector<std::uint8_t>& data) {
  s.WriteHeader(id, static_cast<std::uint16_t>(data.size()));
  if (!data.empty()) s.Write(data.data(), static_cast<std::uint32_t>(data.size()));
}

void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void WriteFormats(TXLSStream& s) {
  for (int i = 0; i < 4; ++i) {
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
  Record(s, 0x00E0, cellXf);
  Record(s, 0x0293, {0x00, 0x80, 0x00, 0xFF});
}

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
  globals.SetDefaults();
  globals.FlushDefaults();
  TRecordStorageSheet sheet;
  sheet.SetDefaults();
  sheet.FlushDefaults();
  sheet.SetDimensions(0, row, 0, 2);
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
      for (const Cell& c : cells) {
        std::vector<std::uint8_t> d;
        Put16(d, c.row);
        Put16(d, c.col);
        Put16(d, 15);
        Put16(d, static_cast<std::uint32_t>(c.entry->Index()) & 0xFFFF);
        Put16(d, static_cast<std::uint32_t>(c.entry->Index()) >> 16);
        Record(s, 0x00FD, d);
      }
    } else if ((r.Id & 0xFF00) != 0x8100) {
      sheet.WriteRec(i, s);
    }
  }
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
