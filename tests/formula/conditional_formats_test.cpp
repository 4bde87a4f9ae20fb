// Conditional formats: made through the API and written as the format lays
// them out, the block setters, conditions read from CONDFMT and CF records
// written back as read (formula-only ones too), CF records with blocks this
// model does not hold kept as read, and groups that cannot be read kept as
// read whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formula/CondFmt2.h"
#include "tests/support/BookStream.h"
#include "tests/support/HandmadeBooks.h"
#include "tests/support/Thrown.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::Bytes;
using support::Fields;
using support::ReadSheetBook;
using support::Rec;

constexpr int kCondFmt = 0x01B0;
constexpr int kCf = 0x01B1;
using Side = TCondFmtBorder::Side;

// Writes the book and keeps just its CONDFMT and CF records, so each test can compare positions:
// index 0 is the group's CONDFMT and its CF records follow.
std::vector<Rec> Written(TXLSWorkbook& book) {
  return support::WrittenRecords(book, {kCondFmt, kCf});
}

// Builds a CONDFMT with a single area one column wide. The rows and column go in twice because the
// bounding range comes first and then, after an area count of 1, the area itself; with one area
// the two are equal.
Bytes CondFmt(int count, int word, int row1, int row2, int col) {
  return Fields().u16(count).u16(word).u16(row1).u16(row2).u16(col).u16(col).u16(1).u16(row1)
      .u16(row2).u16(col).u16(col);
}

// Little-endian read with no bounds check: the caller must know that at + 3 lies inside the
// record. The top byte is cast before its shift because a byte promotes to int, and a value from
// 0x80 up would run into the sign bit.
std::uint32_t Le32At(const Bytes& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(ConditionalFormats, NewFormatIsWrittenAsTheFormatLaysItOut) {
  TXLSWorkbook book;
  TConditionalFormat& f = book.Sheets()[0].ConditionalFormats().Add();
  // The arguments go column, row, column, row: this is A1:A10, which the CONDFMT below shows as
  // rows 0 to 9 of column 0.
  f.Areas().AddArea(0, 0, 0, 9);
  TCondFmtData& c = f.Condition1();
  c.SetCompareCell(true);
  c.SetCompOperator(TConditionOperator::coGreater);
  c.SetFormula1(u"10");
  c.FmtFont().SetColor(TExcelColor::xcRed);
  const std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0], (Rec{kCondFmt, CondFmt(1, 1, 0, 9, 0)}));
  const Bytes& cf = recs[1].Data;
  // 12 bytes of fixed part, 118 of font block and 3 of formula tokens make 133.
  ASSERT_EQ(cf.size(), 133u);
  // Type 1 compares the cell, operator 5 is greater, the first formula takes 3 bytes and the
  // second none. The flags are 0x043FFFFF: bit 26 announces the font block, the low 22 bits stay
  // set because no border or pattern part is modified.
  EXPECT_EQ(Bytes(cf.begin(), cf.begin() + 12),
            (Bytes{0x01, 0x05, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x3F, 0x04, 0x00, 0x00}));
  // Font block offsets count from byte 12 of the record. The height was not set, so it holds all
  // ones instead of a size.
  EXPECT_EQ(Le32At(cf, 12 + 64), 0xFFFFFFFFu);
  EXPECT_EQ(cf[12 + 72] | cf[12 + 73] << 8, 400);
  EXPECT_EQ(Le32At(cf, 12 + 80), 10u);
  EXPECT_EQ(Le32At(cf, 12 + 88), 0x9Au);
  EXPECT_EQ(Le32At(cf, 12 + 92), 1u);
  EXPECT_EQ(Le32At(cf, 12 + 96), 1u);
  EXPECT_EQ(cf[12 + 116], 1);
  // The formula 10 is a tInt token: 0x1E, then the value in two bytes, low byte first.
  EXPECT_EQ(Bytes(cf.end() - 3, cf.end()), (Bytes{0x1E, 0x0A, 0x00}));
  EXPECT_EQ(c.Formula1(), u"10");
}

