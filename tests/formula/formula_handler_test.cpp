#include "formula/FormulaHandler2.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "formula/Validate2.h"
#include "formula_bytes.h"
#include "workbook/Cell2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using test::Bytes;
using test::ParseHex;

class FormulaHandlerTest : public ::testing::Test {
 protected:
  FormulaHandlerTest() {
    book_.Sheets()[0].SetName(u"Data");
    book_.Sheets().Add().SetName(u"My Sheet");
    book_.Sheets()[0].SetAsString(2, 3, u"Label");
  }
  std::string Decode(const Bytes& tokens, int sheet = 0) {
    return Utf16ToUtf8(
        book_.FormulaHandler().DecodeCellFormula(tokens, tokens.size(), sheet, 0, 0));
  }
  TXLSWorkbook book_;
};

TEST_F(FormulaHandlerTest, AnswersTheDecoderFromTheWorkbook) {
  // Label cells come from the sheet; a name or EXTERNSHEET entry that is not
  // there shows as such.
  EXPECT_EQ(Decode(ParseHex("18 06 03 00 02 00")), "Label");
  EXPECT_EQ(Decode(ParseHex("43 01 00 00 00")), "#NAME?");
  EXPECT_EQ(Decode(ParseHex("5A 00 00 00 00 00 C0")), "#REF!A1");
  EXPECT_EQ(Decode(ParseHex("59 00 00 01 00 00 00")), "#NAME?");
  // BIFF5 3D references name this workbook's sheets by index.
  book_.FormulaHandler().SetVersion(TExcelVersion::xvExcel50);
  EXPECT_EQ(Decode(ParseHex("3A FF FF 00 00 00 00 00 00 00 00 01 00 01 00 00 C0 01")),
            "'My Sheet'!B1");
  // Their strings are in the book's code page, the system's (GBK) without one.
  EXPECT_EQ(Decode(ParseHex("17 02 C9 FA")), "\"\xE7\x94\x9F\"");
}

TEST_F(FormulaHandlerTest, ShowsFormulasOfCellsAndOfArrayFormulas) {
  TSheet& sheet = book_.Sheets()[0];
  sheet.AddNumberFormula(0, 0, 15, ParseHex("1E 01 00 1E 02 00 03"), 3);
  // An array formula cell points at its ARRAY record, which holds the tokens
  // (after the range, the options and four unused bytes) and their data.
  const Bytes array = test::Join({ParseHex("00 00 00 00 00 00 00 00 00 00 00 00 0C 00"),
                                  ParseHex("60 00 00 00 00 00 00 00 42 01 04 00"),
                                  ParseHex("00 00 00 01 00 00 00 00 00 00 14 40")});
  sheet.AddArrayFormula(1, 0, 15, ParseHex("01 00 00 01 00"), 5, array);
  EXPECT_EQ(sheet.GetAsString(0, 0), u"3");
  book_.ShowFormulas = true;
  EXPECT_EQ(sheet.GetAsString(0, 0), u"1+2");
  EXPECT_EQ(sheet.GetAsString(1, 0), u"SUM({5})");
}

TEST_F(FormulaHandlerTest, ShowsTheArrayFormulaInEveryCellOfItsRange) {
  TSheet& sheet = book_.Sheets()[0];
  // The array B1:C2 holds 1+2; its first cell keeps the ARRAY record, the
  // others only point at that cell.
  const Bytes array = test::Join({ParseHex("00 00 01 00 01 02 00 00 00 00 00 00 07 00"),
                                  ParseHex("1E 01 00 1E 02 00 03")});
  sheet.AddArrayFormula(1, 0, 15, ParseHex("01 00 00 01 00"), 3, array);
  sheet.AddNumberFormula(2, 0, 15, ParseHex("01 00 00 01 00"), 3);
  sheet.AddNumberFormula(1, 1, 15, ParseHex("01 00 00 01 00"), 3);
  // Outside the range, and pointing at a cell that is no array formula.
  sheet.AddNumberFormula(3, 0, 15, ParseHex("01 00 00 01 00"), 3);
  sheet.AddNumberFormula(0, 0, 15, ParseHex("1E 01 00"), 1);
  sheet.AddNumberFormula(0, 1, 15, ParseHex("01 00 00 00 00"), 1);
  book_.ShowFormulas = true;
  for (auto [col, row] : {std::pair{1, 0}, {2, 0}, {1, 1}})
    EXPECT_EQ(sheet.GetAsString(col, row), u"1+2") << col << "," << row;
  EXPECT_EQ(sheet.GetAsString(3, 0), u"[ERROR]");
  EXPECT_EQ(sheet.GetAsString(0, 1), u"[ERROR]");
}

TEST_F(FormulaHandlerTest, EncodesOnlyIntoExcel97Books) {
  std::vector<std::uint8_t> buffer(16, 0xEE);
  EXPECT_EQ(book_.FormulaHandler().EncodeFormula(u"1+2", buffer), 7u);
  for (TExcelVersion v : {TExcelVersion::xvExcel50, TExcelVersion::xvExcel40}) {
    book_.FormulaHandler().SetVersion(v);
    std::vector<std::uint8_t> untouched(16, 0xEE);
    try {
      book_.FormulaHandler().EncodeFormula(u"1+2", untouched);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Formulas can only be written into Excel 97 workbooks");
    }
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(16, 0xEE));
  }
}

