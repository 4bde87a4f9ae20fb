/*
 * Holds conditional formats in a form close to their file layout and moves them between CONDFMT/CF
 * records and the model. The font, border and pattern classes keep their raw block bytes and edit
 * single bit fields in them, next to marks telling which parts are set. TCondFmtData joins these
 * blocks with two token formulas and compares its state with a snapshot taken at reading, so an
 * unchanged condition goes back byte for byte. TConditionalFormat writes the ranges followed by
 * its conditions, and ReadConditionalFormat adds a format to the sheet only after all its records
 * were read.
 */
#include "formula/CondFmt2.h"

#include <algorithm>
#include <string>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "formula/SheetRules2.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

constexpr std::uint32_t kFontBlock = 0x04000000;
constexpr std::uint32_t kBorderBlock = 0x10000000;
constexpr std::uint32_t kPatternBlock = 0x20000000;
// Number format, alignment and protection blocks, which this model does not
// hold.
constexpr std::uint32_t kOtherBlocks = 0x02000000 | 0x08000000 | 0x40000000;
// ReadBody adds up these sizes to check a record's length and cuts the blocks by them, so they
// must equal the size of each class's block_.
constexpr std::size_t kFontSize = 118;
constexpr std::size_t kBorderSize = 8;
constexpr std::size_t kPatternSize = 4;
constexpr std::uint32_t kNotSet = 0xFFFFFFFF;
constexpr std::uint8_t kAutomatic = 64;

std::uint32_t Get32(std::span<const std::uint8_t> b, std::size_t at) { return Le32(&b[at]); }
void Put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) { PutLe32(&b[at], v); }
std::uint16_t Get16(std::span<const std::uint8_t> b, std::size_t at) { return Le16(&b[at]); }
void Put16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) { PutLe16(&b[at], v); }

// Keeps the low seven bits and caps them at 64, so 65 to 127 all read as automatic; 0x7F becomes
// 64, while 0x0A stays 10.
TExcelColor Color7(std::uint32_t bits) {
  return static_cast<TExcelColor>(std::min<std::uint32_t>(bits & 0x7F, kAutomatic));
}

// Indexed by the ordinal of TXUnderline and holding the byte stored in the file, so the order here
// must follow the enum.
constexpr std::uint8_t kUnderlineValues[] = {0, 1, 2, 0x21, 0x22};

}  // namespace

// --- TCondFmtFont ------------------------------------------------------------

TCondFmtFont::TCondFmtFont() {
  Put32(block_, 64, kNotSet);
  Put16(block_, 72, 400);
  Put32(block_, 80, kNotSet);
  Put32(block_, 88, 0x9A);
  Put32(block_, 92, 1);
  Put32(block_, 96, 1);
  Put16(block_, 116, 1);
}

std::uint32_t TCondFmtFont::Height20() const {
  const std::uint32_t h = Get32(block_, 64);
  return h == kNotSet ? 0 : h;
}

// Zero stands for "no height" and is stored as kNotSet, which Height20 turns back into zero.
void TCondFmtFont::SetHeight20(std::uint32_t value) {
  Put32(block_, 64, value == 0 ? kNotSet : value);
  set_ = value != 0;
}

// Bold has no bit in the style word; it is read from the weight at 72, where 700 or more counts as
// bold.
TXFontStyles TCondFmtFont::FontStyle() const {
  TXFontStyles styles;
  const std::uint32_t bits = Get32(block_, 68);
  if ((bits & 0x02) != 0) styles.Include(TXFontStyle::xfsItalic);
  if ((bits & 0x80) != 0) styles.Include(TXFontStyle::xfsStrikeOut);
  if (Get16(block_, 72) >= 700) styles.Include(TXFontStyle::xfsBold);
  return styles;
}

// Writes three places that must agree: style bits at 68, weight at 72 and not-modified bits at 88,
// where a cleared bit means the style applies. Bold and italic share bit 0x02 there, so bold alone
// gives style 0, weight 700 and 0x98, while strikeout alone gives style 0x80, weight 400 and 0x1A.
void TCondFmtFont::SetFontStyle(TXFontStyles value) {
  if (value == FontStyle()) return;
  std::uint32_t style = 0;
  std::uint32_t notModified = 0x9A;
  if (value.Has(TXFontStyle::xfsItalic)) {
    style |= 0x02;
    notModified &= ~0x02u;
  }
  if (value.Has(TXFontStyle::xfsStrikeOut)) {
    style |= 0x80;
    notModified &= ~0x80u;
  }
  if (value.Has(TXFontStyle::xfsBold)) notModified &= ~0x02u;
  Put16(block_, 72, value.Has(TXFontStyle::xfsBold) ? 700 : 400);
  Put32(block_, 68, style);
  Put32(block_, 88, notModified);
  set_ = true;
}

