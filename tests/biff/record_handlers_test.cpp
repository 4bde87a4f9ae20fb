// The reader's record handlers on small hand-made workbooks: one globals
// sub-stream (fonts, formats, the sheet list) and one worksheet whose records
// each case supplies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "biff/RecordHandlers2.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "tests/support/HandmadeBooks.h"
#include "workbook/Cell2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/NumberFormats2.h"
#include "workbook/SheetData2.h"
#include "workbook/SheetSettings2.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::Bof;
using support::BookRecords;
using support::BoundSheet;
using support::Bytes;
using support::Cell;
using support::Document;
using support::FontRecord;
using support::kB5;
using support::kB8;
using support::Rec;
using support::XFRecord;
using B = support::Fields;

// Turns lists of hand-written records into a whole book in memory, reads it through the public
// load, and asks the resulting model what came of them. Cases go through Load or LoadError into
// one book, and the small helpers then look at its first sheet: text, cell type, record ids,
// number of cells. Later tests also save the book and take its records apart again, so that both
// reading and writing are checked at the level of single records. Helpers that build a record body
// take row before column, while those that query a sheet take column before row; mixing them up
// swaps the cell's coordinates.
class Handlers : public ::testing::Test {
 protected:
  // The sheet's records come first in the argument list, but BookRecords puts the globals in front
  // of them in the stream. The raw stream is a local and is gone on return, so what a test asks of
  // the book afterwards must have been taken in during the read.
  void Load(TExcelVersion v, const std::vector<Rec>& sheet, const std::vector<Rec>& globals = {}) {
    MemoryRawStream in(Document(v, BookRecords(v, globals, sheet)));
    book.LoadFromStream(&in);
  }
  // The message of the read's failure ("" when it succeeds), without the
  // loop's prefix.
  std::string LoadError(TExcelVersion v, const std::vector<Rec>& sheet,
                        const std::vector<Rec>& globals = {}) {
    // Only the reader's own Exception is turned into text. Another exception type passes through
    // and fails the test, so a crash of a different kind can't pass for the expected error.
    try {
      Load(v, sheet, globals);
    } catch (const Exception& e) {
      std::string m = e.what();
      // The loop's prefix ends in a carriage return, so the text behind the first one is the
      // handler's own message. A message without one is returned whole, not cut to nothing.
      const auto cr = m.find('\r');
      return cr == std::string::npos ? m : m.substr(cr + 1);
    }
    // An empty result makes a search for a non-empty expected text fail, so a read that wrongly
    // succeeds is reported too.
    return "";
  }
  TSheet& Sheet() { return book.Sheets()[0]; }
  std::string Text(int col, int row) { return Utf16ToUtf8(Sheet().GetAsString(col, row)); }
  // A place without a cell gives 0xFF, which no case expects, so a cell that wasn't made shows as
  // a type mismatch instead of a null dereference.
  std::uint8_t Type(int col, int row) {
    TCell* c = Sheet().GetCell(col, row);
    return c ? c->CellType() : 0xFF;
  }
  // The ids come in the order in which the sheet holds its records. Besides ids from the file they
  // include IR_ values, which mark the place of data that has moved into the model, such as the
  // cells.
  std::vector<std::uint16_t> SheetIds() { return Sheet().Records().Ids(); }
  // Lets a test notice cells that it didn't ask for; checking the expected positions alone would
  // miss them.
  int CellCount() {
    int n = 0;
    // The iterator's position is kept in the cell collection, so a walk has to begin with a reset,
    // or it would go on from where an earlier one stopped.
    Sheet().Cells().ResetIterator();
    while (Sheet().Cells().Next() != nullptr) ++n;
    return n;
  }

  // The test framework makes a new fixture for each test, so no book carries over between tests.
  // Within one test a second Load reads into the same object, which the damaged-record test uses
  // on purpose.
  TXLSWorkbook book;
};

// --- Cells ---------------------------------------------------------------

struct CellCase {
  // Names the case in every failure message, as all the cases share one test body.
  const char* what;
  TExcelVersion version;
  // Only the worksheet's own records between its BOF and EOF; the builder adds those two and the
  // globals.
  std::vector<Rec> records;
  // Expected cells: column, row, cell type, text.
  std::vector<std::tuple<int, int, std::uint8_t, std::string>> cells;
};

// The parameter comes in through WithParamInterface because Handlers already derives from Test;
// TestWithParam would bring in a second Test base.
class CellRecords : public Handlers, public ::testing::WithParamInterface<CellCase> {};

TEST_P(CellRecords, GiveTheirCells) {
  const CellCase& c = GetParam();
  // Stops at once if the read throws, since the checks below would then query a half-read book.
  ASSERT_NO_THROW(Load(c.version, c.records)) << c.what;
  // The list of expected cells is complete, so one cell too many fails here even when all the
  // listed ones are right.
  EXPECT_EQ(CellCount(), static_cast<int>(c.cells.size())) << c.what;
  for (const auto& [col, row, type, text] : c.cells) {
    EXPECT_EQ(Type(col, row), type) << c.what << " at " << col << "," << row;
    EXPECT_EQ(Text(col, row), text) << c.what << " at " << col << "," << row;
  }
}

// An RK value has 30 bits for either an integer or the top of a double, optionally divided by 100,
// so callers must pass numbers that fit. The ones used here, such as 1.5, 12.5, -3 and 100, come
// through without loss.
std::uint32_t RK(double v) {
  std::uint32_t rk = 0;
  DoubleToRK(v, rk);
  return rk;
}

// FORMULA body: cell, 8 result bytes, options, chn, cce, tokens (+ extra).
Bytes Formula(int row, int col, const Bytes& result, int options, const Bytes& tokens,
              const Bytes& extra = {}, int cce = -1) {
  // The fixed part is 22 bytes: 6 for the cell, 8 for the result, 2 for the options at offset 14,
  // 4 for chn and 2 for cce. A negative cce means the true token length; another value is written
  // as given, so a case can announce 500 bytes and supply 3. The extra bytes are never counted in
  // cce.
  return B()
      .bytes(Cell(row, col, 15))
      .bytes(result)
      .u16(options)
      .u32(0)
      .u16(cce < 0 ? static_cast<int>(tokens.size()) : cce)
      .bytes(tokens)
      .bytes(extra);
}
// A numeric result is the plain 8-byte double, filling the whole result field.
Bytes NumberResult(double v) { return B().f64(v); }
// A result that isn't a number has 0xFFFF in its last two bytes, its kind in the first and its
// value in the third. The kinds used are 0 for a string that follows in a STRING record, 1 for a
// boolean, 2 for an error code and 3 for an empty string.
Bytes OtherResult(int type, int value) {
  return B().u8(type).u8(0).u8(value).bytes({0, 0, 0, 0xFF, 0xFF});
}
// Token 0x1E carries a 16-bit integer, low byte first, so these three bytes are a complete
// formula.
const Bytes kTokInt7{0x1E, 7, 0};  // =7

// Cells of MULBLANK and MULRK are counted from the record's size: 12 bytes give (12 - 6) / 2 = 3
// blanks, 18 bytes give (18 - 6) / 6 = 2 numbers. In the mid-character cases the low byte 0x00
// ends one record and 0x4E opens the next, which together make U+4E00. In the LABEL whose piece
// starts with 0, two UTF-16 characters need 4 bytes and 1 has been read; the CONTINUE's 3 bytes
// fit exactly only if its first byte is text and not an option byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellRecords,
    ::testing::Values(
        CellCase{"BLANK", kB8, {{0x0201, Cell(2, 1, 15)}}, {{1, 2, kCellTypeBlank, ""}}},
        CellCase{
            "MULBLANK",
            kB8,
            {{0x00BE, B().u16(0).u16(3).u16(15).u16(15).u16(15).u16(5)}},
            {{3, 0, kCellTypeBlank, ""}, {4, 0, kCellTypeBlank, ""}, {5, 0, kCellTypeBlank, ""}}},
        CellCase{"NUMBER",
                 kB8,
                 {{0x0203, B().bytes(Cell(0, 0, 15)).f64(2.5)}},
                 {{0, 0, kCellTypeFloat, "2.5"}}},
        CellCase{"RK",
                 kB8,
                 {{0x027E, B().bytes(Cell(1, 0, 15)).u32(RK(-3))}},
                 {{0, 1, kCellTypeFloat, "-3"}}},
        CellCase{"MULRK of 18 bytes: two cells",
                 kB8,
                 {{0x00BD, B().u16(4).u16(6).u16(15).u32(RK(1.5)).u16(15).u32(RK(100)).u16(7)}},
                 {{6, 4, kCellTypeFloat, "1.5"}, {7, 4, kCellTypeFloat, "100"}}},
        CellCase{"LABEL BIFF8 8-bit is Latin-1",
                 kB8,
                 {{0x0204, B().bytes(Cell(0, 0, 15)).u16(4).u8(0).str8("Caf\xE9")}},
                 {{0, 0, kCellTypeString, "Caf\xC3\xA9"}}},
        CellCase{"LABEL BIFF8 UTF-16: 3 characters from 6 bytes",
                 kB8,
                 {{0x0204, B().bytes(Cell(0, 0, 15)).u16(3).u8(1).wide(u"\u751F\u4EA7A")}},
                 {{0, 0, kCellTypeString,
                   "\xE7\x94\x9F\xE4\xBA\xA7"
                   "A"}}},
        CellCase{"LABEL BIFF5 whose first byte is 1 stays 8-bit",
                 kB5,
                 {{0x0204, B().bytes(Cell(0, 0, 15)).u16(2).bytes({0x01, 'x'})}},
                 {{0, 0, kCellTypeString, "\x01x"}}},
        CellCase{"LABEL empty",
                 kB8,
                 {{0x0204, B().bytes(Cell(0, 0, 15)).u16(0)}},
                 {{0, 0, kCellTypeString, ""}}},
        CellCase{"RSTRING BIFF8 drops its runs",
                 kB8,
                 {{0x00D6, B().bytes(Cell(0, 0, 15)).u16(2).u8(0).str8("ab").u16(1).u32(0)}},
                 {{0, 0, kCellTypeString, "ab"}}},
        CellCase{"RSTRING BIFF5",
                 kB5,
                 {{0x00D6, B().bytes(Cell(0, 0, 15)).u16(2).str8("ab").u8(1).u16(0)}},
                 {{0, 0, kCellTypeString, "ab"}}},
        // A text longer than its record goes on in CONTINUE records: each piece
        // with an option byte of its own, or cut wherever the record ended
        // (mid-character too) with none; the form read is the one whose bytes
        // end where the record does. The NUMBER first sends the rest down the
        // cell run's path.
        CellCase{"LABEL continued behind an option byte that turns 8-bit",
                 kB8,
                 {{0x0203, B().bytes(Cell(1, 0, 15)).f64(1)},
                  {0x0204, B().bytes(Cell(0, 0, 15)).u16(4).u8(1).wide(u"ab")},
                  {0x003C, B().u8(0).str8("cd")}},
                 {{0, 1, kCellTypeFloat, "1"}, {0, 0, kCellTypeString, "abcd"}}},
        CellCase{"LABEL continued with no option byte, whose piece starts with a 0 byte",
                 kB8,
                 {{0x0203, B().bytes(Cell(1, 0, 15)).f64(1)},
                  {0x0204, B().bytes(Cell(0, 0, 15)).u16(2).u8(1).u8('a')},
                  {0x003C, B().u8(0).u8('b').u8(0)}},
                 {{0, 1, kCellTypeFloat, "1"}, {0, 0, kCellTypeString, "ab"}}},
        CellCase{"RSTRING continued mid-character, then its runs",
                 kB8,
                 {{0x00D6, B().bytes(Cell(0, 0, 15)).u16(3).u8(1).u16('A').u8(0x00)},
                  {0x003C, B().u8(0x4E).u16('C').u16(1).u32(0)}},
                 {{0, 0, kCellTypeString,
                   "A\xE4\xB8\x80"
                   "C"}}},
        CellCase{"RSTRING continued behind an option byte, then its runs",
                 kB8,
                 {{0x00D6, B().bytes(Cell(0, 0, 15)).u16(4).u8(0).str8("ab")},
                  {0x003C, B().u8(1).wide(u"cd").u16(1).u32(0)}},
                 {{0, 0, kCellTypeString, "abcd"}}},
        CellCase{"LABEL BIFF5 whose bytes go on in a CONTINUE",
                 kB5,
                 {{0x0203, B().bytes(Cell(1, 0, 15)).f64(1)},
                  {0x0204, B().bytes(Cell(0, 0, 15)).u16(5).str8("abc")},
                  {0x003C, B().str8("de")}},
                 {{0, 1, kCellTypeFloat, "1"}, {0, 0, kCellTypeString, "abcde"}}},
        CellCase{"RSTRING BIFF5 whose bytes go on in a CONTINUE, then its runs",
                 kB5,
                 {{0x00D6, B().bytes(Cell(0, 0, 15)).u16(4).str8("ab")},
                  {0x003C, B().str8("cd").u8(1).u16(0)}},
                 {{0, 0, kCellTypeString, "abcd"}}},
        CellCase{"FORMULA string whose STRING goes on mid-character",
                 kB8,
                 {{0x0006, Formula(0, 0, OtherResult(0, 0), 0, kTokInt7)},
                  {0x0207, B().u16(3).u8(1).u16('A').u8(0x00)},
                  {0x003C, B().u8(0x4E).u16('C')}},
                 {{0, 0, kCellTypeStringFormula,
                   "A\xE4\xB8\x80"
                   "C"}}},
        CellCase{"BOOLERR boolean and error",
                 kB8,
                 {{0x0205, B().bytes(Cell(0, 0, 15)).u8(1).u8(0)},
                  {0x0205, B().bytes(Cell(0, 1, 15)).u8(0x07).u8(1)}},
                 {{0, 0, kCellTypeBoolean, "TRUE"}, {1, 0, kCellTypeError, "#DIV/0!"}}},
        CellCase{"FORMULA number",
                 kB8,
                 {{0x0006, Formula(0, 0, NumberResult(7), 0, kTokInt7)}},
                 {{0, 0, kCellTypeNumberFormula, "7"}}},
        CellCase{"FORMULA string with STRING",
                 kB8,
                 {{0x0006, Formula(0, 0, OtherResult(0, 0), 0, kTokInt7)},
                  {0x0207, B().u16(2).u8(1).wide(u"\u00E9\u4E00")}},
                 {{0, 0, kCellTypeStringFormula, "\xC3\xA9\xE4\xB8\x80"}}},
        CellCase{"FORMULA string without STRING keeps its cell",
                 kB8,
                 {{0x0006, Formula(0, 0, OtherResult(0, 0), 0, kTokInt7)},
                  {0x0203, B().bytes(Cell(1, 0, 15)).f64(1)}},
                 {{0, 0, kCellTypeStringFormula, ""}, {0, 1, kCellTypeFloat, "1"}}},
        CellCase{"FORMULA boolean, error, empty string",
                 kB8,
                 {{0x0006, Formula(0, 0, OtherResult(1, 1), 0, kTokInt7)},
                  {0x0006, Formula(1, 0, OtherResult(2, 0x2A), 0, kTokInt7)},
                  {0x0006, Formula(2, 0, OtherResult(3, 0), 0, kTokInt7)}},
                 {{0, 0, kCellTypeBooleanFormula, "TRUE"},
                  {0, 1, kCellTypeErrorFormula, "#N/A"},
                  {0, 2, kCellTypeStringFormula, ""}}},
        CellCase{"FORMULA number without tokens makes no cell",
                 kB8,
                 {{0x0006, Formula(0, 0, NumberResult(1), 0, {})}},
                 {}},
        CellCase{"FORMULA BIFF5 string with 8-bit STRING",
                 kB5,
                 {{0x0006, Formula(0, 0, OtherResult(0, 0), 0, kTokInt7)},
                  {0x0207, B().u16(3).str8("abc")}},
                 {{0, 0, kCellTypeStringFormula, "abc"}}},
        CellCase{"array formula with its ARRAY",
                 kB8,
                 {{0x0006, Formula(0, 0, NumberResult(6), 0, {0x01, 0, 0, 0, 0})},
                  {0x0221, B().u16(0).u16(0).u8(0).u8(0).u16(0).u32(0).u16(3).bytes(kTokInt7)}},
                 {{0, 0, kCellTypeArrayFormula, "6"}}}));

