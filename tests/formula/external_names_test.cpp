/*
 * Drives the table of a book's SUPBOOK, EXTERNNAME and EXTERNSHEET data with hand-made record
 * bytes and looks at lookups, formula text and the records written back. A test adds books first,
 * then their names, then the EXTERNSHEET entries, because names go to the book added last and
 * entries refer to books by position. Sheets are 0-based throughout. Written turns the table back
 * into record lines, so what was read can be compared byte for byte with what is written.
 */
#include "formula/ExternalNames2.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "biff/RecordIds.h"
#include "biff/XLSStream2.h"
#include "formula_bytes.h"
#include "tests/support/BookStream.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using support::BookRecord;
using test::Bytes;
using test::ParseHex;
using test::SpacedHex;

// Wraps a body as a record of a single piece, so the parser meets no CONTINUE border inside it.
TRecordPieces Pieces(const Bytes& body) { return TRecordPieces{{body}}; }

// The records Write puts into a book stream, as "ID: bytes" lines.
std::vector<std::string> Written(const std::function<void(TXLSStream&)>& write) {
  MemoryRawStream out;
  TXLSStream stream;
  stream.SetTargetStream(&out);
  stream.OpenWrite({}, TExcelVersion::xvExcel97);
  write(stream);
  // The bytes are taken only after Close, so they are those of the finished stream.
  stream.Close();
  return support::RecordLines(support::BookStreamRecords(out.TakeBytes()));
}

// A SUPBOOK of another book: its encoded file name, then its sheet names.
Bytes ExternalBook(std::string_view encoded, std::initializer_list<std::string_view> sheets) {
  // Layout: sheet count, then the file name, then each sheet name, where a string is a two-byte
  // length, an option byte and its characters. The option byte 0 means one byte per character, so
  // the string sizes serve as character counts too.
  Bytes body;
  support::Put16(body, static_cast<std::uint32_t>(sheets.size()));
  support::Put16(body, static_cast<std::uint32_t>(encoded.size()));
  body.push_back(0);
  body.insert(body.end(), encoded.begin(), encoded.end());
  for (std::string_view s : sheets) {
    support::Put16(body, static_cast<std::uint32_t>(s.size()));
    body.push_back(0);
    body.insert(body.end(), s.begin(), s.end());
  }
  return body;
}

std::string Text(const std::u16string& s) { return Utf16ToUtf8(s); }

TEST(ExternalNames, MakesThisWorkbooksSupBookOnceAndOneEntryPerSheet) {
  TExternalNames names;
  // The arguments are a sheet index and the book's sheet count. The first call makes both the
  // SUPBOOK and entry 0, the repeat finds entry 0 again, and another sheet gets entry 1.
  EXPECT_EQ(names.GetInternalSheetRef(2, 5), 0);
  EXPECT_EQ(names.GetInternalSheetRef(2, 5), 0);
  EXPECT_EQ(names.GetInternalSheetRef(1, 5), 1);
  // Finding must not add: the written record below still holds only the two entries for sheets 2
  // and 1.
  EXPECT_EQ(names.FindInternalSheets(0, 3), -1);
  EXPECT_EQ(names.SupBooks().size(), 1u);
  EXPECT_EQ(Written([&](TXLSStream& s) { names.WriteRecords(s); }),
            (std::vector<std::string>{"01AE: 05 00 01 04",
                                      "0017: 02 00 00 00 02 00 02 00 00 00 01 00 01 00"}));
  // The sheet count in this workbook's SUPBOOK follows a later change, here from 05 00 to 06 00.
  names.SetSheetCount(6);
  EXPECT_EQ(Written([&](TXLSStream& s) { names.WriteRecords(s); }).front(), "01AE: 06 00 01 04");
}

