#include "formula/InternalNames2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "biff/RecordIds.h"
#include "formula/FormulaHandler2.h"
#include "formula_bytes.h"
#include "tests/support/BookStream.h"
#include "tests/support/HandmadeBooks.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::BookRecord;
using test::Bytes;
using test::ParseHex;
using test::SpacedHex;

constexpr std::uint16_t kSupBook = 0x01AE, kExternName = 0x0023, kXct = 0x0059, kCrn = 0x005A,
                        kExternSheet = 0x0017, kName = 0x0018, kContinue = 0x003C;

bool OfNames(std::uint16_t id) {
  return id == kSupBook || id == kExternName || id == kXct || id == kCrn || id == kExternSheet ||
         id == kName || id == kContinue;
}

// The records of names and external references of a written book, as
// "ID: bytes" lines.
std::vector<std::string> NameRecords(const Bytes& document) {
  std::vector<std::string> lines;
  for (const BookRecord& r : support::BookStreamRecords(document))
    if (OfNames(r.Id)) lines.push_back(support::RecordLine(r));
  return lines;
}

std::string Utf8(const std::u16string& s) { return Utf16ToUtf8(s); }

std::string Raised(const std::function<void()>& step) {
  try {
    step();
  } catch (const Exception& e) {
    return e.what();
  }
  return "no error";
}

class DefinedNames : public ::testing::Test {
 protected:
  DefinedNames() {
    book_.Sheets()[0].SetName(u"Sheet1");
    book_.Sheets().Add().SetName(u"Sheet2");
  }
  TFormulaHandler& Handler() { return book_.FormulaHandler(); }
  TInternalNames& Names() { return Handler().InternalNames(); }
  Bytes Encode(std::u16string_view text) {
    Bytes buffer(256);
    buffer.resize(Handler().EncodeFormula(text, buffer));
    return buffer;
  }
  std::string Decode(const Bytes& tokens) {
    return Utf8(Handler().DecodeCellFormula(tokens, tokens.size(), 0, 0, 0));
  }
  TXLSWorkbook book_;
};

TEST_F(DefinedNames, ANewNameIsWrittenWithTheSheetsItRefersTo) {
  TInternalName& name = Names().Add();
  name.SetName(u"MyRange");
  name.SetDefinition(u"Sheet2!$A$1:$B$2");
  EXPECT_EQ(Utf8(name.Definition()), "Sheet2!$A$1:$B$2");
  EXPECT_EQ(name.Col2(), 1);
  EXPECT_EQ(NameRecords(support::WriteToMemory(book_)),
            (std::vector<std::string>{
                "01AE: 02 00 01 04", "0017: 01 00 00 00 01 00 01 00",
                "0018: 00 00 00 07 0B 00 00 00 00 00 00 00 00 00 01 4D 00 79 00 52 00 61 00 6E 00 "
                "67 00 65 00 3B 00 00 00 00 01 00 00 00 01 00"}));
  // Formulas reach it by its name, in any case, and show it as named.
  const Bytes tokens = Encode(u"SUM(myrange)");
  EXPECT_EQ(SpacedHex(tokens), "43 01 00 00 00 42 01 04 00");
  EXPECT_EQ(Decode(tokens), "SUM(MyRange)");
  EXPECT_EQ(Names().FindName(u"MYRANGE"), 0);
  // A definition of any length, far past 512 bytes of tokens.
  std::u16string sum = u"Sheet2!$A$1";
  for (int i = 0; i < 150; ++i) sum += u"+Sheet2!$B$2";
  TInternalName& longer = Names().Add();
  longer.SetName(u"Total");
  longer.SetDefinition(sum);
  EXPECT_EQ(longer.Tokens().size(), 7u + 150 * 8);
  EXPECT_EQ(longer.Definition(), sum);
}

