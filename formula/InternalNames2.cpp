/*
 * Holds a BIFF8 workbook's defined names as stored bytes and tokens, and turns them into text only
 * when asked. ReadName hands a NAME record to AddFromRecord, or to KeepRecord when parsing raises,
 * so the record takes one place in the list either way. An entry read from a file keeps its record
 * in raw_; a successful edit empties raw_, and from then on WriteRecord builds the record from the
 * fields. Definitions are encoded and decoded by the owner's formula handler. Print titles are the
 * special case: SetDefinition may pass them to an older entry and retire the new one.
 */
#include "formula/InternalNames2.h"

#include <array>
#include <utility>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/RecordText.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "formula/DecodeFormula2.h"
#include "formula/FormulaHandler2.h"
#include "formula/FormulaText2.h"
#include "formula/FormulaTokens2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

// Indexed by the built-in code, so the order must match TBuiltInName: code 6 gives Print_Area,
// code 7 Print_Titles.
constexpr std::array<std::u16string_view, 13> kBuiltInTexts = {
    u"Consolidate_Area", u"Auto_Open",       u"Auto_Close",   u"Extract",  u"Database",
    u"Criteria",         u"Print_Area",      u"Print_Titles", u"Recorder", u"Data_Form",
    u"Auto_Activate",    u"Auto_Deactivate", u"Sheet_Title"};

constexpr std::uint8_t kFilterDatabaseCode = 13;
constexpr std::u16string_view kFilterDatabaseText = u"_FilterDatabase";

constexpr std::uint8_t kArea3dRef = 0x3B;
constexpr std::uint8_t kRef3dRef = 0x3A;
constexpr std::size_t kMaxNameChars = 255;
// Largest definition the encoder may write: its length is a 16-bit field.
constexpr std::size_t kDefinitionCapacity = 0xFFFF;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// All digits, at least one, and at most Max as a number.
bool Number(std::u16string_view s, unsigned long max) {
  // Six digits at most keep v below 1,000,000, so it cannot overflow; a longer run of digits is
  // refused even when it is only leading zeros.
  if (s.empty() || s.size() > 6) return false;
  unsigned long v = 0;
  for (char16_t c : s) {
    if (!IsDigit(c)) return false;
    v = v * 10 + (c - u'0');
  }
  return v >= 1 && v <= max;
}

// A text a formula would read as a cell (A1, IV65536) or in R1C1 form.
bool LooksLikeReference(std::u16string_view upper) {
  std::size_t letters = 0;
  while (letters < upper.size() && upper[letters] >= u'A' && upper[letters] <= u'Z') ++letters;
  // Only one or two letters followed by a row from 1 to 65536 can be a cell, so "TAX2024" passes
  // with its three letters and "AB70000" with its row.
  if (letters >= 1 && letters <= 2 && Number(upper.substr(letters), 65536)) {
    int col = 0;
    // Base 26 with A as 1: "IV" is 9 * 26 + 22 = 256, the last column, while "IW" is 257 and so no
    // cell.
    for (std::size_t i = 0; i < letters; ++i) col = col * 26 + (upper[i] - u'A' + 1);
    if (col <= 256) return true;
  }
  // R, R1, C, C1, RC, R1C1 ...
  std::size_t i = 0;
  const auto digits = [&] {
    while (i < upper.size() && IsDigit(upper[i])) ++i;
  };
  if (i < upper.size() && upper[i] == u'R') {
    ++i;
    digits();
  }
  if (i < upper.size() && upper[i] == u'C') {
    ++i;
    digits();
  }
  // The text is a reference only if the R and C parts use it up: "R1C1" ends at 4 of 4, while
  // "RATE" stops after its R and stays a usable name.
  return i > 0 && i == upper.size();
}

void CheckNameText(std::u16string_view value) {
  if (value.size() < 3) throw Exception("Invalid name. Must be at least 3 characters");
  // TRUE and FALSE read as Booleans in a formula, which then never reaches
  // the name.
  const std::u16string upper = WideUpper(value);
  // The length check above makes value[0] valid here. The first character may not be a digit or a
  // dot, though the loop below accepts both later in the name.
  bool ok = value.size() <= kMaxNameChars &&
            (IsFormulaLetter(value[0]) || value[0] == u'_' || value[0] == u'\\') &&
            !LooksLikeReference(upper) && upper != u"TRUE" && upper != u"FALSE";
  for (char16_t c : value)
    ok = ok && (IsFormulaLetter(c) || IsDigit(c) || c == u'_' || c == u'.' || c == u'\\');
  if (!ok) throw Exception("Invalid name " + Utf16ToUtf8(value));
}

}  // namespace

