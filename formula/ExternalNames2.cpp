/*
 * Parses the BIFF8 records for supporting books, external names, cached cells and EXTERNSHEET
 * entries into two lists, looks them up and writes them out again. The reader's handlers at the
 * end feed TExternalNames in stream order, because each name or cache record attaches to the
 * latest book and each CRN to the latest cache. Entries point at books by position, so unparsable
 * records still occupy a slot, marked Damaged, and lookups must test that flag. Records with kept
 * raw bytes are written from those; the rest are rebuilt from their fields. BIFF5 records take a
 * separate path into the formula handler and do not touch these lists.
 */
#include "formula/ExternalNames2.h"

#include <algorithm>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/RecordText.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "formula/FormulaHandler2.h"
#include "formula/FormulaText2.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

// Doubles each apostrophe so that the text can stand between single quotes: Bob's becomes Bob''s.
// The caller adds the enclosing quotes.
void AppendDoubled(std::u16string& out, std::u16string_view text) {
  for (char16_t c : text) {
    out += c;
    if (c == u'\'') out += c;
  }
}

// A name is plain when QuotedSheetName hands it back unchanged. An empty name is not plain, so it
// forces quotes in GetExternText.
bool Plain(std::u16string_view name) { return !name.empty() && QuotedSheetName(name) == name; }

std::vector<std::uint8_t> Body(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

}  // namespace

// Options 0 and 1 mean a defined name; a set bit above the lowest makes it a link, and bit 0x0010
// then picks OLE over DDE. So 0x0001 is a name, 0x0002 a DDE link and 0x0012 an OLE link.
TExtName::TKind TExtName::Kind() const {
  if (Options <= 1) return TKind::ekName;
  return (Options & 0x0010) ? TKind::ekOLE : TKind::ekDDE;
}

// The sheet index is the second word, after the CRN count. A body under four bytes gives 0, which
// a caller cannot tell from the first sheet.
std::uint16_t TXct::SheetIndex() const { return Body.size() >= 4 ? Le16(Body.data() + 2) : 0; }

// Walks the stored name once, turning control codes into path text. For example the codes 1, 1,
// then "Cdir", code 3 and "Book.xls" give "C:\dir\Book.xls": the first 1 is the dropped flag, the
// second makes the next character a drive.
std::u16string TSupBook::DecodedFileName() const {
  const std::u16string s = StoredText(FileName);
  // A link (DDE or OLE) has no sheets: its separator stands between server
  // and topic.
  bool link = SheetNames.empty() && !ExtNames.empty();
  // One damaged or ordinary name is enough to make this a book rather than a link, and its
  // separators then become backslashes instead of "|".
  for (const auto& n : ExtNames) link = link && !n->Damaged && n->Kind() != TExtName::TKind::ekName;
  std::u16string out;
  // The leading flag is skipped only when something follows it; a one-character name goes through
  // the switch whole.
  std::size_t i = s.size() >= 2 && s[0] <= 2 ? 1 : 0;
  for (; i < s.size(); ++i) {
    const char16_t c = s[i];
    switch (c) {
      case 1:
        // The code consumes the character after it: "@" starts a network path with two
        // backslashes, another character is a drive letter. At the end of the text there is
        // nothing to consume and nothing is added.
        if (i + 1 < s.size()) {
          ++i;
          if (s[i] == u'@') {
            out += u"\\\\";
          } else {
            out += s[i];
            out += u":\\";
          }
        }
        break;
      case 2:
      case 3:
        out += link ? u'|' : u'\\';
        break;
      case 4:
        out += u"..\\";
        break;
      case 5:
      case 6:
      case 7:
      case 8:
        break;
      default:
        out += c;
    }
  }
  return out;
}

void TExternalNames::Clear() {
  // The flag is reset with the lists; otherwise WriteRecords would put out an empty EXTERNSHEET
  // for a cleared workbook.
  books_.clear();
  sheets_.clear();
  externSheetRead_ = false;
}

// --- reading -------------------------------------------------------------------

