// Whatever the engine reads it can write, and the copy reads back the same:
// small hand-made books of the shapes that once read but could not be
// written, or were written with something lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "biff/CompoundDocument.h"
#include "biff/XLSStream2.h"
#include "temp_dir.h"
#include "tests/support/BookRoundTrip.h"
#include "tests/support/HandmadeBooks.h"
#include "tests/support/OddBooks.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::Bof;
using support::BoundSheet;
using support::Bytes;
using support::Document;
using support::GlobalsHead;
using support::kB5;
using support::kB8;
using support::Label5;
using support::Rec;
using B = support::Fields;

void Load(TXLSWorkbook& book, const Bytes& file) {
  MemoryRawStream in(file);
  book.LoadFromStream(&in);
}

Bytes Save(TXLSWorkbook& book) {
  MemoryRawStream out;
  book.SaveToStream(&out);
  return out.TakeBytes();
}

std::vector<Bytes> DataOf(const std::vector<Rec>& recs, std::uint16_t id) {
  std::vector<Bytes> data;
  for (const Rec& r : recs) {
    if (r.Id == id) data.push_back(r.Data);
  }
  return data;
}

// A book of fewer than four fonts has no placeholder at position 4, the
// place every writer skips: fonts added after the read (cell formats,
// charts) must not land there, or the cell that names one loses it.
TEST(RoundTrip, FontsAddedToABookOfFewFontsAreAllWritten) {
  for (int fonts : {1, 2, 3, 4, 6}) {
    // Its cell formats all name font 0.
    std::vector<Rec> recs = support::BookRecords(kB8, {}, {});
    for (int i = 4; i < fonts; ++i)
      recs.insert(recs.begin() + 1, {0x0031, support::FontRecord(kB8, "Arial")});
    std::erase_if(recs, [&, n = 0](const Rec& r) mutable { return r.Id == 0x0031 && ++n > fonts; });
    TXLSWorkbook book;
    Load(book, Document(kB8, recs));
    TSheet& sheet = book.Sheets()[0];
    for (int row = 0; row < 6; ++row) {
      sheet.SetAsFloat(0, row, row);
      sheet.GetCell(0, row)->SetFontSize20(220 + 20 * row);
    }
    TXLSWorkbook copy;
    Load(copy, Save(book));
    for (int row = 0; row < 6; ++row) {
      EXPECT_EQ(copy.Sheets()[0].GetCell(0, row)->GetFontSize20(), 220 + 20 * row)
          << fonts << " fonts, row " << row;
    }
  }
}

// Built-in ids a file names without a FORMAT record mean what every reader
// gives them; once a cell format naming one is copied (a change to any cell
// on it), the copy carries that id's FORMAT record, which must not change
// what the other cells on it show.
TEST(RoundTrip, BuiltInFormatsAFileLeftOutKeepTheirMeaningInTheCopy) {
  struct Case {
    int id;
    std::u16string text;
  };
  const Case cases[] = {
      {14, u"m/d/yy"}, {15, u"d-mmm-yy"}, {17, u"mmm-yy"}, {20, u"h:mm"}, {48, u"##0.0E+0"}};
  std::vector<Rec> globals, sheet;
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    Bytes xf = support::XFRecord(kB8);
    xf[2] = static_cast<std::uint8_t>(cases[i].id);
    globals.push_back({0x00E0, xf});
    // Two cells on each: one is changed, the other not.
    for (int col = 0; col < 2; ++col)
      sheet.push_back({0x0203, B().u16(i).u16(col).u16(16 + i).f64(40000.5)});
  }
  TXLSWorkbook book;
  Load(book, Document(kB8, support::BookRecords(kB8, globals, sheet)));
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    EXPECT_EQ(book.Sheets()[0].GetCell(0, i)->GetNumberFormat(), cases[i].text) << cases[i].id;
    book.Sheets()[0].GetCell(0, i)->SetBorderTopStyle(TCellBorderStyle::cbsThin);
  }
  const Bytes copy = Save(book);
  for (const Rec& r : support::BookStreamRecords(copy)) {
    if (r.Id != 0x041E) continue;
    const int id = r.Data[0] | (r.Data[1] << 8);
    std::u16string text;
    for (std::size_t k = 5; k + 1 < r.Data.size(); k += 2)
      text += static_cast<char16_t>(r.Data[k] | (r.Data[k + 1] << 8));
    for (const Case& c : cases) {
      if (c.id == id) {
        EXPECT_EQ(text, c.text) << id;
      }
    }
  }
  TXLSWorkbook again;
  Load(again, copy);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    for (int col = 0; col < 2; ++col)
      EXPECT_EQ(again.Sheets()[0].GetCell(col, i)->GetNumberFormat(), cases[i].text)
          << cases[i].id << " column " << col;
  }
}