TEST_F(DefinedNames, PrintTitlesReplaceTheSheetsOlderOnesInPlace) {
  TInternalName& titles = Names().Add();
  titles.SetBuiltInName(TBuiltInName::bnPrintTitles);
  titles.SetDefinition(u"Sheet2!$A$1:$IV$2");
  EXPECT_EQ(titles.SheetIndex(), 2);
  Names().Add().SetName(u"After");
  const std::vector<std::string> records = NameRecords(support::WriteToMemory(book_));
  EXPECT_EQ(
      records[2],
      "0018: 20 00 00 01 0B 00 00 00 02 00 00 00 00 00 00 07 3B 00 00 00 00 01 00 00 00 FF 00");
  // New titles for the same sheet take the older name's place; the name
  // after it stays the second.
  TInternalName& again = Names().Add();
  again.SetBuiltInName(TBuiltInName::bnPrintTitles);
  again.SetDefinition(u"Sheet2!$A$1:$IV$3");
  ASSERT_EQ(Names().Count(), 2u);
  EXPECT_EQ(Utf8(Names().GetItem(0).Definition()), "Sheet2!$A$1:$IV$3");
  EXPECT_EQ(Utf8(Names().GetItem(1).Name()), "After");
  EXPECT_EQ(Decode(ParseHex("43 02 00 00 00")), "After");
  EXPECT_EQ(Decode(ParseHex("43 01 00 00 00")), "Print_Titles");
  // Titles with a name behind them cannot leave the list: refused, unchanged.
  TInternalName& blocked = Names().Add();
  blocked.SetBuiltInName(TBuiltInName::bnPrintTitles);
  Names().Add().SetName(u"Behind");
  EXPECT_EQ(Raised([&] { blocked.SetDefinition(u"Sheet2!$A$1:$IV$4"); }),
            "There is allready an area named");
  EXPECT_EQ(blocked.SheetIndex(), 0);
  EXPECT_TRUE(blocked.Tokens().empty());
  // A single cell is no title area.
  TInternalName& cell = Names().Add();
  cell.SetBuiltInName(TBuiltInName::bnPrintTitles);
  EXPECT_EQ(Raised([&] { cell.SetDefinition(u"Sheet1!$A$1"); }), "Name definition must be an area");
  EXPECT_EQ(cell.SheetIndex(), 0);
}

TEST_F(DefinedNames, ABuiltInNameGivenANameIsWrittenAsAnOrdinaryName) {
  // The built-in flag kept beside a text would make readers take the name's
  // first character for a built-in code.
  TInternalName& area = Names().Add();
  area.SetBuiltInName(TBuiltInName::bnPrintArea);
  area.SetDefinition(u"Sheet2!$A$1:$B$2");
  area.SetSheetIndex(2);
  area.SetName(u"Was");
  EXPECT_EQ(area.Options() & kNameBuiltIn, 0);
  EXPECT_EQ(area.BuiltInName(), TBuiltInName::bnNone);
  EXPECT_EQ(NameRecords(support::WriteToMemory(book_)).back(),
            "0018: 00 00 00 03 0B 00 00 00 02 00 00 00 00 00 01 57 00 61 00 73 00 "
            "3B 00 00 00 00 01 00 00 00 01 00");
}

TEST_F(DefinedNames, FormulasReachBuiltInNamesByTheTextTheyShow) {
  TInternalName& area = Names().Add();
  area.SetBuiltInName(TBuiltInName::bnPrintArea);
  area.SetDefinition(u"Sheet2!$A$1:$B$2");
  area.SetSheetIndex(2);
  TInternalName& criteria = Names().Add();
  criteria.SetBuiltInName(TBuiltInName::bnCriteria);
  criteria.SetDefinition(u"Sheet1!$C$1:$C$9");
  const struct {
    std::u16string_view text;
    const char* tokens;
    const char* shown;
  } cases[] = {
      {u"ROWS(Sheet2!print_area)", "59 00 00 01 00 00 00 41 4C 00", "ROWS(Sheet2!Print_Area)"},
      {u"ROWS(Criteria)", "43 02 00 00 00 41 4C 00", "ROWS(Criteria)"}};
  for (const auto& c : cases) {
    const Bytes tokens = Encode(c.text);
    EXPECT_EQ(SpacedHex(tokens), c.tokens) << c.shown;
    EXPECT_EQ(Decode(tokens), c.shown);
  }
  // The text is no name of its own: a name may still take it.
  EXPECT_EQ(Names().FindName(u"Print_Area"), -1);
}

