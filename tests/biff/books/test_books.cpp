/*
 * Writes a small one-sheet workbook for other test programs by walking the two default record
 * lists and putting fixed content where a placeholder stands. WriteFixedGlobals returns the stream
 * position of the sheet offset, still zero. PatchSheetOffset must run after the globals and just
 * before WriteFixedSheet, because it takes the current position as the sheet's start.
 */
#include "test_books.h"

#include <cstdio>

namespace testbooks {

using namespace xls;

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

void FlushedDefaults(TRecordStorageGlobals& globals, TRecordStorageSheet& sheet) {
  globals.SetDefaults();
  globals.FlushDefaults();
  sheet.SetDefaults();
  sheet.FlushDefaults();
}

void WriteFixedFormats(TXLSStream& s) {
  for (int i = 0; i < 4; ++i) {
    // FONT: 10 pt, no flags, automatic colour, normal weight, "Arial".
    std::vector<std::uint8_t> f;
    Put16(f, 200);
    Put16(f, 0);
    Put16(f, 0x7FFF);
    Put16(f, 400);
    Put16(f, 0);
    // Four zero bytes, then the name's length 5 and a 0 for 8-bit characters.
    f.insert(f.end(), {0, 0, 0, 0, 5, 0, 'A', 'r', 'i', 'a', 'l'});
    Record(s, 0x0031, f);
  }
  // Bytes 4 and 5 tell the two kinds apart: 0xFFF5 marks a style XF without a parent, 0x0001 a
  // locked cell XF based on XF 0.
  const std::vector<std::uint8_t> styleXf = {0, 0, 0, 0, 0xF5, 0xFF, 0x20, 0, 0,    0xF4,
                                             0, 0, 0, 0, 0,    0,    0,    0, 0xC0, 0x20};
  const std::vector<std::uint8_t> cellXf = {0, 0, 0, 0, 0x01, 0, 0x20, 0, 0,    0,
                                            0, 0, 0, 0, 0,    0, 0,    0, 0xC0, 0x20};
  for (int i = 0; i < 15; ++i) Record(s, 0x00E0, styleXf);
  Record(s, 0x00E0, cellXf);                    // XF 15, used by every cell
  Record(s, 0x0293, {0x00, 0x80, 0x00, 0xFF});  // STYLE: built-in Normal on XF 0
}

std::uint32_t WriteFixedGlobals(TXLSStream& s, const TRecordStorageGlobals& globals, TSST2& sst) {
  // Stays 0 when the list holds no IR_BOUNDSHEETS.
  std::uint32_t offsetField = 0;
  for (std::size_t i = 0; i < globals.Count(); ++i) {
    const TStorageRecord& r = globals.GetRec(i);
    switch (r.Id) {
      case 0x013D:
        Record(s, 0x013D, {1, 0});
        break;
      case IR_FORMATS:
        WriteFixedFormats(s);
        break;
      case IR_BOUNDSHEETS: {
        // Offset (patched later), visible worksheet, "Sheet1" in 8 bits.
        s.WriteHeader(0x0085, 14);
        // Taken after the header, so it points at the four offset bytes themselves.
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
  return offsetField;
}

void PatchSheetOffset(TXLSStream& s, std::uint32_t offsetField) {
  const std::uint32_t sheetStart = s.Position();
  s.Seek(static_cast<std::int32_t>(offsetField), 0);
  s.WriteDWord(sheetStart);
  // Back to the end, or the sheet's records would overwrite the globals.
  s.Seek(0, 2);
}

void WriteFixedSheet(TXLSStream& s, const TRecordStorageSheet& sheet,
                     const std::function<void()>& writeCells) {
  for (std::size_t i = 0; i < sheet.Count(); ++i) {
    const TStorageRecord& r = sheet.GetRec(i);
    if (r.Id == IR_CELLS) {
      writeCells();
    } else if ((r.Id & 0xFF00) != 0x8100) {
      sheet.WriteRec(i, s);
    }
  }
}

// Works on UTF-16 units, so a character outside the BMP becomes two escapes, a surrogate pair as
// JSON expects.
std::string Json(const std::u16string& text) {
  std::string out = "\"";
  char buf[8];
  for (char16_t c : text) {
    if (c < 0x80 && c >= 0x20 && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      // Six characters and the terminator fit the 8 bytes.
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace testbooks
