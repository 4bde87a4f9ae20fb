// Data validations: made through the API and written as the format lays them
// out, read from DVAL and DV records and written back as read, edited with
// the file's options kept, explicit lists both ways, and DVAL groups that
// cannot be read kept as read whole; the limits the setters keep to.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formula/CondFmt2.h"
#include "formula/Validate2.h"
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

// A sheet's validations are one DVAL record followed by its DV records, one for each validation;
// the count in DVAL has to match the DV records or the group does not read.
constexpr int kDVal = 0x01B2;
constexpr int kDv = 0x01BE;

// Keeps the DVAL and DV records of the written book in their order, so a test can index them: 0 is
// the first sheet's DVAL, 1 its first DV.
std::vector<Rec> Written(TXLSWorkbook& book) {
  return support::WrittenRecords(book, {kDVal, kDv});
}

// The DVAL data are 18 bytes, with the DV count in the last four.
Bytes DVal(std::uint32_t count) {
  return Fields().u16(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(count);
}

// A DV with empty texts stored as one NUL each.
Fields Dv(std::uint32_t flags, const Bytes& f1, const Bytes& f2, int row1, int row2, int col) {
  // Other tests rely on these offsets: 4 bytes of flags and four texts of 4 bytes put the first
  // formula's length at 20 and its tokens at 24. The record ends with 10 bytes for one range, a
  // count of 1 and its rows and columns, rows first. AddArea takes column before row, so
  // AddArea(1, 1, 1, 9) matches rows 1 to 9 of column 1 here.
  Fields f;
  f.u32(flags);
  for (int i = 0; i < 4; ++i) f.u16(1).u8(0).u8(0);
  // The length counts token bytes only; the two bytes after it are not part of it. An empty
  // formula is therefore four zero bytes.
  f.u16(static_cast<int>(f1.size())).u16(0).bytes(f1);
  f.u16(static_cast<int>(f2.size())).u16(0).bytes(f2);
  return f.u16(1).u16(row1).u16(row2).u16(col).u16(col);
}

TEST(DataValidations, NewValidationIsWrittenAsTheFormatLaysItOut) {
  TXLSWorkbook book;
  TDataValidation& v = book.Sheets()[0].Validations().Add();
  v.Areas().AddArea(1, 1, 1, 9);
  v.SetValidationType(TValidationType::vtInteger);
  v.SetValidationOperator(TValidationOperator::vopBetween);
  v.SetExpression1(u"1");
  v.SetExpression2(u"10");
  const std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0], (Rec{kDVal, DVal(1)}));
  // The flags hold the type in the low four bits (1, whole number), empty cells allowed at 0x100,
  // the prompt and error boxes at 0x40000 and 0x80000, and the operator from bit 20 (0, between).
  // Token 0x1E is a 16-bit integer, so the formulas are 1 and 10.
  EXPECT_EQ(recs[1], (Rec{kDv, Dv(0x000C0101, {0x1E, 1, 0}, {0x1E, 10, 0}, 1, 9, 1)}));
  // 4 for the flags, 16 for the texts, 7 for each formula with its length and 10 for the range.
  EXPECT_EQ(recs[1].Data.size(), 44u);
  EXPECT_EQ(v.Expression1(), u"1");
  EXPECT_EQ(v.Expression2(), u"10");

  // A second one: DVAL counts both.
  book.Sheets()[0].Validations().Add().Areas().AddArea(3, 0, 3, 0);
  EXPECT_EQ(Written(book).size(), 3u);
  EXPECT_EQ(Written(book)[0], (Rec{kDVal, DVal(2)}));

  // A sheet without validations gets no DVAL at all, not one with a count of 0.
  TXLSWorkbook none;
  EXPECT_TRUE(Written(none).empty());
}

