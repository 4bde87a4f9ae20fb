/*
 * Reads, edits and writes a sheet's hyperlinks, each with the tooltip record that may follow it.
 * ReadHyperlink lets ReadBody split the record into fields, adopts the link into the sheet's list
 * and hands it the tooltip. form_ records how the target is stored: 1 URL moniker, 2 file moniker,
 * 3 UNC text, 4 place in the workbook, 0 none. WriteRecords sends back the bytes as read unless a
 * setter raised changed_; then BuildBody and BuildToolTip lay them out anew. A body that ReadBody
 * cannot interpret is held whole in raw_.
 */
#include "formula/Hyperlink2.h"

#include <algorithm>
#include <array>
#include <string>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "formula/SheetRules2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

using Guid = std::array<std::uint8_t, 16>;

// {79EAC9D0-BAF9-11CE-8C82-00AA004BA90B}, {79EAC9E0-...} and
// {00000303-0000-0000-C000-000000000046}, in file byte order.
constexpr Guid kStdLink = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                           0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr Guid kUrlMoniker = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                              0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
constexpr Guid kFileMoniker = {0x03, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Bits of the flags field that tell which parts follow it. ReadBody goes by them to find its way,
// so BuildBody must set them to match exactly what it writes.
constexpr std::uint32_t kHasMoniker = 0x01;
constexpr std::uint32_t kAbsolute = 0x02;
constexpr std::uint32_t kSiteGaveName = 0x04;
constexpr std::uint32_t kHasLocation = 0x08;
constexpr std::uint32_t kHasDescription = 0x10;
constexpr std::uint32_t kHasGuid = 0x20;
constexpr std::uint32_t kHasTime = 0x40;
constexpr std::uint32_t kHasFrame = 0x80;
constexpr std::uint32_t kUncString = 0x100;

constexpr std::u16string_view kUpLevel = u"..\\";
constexpr char kKeptAsRead[] = "A hyperlink kept as read takes no new description";

bool Is(std::span<const std::uint8_t> bytes, const Guid& guid) {
  return std::equal(bytes.begin(), bytes.end(), guid.begin(), guid.end());
}

std::u16string Wide(std::span<const std::uint8_t> bytes) {
  // An odd last byte is dropped: 5 bytes give 2 characters.
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(Le16(&bytes[2 * i]));
  return text;
}

// A 32-bit character count that includes the NUL, then the characters.
std::u16string CountedText(ByteReader& b) {
  const std::uint32_t count = b.U32();
  // Compared by halving what remains, since doubling the count could wrap in 32 bits: 0x80000000 *
  // 2 would come out as 0 and pass.
  if (count > b.Remaining() / 2) {
    throw Exception("HLINK text of " + std::to_string(count) + " characters holds only " +
                    std::to_string(b.Remaining() / 2));
  }
  std::u16string text = Wide(b.Bytes(2u * count));
  if (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

// The counterpart of CountedText: the count includes the closing NUL, so "abc" is written with a
// count of 4.
void PutCounted(std::vector<std::uint8_t>& out, std::u16string_view text) {
  PutU32(out, static_cast<std::uint32_t>(text.size() + 1));
  PutWide(out, text);
  PutU16(out, 0);
}

// Folds A to Z only, which is enough for the scheme prefixes it is compared with.
std::u16string Lower(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return out;
}

// Counts the leading "..\" steps: "..\..\a.xls" gives 2. The count stops at 0xFFFF because the
// file keeps it in 16 bits.
std::uint16_t CountUpLevels(std::u16string_view path) {
  std::uint16_t up = 0;
  while (up < 0xFFFF && path.size() >= (up + 1u) * kUpLevel.size() &&
         path.substr(up * kUpLevel.size(), kUpLevel.size()) == kUpLevel)
    ++up;
  return up;
}

// The sheet part of a reference ("Sheet1" of Sheet1!A1, "My Sheet" of
// 'My Sheet'!A1), or nothing when the text has none.
bool SheetPart(std::u16string_view text, std::u16string& sheet) {
  sheet.clear();
  if (!text.empty() && text[0] == u'\'') {
    for (std::size_t i = 1; i < text.size(); ++i) {
      if (text[i] != u'\'') {
        sheet.push_back(text[i]);
      } else if (i + 1 < text.size() && text[i + 1] == u'\'') {
        sheet.push_back(u'\'');
        ++i;
      } else {
        // A lone apostrophe closes the name and must be followed directly by "!". So 'It''s'!A1
        // gives It's, while 'It's'!A1 gives false with a partial name left in sheet.
        return i + 1 < text.size() && text[i + 1] == u'!';
      }
    }
    return false;
  }
  const std::size_t bang = text.find(u'!');
  if (bang == std::u16string_view::npos || bang == 0) return false;
  sheet = text.substr(0, bang);
  return true;
}

}  // namespace

// --- THyperlink --------------------------------------------------------------

void THyperlink::NeedEditable() const {
  if (KeptAsRead()) throw Exception(kKeptAsRead);
}

// Like the other setters, checks first and changes afterwards, so a refused call leaves the link
// as it was. Raising changed_ makes WriteRecords build the record instead of copying original_.
void THyperlink::SetDescription(std::u16string_view value) {
  NeedEditable();
  description_ = value;
  changed_ = true;
}

void THyperlink::SetToolTip(std::u16string_view value) {
  NeedEditable();
  toolTip_ = value;
  changed_ = true;
}

// Sorts the text into a target kind by the first test that fits: scheme prefix, "\\", "#", a sheet
// or defined name of this workbook, else a file. "Sheet1!A1" is thus a place in the workbook only
// if that sheet exists, and a file path otherwise. Everything that belonged to the former target
// is cleared first; description, frame and tooltip stay.
void THyperlink::SetAddress(std::u16string_view value) {
  NeedEditable();
  location_.clear();
  urlTail_.clear();
  ansiPath_.clear();
  fileAsRead_ = false;
  upLevels_ = 0;
  changed_ = true;
  address_ = value;
  if (value.empty()) {
    type_ = THyperlinkType::hltUnknown;
    form_ = 0;
    return;
  }
  const std::u16string lower = Lower(value);
  TXLSWorkbook& book = owner_.Sheet().Workbook();
  std::u16string sheet;
  std::int32_t index = -1;
  std::int32_t count = 0;
  if (SheetPart(value, sheet)) book.FormulaHandler().SheetNameToIndex()(sheet, index, count);
  if (lower.starts_with(u"http://") || lower.starts_with(u"https://") ||
      lower.starts_with(u"www.") || lower.starts_with(u"ftp://") ||
      lower.starts_with(u"mailto:")) {
    type_ = THyperlinkType::hltURL;
  } else if (value.starts_with(u"\\\\")) {
    type_ = THyperlinkType::hltUNC;
  } else if (value[0] == u'#') {
    // "#" alone names no place: no target.
    location_ = value.substr(1);
    type_ = location_.empty() ? THyperlinkType::hltUnknown : THyperlinkType::hltWorkbook;
  } else if (index >= 0 || book.FormulaHandler().InternalNames().FindName(value) >= 0) {
    type_ = THyperlinkType::hltWorkbook;
    location_ = value;
  } else {
    type_ = THyperlinkType::hltFile;
    upLevels_ = CountUpLevels(value);
    // The leading "..\" steps are left out of the 8-bit path because the record counts them in a
    // field of their own.
    ansiPath_ = EncodeCodePage(value.substr(upLevels_ * kUpLevel.size()), SystemCodePage());
  }
  // The form numbers are the enumerator values, so THyperlinkType must keep 1 to 4 for URL, file,
  // UNC and workbook, and 0 for unknown.
  form_ = static_cast<std::uint8_t>(type_);
}

// Parses into locals and assigns the members at the end, so text that CountedText rejects leaves
// no half-read link; only the range is set at once.
void THyperlink::ReadBody(std::span<const std::uint8_t> body) {
  ByteReader b(body);
  Row1 = b.U16();
  Row2 = b.U16();
  Col1 = b.U16();
  Col2 = b.U16();
  // Passes over the class id and the 32-bit value that BuildBody writes as kStdLink and 2; neither
  // is checked.
  b.Skip(16 + 4);
  const std::uint32_t flags = b.U32();
  const bool plain = (flags & (kHasGuid | kHasTime)) == 0;
  THyperlinkType type = THyperlinkType::hltUnknown;
  // Examples: flags 0x03 give a URL, 0x01 a file, 0x103 a UNC path and 0x08 a place in the
  // workbook. A GUID or time bit leaves the type unknown in each case.
  if ((flags & kHasMoniker) != 0 && (flags & kUncString) == 0 && plain) {
    type = (flags & kAbsolute) != 0 ? THyperlinkType::hltURL : THyperlinkType::hltFile;
  } else if ((flags & (kHasMoniker | kAbsolute | kUncString)) ==
                 (kHasMoniker | kAbsolute | kUncString) &&
             plain) {
    type = THyperlinkType::hltUNC;
  } else if ((flags & kHasLocation) != 0 &&
             (flags & (kHasMoniker | kHasGuid | kHasTime | kUncString)) == 0) {
    type = THyperlinkType::hltWorkbook;
  }
  std::u16string description, frame, address, location;
  if ((flags & kHasDescription) != 0) description = CountedText(b);
  if ((flags & kHasFrame) != 0) frame = CountedText(b);
  std::uint8_t form = static_cast<std::uint8_t>(type);
  std::uint16_t upLevels = 0;
  std::string ansi;
  std::vector<std::uint8_t> tail, middle, extended;
  if (type == THyperlinkType::hltURL || type == THyperlinkType::hltFile) {
    const std::span<const std::uint8_t> guid = b.Bytes(16);
    // A moniker of another class than these two cannot be read here.
    form = Is(guid, kUrlMoniker) ? 1 : Is(guid, kFileMoniker) ? 2 : 0;
  }
  if (form == 1) {
    const std::uint32_t size = b.U32();
    const std::span<const std::uint8_t> bytes = b.Bytes(size);
    // The address ends at the first NUL, and whatever the counted block holds after it goes to
    // urlTail_. With a size of 28 and a one-letter address, end is 2 and the tail is the last 24
    // bytes. Without a NUL the min below keeps the tail's start inside the block.
    std::size_t end = 0;
    while (end + 1 < bytes.size() && Le16(&bytes[end]) != 0) end += 2;
    address = Wide(bytes.first(end));
    const std::size_t after = std::min(bytes.size(), end + 2);
    tail.assign(bytes.begin() + static_cast<std::ptrdiff_t>(after), bytes.end());
  } else if (form == 2) {
    upLevels = b.U16();
    const std::span<const std::uint8_t> path = b.Bytes(b.U32());
    ansi.assign(path.begin(), path.end());
    if (!ansi.empty() && ansi.back() == '\0') ansi.pop_back();
    // These 24 bytes are kept unread, so that BuildBody can put them back when only the
    // description or tooltip was changed.
    const std::span<const std::uint8_t> fixed = b.Bytes(24);
    middle.assign(fixed.begin(), fixed.end());
    const std::span<const std::uint8_t> ext = b.Bytes(b.U32());
    extended.assign(ext.begin(), ext.end());
    bool haveWide = false;
    std::u16string wide;
    if (!ext.empty()) {
      ByteReader e(ext);
      const std::uint32_t bytes = e.U32();
      // Key 3 marks a UTF-16 path; other writers put other forms here,
      // which are kept as they are.
      haveWide = e.U16() == 3;
      if (haveWide) wide = Wide(e.Bytes(bytes));
    }
    for (std::uint16_t i = 0; i < upLevels; ++i) address += kUpLevel;
    // The UTF-16 path wins because the 8-bit one cannot hold characters outside its code page.
    // With two levels and "a.xls" the address becomes "..\..\a.xls".
    address += haveWide ? wide : DecodeCodePage(ansi, SystemCodePage());
  } else if (form == 3) {
    address = CountedText(b);
  }
  // The location comes last in the record. After a moniker of unknown class its start cannot be
  // told, so form 0 does not look for it.
  if (form != 0 && (flags & kHasLocation) != 0) location = CountedText(b);
  if (form == 0) {
    raw_.assign(body.begin(), body.end());
    return;
  }
  // A link within the workbook has no address of its own, so its place serves as the address too.
  if (form == 4) address = location;
  type_ = type;
  form_ = form;
  flags_ = flags;
  description_ = std::move(description);
  frame_ = std::move(frame);
  address_ = std::move(address);
  location_ = std::move(location);
  upLevels_ = upLevels;
  ansiPath_ = std::move(ansi);
  urlTail_ = std::move(tail);
  fileMiddle_ = std::move(middle);
  fileExtended_ = std::move(extended);
  fileAsRead_ = form == 2;
  original_.assign(body.begin(), body.end());
}

// The text starts at byte 10, behind the record id and the 8 bytes of range. The bytes are kept in
// any case, even when they are too short to hold text.
void THyperlink::ReadToolTip(std::span<const std::uint8_t> body) {
  originalTip_.assign(body.begin(), body.end());
  if (raw_.empty() && body.size() >= 10) {
    toolTip_ = Wide(body.subspan(10));
    if (!toolTip_.empty() && toolTip_.back() == u'\0') toolTip_.pop_back();
  }
}

// Writes first row, last row, first column and last column as four 16-bit values. A body too short
// for them is left untouched.
void THyperlink::PutRange(std::span<std::uint8_t> body, std::size_t at) const {
  if (body.size() < at + 8) return;
  // The range given corner to corner the other way round is the same cells;
  // readers refuse the whole book over a last row or column before the first.
  PutLe16At(body, at, std::min(Row1, Row2));
  PutLe16At(body, at + 2, std::max(Row1, Row2));
  PutLe16At(body, at + 4, std::min(Col1, Col2));
  PutLe16At(body, at + 6, std::max(Col1, Col2));
}

std::vector<std::uint8_t> THyperlink::BuildBody() const {
  // Starts from the flags as read, so bits this code does not handle survive an edit.
  std::uint32_t flags = flags_;
  switch (form_) {
    case 1:
      // A relative URL (a file link's URL moniker) stays relative.
      flags = (flags & ~(kHasGuid | kHasTime | kUncString)) | kHasMoniker |
              (type_ == THyperlinkType::hltURL ? kAbsolute : 0);
      break;
    case 2:
      flags = (flags & ~(kHasGuid | kHasTime | kUncString)) | kHasMoniker;
      break;
    case 3:
      flags = (flags & ~(kHasGuid | kHasTime)) | kHasMoniker | kAbsolute | kUncString;
      break;
    default:
      flags = (flags & ~(kHasMoniker | kAbsolute | kHasGuid | kHasTime | kUncString));
      break;
  }
  // The "site gave the name" bit of a read description stays as it was.
  if (description_.empty())
    flags &= ~(kSiteGaveName | kHasDescription);
  else if ((flags & kHasDescription) == 0)
    flags |= kSiteGaveName | kHasDescription;
  // Presence bits follow the strings themselves, since the parts below are written exactly when
  // their string is not empty.
  flags = location_.empty() ? flags & ~kHasLocation : flags | kHasLocation;
  flags = frame_.empty() ? flags & ~kHasFrame : flags | kHasFrame;

  // The 8 bytes must exist before PutRange is called, as it patches in place and skips a shorter
  // body. The parts then follow in the order ReadBody takes them: description, frame, target,
  // location.
  std::vector<std::uint8_t> out(8);
  PutRange(out, 0);
  PutBytes(out, kStdLink);
  PutU32(out, 2);
  PutU32(out, flags);
  if (!description_.empty()) PutCounted(out, description_);
  if (!frame_.empty()) PutCounted(out, frame_);
  if (form_ == 1) {
    // A web address given from "www." has no scheme, and a URL without one
    // is relative: readers would open it as a file beside the book.
    const std::u16string url =
        changed_ && Lower(address_).starts_with(u"www.") ? u"http://" + address_ : address_;
    PutBytes(out, kUrlMoniker);
    PutU32(out, static_cast<std::uint32_t>(2 * (url.size() + 1) + urlTail_.size()));
    PutWide(out, url);
    PutU16(out, 0);
    PutBytes(out, urlTail_);
  } else if (form_ == 2) {
    // Some writers put the "..\" into the path itself and count none.
    const std::uint16_t up = fileAsRead_ ? upLevels_ : CountUpLevels(address_);
    // Cuts off the counted steps: with up at 2, "..\..\a.xls" leaves "a.xls". The cut stays inside
    // the address, because ReadBody put exactly upLevels_ steps in front and CountUpLevels counts
    // only steps that are there.
    const std::u16string_view path =
        std::u16string_view(address_).substr(static_cast<std::size_t>(up) * kUpLevel.size());
    PutBytes(out, kFileMoniker);
    PutU16(out, up);
    // The 8-bit path always ends in its NUL, so its count is never 0.
    PutU32(out, static_cast<std::uint32_t>(ansiPath_.size() + 1));
    PutBytes(out, std::span(reinterpret_cast<const std::uint8_t*>(ansiPath_.data()),
                            ansiPath_.size()));
    out.push_back(0);
    if (fileAsRead_) {
      PutBytes(out, fileMiddle_);
    } else {
      // Together with the 20 zero bytes this fills the 24 bytes that ReadBody takes as one fixed
      // block.
      PutU32(out, 0xDEADFFFF);
      out.insert(out.end(), 20, 0);
    }
    if (fileAsRead_ && !fileExtended_.empty()) {
      PutU32(out, static_cast<std::uint32_t>(fileExtended_.size()));
      PutBytes(out, fileExtended_);
    } else if (path.empty()) {
      PutU32(out, 0);
    } else {
      // The outer size covers the 4-byte path length, the 2-byte key and the path: "a.xls" gives
      // 16 outside and 10 inside. The inner length counts bytes, without a NUL.
      PutU32(out, static_cast<std::uint32_t>(6 + 2 * path.size()));
      PutU32(out, static_cast<std::uint32_t>(2 * path.size()));
      PutU16(out, 3);
      PutWide(out, path);
    }
  } else if (form_ == 3) {
    PutCounted(out, address_);
  }
  if (!location_.empty()) PutCounted(out, location_);
  return out;
}

std::vector<std::uint8_t> THyperlink::BuildToolTip() const {
  std::vector<std::uint8_t> out;
  PutU16(out, Id(RecordId::Quicktip));
  // Leaves 8 zero bytes after the record id, which PutRange fills at offset 2, so the text starts
  // at byte 10 where ReadToolTip expects it.
  out.resize(10);
  PutRange(out, 2);
  PutWide(out, toolTip_);
  PutU16(out, 0);
  return out;
}

void THyperlink::WriteRecords(TXLSStream& stream) const {
  std::vector<std::uint8_t> body;
  std::vector<std::uint8_t> tip;
  // Tested before form_, since ReadBody returns without setting form_ for a link it keeps raw; the
  // next branch would drop that link.
  if (KeptAsRead()) {
    body = raw_;
    tip = originalTip_;
  } else if (form_ == 0) {
    return;
  } else if (changed_) {
    body = BuildBody();
    if (!toolTip_.empty()) tip = BuildToolTip();
  } else {
    body = original_;
    tip = originalTip_;
  }
  // The range is plain fields, but a sheet has columns 0 to 255 only, as for
  // every other area: readers would hang the link on some other cell.
  const std::uint16_t lastCol = std::max(Col1, Col2);
  // Checked before the first record goes out, so a refused link leaves nothing of itself in the
  // stream.
  if (lastCol > 255)
    throw Exception("Invalid area column " + std::to_string(lastCol) + " (columns are 0 to 255)");
  // Patches copied bodies as well: the range can be changed without raising changed_, and must
  // still reach the file.
  PutRange(body, 0);
  if (tip.size() >= 10) PutRange(tip, 2);
  WriteRuleRecord(stream, Id(RecordId::HLink), body, "Hyperlink");
  // The tooltip has to follow its link directly, because ReadHyperlink looks for it in the very
  // next record only.
  if (!tip.empty()) WriteRuleRecord(stream, Id(RecordId::Quicktip), tip, "Hyperlink");
}

// --- THyperlinks -------------------------------------------------------------

THyperlink& THyperlinks::Add() {
  // Refused here because WriteRecords writes nothing for other versions, and the new link would
  // vanish on saving. The returned reference stays valid while the list grows, as each link is
  // allocated on its own.
  if (sheet_.Workbook().Version() != TExcelVersion::xvExcel97)
    throw Exception("Hyperlinks can only be added to Excel 97 workbooks");
  return *items_.emplace_back(std::make_unique<THyperlink>(*this));
}

// Takes over a link that was already read, without the version check of Add; ReadHyperlink makes
// that check itself.
THyperlink& THyperlinks::Adopt(std::unique_ptr<THyperlink> link) {
  return *items_.emplace_back(std::move(link));
}

THyperlink& THyperlinks::GetItem(int index) const {
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[static_cast<std::size_t>(index)];
}

void THyperlinks::Delete(int index) {
  // Called for its range check alone, which throws before erase could get a bad position.
  GetItem(index);
  items_.erase(items_.begin() + index);
}

void THyperlinks::WriteRecords(TXLSStream& stream) const {
  if (stream.Version() != TExcelVersion::xvExcel97) return;
  for (const auto& link : items_) link->WriteRecords(stream);
}

void ReadHyperlink(TXLSReader& r) {
  TSheet* current = r.CurrentSheet();
  if (r.Version() != TExcelVersion::xvExcel97 || current == nullptr || r.InGlobals()) return;
  THyperlinks& links = current->Hyperlinks();
  auto link = std::make_unique<THyperlink>(links);
  // Parsed before the link joins the list, so a body that throws leaves no entry behind, and
  // before the tooltip is fetched, which moves the reader on.
  link->ReadBody(r.Data());
  TakeRuleRecord(r, IR_HYPERLINKS, links.Marked());
  THyperlink& added = links.Adopt(std::move(link));
  // Taken with its link, so that it stays behind it (a link kept as read
  // keeps it as read too).
  if (r.NextRecordId() == Id(RecordId::Quicktip)) added.ReadToolTip(r.ReadNextRecord().Data);
}

}  // namespace xls