std::u16string_view BuiltInNameText(TBuiltInName name) {
  // bnNone and larger codes fall outside the table and give an empty text.
  const auto code = static_cast<std::size_t>(name);
  return code < kBuiltInTexts.size() ? kBuiltInTexts[code] : std::u16string_view();
}

// --- one name ------------------------------------------------------------------

std::u16string TInternalName::Name() const {
  // FindName skips empty names, so built-in and damaged entries never match a text there;
  // FindNameFor looks built-in names up by their shown text instead.
  if (damaged_ || BuiltInName() != TBuiltInName::bnNone) return {};
  // An autofilter's range is a built-in name past the ones TBuiltInName
  // counts (its code is the value bnNone stands on); every program that
  // writes an autofilter writes it, and its code as a character would be a
  // line break in every formula that names it.
  if ((options_ & kNameBuiltIn) && storedName_.size() == 2 && storedName_[0] == 0 &&
      storedName_[1] == kFilterDatabaseCode)
    return std::u16string(kFilterDatabaseText);
  return StoredText(storedName_);
}

void TInternalName::SetName(std::u16string_view value) {
  CheckNameText(value);
  // Both checks come before the first change, so a refused text leaves the name and its kept
  // record as they were.
  if (owner_.FindName(value) >= 0) throw Exception("There is allready an area named");
  // The leading 1 is the option byte for 16-bit characters, used even for plain ASCII: "Tax" is
  // stored as 01 54 00 61 00 78 00.
  std::vector<std::uint8_t> stored(1, 1);
  for (char16_t c : value) AppendLe16(stored, c);
  storedName_ = std::move(stored);
  // A text beside the built-in flag would be read as a built-in code.
  options_ &= static_cast<std::uint16_t>(~kNameBuiltIn);
  Changed();
}

TBuiltInName TInternalName::BuiltInName() const {
  // Two bytes are an option byte and one 8-bit character, the form a built-in code is stored in.
  // The flag in options_ is not consulted, which lets WriteRecord recognize a code whose flag has
  // been cleared.
  if (storedName_.size() == 2 && storedName_[1] < 13)
    return static_cast<TBuiltInName>(storedName_[1]);
  return TBuiltInName::bnNone;
}

void TInternalName::SetBuiltInName(TBuiltInName value) {
  // A built-in code replaces any text the name had. bnNone only clears the flag and leaves the
  // stored bytes, so a name that held a code needs SetName afterwards.
  if (value < TBuiltInName::bnNone) {
    options_ |= kNameBuiltIn;
    storedName_ = {0, static_cast<std::uint8_t>(value)};
  } else {
    options_ &= static_cast<std::uint16_t>(~kNameBuiltIn);
  }
  Changed();
}

std::u16string TInternalName::Definition() const {
  if (tokens_.empty()) return {};
  // tokenLength_ tells the decoder where the tokens end and the data of array constants begins
  // within tokens_.
  return DecodeFormula(TExcelVersion::xvExcel97, tokens_, tokenLength_, 0, 0, 0,
                       owner_.Handler().NameText());
}

