/*
 * Holds the XF records of a workbook as 20-byte BIFF8 bodies and converts them from and to the
 * older layouts. Getters and setters work on bit fields of the body, and several setters also
 * refresh the flags in byte 9. A record counts a use of its number format while useHeld_ is set,
 * so loading, assigning and destroying must keep that count balanced. TCellFormats owns the
 * records and gives each a handle that stays the same while its index moves. ReadXF appends
 * records in file order, and WriteXFs writes them in list order.
 */
#include "workbook/CellFormats2.h"

#include <climits>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "workbook/ExcelMask2.h"
#include "workbook/Exception.h"
#include "workbook/VectorRoom.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

using Body = TCellFormat::Body;

constexpr Body kNewFormatBody = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x20, 0x00, 0x00, 0x00,
                                 0x00, 0x00, 0x40, 0x20, 0x40, 0x20, 0x10, 0x00, 0xC0, 0x20};

// The kind fills the word at offset 4: kStyle gives 0xFFF5 and kCell gives 0x0001. The last
// argument becomes byte 9, the byte whose flags the setters below maintain.
constexpr Body DefaultXF(std::uint8_t font, std::uint8_t format, std::uint8_t kind,
                         std::uint8_t used) {
  return {font, 0x00, format, 0x00, kind, static_cast<std::uint8_t>(kind == 0x01 ? 0x00 : 0xFF),
          0x20, 0x00, 0x00,   used, 0x00, 0x00,
          0x00, 0x00, 0x00,   0x00, 0x00, 0x00,
          0xC0, 0x20};
}

constexpr std::uint8_t kStyle = 0xF5;
constexpr std::uint8_t kCell = 0x01;

// The position in this table becomes the XF index, so the order must not change. Entry 15 is the
// only one of kind kCell, and it is the one a cell gets when its XF index is out of range.
constexpr std::array<Body, kDefaultXFCount> kDefaultXFs = {
    DefaultXF(0, 0, kStyle, 0x00),    DefaultXF(1, 0, kStyle, 0xF4),
    DefaultXF(1, 0, kStyle, 0xF4),    DefaultXF(2, 0, kStyle, 0xF4),
    DefaultXF(2, 0, kStyle, 0xF4),    DefaultXF(0, 0, kStyle, 0xF4),
    DefaultXF(0, 0, kStyle, 0xF4),    DefaultXF(0, 0, kStyle, 0xF4),
    DefaultXF(0, 0, kStyle, 0xF4),    DefaultXF(0, 0, kStyle, 0xF4),
    DefaultXF(0, 0, kStyle, 0xF4),    DefaultXF(0, 0, kStyle, 0xF4),
    DefaultXF(0, 0, kStyle, 0xF4),    DefaultXF(0, 0, kStyle, 0xF4),
    DefaultXF(0, 0, kStyle, 0xF4),    DefaultXF(0, 0, kCell, 0x00),
    DefaultXF(0, 0x2A, kStyle, 0x00), DefaultXF(0, 0x2B, kStyle, 0x00),
    DefaultXF(0, 0x2C, kStyle, 0x00), DefaultXF(0, 0x2D, kStyle, 0x00),
    DefaultXF(0, 0x09, kStyle, 0x00),
};

// The same value as TExcelColor::xcAutomatic, as a plain number for comparing raw fields.
constexpr std::uint8_t kAutomatic = 64;

[[noreturn]] void OutOfBounds(int index) {
  throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

std::uint8_t Color(TExcelColor c) { return static_cast<std::uint8_t>(c); }

}  // namespace

// --- TCellFormat ---------------------------------------------------------------

TCellFormat::TCellFormat(TCellFormats* owner) : owner_(owner), body_(kNewFormatBody) {}

// The copy belongs to the owner's number formats but is not put into its list. It holds a number
// format use of its own from Assign, so it must be freed before the owner.
std::unique_ptr<TCellFormat> TCellFormat::CreateCopy(TCellFormats& owner, int index) {
  auto copy = std::make_unique<TCellFormat>(&owner);
  copy->Assign(owner.GetItem(index));
  return copy;
}

// Only a counted use is given back. The id in the body alone proves nothing, as a failed load
// leaves one there that was never counted.
TCellFormat::~TCellFormat() {
  if (useHeld_) ReleaseNumberFormat(GetNumberFormatId());
}

// Joins `width` bytes in little-endian order and cuts `count` bits out of them, so a field may
// cross bytes: Bits(14, 4, 21, 4) takes three bits from byte 16 and one from byte 17. `count` must
// stay below 32, or the shift that makes the mask is undefined.
std::uint32_t TCellFormat::Bits(std::size_t offset, std::size_t width, int shift, int count) const {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < width; ++i)
    word |= static_cast<std::uint32_t>(body_[offset + i]) << (8 * i);
  return (word >> shift) & ((1u << count) - 1u);
}