TEST(ConditionalFormats, BlockSettersKeepTheirBits) {
  TXLSWorkbook book;
  TCondFmtData& c = book.Sheets()[0].ConditionalFormats().Add().Condition1();
  TCondFmtFont& font = c.FmtFont();
  font.SetFontStyle({TXFontStyle::xfsStrikeOut});
  EXPECT_EQ(font.FontStyle(), (TXFontStyles{TXFontStyle::xfsStrikeOut}));
  // A copy, since Block() shows the live bytes: setting the style it already has must leave every
  // one of them as it was.
  const Bytes before(font.Block().begin(), font.Block().end());
  font.SetFontStyle({TXFontStyle::xfsStrikeOut});
  EXPECT_EQ(Bytes(font.Block().begin(), font.Block().end()), before);
  font.SetFontStyle({TXFontStyle::xfsBold, TXFontStyle::xfsItalic});
  EXPECT_EQ(font.FontStyle(), (TXFontStyles{TXFontStyle::xfsBold, TXFontStyle::xfsItalic}));

  TCondFmtBorder& border = c.FmtBorder();
  border.SetStyle(Side::Top, TCellBorderStyle::cbsDouble);
  // A second style must replace the first, not be ORed into it: double is 6 and thin is 1, so a
  // setter that does not clear the four bits first would leave 7.
  border.SetStyle(Side::Top, TCellBorderStyle::cbsThin);
  EXPECT_EQ((border.Block()[0] | border.Block()[1] << 8) >> 8 & 0x0F, 1);
  const std::uint32_t colours = Le32At(Bytes(border.Block().begin(), border.Block().end()), 2);
  border.SetColor(Side::Top, TExcelColor::xcRed);
  const std::uint32_t after = Le32At(Bytes(border.Block().begin(), border.Block().end()), 2);
  // The XOR shows which bits moved: the top colour goes from 64, automatic, to 10, red, in the
  // field that starts at bit 16. A change to a neighbouring colour or diagonal bit would show up
  // here too.
  EXPECT_EQ(after ^ colours, (64u ^ 10u) << 16);
  EXPECT_EQ(border.Color(Side::Bottom), TExcelColor::xcAutomatic);
  EXPECT_TRUE(border.SideSet(Side::Top));
  // Style none takes the side out of the set even though its colour was given before.
  border.SetStyle(Side::Top, TCellBorderStyle::cbsNone);
  EXPECT_FALSE(border.SideSet(Side::Top));

  TCondFmtPattern& fill = c.FmtPattern();
  // Automatic is the colour a new pattern already has, so giving it must not mark the foreground
  // as set.
  fill.SetForeColor(TExcelColor::xcAutomatic);
  EXPECT_FALSE(fill.AnySet());
  fill.SetBackColor(TExcelColor::xcYellow);
  EXPECT_EQ(fill.BackColor(), TExcelColor::xcYellow);
  EXPECT_EQ(fill.ForeColor(), TExcelColor::xcAutomatic);
  EXPECT_TRUE(fill.PartSet(TCondFmtPattern::BackColorPart));
}