TEST(DataValidations, ReadFlagsStayUntilChangedAndOptionsComeFromThem) {
  // List, stop, allow empty, prompt and error boxes, between; its items apart
  // at NULs.
  const Bytes list = Fields().u8(0x17).u8(3).u8(0).str8("a").u8(0).str8("b");
  // 0x80 in the flags marks the items as held in the formula itself, as one string token.
  const Bytes body = Dv(0x000C0183, list, {}, 0, 4, 2);
  TXLSWorkbook book;
  ReadSheetBook(book, {{kDVal, DVal(1)}, {kDv, body}});
  TDataValidation& v = book.Sheets()[0].Validations().GetItem(0);
  EXPECT_EQ(v.ValidationType(), TValidationType::vtList);
  EXPECT_EQ(v.Options(), (TValidationOptions{TValidationOption::voAllowEmptyCells,
                                             TValidationOption::voShowPromptBox,
                                             TValidationOption::voShowErrorBox}));
  // The NULs between the items come back as commas, and the quotes tell an explicit list from a
  // reference.
  EXPECT_EQ(v.Expression1(), u"\"a,b\"");
  EXPECT_EQ(Written(book), (std::vector<Rec>{{kDVal, DVal(1)}, {kDv, body}}));

  // Only the operator's bits may change: 0x000C0183 becomes 0x002C0183, 2 from bit 20 on, and the
  // item string stays 8-bit as read.
  v.SetValidationOperator(TValidationOperator::vopEqual);
  const Bytes equal = Dv(0x002C0183, list, {}, 0, 4, 2);
  EXPECT_EQ(Written(book), (std::vector<Rec>{{kDVal, DVal(1)}, {kDv, equal}}));
  // Written a second time to show that writing leaves the model as it was.
  EXPECT_EQ(Written(book), (std::vector<Rec>{{kDVal, DVal(1)}, {kDv, equal}}));

  // Options the file gave survive an edit of something else.
  TXLSWorkbook other;
  // 0x201 is type 1 with the drop-down suppressed and neither box shown, unlike the options of a
  // new validation, so a setter that fell back on defaults would show up here.
  ReadSheetBook(other, {{kDVal, DVal(1)}, {kDv, Dv(0x00000201, {0x1E, 1, 0}, {}, 0, 0, 0)}});
  TDataValidation& w = other.Sheets()[0].Validations().GetItem(0);
  EXPECT_EQ(w.Options(), TValidationOptions{TValidationOption::voSupressDropDown});
  // The style sits from bit 4 on: warning is 1, which turns 0x201 into 0x211.
  w.SetValidationStyle(TValidationStyle::vsWarning);
  EXPECT_EQ(Written(other)[1], (Rec{kDv, Dv(0x00000211, {0x1E, 1, 0}, {}, 0, 0, 0)}));
}

TEST(DataValidations, ExplicitListsAreWrittenAsItemsApartAtNuls) {
  TXLSWorkbook book;
  TDataValidations& list = book.Sheets()[0].Validations();
  TDataValidation& items = list.Add();
  items.Areas().AddArea(2, 0, 2, 4);
  items.SetValidationType(TValidationType::vtList);
  items.SetExpression1(u"\"red,green\"");
  TDataValidation& range = list.Add();
  range.Areas().AddArea(3, 0, 3, 4);
  range.SetValidationType(TValidationType::vtList);
  range.SetExpression1(u"$E$1:$E$3");
  const std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 3u);
  // The count is in characters, not bytes: 3 for red, 1 for the NUL and 5 for green make 9. The
  // option byte 1 says they are 16-bit, so the separator is two bytes.
  const Bytes tokens =
      Fields().u8(0x17).u8(9).u8(1).wide(u"red").u16(0).wide(u"green");
  // No operator was set here, and the flags carry 2 from bit 20 on, the same value vopEqual gives.
  EXPECT_EQ(recs[1], (Rec{kDv, Dv(0x002C0183, tokens, {}, 0, 4, 2)}));
  // A list taken from a range must not carry the explicit-list bit 0x80, though its type is 3 as
  // well.
  EXPECT_EQ(recs[2].Data[0] & 0x80, 0);
  EXPECT_EQ(recs[2].Data[0] & 0x0F, 3);

  TXLSWorkbook again;
  support::ReadMemory(again, support::WriteToMemory(book));
  EXPECT_EQ(again.Sheets()[0].Validations().GetItem(0).Expression1(), u"\"red,green\"");
  EXPECT_EQ(again.Sheets()[0].Validations().GetItem(1).Expression1(), u"$E$1:$E$3");
}