// The STRING holds the first 200 characters as 8-bit text, and the CONTINUE the other 100 as
// UTF-16 behind its own option byte. The count of 300 in the STRING covers both pieces, so the
// reader has to change form halfway.
TEST_F(Handlers, LongStringResultGoesOnInContinueRecords) {
  std::u16string text(300, u'x');
  // The last character doesn't fit in 8 bits. It shows that the second piece was really read as
  // UTF-16 and right up to its end.
  text[299] = u'\u4E00';
  Load(kB8, {{0x0006, Formula(0, 0, OtherResult(0, 0), 0, kTokInt7)},
             {0x0207, B().u16(300).u8(0).str8(std::string(200, 'x'))},
             {0x003C, B().u8(1).wide(text.substr(200))}});
  EXPECT_EQ(Sheet().GetAsString(0, 0), text);
  // The two records behind the formula belong to its result and must not become cells themselves.
  EXPECT_EQ(CellCount(), 1);
}

TEST_F(Handlers, FormulaKeepsTheBytesBehindItsTokens) {
  // =SUM({1,2}): tArray, then the array's values behind the tokens.
  const Bytes tokens{0x60, 0, 0, 0, 0, 0, 0, 0, 0x41, 4, 0};
  // The array is one row of two values: a byte with the columns less one, a word with the rows
  // less one, then a type byte and a double for each value. That is 1 + 2 + 9 + 9 = 21 bytes. The
  // record's cce says 11, the tokens alone, so these 21 are found only from the record's size.
  const Bytes extra = B().u8(1).u16(0).u8(1).f64(1).u8(1).f64(2);
  Load(kB8, {{0x0006, Formula(0, 0, NumberResult(3), 0, tokens, extra)}});
  // A cell of another class gives null here, and the assertion below stops the test before the
  // tokens are touched.
  auto* cell = dynamic_cast<TFormulaCell*>(Sheet().GetCell(0, 0));
  ASSERT_NE(cell, nullptr);
  Bytes all = tokens;
  all.insert(all.end(), extra.begin(), extra.end());
  // Tokens() spans the tokens and the data behind them in one block; ExtraLength tells how many
  // bytes at its end are that data, here 21 of 32.
  EXPECT_EQ(Bytes(cell->Tokens().begin(), cell->Tokens().end()), all);
  EXPECT_EQ(cell->ExtraLength(), extra.size());
}

TEST_F(Handlers, SharedFormulaGivesEachCellOfItsRangeItsOwnReferences) {
  // A1:A3 = B*2, the SHRFMLA after A1's FORMULA, its data after the tokens.
  const Bytes tExp{0x01, 0, 0, 0, 0};
  // Token 0x4C is a reference relative to the cell that uses it: row offset 0, column offset 1,
  // with the two top bits of the column word marking both as relative. Then come the integer 2 and
  // the multiplication, 9 bytes in all, which is the length the SHRFMLA states.
  const Bytes shared{0x4C, 0, 0, 0x01, 0xC0, 0x1E, 2, 0, 0x05};
  // Two arbitrary bytes behind the shared tokens, outside the stated 9, to see that they reach
  // every cell of the range.
  const Bytes sharedExtra{0xAA, 0xBB};
  const Bytes shrfmla =
      B().u16(0).u16(2).u8(0).u8(0).u16(0x0300).u16(9).bytes(shared).bytes(sharedExtra);
  // A1 is read before the SHRFMLA that explains it, so its tokens have to be replaced after the
  // fact, while A2 and A3 find the range already known. A3 has a string result besides, so its
  // STRING must still be matched to it. Option 0x0008 flags a formula as shared, and the tExp
  // tokens point at row 0, column 0.
  Load(kB8, {{0x0006, Formula(0, 0, NumberResult(2), 0x0008, tExp)},
             {0x00BC, shrfmla},
             {0x0006, Formula(1, 0, NumberResult(4), 0x0008, tExp)},
             {0x0006, Formula(2, 0, OtherResult(0, 0), 0x0008, tExp)},
             {0x0207, B().u16(1).u8(0).str8("s")},
             // Outside every range: its own token stays.
             {0x0006, Formula(5, 0, NumberResult(0), 0x0008, tExp)}});
  for (int row = 0; row < 3; ++row) {
    auto* cell = dynamic_cast<TFormulaCell*>(Sheet().GetCell(0, row));
    ASSERT_NE(cell, nullptr) << row;
    // The relative 0x4C has become an ordinary reference 0x44 holding the cell's own row. The
    // column is 0 + 1 = 1 with its relative bits kept, hence 0x01, 0xC0 in all three rows. For row
    // 2 this reads as B3*2.
    const Bytes expected{
        0x44, static_cast<std::uint8_t>(row), 0, 0x01, 0xC0, 0x1E, 2, 0, 0x05, 0xAA, 0xBB};
    EXPECT_EQ(Bytes(cell->Tokens().begin(), cell->Tokens().end()), expected) << row;
    // The two bytes behind the tokens still count as extra data after the conversion, not as
    // tokens.
    EXPECT_EQ(cell->ExtraLength(), 2u);
  }
  EXPECT_EQ(Text(0, 2), "s");
  // Row 5 carries the shared flag but lies outside rows 0 to 2. With no range to resolve it, the
  // cell keeps its 5-byte pointer token and the read doesn't fail.
  auto* outside = dynamic_cast<TFormulaCell*>(Sheet().GetCell(0, 5));
  ASSERT_NE(outside, nullptr);
  EXPECT_EQ(Bytes(outside->Tokens().begin(), outside->Tokens().end()), tExp);
  // No record of the formulas is kept raw.
  for (std::uint16_t id : SheetIds()) EXPECT_TRUE(id != 0x00BC && id != 0x0207) << id;
}

TEST_F(Handlers, SharedFormulasAreForgottenAtTheSheetsEnd) {
  // The second sheet's flagged formula finds no range of the first sheet.
  const Bytes tExp{0x01, 0, 0, 0, 0};
  // The range covers rows 0 to 9 of column 0. The second sheet's formula in row 1 would fall
  // inside it, so a range left over from the first sheet would be noticed.
  const Bytes shrfmla = B().u16(0).u16(9).u8(0).u8(0).u16(0).u16(3).bytes(kTokInt7);
  // BookRecords makes one worksheet only. The second is announced by an additional BOUNDSHEET in
  // the globals, and its BOF, formula and EOF are appended by hand in the same order as the sheet
  // list.
  std::vector<Rec> recs =
      BookRecords(kB8, {{0x0085, BoundSheet(kB8, "Two")}},
                  {{0x0006, Formula(0, 0, NumberResult(7), 8, tExp)}, {0x00BC, shrfmla}});
  recs.push_back({0x0809, Bof(kB8, 0x0010)});
  recs.push_back({0x0006, Formula(1, 0, NumberResult(7), 8, tExp)});
  recs.push_back({0x000A, {}});
  MemoryRawStream in(Document(kB8, recs));
  book.LoadFromStream(&in);
  auto* first = dynamic_cast<TFormulaCell*>(book.Sheets()[0].GetCell(0, 0));
  auto* second = dynamic_cast<TFormulaCell*>(book.Sheets()[1].GetCell(0, 1));
  ASSERT_TRUE(first && second);
  // The first sheet's formula took the shared tokens, which proves that the range was in force
  // before the sheet ended.
  EXPECT_EQ(Bytes(first->Tokens().begin(), first->Tokens().end()), kTokInt7);
  EXPECT_EQ(Bytes(second->Tokens().begin(), second->Tokens().end()), tExp);
}