TEST(ConditionalFormats, OnlyActiveNewConditionsAreWritten) {
  TXLSWorkbook book;
  TConditionalFormats& list = book.Sheets()[0].ConditionalFormats();
  TConditionalFormat& none = list.Add();
  none.Areas().AddArea(0, 0, 0, 0);
  none.Condition1().FmtFont().SetColor(TExcelColor::xcRed);
  // A height of 0 makes the condition inactive again in spite of its colour. A group without an
  // active condition writes nothing, its CONDFMT included.
  none.Condition1().FmtFont().SetHeight20(0);
  EXPECT_TRUE(Written(book).empty());

  TConditionalFormat& three = list.Add();
  three.Areas().AddArea(1, 1, 2, 2);
  // The columns are given backwards, 5 then 4, and must be written in order as 4 to 5. The
  // bounding range then spans both areas: rows 0 to 8, columns 1 to 5.
  three.Areas().AddArea(5, 0, 4, 8);
  three.Condition1().FmtFont().SetColor(TExcelColor::xcRed);
  three.Condition2().FmtBorder().SetStyle(Side::Left, TCellBorderStyle::cbsThin);
  three.Condition3().FmtPattern().SetFillPattern(TExcelFillPattern::fpPattern1);
  three.Condition3().SetFormula1(u"1");
  // An empty text removes the formula, so the last CF ends after its pattern block: 12 + 4 = 16
  // bytes.
  three.Condition3().SetFormula1(u"");
  const std::vector<Rec> recs = Written(book);
  // One CONDFMT and three CF records, all of the second group; the inactive first group is still
  // in the list and adds none.
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].Data, Bytes(Fields().u16(3).u16(1).u16(0).u16(8).u16(1).u16(5).u16(2)
                                    .u16(1).u16(2).u16(1).u16(2).u16(0).u16(8).u16(4).u16(5)));
  // A cleared bit means modified: 0x003FFFFF loses bit 10 for the left side and gains bit 28 for
  // the border block.
  EXPECT_EQ(Le32At(recs[2].Data, 6), 0x103FFBFFu);   // border block, left side modified
  EXPECT_EQ(Le32At(recs[3].Data, 6), 0x203EFFFFu);   // pattern block, pattern modified
  EXPECT_EQ(recs[3].Data[2], 0);                      // no first formula
  EXPECT_EQ(recs[3].Data.size(), 16u);
}

TEST(ConditionalFormats, ReadConditionsAreWrittenBackAsRead) {
  // A formula-only condition; one whose border block marks every side not
  // modified; a font condition; the CONDFMT's rule word is 5.
  const Bytes formulaOnly = Fields().u8(2).u8(0).u16(3).u16(0).u32(0x003FFFFF).u16(0)
                                .bytes({0x1E, 1, 0});
  const Bytes idleBorder = Fields().u8(1).u8(3).u16(3).u16(0).u32(0x103FFFFF).u16(0)
                               .bytes({0x11, 0x11, 0x40, 0x20, 0x10, 0x08, 0, 0})
                               .bytes({0x1E, 2, 0});
  TXLSWorkbook fresh;
  // Zero-filled, so byte 132 is already the high byte of the tInt value set below.
  Bytes font(12 + 118 + 3, 0);
  {
    // The font block is borrowed from a condition of another book, which spares spelling out its
    // 118 bytes; the fixed part and the tokens are laid around it by hand.
    TCondFmtData& c = fresh.Sheets()[0].ConditionalFormats().Add().Condition1();
    c.FmtFont().SetFontStyle({TXFontStyle::xfsItalic});
    const Bytes head = Fields().u8(1).u8(5).u16(3).u16(0).u32(0x043FFFFF).u16(0);
    std::copy(head.begin(), head.end(), font.begin());
    std::copy(c.FmtFont().Block().begin(), c.FmtFont().Block().end(), font.begin() + 12);
    font[130] = 0x1E;
    font[131] = 3;
  }
  const std::vector<Rec> sheet = {{kCondFmt, CondFmt(3, 5, 2, 7, 1)},
                                  {kCf, formulaOnly},
                                  {kCf, idleBorder},
                                  {kCf, font}};
  TXLSWorkbook book;
  ReadSheetBook(book, sheet);
  ASSERT_EQ(book.Sheets()[0].ConditionalFormats().Count(), 1);
  TConditionalFormat& f = book.Sheets()[0].ConditionalFormats().GetItem(0);
  // Inactive conditions read from a file are still written, unlike new ones: the formula-only CF
  // has no block, and the border block of the second modifies no side.
  EXPECT_FALSE(f.Condition1().IsActive());
  EXPECT_FALSE(f.Condition2().IsActive());
  EXPECT_TRUE(f.Condition3().IsActive());
  EXPECT_EQ(f.Condition1().Formula1(), u"1");
  EXPECT_EQ(f.Condition3().FmtFont().FontStyle(), TXFontStyles{TXFontStyle::xfsItalic});
  // The getters called above must not count as edits, or the idle border block would already be
  // gone here.
  EXPECT_EQ(Written(book), sheet);

  // Edited, a read condition is rebuilt: its idle border goes.
  f.Condition2().SetCompOperator(TConditionOperator::coLess);
  // The operator becomes 6, bit 28 is cleared and the 8 bytes of the border block go, while the
  // formula tokens stay. The condition keeps its place among the three although it formats
  // nothing.
  const std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[2].Data, Bytes(Fields().u8(1).u8(6).u16(3).u16(0).u32(0x003FFFFF).u16(0)
                                    .bytes({0x1E, 2, 0})));
}