void TInternalName::SetDefinition(std::u16string_view text) {
  // At least an option byte and one character byte must be there, as storedName_[1] is read below
  // to recognize print titles.
  if (storedName_.size() < 2) throw Exception("Name must be set before definition.");
  TFormulaHandler& handler = owner_.Handler();
  std::vector<std::uint8_t> buffer(kDefinitionCapacity);
  // The encoder takes a 0-based sheet, so a global name (0) passes -1 and a name local to the
  // first sheet (1) passes 0. The buffer starts at full capacity and is cut to the length the
  // encoder returns.
  buffer.resize(handler.EncodeFormula(text, buffer, static_cast<std::int32_t>(sheetIndex_) - 1));
  const bool printTitles = (options_ & kNameBuiltIn) &&
                           storedName_[1] == static_cast<std::uint8_t>(TBuiltInName::bnPrintTitles);
  if (!printTitles) {
    tokens_ = std::move(buffer);
    tokenLength_ = tokens_.size();
    Changed();
    return;
  }
  // The new tokens go in before the checks because IsArea3D looks at tokens_. Emptying raw_ here
  // does the work of Changed, which this path does not call for the name itself.
  std::vector<std::uint8_t> oldTokens = std::exchange(tokens_, buffer);
  const std::size_t oldLength = std::exchange(tokenLength_, tokens_.size());
  TRecordPieces oldRaw = std::exchange(raw_, TRecordPieces());
  // Bytes 1 and 2 of the area token hold its sheet reference; they are read only once IsArea3D has
  // confirmed the 11 bytes.
  if (!IsArea3D() || handler.ExternalNames().InternalSheetIndex(Le16(tokens_.data() + 1)) < 0)
    throw Exception("Name definition must be an area");
  // Print titles belong to the sheet their area lies on, not to the one set by SetSheetIndex. The
  // encoder's index is 0-based and sheetIndex_ 1-based, and it must be read after EncodeFormula
  // has run.
  const auto sheet = static_cast<std::uint16_t>(handler.Encoder().LastSheetIndex() + 1);
  const std::int32_t self = owner_.IndexOf(*this);
  std::int32_t older = -1;
  for (std::size_t i = 0; i < owner_.items_.size() && older < 0; ++i) {
    const TInternalName& n = *owner_.items_[i];
    if (static_cast<std::int32_t>(i) != self && n.BuiltInName() == TBuiltInName::bnPrintTitles &&
        n.sheetIndex_ == sheet)
      older = static_cast<std::int32_t>(i);
  }
  // The sheet has its print titles already: they take the new definition in
  // their place, so that no name after them moves. This name, new and the
  // last of the list, leaves it; one with names behind it cannot, and stays
  // as it was.
  if (older >= 0 && (fromFile_ || self != static_cast<std::int32_t>(owner_.items_.size()) - 1)) {
    // Tokens, length and kept record go back together, so that a name read from a file is still
    // written byte for byte.
    tokens_ = std::move(oldTokens);
    tokenLength_ = oldLength;
    raw_ = std::move(oldRaw);
    throw Exception("There is allready an area named");
  }
  sheetIndex_ = sheet;
  if (older < 0) return;
  TInternalName& target = *owner_.items_[static_cast<std::size_t>(older)];
  target.tokens_ = tokens_;
  target.tokenLength_ = tokenLength_;
  target.Changed();
  // This moves the object out of the list but keeps it alive in retired_, so the caller's
  // reference holds until Clear. It is the last entry, so the older name keeps its index.
  owner_.Retire(self);
}

bool TInternalName::IsArea3D() const { return tokens_.size() == 11 && tokens_[0] == kArea3dRef; }
bool TInternalName::IsRef3D() const { return tokens_.size() == 7 && tokens_[0] == kRef3dRef; }

// An area token has its rows at 3 and 5 and its columns at 7 and 9; a cell token has one row at 3
// and one column at 5. For a cell, Row1 and Row2 therefore both read offset 3, and Col1 and Col2
// both read offset 5.
std::int32_t TInternalName::Word(std::size_t areaAt, std::size_t cellAt) const {
  if (IsArea3D()) return Le16(tokens_.data() + areaAt);
  if (IsRef3D()) return Le16(tokens_.data() + cellAt);
  throw Exception("Name is not of requested type.");
}