TXSubSuperscript TCondFmtFont::Escapment() const {
  const std::uint16_t v = Get16(block_, 74);
  return v <= 2 ? static_cast<TXSubSuperscript>(v) : TXSubSuperscript::xssNone;
}

void TCondFmtFont::SetEscapment(TXSubSuperscript value) {
  if (value == Escapment()) return;
  Put16(block_, 74, static_cast<std::uint16_t>(value));
  // Zero marks the escapement as modified; the constructor's 1 would say the value above is to be
  // ignored.
  Put32(block_, 92, 0);
  set_ = true;
}

TXUnderline TCondFmtFont::Underline() const {
  for (std::size_t i = 0; i < std::size(kUnderlineValues); ++i)
    if (block_[76] == kUnderlineValues[i]) return static_cast<TXUnderline>(i);
  // A byte not in the table reads as no underline, but the block keeps it until SetUnderline
  // stores a different value.
  return TXUnderline::xulNone;
}

void TCondFmtFont::SetUnderline(TXUnderline value) {
  if (value == Underline()) return;
  block_[76] = kUnderlineValues[static_cast<std::size_t>(value)];
  Put32(block_, 96, 0);
  set_ = true;
}

TExcelColor TCondFmtFont::Color() const {
  const std::uint32_t c = Get32(block_, 80);
  return c == kNotSet ? TExcelColor::xcAutomatic : Color7(c);
}

void TCondFmtFont::SetColor(TExcelColor value) {
  if (value == Color()) return;
  const auto v = static_cast<std::uint32_t>(value);
  // Automatic and anything above it are stored as kNotSet, the same value Color reads back as
  // automatic.
  Put32(block_, 80, v >= kAutomatic ? kNotSet : (v & 0x7F));
  set_ = true;
}

// The span must hold at least block_.size() bytes, as only that many are copied and no length is
// checked. Being present in the file is enough to count as set, whatever the block contains.
void TCondFmtFont::Load(std::span<const std::uint8_t> block) {
  std::copy_n(block.begin(), block_.size(), block_.begin());
  set_ = true;
}

// --- TCondFmtBorder ----------------------------------------------------------

namespace {
// Bit positions by Side: four bits per style in the word at 0, seven bits per colour in the 32-bit
// value at 2. The colours are not evenly spaced, as bits 14 and 15 lie unused between the second
// and third.
constexpr int kStyleShift[] = {0, 4, 8, 12};
constexpr int kColorShift[] = {0, 7, 16, 23};
}  // namespace

TCondFmtBorder::TCondFmtBorder() {
  std::uint32_t colors = 0;
  // Puts 64 into all four colour fields, which gives 0x20402040.
  for (int shift : kColorShift) colors |= std::uint32_t{kAutomatic} << shift;
  Put32(block_, 2, colors);
}

TCellBorderStyle TCondFmtBorder::Style(Side side) const {
  return static_cast<TCellBorderStyle>((Get16(block_, 0) >> kStyleShift[side]) & 0x0F);
}

// Replaces one side's four bits and leaves the others. For the side at shift 8, style 2 clears
// 0x0F00 and puts in 0x0200. A side counts as set only while its style is not none.
void TCondFmtBorder::SetStyle(Side side, TCellBorderStyle value) {
  if (value == Style(side)) return;
  const std::uint16_t mask = static_cast<std::uint16_t>(0x0F << kStyleShift[side]);
  const std::uint16_t bits = static_cast<std::uint16_t>(
      (static_cast<unsigned>(value) & 0x0F) << kStyleShift[side]);
  Put16(block_, 0, static_cast<std::uint16_t>((Get16(block_, 0) & ~mask) | bits));
  sides_[side] = value != TCellBorderStyle::cbsNone;
}

TExcelColor TCondFmtBorder::Color(Side side) const {
  return Color7(Get32(block_, 2) >> kColorShift[side]);
}