void TExternalNames::AddSupBook(TRecordPieces record) {
  // Everything is parsed into a local book that joins the list only at the end, so a raise on the
  // way leaves the list as it was.
  const std::vector<std::uint8_t> data = record.Joined();
  ByteReader r(data);
  auto book = std::make_unique<TSupBook>();
  book->SheetCount = r.U16();
  // This word is either one of the two marker values or the character count of the file name that
  // follows.
  const std::uint16_t word = r.U16();
  if (word == kSupBookSelf || word == kSupBookAddIn) {
    book->BookKind = word;
  } else {
    book->FileName = TakeStoredString(r, word, "SUPBOOK file name");
    // A sheet name takes at least three bytes, a two-byte count and an option byte, so an
    // impossible count is refused before memory is reserved. With 200 bytes left, at most 66 names
    // can fit.
    if (r.Remaining() / 3 < book->SheetCount)
      throw Exception("SUPBOOK sheet names run past its record");
    book->SheetNames.reserve(book->SheetCount);
    for (std::uint16_t i = 0; i < book->SheetCount; ++i) {
      const std::uint16_t count = r.U16();
      book->SheetNames.push_back(TakeStoredString(r, count, "SUPBOOK sheet name"));
    }
    // The byte reader runs over the joined copy, not over the record, so the tail can still be
    // read after this move.
    book->Raw = std::move(record);
  }
  book->Tail = Body(r.Bytes(r.Remaining()));
  books_.push_back(std::move(book));
}

void TExternalNames::KeepSupBook(TRecordPieces record) {
  // BookKind keeps its default, which is the value for another workbook, so code that tests the
  // kind must test Damaged as well.
  auto book = std::make_unique<TSupBook>();
  book->Raw = std::move(record);
  book->Damaged = true;
  books_.push_back(std::move(book));
}

void TExternalNames::AddExternName(TRecordPieces record) {
  if (books_.empty()) throw Exception("EXTERNNAME without a SUPBOOK before it");
  const std::vector<std::uint8_t> data = record.Joined();
  ByteReader r(data);
  auto name = std::make_unique<TExtName>();
  name->Options = r.U16();
  name->Scope = r.U32();
  const std::uint8_t count = r.U8();
  name->StoredName = TakeStoredString(r, count, "EXTERNNAME name");
  // Only a defined name has a length word and definition here. For a link, or when fewer than two
  // bytes remain, the rest goes to Tail uninterpreted.
  if (name->Kind() == TExtName::TKind::ekName && r.Remaining() >= 2) {
    const std::uint16_t length = r.U16();
    if (length > r.Remaining()) throw Exception("EXTERNNAME definition runs past its record");
    name->Tokens = Body(r.Bytes(length));
  }
  name->Tail = Body(r.Bytes(r.Remaining()));
  name->Raw = std::move(record);
  books_.back()->ExtNames.push_back(std::move(name));
}

void TExternalNames::KeepExternName(TRecordPieces record) {
  // The list of books must not be empty, since back() would then be undefined; ReadExternName
  // checks this before it offers the record.
  auto name = std::make_unique<TExtName>();
  name->Raw = std::move(record);
  name->Damaged = true;
  books_.back()->ExtNames.push_back(std::move(name));
}

void TExternalNames::AddXct(std::span<const std::uint8_t> body) {
  if (books_.empty()) throw Exception("No SUPBOOK for CRN");
  TSupBook& book = *books_.back();
  ByteReader r(body);
  r.U16();
  const std::uint16_t sheet = r.U16();
  // A damaged book has no sheet names to check against, so its caches are taken whatever sheet
  // they name.
  if (!book.Damaged && sheet >= book.SheetNames.size())
    throw Exception("Invalid SUPBOOK Sheet Index");
  // The new cache becomes the last one, which is where AddCRN puts the records that follow.
  book.Caches.push_back({Body(body), {}});
}

void TExternalNames::AddCRN(std::span<const std::uint8_t> body) {
  if (books_.empty() || books_.back()->Caches.empty()) throw Exception("No SUPBOOK for CRN");
  books_.back()->Caches.back().CRNs.push_back(Body(body));
}