TEST(DataValidations, TextsKeepTheirBytesAndTheirBlanks) {
  Fields body;
  // The texts follow in the order input title, error title, input message, error message.
  body.u32(0x00040000);
  body.u16(7).u8(0).str8(" Title ");                 // 8-bit, with blanks
  body.u16(0);                                        // count 0: no option byte
  body.u16(1).u8(0).u8(0);                            // the empty text's NUL
  body.u16(2).u8(1).wide(u"\u4e2d\u6587");            // UTF-16
  // Two empty formulas of two fields each, then a range count of 0.
  body.u16(0).u16(0).u16(0).u16(0).u16(0);
  TXLSWorkbook book;
  ReadSheetBook(book, {{kDVal, DVal(1)}, {kDv, body}});
  TDataValidation& v = book.Sheets()[0].Validations().GetItem(0);
  EXPECT_EQ(v.InputTitle(), u" Title ");
  EXPECT_EQ(v.ErrorTitle(), u"");
  EXPECT_EQ(v.InputMsg(), u"");
  EXPECT_EQ(v.ErrorMsg(), u"\u4e2d\u6587");
  // The two ways of storing an empty text, a bare count of 0 and a single NUL, are each written
  // back as found.
  EXPECT_EQ(Written(book)[1].Data, Bytes(body));

  // Once set, a text loses its stored form: Oops is written 16-bit, and the emptied title as one
  // NUL. The two messages not touched keep their bytes.
  v.SetErrorTitle(u"Oops");
  v.SetInputTitle(u"");
  Fields changed;
  changed.u32(0x00040000).u16(1).u8(0).u8(0).u16(4).u8(1).wide(u"Oops").u16(1).u8(0).u8(0);
  changed.u16(2).u8(1).wide(u"\u4e2d\u6587").u16(0).u16(0).u16(0).u16(0).u16(0);
  EXPECT_EQ(Written(book)[1].Data, Bytes(changed));
}

// Some writers store an empty text as a count of 0 followed by its option
// byte: the record is read in the form that ends with its last range.
TEST(DataValidations, EmptyTextsWithTheirOptionByteRead) {
  Fields body;
  body.u32(0x000C0101);
  body.u16(1).u8(0).str8("T");
  // Read as a bare count, this would leave the option byte to start the next text: bytes 00 06
  // give a count of 0x0600, 1536 characters in a record of 47 bytes. Such a misfit tells the two
  // forms apart.
  body.u16(0).u8(0);  // an empty error title, option byte and all
  body.u16(6).u8(0).str8("prompt");
  body.u16(0).u8(0);
  body.u16(3).u16(0).bytes({0x1E, 1, 0}).u16(3).u16(0).bytes({0x1E, 100, 0});
  body.u16(1).u16(0).u16(5).u16(0).u16(1);
  TXLSWorkbook book;
  ReadSheetBook(book, {{kDVal, DVal(1)}, {kDv, body}});
  EXPECT_TRUE(book.ReadLog().Entries().empty());
  ASSERT_EQ(book.Sheets()[0].Validations().Count(), 1);
  const TDataValidation& v = book.Sheets()[0].Validations().GetItem(0);
  EXPECT_EQ(v.InputTitle(), u"T");
  EXPECT_EQ(v.ErrorTitle(), u"");
  EXPECT_EQ(v.InputMsg(), u"prompt");
  EXPECT_EQ(v.ErrorMsg(), u"");
  EXPECT_EQ(v.Expression1(), u"1");
  EXPECT_EQ(v.Expression2(), u"100");
  ASSERT_EQ(v.Areas().Count(), 1);
  // The extra option bytes are written back too, as nothing was edited.
  EXPECT_EQ(Written(book)[1].Data, Bytes(body));
}

TEST(DataValidations, FormulasReadRelativeToTheFirstArea) {
  // tRefN one column to the left of the area's top-left cell C3, and a
  // second formula.
  const Bytes body = Dv(0x00000007, {0x2C, 0, 0, 0xFF, 0xC0}, {0x1E, 5, 0}, 2, 4, 2);
  TXLSWorkbook book;
  ReadSheetBook(book, {{kDVal, DVal(1)}, {kDv, body}});
  const TDataValidation& v = book.Sheets()[0].Validations().GetItem(0);
  // The token holds row offset 0 and column 0xFF, which is -1, with both marked relative by 0xC0.
  // From C3 that gives column B, row 3.
  EXPECT_EQ(v.Expression1(), u"B3");
  EXPECT_EQ(v.Expression2(), u"5");
}

