// Records of the workbook globals: fonts, number formats, cell formats, the
// palette, the sheet list, the shared strings and the widened defaults.
#include <algorithm>
#include <string>
#include <vector>

#include "biff/ByteReader.h"
#include "biff/RecordHandlers2.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "workbook/CellFormats2.h"
#include "workbook/Exception.h"
#include "workbook/NumberFormats2.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

constexpr std::uint16_t kFont34 = 0x0231;
constexpr std::uint16_t kXF2 = 0x0043;
constexpr std::size_t kWriteAccessSize = 112;
// PALETTE colours go to entries 8 to 63; 64 stays the automatic colour.
constexpr std::size_t kPaletteFirst = 8;
constexpr std::size_t kPaletteColours = 56;

bool InGlobals(TXLSReader& r) { return &r.Storage() == &r.Workbook().Globals(); }

// Placeholders of the globals are placed only there; the same records met
// out of place are kept as read.
void PlaceGlobal(TXLSReader& r, std::uint16_t id) {
  if (InGlobals(r)) r.Storage().PlaceInternal(id);
}

TXUnderline UnderlineOf(std::uint8_t v) {
  switch (v) {
    case 0x01:
      return TXUnderline::xulSingle;
    case 0x02:
      return TXUnderline::xulDouble;
    case 0x21:
      return TXUnderline::xulSingleAccount;
    case 0x22:
      return TXUnderline::xulDoubleAccount;
    default:
      return TXUnderline::xulNone;
  }
}

TXSubSuperscript EscapementOf(std::uint16_t v) {
  switch (v) {
    case 1:
      return TXSubSuperscript::xssSuperscript;
    case 2:
      return TXSubSuperscript::xssSubscript;
    default:
      return TXSubSuperscript::xssNone;
  }
}

}  // namespace

void ReadFontBody(std::span<const std::uint8_t> data, std::uint16_t id, TExcelVersion version,
                  int codePage, TXFont& font) {
  ByteReader body(data);
  const std::uint16_t height = body.U16();
  const std::uint16_t options = body.U16();
  TXFontStyles style;
  if (options & 0x0002) style.Include(TXFontStyle::xfsItalic);
  if (options & 0x0008) style.Include(TXFontStyle::xfsStrikeOut);
  // BIFF2 has no colour here (FONTCOLOR follows the record), BIFF3 and BIFF4
  // no weight, escapement, family or character set: bold and underline are
  // bits of the option word.
  const bool biff2 = version < TExcelVersion::xvExcel30;
  const std::uint16_t color = biff2 ? 0x7FFF : body.U16();
  std::uint16_t weight = 0;
  if (biff2 || id == kFont34) {
    if (options & 0x0001) style.Include(TXFontStyle::xfsBold);
    font.SetUnderline((options & 0x0004) ? TXUnderline::xulSingle : TXUnderline::xulNone);
    font.SetSubSuperScript(TXSubSuperscript::xssNone);
    font.SetName(Text8(body.Bytes(body.U8()), version, codePage));
  } else {
    weight = body.U16();
    const std::uint16_t escapement = body.U16();
    const std::uint8_t underline = body.U8();
    const std::uint8_t family = body.U8();
    const std::uint8_t charset = body.U8();
    body.Skip(1);
    if (weight >= 700) style.Include(TXFontStyle::xfsBold);
    font.SetSubSuperScript(EscapementOf(escapement));
    font.SetUnderline(UnderlineOf(underline));
    font.SetFamily(family);
    font.SetCharset(charset);
    font.SetName(ReadCountedText(body, 1, version, codePage));
  }
  font.SetSize20(height);
  font.SetColor(TXFont::ColorOfWord(color));
  font.SetStyle(style);
  // What the model does not hold goes back as read: the option bits but the
  // modelled ones (italic, struck out; bold and underline where they are bits
  // of their own), the weight, the colour word.
  const std::uint16_t modelled = biff2 || id == kFont34 ? 0x000F : 0x000A;
  font.SetFileFields(static_cast<std::uint16_t>(options & ~modelled), weight,
                     biff2 ? TXFont::kNoColorWord : color);
}

void ReadFont(TXLSReader& r) {
  r.SetKeep(false);
  TXFonts& fonts = r.Workbook().Fonts();
  // The body is read before anything is added, so a bad record adds no font.
  TXFont parsed;
  ReadFontBody(r.Data(), r.Header().Id, r.Version(), r.FileCodePage(), parsed);
  fonts.Add().Assign(parsed);
  // Index 4 is never stored in files: it is the empty font after the fourth.
  if (fonts.Count() == 4) fonts.Add();
}