// Touches the colour bits alone; whether the side counts as set stays a matter of its style.
void TCondFmtBorder::SetColor(Side side, TExcelColor value) {
  if (value == Color(side)) return;
  const std::uint32_t mask = 0x7Fu << kColorShift[side];
  const std::uint32_t bits = (static_cast<std::uint32_t>(value) & 0x7F) << kColorShift[side];
  Put32(block_, 2, (Get32(block_, 2) & ~mask) | bits);
}

void TCondFmtBorder::Load(std::span<const std::uint8_t> block, std::uint32_t flags) {
  std::copy_n(block.begin(), block_.size(), block_.begin());
  // The flags are negative: a set bit means the side is not modified. Sides 0 to 3 use 0x400,
  // 0x800, 0x1000 and 0x2000, and BuildBody clears the same bits when writing.
  for (int side = 0; side < 4; ++side) sides_[side] = (flags & (0x400u << side)) == 0;
}

// --- TCondFmtPattern ---------------------------------------------------------

TExcelFillPattern TCondFmtPattern::FillPattern() const {
  // The pattern sits in the top six bits of the first word. Six bits reach 63, so values past 18
  // are capped before the cast.
  const unsigned v = (Get16(block_, 0) >> 10) & 0x3F;
  return static_cast<TExcelFillPattern>(std::min(v, 18u));
}

void TCondFmtPattern::SetFillPattern(TExcelFillPattern value) {
  const auto v = static_cast<std::uint16_t>(value);
  // The low ten bits are carried over as they were; pattern 1 is stored as 0x0400.
  Put16(block_, 0, static_cast<std::uint16_t>((Get16(block_, 0) & 0x03FF) | ((v & 0x3F) << 10)));
  parts_[Pattern] = v != 0;
}

TExcelColor TCondFmtPattern::ForeColor() const {
  const unsigned v = Get16(block_, 2) & 0x7F;
  return v == 0 || v > kAutomatic ? TExcelColor::xcAutomatic : static_cast<TExcelColor>(v);
}

TExcelColor TCondFmtPattern::BackColor() const {
  const unsigned v = (Get16(block_, 2) >> 7) & 0x7F;
  return v == 0 || v > kAutomatic ? TExcelColor::xcAutomatic : static_cast<TExcelColor>(v);
}

// Zero and 64 both mean automatic: the field is then written as 0 and the part is marked as not
// set. The background setter does the same seven bits higher, where colour 10 becomes 0x0500.
void TCondFmtPattern::SetForeColor(TExcelColor value) {
  const auto v = static_cast<std::uint16_t>(value);
  const bool set = v != 0 && v != kAutomatic;
  Put16(block_, 2, static_cast<std::uint16_t>((Get16(block_, 2) & ~0x007Fu) | (set ? v & 0x7F : 0)));
  parts_[ForeColorPart] = set;
}

void TCondFmtPattern::SetBackColor(TExcelColor value) {
  const auto v = static_cast<std::uint16_t>(value);
  const bool set = v != 0 && v != kAutomatic;
  Put16(block_, 2,
        static_cast<std::uint16_t>((Get16(block_, 2) & ~0x3F80u) | (set ? (v & 0x7F) << 7 : 0)));
  parts_[BackColorPart] = set;
}

void TCondFmtPattern::Load(std::span<const std::uint8_t> block, std::uint32_t flags) {
  std::copy_n(block.begin(), block_.size(), block_.begin());
  // As with the borders, a clear flag means the part is set: 0x10000, 0x20000 and 0x40000 for
  // parts 0 to 2.
  for (int part = 0; part < 3; ++part) parts_[part] = (flags & (0x10000u << part)) == 0;
}

// --- TCondFmtData ------------------------------------------------------------

TCondFmtData::TCondFmtData(TConditionalFormat& owner) : owner_(owner) {
  state_.Head[0] = 1;
  state_.Head[1] = static_cast<std::uint8_t>(TConditionOperator::coEqual);
  // All 22 low bits on means nothing is modified, including the border sides and pattern parts.
  // BuildBody switches off the bits of what has been set.
  PutLe32(&state_.Head[6], 0x003FFFFF);
}

std::uint32_t TCondFmtData::Flags() const { return Le32(&state_.Head[6]); }