TEST_F(DefinedNames, RefusesNamesAndDefinitionsItCannotKeep) {
  TInternalName& taken = Names().Add();
  taken.SetName(u"Rate");
  TInternalName& fresh = Names().Add();
  const struct {
    std::function<void()> step;
    const char* message;
  } cases[] = {
      {[&] { fresh.SetDefinition(u"1"); }, "Name must be set before definition."},
      {[&] { fresh.SetName(u"ab"); }, "Invalid name. Must be at least 3 characters"},
      {[&] { fresh.SetName(u"RATE"); }, "There is allready an area named"},
      {[&] { taken.SetName(u"rate"); }, "There is allready an area named"},
      {[&] { fresh.SetName(u"AB12"); }, "Invalid name AB12"},
      {[&] { fresh.SetName(u"R1C1"); }, "Invalid name R1C1"},
      {[&] { fresh.SetName(u"1st"); }, "Invalid name 1st"},
      {[&] { fresh.SetName(u"two words"); }, "Invalid name two words"},
      // A formula reads these as Booleans: it could never reach the name.
      {[&] { fresh.SetName(u"True"); }, "Invalid name True"},
      {[&] { fresh.SetName(u"FALSE"); }, "Invalid name FALSE"},
      {[&] { taken.Col1(); }, "Name is not of requested type."},
  };
  for (const auto& c : cases) EXPECT_EQ(Raised(c.step), c.message);
  EXPECT_EQ(Utf8(taken.Name()), "Rate");
  EXPECT_TRUE(fresh.StoredName().empty());
  // A name without a name is never skipped, which would move the names
  // after it: the write refuses.
  EXPECT_NE(Raised([&] {
              support::WriteToMemory(book_);
            }).find("A defined name without a name can not be written"),
            std::string::npos);
  // A single cell the encoder writes is of value class: not a 3D cell.
  fresh.SetName(u"Corner");
  fresh.SetDefinition(u"Sheet1!$B$3");
  EXPECT_EQ(Raised([&] { fresh.Row1(); }), "Name is not of requested type.");
  // Nor one that stopped being built-in and got no name since: its code
  // would be written as a one-character name.
  TInternalName& former = Names().Add();
  former.SetBuiltInName(TBuiltInName::bnPrintArea);
  former.SetDefinition(u"Sheet1!$A$1:$B$2");
  former.SetBuiltInName(TBuiltInName::bnNone);
  EXPECT_NE(Raised([&] {
              support::WriteToMemory(book_);
            }).find("A defined name without a name can not be written"),
            std::string::npos);
  former.SetName(u"Former");
  EXPECT_EQ(Raised([&] { support::WriteToMemory(book_); }), "no error");
}

TEST_F(DefinedNames, BooksBeforeExcel97KeepTheirNamesAsRead) {
  book_.SetVersion(TExcelVersion::xvExcel50);
  EXPECT_EQ(Raised([&] { Names().Add(); }), "Names can only be edited in Excel 97 workbooks");
}