void TExternalNames::ReadExternSheet(std::span<const std::uint8_t> body) {
  ByteReader r(body);
  const std::uint16_t count = r.U16();
  // Each entry is three words, six bytes. Dividing what remains avoids a product and rejects a
  // short record before the vector is sized.
  if (r.Remaining() / 6 < count) throw Exception("EXTERNSHEET entries run past its record");
  // Entries are collected locally and appended only after all of them pass, so one bad book index
  // adds none of them.
  std::vector<TExtSheet> entries(count);
  for (TExtSheet& e : entries) {
    e.SupBook = r.U16();
    e.First = r.U16();
    e.Last = r.U16();
    // Damaged books count as present here, because they hold their positions in the list.
    if (e.SupBook >= books_.size()) throw Exception("Invalid sheet index in EXTSHEET");
  }
  sheets_.insert(sheets_.end(), entries.begin(), entries.end());
  // Set even for a record with no entries, so that an empty EXTERNSHEET is written back rather
  // than lost.
  externSheetRead_ = true;
}

// --- writing -------------------------------------------------------------------

void TExternalNames::SetSheetCount(std::uint16_t count) {
  // The new count reaches the file because this workbook's own book has no raw record and is
  // rebuilt from its fields.
  for (auto& b : books_)
    if (!b->Damaged && b->BookKind == kSupBookSelf) b->SheetCount = count;
}

namespace {

void WriteSupBook(TXLSStream& stream, const TSupBook& book) {
  if (!book.Raw.Empty()) {
    book.Raw.Write(stream, Id(RecordId::SupBook));
    return;
  }
  std::vector<std::uint8_t> body;
  AppendLe16(body, book.SheetCount);
  if (book.BookKind == kSupBookSelf || book.BookKind == kSupBookAddIn) {
    AppendLe16(body, book.BookKind);
  } else {
    // The count written is StoredLength, not the byte size of the stored form; it is the same
    // count AddSupBook gives to TakeStoredString when reading.
    AppendLe16(body, static_cast<std::uint16_t>(StoredLength(book.FileName)));
    body.insert(body.end(), book.FileName.begin(), book.FileName.end());
    for (const auto& sheet : book.SheetNames) {
      AppendLe16(body, static_cast<std::uint16_t>(StoredLength(sheet)));
      body.insert(body.end(), sheet.begin(), sheet.end());
    }
  }
  body.insert(body.end(), book.Tail.begin(), book.Tail.end());
  stream.WriteSplitRecord(Id(RecordId::SupBook), body.data(),
                          static_cast<std::uint32_t>(body.size()));
}

void WriteExternName(TXLSStream& stream, const TExtName& name) {
  if (!name.Raw.Empty()) {
    name.Raw.Write(stream, Id(RecordId::ExternName2));
    return;
  }
  std::vector<std::uint8_t> body;
  AppendLe16(body, name.Options);
  // Low word first, then high, which matches the 32-bit little-endian read in AddExternName:
  // 0x00020001 goes out as 0001, then 0002.
  AppendLe16(body, static_cast<std::uint16_t>(name.Scope));
  AppendLe16(body, static_cast<std::uint16_t>(name.Scope >> 16));
  body.push_back(static_cast<std::uint8_t>(StoredLength(name.StoredName)));
  body.insert(body.end(), name.StoredName.begin(), name.StoredName.end());
  // Mirrors AddExternName: a link gets no length word, as its bytes after the name are all in
  // Tail.
  if (name.Kind() == TExtName::TKind::ekName) {
    AppendLe16(body, static_cast<std::uint16_t>(name.Tokens.size()));
    body.insert(body.end(), name.Tokens.begin(), name.Tokens.end());
  }
  body.insert(body.end(), name.Tail.begin(), name.Tail.end());
  stream.WriteSplitRecord(Id(RecordId::ExternName2), body.data(),
                          static_cast<std::uint32_t>(body.size()));
}

}  // namespace