// Relative references are resolved from the top left corner of the first area, the same cell
// BuildBody encodes them against. Without an area, -1 is passed for both column and row. No tokens
// give an empty text.
std::u16string TCondFmtData::Decode(const std::vector<std::uint8_t>& tokens) const {
  if (tokens.empty()) return {};
  const TSheet& sheet = owner_.Owner().Sheet();
  std::int32_t col = -1;
  std::int32_t row = -1;
  if (owner_.Areas().Count() > 0) {
    const TCellArea& a = owner_.Areas().GetItem(0);
    col = std::min(a.Col1, a.Col2);
    row = std::min(a.Row1, a.Row2);
  }
  return sheet.Workbook().FormulaHandler().DecodeCellFormula(tokens, tokens.size(), sheet.Index(),
                                                             col, row);
}

void TCondFmtData::Encode(std::u16string_view text, std::vector<std::uint8_t>& tokens,
                          bool& encoded) {
  if (text.empty()) {
    tokens.clear();
    encoded = false;
    return;
  }
  std::vector<std::uint8_t> buffer(1024);
  const std::size_t size = owner_.Owner().Sheet().Workbook().FormulaHandler().EncodeFormula(
      text, buffer, owner_.Owner().Sheet().Index());
  // Checked before the tokens are replaced, so a formula that raises here leaves the old one in
  // place.
  CheckRuleFormula(std::span(buffer).first(size), false, "Conditional format");
  tokens.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
  // Marks tokens made from text, which BuildBody still has to make relative to the first area.
  // Tokens read from a file are written without that step.
  encoded = true;
}

std::u16string TCondFmtData::Formula1() const { return Decode(state_.Formula1); }
std::u16string TCondFmtData::Formula2() const { return Decode(state_.Formula2); }
void TCondFmtData::SetFormula1(std::u16string_view text) {
  Encode(text, state_.Formula1, state_.Encoded1);
}
void TCondFmtData::SetFormula2(std::u16string_view text) {
  Encode(text, state_.Formula2, state_.Encoded2);
}

void TCondFmtData::Assign(const TCondFmtData& source) {
  state_ = source.state_;
  // Without the snapshot and the original bytes the copy is built anew from its fields when
  // written. Bytes kept in raw_ are copied, because state_ has only the header of such a record.
  asRead_.reset();
  original_.clear();
  raw_ = source.raw_;
  fromFile_ = source.fromFile_;
}

// The 12-byte head holds the two formula sizes at 2 and 4 and the flags at 6; then come font,
// border and pattern, each only if its flag is set, and the formulas. With a font, a pattern and a
// 3-byte first formula the body must be exactly 12 + 118 + 4 + 3 = 137 bytes.
void TCondFmtData::ReadBody(std::span<const std::uint8_t> body) {
  ByteReader b(body);
  const std::span<const std::uint8_t> head = b.Bytes(12);
  const std::uint32_t flags = Le32(&head[6]);
  const std::size_t blocks = ((flags & kFontBlock) != 0 ? kFontSize : 0) +
                             ((flags & kBorderBlock) != 0 ? kBorderSize : 0) +
                             ((flags & kPatternBlock) != 0 ? kPatternSize : 0);
  // Blocks this model does not hold, or parts that do not fill the record
  // as they say: the record is kept as it is.
  if ((flags & kOtherBlocks) != 0 ||
      body.size() != 12 + blocks + Le16(&head[2]) + Le16(&head[4])) {
    raw_.assign(body.begin(), body.end());
    std::copy(head.begin(), head.end(), state_.Head.begin());
    fromFile_ = true;
    return;
  }
  TState state;
  std::copy(head.begin(), head.end(), state.Head.begin());
  if ((flags & kFontBlock) != 0) state.Font.Load(b.Bytes(kFontSize));
  if ((flags & kBorderBlock) != 0) state.Border.Load(b.Bytes(kBorderSize), flags);
  if ((flags & kPatternBlock) != 0) state.Pattern.Load(b.Bytes(kPatternSize), flags);
  const std::span<const std::uint8_t> f1 = b.Bytes(Le16(&head[2]));
  const std::span<const std::uint8_t> f2 = b.Bytes(Le16(&head[4]));
  state.Formula1.assign(f1.begin(), f1.end());
  state.Formula2.assign(f2.begin(), f2.end());
  state_ = state;
  // The snapshot WriteRecord compares with; it must equal state_ at this point, or an untouched
  // condition would be rebuilt.
  asRead_ = std::move(state);
  original_.assign(body.begin(), body.end());
  fromFile_ = true;
}