// The records of the written book's worksheet, from its BOF to its EOF.
std::vector<Rec> WrittenSheetRecords(TXLSWorkbook& book) {
  // The book is saved and its records are read back through the bare record stream, without a
  // second workbook, so the test sees what was written and not what a reader makes of it.
  MemoryRawStream out;
  book.SaveToStream(&out);
  TXLSStream stream;
  stream.SetSourceBytes(out.Bytes());
  // EXPECT is used because ASSERT returns without a value, which doesn't compile in a function
  // that returns a vector.
  EXPECT_EQ(stream.OpenRead(""), kB8);
  std::vector<Rec> recs;
  // 8224 bytes is the largest data size of a BIFF8 record, so one buffer serves for all of them.
  // It still holds bytes of earlier records, which is why only the first Length bytes are copied
  // out below.
  std::vector<std::uint8_t> data(8224);
  TRecordHeader h;
  // Counts sub-streams: the first BOF opens the globals, the second the first worksheet. Records
  // are collected from that second BOF on, the BOF itself included.
  int bofs = 0;
  // A full header is 4 bytes; a smaller result means that the stream has ended.
  while (stream.ReadHeader(h) == 4) {
    stream.ReadData(h, data.data(), h.Length);
    if (h.Id == 0x0809) ++bofs;
    if (bofs == 2) recs.push_back({h.Id, Bytes(data.begin(), data.begin() + h.Length)});
    // Checks the count as well, since the globals end with the same record id and would otherwise
    // stop the loop before the sheet.
    if (bofs == 2 && h.Id == 0x000A) break;
  }
  return recs;
}

// The FORMULA, SHRFMLA and ARRAY records of the written book's worksheet.
std::vector<Rec> WrittenFormulaRecords(TXLSWorkbook& book) {
  // The writer gives SHRFMLA the id 0x04BC, so that is the one looked for, although some cases
  // read it as 0x00BC. STRING records are filtered out too. The order of the rest stays as
  // written, and the callers index into it.
  std::vector<Rec> recs = WrittenSheetRecords(book);
  std::erase_if(recs,
                [](const Rec& r) { return r.Id != 0x0006 && r.Id != 0x04BC && r.Id != 0x0221; });
  return recs;
}

TEST_F(Handlers, FormulaRecordsAndTheirSharedFormulaAreWrittenBackAsRead) {
  // A1:A3 = B*2 shared (options with the shared flag, odd reserved bytes and
  // result bytes), then a string formula with its STRING, then an array
  // formula.
  const Bytes tExp{0x01, 0, 0, 0, 0};
  const Bytes shrfmla = B().u16(0).u16(2).u8(0).u8(0).u16(0x0300).u16(9).bytes(
      {0x4C, 0, 0, 0x01, 0xC0, 0x1E, 2, 0, 0x05});
  // Works like Formula above for column 0, but lets the case fill the 4 reserved bytes. The return
  // type is spelled out so that the builder is converted to plain bytes.
  const auto formula = [](int row, const Bytes& result, int options, std::uint32_t reserved,
                          const Bytes& tokens) -> Bytes {
    return B()
        .bytes(Cell(row, 0, 15))
        .bytes(result)
        .u16(options)
        .u32(reserved)
        .u16(static_cast<int>(tokens.size()))
        .bytes(tokens);
  };
  // Covers the single cell in row 4, column 0, the one that the pointer token of the last FORMULA
  // names.
  const Bytes array = B().u16(4).u16(4).u8(0).u8(0).u16(0).u32(0).u16(3).bytes(kTokInt7);
  // Each FORMULA carries something that a writer building it from the model would lose: reserved
  // bytes such as 0xDEADBEEF, further option bits in 0x000B, or sevens in the unused result bytes
  // of row 2. Byte equality after saving therefore shows that these were kept.
  const std::vector<Rec> records{
      {0x0006, formula(0, NumberResult(2), 0x000B, 0xDEADBEEF, tExp)},
      {0x04BC, shrfmla},
      {0x0006, formula(1, NumberResult(4), 0x0008, 0, tExp)},
      {0x0006, formula(2, B().bytes({0, 7, 0, 7, 7, 7, 0xFF, 0xFF}), 0x0008, 0, tExp)},
      {0x0207, B().u16(1).u8(0).str8("s")},
      {0x0006, formula(3, OtherResult(1, 1), 0x0001, 0x12345678, kTokInt7)},
      {0x0006, formula(4, NumberResult(7), 0x0000, 0, {0x01, 4, 0, 0, 0})},
      {0x0221, array}};
  Load(kB8, records);
  // With this set, a cell's text is its formula. B3*2 in the third row shows that the cell
  // resolves its own references even though it is to be written as shared.
  book.ShowFormulas = true;
  EXPECT_EQ(Text(0, 2), "B3*2");
  std::vector<Rec> expected = records;
  expected.erase(expected.begin() + 4);  // the STRING is made anew
  const auto written = WrittenFormulaRecords(book);
  // Seven records are left once the STRING is taken out. The size must match before the loop
  // indexes both lists.
  ASSERT_EQ(written.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(written[i].Id, expected[i].Id) << i;
    EXPECT_EQ(written[i].Data, expected[i].Data) << i;
  }

  // A copy of a shared cell, stored over it, is a formula of its own, with
  // the calculation flags of the original (none but the shared bit here).
  Sheet().Cells().Insert(CheckedCellKey(0, 2), Sheet().GetCell(0, 2)->Clone());
  const auto withCopy = WrittenFormulaRecords(book);
  ASSERT_EQ(withCopy.size(), expected.size());
  // Index 3 is the row 2 formula, behind A1, the SHRFMLA and A2. Its shared bit is gone, its
  // tokens are written out with its own row, and the result bytes are the regular string form
  // instead of the odd ones read from the file.
  EXPECT_EQ(withCopy[3].Data,
            formula(2, OtherResult(0, 0), 0x0000, 0, {0x44, 2, 0, 0x01, 0xC0, 0x1E, 2, 0, 0x05}));

  // Without the cell the others point at, they are written as their own
  // formulas, no longer shared.
  Sheet().SetAsFloat(0, 0, 1);
  const auto plain = WrittenFormulaRecords(book);
  ASSERT_EQ(plain.size(), expected.size() - 2);
  // A2 is now first in the list. It has lost the shared flag and gained full tokens with row 1; a
  // pointer left in place would lead to a cell without a formula.
  EXPECT_EQ(plain[0].Data,
            formula(1, NumberResult(4), 0x0000, 0, {0x44, 1, 0, 0x01, 0xC0, 0x1E, 2, 0, 0x05}));
  // The clone was independent already, so losing the anchor changes nothing in its record.
  EXPECT_EQ(plain[1].Data, withCopy[3].Data);
}

TEST_F(Handlers, LabelSSTCountsAUseOfItsString) {
  // The table states two uses in total and two strings, then holds "one" at index 0 and "two" at
  // index 1.
  const Bytes sst = B().u32(2).u32(2).u16(3).u8(0).str8("one").u16(3).u8(0).str8("two");
  Load(kB8,
       {{0x00FD, B().bytes(Cell(0, 0, 15)).u32(1)}, {0x00FD, B().bytes(Cell(1, 0, 15)).u32(1)}},
       {{0x00FC, sst}});
  EXPECT_EQ(Text(0, 0), "two");
  auto* cell = dynamic_cast<TStringCell*>(Sheet().GetCell(0, 0));
  ASSERT_NE(cell, nullptr);
  // Both cells name index 1, so its entry has two users and the other string none. The counts thus
  // come from the cells read and not from the total in the table's header.
  EXPECT_EQ(cell->Entry().RefCount(), 2);
  EXPECT_EQ(book.Sheets().SST().GetEntry(0).RefCount(), 0);
}

TEST_F(Handlers, CellsArePlacedAfterTheSheetDefaultsBeforeThem) {
  // The middle record is the only cell. It must leave the record list and be represented by the
  // IR_CELLS marker at its place, between the record before it and the one after it.
  Load(kB8, {{0x0200, Bytes(14, 0)}, {0x0203, B().bytes(Cell(0, 0, 15)).f64(1)}, {0x00EF, {1, 0}}});
  const auto ids = SheetIds();
  // An id that isn't in the list gives the list's length. On the left of a less-than check this
  // can't pass, so a missing marker fails the test.
  const auto at = [&](std::uint16_t id) {
    return std::find(ids.begin(), ids.end(), id) - ids.begin();
  };
  EXPECT_LT(at(0x0200), at(IR_CELLS));
  EXPECT_LT(at(IR_CELLS), at(0x00EF));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0203), 0);
}

// A plain BIFF4 worksheet file: fonts and plain XF records, then cells.
Bytes Plain4(const std::vector<Rec>& cells) {
  // A BIFF4 worksheet is a bare run of records with no compound document around it and no globals
  // before it, so the fonts and formats stand in the sheet's own stream.
  B b;
  // Writes the 4-byte header of id and size, then the data, and appends it to the buffer captured
  // by reference.
  auto rec = [&b](std::uint16_t id, const Bytes& data) {
    b.u16(id).u16(static_cast<int>(data.size())).bytes(data);
  };
  rec(0x0409, B().u16(0).u16(0x0010).u16(0));
  // Height 200 is in twentieths of a point, so 10 points. Option bit 1 means bold, which the test
  // checks because this older form has no separate weight field.
  rec(0x0231, B().u16(200).u16(1).u16(8).u8(5).str8("Arial"));
  // Sixteen formats make index 15, which the cells use, a valid one.
  for (int i = 0; i < 16; ++i) rec(0x0443, Bytes(12, 0));
  for (const Rec& r : cells) rec(r.Id, r.Data);
  rec(0x000A, {});
  return b;
}

Bytes Formula4(int row, const Bytes& result, const Bytes& tokens) {
  // The BIFF4 body has no 4-byte chn field, so the tokens start at byte 18 instead of 22. Reading
  // it with the later layout would take token bytes for the length.
  return B()
      .bytes(Cell(row, 0, 15))
      .bytes(result)
      .u16(0)
      .u16(static_cast<int>(tokens.size()))
      .bytes(tokens);
}

TEST_F(Handlers, Biff4FormulasAndFormats) {
  // FORMULA has the id 0x0406 in this version, and the STRING behind the second one is a count and
  // 8-bit text without an option byte. It must be joined to that formula and not to the boolean
  // one that follows.
  MemoryRawStream in(Plain4({{0x0406, Formula4(0, NumberResult(7), kTokInt7)},
                             {0x0406, Formula4(1, OtherResult(0, 0), kTokInt7)},
                             {0x0207, B().u16(2).str8("hi")},
                             {0x0406, Formula4(2, OtherResult(1, 0), kTokInt7)}}));
  book.LoadFromStream(&in);
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel40);
  // Exactly the sixteen formats of the file, so none is added or dropped on the way in.
  EXPECT_EQ(book.XFTable().Count(), 16);
  ASSERT_GE(book.Fonts().Count(), 1);
  EXPECT_TRUE(book.Fonts().GetItem(0).Style().Has(TXFontStyle::xfsBold));
  EXPECT_EQ(Type(0, 0), kCellTypeNumberFormula);
  EXPECT_EQ(Text(0, 0), "7");
  EXPECT_EQ(Type(0, 1), kCellTypeStringFormula);
  EXPECT_EQ(Text(0, 1), "hi");
  EXPECT_EQ(Type(0, 2), kCellTypeBooleanFormula);
  EXPECT_EQ(Text(0, 2), "FALSE");
}

// --- Hostile records ------------------------------------------------------

struct BadCase {
  const char* what;
  std::vector<Rec> records;
  std::string error;  // a part of the message
};

class HostileRecords : public Handlers, public ::testing::WithParamInterface<BadCase> {};

TEST_P(HostileRecords, RaiseAClearError) {
  const BadCase& c = GetParam();
  // These records belong to families the read can't do without, so the whole load has to fail, in
  // contrast to the damaged optional records further down.
  const std::string error = LoadError(kB8, c.records);
  EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
}