TEST(DataValidations, NewFormulasAreWrittenRelativeToTheFirstArea) {
  TXLSWorkbook book;
  TDataValidation& v = book.Sheets()[0].Validations().Add();
  v.SetValidationType(TValidationType::vtCustom);
  // The formula is set while there is no area yet, and still has to come out relative to C3, the
  // corner of the area added next.
  v.SetExpression1(u"B3>0");
  v.Areas().AddArea(2, 2, 2, 4);
  const std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 2u);
  // The tRefN one column to the left of C3, of the encoder's class.
  const Bytes& dv = recs[1].Data;
  // The first formula's tokens start at 24. 0x6C is tRefN in its array class, with row offset 0
  // and column offset -1; 0x1E 0 0 is the constant 0.
  EXPECT_EQ(Bytes(dv.begin() + 24, dv.begin() + 32),
            (Bytes{0x6C, 0x00, 0x00, 0xFF, 0xC0, 0x1E, 0x00, 0x00}));
  TXLSWorkbook again;
  support::ReadMemory(again, support::WriteToMemory(book));
  EXPECT_EQ(again.Sheets()[0].Validations().GetItem(0).Expression1(), u"B3>0");
}

// An area given from its bottom-right corner: written with its first row and
// column first, as POI, for one, refuses the whole book otherwise.
TEST(DataValidations, AreasGivenTheOtherWayRoundAreWrittenInOrder) {
  TXLSWorkbook book;
  TDataValidation& v = book.Sheets()[0].Validations().Add();
  // Columns 8 to 7 and rows 20 to 15, that is I21 back to H16.
  v.Areas().AddArea(8, 20, 7, 15);
  v.Areas().AddArea(2, 2, 3, 1);
  v.SetValidationType(TValidationType::vtTextLength);
  v.SetValidationOperator(TValidationOperator::vopLess);
  v.SetExpression1(u"H16+1");
  const std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 2u);
  const Bytes& dv = recs[1].Data;
  // The last 18 bytes are the range count and two ranges of 8 bytes, each as first row, last row,
  // first column, last column.
  EXPECT_EQ(Bytes(dv.end() - 18, dv.end()),
            Bytes(Fields().u16(2).u16(15).u16(20).u16(7).u16(8).u16(1).u16(2).u16(2).u16(3)));
  TXLSWorkbook again;
  support::ReadMemory(again, support::WriteToMemory(book));
  // The writer's base cell must be the ordered corner H16, which the reader uses. Offsets taken
  // from I21 would be -1 column and -5 rows, and read back from H16 as G11.
  EXPECT_EQ(again.Sheets()[0].Validations().GetItem(0).Expression1(), u"H16+1");
}

TEST(DataValidations, RangeCountPastTheLimitReadsAsNone) {
  Fields body = Dv(0x01, {}, {}, 0, 0, 0);
  // Cuts off the range count and the one range, so that the new count ends the record with no
  // ranges behind it.
  body.d.resize(body.d.size() - 10);
  body.u16(4096);
  TXLSWorkbook book;
  ReadSheetBook(book, {{kDVal, DVal(1)}, {kDv, body}});
  // The validation itself stays in the list; only its areas are dropped.
  EXPECT_EQ(book.Sheets()[0].Validations().GetItem(0).Areas().Count(), 0);
}

TEST(DataValidations, GroupsThatCannotBeReadAreKeptAsReadWhole) {
  const Bytes good = Dv(0x01, {0x1E, 1, 0}, {}, 0, 0, 0);
  Fields badOption;
  badOption.u32(1).u16(1).u8(2).u8(0);
  Bytes longFormula = good;
  // 64 bytes are claimed where 17 are left after offset 24, so the formula would run past the
  // record.
  longFormula[20] = 0x40;  // the first formula's length
  const std::vector<std::vector<Rec>> cases = {
      {{kDVal, DVal(2)}, {kDv, good}},                                       // one missing
      {{kDVal, DVal(2)}, {kDv, good}, {kDv, badOption}},                     // option byte 2
      {{kDVal, DVal(1)}, {kDv, Fields().u32(1).u16(200).u8(1).str8("ab")}},  // text past the end
      {{kDVal, DVal(1)}, {kDv, longFormula}},                               // formula past the end
      {{kDVal, Bytes{0, 0}}},                                                // short DVAL
  };
  // The texts are searched for letter by letter in the log, so they follow the engine's spelling.
  // An empty one asks only that a single entry was logged.
  const char* messages[] = {"Excpected record missing: DV", "Unhandled string in DV", "", "", ""};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::vector<Rec>& sheet = cases[i];
    TXLSWorkbook book;
    ReadSheetBook(book, sheet);
    TDataValidations& list = book.Sheets()[0].Validations();
    // One bad record takes the whole group out of the list: in the second case the good DV before
    // it is not offered either.
    EXPECT_EQ(list.Count(), 0) << i;
    ASSERT_EQ(book.ReadLog().Entries().size(), 1u) << i;
    if (*messages[i] != '\0') {
      EXPECT_NE(book.ReadLog().Entries()[0].Text().find(messages[i]), std::string::npos) << i;
    }
    // The records go back unchanged, even a DVAL that counts 2 with a single DV after it.
    EXPECT_EQ(Written(book), sheet) << i;
    // Adding raises instead of mixing new records with the kept ones, whose count need not fit.
    EXPECT_EQ(support::MessageOf([&] { list.Add(); }),
              "Data validations kept as read take no new validation")
        << i;
  }
}