std::vector<std::uint8_t> TCondFmtData::BuildBody() const {
  std::array<std::uint8_t, 12> head = state_.Head;
  // The three block bits are derived afresh from what is set now, while the remaining flags stay
  // as read. A new condition with only border side 0 set goes from 0x003FFFFF to 0x103FFBFF.
  std::uint32_t flags = Le32(&head[6]) & ~(kFontBlock | kBorderBlock | kPatternBlock);
  if (state_.Font.IsSet()) flags |= kFontBlock;
  if (state_.Border.AnySet()) flags |= kBorderBlock;
  if (state_.Pattern.AnySet()) flags |= kPatternBlock;
  // Not-modified bits are only ever cleared here.
  for (int side = 0; side < 4; ++side)
    if (state_.Border.SideSet(static_cast<TCondFmtBorder::Side>(side))) flags &= ~(0x400u << side);
  for (int part = 0; part < 3; ++part)
    if (state_.Pattern.PartSet(static_cast<TCondFmtPattern::Part>(part)))
      flags &= ~(0x10000u << part);
  PutLe32(&head[6], flags);
  PutLe16(&head[2], static_cast<std::uint16_t>(state_.Formula1.size()));
  PutLe16(&head[4], static_cast<std::uint16_t>(state_.Formula2.size()));
  std::vector<std::uint8_t> out(head.begin(), head.end());
  if (state_.Font.IsSet()) PutBytes(out, state_.Font.Block());
  if (state_.Border.AnySet()) PutBytes(out, state_.Border.Block());
  if (state_.Pattern.AnySet()) PutBytes(out, state_.Pattern.Block());
  int col = 0;
  int row = 0;
  if (owner_.Areas().Count() > 0) {
    const TCellArea& a = owner_.Areas().GetItem(0);
    col = std::min(a.Col1, a.Col2);
    row = std::min(a.Row1, a.Row2);
  }
  for (const auto& [tokens, encoded] : {std::pair{&state_.Formula1, state_.Encoded1},
                                        std::pair{&state_.Formula2, state_.Encoded2}}) {
    // Works on a copy, so that the stored tokens are not shifted again by the next write. The
    // sizes in the head were taken from the stored tokens, so this step must keep their length.
    std::vector<std::uint8_t> written = *tokens;
    if (encoded) MakeRelativeToCell(written, col, row);
    PutBytes(out, written);
  }
  return out;
}

void TCondFmtData::WriteRecord(TXLSStream& stream) const {
  const std::uint16_t id = Id(RecordId::Cf);
  constexpr std::string_view what = "Conditional format";
  // Bytes the model could not take apart come first, then the original of an unchanged condition.
  // Comparing states rather than keeping a changed mark means that a state equal to the snapshot
  // again also yields the original bytes.
  if (KeptAsRead()) {
    WriteRuleRecord(stream, id, raw_, what);
  } else if (asRead_.has_value() && *asRead_ == state_) {
    WriteRuleRecord(stream, id, original_, what);
  } else {
    WriteRuleRecord(stream, id, BuildBody(), what);
  }
}

// --- TConditionalFormat ------------------------------------------------------

TConditionalFormat::TConditionalFormat(TConditionalFormats& owner) : owner_(owner) {
  for (auto& c : conditions_) c = std::make_unique<TCondFmtData>(*this);
}

// Uses the same Written test as the loop in WriteRecords, so the count in CONDFMT matches the CF
// records that follow it.
int TConditionalFormat::ActiveCount() const {
  int n = 0;
  for (const auto& c : conditions_) n += c->Written() ? 1 : 0;
  return n;
}

void TConditionalFormat::Assign(const TConditionalFormat& source) {
  for (std::size_t i = 0; i < conditions_.size(); ++i) conditions_[i]->Assign(*source.conditions_[i]);
  AssignAreas(source);
}