// The column cases start inside the sheet and run over its edge: 255 with two numbers reaches 256,
// 254 with three blanks does too. The index 0x80000000 is negative as a signed 32-bit number, so
// its message must show 2147483648 for the check to be an unsigned one. "Unxepected" is how the
// reader spells that message, and the text has to match it.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileRecords,
    ::testing::Values(
        BadCase{"MULRK past column 255",
                {{0x00BD, B().u16(0).u16(255).u16(15).u32(RK(1)).u16(15).u32(RK(2)).u16(256)}},
                "past the last column 255"},
        BadCase{"MULBLANK past column 255",
                {{0x00BE, B().u16(0).u16(254).u16(15).u16(15).u16(15).u16(256)}},
                "past the last column 255"},
        BadCase{"LABEL count past its data",
                {{0x0204, B().bytes(Cell(0, 0, 15)).u16(60000).u8(1).str8("ab")}},
                "Unexpected end of data"},
        BadCase{"NUMBER cut short",
                {{0x0203, B().bytes(Cell(0, 0, 15)).u32(0)}},
                "Unexpected end of data"},
        BadCase{"FORMULA token length past its data",
                {{0x0006, Formula(0, 0, NumberResult(1), 0, kTokInt7, {}, 500)}},
                "Unexpected end of data"},
        BadCase{"STRING count past its data",
                {{0x0006, Formula(0, 0, OtherResult(0, 0), 0, kTokInt7)},
                 {0x0207, B().u16(9000).u8(0).str8("abc")}},
                "Record 0207"},
        BadCase{"SHRFMLA where a string result's STRING belongs",
                {{0x0006, Formula(0, 0, OtherResult(0, 0), 0, kTokInt7)},
                 {0x00BC, B().u16(0).u16(0).u8(0).u8(0).u16(0).u16(3).bytes(kTokInt7)}},
                "Unxepected SHRFMLA"},
        BadCase{"shared tokens it cannot walk",
                {{0x0006, Formula(0, 0, NumberResult(1), 8, {0x01, 0, 0, 0, 0})},
                 {0x00BC, B().u16(0).u16(0).u8(0).u8(0).u16(0).u16(1).u8(0x18)}},
                "Unknown ptg[18] in Shared Formula"},
        BadCase{
            "LABELSST index outside the table", {{0x00FD, B().bytes(Cell(0, 0, 15)).u32(5)}}, "5"},
        BadCase{"LABELSST index past the signed range",
                {{0x00FD, B().bytes(Cell(0, 0, 15)).u32(0x80000000u)}},
                "SST index 2147483648 outside the table of"},
        BadCase{"PANE cut short", {{0x0041, B().u16(1).u16(1)}}, "Unexpected end of data"},
        BadCase{"HEADER count past its data",
                {{0x0014, B().u16(200).u8(0).str8("ab")}},
                "Unexpected end of data"}));

// --- Damaged optional records ------------------------------------------------

// An optional family's record that its handler refuses is kept as read and
// logged; the read goes on and the cells around it load.
class DamagedOptionalRecords : public Handlers, public ::testing::WithParamInterface<BadCase> {};

TEST_P(DamagedOptionalRecords, AreLoggedAndKeptWhileTheCellsLoad) {
  const BadCase& c = GetParam();
  // The case supplies the bad record alone. The test sets it between two cells, with a CONTINUE
  // behind it that belongs to it.
  const Rec& damaged = c.records[0];
  Load(kB8, {{0x0203, B().bytes(Cell(0, 0, 15)).f64(1)},
             damaged,
             {0x003C, {7, 7}},
             {0x0203, B().bytes(Cell(1, 0, 15)).f64(2)}});
  // The first cell shows that nothing read earlier was lost, the second that the reader found its
  // place again behind the bad record and its CONTINUE.
  EXPECT_EQ(Text(0, 0), "1") << c.what;
  EXPECT_EQ(Text(0, 1), "2") << c.what;

  const auto& log = book.ReadLog().Entries();
  // One entry for the pair: the CONTINUE is kept along with its record and isn't reported by
  // itself.
  ASSERT_EQ(log.size(), 1u) << c.what;
  EXPECT_EQ(log[0].Id, damaged.Id);
  EXPECT_NE(log[0].Reason.find(c.error), std::string::npos) << c.what << ": " << log[0].Reason;
  // The text takes 45 characters plus the digits of the record number and the closing zero, so 48
  // bytes hold a number of up to two digits. A book with a hundred records or more before the bad
  // one needs a larger buffer, or snprintf cuts the text.
  char head[48];
  std::snprintf(head, sizeof head, "Record # %d, %.4X Offs: %.8X kept as read: ",
                static_cast<int>(log[0].RecordNumber), damaged.Id,
                static_cast<unsigned>(log[0].Offset));
  EXPECT_EQ(log[0].Text(), head + log[0].Reason);

  // Kept byte for byte, with the CONTINUE behind it, and nothing of it in
  // the model.
  const TRecordStorageSheet& records = Sheet().Records();
  // Finds the bad record by its id. The assertion below then makes sure that there is a record
  // behind it before that one is read.
  std::size_t at = 0;
  while (at < records.Count() && records.GetRec(at).Id != damaged.Id) ++at;
  ASSERT_LT(at + 1, records.Count()) << c.what;
  EXPECT_EQ(records.GetRec(at).Data, damaged.Data);
  EXPECT_EQ(records.GetRec(at + 1).Id, 0x003C);
  // A record is taken over completely or not at all. In the case whose second area reaches column
  // 300 the first area is valid, yet the count has to be 0. A negative margin means that none was
  // set.
  EXPECT_EQ(Sheet().MergedCells().Count(), 0);
  EXPECT_EQ(Sheet().PrintSettings().HorizPagebreaks().Count(), 0u);
  EXPECT_LT(Sheet().PrintSettings().MarginLeft, 0);

  // Written back unchanged: the copy reads with the same entry.
  MemoryRawStream copy;
  // Saving leaves the stream at its end, so it is rewound before the second book reads it. The
  // same reason in the new log shows that the bad bytes were written as they were and not repaired
  // or dropped.
  book.SaveToStream(&copy);
  copy.Seek(0, 0);
  TXLSWorkbook again;
  again.LoadFromStream(&copy);
  ASSERT_EQ(again.ReadLog().Entries().size(), 1u);
  EXPECT_EQ(again.ReadLog().Entries()[0].Reason, log[0].Reason);
  EXPECT_EQ(Utf16ToUtf8(again.Sheets()[0].GetAsString(0, 1)), "2");

  // The next read starts a new log.
  Load(kB8, {{0x0203, B().bytes(Cell(0, 0, 15)).f64(1)}});
  // The entry of the earlier load is gone although the book object is the same, so the log tells
  // of the latest read only.
  EXPECT_TRUE(book.ReadLog().Empty());
}

// The announced counts exceed what is there: 3 merged areas with the 8 bytes of one, 4 breaks with
// the 6 bytes of one. The margin has 4 bytes of the 8 that its double needs.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedOptionalRecords,
    ::testing::Values(
        BadCase{"MERGEDCELLS count past its data",
                {{0x00E5, B().u16(3).u16(0).u16(1).u16(0).u16(1)}},
                "MERGEDCELLS announces 3"},
        BadCase{"merged area past column 255",
                {{0x00E5, B().u16(2).u16(0).u16(1).u16(0).u16(1).u16(0).u16(1).u16(0).u16(300)}},
                "255"},
        BadCase{"LEFTMARGIN cut short", {{0x0026, B().u32(0)}}, "Unexpected end of data"},
        BadCase{"HORIZONTALPAGEBREAKS count past its data",
                {{0x001B, B().u16(4).u16(3).u16(0).u16(255)}},
                "too few for 4 breaks"}));

TEST_F(Handlers, HostileGlobalRecordsRaiseAClearError) {
  // Damage in the globals stops the read. Examples are a format text of 50 characters with 3
  // present, a sheet name of 40 with 1 whole UTF-16 character, and an XF of 10 bytes where BIFF8
  // has 20.
  const std::vector<std::pair<Rec, std::string>> cases{
      {{0x0092, B().u16(60).u32(0)}, "PALETTE announces 60"},
      {{0x0031, B().u16(200).u16(0)}, "Unexpected end of data"},
      {{0x041E, B().u16(164).u16(50).u8(0).str8("0.0")}, "Unexpected end of data"},
      {{0x0085, B().u32(0).u8(0).u8(0).u8(40).u8(1).str8("ab")}, "Unexpected end of data"},
      {{0x00E0, Bytes(10, 0)}, "XF record too short"},
  };
  for (const auto& [rec, error] : cases) {
    // A new book for each case, so that a load which failed halfway can't influence the next one.
    TXLSWorkbook fresh;
    MemoryRawStream in(Document(kB8, BookRecords(kB8, {rec}, {})));
    try {
      fresh.LoadFromStream(&in);
      // Reached only when the load didn't throw. It records the failure without leaving the loop,
      // so the remaining cases still run.
      ADD_FAILURE() << "no error for " << rec.Id;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(error), std::string::npos) << e.what();
    }
  }
}

// --- Fonts ----------------------------------------------------------------

TEST(FontRecord, FieldsOfTheLayout) {
  // Input and expected result side by side: the raw body with the version and record id that
  // choose its layout, then the fields as the model should hold them.
  struct Case {
    const char* what;
    Bytes body;
    TExcelVersion version;
    std::uint16_t id;
    std::int32_t size20;
    TXFontStyles style;
    TExcelColor color;
    TXUnderline underline;
    TXSubSuperscript escapement;
    std::u16string name;
  };
  // In the 0x31 layout bold comes from the weight, 700 and 900 here but not 400, while the option
  // bits give italic (2) and struck out (8), together 0x000A. The BIFF4 form has no weight, so
  // 0x0005 is bold (1) plus underline (4). Colour 0x7FFF has to stay automatic and not be turned
  // into a fixed colour.
  const Case cases[] = {
      {"bold subscript accounting underline",
       B().u16(240).u16(0).u16(10).u16(700).u16(2).u8(0x21).u8(2).u8(134).u8(0).u8(5).u8(0).str8(
           "Arial"),
       kB8,
       0x31,
       240,
       {TXFontStyle::xfsBold},
       TExcelColor::xcRed,
       TXUnderline::xulSingleAccount,
       TXSubSuperscript::xssSubscript,
       u"Arial"},
      {"automatic colour kept as automatic; italic, struck out, heavy",
       B().u16(200)
           .u16(0x000A)
           .u16(0x7FFF)
           .u16(900)
           .u16(1)
           .u8(0x22)
           .u8(0)
           .u8(0)
           .u8(0)
           .u8(2)
           .u8(1)
           .wide(u"\u5B8B\u4F53"),
       kB8,
       0x31,
       200,
       {TXFontStyle::xfsItalic, TXFontStyle::xfsStrikeOut, TXFontStyle::xfsBold},
       TExcelColor::xcAutomatic,
       TXUnderline::xulDoubleAccount,
       TXSubSuperscript::xssSuperscript,
       u"\u5B8B\u4F53"},
      {"normal weight, double underline, BIFF5 name",
       B().u16(160).u16(0).u16(12).u16(400).u16(0).u8(2).u8(0).u8(0).u8(0).u8(3).str8("Ari"),
       kB5,
       0x31,
       160,
       {},
       TExcelColor::xcBlue,
       TXUnderline::xulDouble,
       TXSubSuperscript::xssNone,
       u"Ari"},
      {"BIFF4 form",
       B().u16(220).u16(0x0005).u16(9).u8(4).str8("Tahr"),
       TExcelVersion::xvExcel40,
       0x0231,
       220,
       {TXFontStyle::xfsBold},
       TExcelColor::xcWhite,
       TXUnderline::xulSingle,
       TXSubSuperscript::xssNone,
       u"Tahr"},
  };
  for (const Case& c : cases) {
    TXFont font;
    // The body parser is called directly, without a book. Code page 1252 matters only for the
    // 8-bit names, and a new font for each case keeps fields of the previous one from showing
    // through.
    ReadFontBody(c.body, c.id, c.version, 1252, font);
    EXPECT_EQ(font.Size20(), c.size20) << c.what;
    EXPECT_EQ(font.Style(), c.style) << c.what;
    EXPECT_EQ(font.Color(), c.color) << c.what;
    EXPECT_EQ(font.Underline(), c.underline) << c.what;
    EXPECT_EQ(font.SubSuperScript(), c.escapement) << c.what;
    EXPECT_EQ(font.Name(), c.name) << c.what;
  }
}

