/*
 * Checks a sheet through its public calls: the format a new cell takes, addresses off the sheet,
 * sheet names, the stored used range and the text of each kind of cell. The cell and range tests
 * share a fixture that works on the first sheet of a fresh workbook. Values go in through the
 * setters or the Add calls and are read back from cells, raw record bytes or the shared string
 * table. Tests on names catch the engine's messages by replacing its sink for as long as they run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "workbook/EngineMessages.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes each number as two bytes, low byte first, the form the records take: 2500 is 0x09C4 and
// becomes C4 09. Higher bits are dropped.
Bytes Le16(std::initializer_list<int> words) {
  Bytes b;
  for (int v : words) {
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  return b;
}

// Captures the engine's messages for the life of the object.
struct Messages {
  std::vector<std::u16string> texts;
  MessageSink previous;
  Messages() {
    previous = SetMessageSink([this](std::u16string_view t) { texts.emplace_back(t); });
  }
  // This body runs before the members are destroyed, so the sink that writes to texts is replaced
  // while texts still exists.
  ~Messages() { SetMessageSink(previous); }
};

// book is declared before sheet because members are built in that order and sheet refers into it.
// The reference holds only while sheet 0 exists, so nothing may use it after ClearSheets.
struct SheetFixture : ::testing::Test {
  TXLSWorkbook book;
  TSheet& sheet = book.Sheets()[0];

  // XF records up to index 30, all counted as defaults.
  void GrowXFTable() {
    while (book.XFTable().Count() < 31) book.XFTable().Add();
    // Comes after the last Add, so that the new records are counted along with those a new book
    // starts with.
    book.XFTable().FixDefaultCount();
  }
  // Both column words hold col, so the record covers one column; the fourth word is its XF index.
  void FormatColumn(int col, int xf) {
    sheet.Columns().SetColInfo(Le16({col, col, 2500, xf, 0, 0}));
  }
  void FormatRow(int row, int xf) {
    sheet.Rows().AddRowRecord(Le16({row, 0, 0, 255, 0, 0, 0x80, xf}));
    sheet.SortRows();
  }
};

// --- New cells take the column's, else the row's format; a replaced cell keeps its own ---

struct InheritCase {
  const char* situation;
  int columnXF;  // -1: no column record
  int rowXF;     // -1: no row record
  int cellXF;    // -1: position empty
  int expected;
};

class FormatInheritance : public SheetFixture, public ::testing::WithParamInterface<InheritCase> {};

// The records come first and the cell last, because the format is chosen when the cell is written.
// With a cellXF, SetAsString replaces a blank, and only the blank's format may survive.
TEST_P(FormatInheritance, SetAsStringTakesTheRightFormat) {
  const InheritCase& c = GetParam();
  GrowXFTable();
  if (c.columnXF >= 0) FormatColumn(2, c.columnXF);
  if (c.rowXF >= 0) FormatRow(5, c.rowXF);
  if (c.cellXF >= 0) sheet.AddBlank(2, 5, static_cast<std::uint16_t>(c.cellXF));
  sheet.SetAsString(2, 5, u"text");
  TCell* cell = sheet.GetCell(2, 5);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->CellType(), kCellTypeString);
  EXPECT_EQ(cell->XFIndex(), c.expected) << c.situation;
}

// A cell already there wins, then the column, then the row, and 15 is what remains. A column on 15
// counts as having no format, so with the row on 25 the cell gets 25.
INSTANTIATE_TEST_SUITE_P(Table, FormatInheritance,
                         ::testing::Values(InheritCase{"column on 20, empty", 20, -1, -1, 20},
                                           InheritCase{"cell on 30 already there", 20, 25, 30, 30},
                                           InheritCase{"no column, row on 25", -1, 25, -1, 25},
                                           InheritCase{"column on 15, row on 25", 15, 25, -1, 25},
                                           InheritCase{"neither", -1, -1, -1, 15}));

TEST_F(SheetFixture, EverySetterTakesTheColumnFormatAndKeepsAReplacedCellsFormat) {
  GrowXFTable();
  FormatColumn(1, 22);
  sheet.SetAsInteger(1, 0, 7);
  sheet.SetAsFloat(1, 1, 2.5);
  sheet.SetAsString(1, 2, u"x");
  for (int row = 0; row < 3; ++row) EXPECT_EQ(sheet.GetCell(1, row)->XFIndex(), 22) << row;
  sheet.AddBlank(0, 0, 27);
  sheet.SetAsFloat(0, 0, 1.0);
  sheet.SetAsInteger(0, 0, 3);
  EXPECT_EQ(sheet.GetCell(0, 0)->XFIndex(), 27);
  EXPECT_EQ(sheet.GetAsString(0, 0), u"3");
}

TEST_F(SheetFixture, ColumnAndRowFormatChangesReachCellsSetAfterTheLastDimensions) {
  sheet.SetAsInteger(3, 1, 1);
  // Stores rows 1..1 and columns 3..3. A format change that walked only this range would miss the
  // two cells added next.
  sheet.CalcDimensions();
  // Set after the stored range was computed: outside rows 1..1 and columns 3..3.
  sheet.SetAsInteger(3, 40, 2);
  sheet.SetAsInteger(9, 1, 3);
  // Column 3 needs a record first, since GetItem returns null for a column without one.
  FormatColumn(3, 15);
  sheet.Columns().GetItem(3)->SetFillPattern(TExcelFillPattern::fpPattern2);
  EXPECT_EQ(sheet.GetCell(3, 1)->GetFillPattern(), TExcelFillPattern::fpPattern2);
  EXPECT_EQ(sheet.GetCell(3, 40)->GetFillPattern(), TExcelFillPattern::fpPattern2);
  EXPECT_EQ(sheet.GetCell(9, 1)->GetFillPattern(), TExcelFillPattern::fpNone);

  FormatRow(1, 15);
  sheet.Rows().Find(1)->SetFontSize(14);
  EXPECT_EQ(sheet.GetCell(9, 1)->GetFontSize(), 14);
  EXPECT_EQ(sheet.GetCell(3, 1)->GetFontSize(), 14);
  EXPECT_EQ(sheet.GetCell(3, 40)->GetFontSize(), 10);
}

// --- Addresses off the sheet ---

TEST_F(SheetFixture, AddressesOffTheSheetRaiseAndStoreNothing) {
  struct Address {
    int col, row;
  };
  // Each address is one step past an edge: columns run from 0 to 255, rows from 0 to 65535.
  for (Address a : {Address{256, 0}, Address{0, 65536}, Address{-1, 0}, Address{0, -1}}) {
    EXPECT_THROW(sheet.SetAsInteger(a.col, a.row, 1), Exception) << a.col << "," << a.row;
    EXPECT_THROW(sheet.SetAsFloat(a.col, a.row, 1), Exception);
    EXPECT_THROW(sheet.SetAsString(a.col, a.row, u"s"), Exception);
    EXPECT_THROW(sheet.AddBlank(a.col, a.row, 15), Exception);
    EXPECT_THROW(sheet.AddNumberFormula(a.col, a.row, 15, Bytes{0x1E, 1, 0}, 1), Exception);
    EXPECT_EQ(sheet.GetCell(a.col, a.row), nullptr);
  }
  // Column 256 would have landed on (0, 1), row 65536 past the table.
  EXPECT_EQ(sheet.GetCell(0, 0), nullptr);
  EXPECT_EQ(sheet.GetCell(0, 1), nullptr);
  // The refused SetAsString must not leave its text in the shared strings, where no cell would be
  // using it.
  EXPECT_EQ(book.Sheets().SST().Count(), 0);
  sheet.SetAsInteger(255, 65535, 9);
  EXPECT_EQ(sheet.GetAsString(255, 65535), u"9");
}

// --- Names ---

TEST(SheetNames, NewSheetsCountEverySheetEverAdded) {
  TXLSWorkbook book;
  EXPECT_EQ(book.Sheets()[0].GetName(), u"Sheet1");
  EXPECT_EQ(book.Sheets().Add().GetName(), u"Sheet2");
  // Clear makes a new sheet but does not turn the counter back: two were created before, so this
  // one is Sheet3.
  book.Clear();
  ASSERT_EQ(book.Sheets().Count(), 1);
  EXPECT_EQ(book.Sheets()[0].GetName(), u"Sheet3");
}

TEST(SheetNames, ARenameToAnotherSheetsNameIsRefusedWithTheMessage) {
  Messages messages;
  TXLSWorkbook book;
  TSheet& second = book.Sheets().Add();
  // SetName refuses with a message, TrySetName only by returning false, so the message count stays
  // at 1. The message quotes the name as it was asked for.
  second.SetName(u"SHEET1");
  EXPECT_EQ(second.GetName(), u"Sheet2");
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(messages.texts[0], u"Sheet name \"SHEET1\" allready exists");
  EXPECT_FALSE(second.TrySetName(u"sheet1"));
  EXPECT_EQ(messages.texts.size(), 1u);
  EXPECT_EQ(book.Sheets().SheetByName(u"sheet1"), &book.Sheets()[0]);
  EXPECT_EQ(book.Sheets().SheetByName(u"nope"), nullptr);
}

// The search for a clash has to leave out the sheet being renamed, or a change of case would clash
// with itself.
TEST(SheetNames, ASheetMayTakeItsOwnNameInAnotherCase) {
  Messages messages;
  TXLSWorkbook book;
  book.Sheets()[0].SetName(u"SHEET1");
  EXPECT_EQ(book.Sheets()[0].GetName(), u"SHEET1");
  EXPECT_TRUE(messages.texts.empty());
}

TEST(SheetNames, AutomaticNamesSkipNamesInUse) {
  // A file whose first sheet is "Sheet3" makes the reader's next automatic
  // name collide; the sheet is named "Sheet4" instead, quietly.
  Messages messages;
  TXLSWorkbook book;
  book.Sheets().Add();
  book.Sheets().ClearSheets();
  TSheet& first = book.Sheets().Add();  // creation number 2: "Sheet3"
  EXPECT_EQ(first.GetName(), u"Sheet3");
  first.SetName(u"sheet4");
  // Creation number 3 would give Sheet4, but that name is held as sheet4, so the next free number
  // is taken.
  TSheet& second = book.Sheets().Add();
  EXPECT_EQ(second.GetName(), u"Sheet5");
  EXPECT_TRUE(second.TrySetName(u"Sheet3"));
  EXPECT_TRUE(messages.texts.empty());
}

// Renames move a name from one sheet to another, refused ones move nothing,
// and names compare upper-cased beyond ASCII too.
TEST(SheetNames, ANameIsHeldByOneSheetThroughRenames) {
  Messages messages;
  TXLSWorkbook book;
  TSheets& sheets = book.Sheets();
  TSheet& second = sheets.Add();
  EXPECT_TRUE(sheets[0].TrySetName(u"\u00E9t\u00E9"));
  EXPECT_FALSE(second.TrySetName(u"\u00C9T\u00C9"));
  EXPECT_TRUE(second.TrySetName(u"Sheet1"));  // freed by the first rename
  EXPECT_FALSE(sheets[0].TrySetName(u"sheet1"));
  EXPECT_EQ(sheets[0].GetName(), u"\u00E9t\u00E9");
  EXPECT_TRUE(sheets[0].TrySetName(u"\u00C9t\u00C9"));
  // The second argument is the sheet left out of the search. Sheet 0 holds this name, so it is in
  // use when second is left out and free when sheet 0 is.
  EXPECT_TRUE(sheets.NameInUse(u"\u00E9T\u00E9", &second));
  EXPECT_FALSE(sheets.NameInUse(u"\u00E9T\u00E9", &sheets[0]));
  EXPECT_FALSE(sheets.NameInUse(u"Sheet2", nullptr));
  // Two sheets exist, so the new ones take indexes 2 to 2001 and the names Sheet3 to Sheet2002.
  for (int i = 0; i < 2000; ++i) sheets.Add();
  EXPECT_EQ(sheets[2001].GetName(), u"Sheet2002");
  EXPECT_FALSE(sheets[5].TrySetName(u"SHEET2002"));
  sheets.ClearSheets();
  EXPECT_TRUE(sheets.Add().TrySetName(u"Sheet1"));
  EXPECT_TRUE(messages.texts.empty());
}

TEST(SheetCollection, AnIndexOutsideTheCollectionRaisesTheIndexError) {
  TXLSWorkbook book;
  EXPECT_EQ(book.Sheets()[0].Index(), 0);
  try {
    book.Sheets().GetItem(1);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (1)");
  }
  EXPECT_THROW(book.Sheets().GetItem(-1), Exception);
  book.Sheets().ClearSheets();
  EXPECT_EQ(book.Sheets().Count(), 0);
  book.Sheets().Reset();
  EXPECT_EQ(book.Sheets().Count(), 1);
}

// --- DIMENSIONS ---

struct DimensionsCase {
  std::vector<std::pair<int, int>> cells;  // (col, row)
  Bytes stored;
  std::uint32_t firstRow, lastRow;
  std::uint16_t firstCol, lastCol;
};

class Dimensions : public SheetFixture, public ::testing::WithParamInterface<DimensionsCase> {};

TEST_P(Dimensions, CalcDimensionsStoresTheUsedRange) {
  const DimensionsCase& c = GetParam();
  for (auto [col, row] : c.cells) sheet.SetAsInteger(col, row, 1);
  sheet.CalcDimensions();
  EXPECT_EQ(sheet.Records().GetDimensions().Data, c.stored);
  EXPECT_EQ(sheet.GetFirstRow(), c.firstRow);
  EXPECT_EQ(sheet.GetLastRow(), c.lastRow);
  EXPECT_EQ(sheet.GetFirstCol(), c.firstCol);
  EXPECT_EQ(sheet.GetLastCol(), c.lastCol);
}

// The stored ends are one past the last row and column: rows 1 to 7 become 1 and 8, columns 0 to
// 14 become 0 and 15. This tells a single cell at (0, 0), with ends of 1, from an empty sheet,
// with ends of 0, though the getters return 0 for both. Row 65535 is stored as 65536, which needs
// the third byte.
INSTANTIATE_TEST_SUITE_P(
    Table, Dimensions,
    ::testing::Values(
        DimensionsCase{
            {{0, 1}, {14, 7}, {5, 3}}, {1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 15, 0, 0, 0}, 1, 7, 0, 14},
        // A sheet whose cells lie in row 0 or column 0 is not described as empty.
        DimensionsCase{{{0, 0}}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}, 0, 0, 0, 0},
        DimensionsCase{{{3, 0}, {5, 0}}, {0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 6, 0, 0, 0}, 0, 0, 3, 5},
        DimensionsCase{
            {{0, 2}, {0, 65535}}, {2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, 2, 65535, 0, 0},
        DimensionsCase{{}, Bytes(14, 0), 0, 0, 0, 0}));

TEST_F(SheetFixture, DimensionSettersStoreLastPlusOneInEitherLayout) {
  sheet.SetFirstRow(3);
  sheet.SetLastRow(70000);
  sheet.SetFirstCol(2);
  sheet.SetLastCol(9);
  EXPECT_EQ(sheet.Records().GetDimensions().Data,
            (Bytes{3, 0, 0, 0, 0x71, 0x11, 1, 0, 2, 0, 10, 0, 0, 0}));
  EXPECT_EQ(sheet.GetLastRow(), 70000u);
  // A BIFF5 DIMENSIONS read from a file: 16-bit rows.
  sheet.Records().GetDimensions().Data = {1, 0, 5, 0, 2, 0, 4, 0, 0, 0};
  EXPECT_EQ(sheet.GetFirstRow(), 1u);
  EXPECT_EQ(sheet.GetLastRow(), 4u);
  EXPECT_EQ(sheet.GetFirstCol(), 2u);
  EXPECT_EQ(sheet.GetLastCol(), 3u);
  sheet.SetLastCol(7);
  EXPECT_EQ(sheet.Records().GetDimensions().Data, (Bytes{1, 0, 5, 0, 2, 0, 8, 0, 0, 0}));
}

// --- Values as text ---

TEST_F(SheetFixture, GetAsStringGivesEachTypesText) {
  const Bytes tokens{0x1E, 0x01, 0x00};
  sheet.AddBlank(0, 0, 15);
  sheet.SetAsInteger(0, 1, -5);
  // As a double the sum is 0.30000000000000004; rounding to fifteen significant digits gives 0.3.
  sheet.SetAsFloat(0, 2, 0.1 + 0.2);
  sheet.SetAsFloat(0, 3, 2.5);
  sheet.SetAsString(0, 4, u"板");
  sheet.AddBoolean(0, 5, 15, 1);
  sheet.AddBoolean(0, 6, 15, 0);
  sheet.AddError(0, 7, 15, TCellError::ceDiv0);
  sheet.AddNumberFormula(0, 8, 15, tokens, 1e20);
  sheet.AddStringFormula(0, 9, 15, tokens, u"res");
  sheet.AddBooleanFormula(0, 10, 15, tokens, 1);
  sheet.AddErrorFormula(0, 11, 15, tokens, 0x07);
  sheet.AddArrayFormula(0, 12, 15, tokens, -0.25, Bytes{1, 2});
  sheet.SetAsFloat(0, 13, 1.0 / 3);
  const std::vector<std::u16string> expected = {
      u"",        u"-5",    u"0.3", u"2.5",  u"板",      u"TRUE",  u"FALSE",
      u"#DIV/0!", u"1e+20", u"res", u"TRUE", u"#DIV/0!", u"-0.25", u"0.333333333333333"};
  for (int row = 0; row < static_cast<int>(expected.size()); ++row)
    EXPECT_EQ(sheet.GetAsString(0, row), expected[row]) << row;
  EXPECT_EQ(sheet.GetAsString(1, 0), u"");
  EXPECT_EQ(static_cast<TErrorFormulaCell*>(sheet.GetCell(0, 11))->Result(), TCellError::ceDiv0);
  // The word is looked up when the text is asked for, so cells that already exist show the change.
  book.StrTRUE = u"WAHR";
  EXPECT_EQ(sheet.GetAsString(0, 5), u"WAHR");
  std::u16string text = u"old";
  sheet.GetAsString(3, 3, text);
  EXPECT_EQ(text, u"");
}

TEST_F(SheetFixture, FormulaCellsAreMadeOnlyForTheFourResultTypes) {
  const Bytes tokens{0x1E, 0x02, 0x00};
  // Types 8 to 11 are accepted, and 12 in the loop below is the first one past them.
  for (std::uint8_t type = 8; type <= 11; ++type) {
    auto cell = sheet.CreateFormulaCell(type, tokens, 0x0102, 15);
    EXPECT_EQ(cell->CellType(), type);
    EXPECT_EQ(cell->Key(), 0x0102u);
    auto& f = static_cast<TFormulaCell&>(*cell);
    EXPECT_EQ(Bytes(f.Tokens().begin(), f.Tokens().end()), tokens);
  }
  for (std::uint8_t type : {std::uint8_t{1}, std::uint8_t{5}, std::uint8_t{12}}) {
    try {
      sheet.CreateFormulaCell(type, tokens, 0, 15);
      FAIL() << int(type);
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid Formula cell type");
    }
  }
}

TEST_F(SheetFixture, SharedStringCellsCountTheirUses) {
  TSST2& sst = book.Sheets().SST();
  TSSTEntry& entry = sst.AddString(u"kept");
  // Later counts are compared with this one, so it does not matter whether AddString itself counts
  // as a use.
  const int before = entry.RefCount();
  sheet.AddSSTString(0, 0, 15, static_cast<std::uint32_t>(entry.Index()));
  sheet.AddSSTString(1, 0, 15, static_cast<std::uint32_t>(entry.Index()));
  EXPECT_EQ(entry.RefCount(), before + 2);
  EXPECT_EQ(sheet.GetAsString(1, 0), u"kept");
  // With one string in the table 5 is past the end, and 0xFFFFFFFF would be -1 if read as signed.
  EXPECT_THROW(sheet.AddSSTString(2, 0, 15, 5), Exception);
  EXPECT_THROW(sheet.AddSSTString(2, 0, 15, 0xFFFFFFFFu), Exception);
  EXPECT_EQ(sheet.GetCell(2, 0), nullptr);
  sheet.SetAsString(3, 0, u"kept");
  EXPECT_EQ(entry.RefCount(), before + 3);
  EXPECT_EQ(sst.Count(), 1);
  // A replaced string cell gives its use back.
  sheet.SetAsInteger(3, 0, 1);
  EXPECT_EQ(entry.RefCount(), before + 2);
  // This removes the sheet and empties the string table, so neither sheet nor entry is used
  // afterwards.
  book.Sheets().ClearSheets();
  EXPECT_EQ(sst.Count(), 0);
}

TEST_F(SheetFixture, ClearEmptiesTheSheetAndRestoresItsDefaultRecords) {
  sheet.SetAsInteger(1, 1, 1);
  FormatColumn(1, 20);
  sheet.CalcDimensions();
  // Moved away from its default of 1, so that the 1 read below has to come from Clear.
  sheet.Records().SetRefMode(0);
  sheet.Clear();
  EXPECT_EQ(sheet.GetCell(1, 1), nullptr);
  EXPECT_EQ(sheet.Columns().GetItem(1), nullptr);
  EXPECT_EQ(sheet.Records().GetRefMode(), 1);
  EXPECT_EQ(sheet.GetLastCol(), 0);
  EXPECT_EQ(sheet.GetName(), u"Sheet1");
}

}  // namespace
}  // namespace xls