// BIFF5 books in code pages iconv knows under other tables or not at all,
// and one whose text holds a byte that is no GBK character: names of one
// length that differ only in their 8-bit bytes stay apart, and every text
// goes back byte for byte.
TEST(RoundTrip, Biff5TextsInAnyCodePageGoBackByteForByte) {
  struct Case {
    int codePage;
    std::u16string firstName;  // as read
  };
  const Case cases[] = {
      {10029, u"\u00C4\u0100"},  // Mac Central European
      {10006, u"\u00C4\u00B9"},  // Mac Greek
      {10081, u"\u00C4\u00C5"},  // Mac Turkish
      {31337, u"\u20AC\u0081"},  // no code page: read as Windows 1252
      {936, u"\u20AC\xDC81"},    // a lead byte with no trail byte
  };
  const auto& names = support::kCodePageNames;
  const std::string& text = support::kCodePageText;
  for (const Case& c : cases) {
    const std::vector<Rec> recs = support::CodePageBook(c.codePage).Records;
    TXLSWorkbook book;
    Load(book, Document(kB5, recs));
    ASSERT_EQ(book.Sheets().Count(), 2) << c.codePage;
    EXPECT_EQ(book.Sheets()[0].GetName(), c.firstName) << c.codePage;
    const Bytes copy = Save(book);
    const std::vector<Rec> written = support::BookStreamRecords(copy);
    EXPECT_EQ(DataOf(written, 0x0204),
              (std::vector<Bytes>{Label5(0, 0, names[0] + text), Label5(0, 0, names[1] + text)}))
        << c.codePage;
    const auto sheets = DataOf(written, 0x0085);
    ASSERT_EQ(sheets.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      const Bytes original = BoundSheet(kB5, names[i]);
      EXPECT_EQ(Bytes(sheets[i].begin() + 4, sheets[i].end()),
                Bytes(original.begin() + 4, original.end()))
          << c.codePage;
    }
    TXLSWorkbook again;
    Load(again, copy);
    EXPECT_EQ(support::DumpCells(again), support::DumpCells(book)) << c.codePage;
  }
}

// A text the book's code page cannot hold fails the write with what it is,
// never a silent "?".
TEST(RoundTrip, ATextTheCodePageCannotHoldFailsTheWrite) {
  std::vector<Rec> recs = GlobalsHead(kB5);
  recs.insert(recs.end(), {{0x0042, B().u16(10029)},
                           {0x0085, BoundSheet(kB5, "S")},
                           {0x000A, {}},
                           {0x0809, Bof(kB5, 0x10)},
                           {0x000A, {}}});
  TXLSWorkbook book;
  Load(book, Document(kB5, recs));
  book.Sheets()[0].SetAsString(0, 0, u"\u4E00");
  try {
    Save(book);
    FAIL() << "no error";
  } catch (const Exception& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("Character U+4E00 of \"\u4E00\" cannot be written in code page 10029"),
              std::string::npos)
        << what;
  }
}