TEST_F(Handlers, FifthFontRecordIsFontFiveAndFontFourIsTheEmptyOne) {
  // Bold, 15 points and a name of its own, so that it can't be confused with the fixture's fonts
  // or with the inserted one.
  Bytes fifth =
      B().u16(300).u16(0).u16(10).u16(700).u16(0).u8(0).u8(2).u8(0).u8(0).u8(4).u8(0).str8("Five");
  Load(kB8, {}, {{0x0031, fifth}});
  // 4 fonts of the fixture, the inserted one, then the fifth record.
  ASSERT_EQ(book.Fonts().Count(), 6);
  // BIFF numbering leaves out font 4: an XF that says 5 means the fifth FONT record. With a filler
  // at position 4, the numbers in the file can be used as positions directly.
  EXPECT_EQ(book.Fonts().GetItem(4).Name(), u"Arial");
  EXPECT_EQ(book.Fonts().GetItem(4).Size20(), 200);
  EXPECT_EQ(book.Fonts().GetItem(5).Name(), u"Five");
  EXPECT_TRUE(book.Fonts().GetItem(5).Style().Has(TXFontStyle::xfsBold));
}

// --- Globals ----------------------------------------------------------------

TEST_F(Handlers, PaletteFillsTheWorkingColoursAndIsKeptAsRead) {
  B palette;
  // More colours than the 56 that a palette has room for, from index 8 to 63. The multiplier gives
  // each entry a different value, so a shift by one place would be seen.
  palette.u16(60);
  for (std::uint32_t i = 0; i < 60; ++i) palette.u32(0x010000 * i + 7);
  // Taken before the load, as it has to be compared with the value afterwards.
  const std::uint32_t automatic = WorkbookPalette()[64];
  Load(kB8, {}, {{0x0092, palette}});
  EXPECT_EQ(WorkbookPalette()[8], 7u);
  // Index 63 holds entry 63 - 8 = 55, the last one that fits. Entry 56 would land on index 64, the
  // automatic colour, which must stay as it was.
  EXPECT_EQ(WorkbookPalette()[63], 0x010000u * 55 + 7);
  EXPECT_EQ(WorkbookPalette()[64], automatic);
  bool kept = false;
  for (std::size_t i = 0; i < book.Globals().Count(); ++i) {
    const TStorageRecord& rec = book.Globals().GetRec(i);
    // The record is kept with all 60 entries, including the four that didn't go into the working
    // colours.
    if (rec.Id == 0x0092) kept = rec.Data == palette.d;
  }
  EXPECT_TRUE(kept);
  // The working palette is shared by the whole process and not owned by the book. Without the
  // reset the colours set here would still be in force in later tests.
  ResetWorkbookPalette();
}

TEST_F(Handlers, FormatsOfBothVersions) {
  // BIFF8 counts the text in a word and adds an option byte; with option 0 the byte 0xE9 is the
  // character U+00E9 whatever the code page.
  Load(kB8, {}, {{0x041E, B().u16(164).u16(4).u8(0).str8("0.0\xE9")}});
  EXPECT_EQ(book.XFTable().NumberFormats().GetById(164).Value(), u"0.0\u00E9");
  TXLSWorkbook five;
  // BIFF5 has a one-byte count and no option byte, and its text depends on the CODEPAGE record
  // that stands before it: in 1252 the byte 0x80 is the euro sign.
  MemoryRawStream in(Document(
      kB5, BookRecords(kB5, {{0x0042, B().u16(1252)}, {0x041E, B().u16(170).u8(3).str8("\x80#0")}},
                       {})));
  five.LoadFromStream(&in);
  EXPECT_EQ(five.XFTable().NumberFormats().GetById(170).Value(), u"\u20AC#0");
}

TEST_F(Handlers, CellFormatOnAFormatTheFileLeftOutStillReads) {
  Bytes xf = XFRecord(kB8);
  // Bytes 2 and 3 of an XF are its number format; only the low byte needs changing for an id below
  // 256.
  xf[2] = 56;  // a locale's built-in date format, with no FORMAT record
  Load(kB8, {}, {{0x00E0, xf}});
  // The fixture has formats 0 to 15, so the added one is item 16. It keeps the id from the file,
  // and the table has an entry for that id, so looking the format up doesn't fail.
  EXPECT_EQ(book.XFTable().GetItem(16).GetNumberFormatId(), 56);
  EXPECT_GE(book.XFTable().NumberFormats().IndexOfId(56), 0);
}

TEST_F(Handlers, Biff5TextsUseTheFileCodePage) {
  TXLSWorkbook five;
  // Both bytes lie above 0x7F, where the code page decides. Read as Latin-1, 0x80 would be a
  // control character and not the euro sign.
  std::vector<Rec> recs =
      BookRecords(kB5, {{0x0042, B().u16(1252)}},
                  {{0x0204, B().bytes(Cell(0, 0, 15)).u16(2).str8("\x80\xE9")}});
  MemoryRawStream in(Document(kB5, recs));
  five.LoadFromStream(&in);
  EXPECT_EQ(five.Sheets()[0].GetAsString(0, 0), u"\u20AC\u00E9");
  EXPECT_EQ(five.Sheets()[0].GetName(), u"Data");
}

// Writers in double-byte code pages may count a BIFF5 text in characters:
// the record's size then shows where the text ends (before RSTRING's runs).
TEST_F(Handlers, Biff5TextsCountedInCharactersOfADoubleByteCodePage) {
  TXLSWorkbook five;
  // Two characters of two bytes each in code page 932.
  const Bytes kanji = B().bytes({0x8A, 0xBF, 0x8E, 0x9A});
  // The first LABEL says 2 but has 4 bytes, all of them text because they reach the record's end.
  // The RSTRING says 3 and has 5 bytes of text, then a run count of 1 and one 2-byte run, which
  // accounts for the rest exactly. In "plain" characters and bytes are both 5, so the usual
  // reading has to go on working.
  std::vector<Rec> recs = BookRecords(
      kB5, {{0x0042, B().u16(932)}},
      {{0x0204, B().bytes(Cell(0, 0, 15)).u16(2).bytes(kanji)},
       {0x00D6, B().bytes(Cell(1, 0, 15)).u16(3).bytes(kanji).str8("a").u8(1).u8(2).u8(0)},
       {0x0204, B().bytes(Cell(2, 0, 15)).u16(5).str8("plain")}});
  MemoryRawStream in(Document(kB5, recs));
  ASSERT_NO_THROW(five.LoadFromStream(&in));
  EXPECT_EQ(five.Sheets()[0].GetAsString(0, 0), u"\u6F22\u5B57");
  EXPECT_EQ(five.Sheets()[0].GetAsString(0, 1), u"\u6F22\u5B57a");
  EXPECT_EQ(five.Sheets()[0].GetAsString(0, 2), u"plain");
}

TEST_F(Handlers, SheetNamesOfBothForms) {
  // The globals are built by hand because BookRecords adds a sheet name of its own, and here the
  // sheet list has to be exactly these two names.
  std::vector<Rec> recs{{0x0809, Bof(kB8, 5)}};
  // Gives the book the same sixteen cell formats that the fixture's books have.
  for (int i = 0; i < 16; ++i) recs.push_back({0x00E0, XFRecord(kB8)});
  recs.push_back({0x0085, BoundSheet(kB8, "Caf\xE9")});
  // The name's count of 2 is in characters, with 4 bytes behind the option byte 1.
  recs.push_back({0x0085, B().u32(0).u8(1).u8(0).u8(2).u8(1).wide(u"\u751F\u4EA7")});
  recs.push_back({0x000A, {}});
  // An empty sub-stream for each name in the list, so that both sheets can be read.
  for (int i = 0; i < 2; ++i) {
    recs.push_back({0x0809, Bof(kB8, 0x10)});
    recs.push_back({0x000A, {}});
  }
  MemoryRawStream in(Document(kB8, recs));
  book.LoadFromStream(&in);
  ASSERT_EQ(book.Sheets().Count(), 2);
  EXPECT_EQ(book.Sheets()[0].GetName(), u"Caf\u00E9");
  EXPECT_EQ(book.Sheets()[1].GetName(), u"\u751F\u4EA7");
  const auto ids = book.Globals().Ids();
  // The names now live in the sheets. One marker holds the place of the whole list in the globals,
  // however many sheets there are.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0085), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), IR_BOUNDSHEETS), 1);
}

TEST_F(Handlers, DefaultRecordsTakeTheirDefaultsPlace) {
  // A count of exactly 1 below shows that a record from the file replaces the default already in
  // its slot and isn't added beside it; the odd values tell the file's record from the default.
  Load(kB8, {{0x000C, B().u16(55)}}, {{0x0013, B().u16(0x1234)}, {0x00DA, B().u16(0)}});
  const auto gids = book.Globals().Ids();
  EXPECT_EQ(std::count(gids.begin(), gids.end(), 0x0013), 1);
  EXPECT_EQ(book.Globals().Slot(0x0013)->Word(0), 0x1234);
  // BOOKBOOL places the formats right behind it.
  const auto bookbool = std::find(gids.begin(), gids.end(), 0x00DA);
  // Guards the look at the following element, which would be out of range if the record weren't
  // found.
  ASSERT_NE(bookbool, gids.end());
  EXPECT_EQ(*(bookbool + 1), IR_FORMATS);
  EXPECT_EQ(Sheet().Records().Slot(0x000C)->Word(0), 55);
  const auto ids = SheetIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x000C), 1);
}

TEST_F(Handlers, WriteAccessAndWindow2AreWidenedBelowBiff8) {
  TXLSWorkbook five;
  // The BIFF5 user name is a length byte, 3 letters and 28 blanks, 32 bytes in all. The BIFF5
  // WINDOW2 has 10 bytes.
  MemoryRawStream in(
      Document(kB5, BookRecords(kB5, {{0x005C, B().u8(3).str8("Bob").str8(std::string(28, ' '))}},
                                {{0x023E, B().u16(0x06B6).u16(0).u16(0).u32(0)}})));
  five.LoadFromStream(&in);
  const TStorageRecord* access = five.Globals().Slot(0x005C);
  ASSERT_NE(access, nullptr);
  // The BIFF8 size. The one-byte length has become a word and an option byte, so the name starts
  // at byte 3 and not at byte 1, and the rest is filled up to 112.
  ASSERT_EQ(access->Data.size(), 112u);
  EXPECT_EQ(Bytes(access->Data.begin(), access->Data.begin() + 7),
            (Bytes{3, 0, 0, 'B', 'o', 'b', ' '}));
  const TStorageRecord* window = five.Sheets()[0].Records().Slot(0x023E);
  ASSERT_NE(window, nullptr);
  // Grown from 10 to the 18 bytes of BIFF8, with the option word at the front unchanged.
  EXPECT_EQ(window->Data.size(), 18u);
  EXPECT_EQ(window->Word(0), 0x06B6);
}

// --- Sheet records ----------------------------------------------------------

