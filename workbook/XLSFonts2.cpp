#include "workbook/XLSFonts2.h"

#include <algorithm>
#include <string>

#include "biff/ByteReader.h"
#include "biff/RecordData.h"
#include "biff/RecordIds.h"
#include "biff/RecordText.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"

#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

// --- TXFont ------------------------------------------------------------------

std::unique_ptr<TXFont> TXFont::CreateCopy(const TXFont& font) {
  auto copy = std::make_unique<TXFont>();
  copy->Assign(font);
  return copy;
}

void TXFont::Assign(const TXFont& font) {
  charset_ = font.charset_;
  family_ = font.family_;
  color_ = font.color_;
  size20_ = font.size20_;
  style_ = font.style_;
  subSuper_ = font.subSuper_;
  underline_ = font.underline_;
  name_ = font.name_;
}

bool TXFont::Equals(const TXFont& other) const {
  if (unique_) return false;
  return charset_ == other.charset_ && family_ == other.family_ && color_ == other.color_ &&
         size20_ == other.size20_ && style_ == other.style_ && subSuper_ == other.subSuper_ &&
         underline_ == other.underline_ && WideLower(name_) == WideLower(other.name_);
}

void TXFont::SetSize(std::int32_t points) {
  if (points > 0) size20_ = points * 20;
}

// --- TXFonts -----------------------------------------------------------------

TXFonts::TXFonts() { AddDefaults(); }

TXFonts::~TXFonts() = default;

void TXFonts::AddDefaults() {
  for (int i = 0; i < 5; ++i) Add();
  defaultCount_ = Count();
}

TXFont& TXFonts::Add() {
  auto font = std::make_unique<TXFont>();
  font->index_ = Count();
  items_.push_back(std::move(font));
  return *items_.back();
}

TXFont& TXFonts::GetItem(int index) {
  return const_cast<TXFont&>(static_cast<const TXFonts&>(*this).GetItem(index));
}

const TXFont& TXFonts::GetItem(int index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *items_[static_cast<std::size_t>(index)];
}

int TXFonts::IndexOf(const TXFont& font) const {
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<std::size_t>(i)]->Equals(font)) return i;
  }
  return -1;
}

TXFont& TXFonts::FindOrAdd(const TXFont& font) {
  const int i = IndexOf(font);
  if (i >= 0) return *items_[static_cast<std::size_t>(i)];
  TXFont& added = Add();
  added.Assign(font);
  return added;
}

void TXFonts::Delete(int index) {
  GetItem(index);
  items_.erase(items_.begin() + index);
  for (int i = index; i < Count(); ++i) items_[static_cast<std::size_t>(i)]->index_ = i;
  if (index < defaultCount_) --defaultCount_;
  // XF bodies store positions: they must follow in the same operation.
  if (deleteHook_) deleteHook_(index);
}

void TXFonts::Clear() {
  items_.clear();
  defaultCount_ = 0;
}

int TXFonts::IndexAfterDelete(int stored, int deleted) {
  if (stored > deleted) return stored - 1;
  if (stored == deleted) return 0;
  return stored;
}

// ---------------------------------------------------------------------------
// FONT, at IR_FORMATS

namespace {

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

// 0x7FFF (automatic, as LibreOffice writes its fonts) is kept as the
// automatic colour, so a copy still follows the window text colour. Any other
// index of 256 or more (the system colours) reads as black.
TExcelColor FontColorOf(std::uint16_t v) {
  if (v == 0x7FFF) return TExcelColor::xcAutomatic;
  return static_cast<TExcelColor>(v < 256 ? v : static_cast<std::uint16_t>(TExcelColor::xcBlack));
}

void WriteFontsBiff4(TXLSStream& stream, const TXFonts& fonts) {
  for (int i = 0; i < fonts.Count(); ++i) {
    if (i == 4) continue;
    const TXFont& f = fonts.GetItem(i);
    TRecordData d;
    d.U16(static_cast<std::uint16_t>(f.Size20()));
    d.U16(static_cast<std::uint16_t>((f.Style().Has(TXFontStyle::xfsItalic) ? 0x0002 : 0) |
                                     (f.Style().Has(TXFontStyle::xfsStrikeOut) ? 0x0008 : 0)));
    d.U16(0x7FFF);
    const std::string name = SystemTextUpTo(f.Name());
    d.U8(static_cast<std::uint8_t>(name.size()));
    d.Bytes(name);
    d.WriteTo(stream, Id(RecordId::Font3));
  }
}

}  // namespace

void ReadFontBody(std::span<const std::uint8_t> data, std::uint16_t id, TExcelVersion version,
                  int codePage, TXFont& font) {
  ByteReader body(data);
  const std::uint16_t height = body.U16();
  const std::uint16_t options = body.U16();
  const std::uint16_t color = body.U16();
  TXFontStyles style;
  if (options & 0x0002) style.Include(TXFontStyle::xfsItalic);
  if (options & 0x0008) style.Include(TXFontStyle::xfsStrikeOut);
  if (id == Id(RecordId::Font3)) {
    // BIFF3 and BIFF4 carry bold and underline in the option word and no
    // weight, escapement, family or character set.
    if (options & 0x0001) style.Include(TXFontStyle::xfsBold);
    font.SetUnderline((options & 0x0004) ? TXUnderline::xulSingle : TXUnderline::xulNone);
    font.SetSubSuperScript(TXSubSuperscript::xssNone);
    font.SetName(Text8(body.Bytes(body.U8()), version, codePage));
  } else {
    const std::uint16_t weight = body.U16();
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
  font.SetColor(FontColorOf(color));
  font.SetStyle(style);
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

void WriteFonts(TXLSStream& stream, TExcelVersion version, const TXFonts& fonts) {
  if (version < TExcelVersion::xvExcel50) {
    WriteFontsBiff4(stream, fonts);
    return;
  }
  static constexpr std::uint8_t kUnderline[] = {0x00, 0x01, 0x02, 0x21, 0x22};
  for (int i = 0; i < fonts.Count(); ++i) {
    if (i == 4) continue;
    const TXFont& f = fonts.GetItem(i);
    TRecordData d;
    d.U16(static_cast<std::uint16_t>(f.Size20()));
    d.U16(static_cast<std::uint16_t>((f.Style().Has(TXFontStyle::xfsItalic) ? 0x0002 : 0) |
                                     (f.Style().Has(TXFontStyle::xfsStrikeOut) ? 0x0008 : 0)));
    d.U16(f.Color() == TExcelColor::xcAutomatic ? std::uint16_t{0x7FFF}
                                                : static_cast<std::uint8_t>(f.Color()));
    d.U16(f.Style().Has(TXFontStyle::xfsBold) ? 700 : 400);
    d.U16(static_cast<std::uint16_t>(f.SubSuperScript()));
    d.U8(kUnderline[std::min<std::size_t>(static_cast<std::size_t>(f.Underline()), 4)]);
    d.U8(f.Family());
    d.U8(f.Charset());
    d.U8(0);
    if (version == TExcelVersion::xvExcel97) {
      const auto name = CutText(f.Name());
      d.U8(static_cast<std::uint8_t>(name.size()));
      d.U8(1);
      d.Wide(name);
    } else {
      const std::string name = SystemTextUpTo(f.Name());
      d.U8(static_cast<std::uint8_t>(name.size()));
      d.Bytes(name);
    }
    d.WriteTo(stream, Id(RecordId::Font));
  }
}

}  // namespace xls