TEST(ConditionalFormats, RecordsWithOtherBlocksAreKeptAsRead) {
  // A number-format block (bit 25) before the font block, and a record
  // longer than its parts.
  const Bytes numberFormat = Fields().u8(1).u8(3).u16(3).u16(0).u32(0x023FFFFF).u16(0)
                                 .u16(0).u16(14).bytes({0x1E, 1, 0});
  const Bytes longer = Fields().u8(2).u8(0).u16(3).u16(0).u32(0x003FFFFF).u16(0)
                           .bytes({0x1E, 1, 0, 0xAA});
  for (const Bytes& cf : {numberFormat, longer}) {
    const std::vector<Rec> sheet = {{kCondFmt, CondFmt(1, 1, 0, 0, 0)}, {kCf, cf}};
    TXLSWorkbook book;
    ReadSheetBook(book, sheet);
    ASSERT_EQ(book.Sheets()[0].ConditionalFormats().Count(), 1);
    // Such a CF does not spoil its group: the format is in the list, and just this condition is
    // held as raw bytes.
    EXPECT_TRUE(book.Sheets()[0].ConditionalFormats().GetItem(0).Condition1().KeptAsRead());
    EXPECT_EQ(Written(book), sheet);
  }
}

TEST(ConditionalFormats, GroupsThatCannotBeReadAreKeptAsReadWhole) {
  // A CF that reads without error, so in the first four cases the fault lies in the CONDFMT.
  const Bytes cf = Fields().u8(2).u8(0).u16(3).u16(0).u32(0x003FFFFF).u16(0).bytes({0x1E, 1, 0});
  struct Case {
    std::vector<Rec> sheet;
    const char* message;
  };
  // A group holds one to three conditions, so counts of 0 and 4 are refused; a count of 2 finds
  // one CF. The fourth CONDFMT announces 9 areas and holds none, and the last CF stops after 3 of
  // its 12 fixed bytes.
  const Case cases[] = {
      {{{kCondFmt, CondFmt(0, 1, 0, 0, 0)}, {kCf, cf}}, "Bad number of CF records."},
      {{{kCondFmt, CondFmt(4, 1, 0, 0, 0)}, {kCf, cf}}, "Bad number of CF records."},
      {{{kCondFmt, CondFmt(2, 1, 0, 0, 0)}, {kCf, cf}}, "Excpected record missing: CF"},
      {{{kCondFmt, Fields().u16(1).u16(1).bytes(Bytes(8, 0)).u16(9)}, {kCf, cf}}, "ranges"},
      {{{kCondFmt, CondFmt(1, 1, 0, 0, 0)}, {kCf, Bytes{1, 2, 3}}}, "Unexpected end"},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    ReadSheetBook(book, c.sheet);
    // The error goes to the read log instead of ending the read. The group stays out of the list,
    // yet its records are written again, the CF that followed included.
    EXPECT_EQ(book.Sheets()[0].ConditionalFormats().Count(), 0) << c.message;
    ASSERT_EQ(book.ReadLog().Entries().size(), 1u) << c.message;
    EXPECT_NE(book.ReadLog().Entries()[0].Text().find(c.message), std::string::npos)
        << book.ReadLog().Entries()[0].Text();
    EXPECT_EQ(Written(book), c.sheet) << c.message;
  }
}