TEST_F(Handlers, SheetSettingsGoToTheirOwners) {
  // One record for each kind of setting, so that a record handed to the wrong owner shows up in
  // some check below. Of the margins only left and bottom are given, and the footer record is
  // empty.
  Load(kB8, {{0x0208, B().u16(3).u16(0).u16(2).u16(400).u16(0).u16(0).u16(0x0180).u16(15)},
             {0x007D, B().u16(1).u16(2).u16(4096).u16(15).u16(0).u16(0)},
             {0x0026, B().f64(0.5)},
             {0x0029, B().f64(1.25)},
             {0x0014, B().u16(3).u8(0).str8("&P\xE9")},
             {0x0015, {}},
             {0x001B, B().u16(2).u16(5).u16(0).u16(255).u16(9).u16(0).u16(255)},
             {0x023E, B().u16(0x06BE).u16(0).u16(0).u16(64).u16(0).u16(0).u16(0).u32(0)},
             {0x0041, B().u16(0).u16(2).u16(2).u16(0).u8(2).u8(0)},
             {0x001D, B().u8(3).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).u8(0).u8(0)},
             {0x001D, B().u8(2).u16(5).u16(0).u16(0).u16(1).u16(5).u16(5).u8(0).u8(0)},
             {0x00E5, B().u16(2).u16(0).u16(1).u16(0).u16(2).u16(4).u16(4).u16(1).u16(3)},
             {0x01B0, B().u16(1).u16(0).u16(0).u16(0).u16(0).u16(0)},
             {0x01B1, B().u8(1).u8(3)}});
  TSheet& s = Sheet();
  EXPECT_EQ(s.PrintSettings().MarginLeft, 0.5);
  EXPECT_EQ(s.PrintSettings().MarginBottom, 1.25);
  // No record gave a top margin, so it keeps the value -1 that stands for "not set" and doesn't
  // become 0.
  EXPECT_EQ(s.PrintSettings().MarginTop, -1.0);
  EXPECT_EQ(s.PrintSettings().Header, u"&P\u00E9");
  EXPECT_EQ(s.PrintSettings().Footer, u"");
  EXPECT_EQ(s.PrintSettings().HorizPagebreaks().Count(), 2u);
  EXPECT_EQ(s.Pane().SplitRowY, 2);
  EXPECT_EQ(s.Pane().GetActivePane(), 2);
  EXPECT_EQ(s.Pane().Selections().Count(), 2u);
  // The second area covers row 4 and columns 1 to 3. The file gives both rows before both columns,
  // so these two checks would catch a mix-up of the order.
  ASSERT_EQ(s.MergedCells().Count(), 2);
  EXPECT_EQ(s.MergedCells().GetItem(1).Col1, 1);
  EXPECT_EQ(s.MergedCells().GetItem(1).Row2, 4);
  const auto ids = SheetIds();
  const auto at = [&](std::uint16_t id) {
    return std::find(ids.begin(), ids.end(), id) - ids.begin();
  };
  // Records whose content is now in the model must not stay in the raw list as well, or a copy
  // would contain them twice.
  for (std::uint16_t consumed : {0x0208, 0x007D, 0x0026, 0x0014, 0x0015, 0x001B, 0x0041, 0x00E5})
    EXPECT_EQ(std::count(ids.begin(), ids.end(), consumed), 0) << consumed;
  // One marker for each group, even where several records went into it, such as the two margins.
  for (std::uint16_t placed : {IR_CELLS, IR_COLINFO, IR_MARGINS, IR_HEADERFOOTER, IR_PAGEBREAKS})
    EXPECT_EQ(std::count(ids.begin(), ids.end(), placed), 1) << placed;
  // The pane's selections are its own; the conditional format stays as read,
  // behind the sheet rules' place.
  EXPECT_LT(at(IR_SHEETRULES), at(0x01B0));
  // The rule has to follow its header directly, since the two records are only meaningful as a
  // pair.
  EXPECT_EQ(at(0x01B0) + 1, at(0x01B1));
  EXPECT_EQ(s.Rows().Count(), 1);
  // Column 2 is the end of the COLINFO range from 1 to 2, so the last column of a range is
  // included.
  ASSERT_NE(s.Columns().GetItem(2), nullptr);
}

// Whatever order a file has, the copy has DIMENSIONS and the rest of the
// sheet's head before the first cell, and PANE with its SELECTION right after
// WINDOW2: python3-xlrd empties a sheet whose DIMENSIONS follows the cells,
// Apache POI refuses a SELECTION among them.
TEST_F(Handlers, WrittenSheetsKeepTheOrderOtherReadersNeed) {
  // Both the row and the column differ from 0, so that the used range in DIMENSIONS isn't an empty
  // or default one.
  const Rec number{0x0203, B().bytes(Cell(1, 2, 15)).f64(2.5)};
  const Rec dimensions{0x0200, B().u32(1).u32(2).u16(2).u16(3).u16(0)};
  const Rec window2{0x023E, B().u16(0x06BE).u16(0).u16(0).u16(64).u16(0).u16(0).u16(0).u32(0)};
  const Rec pane{0x0041, B().u16(0).u16(2).u16(2).u16(0).u8(2).u8(0)};
  const Rec selection{0x001D, B().u8(2).u16(5).u16(0).u16(0).u16(1).u16(5).u16(5).u8(0).u8(0)};
  const Rec protect{0x0012, B().u16(0)};
  const Rec defColWidth{0x0055, B().u16(9)};
  const Rec merged{0x00E5, B().u16(1).u16(0).u16(0).u16(0).u16(1)};
  // Each file puts a part where other readers wouldn't accept it: the head behind the window
  // records, DIMENSIONS behind the cells, or merged cells between the cells and WINDOW2.
  const std::vector<std::pair<const char*, std::vector<Rec>>> files = {
      {"the head after WINDOW2",
       {window2, pane, selection, protect, defColWidth, dimensions, number}},
      {"DIMENSIONS after the cells", {number, dimensions, window2, pane, selection}},
      {"merged cells before WINDOW2", {dimensions, number, merged, window2, pane, selection}},
  };
  for (const auto& [name, sheet] : files) {
    TXLSWorkbook in;
    MemoryRawStream file(Document(kB8, BookRecords(kB8, {}, sheet)));
    in.LoadFromStream(&file);
    // The ids of the written worksheet, from its BOF to its EOF.
    std::vector<std::uint16_t> ids;
    for (const Rec& r : WrittenSheetRecords(in)) ids.push_back(r.Id);
    const auto at = [&ids](std::uint16_t id) {
      return std::find(ids.begin(), ids.end(), id) - ids.begin();
    };
    const auto n = static_cast<std::ptrdiff_t>(ids.size());
    // The cell area begins with a ROW or with the first numeric record, whichever comes first. RK
    // and MULRK are accepted because a number may be written in a shorter form than the NUMBER it
    // was read from.
    const auto body =
        std::find_if(ids.begin(), ids.end(),
                     [](std::uint16_t id) {
                       return id == 0x0208 || id == 0x0203 || id == 0x027E || id == 0x00BD;
                     }) -
        ids.begin();
    // If none were found, the position would equal the number of records, and the checks on the
    // head would pass without meaning anything.
    ASSERT_LT(body, n) << name;
    for (std::uint16_t head : {0x0012, 0x0055, 0x0200}) {
      // A sheet read without DEFCOLWIDTH is written without one.
      if (head == 0x0055 && at(head) == n) continue;
      EXPECT_LT(at(head), body) << name << " " << head;
    }
    const bool hadWidth =
        std::count_if(sheet.begin(), sheet.end(), [](const Rec& r) { return r.Id == 0x0055; }) > 0;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0055), hadWidth ? 1 : 0) << name;
    // Makes sure that two records follow WINDOW2 before they are looked at by position.
    ASSERT_LT(at(0x023E) + 2, n) << name;
    EXPECT_EQ(ids[static_cast<std::size_t>(at(0x023E)) + 1], 0x0041) << name;
    EXPECT_EQ(ids[static_cast<std::size_t>(at(0x023E)) + 2], 0x001D) << name;
    // A SELECTION ahead of WINDOW2 would stand among the head or the cells.
    EXPECT_EQ(std::count(ids.begin(), ids.begin() + at(0x023E), 0x001D), 0) << name;
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0200), 1) << name;
  }
}

TEST_F(Handlers, Biff5PageBreaksAndTheirSpan) {
  TXLSWorkbook five;
  // BIFF5 breaks are bare row numbers: a count and three words, 8 bytes. The BIFF8 form takes 6
  // bytes for each break, so with that layout the record would be too short.
  MemoryRawStream in(
      Document(kB5, BookRecords(kB5, {}, {{0x001B, B().u16(3).u16(4).u16(8).u16(12)}})));
  five.LoadFromStream(&in);
  const auto& breaks = five.Sheets()[0].PrintSettings().HorizPagebreaks();
  ASSERT_EQ(breaks.Count(), 3u);
}

TEST_F(Handlers, RecordsKeptAsReadStayInFileOrder) {
  // External cache, drawing selection (dropped), note, a stray CONTINUE after
  // a consumed record (dropped by the loop).
  Load(kB8, {{0x0059, B().u16(1).u16(0)},
             {0x005A, B().u8(0).u8(0).u16(0).u8(1).f64(1)},
             {0x00ED, Bytes(8, 0)},
             {0x001C, Bytes(12, 0)}});
  const auto ids = SheetIds();
  const auto at = [&](std::uint16_t id) {
    return std::find(ids.begin(), ids.end(), id) - ids.begin();
  };
  // The two cache records belong together, so nothing may come between them, and what follows in
  // the file must also follow here.
  EXPECT_EQ(at(0x0059) + 1, at(0x005A));
  EXPECT_LT(at(0x005A), at(0x001C));
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x00ED), 0);
}

// --- Cell records after the sheet's first cell --------------------------
// Once a sheet's cells are placed, its cell records are decoded where they lie
// in the stream's read window; each must give what its handler gives.

// Every cell (position, type, XF, text), the rows and the sheet's records.
std::vector<std::string> SheetPrint(TSheet& sheet) {
  // Flattens a sheet into lines of text, so that two reads can be compared in one step and a
  // difference is printed in readable form. The order of the cells, rows and records is part of
  // the comparison.
  std::vector<std::string> out;
  sheet.Cells().ResetIterator();
  while (TCell* c = sheet.Cells().Next()) {
    // A number 9 in row 300, column 200 with format 15 gives "200,300 t4 x15 9". The cell run test
    // searches for exactly this line, so the two must change together.
    out.push_back(std::to_string(c->Col()) + "," + std::to_string(c->Row()) + " t" +
                  std::to_string(c->CellType()) + " x" + std::to_string(c->XFIndex()) + " " +
                  Utf16ToUtf8(sheet.GetAsString(c->Col(), c->Row())));
  }
  for (int i = 0; i < sheet.Rows().Count(); ++i) {
    const TXLSRow& r = sheet.Rows().GetItem(i);
    out.push_back("row " + std::to_string(r.Row()) + " h" + std::to_string(r.Height()) + " o" +
                  std::to_string(r.Options()) + " x" + std::to_string(r.XFIndex()));
  }
  // Only the ids of the records are listed, not their contents.
  for (std::uint16_t id : sheet.Records().Ids()) out.push_back("rec " + std::to_string(id));
  return out;
}

// The outcome of reading a book: the sheet's print, or the whole error text.
std::vector<std::string> ReadOutcome(TExcelVersion v, const std::vector<Rec>& sheet,
                                     const std::vector<Rec>& globals = {}) {
  TXLSWorkbook book;
  MemoryRawStream in(Document(v, BookRecords(v, globals, sheet)));
  try {
    book.LoadFromStream(&in);
  } catch (const Exception& e) {
    // The message is kept whole, with the prefix that LoadError cuts off, because the record
    // number and offset in it are to be compared as well.
    return {e.what()};
  }
  return SheetPrint(book.Sheets()[0]);
}

// Gives the shared string cases two valid indexes, 0 and 1, so that index 2 is the first one
// outside the table.
const Bytes kTwoStrings = B().u32(2).u32(2).u16(3).u8(0).str8("one").u16(3).u8(0).str8("two");

struct RunCase {
  const char* what;
  TExcelVersion version;
  Rec record;
  // Most cases are expected to load and leave this out. It must be set for a record that makes
  // both ways of reading throw.
  bool fails = false;
};

// The test framework finds this through the argument's namespace and prints the case's name;
// otherwise it would dump the bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class CellRun : public ::testing::TestWithParam<RunCase> {};