TEST(DataValidations, TextSettersKeepToTheLimitsReadersTake) {
  using Setter = void (TDataValidation::*)(std::u16string_view);
  using Getter = const std::u16string& (TDataValidation::*)() const;
  const struct {
    Setter set;
    Getter get;
    // The longest text the setter takes, in UTF-16 units; the limit for error texts is 225, not
    // the 255 of prompts.
    std::size_t most;
    std::string message;
  } cases[] = {
      {&TDataValidation::SetInputTitle, &TDataValidation::InputTitle, 32,
       "Validation title longer than 32 characters"},
      {&TDataValidation::SetErrorTitle, &TDataValidation::ErrorTitle, 32,
       "Validation title longer than 32 characters"},
      {&TDataValidation::SetInputMsg, &TDataValidation::InputMsg, 255,
       "Validation text longer than 255 characters"},
      {&TDataValidation::SetErrorMsg, &TDataValidation::ErrorMsg, 225,
       "Validation error text longer than 225 characters"},
  };
  for (const auto& c : cases) {
    TXLSWorkbook book;
    TDataValidation& v = book.Sheets()[0].Validations().Add();
    v.Areas().AddArea(0, 0, 0, 0);
    // A text of just the limit is taken; one character more raises, and the earlier text must
    // still be there afterwards.
    const std::u16string most(c.most, u'x');
    (v.*c.set)(most);
    EXPECT_EQ(support::MessageOf([&] { (v.*c.set)(most + u"y"); }), c.message) << c.most;
    EXPECT_EQ((v.*c.get)(), most);
  }

  // Longer texts read from a file stay as they were.
  const std::u16string title(40, u't');
  const std::u16string text(300, u'm');
  Fields body;
  // 40 and 300 characters are past what the setters take, but the limits do not apply to reading
  // or to writing back.
  body.u32(0).u16(40).u8(1).wide(title).u16(40).u8(1).wide(title);
  body.u16(300).u8(1).wide(text).u16(300).u8(1).wide(text);
  body.u16(0).u16(0).u16(0).u16(0).u16(0);
  TXLSWorkbook book;
  ReadSheetBook(book, {{kDVal, DVal(1)}, {kDv, body}});
  const TDataValidation& v = book.Sheets()[0].Validations().GetItem(0);
  EXPECT_EQ(v.InputTitle(), title);
  EXPECT_EQ(v.ErrorMsg(), text);
  EXPECT_EQ(Written(book)[1].Data, Bytes(body));
}