// Neighbouring fields in the same word are kept, and bits of `v` beyond `count` are dropped.
// Setting 4 bits at shift 4 to 2 turns a word of 0x0011 into 0x0021.
void TCellFormat::SetBits(std::size_t offset, std::size_t width, int shift, int count,
                          std::uint32_t v) {
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < width; ++i)
    word |= static_cast<std::uint32_t>(body_[offset + i]) << (8 * i);
  const std::uint32_t mask = ((1u << count) - 1u) << shift;
  word = (word & ~mask) | ((v << shift) & mask);
  for (std::size_t i = 0; i < width; ++i)
    body_[offset + i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// With builtInsToo the count is raised directly on the format found by its id; otherwise the
// choice is left to AddRef. Without an owner or a number format table nothing is counted, and
// ReleaseNumberFormat makes the same test, so the two stay balanced.
void TCellFormat::TakeNumberFormat(std::uint16_t id, bool builtInsToo) {
  if (owner_ == nullptr || !owner_->numberFormats_) return;
  TNumberFormats& formats = *owner_->numberFormats_;
  if (builtInsToo) {
    TNumberFormat& f = formats.GetById(id);
    f.SetUsageCount(f.UsageCount() + 1);
  } else {
    formats.AddRef(id);
  }
}

void TCellFormat::ReleaseNumberFormat(std::uint16_t id) noexcept {
  if (owner_ == nullptr || !owner_->numberFormats_) return;
  TNumberFormats& formats = *owner_->numberFormats_;
  // A body whose load failed names an id that was never counted.
  if (formats.IndexOfId(id) < 0) return;
  formats.Release(id);
}

// Called after a loader has replaced the body, with the id and the flag that stood before. The new
// use is taken before the old one is released, so a format whose only user is this record survives
// being loaded again under the same id.
void TCellFormat::CountLoadedFormat(std::uint16_t old, bool oldHeld) {
  // Cleared for the attempt, so that the destructor releases nothing if the count fails.
  useHeld_ = false;
  try {
    TakeNumberFormat(GetNumberFormatId(), false);
  } catch (...) {
    // The body no longer names the old format, so this is the last chance to give its use back.
    if (oldHeld) ReleaseNumberFormat(old);
    throw;
  }
  useHeld_ = true;
  if (oldHeld) ReleaseNumberFormat(old);
}

// Counting comes first, so a failure there leaves this record unchanged. Assigning a record to
// itself adds one use and releases one. The font index and the number format id are copied as
// plain numbers and are then looked up in this record's own tables.
void TCellFormat::Assign(const TCellFormat& source) {
  const std::uint16_t old = GetNumberFormatId();
  const bool oldHeld = useHeld_;
  TakeNumberFormat(source.GetNumberFormatId(), true);
  body_ = source.body_;
  useHeld_ = true;
  if (oldHeld) ReleaseNumberFormat(old);
}

std::uint16_t TCellFormat::GetFontIndex() const { return Le16At(body_, 0); }
void TCellFormat::SetFontIndex(std::uint16_t index) { PutLe16At(body_, 0, index); }

// A record without an owner has no font list to look in, so this raises, while GetNumberFormat
// returns an empty text in that case.
TXFont& TCellFormat::GetFont() const {
  if (owner_ == nullptr) throw Exception("CellFormat has no parent");
  return owner_->Fonts().GetItem(GetFontIndex());
}

std::uint16_t TCellFormat::GetNumberFormatId() const { return Le16At(body_, 2); }

std::u16string TCellFormat::GetNumberFormat() const {
  if (owner_ == nullptr || !owner_->numberFormats_) return {};
  return owner_->numberFormats_->GetById(GetNumberFormatId()).Value();
}

// An empty text selects id 0 without a search. Other texts are checked and looked up before the
// body is touched, so a refused text leaves the record with its former format.
void TCellFormat::SetNumberFormat(std::u16string_view text) {
  if (owner_ == nullptr) throw Exception("CellFormat has no parent");
  const std::uint16_t old = GetNumberFormatId();
  std::int32_t id = 0;
  if (!text.empty()) {
    CheckNumberFormat(text);
    id = owner_->NumberFormats().FindOrAdd(text).Id();
  }
  PutLe16At(body_, 2, static_cast<std::uint16_t>(id));
  // The new use is counted first, so a format replaced by itself survives.
  const bool oldHeld = useHeld_;
  useHeld_ = true;
  if (oldHeld) ReleaseNumberFormat(old);
}

// Border line styles and colours.

TCellBorderStyle TCellFormat::GetBorderLeftStyle() const {
  // The word at offset 10 holds four styles of 4 bits each: left from bit 0, right from 4, top
  // from 8 and bottom from 12. A word of 0x0021 means left style 1 and right style 2.
  return static_cast<TCellBorderStyle>(Bits(10, 2, 0, 4));
}
TCellBorderStyle TCellFormat::GetBorderRightStyle() const {
  return static_cast<TCellBorderStyle>(Bits(10, 2, 4, 4));
}
TCellBorderStyle TCellFormat::GetBorderTopStyle() const {
  return static_cast<TCellBorderStyle>(Bits(10, 2, 8, 4));
}
TCellBorderStyle TCellFormat::GetBorderBottomStyle() const {
  return static_cast<TCellBorderStyle>(Bits(10, 2, 12, 4));
}
// The diagonal style has no room in the word at 10. It lies in bits 21 to 24 of the double word at
// 14, above the three colours stored there.
TCellBorderStyle TCellFormat::GetBorderDiagStyle() const {
  return static_cast<TCellBorderStyle>(Bits(14, 4, 21, 4));
}

// Keeps bit 5 of byte 9 equal to "some border has a style". The first test covers all four sides
// at once. Each style setter calls this after its change, since removing one line may leave others
// standing.
void TCellFormat::BorderRule() {
  const bool any = Bits(10, 2, 0, 16) != 0 || Bits(14, 4, 21, 4) != 0;
  SetBits(9, 1, 5, 1, any ? 1 : 0);
}

void TCellFormat::SetBorderLeftStyle(TCellBorderStyle v) {
  SetBits(10, 2, 0, 4, static_cast<std::uint32_t>(v));
  BorderRule();
}
void TCellFormat::SetBorderRightStyle(TCellBorderStyle v) {
  SetBits(10, 2, 4, 4, static_cast<std::uint32_t>(v));
  BorderRule();
}
void TCellFormat::SetBorderTopStyle(TCellBorderStyle v) {
  SetBits(10, 2, 8, 4, static_cast<std::uint32_t>(v));
  BorderRule();
}
void TCellFormat::SetBorderBottomStyle(TCellBorderStyle v) {
  SetBits(10, 2, 12, 4, static_cast<std::uint32_t>(v));
  BorderRule();
}
void TCellFormat::SetBorderDiagStyle(TCellBorderStyle v) {
  SetBits(14, 4, 21, 4, static_cast<std::uint32_t>(v));
  BorderRule();
}

// Colours take 7 bits, as the automatic colour 64 does not fit into 6. Left and right share the
// word at 12; top, bottom and diagonal share the double word at 14.
TExcelColor TCellFormat::GetBorderLeftColor() const {
  return static_cast<TExcelColor>(Bits(12, 2, 0, 7));
}
TExcelColor TCellFormat::GetBorderRightColor() const {
  return static_cast<TExcelColor>(Bits(12, 2, 7, 7));
}
TExcelColor TCellFormat::GetBorderTopColor() const {
  return static_cast<TExcelColor>(Bits(14, 4, 0, 7));
}
TExcelColor TCellFormat::GetBorderBottomColor() const {
  return static_cast<TExcelColor>(Bits(14, 4, 7, 7));
}
TExcelColor TCellFormat::GetBorderDiagColor() const {
  return static_cast<TExcelColor>(Bits(14, 4, 14, 7));
}
// The colour setters leave the border flag alone: a colour without a line style does not count as
// a border.
void TCellFormat::SetBorderLeftColor(TExcelColor v) { SetBits(12, 2, 0, 7, Color(v)); }
void TCellFormat::SetBorderRightColor(TExcelColor v) { SetBits(12, 2, 7, 7, Color(v)); }
void TCellFormat::SetBorderTopColor(TExcelColor v) { SetBits(14, 4, 0, 7, Color(v)); }
void TCellFormat::SetBorderBottomColor(TExcelColor v) { SetBits(14, 4, 7, 7, Color(v)); }
void TCellFormat::SetBorderDiagColor(TExcelColor v) { SetBits(14, 4, 14, 7, Color(v)); }

std::uint8_t TCellFormat::GetBorderDiagLines() const {
  return static_cast<std::uint8_t>(Bits(12, 2, 14, 2));
}
// Only the two lowest bits of `v` are stored, above the left and right colours. No line style is
// set here, so the border flag does not change.
void TCellFormat::SetBorderDiagLines(std::uint8_t v) { SetBits(12, 2, 14, 2, v); }

// Fill.

TExcelFillPattern TCellFormat::GetFillPattern() const {
  return static_cast<TExcelFillPattern>(Bits(14, 4, 26, 6));
}

// The pattern fills the top 6 bits of the double word at 14. Bit 6 of byte 9 then follows the
// pattern alone, whereas the colour setters derive it from the colours, so the setter called last
// decides it.
void TCellFormat::SetFillPattern(TExcelFillPattern v) {
  SetBits(14, 4, 26, 6, static_cast<std::uint32_t>(v));
  SetBits(9, 1, 6, 1, v != TExcelFillPattern::fpNone ? 1 : 0);
}

TExcelColor TCellFormat::GetFillPatternForeColor() const {
  return static_cast<TExcelColor>(Bits(18, 2, 0, 7));
}

// TExcelColor ends at 64, so a higher stored index is reported as automatic. The body keeps the
// stored number: ReadXF34 can put 65 here, and WriteXF4 reads the raw bits to write it back as 25.
TExcelColor TCellFormat::GetFillPatternBackColor() const {
  const std::uint32_t v = Bits(18, 2, 7, 7);
  return static_cast<TExcelColor>(v > kAutomatic ? kAutomatic : v);
}

// Bit 6 of byte 9 is cleared only when both fill colours are automatic. The background counts as
// automatic from 64 upwards, because its getter limits the value.
void TCellFormat::ColorRule() {
  const bool automatic = Color(GetFillPatternForeColor()) == kAutomatic &&
                         Color(GetFillPatternBackColor()) == kAutomatic;
  SetBits(9, 1, 6, 1, automatic ? 0 : 1);
}

// A colour other than automatic also sets pattern 1 and background 9 (xcWhite), replacing what was
// there. A caller who wants another pattern or background must set it after this call. The
// automatic colour leaves both as they are.
void TCellFormat::SetFillPatternForeColor(TExcelColor v) {
  SetBits(18, 2, 0, 7, Color(v));
  if (Color(v) != kAutomatic) {
    SetBits(14, 4, 26, 6, 1);
    SetBits(18, 2, 7, 7, 9);
  }
  ColorRule();
}

void TCellFormat::SetFillPatternBackColor(TExcelColor v) {
  SetBits(18, 2, 7, 7, Color(v));
  ColorRule();
}

// Alignment and options.

std::uint8_t TCellFormat::GetHorizAlignment() const { return body_[6] & 0x07; }
std::uint8_t TCellFormat::GetVertAlignment() const { return (body_[6] >> 4) & 0x07; }

// Byte 6 holds the horizontal alignment in bits 0 to 2, wrapping in bit 3 and the vertical
// alignment in bits 4 to 6. Bit 4 of byte 9 is worked out again from all three, as a change here
// may clear the last reason for it.
void TCellFormat::SetVertAlignment(std::uint8_t v) {
  SetBits(6, 1, 4, 3, v);
  const bool any = (body_[6] & 0x08) != 0 || GetHorizAlignment() != 0 || GetVertAlignment() != 0;
  SetBits(9, 1, 4, 1, any ? 1 : 0);
}

std::uint8_t TCellFormat::GetFormatOptions() const {
  std::uint8_t v = 0;
  if (body_[6] & 0x08) v |= kFormatWrapText;
  if (body_[8] & 0x10) v |= kFormatShrinkToFit;
  return v;
}

// `v` replaces both options, so one that is missing from it is switched off. The two are kept in
// different bytes: wrapping in byte 6 and shrinking in byte 8.
void TCellFormat::SetFormatOptions(std::uint8_t v) {
  body_[6] &= static_cast<std::uint8_t>(~0x88);
  body_[8] &= static_cast<std::uint8_t>(~0x10);
  if (v & kFormatWrapText) body_[6] |= 0x08;
  if (v & kFormatShrinkToFit) body_[8] |= 0x10;
  const bool any = (body_[6] & 0x08) != 0 || GetHorizAlignment() != 0;
  SetBits(9, 1, 4, 1, any ? 1 : 0);
}

// Stored values 91 to 180 stand for negative angles: 135 is returned as -45. 255 is no angle and
// is passed through unchanged.
std::int16_t TCellFormat::GetRotation() const {
  const std::uint8_t b = body_[7];
  if (b <= 90 || b == 255) return b;
  return static_cast<std::int16_t>(90 - b);
}

// The reverse of GetRotation, with limits: -45 is stored as 135, anything below -90 as 180 and 91
// to 254 as 90. Values from 255 upwards all become 255.
void TCellFormat::SetRotation(std::int16_t degrees) {
  std::uint8_t b = 0;
  if (degrees >= 255) {
    b = 255;
  } else if (degrees > 90) {
    b = 90;
  } else if (degrees >= 0) {
    b = static_cast<std::uint8_t>(degrees);
  } else if (degrees >= -90) {
    b = static_cast<std::uint8_t>(90 - degrees);
  } else {
    b = 180;
  }
  body_[7] = b;
}

std::uint8_t TCellFormat::GetIndent() const { return body_[8] & 0x0F; }
void TCellFormat::SetIndent(std::uint8_t v) { SetBits(8, 1, 0, 4, v); }
std::uint8_t TCellFormat::GetProtection() const { return body_[4] & 0x03; }
void TCellFormat::SetProtection(std::uint8_t v) { SetBits(4, 1, 0, 2, v); }

// Record bodies.

void TCellFormat::ReadXF8(std::span<const std::uint8_t> data) {
  ByteReader r(data);
  const auto bytes = r.Bytes(kXF8Size);
  // The old id must be taken before the copy, which overwrites it at offset 2.
  const std::uint16_t old = GetNumberFormatId();
  const bool oldHeld = useHeld_;
  std::copy(bytes.begin(), bytes.end(), body_.begin());
  CountLoadedFormat(old, oldHeld);
}

namespace {

// The rotations that the older layouts' 2-bit orientation names.
constexpr std::uint8_t kOrientation[] = {0, 255, 90, 180};

}  // namespace

// The older layouts' font, format, kind and alignment byte in place; the rest
// of the body cleared for the fields that follow.
void TCellFormat::StartBody(std::uint16_t font, std::uint16_t format, std::uint16_t kind,
                            std::uint8_t align) {
  // Clearing matters to the callers: they write line styles with 3 bits into 4-bit fields and rely
  // on the fourth bit being 0. It also wipes the old number format id, so they save that first.
  body_.fill(0);
  PutLe16At(body_, 0, font);
  PutLe16At(body_, 2, format);
  PutLe16At(body_, 4, kind);
  body_[6] = align;
}

// Unpacks eight words into the BIFF8 positions. All are read into locals before the body changes,
// and the number format use is settled at the end, once the new id is in place.
void TCellFormat::ReadXF5(std::span<const std::uint8_t> data) {
  ByteReader r(data);
  const std::uint16_t font = r.U16();
  const std::uint16_t format = r.U16();
  const std::uint16_t kind = r.U16();
  const std::uint16_t align = r.U16();
  const std::uint16_t fill = r.U16();
  const std::uint16_t bottom = r.U16();
  const std::uint16_t top = r.U16();
  const std::uint16_t sides = r.U16();

  const std::uint16_t old = GetNumberFormatId();
  const bool oldHeld = useHeld_;
  StartBody(font, format, kind, static_cast<std::uint8_t>(align));
  body_[7] = kOrientation[(align >> 8) & 0x03];
  // Six flags move from bits 10 to 15 of the alignment word to bits 2 to 7 of byte 9: bit 13 of
  // the word becomes 0x20, the border flag.
  body_[9] = static_cast<std::uint8_t>(((align >> 10) & 0x3F) << 2);
  // The background colour is 7 bits wide, as every colour index: 64 (automatic)
  // needs bit 13. Bit 14, a pivot table's field button, sits where BIFF8 has it.
  SetBits(18, 2, 0, 7, fill & 0x7F);
  SetBits(18, 2, 7, 7, (fill >> 7) & 0x7F);
  SetBits(18, 2, 14, 1, (fill >> 14) & 0x01);
  // The third and fourth attribute words mix several things. This one holds the fill pattern, the
  // bottom style and the bottom colour; the next holds the top, left and right styles and the top
  // colour.
  SetBits(14, 4, 26, 6, bottom & 0x3F);
  SetBits(10, 2, 12, 3, (bottom >> 6) & 0x07);
  SetBits(14, 4, 7, 7, (bottom >> 9) & 0x7F);
  SetBits(10, 2, 8, 3, top & 0x07);
  SetBits(10, 2, 0, 3, (top >> 3) & 0x07);
  SetBits(10, 2, 4, 3, (top >> 6) & 0x07);
  SetBits(14, 4, 0, 7, (top >> 9) & 0x7F);
  SetBits(12, 2, 0, 7, sides & 0x7F);
  SetBits(12, 2, 7, 7, (sides >> 7) & 0x7F);

  CountLoadedFormat(old, oldHeld);
}

namespace {

// BIFF3 and BIFF4 colours are 5 bits: 24 and 25 name the window text and
// background colours, 64 and 65 here.
std::uint32_t Colour5(std::uint32_t c) { return c == 24 ? 64 : c == 25 ? 65 : c; }

}  // namespace

// BIFF3 and BIFF4 records differ in the order of their first fields, which the branch below evens
// out. The rest is read alike. The caller passes the number format id, because the record itself
// holds only a place in the list of formats.
void TCellFormat::ReadXF34(std::span<const std::uint8_t> data, bool biff4, std::uint16_t formatId) {
  ByteReader r(data);
  const std::uint8_t font = r.U8();
  r.Skip(1);  // the format's place among the FORMAT records
  std::uint16_t kind = 0;
  std::uint8_t align = 0;
  std::uint8_t used = 0;
  if (biff4) {
    kind = r.U16();
    align = r.U8();
    used = r.U8();
  } else {
    const std::uint8_t protection = r.U8();
    used = r.U8();
    const std::uint16_t word = r.U16();
    // BIFF3 spreads the kind over two fields: the low 4 bits come from the protection byte and the
    // upper 12 from the word. With protection 0x01 and word 0x0012 the kind is 0x0011 and the
    // alignment 0x22.
    kind = static_cast<std::uint16_t>((protection & 0x0F) | (word & 0xFFF0));
    align = static_cast<std::uint8_t>((word & 0x0F) | 0x20);  // BIFF3 aligns at the bottom
  }
  const std::uint16_t fill = r.U16();
  std::uint8_t border[4];  // top, left, bottom, right: style bits 0-2, colour 3-7
  for (std::uint8_t& b : border) b = r.U8();

  const std::uint16_t old = GetNumberFormatId();
  const bool oldHeld = useHeld_;
  // Bits 6 and 7 of a BIFF4 alignment byte are the orientation, which goes to byte 7 as a
  // rotation. They are masked off here, as bit 6 belongs to the vertical alignment in the body.
  StartBody(font, formatId, kind, static_cast<std::uint8_t>(align & 0x3F));
  body_[7] = biff4 ? kOrientation[(align >> 6) & 0x03] : 0;
  body_[9] = static_cast<std::uint8_t>(used & 0xFC);
  SetBits(14, 4, 26, 6, fill & 0x3F);
  // Colours pass through Colour5 before they are stored, so a 5-bit 24 arrives as 64 and the
  // getters see it as automatic.
  SetBits(18, 2, 0, 7, Colour5((fill >> 6) & 0x1F));
  SetBits(18, 2, 7, 7, Colour5((fill >> 11) & 0x1F));
  SetBits(10, 2, 8, 3, border[0] & 0x07);
  SetBits(14, 4, 0, 7, Colour5(border[0] >> 3));
  SetBits(10, 2, 0, 3, border[1] & 0x07);
  SetBits(12, 2, 0, 7, Colour5(border[1] >> 3));
  SetBits(10, 2, 12, 3, border[2] & 0x07);
  SetBits(14, 4, 7, 7, Colour5(border[2] >> 3));
  SetBits(10, 2, 4, 3, border[3] & 0x07);
  SetBits(12, 2, 7, 7, Colour5(border[3] >> 3));

  CountLoadedFormat(old, oldHeld);
}

// BIFF5 output names a number format by its position in the list, not by its id. An id that is not
// in the list is written as it stands.
std::uint16_t TCellFormats::FormatReference(std::uint16_t id) const {
  const int position = numberFormats_->IndexOfId(id);
  return position < 0 ? id : static_cast<std::uint16_t>(position);
}

namespace {

// BIFF5 and BIFF4 have 3 bits for a line style and no broken line but the
// dashed one: BIFF8's newer broken lines (8 to 13) take that, as their low
// bits would name another style or none.
std::uint32_t OlderLineStyle(std::uint32_t style) {
  return style <= 7 ? style : static_cast<std::uint32_t>(TCellBorderStyle::cbsDashed);
}

}  // namespace

// Packs the body back into the eight words that ReadXF5 takes apart. Fields without a place in
// that layout, such as the indent and the diagonal border, are left out.
std::array<std::uint8_t, kXF5Size> TCellFormat::WriteXF5() const {
  std::array<std::uint8_t, kXF5Size> out{};
  PutLe16At(out, 0, GetFontIndex());
  PutLe16At(out, 2,
            owner_ != nullptr ? owner_->FormatReference(GetNumberFormatId()) : GetNumberFormatId());
  PutLe16At(out, 4, Le16At(body_, 4));

  // Orientation: the nearest of none, vertical, 90 degrees either way.
  const std::uint8_t r = body_[7];
  // The limits lie halfway: a stored 45 stays horizontal and 46 becomes 90 degrees. On the
  // negative side 135 (-45) stays horizontal and 136 (-46) becomes orientation 3.
  std::uint32_t orientation = 0;
  if (r == 255) {
    orientation = 1;
  } else if (r > 135 && r <= 180) {
    orientation = 3;
  } else if (r > 45 && r <= 90) {
    orientation = 2;
  }
  // The reverse of the flag move in ReadXF5: 0x20 in byte 9 is shifted down to 0x08 and lands as
  // 0x2000 in this word.
  PutLe16At(out, 6, body_[6] | (orientation << 8) | (((body_[9] >> 2) & 0x3Fu) << 10));
  PutLe16At(out, 8, Bits(18, 2, 0, 7) | (Bits(18, 2, 7, 7) << 7) | (Bits(18, 2, 14, 1) << 14));
  PutLe16At(out, 10,
            Bits(14, 4, 26, 6) | (OlderLineStyle(Bits(10, 2, 12, 4)) << 6) |
                (Bits(14, 4, 7, 7) << 9));
  PutLe16At(out, 12,
            OlderLineStyle(Bits(10, 2, 8, 4)) | (OlderLineStyle(Bits(10, 2, 0, 4)) << 3) |
                (OlderLineStyle(Bits(10, 2, 4, 4)) << 6) | (Bits(14, 4, 0, 7) << 9));
  PutLe16At(out, 14, Bits(12, 2, 0, 7) | (Bits(12, 2, 7, 7) << 7));
  return out;
}

namespace {

// BIFF4 colour indexes are 5 bits: 0-23 as in the palette, 24 the window text
// (automatic foreground) and 25 the window background.
std::uint32_t Biff4Color(std::uint32_t c, std::uint32_t automatic) {
  // `automatic` is the caller's fallback: 24 for foregrounds and borders, 25 for backgrounds. It
  // stands in for 64 and for palette entries from 24 upwards that 5 bits cannot name, so colour 40
  // turns automatic.
  return c < 24 ? c : c == 65 ? 25 : automatic;
}

// A border's line style in bits 0-2 and its colour in bits 3-7.
std::uint8_t Biff4Border(TCellBorderStyle style, std::uint32_t colour) {
  const auto s = static_cast<std::uint8_t>(style);
  // Without a line the whole byte is 0 and the colour is dropped. Style 1 with colour 64 gives 1 +
  // 24 * 8 = 0xC1.
  if (s == 0) return 0;
  return static_cast<std::uint8_t>(OlderLineStyle(s) | (Biff4Color(colour, 24) << 3));
}

}  // namespace

// Builds the BIFF4 record from the getters and raw fields. Unlike WriteXF5 it works the flag byte
// out from the contents instead of taking it from byte 9.
std::array<std::uint8_t, kXF4Size> TCellFormat::WriteXF4() const {
  std::array<std::uint8_t, kXF4Size> out{};
  out[0] = static_cast<std::uint8_t>(GetFontIndex());
  if (owner_ != nullptr) {
    const int ordinal = owner_->NumberFormats().Biff4FormatIndex(GetNumberFormatId());
    // A format without a BIFF4 place is written as place 0, since -1 would become 255 in a byte.
    out[1] = static_cast<std::uint8_t>(ordinal < 0 ? 0 : ordinal);
  }
  out[2] = GetProtection();

  const std::uint8_t horiz = GetHorizAlignment();
  const bool wrap = (body_[6] & 0x08) != 0;
  const std::uint8_t vert = GetVertAlignment();
  // Horizontal values above 6 are written as 0. Of the vertical values only 1 and 2 have a bit
  // here; the others leave both bits clear.
  out[4] = static_cast<std::uint8_t>((horiz <= 6 ? horiz : 0) | (wrap ? 0x08 : 0) |
                                     (vert == 1 ? 0x10 : 0) | (vert == 2 ? 0x20 : 0));

  const auto pattern = static_cast<std::uint32_t>(GetFillPattern());
  // 0x08 is always set; each further bit marks a group that differs from the plain state. A locked
  // record with number format 0, vertical alignment 2 and no wrapping, border or pattern gives
  // just 0x08.
  std::uint8_t used = 0x08;
  if (GetNumberFormatId() != 0) used |= 0x04;
  if (horiz != 0 || wrap || vert != 2) used |= 0x10;
  if (Bits(10, 2, 0, 16) != 0) used |= 0x20;
  if (pattern != 0) used |= 0x40;
  if (GetProtection() != kProtectionLocked) used |= 0x80;
  out[5] = used;

  // The colours stand also without a pattern, as read.
  PutLe16At(out, 6,
            (pattern & 0x3F) | (Biff4Color(Bits(18, 2, 0, 7), 24) << 6) |
                (Biff4Color(Bits(18, 2, 7, 7), 25) << 11));
  out[8] = Biff4Border(GetBorderTopStyle(), Bits(14, 4, 0, 7));
  out[9] = Biff4Border(GetBorderLeftStyle(), Bits(12, 2, 0, 7));
  out[10] = Biff4Border(GetBorderBottomStyle(), Bits(14, 4, 7, 7));
  out[11] = Biff4Border(GetBorderRightStyle(), Bits(12, 2, 7, 7));
  return out;
}

// --- TCellFormats --------------------------------------------------------------

TCellFormats::TCellFormats(TXFonts& fonts)
    : fonts_(fonts), numberFormats_(std::make_unique<TNumberFormats>()) {
  // The hook captures `this`, so the table must stay at its address while the hook is set.
  fonts_.SetDeleteHook([this](int position) { FontDeleted(position); });
  AddDefaults();
}

// The hook goes first, so that the font list cannot call into a table being torn down; the font
// list must therefore outlive this table. The records are freed next, while the number formats
// they release still exist.
TCellFormats::~TCellFormats() {
  fonts_.SetDeleteHook({});
  Clear();
  numberFormats_.reset();
}

// Number formats come first, because loading an XF body counts a use by its id. Append has already
// run CountPlainDefaults, but with the earlier defaultCount_, so it is run again once the new
// count is known.
void TCellFormats::AddDefaults() {
  numberFormats_->AddDefaults();
  AddDefaultXFs();
  defaultCount_ = Count();
  CountPlainDefaults();
}

void TCellFormats::AddDefaultXFs() {
  // The built-in records must take positions 0 upwards, which only an empty list can give them.
  if (!items_.empty()) throw Exception("Add default formats when not empty.");
  for (const Body& body : kDefaultXFs) {
    auto format = std::make_unique<TCellFormat>(this);
    format->ReadXF8(body);
    const std::uint16_t id = format->GetNumberFormatId();
    if (id != 0) numberFormats_->GetItem(id).SetUsageCount(1);
    Append(std::move(format));
  }
}

TCellFormat& TCellFormats::Add() { return Append(std::make_unique<TCellFormat>(this)); }

// Gives the record the next index and a handle. handles_ leads from a handle to the record and
// handleIndex_ to its present index, so both must change together with items_.
TCellFormat& TCellFormats::Append(std::unique_ptr<TCellFormat> format) {
  // Room first, so that a failure leaves the lists as they were.
  if (freeHandles_.empty() && handles_.size() >= kNoHandle) {
    // kNoHandle marks a record without a handle, so it must never be given out as a real one.
    throw Exception("Too many cell formats (at most " + std::to_string(kNoHandle) + ")");
  }
  ReserveRoom(items_, items_.size() + 1);
  std::uint16_t handle;
  if (freeHandles_.empty()) {
    // Delete must never fail to note a freed handle.
    ReserveRoom(freeHandles_, handles_.size() + 1);
    ReserveRoom(handleIndex_, handles_.size() + 1);
    handles_.push_back(nullptr);
    handleIndex_.push_back(0);
    handle = static_cast<std::uint16_t>(handles_.size() - 1);
  } else {
    handle = freeHandles_.back();
    freeHandles_.pop_back();
  }
  format->index_ = Count();
  format->handle_ = handle;
  handles_[handle] = format.get();
  handleIndex_[handle] = static_cast<std::uint16_t>(format->index_);
  // A reused handle usually differs from the index: if record 3 of 21 was deleted, the next record
  // gets index 20 but handle 3. Once cleared, the flag stays so until Clear.
  if (handle != format->index_) handlesAreIndexes_ = false;
  items_.push_back(std::move(format));
  CountPlainDefaults();
  return *items_.back();
}

TCellFormat& TCellFormats::GetItem(int index) {
  if (index < 0 || index >= Count()) OutOfBounds(index);
  return *items_[static_cast<std::size_t>(index)];
}

const TCellFormat& TCellFormats::GetItem(int index) const {
  return const_cast<TCellFormats*>(this)->GetItem(index);
}

// Compares by content, not by address, and returns the first match, or -1 when there is none. The
// search walks the list from the start.
int TCellFormats::IndexOf(const TCellFormat& format) const {
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->Equals(format)) return static_cast<int>(i);
  }
  return -1;
}