void TConditionalFormat::WriteRecords(TXLSStream& stream) const {
  const int count = ActiveCount();
  // A format without conditions or without ranges writes nothing at all.
  if (count == 0 || areas_.Count() == 0) return;
  TCellAreas areas;
  // Normalizing is done on a copy, so saving does not alter the areas of the model. The bounding
  // box and the range count must both come from this normalized list. One range gives a body of 22
  // bytes: 14 fixed and 8 for the range.
  AppendAreas(areas_, areas);
  areas.Normalize();
  TCellAreaRect box;
  areas.GetBoundingBox(box);
  std::vector<std::uint8_t> out;
  PutU16(out, static_cast<std::uint16_t>(count));
  PutU16(out, headWord_);
  PutU16(out, box.FirstRow);
  PutU16(out, box.LastRow);
  PutU16(out, box.FirstCol);
  PutU16(out, box.LastCol);
  PutU16(out, static_cast<std::uint16_t>(areas.Count()));
  for (int i = 0; i < areas.Count(); ++i) {
    const TCellAreaRect r = areas.GetItem(i).GetRect();
    PutU16(out, r.FirstRow);
    PutU16(out, r.LastRow);
    PutU16(out, r.FirstCol);
    PutU16(out, r.LastCol);
  }
  WriteRuleRecord(stream, Id(RecordId::CondFmt), out, "Conditional format");
  for (const auto& c : conditions_)
    if (c->Written()) c->WriteRecord(stream);
}

// --- TConditionalFormats -----------------------------------------------------

TConditionalFormat& TConditionalFormats::Add() {
  if (sheet_.Workbook().Version() != TExcelVersion::xvExcel97)
    throw Exception("Conditional formats can only be added to Excel 97 workbooks");
  return Adopt(std::make_unique<TConditionalFormat>(*this));
}

// Has no version check of its own; Add makes one, and ReadConditionalFormat returns early for
// other versions.
TConditionalFormat& TConditionalFormats::Adopt(std::unique_ptr<TConditionalFormat> item) {
  return static_cast<TConditionalFormat&>(AddItem(std::move(item)));
}

void TConditionalFormats::WriteRecords(TXLSStream& stream) const {
  if (stream.Version() != TExcelVersion::xvExcel97) return;
  for (int i = 0; i < Count(); ++i) GetItem(i).WriteRecords(stream);
}

void ReadConditionalFormat(TXLSReader& r) {
  TSheet* current = r.CurrentSheet();
  if (r.Version() != TExcelVersion::xvExcel97 || current == nullptr || r.InGlobals()) return;
  TConditionalFormats& list = current->ConditionalFormats();
  TXLSStream& stream = r.Stream();
  const std::uint32_t after = stream.Position();
  // Built outside the list, so a record that fails halfway leaves the sheet's formats as they
  // were.
  auto format = std::make_unique<TConditionalFormat>(list);
  try {
    ByteReader body = r.Body();
    const std::uint16_t count = body.U16();
    format->SetHeadWord(body.U16());
    // The bounding box is not kept; WriteRecords computes it again from the ranges.
    body.Skip(8);
    const std::size_t ranges = body.U16();
    // Checked before any range is read, so the message can say how many would fit: 3 announced
    // ranges need 24 bytes, and 20 remaining bytes are reported as 2.
    if (ranges * 8 > body.Remaining()) {
      throw Exception("CONDFMT announces " + std::to_string(ranges) + " ranges but holds " +
                      std::to_string(body.Remaining() / 8));
    }
    for (std::size_t i = 0; i < ranges; ++i) {
      TCellAreaRect rect;
      rect.FirstRow = body.U16();
      rect.LastRow = body.U16();
      rect.FirstCol = body.U16();
      rect.LastCol = body.U16();
      if (rect.FirstCol > 255 || rect.LastCol > 255)
        throw Exception("CONDFMT range past the last column: " + std::to_string(rect.LastCol));
      format->Areas().AddRect(rect);
    }
    if (count < 1 || count > 3) throw Exception("Bad number of CF records.");
    for (int i = 0; i < count; ++i) {
      // Looks at the next id before reading, so a record of another kind is not consumed.
      if (r.NextRecordId() != Id(RecordId::Cf)) throw Exception("Excpected record missing: CF");
      format->Condition(i).ReadBody(r.ReadNextRecord().Data);
    }
  } catch (const Exception&) {
    // Back to the end of the CONDFMT, which the reader keeps as read with
    // the CF records after it.
    stream.Seek(static_cast<std::int32_t>(after), 0);
    throw;
  }
  // Reached only when the CONDFMT and all its CF records were read, so a failed read neither takes
  // the record nor adds a format.
  TakeRuleRecord(r, IR_CONDFMTS, list.Marked());
  list.Adopt(std::move(format));
}

}  // namespace xls