// The record read as the sheet's first cell (by its handler) and behind a
// first cell gives the same cells, rows, records, or the same error with the
// same record number and offset: the record before it is a kept record or a
// cell record of the same size.
TEST_P(CellRun, GivesWhatItsHandlerGives) {
  const RunCase& c = GetParam();
  // Row 300 and column 200 lie away from the cells of all the cases, so this cell can't overwrite
  // one of them or be overwritten.
  const Rec first{0x0203, B().bytes(Cell(300, 200, 15)).f64(9)};
  // A record that is kept raw and places no cells, so the one behind it still is the sheet's first
  // cell record. Its 14 bytes equal the NUMBER's, which puts the record under test at the same
  // number and offset in both books.
  const Rec kept{0x0867, Bytes(first.Data.size(), 0)};
  std::vector<Rec> globals;
  // Only BIFF8 has a shared string table; the BIFF5 cases are read without one.
  if (c.version == kB8) globals.push_back({0x00FC, kTwoStrings});
  std::vector<std::string> handled = ReadOutcome(c.version, {kept, c.record}, globals);
  std::vector<std::string> run = ReadOutcome(c.version, {first, c.record}, globals);
  if (c.fails) {
    ASSERT_EQ(handled.size(), 1u) << c.what;
    // A single line could also be a sheet with little in it, so the beginning of the text is
    // checked to be that of an error.
    EXPECT_THAT(handled[0], ::testing::StartsWith("Error on reading record # ")) << c.what;
    EXPECT_EQ(run, handled) << c.what;
    return;
  }
  // Told apart only by the first record: the cell, or the kept record.
  const auto cell = std::find(run.begin(), run.end(), "200,300 t4 x15 9");
  // Must be found before it is erased. It also fails the case if both reads threw although no
  // error was expected.
  ASSERT_NE(cell, run.end()) << c.what;
  run.erase(cell);
  // Takes out the other side's only peculiarity, the line of the kept record, after which the two
  // lists have to be equal.
  handled.erase(std::remove(handled.begin(), handled.end(), "rec " + std::to_string(kept.Id)),
                handled.end());
  EXPECT_EQ(run, handled) << c.what;
}

// The stated last column is wrong in two cases, 40 and 2, and both ways must go by the record's
// size instead. Sizes that hold no entry, or end inside one, have to be treated alike as well: the
// MULRK with a cut entry has 14 bytes, which is one whole entry of 6 and a rest. Column 255 in
// "MULRK ending at column 255" is the highest allowed; one further is an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellRun,
    ::testing::Values(
        RunCase{"BLANK", kB8, {0x0201, Cell(2, 1, 5)}},
        RunCase{"BLANK with bytes behind", kB8, {0x0201, B().bytes(Cell(2, 1, 5)).u16(7)}},
        RunCase{"MULBLANK whose last column is wrong",
                kB8,
                {0x00BE, B().u16(0).u16(3).u16(4).u16(5).u16(6).u16(40)}},
        RunCase{"MULBLANK without entries", kB8, {0x00BE, B().u16(0).u16(3).u16(3)}},
        RunCase{"MULBLANK of 5 bytes", kB8, {0x00BE, B().u16(0).u16(3).u8(3)}},
        RunCase{"NUMBER", kB8, {0x0203, B().bytes(Cell(0, 7, 3)).f64(-0.125)}},
        RunCase{"RK", kB8, {0x027E, B().bytes(Cell(1, 0, 4)).u32(RK(12.5))}},
        RunCase{"RK of BIFF2 id", kB8, {0x007E, B().bytes(Cell(1, 0, 4)).u32(RK(-3))}},
        RunCase{"MULRK whose last column is wrong",
                kB8,
                {0x00BD, B().u16(4).u16(6).u16(15).u32(RK(1.5)).u16(3).u32(RK(100)).u16(2)}},
        RunCase{"MULRK ending at column 255",
                kB8,
                {0x00BD, B().u16(4).u16(254).u16(15).u32(RK(1)).u16(3).u32(RK(2)).u16(255)}},
        RunCase{"MULRK with a cut entry",
                kB8,
                {0x00BD, B().u16(4).u16(6).u16(15).u32(RK(1.5)).u16(3).u16(7)}},
        RunCase{"LABELSST", kB8, {0x00FD, B().bytes(Cell(0, 0, 15)).u32(1)}},
        RunCase{"LABEL 8-bit", kB8, {0x0204, B().bytes(Cell(0, 0, 15)).u16(3).u8(0).str8("abc")}},
        RunCase{"LABEL UTF-16",
                kB8,
                {0x0204, B().bytes(Cell(0, 0, 15)).u16(2).u8(1).wide(u"\u751F\u4EA7")}},
        RunCase{"LABEL BIFF5", kB5, {0x0204, B().bytes(Cell(0, 0, 15)).u16(2).str8("ab")}},
        RunCase{"LABEL empty", kB8, {0x0204, B().bytes(Cell(0, 0, 15)).u16(0)}},
        RunCase{"RSTRING", kB8, {0x00D6, B().bytes(Cell(0, 0, 15)).u16(2).u8(0).str8("ab").u16(0)}},
        RunCase{"BOOLERR boolean", kB8, {0x0205, B().bytes(Cell(0, 0, 15)).u8(1).u8(0)}},
        RunCase{"BOOLERR error", kB8, {0x0205, B().bytes(Cell(0, 0, 15)).u8(0x2A).u8(1)}},
        RunCase{"ROW", kB8, {0x0208, B().u16(5).u16(0).u16(4).u16(400).u32(0).u16(0x80).u16(3)}},
        RunCase{"DBCELL", kB8, {0x00D7, B().u32(20).u16(0)}},
        RunCase{"RK cut short", kB8, {0x027E, B().bytes(Cell(1, 0, 4)).u16(0)}, true},
        RunCase{"NUMBER cut short", kB8, {0x0203, B().bytes(Cell(0, 0, 15)).u32(0)}, true},
        RunCase{"LABELSST cut short", kB8, {0x00FD, Cell(0, 0, 15)}, true},
        RunCase{
            "LABELSST outside the table", kB8, {0x00FD, B().bytes(Cell(0, 0, 15)).u32(2)}, true},
        RunCase{"BLANK cut short", kB8, {0x0201, B().u16(0).u16(0)}, true},
        RunCase{"BOOLERR cut short", kB8, {0x0205, B().bytes(Cell(0, 0, 15)).u8(1)}, true},
        RunCase{"BOOLERR with an unknown error code",
                kB8,
                {0x0205, B().bytes(Cell(0, 0, 15)).u8(0x33).u8(1)}},
        RunCase{"LABEL count past its data",
                kB8,
                {0x0204, B().bytes(Cell(0, 0, 15)).u16(600).u8(1).str8("ab")},
                true},
        RunCase{"MULRK past column 255",
                kB8,
                {0x00BD, B().u16(0).u16(255).u16(15).u32(RK(1)).u16(15).u32(RK(2)).u16(256)},
                true},
        RunCase{"MULBLANK past column 255",
                kB8,
                {0x00BE, B().u16(0).u16(254).u16(15).u16(15).u16(15).u16(256)},
                true},
        RunCase{"MULRK of 4 bytes", kB8, {0x00BD, B().u16(0).u16(3)}},
        RunCase{"cell past the last column",
                kB8,
                {0x027E, B().bytes(Cell(0, 256, 15)).u32(RK(1))},
                true},
        RunCase{"ROW cut short", kB8, {0x0208, B().u16(5).u16(0).u16(4).u16(400)}, true}));

// Records cut by the edge of the stream's read window (256 KiB) at every
// place of their header and data are read whole, as from one block.
TEST(CellRunWindow, RecordsAcrossTheWindowEdgeAreReadWhole) {
  constexpr std::size_t kEdge = 256 * 1024;
  // An empty sheet gives everything up to and including the worksheet's BOF once its EOF is
  // removed. The cells go behind that, and the EOF is put back at the end.
  std::vector<Rec> head = BookRecords(kB8, {}, {});
  head.pop_back();  // the sheet's EOF
  std::size_t at = 0;
  // Each record takes 4 bytes of header besides its data, so this sum is the stream position of
  // the first cell.
  for (const Rec& r : head) at += 4 + r.Data.size();
  // The cut is the number of bytes of the MULRK that lie before the edge. Values 1 to 3 split its
  // header, 4 falls between header and data, and 5 to 17 split the data.
  for (std::size_t cut = 1; cut < 18; ++cut) {
    // NUMBER records up to a LABEL that puts the record under test `cut`
    // bytes before the edge, a MULRK there, then a run of RK records.
    std::vector<Rec> recs = head;
    std::size_t pos = at;
    int row = 0;
    // A NUMBER takes 18 bytes, so the loop ends with a gap of 213 to 230 bytes. The LABEL that
    // closes it then has 200 to 217 characters, which fits in one record.
    while (kEdge - cut - pos > 230) {
      recs.push_back({0x0203, B().bytes(Cell(row, 0, 15)).f64(row)});
      ++row;
      pos += 18;
    }
    // What is left after the LABEL's header of 4 bytes and its 9 bytes of cell, count and option
    // byte.
    const std::size_t text = kEdge - cut - pos - 4 - 9;
    recs.push_back({0x0204, B().bytes(Cell(row++, 0, 15))
                                .u16(static_cast<int>(text))
                                .u8(0)
                                .str8(std::string(text, 'x'))});
    pos += 4 + 9 + text;
    // Confirms the arithmetic. If a record size above were wrong, the test would go on without
    // cutting anything at the edge.
    ASSERT_EQ(pos, kEdge - cut);
    // The row of the MULRK, from which the checks below find the label before it and the numbers
    // after it.
    const int edgeRow = row;
    recs.push_back({0x00BD, B().u16(row++).u16(3).u16(15).u32(RK(1.5)).u16(15).u32(RK(7)).u16(4)});
    // These follow the split record, to show that the reader is back on a record boundary after
    // it.
    for (int i = 0; i < 4; ++i) recs.push_back({0x027E, B().bytes(Cell(row++, 1, 15)).u32(RK(i))});
    recs.push_back({0x000A, {}});

    TXLSWorkbook book;
    MemoryRawStream in(Document(kB8, recs));
    ASSERT_NO_THROW(book.LoadFromStream(&in)) << cut;
    TSheet& sheet = book.Sheets()[0];
    EXPECT_EQ(Utf16ToUtf8(sheet.GetAsString(3, edgeRow)), "1.5") << cut;
    EXPECT_EQ(Utf16ToUtf8(sheet.GetAsString(4, edgeRow)), "7") << cut;
    // The last of the four RK records has the value 3 and stands four rows below the edge.
    EXPECT_EQ(Utf16ToUtf8(sheet.GetAsString(1, edgeRow + 4)), "3") << cut;
    EXPECT_EQ(sheet.GetAsString(0, edgeRow - 1).size(), text) << cut;
    int cells = 0;
    sheet.Cells().ResetIterator();
    while (sheet.Cells().Next() != nullptr) ++cells;
    // Every row has one cell except that of the MULRK, which has two, so the total is the number
    // of rows plus one.
    EXPECT_EQ(cells, row + 1) << cut;
  }
}

// OnProgress hears of every hundredth record with the stream position behind
// it, whichever way the record was read.
TEST(CellRunProgress, EveryHundredthRecordReportsItsPosition) {
  std::vector<Rec> sheet;
  // Mixes cell records with records kept raw, so that both ways of reading take part in the count.
  // The kept ones vary from 0 to 39 bytes, which keeps the position from growing evenly; a
  // position guessed from the record number would be off.
  for (int i = 0; i < 1234; ++i) {
    if (i % 3 == 0) sheet.push_back({0x0201, Cell(i, 0, 15)});
    if (i % 3 == 1) sheet.push_back({0x027E, B().bytes(Cell(i, 1, 15)).u32(RK(i))});
    if (i % 3 == 2) sheet.push_back({0x0867, Bytes(i % 40, 0)});
  }
  const std::vector<Rec> recs = BookRecords(kB8, {}, sheet);
  std::uint64_t size = 0;
  for (const Rec& r : recs) size += 4 + r.Data.size();
  // A report of 0 comes before the first record and one of 100 at the end, besides those for the
  // hundreds.
  std::vector<int> expected{0};
  std::uint64_t pos = 0;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    pos += 4 + recs[i].Data.size();
    // Adding half the size rounds to the nearest percent: position 101 of 200 gives (10100 + 100)
    // / 200 = 51. Counting starts at the first record of the globals, not of the sheet.
    if ((i + 1) % 100 == 0) expected.push_back(static_cast<int>((pos * 100 + size / 2) / size));
  }
  expected.push_back(100);

  TXLSWorkbook book;
  std::vector<int> seen;
  book.OnProgress = [&](TXLSWorkbook&, std::int32_t v) { seen.push_back(v); };
  MemoryRawStream in(Document(kB8, recs));
  book.LoadFromStream(&in);
  // Compares the whole sequence, so a report too many or in the wrong place fails as well.
  EXPECT_EQ(seen, expected);
}