void TInternalName::ReadRecord(const TRecordPieces& record, std::uint16_t id) {
  const std::vector<std::uint8_t> data = record.Joined();
  // Everything that can run past the record is read into locals first; the fields are assigned
  // only after the last text has been taken, so a bad record changes nothing.
  ByteReader r(data);
  const std::uint16_t options = r.U16();
  const std::uint8_t key = r.U8();
  const std::uint8_t nameLength = r.U8();
  const std::uint16_t definitionLength = r.U16();
  const std::uint16_t reserved = r.U16();
  const std::uint16_t sheetIndex = r.U16();
  std::uint8_t textLengths[4];
  for (auto& l : textLengths) l = r.U8();
  std::vector<std::uint8_t> stored = TakeStoredString(r, nameLength, "NAME name");
  if (definitionLength > r.Remaining()) throw Exception("NAME definition runs past its record");
  // The data of array constants follows the tokens, before the texts.
  const auto rest = std::span<const std::uint8_t>(data).subspan(r.Position());
  // definitionLength counts the tokens alone, so the size of the array constants' data has to be
  // worked out from the tokens before the texts can be found.
  const std::size_t extra = FormulaExtraLength(TExcelVersion::xvExcel97, rest, definitionLength);
  const auto tokens = r.Bytes(definitionLength + extra);
  std::vector<std::uint8_t> texts[4];
  const char* what[4] = {"NAME menu text", "NAME description", "NAME help topic",
                         "NAME status bar text"};
  for (int i = 0; i < 4; ++i)
    if (textLengths[i] != 0) texts[i] = TakeStoredString(r, textLengths[i], what[i]);
  options_ = options;
  key_ = key;
  reserved_ = reserved;
  sheetIndex_ = sheetIndex;
  storedName_ = std::move(stored);
  tokens_.assign(tokens.begin(), tokens.end());
  tokenLength_ = definitionLength;
  for (int i = 0; i < 4; ++i) texts_[i] = std::move(texts[i]);
  // Bytes after the last text are kept, and written back at the end when the record is rebuilt.
  const auto tail = r.Bytes(r.Remaining());
  tail_.assign(tail.begin(), tail.end());
  fromFile_ = true;
  id_ = id;
  raw_ = record;
}

// The fields stay at their defaults, so the entry has no name and no definition; its raw_ is what
// gets written.
void TInternalName::KeepRecord(TRecordPieces record, std::uint16_t id) {
  damaged_ = true;
  fromFile_ = true;
  id_ = id;
  raw_ = std::move(record);
}

void TInternalName::WriteRecord(TXLSStream& stream) const {
  if (!raw_.Empty()) {
    raw_.Write(stream, id_);
    return;
  }
  // A built-in code left without the built-in flag is no name either: it
  // would be written as a one-character name.
  const bool formerBuiltIn =
      !fromFile_ && !(options_ & kNameBuiltIn) && BuiltInName() != TBuiltInName::bnNone;
  if (storedName_.empty() || formerBuiltIn)
    throw Exception("A defined name without a name can not be written");
  std::vector<std::uint8_t> body;
  AppendLe16(body, options_);
  body.push_back(key_);
  // The length fields count characters, not bytes, and leave out the option byte: a stored "Tax"
  // of 7 bytes gives 3.
  body.push_back(static_cast<std::uint8_t>(StoredLength(storedName_)));
  // Only the tokens are counted; the array constants' data is written behind them from the same
  // vector, in the order ReadRecord expects.
  AppendLe16(body, static_cast<std::uint16_t>(tokenLength_));
  AppendLe16(body, reserved_);
  AppendLe16(body, sheetIndex_);
  for (const auto& t : texts_) body.push_back(static_cast<std::uint8_t>(StoredLength(t)));
  body.insert(body.end(), storedName_.begin(), storedName_.end());
  body.insert(body.end(), tokens_.begin(), tokens_.end());
  for (const auto& t : texts_) body.insert(body.end(), t.begin(), t.end());
  body.insert(body.end(), tail_.begin(), tail_.end());
  stream.WriteSplitRecord(id_, body.data(), static_cast<std::uint32_t>(body.size()));
}

// --- the list ------------------------------------------------------------------

TInternalName& TInternalNames::Add() {
  if (handler_.Version() != TExcelVersion::xvExcel97)
    throw Exception("Names can only be edited in Excel 97 workbooks");
  items_.push_back(std::make_unique<TInternalName>(*this));
  return *items_.back();
}

TInternalName& TInternalNames::GetItem(std::int32_t index) {
  return const_cast<TInternalName&>(std::as_const(*this).GetItem(index));
}

const TInternalName& TInternalNames::GetItem(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= items_.size())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[static_cast<std::size_t>(index)];
}