TEST(ConditionalFormats, FormulasAreWrittenRelativeToTheFirstArea) {
  TXLSWorkbook book;
  TConditionalFormat& f = book.Sheets()[0].ConditionalFormats().Add();
  TCondFmtData& c = f.Condition1();
  c.SetCompareCell(false);
  // No area exists yet, so the formula has no base cell at this point; the offsets have to come
  // from the first area as it stands when the book is written.
  c.SetFormula1(u"A1>$B$2+B1:C$2");
  // Areas given after the formula count as well.
  f.Areas().AddArea(2, 2, 2, 4);
  c.FmtFont().SetColor(TExcelColor::xcRed);
  EXPECT_EQ(c.Formula1(), u"A1>$B$2+B1:C$2");
  const std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 2u);
  // Worked from C3, row 2 and column 2: A1 gives row -2 (FE FF) and column -2 (FE) with both
  // relative bits (C0). B1 gives row -2 and column -1 (FF C0). C$2 keeps its absolute row 1 and
  // gives column 0 with just the column bit (40).
  const Bytes tokens(recs[1].Data.begin() + 12 + 118, recs[1].Data.end());
  // tRefN two columns and rows up-left of C3; $B$2 in the same form with
  // its absolute address; tAreaN with the row of C$2 absolute (the tokens
  // of the encoder's class).
  EXPECT_EQ(tokens, (Bytes{0x6C, 0xFE, 0xFF, 0xFE, 0xC0, 0x6C, 0x01, 0x00, 0x01, 0x00,
                           0x6D, 0xFE, 0xFF, 0x01, 0x00, 0xFF, 0xC0, 0x00, 0x40, 0x03, 0x0D}));
  // Reading must add the same base cell back, or the text would come out shifted by two rows and
  // columns.
  TXLSWorkbook again;
  support::ReadMemory(again, support::WriteToMemory(book));
  EXPECT_EQ(again.Sheets()[0].ConditionalFormats().GetItem(0).Condition1().Formula1(),
            u"A1>$B$2+B1:C$2");
}

TEST(ConditionalFormats, OlderBooksTakeNoFormats) {
  TXLSWorkbook book;
  book.SetVersion(TExcelVersion::xvExcel50);
  EXPECT_EQ(support::MessageOf([&] { book.Sheets()[0].ConditionalFormats().Add(); }),
            "Conditional formats can only be added to Excel 97 workbooks");
}

TEST(ConditionalFormats, CorpusConditionsRebuiltFromTheirFieldsAreTheRecordsRead) {
  const std::filesystem::path books = std::filesystem::path(KANBAN_TEST_DATA) / "reader" / "xlrd";
  int seen = 0;
  for (const char* name : {"poi__50939.xls", "poi__29982.xls", "poi__WithConditionalFormatting.xls",
                           "poi__44861.xls", "poi__external_image.xls",
                           "sheetjs__pivot_table_named_range.xls"}) {
    std::ifstream in(books / name, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    TXLSWorkbook book;
    support::ReadMemory(book, file);
    // Taken before any condition is touched, as the reference for the rebuilt records.
    const std::vector<Rec> before = Written(book);
    for (int s = 0; s < book.Sheets().Count(); ++s) {
      TConditionalFormats& list = book.Sheets()[s].ConditionalFormats();
      for (int i = 0; i < list.Count(); ++i) {
        for (int c = 0; c < 3; ++c) {
          TCondFmtData& condition = list.GetItem(i).Condition(c);
          // Each format has three condition slots, and those the file did not fill have no record
          // to compare with.
          if (!condition.ReadFromFile()) continue;
          ++seen;
          // Assigning a condition to itself is what has it rebuilt from its fields. A shortcut for
          // self-assignment in Assign would leave this test comparing the bytes read with
          // themselves.
          condition.Assign(condition);
        }
      }
    }
    EXPECT_EQ(support::RecordLines(Written(book)), support::RecordLines(before)) << name;
  }
  // Guards against passing for want of input: if the books yielded few or no conditions, the
  // comparisons above would hold without testing much.
  EXPECT_GT(seen, 25);
}

}  // namespace
}  // namespace xls