// The names of a document's other elements are written back as they were
// read, with the characters other writers put in them.
TEST(RoundTrip, ElementNamesWithAnyCharacterAreWrittenBack) {
  std::vector<Rec> recs = GlobalsHead(kB8);
  recs.insert(recs.end(), {{0x0085, B().u32(0).u8(0).u8(0).u8(1).u8(0).str8("S")},
                           {0x000A, {}},
                           {0x0809, Bof(kB8, 0x10)},
                           {0x000A, {}}});
  const Bytes book = Document(kB8, recs);
  auto doc = CompoundDocument::OpenBytes(book);
  auto edited = CompoundDocument::CreateInMemory();
  doc->Root().CopyTo(edited->Root());
  const Bytes kept = {1, 2, 3};
  edited->Root().CreateStream(u"a/b", TNameCheck::ncAsRead)->Write(kept.data(), kept.size());
  edited->Root()
      .CreateStorage(u"x:y!", TNameCheck::ncAsRead)
      ->CreateStream(u"c\\d", TNameCheck::ncAsRead)
      ->Write(kept.data(), 2);

  TXLSWorkbook read;
  Load(read, edited->Serialize());
  auto copy = CompoundDocument::OpenBytes(Save(read));
  Bytes data(3);
  ASSERT_EQ(copy->Root().OpenStream(u"a/b")->Read(data.data(), 3), 3u);
  EXPECT_EQ(data, kept);
  EXPECT_EQ(copy->Root().OpenStorage(u"x:y!")->OpenStream(u"c\\d")->Size(), 2u);
}

// A plain BIFF4 file whose sheets run on without their EOFs reads as several
// worksheets, which such a file cannot hold: its write fails and says so,
// rather than dropping all sheets but the first.
TEST(RoundTrip, APlainBiff4BookOfSeveralSheetsIsNotWrittenAsOne) {
  std::vector<Rec> recs;
  for (int sheet = 0; sheet < 3; ++sheet) {
    recs.push_back({0x0409, B().u16(0).u16(0x10).u16(0)});
    if (sheet == 0) {
      for (int i = 0; i < 16; ++i) recs.push_back({0x0443, Bytes(12, 0)});
    }
    recs.push_back({0x0203, B().u16(sheet).u16(0).u16(15).u32(0).u32(0x3FF00000)});
  }
  recs.push_back({0x000A, {}});
  Bytes file;
  for (const Rec& r : recs) {
    file.insert(file.end(), {static_cast<std::uint8_t>(r.Id), static_cast<std::uint8_t>(r.Id >> 8),
                             static_cast<std::uint8_t>(r.Data.size()), 0});
    file.insert(file.end(), r.Data.begin(), r.Data.end());
  }
  TempDir dir;
  const auto path = dir.Path() / "plain.xls";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  TXLSWorkbook book;
  book.SetFilename(Utf8ToUtf16(path.string()));
  book.Read();
  ASSERT_EQ(book.Sheets().Count(), 3);
  try {
    book.Write();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Can not write \"" + path.string() +
                                         "\" as a BIFF4 file: it holds one worksheet, and the "
                                         "workbook has 3");
  }
  EXPECT_EQ(ReadFile(path), file);
  EXPECT_THROW(Save(book), Exception);
}

// Whether the records are framed as sub-streams must be: the globals' BOF
// first, every top-level BOF closed by an EOF before the next, and the last
// record an EOF (nested BOF...EOF pairs inside a sheet count as its records).
std::string FramingFault(const std::vector<Rec>& recs) {
  if (recs.empty() || recs[0].Id != 0x0809 || recs[0].Data.size() < 4 || recs[0].Data[2] != 5)
    return "the globals do not begin with their BOF";
  int depth = 0;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].Id == 0x0809) {
      ++depth;
    } else if (recs[i].Id == 0x000A) {
      if (--depth < 0) return "an EOF without its BOF at record " + std::to_string(i);
    }
    if (depth > 1 && recs[i].Id == 0x0809 && recs[i].Data.size() >= 4 && recs[i].Data[2] == 0x10)
      return "a worksheet BOF inside a sub-stream at record " + std::to_string(i);
  }
  if (depth != 0) return "a sub-stream without its EOF";
  return "";
}