TEST(ExternalNames, KeepsOneSelfReferenceWhenItHasNoEntriesYet) {
  // A book read with this workbook's SUPBOOK but no entry for it.
  TExternalNames names;
  names.AddSupBook(
      Pieces(ExternalBook("\x01"
                          "Other.xls",
                          {"Sheet1"})));
  // This workbook's own SUPBOOK, three sheets, stands second. The new entry must therefore name
  // book 1, and no further SUPBOOK may appear.
  names.AddSupBook(Pieces(ParseHex("03 00 01 04")));
  EXPECT_EQ(names.GetInternalSheetRef(0, 3), 0);
  EXPECT_EQ(names.SupBooks().size(), 2u);
  EXPECT_EQ(names.ExtSheets()[0].SupBook, 1);
}

TEST(ExternalNames, DecodesEncodedFileNames) {
  // A leading \x01 marks an encoded name. After it \x01 plus a letter gives a drive, \x01@ a
  // server, \x02 the root, \x03 a separator and \x04 the parent folder, while \x05 and \x06 leave
  // no text. Without the mark the name stands as it is. The literals are split because a hex
  // escape would otherwise swallow following letters such as the b of book.
  const struct {
    std::string_view encoded;
    const char* path;
  } cases[] = {
      {"\x01\x04"
       "book",
       "..\\book"},
      {"\x01\x01"
       "Dfx",
       "D:\\fx"},
      {"\x01\x01@srv\x03share\x03"
       "b.xls",
       "\\\\srv\\share\\b.xls"},
      {"\x01\x02"
       "dir\x03"
       "b.xls",
       "\\dir\\b.xls"},
      {"\x01\x05\x06"
       "b.xls",
       "b.xls"},
      {"plain.xls", "plain.xls"},
  };
  for (const auto& c : cases) {
    TExternalNames names;
    names.AddSupBook(Pieces(ExternalBook(c.encoded, {"S"})));
    EXPECT_EQ(Text(names.SupBooks()[0]->DecodedFileName()), c.path) << c.path;
  }
}