TEST_F(FormulaHandlerTest, SetsAFormulaCellFromItsText) {
  TSheet& sheet = book_.Sheets()[0];
  sheet.AddFloat(1, 1, 16, 2.5);
  sheet.SetAsFormula(1, 1, u"SUM(A1:A3)*2");
  auto* cell = dynamic_cast<TNumberFormulaCell*>(sheet.GetCell(1, 1));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(Bytes(cell->Tokens().begin(), cell->Tokens().end()),
            ParseHex("65 00 00 02 00 00 C0 00 C0 42 01 04 00 1E 02 00 05"));
  EXPECT_EQ(cell->Result(), 0);
  EXPECT_EQ(cell->XFIndex(), 16);  // the replaced cell's format
  book_.ShowFormulas = true;
  EXPECT_EQ(sheet.GetAsString(1, 1), u"SUM(A1:A3)*2");

  // A text that does not encode, or none, leaves the cell as it was.
  for (std::u16string_view bad : {u"SUM(", u"  "}) {
    EXPECT_THROW(sheet.SetAsFormula(1, 1, bad), Exception);
    EXPECT_EQ(sheet.GetCell(1, 1), cell);
  }
  book_.SetVersion(TExcelVersion::xvExcel50);
  EXPECT_THROW(sheet.SetAsFormula(2, 2, u"1"), Exception);
  EXPECT_EQ(sheet.GetCell(2, 2), nullptr);
}

// Another sheet's own name, reached through that sheet (as the decoder shows
// it): tNameX through the book's own EXTERNSHEET entry of that sheet.
TEST_F(FormulaHandlerTest, EncodesANameOfAnotherSheetThroughThatSheet) {
  TInternalName& local = book_.InternalNames().Add();
  local.SetName(u"Local");
  local.SetDefinition(u"'My Sheet'!$A$1");
  local.SetSheetIndex(2);
  TSheet& sheet = book_.Sheets()[0];
  sheet.SetAsFormula(0, 0, u"'my sheet'!local*2");
  const auto& cell = dynamic_cast<const TFormulaCell&>(*sheet.GetCell(0, 0));
  const std::int32_t ext = book_.FormulaHandler().ExternalNames().FindInternalSheets(1, 1);
  ASSERT_GE(ext, 0);
  EXPECT_EQ(Bytes(cell.Tokens().begin(), cell.Tokens().end()),
            (Bytes{0x59, static_cast<std::uint8_t>(ext), 0, 1, 0, 0, 0, 0x1E, 2, 0, 5}));
  book_.ShowFormulas = true;
  EXPECT_EQ(sheet.GetAsString(0, 0), u"'My Sheet'!Local*2");
  // Only a name of that sheet: not a global one, nor one of another sheet.
  for (std::u16string_view text : {u"Data!Local", u"'My Sheet'!Nowhere"})
    EXPECT_THROW(sheet.SetAsFormula(1, 0, text), Exception) << Utf16ToUtf8(std::u16string(text));
}

TEST_F(FormulaHandlerTest, PutsTheSheetsOfARangeIntoAnotherBookInOrder) {
  // A SUPBOOK of Book.xls with the sheets One, Two and Three, as read.
  TExternalNames& external = book_.FormulaHandler().ExternalNames();
  external.AddSupBook(
      TRecordPieces{{ParseHex("03 00 09 00 00 01 42 6F 6F 6B 2E 78 6C 73"
                              " 03 00 00 4F 6E 65 03 00 00 54 77 6F"
                              " 05 00 00 54 68 72 65 65")}});
  TSheet& sheet = book_.Sheets()[0];
  book_.ShowFormulas = true;
  // Written last to first, the entry would start past its end: other
  // readers lose the range.
  const struct {
    std::u16string_view text, shown;
  } cases[] = {{u"SUM([Book.xls]Three:One!A1)", u"SUM([Book.xls]One:Three!A1)"},
               {u"SUM('[Book.xls]Two:One'!B2)", u"SUM([Book.xls]One:Two!B2)"},
               {u"SUM([Book.xls]Two:Three!C3)", u"SUM([Book.xls]Two:Three!C3)"}};
  for (const auto& c : cases) {
    sheet.SetAsFormula(0, 0, c.text);
    EXPECT_EQ(sheet.GetAsString(0, 0), c.shown) << Utf16ToUtf8(std::u16string(c.text));
  }
  for (const TExtSheet& e : external.ExtSheets()) EXPECT_LE(e.First, e.Last);
}

// A name that is both global and local to one sheet (PaidDump of this book:
// global, and local to its second sheet) means, in a formula of a sheet, that
// sheet's own name, else the global one.
TEST(FormulaHandlerNames, APlainNameMeansTheFormulaSheetsOwnNameElseTheGlobalOne) {
  TXLSWorkbook book;
  book.SetFilename(Utf8ToUtf16(std::string(KANBAN_TEST_DATA) + "/reader/xlrd/poi__15228.xls"));
  book.Read();
  const auto nameSheet = [&book](std::span<const std::uint8_t> tokens) {
    if (tokens.size() < 3 || tokens[0] != 0x43) return -1;
    const int index = (tokens[1] | (tokens[2] << 8)) - 1;
    return static_cast<int>(book.InternalNames().GetItem(index).SheetIndex());
  };
  const struct {
    int sheet;
    int nameSheet;  // 1-based, 0 global
  } cases[] = {{0, 0}, {1, 2}, {2, 0}};
  for (const auto& c : cases) {
    TSheet& sheet = book.Sheets()[c.sheet];
    sheet.SetAsFormula(200, 0, u"paiddump");
    EXPECT_EQ(nameSheet(dynamic_cast<TFormulaCell&>(*sheet.GetCell(200, 0)).Tokens()), c.nameSheet)
        << "cell of sheet " << c.sheet;
    TDataValidation& rule = sheet.Validations().Add();
    rule.SetExpression1(u"PaidDump");
    EXPECT_EQ(nameSheet(rule.Formula1()), c.nameSheet) << "validation of sheet " << c.sheet;
  }
}

}  // namespace
}  // namespace xls
