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
  fileOptions_ = font.fileOptions_;
  fileWeight_ = font.fileWeight_;
  fileColorWord_ = font.fileColorWord_;
}

bool TXFont::Equals(const TXFont& other) const {
  if (unique_) return false;
  return charset_ == other.charset_ && family_ == other.family_ && color_ == other.color_ &&
         size20_ == other.size20_ && style_ == other.style_ && subSuper_ == other.subSuper_ &&
         underline_ == other.underline_ && fileOptions_ == other.fileOptions_ &&
         fileWeight_ == other.fileWeight_ && fileColorWord_ == other.fileColorWord_ &&
         WideLower(name_) == WideLower(other.name_);
}

TExcelColor TXFont::ColorOfWord(std::uint16_t word) {
  if (word == 0x7FFF) return TExcelColor::xcAutomatic;
  return static_cast<TExcelColor>(word < 256 ? word
                                             : static_cast<std::uint16_t>(TExcelColor::xcBlack));
}

std::uint16_t TXFont::ColorWord() const {
  if (fileColorWord_ != kNoColorWord && ColorOfWord(fileColorWord_) == color_)
    return fileColorWord_;
  return color_ == TExcelColor::xcAutomatic ? std::uint16_t{0x7FFF}
                                            : static_cast<std::uint8_t>(color_);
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

void TXFonts::FillToPlaceholder() {
  while (Count() <= kFontPlaceholder) Add();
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

std::uint16_t StyleBits(const TXFont& f) {
  return static_cast<std::uint16_t>((f.Style().Has(TXFontStyle::xfsItalic) ? 0x0002 : 0) |
                                    (f.Style().Has(TXFontStyle::xfsStrikeOut) ? 0x0008 : 0));
}

// The option word of BIFF5 and BIFF8: italic and struck out from the model;
// the bits a read font had beside them back as read, the redundant bold and
// underline bits while the font still is bold or underlined.
std::uint16_t FileOptionBits(const TXFont& f) {
  std::uint16_t bits = f.FileOptions() & ~0x0005;
  if ((f.FileOptions() & 0x0001) && f.Style().Has(TXFontStyle::xfsBold)) bits |= 0x0001;
  if ((f.FileOptions() & 0x0004) && f.Underline() != TXUnderline::xulNone) bits |= 0x0004;
  return static_cast<std::uint16_t>(StyleBits(f) | bits);
}

// 700 for bold and 400 for normal, or the weight read while it agrees.
std::uint16_t Weight(const TXFont& f) {
  const std::uint16_t read = f.FileWeight();
  if (f.Style().Has(TXFontStyle::xfsBold)) return read >= 700 ? read : 700;
  return read != 0 && read < 700 ? read : 400;
}

// BIFF3 and BIFF4 hold bold and underline as bits of the option word; a font
// read keeps its other bits (outline, shadow) and its colour word.
void WriteFontsBiff4(TXLSStream& stream, const TXFonts& fonts) {
  for (int i = 0; i < fonts.Count(); ++i) {
    if (i == kFontPlaceholder) continue;
    const TXFont& f = fonts.GetItem(i);
    TRecordData d;
    d.U16(static_cast<std::uint16_t>(f.Size20()));
    d.U16(static_cast<std::uint16_t>(
        StyleBits(f) | (f.Style().Has(TXFontStyle::xfsBold) ? 0x0001 : 0) |
        (f.Underline() != TXUnderline::xulNone ? 0x0004 : 0) | (f.FileOptions() & ~0x000F)));
    d.U16(f.FileColorWord() == TXFont::kNoColorWord ? std::uint16_t{0x7FFF} : f.ColorWord());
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
  TXFontStyles style;
  if (options & 0x0002) style.Include(TXFontStyle::xfsItalic);
  if (options & 0x0008) style.Include(TXFontStyle::xfsStrikeOut);
  // BIFF2 has no colour here (FONTCOLOR follows the record), BIFF3 and BIFF4
  // no weight, escapement, family or character set: bold and underline are
  // bits of the option word.
  const bool biff2 = version < TExcelVersion::xvExcel30;
  const std::uint16_t color = biff2 ? 0x7FFF : body.U16();
  std::uint16_t weight = 0;
  if (biff2 || id == Id(RecordId::Font3)) {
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
  const std::uint16_t modelled = biff2 || id == Id(RecordId::Font3) ? 0x000F : 0x000A;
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
  if (fonts.Count() == kFontPlaceholder) fonts.Add();
}

void ReadFontColor2(TXLSReader& r) {
  if (r.Version() >= TExcelVersion::xvExcel30) return;  // kept as read
  r.SetKeep(false);
  TXFonts& fonts = r.Workbook().Fonts();
  if (fonts.Count() == 0) throw Exception("FONTCOLOR before any FONT record");
  // The empty font 4 follows the fourth font read at once.
  TXFont& font = fonts.GetItem(fonts.Count() == 5 ? 3 : fonts.Count() - 1);
  const std::uint16_t word = ByteReader(r.Data()).U16();
  font.SetColor(TXFont::ColorOfWord(word));
  font.SetFileFields(font.FileOptions(), font.FileWeight(), word);
}

void WriteFonts(TXLSStream& stream, TExcelVersion version, const TXFonts& fonts) {
  if (version < TExcelVersion::xvExcel50) {
    WriteFontsBiff4(stream, fonts);
    return;
  }
  static constexpr std::uint8_t kUnderline[] = {0x00, 0x01, 0x02, 0x21, 0x22};
  for (int i = 0; i < fonts.Count(); ++i) {
    if (i == kFontPlaceholder) continue;
    const TXFont& f = fonts.GetItem(i);
    TRecordData d;
    d.U16(static_cast<std::uint16_t>(f.Size20()));
    d.U16(FileOptionBits(f));
    d.U16(f.ColorWord());
    d.U16(Weight(f));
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