TEST_F(DefinedNames, ABiff5BooksFormulasShowTheNamesItKeepsAsRead) {
  // NAME records of another program's Excel 95 book: a global name, a
  // built-in one local to the sheet, one in the book's code page and one
  // whose name runs past its record. Formulas name them by record position.
  const std::vector<BookRecord> names = {
      {kName, ParseHex("00 00 00 04 03 00 00 00 00 00 00 00 00 00 52 61 74 65 1E 2A 00")},
      {kName, ParseHex("20 00 00 01 03 00 00 00 01 00 00 00 00 00 06 1E 01 00")},
      {kName, ParseHex("00 00 00 05 03 00 00 00 00 00 00 00 00 00 47 72 F6 DF 65 1E 01 00")},
      {kName, ParseHex("00 00 00 20 03 00 00 00 00 00 00 00 00 00 41 42")},
  };
  // Its EXTERNSHEET records, the globals' and the sheet's own, each with the
  // EXTERNNAME records (here add-in functions) after it.
  const auto externName = [](const std::string& text) {
    return BookRecord{kExternName, support::Fields()
                                       .u16(0)
                                       .u32(0)
                                       .u8(static_cast<int>(text.size()))
                                       .str8(text)
                                       .bytes({0x02, 0x00, 0x1C, 0x17})};
  };
  const std::vector<BookRecord> globalExterns = {{kExternSheet, ParseHex("01 3A")},
                                                 externName("EOMONTH")};
  const std::vector<BookRecord> sheetExterns = {{kExternSheet, ParseHex("01 04")},
                                                {kExternSheet, ParseHex("01 3A")},
                                                externName("NETWORKDAYS")};
  std::vector<BookRecord> globals = {{0x0042, ParseHex("E4 04")}};
  globals.insert(globals.end(), globalExterns.begin(), globalExterns.end());
  globals.insert(globals.end(), names.begin(), names.end());
  const auto name = [](int index) {
    return SpacedHex(Bytes(support::Fields().u8(0x43).u16(index).bytes(Bytes(12, 0))));
  };
  const auto nameX = [](int externSheet, int index) {
    return SpacedHex(Bytes(support::Fields()
                               .u8(0x39)
                               .u16(externSheet)
                               .bytes(Bytes(8, 0))
                               .u16(index)
                               .bytes(Bytes(12, 0))));
  };
  const std::vector<std::pair<std::string, std::string>> formulas = {
      {name(1) + " " + name(2) + " 03", "Rate+Print_Area"},
      {name(3) + " " + name(4) + " 05",
       "Gr\xC3\xB6\xC3\x9F"
       "e*#NAME?"},
      {name(5) + " 1E 01 00 04", "#NAME?-1"},
      // tNameX counts the sheet's own EXTERNSHEET records, and the EXTERNNAME
      // records after one; this book's (-1) and one without any name nothing.
      {nameX(2, 1) + " 1E 01 00 42 02 FF 00", "NETWORKDAYS(1)"},
      {nameX(1, 1) + " " + nameX(-1, 1) + " " + nameX(2, 2) + " 42 03 FF 00",
       "#NAME?(#NAME?,#NAME?)"},
  };
  std::vector<BookRecord> sheet = sheetExterns;
  for (std::size_t i = 0; i < formulas.size(); ++i) {
    const Bytes tokens = ParseHex(formulas[i].first);
    sheet.push_back({0x0006, support::Fields()
                                 .bytes(support::Cell(static_cast<int>(i), 0, 15))
                                 .f64(1)
                                 .u16(0)
                                 .u32(0)
                                 .u16(static_cast<int>(tokens.size()))
                                 .bytes(tokens)});
  }
  TXLSWorkbook read;
  support::ReadMemory(
      read, support::Document(support::kB5, support::BookRecords(support::kB5, globals, sheet)));
  read.ShowFormulas = true;
  for (std::size_t i = 0; i < formulas.size(); ++i)
    EXPECT_EQ(Utf8(read.Sheets()[0].GetAsString(0, static_cast<int>(i))), formulas[i].second);
  EXPECT_EQ(read.InternalNames().Count(), 0u);
  std::vector<BookRecord> kept = globalExterns;
  kept.insert(kept.end(), names.begin(), names.end());
  kept.insert(kept.end(), sheetExterns.begin(), sheetExterns.end());
  EXPECT_EQ(NameRecords(support::WriteToMemory(read)), support::RecordLines(kept));
}