void TExternalNames::WriteRecords(TXLSStream& stream) const {
  // The nesting fixes the record order that reading depends on: a book, its names, then each XCT
  // directly followed by its CRNs. Another order would attach them to the wrong owner.
  for (const auto& book : books_) {
    WriteSupBook(stream, *book);
    for (const auto& name : book->ExtNames) WriteExternName(stream, *name);
    for (const TXct& xct : book->Caches) {
      stream.WriteRecord(Id(RecordId::Xct), xct.Body.data(),
                         static_cast<std::uint16_t>(xct.Body.size()));
      for (const auto& crn : xct.CRNs)
        stream.WriteRecord(Id(RecordId::Crn), crn.data(), static_cast<std::uint16_t>(crn.size()));
    }
  }
  // No entries and none read means no record at all; a record read empty is still written, with
  // count 0.
  if (sheets_.empty() && !externSheetRead_) return;
  std::vector<std::uint8_t> body;
  body.reserve(2 + 6 * sheets_.size());
  AppendLe16(body, static_cast<std::uint16_t>(sheets_.size()));
  for (const TExtSheet& e : sheets_) {
    AppendLe16(body, e.SupBook);
    AppendLe16(body, e.First);
    AppendLe16(body, e.Last);
  }
  // The body can outgrow one BIFF8 record of 8224 bytes: 1370 entries take 2 + 6 * 1370 = 8222
  // bytes, one more makes 8228 and needs splitting.
  stream.WriteSplitRecord(Id(RecordId::ExternSheet), body.data(),
                          static_cast<std::uint32_t>(body.size()));
}

// --- lookups -------------------------------------------------------------------

std::int32_t TExternalNames::SelfBook() const {
  for (std::size_t i = 0; i < books_.size(); ++i)
    if (!books_[i]->Damaged && books_[i]->BookKind == kSupBookSelf)
      return static_cast<std::int32_t>(i);
  return -1;
}

std::int32_t TExternalNames::FindBook(std::u16string_view name) const {
  // Both sides are uppercased and the whole decoded text must be equal, directory included.
  const std::u16string wanted = WideUpper(name);
  for (std::size_t i = 0; i < books_.size(); ++i) {
    const TSupBook& b = *books_[i];
    if (b.Damaged || b.BookKind != kSupBookExternal) continue;
    if (WideUpper(b.DecodedFileName()) == wanted) return static_cast<std::int32_t>(i);
  }
  return -1;
}

std::int32_t TExternalNames::FindInternalSheets(std::int32_t first, std::int32_t last) const {
  // The first match wins. A negative argument matches nothing, since the stored positions are
  // unsigned words.
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    const TExtSheet& e = sheets_[i];
    if (e.SupBook < books_.size() && !books_[e.SupBook]->Damaged &&
        books_[e.SupBook]->BookKind == kSupBookSelf && e.First == first && e.Last == last)
      return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool TExternalNames::FindExternSheets(std::u16string_view book, std::u16string_view firstSheet,
                                      std::u16string_view lastSheet, std::int32_t& ext,
                                      std::int32_t& first, std::int32_t& last) const {
  // The outputs are set before the first return, so a caller finds -1 in them on failure.
  ext = first = last = -1;
  const std::int32_t b = FindBook(book);
  if (b < 0) return false;
  const TSupBook& sb = *books_[static_cast<std::size_t>(b)];
  const std::u16string wantFirst = WideUpper(firstSheet), wantLast = WideUpper(lastSheet);
  for (std::size_t i = 0; i < sb.SheetNames.size(); ++i) {
    const std::u16string name = WideUpper(sb.SheetName(i));
    // Both ends are sought in one pass, and the first sheet of a given name wins for each. A
    // single-sheet reference sets both at the same step.
    if (first < 0 && name == wantFirst) first = static_cast<std::int32_t>(i);
    if (last < 0 && name == wantLast) last = static_cast<std::int32_t>(i);
  }
  if (first < 0 || last < 0) {
    // Finding just one end is a failure, and its position must not leak out.
    first = last = -1;
    return false;
  }
  // An entry runs from its first sheet to its last; a range typed last to
  // first is the same range.
  if (first > last) std::swap(first, last);
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    const TExtSheet& e = sheets_[i];
    if (e.SupBook == b && e.First == first && e.Last == last) {
      ext = static_cast<std::int32_t>(i);
      break;
    }
  }
  // True means that the book and sheets exist; ext may still be -1, which tells the caller that
  // the entry has yet to be added.
  return true;
}