// Sub-streams that end oddly in the file: every cell of the book reads, and
// the copy, framed as it must be, reads back the same.
TEST(RoundTrip, SubstreamsThatEndOddlyLoseNoCellAndAreWrittenFramed) {
  const std::vector<support::TOddBook> cases = support::OddlyFramedBooks();
  for (const support::TOddBook& c : cases) {
    const Bytes file = Document(kB8, c.Records);
    TXLSWorkbook book;
    ASSERT_NO_THROW(Load(book, file)) << c.Name;
    ASSERT_EQ(book.Sheets().Count(), 2) << c.Name;
    EXPECT_EQ(book.Sheets()[0].GetAsString(0, 7), u"ab") << c.Name;
    EXPECT_EQ(static_cast<int>(book.ReadLog().Entries().size()), c.Logged) << c.Name;
    const Bytes copy = Save(book);
    EXPECT_EQ(FramingFault(support::BookStreamRecords(copy)), "") << c.Name;
    const support::TRoundTripResult result = support::RoundTrip(file);
    EXPECT_EQ(result.Outcome, support::TRoundTrip::rtSame) << c.Name << ": " << result.Detail;
  }
  // The cells after the nested pair are the first sheet's.
  TXLSWorkbook book;
  Load(book, Document(kB8, cases[0].Records));
  EXPECT_EQ(support::DumpCells(book),
            "#sheet\tOne\nOne\t0\t0\tn\t1\nOne\t1\t0\tn\t2\nOne\t2\t0\tn\t3\nOne\t3\t0\tn\t4\n"
            "One\t4\t0\tn\t5\nOne\t7\t0\ts\tab\n#sheet\tTwo\nTwo\t0\t0\tn\t9\n");
  EXPECT_EQ(book.ReadLog().Entries()[0].Text(),
            "Record # 28, 0809 Offs: 00000264 kept as read: a sub-stream of type 0005 inside a "
            "worksheet, kept as read up to its EOF");
}

// An EOF in the globals before their BOUNDSHEET records would read as a book
// of no sheets: the read fails instead.
TEST(RoundTrip, AGlobalsEofBeforeTheSheetListFailsTheRead) {
  std::vector<Rec> r = {{0x0809, Bof(kB8, 0x0005)}, {0x000A, {}}};
  const std::vector<Rec> head = GlobalsHead(kB8);
  r.insert(r.end(), head.begin() + 1, head.end());
  r.insert(r.end(), {{0x0085, support::BoundSheet(kB8, "One")},
                     {0x000A, {}},
                     {0x0809, Bof(kB8, 0x0010)},
                     support::NumberRec(0, 0, 1),
                     {0x000A, {}}});
  TXLSWorkbook book;
  try {
    Load(book, Document(kB8, r));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "Error on reading record # 1, 000A Offs: 00000018\r"
                 "The workbook globals end before their BOUNDSHEET records");
  }
  // Without sheets behind it, a globals EOF still ends a book of none.
  const std::vector<Rec> alone = {{0x0809, Bof(kB8, 0x0005)}, {0x000A, {}}, {0x0000, {}}};
  EXPECT_NO_THROW(Load(book, Document(kB8, alone)));
}

// An error code no error of the format names, in a cell or a formula's
// result, is kept as read and written back.
// Where the user left the cursor: the SELECTION records of a sheet go back as
// read, several ranges and the active one included, also behind a PANE that
// holds no split position (which is itself not written).
TEST(RoundTrip, TheSheetsSelectionsAreWrittenBackAsRead) {
  const Rec window2{0x023E, B().u16(0x06B6).u16(0).u16(0).u16(64).u16(0).u16(0).u16(0).u32(0)};
  // Active cell C5 in the second of two ranges: A1:B2 and C5:D9.
  const Bytes twoRanges =
      B().u8(3).u16(4).u16(2).u16(1).u16(2).u16(0).u16(1).u8(0).u8(1).u16(4).u16(8).u8(2).u8(3);
  const Bytes bottom = B().u8(2).u16(6).u16(1).u16(0).u16(1).u16(6).u16(6).u8(1).u8(1);
  struct Case {
    const char* name;
    std::vector<Rec> sheet;
    std::vector<Bytes> selections;
    bool pane;
  };
  const Case cases[] = {
      {"no pane", {window2, {0x001D, twoRanges}}, {twoRanges}, false},
      {"a pane without a split position",
       {window2, {0x0041, B().u16(0).u16(0).u16(0).u16(0).u16(3)}, {0x001D, twoRanges}},
       {twoRanges},
       false},
      {"frozen rows",
       {window2,
        {0x0041, B().u16(0).u16(2).u16(2).u16(0).u16(2)},
        {0x001D, twoRanges},
        {0x001D, bottom}},
       {twoRanges, bottom},
       true},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    support::ReadSheetBook(book, c.sheet);
    std::vector<Bytes> selections;
    bool pane = false;
    for (const Rec& r : support::WrittenRecords(book, {0x001D, 0x0041})) {
      if (r.Id == 0x001D) selections.push_back(r.Data);
      pane = pane || r.Id == 0x0041;
    }
    EXPECT_EQ(selections, c.selections) << c.name;
    EXPECT_EQ(pane, c.pane) << c.name;
  }
}