TEST_F(DefinedNames, EncodesSheetReferencesOnlyForSheetsThatExist) {
  const Bytes tokens = Encode(u"Sheet2!A1");
  EXPECT_EQ(SpacedHex(tokens), "5A 00 00 00 00 00 C0");
  EXPECT_EQ(Encode(u"Sheet2!A1"), tokens);
  EXPECT_EQ(Decode(tokens), "Sheet2!A1");
  EXPECT_EQ(Decode(Encode(u"sheet1:SHEET2!B2:C3")), "Sheet1:Sheet2!B2:C3");
  const Bytes before = support::WriteToMemory(book_);
  EXPECT_EQ(NameRecords(before),
            (std::vector<std::string>{"01AE: 02 00 01 04",
                                      "0017: 02 00 00 00 01 00 01 00 00 00 00 00 01 00"}));
  for (std::u16string_view text :
       {u"Nowhere!A1", u"[Other.xls]Sheet1!A1", u"'C:\\dir\\[Other.xls]Sheet1'!A1",
        u"Other.xls!Rate", u"Sheet2!A1+Nowhere!A1"}) {
    EXPECT_NE(Raised([&] { Encode(text); }).find("Unknown name"), std::string::npos)
        << Utf8(std::u16string(text));
  }
  EXPECT_EQ(support::WriteToMemory(book_), before);
  // What tokens point at that is not there.
  EXPECT_EQ(Decode(ParseHex("43 05 00 00 00")), "#NAME?");
  EXPECT_EQ(Decode(ParseHex("5A 07 00 00 00 00 C0")), "#REF!A1");
  Handler().Clear();
  EXPECT_EQ(Decode(tokens), "#REF!A1");
}

TEST_F(DefinedNames, ASheetsNameReachedFromElsewhereShowsItsSheet) {
  // Other programs reach a sheet's own name from elsewhere through an
  // EXTERNSHEET entry of this book (tNameX), mostly the one of the whole
  // book: without its sheet the text would name another name, the global one
  // or the formula's own sheet's.
  Encode(u"Sheet2!A1");  // this book's SUPBOOK, the entry 0 for Sheet2
  TInternalName& local = Names().Add();
  local.SetName(u"Rate");
  local.SetSheetIndex(2);
  local.SetDefinition(u"Sheet2!$A$1");
  TInternalName& global = Names().Add();
  global.SetName(u"Total");
  global.SetDefinition(u"Sheet2!$A$2");
  ASSERT_EQ(Handler().ExternalNames().AddEntry(0, 0xFFFE, 0xFFFE), 1);
  for (std::string_view ext : {"00 00", "01 00"}) {
    const std::string hex = "59 " + std::string(ext);
    EXPECT_EQ(Decode(ParseHex(hex + " 01 00 00 00")), "Sheet2!Rate") << ext;
    EXPECT_EQ(Decode(ParseHex(hex + " 02 00 00 00 1E 01 00 03")), "Total+1") << ext;
  }
}

TEST_F(DefinedNames, SheetsOfReferencesAreTabsWithTheChartSheetsAmongThem) {
  // Sheet1, then a chart sheet, then Sheet2.
  TSheetChart& chart = book_.SheetCharts().Add();
  chart.Name = u"Chart1";
  chart.SheetIndex = 1;
  // The new chart's values (Sheet1!$A$1:$A$10) made the first entry.
  ASSERT_EQ(Handler().ExternalNames().ExtSheets().size(), 1u);
  EXPECT_EQ(Handler().ExternalNames().ExtSheets()[0].First, 0);
  const Bytes tokens = Encode(u"Sheet2!A1");
  EXPECT_EQ(Handler().ExternalNames().ExtSheets()[1].First, 2);
  EXPECT_EQ(Handler().ExternalNames().SupBooks()[0]->SheetCount, 3);
  EXPECT_EQ(Decode(tokens), "Sheet2!A1");
  EXPECT_EQ(Decode(ParseHex("5A 01 00 00 00 00 C0")), "Sheet2!A1");
  TInternalName& titles = Names().Add();
  titles.SetBuiltInName(TBuiltInName::bnPrintTitles);
  titles.SetDefinition(u"Sheet2!$A$1:$IV$1");
  EXPECT_EQ(titles.SheetIndex(), 3);
}