bool TExternalNames::FindExternName(std::u16string_view book, std::u16string_view name,
                                    std::int32_t& ext, std::int32_t& index) const {
  ext = index = -1;
  const std::int32_t b = FindBook(book);
  if (b < 0) return false;
  const TSupBook& sb = *books_[static_cast<std::size_t>(b)];
  const std::u16string wanted = WideUpper(name);
  for (std::size_t i = 0; i < sb.ExtNames.size(); ++i) {
    const TExtName& n = *sb.ExtNames[i];
    if (!n.Damaged && WideUpper(n.Text()) == wanted) {
      // This position counts from 0, while GetExternText takes names counted from 1, so position 0
      // here is nameIndex 1 there.
      index = static_cast<std::int32_t>(i);
      break;
    }
  }
  if (index < 0) return false;
  // A name needs only its book, so the book's first entry serves, whatever sheets it covers.
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    if (sheets_[i].SupBook == b) {
      ext = static_cast<std::int32_t>(i);
      break;
    }
  }
  return true;
}

std::int32_t TExternalNames::AddEntry(std::uint16_t supBook, std::uint16_t first,
                                      std::uint16_t last) {
  // An equal entry is reused, so repeated references to the same sheets share one position.
  for (std::size_t i = 0; i < sheets_.size(); ++i) {
    const TExtSheet& e = sheets_[i];
    if (e.SupBook == supBook && e.First == first && e.Last == last)
      return static_cast<std::int32_t>(i);
  }
  // The count is written as a 16-bit word, so 65535 entries is the limit.
  if (sheets_.size() >= 0xFFFF) throw Exception("Too many EXTERNSHEET entries");
  sheets_.push_back({supBook, first, last});
  return static_cast<std::int32_t>(sheets_.size() - 1);
}

std::int32_t TExternalNames::AddInternalSheets(std::int32_t first, std::int32_t last,
                                               std::int32_t sheetCount) {
  // Looking first means that a book or entry is created only when needed. The arguments must fit
  // in 16 bits, since they are narrowed when stored.
  const std::int32_t found = FindInternalSheets(first, last);
  if (found >= 0) return found;
  std::int32_t self = SelfBook();
  if (self < 0) {
    auto book = std::make_unique<TSupBook>();
    book->SheetCount = static_cast<std::uint16_t>(sheetCount);
    book->BookKind = kSupBookSelf;
    // Appended at the end, so the positions that existing entries hold for other books stay valid.
    books_.push_back(std::move(book));
    self = static_cast<std::int32_t>(books_.size() - 1);
  }
  return AddEntry(static_cast<std::uint16_t>(self), static_cast<std::uint16_t>(first),
                  static_cast<std::uint16_t>(last));
}

void TExternalNames::MoveInternalSheets(const std::vector<std::int32_t>& newTab) {
  const std::int32_t self = SelfBook();
  if (self < 0) return;
  const auto moved = [&newTab](std::uint16_t tab) {
    // A tab past the end of the list, such as kSheetOfBook, is left alone.
    return tab < newTab.size() && newTab[tab] >= 0 ? static_cast<std::uint16_t>(newTab[tab]) : tab;
  };
  for (TExtSheet& e : sheets_) {
    if (e.SupBook != static_cast<std::uint16_t>(self)) continue;
    e.First = moved(e.First);
    e.Last = moved(e.Last);
    // Reordering can turn a range round, and lookups expect the lower tab first. With newTab {1,
    // 0} the entry 0..1 becomes 1..0 and is swapped back to 0..1.
    if (e.First > e.Last) std::swap(e.First, e.Last);
  }
}

// --- for the decoder -------------------------------------------------------------

const TExtSheet* TExternalNames::Entry(std::int32_t ext) const {
  return ext >= 0 && static_cast<std::size_t>(ext) < sheets_.size()
             ? &sheets_[static_cast<std::size_t>(ext)]
             : nullptr;
}