TEST(ExternalNames, GivesTheTextOfReferencesIntoOtherBooks) {
  TExternalNames names;
  names.AddSupBook(
      Pieces(ExternalBook("\x01"
                          "Book.xls",
                          {"Sheet1", "Sheet 2"})));
  names.AddSupBook(
      Pieces(ExternalBook("\x01\x01"
                          "Cdir\x03"
                          "Book.xls",
                          {"Data"})));
  // Defines the name Rate for the book just added, at position 1. The same bytes after another
  // AddSupBook would belong to that other book.
  names.AddExternName(Pieces(ParseHex("00 00 00 00 00 00 04 00 52 61 74 65 02 00 1C 17")));
  // The bytes 01 3A mark the SUPBOOK of add-in functions, whose names show without any book or
  // sheet in front, as EOMONTH does below.
  names.AddSupBook(Pieces(ParseHex("01 00 01 3A")));
  names.AddExternName(Pieces(ParseHex("00 00 00 00 00 00 07 00 45 4F 4D 4F 4E 54 48 02 00 1C 17")));
  // Six entries of book, first sheet and last sheet. Entry 1 is book 0 with sheets 0 to 1, and
  // entries 4 and 5 hold FE FF, that is -2, for no particular sheet, so only the book or the
  // function name is shown.
  names.ReadExternSheet(
      ParseHex("06 00  00 00 00 00 00 00  00 00 00 00 01 00  00 00 01 00 01 00"
               "  01 00 00 00 00 00  01 00 FE FF FE FF  02 00 FE FF FE FF"));
  // The name number counts from 1, and -1 asks for the sheet part alone. Add-in book 2 has one
  // name, so number 2 gives #NAME?, and entry 6 is past the six entries, which gives #REF!.
  const struct {
    int ext, name;
    const char* text;
  } cases[] = {
      {0, -1, "[Book.xls]Sheet1!"},
      {1, -1, "'[Book.xls]Sheet1:Sheet 2'!"},
      {2, -1, "'[Book.xls]Sheet 2'!"},
      {3, -1, "'C:\\dir\\[Book.xls]Data'!"},
      {4, -1, "'C:\\dir\\Book.xls'!"},
      {4, 1, "'C:\\dir\\Book.xls'!Rate"},
      {5, 1, "EOMONTH"},
      {5, 2, "#NAME?"},
      {6, -1, "#REF!"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(names.GetExternText(c.ext, c.name)), c.text) << c.ext << " " << c.name;
  // Entry 0 belongs to another book and 99 does not exist; both give -1 rather than an error.
  EXPECT_EQ(names.InternalSheetIndex(0), -1);
  EXPECT_EQ(names.InternalSheetIndex(99), -1);
}

TEST(ExternalNames, FindsSheetsAndNamesOfOtherBooksWithoutAddingAnything) {
  TExternalNames names;
  names.AddSupBook(
      Pieces(ExternalBook("\x01\x01"
                          "Cdir\x03"
                          "Book.xls",
                          {"Data", "More"})));
  names.AddExternName(Pieces(ParseHex("00 00 00 00 00 00 04 00 52 61 74 65 02 00 1C 17")));
  names.ReadExternSheet(ParseHex("01 00 00 00 00 00 00 00"));
  std::int32_t ext, first, last, index;
  // Book and sheet names match without regard to case.
  EXPECT_TRUE(names.FindExternSheets(u"c:\\DIR\\book.xls", u"DATA", u"DATA", ext, first, last));
  EXPECT_EQ(ext, 0);
  // The book has a sheet More at position 1, but no EXTERNSHEET entry covers it. The search still
  // succeeds, with -1 as the entry and the sheet position in first.
  EXPECT_TRUE(names.FindExternSheets(u"C:\\dir\\Book.xls", u"More", u"More", ext, first, last));
  EXPECT_EQ(ext, -1);
  EXPECT_EQ(first, 1);
  EXPECT_FALSE(
      names.FindExternSheets(u"C:\\dir\\Book.xls", u"Nowhere", u"Nowhere", ext, first, last));
  EXPECT_FALSE(names.FindExternSheets(u"Other.xls", u"Data", u"Data", ext, first, last));
  EXPECT_TRUE(names.FindExternName(u"C:\\DIR\\BOOK.XLS", u"RATE", ext, index));
  // The index found counts from 0, whereas GetExternText takes the same name as number 1.
  EXPECT_EQ(index, 0);
  EXPECT_EQ(ext, 0);
  EXPECT_FALSE(names.FindExternName(u"C:\\dir\\Book.xls", u"Nothing", ext, index));
  EXPECT_EQ(names.ExtSheets().size(), 1u);
  EXPECT_EQ(names.SupBooks().size(), 1u);
}

TEST(ExternalNames, ReadsAndWritesEntriesThatGoOnInContinueRecords) {
  // 1400 entries take 8402 bytes: one record of the largest size and a
  // CONTINUE with the rest.
  Bytes body;
  support::Put16(body, 1400);
  for (std::uint32_t i = 0; i < 1400; ++i) {
    support::Put16(body, 0);
    support::Put16(body, i);
    support::Put16(body, i);
  }
  TExternalNames names;
  names.AddSupBook(Pieces(ParseHex("00 00 01 04")));
  names.ReadExternSheet(body);
  // Each entry covers one sheet of its own, so the last one is found only if all 1400 were read.
  EXPECT_EQ(names.FindInternalSheets(1399, 1399), 1399);
  const std::vector<std::string> written = Written([&](TXLSStream& s) { names.WriteRecords(s); });
  ASSERT_EQ(written.size(), 3u);
  // The cut is made by bytes and not by entries: after the count and 1370 entries, 8222 bytes, the
  // record still takes the first two bytes of the next entry. The CONTINUE gets the remaining 178.
  EXPECT_EQ(written[1], "0017: " + SpacedHex(std::span(body).first(8224)));
  EXPECT_EQ(written[2], "003C: " + SpacedHex(std::span(body).subspan(8224)));
}

TEST(ExternalNames, KeepsABookItCannotParseInItsPlace) {
  // The damaged book stays the first: the second keeps its position, which
  // the entries name.
  TExternalNames names;
  // The name claims nine UTF-16 characters but only one follows, so parsing throws, and
  // KeepSupBook then stores the same bytes unparsed.
  const Bytes damaged = ParseHex("02 00 09 00 01 41 00");
  EXPECT_THROW(names.AddSupBook(Pieces(damaged)), Exception);
  names.KeepSupBook(Pieces(damaged));
  names.AddExternName(Pieces(ParseHex("00 00 00 00 00 00 03 00 41 62 63 02 00 1C 17")));
  names.AddSupBook(Pieces(ParseHex("01 00 01 04")));
  names.ReadExternSheet(ParseHex("02 00 00 00 00 00 00 00 01 00 00 00 00 00"));
  EXPECT_EQ(Text(names.GetExternText(0, -1)), "#REF!");
  // The kept book's EXTERNNAME is written back below, yet it gives no text for a formula.
  EXPECT_EQ(Text(names.GetExternText(0, 1)), "#NAME?");
  EXPECT_EQ(names.InternalSheetIndex(1), 0);
  // The entry already read for sheet 0 of this workbook is used again, so the EXTERNSHEET written
  // below still has two entries.
  EXPECT_EQ(names.GetInternalSheetRef(0, 1), 1);
  EXPECT_EQ(Written([&](TXLSStream& s) { names.WriteRecords(s); }),
            (std::vector<std::string>{
                "01AE: 02 00 09 00 01 41 00", "0023: 00 00 00 00 00 00 03 00 41 62 63 02 00 1C 17",
                "01AE: 01 00 01 04", "0017: 02 00 00 00 00 00 00 00 01 00 00 00 00 00"}));
}

TEST(ExternalNames, RefusesWhatDoesNotHoldTogether) {
  // Examples of the mismatch: the first body names book 1 when only book 0 exists, the second
  // announces two entries but holds the six bytes of one, and the last two announce nine
  // characters and hold one.
  const struct {
    std::function<void(TExternalNames&)> step;
    const char* message;
  } cases[] = {
      {[](TExternalNames& n) { n.ReadExternSheet(ParseHex("01 00 01 00 00 00 00 00")); },
       "Invalid sheet index in EXTSHEET"},
      {[](TExternalNames& n) { n.ReadExternSheet(ParseHex("02 00 00 00 00 00 00 00")); },
       "EXTERNSHEET entries run past its record"},
      {[](TExternalNames& n) { n.AddXct(ParseHex("01 00 00 00")); }, "Invalid SUPBOOK Sheet Index"},
      {[](TExternalNames& n) { n.AddCRN(ParseHex("00 00 00 00")); }, "No SUPBOOK for CRN"},
      {[](TExternalNames& n) { n.AddSupBook(Pieces(ParseHex("01 00 09 00 00 41"))); },
       "SUPBOOK file name runs past its record"},
      {[](TExternalNames& n) { n.AddExternName(Pieces(ParseHex("00 00 00 00 00 00 09 00 41"))); },
       "EXTERNNAME name runs past its record"},
  };
  for (const auto& c : cases) {
    TExternalNames names;
    names.AddSupBook(Pieces(ParseHex("01 00 01 04")));
    try {
      c.step(names);
      // A gtest failure is not an Exception, so the handler below does not swallow it.
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // A refused step leaves nothing half read: the one SUPBOOK added before it remains and no
    // entry has been taken.
    EXPECT_EQ(names.SupBooks().size(), 1u);
    EXPECT_TRUE(names.ExtSheets().empty());
  }
  TExternalNames none;
  EXPECT_THROW(none.AddXct(ParseHex("01 00 00 00")), Exception);
}

}  // namespace
}  // namespace xls