std::int32_t TInternalNames::FindName(std::u16string_view text) const {
  const std::u16string wanted = WideLower(text);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const std::u16string name = items_[i]->Name();
    // The test for an empty name keeps an empty search text from matching a built-in or damaged
    // entry.
    if (!name.empty() && WideLower(name) == wanted) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t TInternalNames::FindNameFor(std::u16string_view text, std::int32_t sheetIndex) const {
  const std::u16string wanted = WideLower(text);
  std::int32_t global = -1, other = -1;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    // A built-in name goes by the text formulas show for it.
    const TBuiltInName code = items_[i]->BuiltInName();
    const std::u16string name =
        code != TBuiltInName::bnNone ? std::u16string(BuiltInNameText(code)) : items_[i]->Name();
    if (name.empty() || WideLower(name) != wanted) continue;
    const std::int32_t local = static_cast<std::int32_t>(items_[i]->SheetIndex()) - 1;
    // A name local to the formula's sheet wins at once; the global and the first other match are
    // only remembered, as a local one may still follow. With "Rate" local to another sheet at 0
    // and global at 3, the result is 3.
    if (local >= 0 && local == sheetIndex) return static_cast<std::int32_t>(i);
    if (local < 0 && global < 0) global = static_cast<std::int32_t>(i);
    if (other < 0) other = static_cast<std::int32_t>(i);
  }
  return global >= 0 ? global : other;
}

std::int32_t TInternalNames::FindBuiltIn(TBuiltInName code, std::uint16_t sheetIndex) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->BuiltInName() == code && items_[i]->SheetIndex() == sheetIndex)
      return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t TInternalNames::IndexOf(const TInternalName& name) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == &name) return static_cast<std::int32_t>(i);
  return -1;
}

void TInternalNames::Retire(std::int32_t index) {
  // The pointer is moved out first, so erase removes an empty slot and does not destroy the name.
  retired_.push_back(std::move(items_[static_cast<std::size_t>(index)]));
  items_.erase(items_.begin() + index);
}

void TInternalNames::AddFromRecord(const TRecordPieces& record, std::uint16_t id) {
  auto name = std::make_unique<TInternalName>(*this);
  // Parsing comes before the append, so a record that raises leaves the list as it was and
  // KeepRecord can take the same position.
  name->ReadRecord(record, id);
  items_.push_back(std::move(name));
}

void TInternalNames::KeepRecord(TRecordPieces record, std::uint16_t id) {
  auto name = std::make_unique<TInternalName>(*this);
  name->KeepRecord(std::move(record), id);
  items_.push_back(std::move(name));
}

void TInternalNames::WriteRecords(TXLSStream& stream) const {
  for (const auto& name : items_) name->WriteRecord(stream);
}

namespace {

// The text of a BIFF5 NAME body: its 8-bit characters in the file's code
// page, a built-in name's text for its code; empty when it runs past its body.
std::u16string KeptNameText(std::span<const std::uint8_t> body, TExcelVersion version,
                            int codePage) {
  // The name's characters start right after the 14 fixed bytes, with no option byte before them as
  // in BIFF8.
  constexpr std::size_t kNameAt = 14;
  if (body.size() < kNameAt) return {};
  const std::size_t count = body[3];
  if (count > body.size() - kNameAt) return {};
  const auto chars = body.subspan(kNameAt, count);
  // With the flag set, a single character is a code: 6 gives Print_Area, and 13, which the table
  // lacks, is answered separately.
  if ((Le16(body.data()) & kNameBuiltIn) && count == 1) {
    if (chars[0] == kFilterDatabaseCode) return std::u16string(kFilterDatabaseText);
    return std::u16string(BuiltInNameText(static_cast<TBuiltInName>(chars[0])));
  }
  return Text8(chars, version, codePage);
}

}  // namespace

void ReadName(TXLSReader& r) {
  if (r.Version() == TExcelVersion::xvExcel50 && r.InGlobals()) {
    // Kept as read; only its text is taken, for the formulas that use it.
    r.Workbook().FormulaHandler().AddKeptName(
        KeptNameText(r.Data(), r.Version(), r.FileCodePage()));
    return;
  }
  if (r.Version() != TExcelVersion::xvExcel97 || !r.InGlobals()) return;
  // Both callbacks store this id with the name, so that the record is written back under the id it
  // was read with.
  const std::uint16_t id = r.Header().Id;
  TInternalNames& names = r.Workbook().FormulaHandler().InternalNames();
  AddOrKeepNameRecord(
      r, [&](const TRecordPieces& record) { names.AddFromRecord(record, id); },
      [&](TRecordPieces record) { names.KeepRecord(std::move(record), id); });
}

}  // namespace xls