const TSupBook* TExternalNames::BookOf(std::int32_t ext) const {
  const TExtSheet* e = Entry(ext);
  // Callers get nullptr for a damaged book too, so they can use the fields of the result without
  // testing the flag again.
  if (e == nullptr || e->SupBook >= books_.size() || books_[e->SupBook]->Damaged) return nullptr;
  return books_[e->SupBook].get();
}

std::int32_t TExternalNames::InternalSheetIndex(std::int32_t ext) const {
  const TSupBook* b = BookOf(ext);
  // Entry cannot be null here because BookOf has already found it. First is returned as stored,
  // kSheetOfBook included.
  return b != nullptr && b->BookKind == kSupBookSelf ? Entry(ext)->First : -1;
}

// A negative nameIndex asks for a sheet prefix, otherwise for a name. Names count from 1, so 0
// gives "#NAME?" just as an index past the end does.
std::u16string TExternalNames::GetExternText(std::int32_t ext, std::int32_t nameIndex) const {
  const TSupBook* b = BookOf(ext);
  if (b == nullptr) return nameIndex >= 0 ? u"#NAME?" : u"#REF!";
  const std::u16string file = b->DecodedFileName();
  if (nameIndex >= 0) {
    if (nameIndex < 1 || static_cast<std::size_t>(nameIndex) > b->ExtNames.size() ||
        b->ExtNames[static_cast<std::size_t>(nameIndex) - 1]->Damaged)
      return u"#NAME?";
    const std::u16string name = b->ExtNames[static_cast<std::size_t>(nameIndex) - 1]->Text();
    // Add-in functions, and names of a book without a file name, are shown bare, with no prefix.
    if (b->BookKind != kSupBookExternal || file.empty()) return name;
    return QuotedSheetName(file) + u"!" + name;
  }
  if (b->BookKind != kSupBookExternal) return u"#REF!";
  const TExtSheet& e = *Entry(ext);
  // An entry that names the book rather than a sheet, as kSheetOfBook does, lands here and gives
  // the quoted file name alone, such as 'C:\dir\Book.xls'!.
  if (e.First >= b->SheetNames.size() || e.First > 255) {
    std::u16string out(1, u'\'');
    AppendDoubled(out, file);
    return out + u"'!";
  }
  const std::u16string first = b->SheetName(e.First);
  // A last sheet outside the list falls back to the first, which shows the reference as a single
  // sheet.
  const std::u16string last = e.Last < b->SheetNames.size() ? b->SheetName(e.Last) : first;
  const std::size_t sep = file.find_last_of(u"\\/");
  const std::u16string dir =
      sep == std::u16string::npos ? std::u16string() : file.substr(0, sep + 1);
  const std::u16string base = sep == std::u16string::npos ? file : file.substr(sep + 1);
  // The brackets enclose only the part after the last separator: "C:\dir\Book.xls" with Sheet1
  // gives C:\dir\[Book.xls]Sheet1. The quotes added below go round all of it, directory included.
  std::u16string inner = dir + u"[" + base + u"]" + first;
  if (last != first) inner += u":" + last;
  const bool quote = !dir.empty() || !Plain(first) || !Plain(last) ||
                     base.find_first_of(u"'!") != std::u16string::npos;
  if (!quote) return inner + u"!";
  std::u16string out(1, u'\'');
  // Doubling comes after assembly so that apostrophes in the directory, file and sheet names are
  // all covered.
  AppendDoubled(out, inner);
  return out + u"'!";
}

// --- the reader's handlers ---------------------------------------------------------

namespace {

// The substream a BIFF5 record is read in: -1 for the globals, else its
// sheet; none (false) elsewhere.
bool Biff5Substream(TXLSReader& r, std::int32_t& sheet) {
  if (r.Version() != TExcelVersion::xvExcel50) return false;
  if (r.InGlobals()) {
    sheet = -1;
    return true;
  }
  if (r.CurrentSheet() == nullptr) return false;
  sheet = r.CurrentSheet()->Index();
  return true;
}

TExternalNames* NamesOfBiff8Globals(TXLSReader& r) {
  // Null tells a handler to return without touching the record, which covers both other versions
  // and records outside the globals.
  if (r.Version() != TExcelVersion::xvExcel97 || !r.InGlobals()) return nullptr;
  return &r.Workbook().FormulaHandler().ExternalNames();
}

}  // namespace