TEST(RoundTrip, ErrorCodesNoErrorNamesAreWrittenBackAsRead) {
  const std::vector<Rec> recs = support::ErrorCodeBook().Records;
  const std::vector<Rec> cells(recs.end() - 5, recs.end() - 1);
  const Bytes file = Document(kB8, recs);
  TXLSWorkbook book;
  Load(book, file);
  EXPECT_EQ(book.Sheets()[0].GetAsString(1, 0), u"#???");
  EXPECT_EQ(book.Sheets()[0].GetAsString(1, 2), u"#DIV/0!");
  const std::vector<Rec> written = support::BookStreamRecords(Save(book));
  std::vector<Bytes> got;
  for (const Rec& r : written) {
    // A cell's head and value: BOOLERR's 8 bytes, FORMULA's first 14.
    if (r.Id == 0x0205 || r.Id == 0x0006)
      got.push_back(Bytes(r.Data.begin(), r.Data.begin() + (r.Id == 0x0205 ? 8 : 14)));
  }
  std::vector<Bytes> expected;
  for (const Rec& r : cells)
    expected.push_back(Bytes(r.Data.begin(), r.Data.begin() + (r.Id == 0x0205 ? 8 : 14)));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(support::RoundTrip(file).Outcome, support::TRoundTrip::rtSame);
}

// The FORMULA records of BIFF3 and BIFF4 in a BIFF8 sheet: the copy writes
// them as FORMULA records, so one of a number and no tokens (only bytes
// behind them) makes no cell, as it would there; the others go across whole.
TEST(RoundTrip, OlderFormulaRecordsInABiff8SheetReadAsTheirCopyDoes) {
  const auto formula = [](std::uint16_t id, int row, std::uint8_t kind, const Bytes& tokens,
                          const Bytes& behind) {
    const Bytes result =
        kind == 0xFF
            ? B().f64(2.5)
            : Bytes{kind, 0, kind == 2 ? std::uint8_t{7} : std::uint8_t{1}, 0, 0, 0, 0xFF, 0xFF};
    return Rec{id, B().bytes(support::Cell(row, 1, 15))
                       .bytes(result)
                       .u16(0)
                       .u16(static_cast<int>(tokens.size()))
                       .bytes(tokens)
                       .bytes(behind)};
  };
  const Bytes int7 = {0x1E, 7, 0};
  const Bytes file = Document(
      kB8,
      support::BookRecords(kB8, {},
                           {formula(0x0206, 0, 0xFF, {}, {0x00, 0xFE, 0x31}),
                            formula(0x0406, 1, 0xFF, {}, {}), formula(0x0406, 2, 0xFF, int7, {}),
                            formula(0x0206, 3, 1, {}, {0x00}), formula(0x0406, 4, 2, int7, {})}));
  TXLSWorkbook book;
  Load(book, file);
  TSheet& sheet = book.Sheets()[0];
  EXPECT_EQ(sheet.GetCell(1, 0), nullptr);
  EXPECT_EQ(sheet.GetCell(1, 1), nullptr);
  EXPECT_EQ(sheet.GetAsString(1, 2), u"2.5");
  EXPECT_EQ(sheet.GetAsString(1, 3), u"TRUE");
  EXPECT_EQ(sheet.GetAsString(1, 4), u"#DIV/0!");
  const support::TRoundTripResult result = support::RoundTrip(file);
  EXPECT_EQ(result.Outcome, support::TRoundTrip::rtSame) << result.Detail;
}