// Which part of a written book a record is looked for in.
enum class Part { Globals, FirstSheet };

// The bodies of the records with `id` in one part of the book as written.
std::vector<Bytes> WrittenBodies(TXLSWorkbook& book, std::uint16_t id, Part part) {
  // Saves the book on every call, so the result reflects changes made to the model since the last
  // one. An empty list means that the part has no such record.
  std::vector<Bytes> found;
  int bofs = 0;
  for (const Rec& r : support::BookStreamRecords(support::WriteToMemory(book))) {
    if (r.Id == 0x0809) ++bofs;
    // The number of BOF records seen so far tells the part: 1 within the globals, 2 within the
    // first sheet. Later sheets have higher numbers and are passed over.
    if (bofs == (part == Part::Globals ? 1 : 2) && r.Id == id) found.push_back(r.Data);
  }
  return found;
}

std::vector<std::uint16_t> WrittenWords(TXLSWorkbook& book, std::uint16_t id, Part part,
                                        std::size_t at) {
  std::vector<std::uint16_t> words;
  for (const Bytes& body : WrittenBodies(book, id, part)) {
    // Joins two bytes, low one first: 0x05, 0x01 give 0x0105. The checked access throws for a body
    // that is too short, so it can't go unnoticed.
    words.push_back(static_cast<std::uint16_t>(body.at(at) | body.at(at + 1) << 8));
  }
  return words;
}

// Some writers leave out the FORMAT records of the locale's own built-in
// formats; a copy leaves them out as well, so that readers still take the
// numbers its XFs carry as those formats. BIFF5 XFs name a format by its
// position, so one away from the place of its id is written there instead.
TEST(NumberFormats, OneACellFormatNamesButTheBookLeftOutIsLeftOutAgain) {
  struct Case {
    TExcelVersion version;
    std::vector<int> named;                // by the XFs after the 16 of the fixture
    std::vector<std::uint16_t> formats;    // written FORMAT numbers below 164
    std::vector<std::uint16_t> xfNumbers;  // the format numbers those XFs carry
  };
  // In the last case format 50 sits at its own position, but 52 is the next in the table and so
  // stands at 51. A BIFF5 reader would take the position for the id, so a FORMAT 51 is written and
  // the XF carries 51.
  const std::vector<Case> cases = {
      {kB8, {56}, {}, {56}},
      {kB5, {50}, {}, {50}},
      {kB5, {50, 52}, {51}, {50, 51}},
  };
  for (const Case& c : cases) {
    std::vector<Rec> globals;
    for (const int id : c.named) {
      Bytes xf = XFRecord(c.version);
      // The low byte of the XF's format number; the high byte stays as the fixture made it.
      xf[2] = static_cast<std::uint8_t>(id);
      globals.push_back({0x00E0, xf});
    }
    TXLSWorkbook book;
    MemoryRawStream file(Document(c.version, BookRecords(c.version, globals, {})));
    book.LoadFromStream(&file);
    std::vector<std::uint16_t> formats;
    for (const std::uint16_t n : WrittenWords(book, 0x041E, Part::Globals, 0)) {
      // Numbers from 164 on are those of user-defined formats and aren't the subject here.
      if (n < 164) formats.push_back(n);
    }
    EXPECT_EQ(formats, c.formats) << c.named.size();
    const std::vector<std::uint16_t> xfs = WrittenWords(book, 0x00E0, Part::Globals, 2);
    ASSERT_GE(xfs.size(), c.xfNumbers.size());
    // The added XFs were read last and are written last, so the end of the list is compared. The
    // size check before this keeps the iterator inside the vector.
    EXPECT_EQ(std::vector<std::uint16_t>(xfs.end() - c.xfNumbers.size(), xfs.end()), c.xfNumbers)
        << c.named.size();
  }
}

// A sheet read without DEFCOLWIDTH is written without one, until its width
// changes; a new book writes the default width of 8.
TEST(DefaultColumnWidth, IsWrittenWhereTheBookHadOneOrItChanged) {
  const Rec number{0x0203, B().bytes(Cell(1, 2, 15)).f64(2.5)};
  struct Case {
    const char* what;
    std::vector<Rec> sheet;  // empty: a new book
    int setWidth;            // 0: left alone
    std::vector<Bytes> written;
  };
  // An empty list of expected bodies means that no DEFCOLWIDTH may be written at all; {12, 0} is
  // one record with the width as a word. A file that states 8 gets it back although that is also
  // the default, so the writer has to know whether the record was there.
  const std::vector<Case> cases = {
      {"read without one", {number}, 0, {}},
      {"read without one, widened", {number}, 12, {{12, 0}}},
      {"read with 8", {{0x0055, B().u16(8)}, number}, 0, {{8, 0}}},
      {"read with 10", {{0x0055, B().u16(10)}, number}, 0, {{10, 0}}},
      {"new", {}, 0, {{8, 0}}},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    // Without sheet records nothing is loaded, and the book stays as its constructor made it.
    if (!c.sheet.empty()) {
      MemoryRawStream file(Document(kB8, BookRecords(kB8, {}, c.sheet)));
      book.LoadFromStream(&file);
    }
    if (c.setWidth != 0) {
      book.Sheets()[0].Settings().SetDefaultColWidth(static_cast<std::uint16_t>(c.setWidth));
    }
    EXPECT_EQ(WrittenBodies(book, 0x0055, Part::FirstSheet), c.written) << c.what;
  }
}

// A formula read keeps its calculation flags (always calculate, calculate on
// load); one set in the model takes its sheet's setting.
TEST(FormulaOptions, AreWrittenAsRead) {
  // The column grows with each call, which fixes the order in which the formulas are written and
  // so the order of the expected words.
  const auto formula = [](std::uint16_t col, std::uint16_t options) {
    return Rec{0x0006,
               B().bytes(Cell(0, col, 15)).f64(3).u16(options).u32(0).u16(3).u8(0x1E).u16(3)};
  };
  TXLSWorkbook book;
  MemoryRawStream file(Document(kB8, BookRecords(kB8, {},
                                                 {formula(0, 0x0000), formula(1, 0x0001),
                                                  formula(2, 0x0003), formula(3, 0x0022)})));
  book.LoadFromStream(&file);
  const std::uint8_t tokens[] = {0x1E, 4, 0};
  // The only formula not read from a file. Its option word has no original to go by, and the
  // expected 0x0002 comes from the sheet's setting.
  book.Sheets()[0].AddNumberFormula(4, 0, 15, tokens, 4);
  // The options stand behind 6 bytes of cell and 8 of result, at offset 14. The 0x0022 has a bit
  // besides the two calculation flags, which must survive too.
  EXPECT_EQ(WrittenWords(book, 0x0006, Part::FirstSheet, 14),
            (std::vector<std::uint16_t>{0x0000, 0x0001, 0x0003, 0x0022, 0x0002}));
}

// A BIFF5 book's 8-bit texts go back in the code page they were read in, and
// the copy names it: a book read without CODEPAGE names the one its texts
// were read in, never the BIFF8 default's UTF-16.
TEST(CodePageRecord, ABiff5BookNamesTheCodePageItsTextsAreIn) {
  struct Case {
    TExcelVersion version;
    int system;
    std::vector<Rec> globals;
    std::vector<std::uint16_t> written;
  };
  const Rec cyrillic{0x0042, B().u16(1251)};
  const Rec utf16{0x0042, B().u16(1200)};
  // Without a CODEPAGE the BIFF5 texts are read in the system's code page, so the copy names 1252
  // or 936. A record in the file wins over the system, as with 1251. The value 1200 can't describe
  // 8-bit texts, so there the system's page is named; in a BIFF8 copy 1200 is the right one.
  const std::vector<Case> cases = {
      {kB5, 1252, {}, {1252}},      {kB5, 936, {}, {936}},   {kB5, 1252, {cyrillic}, {1251}},
      {kB5, 1252, {utf16}, {1252}}, {kB8, 1252, {}, {1200}},
  };
  // The system code page is a setting of the whole process. It is put back after the loop so that
  // later tests don't read their texts in the last case's page.
  const int saved = SystemCodePage();
  for (const Case& c : cases) {
    // Has to be set before the load, because the texts are decoded during it.
    SetSystemCodePage(c.system);
    TXLSWorkbook book;
    MemoryRawStream file(Document(c.version, BookRecords(c.version, c.globals, {})));
    book.LoadFromStream(&file);
    EXPECT_EQ(WrittenWords(book, 0x0042, Part::Globals, 0), c.written) << c.system;
  }
  SetSystemCodePage(saved);
}

// "(first character, font index)" of the runs of cell (col, row).
std::vector<std::pair<std::uint32_t, int>> CellRuns(TXLSWorkbook& book, int col, int row) {
  std::vector<std::pair<std::uint32_t, int>> out;
  auto* cell = dynamic_cast<TStringCell*>(book.Sheets()[0].GetCell(col, row));
  // A cell that is missing or isn't a string gives a pair with font -1. No case expects that, so
  // it can't be mistaken for a text without runs, which gives an empty list.
  if (cell == nullptr) return {{0, -1}};
  for (const TSSTRun& run : cell->Entry().Runs())
    out.emplace_back(run.FirstChar, run.Font != nullptr ? run.Font->Index() : -1);
  return out;
}

// RSTRING's font runs stay with the text: a rich shared string in BIFF8, an
// RSTRING again below, its first characters counted in bytes of the 8-bit
// text there (two per Chinese character in GBK).
TEST(RichText, RStringRunsAreKept) {
  struct Case {
    const char* what;
    TExcelVersion version;
    std::vector<Rec> globals;
    Bytes body;  // after row, column, XF
    std::u16string text;
    std::vector<std::pair<std::uint32_t, int>> runs;
  };
  // BIFF8 writes the run count, positions and fonts as words, BIFF5 as single bytes. In the GBK
  // case the text has 6 bytes: two characters of two bytes and "ab". The run at byte 4 therefore
  // begins at character 2, and the model must hold 2.
  const std::vector<Case> cases = {
      {"BIFF8",
       kB8,
       {},
       B().u16(8).u8(0).str8("bold red").u16(2).u16(0).u16(1).u16(5).u16(2),
       u"bold red",
       {{0, 1}, {5, 2}}},
      {"BIFF5",
       kB5,
       {},
       B().u16(8).str8("bold red").u8(2).u8(0).u8(1).u8(5).u8(2),
       u"bold red",
       {{0, 1}, {5, 2}}},
      {"BIFF5 GBK",
       kB5,
       {{0x0042, B().u16(936)}},
       B().u16(6).u8(0xD6).u8(0xD0).u8(0xCE).u8(0xC4).str8("ab").u8(1).u8(4).u8(3),
       u"\u4E2D\u6587ab",
       {{2, 3}}},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    const Rec rstring{0x00D6, B().bytes(Cell(0, 0, 15)).bytes(c.body)};
    MemoryRawStream file(Document(c.version, BookRecords(c.version, c.globals, {rstring})));
    book.LoadFromStream(&file);
    EXPECT_EQ(book.Sheets()[0].GetAsString(0, 0), c.text) << c.what;
    EXPECT_EQ(CellRuns(book, 0, 0), c.runs) << c.what;
    // The BIFF5 copy must equal the record byte for byte, so the character position 2 has to
    // become byte 4 again when it is written. The BIFF8 copy has no RSTRING at all, as its runs go
    // into the shared string table.
    if (c.version == kB5) {
      EXPECT_EQ(WrittenBodies(book, 0x00D6, Part::FirstSheet), std::vector<Bytes>{rstring.Data})
          << c.what;
    } else {
      EXPECT_TRUE(WrittenBodies(book, 0x00D6, Part::FirstSheet).empty()) << c.what;
    }
    TXLSWorkbook back;
    // Reading the copy shows that text and runs survive in either form, including the BIFF8 one,
    // whose written bytes aren't looked at here.
    support::ReadMemory(back, support::WriteToMemory(book));
    EXPECT_EQ(back.Sheets()[0].GetAsString(0, 0), c.text) << c.what;
    EXPECT_EQ(CellRuns(back, 0, 0), c.runs) << c.what;
  }
}

}  // namespace
}  // namespace xls