void ReadSupBook(TXLSReader& r) {
  TExternalNames* names = NamesOfBiff8Globals(r);
  if (names == nullptr) return;
  // The first callback passes a copy on to AddSupBook, so the original record is still whole for
  // KeepSupBook when parsing raises.
  AddOrKeepNameRecord(
      r, [names](const TRecordPieces& record) { names->AddSupBook(record); },
      [names](TRecordPieces record) { names->KeepSupBook(std::move(record)); });
}

void ReadExternName(TXLSReader& r) {
  std::int32_t sheet = -1;
  if (Biff5Substream(r, sheet)) {
    // Kept as read; its name (8-bit, after the option word and four bytes)
    // is what the formulas that use it show.
    const auto body = r.Data();
    constexpr std::size_t kNameAt = 7;
    std::u16string text;
    // Byte 6 is the name's length and must fit in what follows: a 10-byte body allows up to 3.
    // When it does not fit, the name is still added, with empty text, so later names keep their
    // positions.
    if (body.size() >= kNameAt && body[6] <= body.size() - kNameAt)
      text = Text8(body.subspan(kNameAt, body[6]), r.Version(), r.FileCodePage());
    r.Workbook().FormulaHandler().AddKeptExternName(sheet, std::move(text));
    return;
  }
  TExternalNames* names = NamesOfBiff8Globals(r);
  if (names == nullptr) return;
  // Checked before either callback can run, because KeepExternName relies on a book being there.
  if (names->SupBooks().empty()) throw Exception("EXTERNNAME without a SUPBOOK before it");
  AddOrKeepNameRecord(
      r, [names](const TRecordPieces& record) { names->AddExternName(record); },
      [names](TRecordPieces record) { names->KeepExternName(std::move(record)); });
}

void ReadExternSheet(TXLSReader& r) {
  std::int32_t sheet = -1;
  if (Biff5Substream(r, sheet)) {
    r.Workbook().FormulaHandler().AddKeptExternSheet(sheet);  // kept as read
    return;
  }
  TExternalNames* names = NamesOfBiff8Globals(r);
  if (names == nullptr) return;
  // Only a continued record needs its pieces joined; otherwise the body is parsed where it lies.
  if (r.NextRecordId() == Id(RecordId::Continue)) {
    // Entries go on in the CONTINUE records (more than 1370 of them).
    const TRecordPieces record = ReadRecordPieces(r);
    names->ReadExternSheet(record.Joined());
  } else {
    names->ReadExternSheet(r.Data());
  }
  // Reached only when the entries were accepted; a raise above leaves the record not taken.
  TakeNameRecord(r);
}

void ReadXct(TXLSReader& r) {
  TExternalNames* names = NamesOfBiff8Globals(r);
  if (names == nullptr) return;
  // Noted now because reading CRNs moves the reader past the XCT, and the log message must point
  // at the XCT.
  const std::uint32_t offset = CurrentRecordOffset(r);
  ByteReader body = r.Body();
  std::uint16_t count = body.U16();
  // This value stands for one CRN, so the loop does not go looking for 65535 of them.
  if (count == 0xFFFF) count = 1;
  // The cache must exist before the loop, since AddCRN appends to the last one.
  names->AddXct(r.Data());
  TakeNameRecord(r);
  for (std::uint16_t i = 0; i < count; ++i) {
    // The id is checked before the record is consumed, so a record of another kind stays unread
    // for whoever handles it next.
    if (r.NextRecordId() != Id(RecordId::Crn)) {
      // The cache is short; what is there is kept, and the XCT as read.
      LogKeptRecord(r, offset, "CRN record missing");
      return;
    }
    names->AddCRN(r.ReadNextRecord().Data);
  }
}

}  // namespace xls