// A shared formula whose cells point at a later cell of its range (the
// SHRFMLA after the first): the cells before that one go with their own
// tokens, as they would find no shared formula yet when read back.
TEST(RoundTrip, SharedFormulaCellsBeforeTheCellTheyPointAtKeepTheirFormula) {
  const auto formula = [](int row) {
    return Rec{0x0006, B().bytes(support::Cell(row, 0, 15))
                           .f64(7)
                           .u16(0x0008)  // shared
                           .u32(0)
                           .u16(5)
                           .bytes({0x01, 1, 0, 0, 0})};  // tExp: A2
  };
  const Rec shrfmla = {
      0x04BC, B().u16(0).u16(2).u8(0).u8(0).u8(0).u8(3).u16(3).bytes({0x1E, 7, 0})};  // A1:A3, =7
  const Bytes file =
      Document(kB8, support::BookRecords(kB8, {}, {formula(0), shrfmla, formula(1), formula(2)}));
  TXLSWorkbook book;
  Load(book, file);
  for (int row = 0; row < 3; ++row) {
    const auto* cell = dynamic_cast<const TFormulaCell*>(book.Sheets()[0].GetCell(0, row));
    ASSERT_NE(cell, nullptr) << row;
    EXPECT_EQ(Bytes(cell->Tokens().begin(), cell->Tokens().end()), (Bytes{0x1E, 7, 0})) << row;
  }
  const support::TRoundTripResult result = support::RoundTrip(file);
  EXPECT_EQ(result.Outcome, support::TRoundTrip::rtSame) << result.Detail;
}

// A plain BIFF4 worksheet stream: its BOF, a FONT, sixteen XFs and a LABEL of
// each text in rows 0, 1, ..., with CODEPAGE 1252 right after the BOF, or
// after the LABELs.
Bytes Biff4Labels(const std::vector<std::string>& texts, bool codePageFirst) {
  B b;
  const auto rec = [&b](std::uint16_t id, const Bytes& data) {
    b.u16(id).u16(static_cast<int>(data.size())).bytes(data);
  };
  rec(0x0409, B().u16(0).u16(0x0010).u16(0));
  if (codePageFirst) rec(0x0042, B().u16(1252));
  rec(0x0231, B().u16(200).u16(0).u16(0x7FFF).u8(5).str8("Arial"));
  for (int i = 0; i < 16; ++i) rec(0x0443, Bytes(12, 0));
  int row = 0;
  for (const std::string& text : texts) {
    rec(0x0204, B().u16(row++).u16(0).u16(15).u16(static_cast<int>(text.size())).str8(text));
  }
  if (!codePageFirst) rec(0x0042, B().u16(1252));
  rec(0x000A, {});
  return b;
}

// A BIFF4 book is one stream, its CODEPAGE among the worksheet's records:
// the copy is written and labelled in that code page, so that its texts
// (a byte the code page leaves unassigned among them) read back the same.
TEST(RoundTrip, ABiff4BooksTextsGoBackInItsCodePage) {
  const Bytes file = Biff4Labels({"No\x8Fmal", "caf\xE9"}, true);
  TXLSWorkbook book;
  Load(book, file);
  EXPECT_EQ(book.Sheets()[0].GetAsString(0, 1), u"caf\u00E9");
  const support::TRoundTripResult result = support::RoundTrip(file);
  EXPECT_EQ(result.Outcome, support::TRoundTrip::rtSame) << result.Detail;
}

// A text read before the book's CODEPAGE keeps a byte the code page in
// force then had no character for; in the code page the copy names, that
// byte is one: the write is refused rather than change the text.
TEST(RoundTrip, ATextThatWouldReadBackOtherwiseInTheCopysCodePageFailsTheWrite) {
  const support::TRoundTripResult result = support::RoundTrip(Biff4Labels({"x\xFF"}, false));
  EXPECT_EQ(result.Outcome, support::TRoundTrip::rtWriteRefused) << result.Detail;
  EXPECT_NE(result.Detail.find("cannot be written in code page 1252"), std::string::npos)
      << result.Detail;
}