void ReadFontColor2(TXLSReader& r) {
  if (r.Version() >= TExcelVersion::xvExcel30) return;  // kept as read
  r.SetKeep(false);
  TXFonts& fonts = r.Workbook().Fonts();
  if (fonts.Count() == 0) throw Exception("FONTCOLOR before any FONT record");
  // The empty font 4 follows the fourth font read at once.
  const int last = fonts.Count() == 5 ? 3 : fonts.Count() - 1;
  TXFont& font = fonts.GetItem(last);
  const std::uint16_t word = ByteReader(r.Data()).U16();
  font.SetColor(TXFont::ColorOfWord(word));
  font.SetFileFields(font.FileOptions(), font.FileWeight(), word);
}

void ReadFormat(TXLSReader& r) {
  r.SetKeep(false);
  ByteReader body = r.Body();
  const std::uint16_t id = body.U16();
  const int countBytes = r.Version() == TExcelVersion::xvExcel97 ? 2 : 1;
  const std::u16string text = ReadCountedText(body, countBytes, r.Version(), r.FileCodePage());
  r.Workbook().XFTable().NumberFormats().AddWithId(text, id, 0);
}

namespace {

// Some writers leave out the FORMAT records of the locale's own built-in
// formats (ids 27-36, 50-58 of East Asian versions); such an XF gets a
// General format under its id instead of failing the whole read.
void SupplyNumberFormat(TCellFormats& table, std::span<const std::uint8_t> body) {
  ByteReader r(body);
  r.Skip(2);
  const std::uint16_t id = r.U16();
  if (table.NumberFormats().IndexOfId(id) < 0) table.NumberFormats().AddWithId(u"General", id, 0);
}

}  // namespace

void ReadXF(TXLSReader& r) {
  // BIFF2's id means nothing in later files: kept as read there.
  if (r.Header().Id == kXF2 && r.Version() >= TExcelVersion::xvExcel30) return;
  r.SetKeep(false);
  TCellFormats& table = r.Workbook().XFTable();
  if (r.Version() >= TExcelVersion::xvExcel50 && r.Data().size() >= 4)
    SupplyNumberFormat(table, r.Data());
  switch (r.Version()) {
    case TExcelVersion::xvExcel97:
      if (r.Data().size() < 20) throw Exception("XF record too short");
      table.Add().ReadXF8(r.Data());
      break;
    case TExcelVersion::xvExcel50:
      if (r.Data().size() < 16) throw Exception("XF record too short");
      table.Add().ReadXF5(r.Data());
      break;
    case TExcelVersion::xvExcel21:
    case TExcelVersion::xvExcel30:
    case TExcelVersion::xvExcel40:
      table.Add();
      break;
    default:
      break;
  }
}

void ReadPalette(TXLSReader& r) {
  // Also kept as read: the writer writes it back unchanged.
  ByteReader body = r.Body();
  const std::size_t count = body.U16();
  if (count * 4 > body.Remaining()) {
    throw Exception("PALETTE announces " + std::to_string(count) + " colours but holds " +
                    std::to_string(body.Remaining() / 4));
  }
  TPalette& palette = WorkbookPalette();
  const std::size_t n = std::min(count, kPaletteColours);
  for (std::size_t i = 0; i < n; ++i) palette[kPaletteFirst + i] = body.U32();
}

void ReadBoundsheet(TXLSReader& r) {
  r.SetKeep(false);
  PlaceGlobal(r, IR_BOUNDSHEETS);
  ByteReader body = r.Body();
  body.Skip(4);  // stream position: the writer generates the records
  const std::uint8_t visibility = body.U8() & 0x03;
  body.Skip(1);  // sheet type
  r.AddSheetName(ReadCountedText(body, 1, r.Version(), r.FileCodePage()), visibility);
}

void ReadSST(TXLSReader& r) {
  r.SetKeep(false);
  if (!InGlobals(r)) throw Exception("SST record outside the workbook globals");
  r.Storage().PlaceInternal(IR_SST);
  r.Workbook().Sheets().ReadSST(r.Stream(), r.Header());
}

void ReadBookBool(TXLSReader& r) {
  StoreDefault(r);
  PlaceGlobal(r, IR_FORMATS);
}

void ReadCodepage(TXLSReader& r) {
  ByteReader body = r.Body();
  r.SetFileCodePage(body.U16());
  StoreDefault(r);
}

void ReadWriteAccess(TXLSReader& r) {
  std::vector<std::uint8_t> data(r.Data().begin(), r.Data().end());
  if (r.Version() != TExcelVersion::xvExcel97 && !data.empty()) {
    // The length byte becomes a 16-bit count and option byte 0 (8-bit).
    const std::size_t count = std::min<std::size_t>(data[0], data.size() - 1);
    std::vector<std::uint8_t> wide{static_cast<std::uint8_t>(count), 0, 0};
    wide.insert(wide.end(), data.begin() + 1,
                data.begin() + 1 + static_cast<std::ptrdiff_t>(count));
    data = std::move(wide);
  }
  // An empty record would otherwise read its padding as the count.
  if (data.empty()) data = {0, 0, 0};
  if (data.size() < kWriteAccessSize) data.resize(kWriteAccessSize, 0x20);
  r.SetData(data);
  StoreDefault(r);
}

}  // namespace xls