// Records of names and external references of another program's book.
std::vector<BookRecord> ForeignNameRecords() {
  const auto r = [](std::uint16_t id, std::string_view hex) {
    return BookRecord{id, ParseHex(hex)};
  };
  return {
      // Book.xls with Sheet1 and "Sheet 2", an OLE link name (storage id
      // kept), a DDE link name with its cached values, and Sheet1's cache.
      r(kSupBook,
        "02 00 09 00 00 01 42 6F 6F 6B 2E 78 6C 73 06 00 00 53 68 65 65 74 31 07 00 00 53 "
        "68 65 65 74 20 32"),
      r(kExternName, "12 00 78 56 34 12 03 00 4F 6C 65"),
      r(kExternName, "02 00 00 00 00 00 03 00 44 64 65 01 01 00 01 00 00 00 00 00 00 00 F0 3F"),
      r(kXct, "02 00 00 00"),
      r(kCrn, "00 00 00 00 01 00 00 00 00 00 00 F0 3F"),
      r(kCrn, "01 00 01 00 02 03 41 42 43"),
      r(kSupBook, "02 00 01 04"),
      r(kSupBook, "01 00 01 3A"),
      r(kExternName, "00 00 00 00 00 00 07 00 45 4F 4D 4F 4E 54 48 02 00 1C 17"),
      r(kExternSheet,
        "04 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 01 00 02 00 FE FF FE FF"),
      // Rate = Sheet1!$A$1 with the menu text "ABC"; a two-character one-byte
      // name; one whose definition runs past its record.
      r(kName,
        "00 00 00 04 07 00 00 00 00 00 03 00 00 00 00 52 61 74 65 3A 00 00 00 00 00 00 00 41 "
        "42 43"),
      r(kName, "00 00 00 02 03 00 00 00 00 00 00 00 00 00 00 61 62 1E 07 00"),
      r(kName, "00 00 00 03 40 00 00 00 00 00 00 00 00 00 00 42 61 64 1E"),
      // Cut = 1+2, its tokens in a CONTINUE record.
      r(kName, "00 00 00 03 07 00 00 00 00 00 00 00 00 00 00 43 75 74"),
      r(kContinue, "1E 01 00 1E 02 00 03"),
  };
}