// Formulas and names are kept as the tokens of the file they were read from;
// another version's file would read them as other formulas, or refuse them.
// A BIFF4 file holds the formulas' values alone, and a book without them
// changes version freely.
TEST(RoundTrip, FormulasAndNamesGoOnlyIntoAFileOfTheVersionTheyWereReadFrom) {
  TXLSWorkbook names5;  // Excel 95 names and a formula that uses one
  names5.SetFilename(Utf8ToUtf16(std::string(KANBAN_TEST_DATA) +
                                 "/reader/xlrd/sheetjs__biff5__defined_names_simple.xls"));
  names5.Read();
  TXLSWorkbook made;
  made.Sheets()[0].SetAsFormula(0, 0, u"1+2");
  TXLSWorkbook formula8;
  support::ReadMemory(formula8, support::WriteToMemory(made));
  TXLSWorkbook made5;
  made5.SetVersion(TExcelVersion::xvExcel50);
  made5.Sheets()[0].SetAsInteger(0, 0, 7);
  TXLSWorkbook plain5;
  support::ReadMemory(plain5, support::WriteToMemory(made5));
  struct Case {
    TXLSWorkbook* book;
    TExcelVersion written;
    const char* error;  // nullptr: written
  };
  const Case cases[] = {
      {&names5, TExcelVersion::xvExcel97,
       "Can not write the workbook as Excel 97: its formulas and names are kept in the form of "
       "the Excel 5.0 file they were read from"},
      {&names5, TExcelVersion::xvExcel50, nullptr},
      {&names5, TExcelVersion::xvExcel40, nullptr},
      {&formula8, TExcelVersion::xvExcel50,
       "Can not write the workbook as Excel 5.0: its formulas and names are kept in the form of "
       "the Excel 97 file they were read from"},
      {&formula8, TExcelVersion::xvExcel97, nullptr},
      {&formula8, TExcelVersion::xvExcel40, nullptr},
      {&plain5, TExcelVersion::xvExcel97, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.written));
    c.book->SetVersion(c.written);
    try {
      const Bytes document = support::WriteToMemory(*c.book);
      EXPECT_EQ(c.error, nullptr) << "written";
      TXLSWorkbook back;
      support::ReadMemory(back, document);
      EXPECT_EQ(back.Version(), c.written);
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.error ? c.error : "no error");
    }
  }
}

// TABID lists every worksheet; past 4,112 of them its list goes on in
// CONTINUE records, and a copy of the copy holds the same records.
TEST(RoundTrip, ManySheetsWriteTheirTabIdInContinueRecords) {
  for (const int count : {4112, 4113, 5000}) {
    TXLSWorkbook book;
    for (int i = 1; i < count; ++i) book.Sheets().Add();
    Bytes file = Save(book);
    for (int copy = 0; copy < 2; ++copy) {
      const std::vector<Rec> recs = support::BookStreamRecords(file);
      std::size_t at = 0;
      while (at < recs.size() && recs[at].Id != 0x013D) ++at;
      ASSERT_LT(at, recs.size()) << count;
      Bytes list = recs[at].Data;
      std::size_t next = at + 1;
      for (; next < recs.size() && recs[next].Id == 0x003C; ++next)
        list.insert(list.end(), recs[next].Data.begin(), recs[next].Data.end());
      EXPECT_EQ(recs[at].Data.size(), std::min<std::size_t>(2u * count, 8224)) << count;
      EXPECT_EQ(next - at, count > 4112 ? 2u : 1u) << count;
      ASSERT_EQ(list.size(), 2u * count) << count;
      EXPECT_EQ(list[2 * (count - 1)] | (list[2 * count - 1] << 8), count) << count;
      TXLSWorkbook again;
      Load(again, file);
      ASSERT_EQ(again.Sheets().Count(), count);
      file = Save(again);
    }
  }
}

// Every book of the test data that reads is written, and its copy reads back
// with the same sheets and cells; the fuzz target holds the same for any
// input.
TEST(RoundTrip, EveryTestBookThatReadsReadsBackFromItsCopy) {
  int copied = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(KANBAN_TEST_DATA)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!entry.is_regular_file() || ext != ".xls") continue;
    const support::TRoundTripResult result = support::RoundTrip(ReadFile(entry.path()));
    EXPECT_TRUE(result.Outcome == support::TRoundTrip::rtSame ||
                result.Outcome == support::TRoundTrip::rtReadRefused)
        << entry.path() << ": " << static_cast<int>(result.Outcome) << " " << result.Detail;
    copied += result.Outcome == support::TRoundTrip::rtSame;
  }
  EXPECT_GT(copied, 50);
}

}  // namespace
}  // namespace xls