TEST(DataValidations, RuleFormulasStayOnTheirSheetButAListsSource) {
  // tNameX: an external name (extern sheet 0, name 1).
  const Bytes nameX = Fields().u8(0x39).u16(0).u16(1).u16(0);
  const std::string no3d = "Validation formula takes no 3D reference";
  // Only the first formula of a list may name another sheet, and only as one lone reference or
  // area: adding +1 to it, or putting it in the second formula, is refused.
  const struct {
    TValidationType type;
    std::function<void(TDataValidation&)> set;
    std::string message;  // support::kNothingRaised when taken
    // The formula in place before the step under test. The last case needs a 3D source there, so
    // that changing the type is what gets refused.
    std::u16string first = u"1";
  } cases[] = {
      {TValidationType::vtList, [](TDataValidation& v) { v.SetExpression1(u"Sheet2!$A$1:$A$3"); },
       std::string(support::kNothingRaised)},
      {TValidationType::vtList, [](TDataValidation& v) { v.SetExpression1(u"Sheet2!$A$1"); },
       std::string(support::kNothingRaised)},
      {TValidationType::vtList, [](TDataValidation& v) { v.SetExpression1(u"Sheet2!A1:A3+1"); },
       no3d},
      {TValidationType::vtList, [](TDataValidation& v) { v.SetExpression2(u"Sheet2!A1"); }, no3d},
      {TValidationType::vtInteger, [](TDataValidation& v) { v.SetExpression1(u"Sheet2!A1"); },
       no3d},
      {TValidationType::vtCustom, [](TDataValidation& v) { v.SetExpression1(u"A1>Sheet1!B1"); },
       no3d},
      {TValidationType::vtCustom, [&](TDataValidation& v) { v.SetFormula1(nameX); },
       "Validation formula takes no external name"},
      // A list's source no other type takes.
      {TValidationType::vtList,
       [](TDataValidation& v) { v.SetValidationType(TValidationType::vtInteger); }, no3d,
       u"Sheet2!$A$1:$A$3"},
  };
  for (const auto& c : cases) {
    TXLSWorkbook book;
    // The sheet must exist before a formula can refer to it by name.
    book.Sheets().Add().SetName(u"Sheet2");
    TDataValidation& v = book.Sheets()[0].Validations().Add();
    v.Areas().AddArea(0, 0, 0, 4);
    // The type goes first because the formula setters check against it: the 3D source of the last
    // case is taken only while the type is a list.
    v.SetValidationType(c.type);
    v.SetExpression1(c.first);
    v.SetExpression2(u"2");
    const bool taken = c.message == support::kNothingRaised;
    EXPECT_EQ(support::MessageOf([&] { c.set(v); }), c.message) << c.message;
    if (!taken) {
      // A refused call must leave both formulas and the type as they were.
      EXPECT_EQ(v.Expression1(), c.first) << c.message;
      EXPECT_EQ(v.Expression2(), u"2") << c.message;
      EXPECT_EQ(v.ValidationType(), c.type) << c.message;
    }
  }

  // Conditional formats refuse 3D references too, with a message of their own.
  const struct {
    std::u16string text;
    std::string message;
  } conditions[] = {
      {u"$A$1+1", std::string(support::kNothingRaised)},
      {u"Sheet2!A1", "Conditional format formula takes no 3D reference"},
  };
  for (const auto& c : conditions) {
    TXLSWorkbook book;
    book.Sheets().Add().SetName(u"Sheet2");
    TConditionalFormat& format = book.Sheets()[0].ConditionalFormats().Add();
    format.Areas().AddArea(0, 0, 0, 4);
    format.Condition1().SetFormula1(u"10");
    EXPECT_EQ(support::MessageOf([&] { format.Condition1().SetFormula1(c.text); }), c.message)
        << c.message;
    if (c.message != support::kNothingRaised) {
      EXPECT_EQ(format.Condition1().Formula1(), u"10");
    }
  }
}

TEST(DataValidations, OlderBooksTakeNoValidations) {
  TXLSWorkbook book;
  // The version is set before the call, as Add is what checks it.
  book.SetVersion(TExcelVersion::xvExcel50);
  EXPECT_EQ(support::MessageOf([&] { book.Sheets()[0].Validations().Add(); }),
            "Data validations can only be added to Excel 97 workbooks");
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

TEST(DataValidations, CorpusValidationsRebuiltFromTheirFieldsAreTheRecordsRead) {
  const std::filesystem::path books = std::filesystem::path(KANBAN_TEST_DATA) / "reader" / "xlrd";
  int seen = 0;
  for (const char* name : {"poi__33082.xls", "poi__39634.xls", "poi__42464-ExpPtg-ok.xls",
                           "poi__27933.xls", "poi__44201.xls", "poi__50939.xls",
                           "poi__external_image.xls"}) {
    std::ifstream in(books / name, std::ios::binary);
    // The braces keep this from being parsed as a function declaration; the vector is still built
    // from the iterator pair.
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    TXLSWorkbook book;
    support::ReadMemory(book, file);
    const std::vector<Rec> before = Written(book);
    for (int s = 0; s < book.Sheets().Count(); ++s) {
      TDataValidations& list = book.Sheets()[s].Validations();
      // Giving each validation the options it already has sends it through a setter without
      // changing its meaning, so the records written next must equal those written before.
      for (int i = 0; i < list.Count(); ++i, ++seen) list.GetItem(i).SetOptions(list.GetItem(i).Options());
    }
    // Compared as hex lines so that a failure shows which bytes differ.
    EXPECT_EQ(support::RecordLines(Written(book)), support::RecordLines(before)) << name;
  }
  // Guards against passing on books whose validation lists came up empty.
  EXPECT_GT(seen, 50);
}

}  // namespace
}  // namespace xls