TEST_F(DefinedNames, ReadsAnotherProgramsNamesAndWritesThemBackAsRead) {
  std::vector<BookRecord> book = support::BookStreamRecords(support::WriteToMemory(book_));
  const std::vector<BookRecord> names = ForeignNameRecords();
  const auto sst =
      std::find_if(book.begin(), book.end(), [](const BookRecord& r) { return r.Id == 0x00FC; });
  book.insert(sst, names.begin(), names.end());
  TXLSWorkbook read;
  support::ReadMemory(read, support::BookDocument(book));
  ASSERT_EQ(read.ReadLog().Entries().size(), 1u);
  EXPECT_EQ(read.ReadLog().Entries()[0].Reason, "NAME definition runs past its record");
  EXPECT_EQ(NameRecords(support::WriteToMemory(read)), support::RecordLines(names));

  TFormulaHandler& handler = read.FormulaHandler();
  const TInternalNames& list = handler.InternalNames();
  ASSERT_EQ(list.Count(), 4u);
  EXPECT_EQ(Utf8(list.GetItem(3).Definition()), "1+2");
  EXPECT_EQ(Utf8(list.GetItem(0).Definition()), "Sheet1!$A$1");
  EXPECT_EQ(SpacedHex(list.GetItem(0).MenuText()), "00 41 42 43");
  EXPECT_EQ(list.GetItem(0).Col1(), 0);
  EXPECT_EQ(Utf8(list.GetItem(1).Name()), "ab");
  EXPECT_TRUE(list.GetItem(2).Damaged());
  const auto decode = [&](std::string_view hex) {
    const Bytes t = ParseHex(hex);
    return Utf8(handler.DecodeCellFormula(t, t.size(), 0, 0, 0));
  };
  EXPECT_EQ(decode("5A 01 00 00 00 00 C0"), "[Book.xls]Sheet1!A1");
  EXPECT_EQ(decode("5A 02 00 00 00 00 C0"), "'[Book.xls]Sheet 2'!A1");
  EXPECT_EQ(decode("59 03 00 01 00 00 00 1E 01 00 42 02 FF 00"), "EOMONTH(1)");
  EXPECT_EQ(decode("43 03 00 00 00"), "#NAME?");
  // The other book's texts encode back to the same tokens, through its
  // entries as they are.
  for (std::u16string_view text : {u"[Book.xls]Sheet1!A1", u"'[Book.xls]Sheet 2'!A1"}) {
    Bytes buffer(64);
    buffer.resize(handler.EncodeFormula(text, buffer));
    EXPECT_EQ(decode(SpacedHex(buffer)), Utf8(std::u16string(text)));
  }
  EXPECT_EQ(handler.ExternalNames().ExtSheets().size(), 4u);
  // A name changed is written from its fields, its menu text as read.
  read.InternalNames().GetItem(0).SetName(u"Tariff");
  const std::vector<std::string> written = NameRecords(support::WriteToMemory(read));
  EXPECT_EQ(written[10],
            "0018: 00 00 00 06 07 00 00 00 00 00 03 00 00 00 01 54 00 61 00 72 00 69 00 66 00 66 "
            "00 3A 00 00 00 00 00 00 00 41 42 43");
  EXPECT_EQ(written[11], support::RecordLine(names[11]));
}

TEST_F(DefinedNames, AnAutofiltersBuiltInNameReadsByItsText) {
  // Every program that writes an autofilter writes its range as the
  // built-in name of code 13, local to the sheet (here hidden, as they do).
  std::vector<BookRecord> book = support::BookStreamRecords(support::WriteToMemory(book_));
  const std::vector<BookRecord> names = {
      {kName, ParseHex("21 00 00 01 03 00 00 00 01 00 00 00 00 00 00 0D 1E 07 00")}};
  const auto sst =
      std::find_if(book.begin(), book.end(), [](const BookRecord& r) { return r.Id == 0x00FC; });
  book.insert(sst, names.begin(), names.end());
  TXLSWorkbook read;
  support::ReadMemory(read, support::BookDocument(book));
  EXPECT_TRUE(read.ReadLog().Entries().empty());
  TFormulaHandler& handler = read.FormulaHandler();
  const TInternalName& name = handler.InternalNames().GetItem(0);
  EXPECT_EQ(name.BuiltInName(), TBuiltInName::bnNone);
  EXPECT_EQ(Utf8(name.Name()), "_FilterDatabase");
  EXPECT_EQ(handler.InternalNames().FindName(u"_filterdatabase"), 0);
  const Bytes tokens = ParseHex("23 01 00 00 00");
  EXPECT_EQ(Utf8(handler.DecodeCellFormula(tokens, tokens.size(), 0, 0, 0)), "_FilterDatabase");
  EXPECT_EQ(NameRecords(support::WriteToMemory(read)), support::RecordLines(names));
}

}  // namespace
}  // namespace xls