// Brings the indexes and handleIndex_ back in line for the records that moved. Handles stay as
// they are, which is what lets a holder of a handle survive a deletion.
void TCellFormats::Renumber(std::size_t from) {
  for (std::size_t i = from; i < items_.size(); ++i) {
    items_[i]->index_ = static_cast<std::int32_t>(i);
    handleIndex_[items_[i]->handle_] = static_cast<std::uint16_t>(i);
  }
}

void TCellFormats::Delete(int index) {
  // Called for its range check alone, before anything changes.
  GetItem(index);
  // Take the record out of the list first: its destructor may give back a
  // number format, and the list must already be consistent then.
  std::unique_ptr<TCellFormat> gone = std::move(items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
  // Deleting the last record moves no other, so handles and indexes that matched before still
  // match.
  if (static_cast<std::size_t>(index) < items_.size()) handlesAreIndexes_ = false;
  CountPlainDefaults();
  Renumber(static_cast<std::size_t>(index));
  handles_[gone->handle_] = nullptr;
  // This needs no new memory: Append reserved a place here for every handle it created.
  freeHandles_.push_back(gone->handle_);
  gone->handle_ = kNoHandle;
  gone.reset();
}

// The records go first, since their destructors release number formats; the number format list is
// emptied only after that. All handles given out before are void afterwards.
void TCellFormats::Clear() {
  items_.clear();
  handles_.clear();
  handleIndex_.clear();
  freeHandles_.clear();
  handlesAreIndexes_ = true;
  CountPlainDefaults();
  numberFormats_->Clear();
}

// The file brings its own XF records, so only the number formats get their defaults. No index
// reaches INT_MAX, so every record read stays below defaultCount_ while that value stands.
void TCellFormats::BeginRead() {
  Clear();
  numberFormats_->AddDefaults();
  defaultCount_ = INT_MAX;
  CountPlainDefaults();
}

// Gives the caller one counted use, either of an equal record already in the list or of a new one,
// so equal formats share a record.
TCellFormat& TCellFormats::FindOrAdd(const TCellFormat& format) {
  const int i = IndexOf(format);
  if (i >= 0) {
    TCellFormat& found = *items_[static_cast<std::size_t>(i)];
    AddUse(found);
    return found;
  }
  TCellFormat& added = Add();
  try {
    added.Assign(format);
  } catch (...) {
    // Undoes the append by hand. The handle is returned before pop_back, which destroys the record
    // that `added` refers to.
    handles_[added.handle_] = nullptr;
    freeHandles_.push_back(added.handle_);
    items_.pop_back();
    CountPlainDefaults();
    throw;
  }
  added.SetUsageCount(1);
  return added;
}

// The new use is counted before the old one is released. If both are the same record, its count
// never falls to zero in between, and if FindOrAdd raises, the current use is untouched. `current`
// may be deleted by the release and must not be used afterwards.
TCellFormat& TCellFormats::Exchange(TCellFormat& current, const TCellFormat& format) {
  TCellFormat& next = FindOrAdd(format);
  ReleaseUse(current);
  return next;
}

// Run by the font list's delete hook. Records store fonts by index, so each stored index is
// adjusted to the shortened list; otherwise records would point at the wrong font.
void TCellFormats::FontDeleted(int position) {
  for (auto& item : items_) {
    const int stored = item->GetFontIndex();
    const int now = TXFonts::IndexAfterDelete(stored, position);
    if (now != stored) item->SetFontIndex(static_cast<std::uint16_t>(now));
  }
}

// ---------------------------------------------------------------------------
// XF, at IR_FORMATS

namespace {

// Some writers leave out the FORMAT records of the locale's own built-in
// formats (ids 27-36, 50-58 of East Asian versions); such an XF gets a
// General format under its id instead of failing the whole read.
void SupplyNumberFormat(TCellFormats& table, std::span<const std::uint8_t> body) {
  ByteReader r(body);
  // Skips the font index. The number format id follows it in both the BIFF5 and the BIFF8 layout,
  // so one reader serves both.
  r.Skip(2);
  const std::uint16_t id = r.U16();
  if (table.NumberFormats().IndexOfId(id) < 0)
    table.NumberFormats().AddWithId(u"General", id, 0).SetSupplied(true);
}

}  // namespace

// Adds one XF record to the table for each record decoded, so that table indexes match the order
// in the file. Versions outside the cases below add nothing.
void ReadXF(TXLSReader& r) {
  // BIFF2's id means nothing in later files: kept as read there.
  if (r.Header().Id == Id(RecordId::Xf2) && r.Version() >= TExcelVersion::xvExcel30) return;
  r.SetKeep(false);
  TCellFormats& table = r.Workbook().XFTable();
  // Must come before the loaders, which count a use of the id and need it to be in the list. The
  // size test covers the 4 bytes that are read there.
  if (r.Version() >= TExcelVersion::xvExcel50 && r.Data().size() >= 4)
    SupplyNumberFormat(table, r.Data());
  switch (r.Version()) {
    case TExcelVersion::xvExcel97:
      // Sizes are tested before Add, so a short record leaves no empty entry in the table.
      if (r.Data().size() < 20) throw Exception("XF record too short");
      table.Add().ReadXF8(r.Data());
      break;
    case TExcelVersion::xvExcel50:
      if (r.Data().size() < 16) throw Exception("XF record too short");
      table.Add().ReadXF5(r.Data());
      break;
    case TExcelVersion::xvExcel30:
    case TExcelVersion::xvExcel40: {
      if (r.Data().size() < kXF4Size) throw Exception("XF record too short");
      // Byte 1 is the format's place among the FORMAT records read, so it is turned into an id
      // here.
      const auto id = static_cast<std::uint16_t>(table.NumberFormats().IdOfReadPlace(r.Data()[1]));
      table.Add().ReadXF34(r.Data(), r.Version() == TExcelVersion::xvExcel40, id);
      break;
    }
    case TExcelVersion::xvExcel21:
      // The contents are not decoded; a new default record holds the place, so that later indexes
      // still match.
      table.Add();
      break;
    default:
      break;
  }
}

// A record's place in the output is its index in the list, so the order must be kept. Versions
// other than Excel 97 and Excel 50 all get the BIFF4 layout and record id.
void WriteXFs(TXLSStream& stream, TExcelVersion version, const TCellFormats& xfs) {
  for (int i = 0; i < xfs.Count(); ++i) {
    const TCellFormat& xf = xfs.GetItem(i);
    if (version == TExcelVersion::xvExcel97) {
      const auto body = xf.WriteXF8();
      stream.WriteHeader(Id(RecordId::Xf), static_cast<std::uint16_t>(body.size()));
      stream.Write(body.data(), static_cast<std::uint32_t>(body.size()));
    } else if (version == TExcelVersion::xvExcel50) {
      const auto body = xf.WriteXF5();
      stream.WriteHeader(Id(RecordId::Xf), static_cast<std::uint16_t>(body.size()));
      stream.Write(body.data(), static_cast<std::uint32_t>(body.size()));
    } else {
      const auto body = xf.WriteXF4();
      stream.WriteHeader(Id(RecordId::Xf4), static_cast<std::uint16_t>(body.size()));
      stream.Write(body.data(), static_cast<std::uint32_t>(body.size()));
    }
  }
}

}  // namespace xls
