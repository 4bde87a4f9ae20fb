/*
 * Checks the bytes that TSheetCellWriter and WriteMergedCells produce for BIFF8, BIFF5 and BIFF4.
 * Each test on the CellWriterTest fixture fills its shared cell storage, rows or string table, has
 * them written to a memory stream, and splits the result into records with Parse. Expected record
 * bodies are built from little-endian helpers and compared byte for byte. Strings need one extra
 * step: the string table must be written before the cells, since that gives its entries the
 * numbers the cell records carry.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "biff/CellRecords2.h"
#include "biff/RecordIds.h"
#include "biff/SST2.h"
#include "biff/XLSStream2.h"
#include "tests/support/Thrown.h"
#include "workbook/Cell2.h"
#include "workbook/CellFormats2.h"
#include "workbook/CellStorage2.h"
#include "workbook/Exception.h"
#include "workbook/MergedCells2.h"
#include "workbook/Rows2.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSUtils2.h"

using namespace xls;

namespace {

// One parsed record. The position is that of its 4-byte header from the start of the stream, which
// is what the INDEX and DBCELL checks compare against.
struct Rec {
  std::uint16_t id;
  std::vector<std::uint8_t> data;
  std::uint32_t pos;
};

std::vector<Rec> Parse(const std::vector<std::uint8_t>& b) {
  std::vector<Rec> out;
  std::size_t p = 0;
  while (p + 4 <= b.size()) {
    const std::uint16_t id = static_cast<std::uint16_t>(b[p] | b[p + 1] << 8);
    const std::size_t len = static_cast<std::size_t>(b[p + 2] | b[p + 3] << 8);
    out.push_back({id,
                   {b.begin() + static_cast<std::ptrdiff_t>(p + 4),
                    b.begin() + static_cast<std::ptrdiff_t>(p + 4 + len)},
                   static_cast<std::uint32_t>(p)});
    p += 4 + len;
  }
  // The last record must end exactly at the end of the stream; stray bytes after it fail the test.
  EXPECT_EQ(p, b.size());
  return out;
}

// Reads through at(), so a record shorter than expected throws instead of giving a random value.
std::uint16_t W(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint16_t>(d.at(at) | d.at(at + 1) << 8);
}
std::uint32_t D(const std::vector<std::uint8_t>& d, std::size_t at) {
  return W(d, at) | std::uint32_t{W(d, at + 2)} << 16;
}

std::vector<std::uint8_t> Words(std::initializer_list<std::uint16_t> words) {
  std::vector<std::uint8_t> out;
  for (auto w : words) {
    out.push_back(static_cast<std::uint8_t>(w));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return out;
}

std::vector<std::uint8_t> Cat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::uint8_t> Dword(std::uint32_t v) {
  return Words({static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(v >> 16)});
}

// The low half comes first, so the sign and exponent end up in the last bytes: 2.0 is seven zero
// bytes and then 0x40.
std::vector<std::uint8_t> Double(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  return Cat(Dword(static_cast<std::uint32_t>(bits)),
             Dword(static_cast<std::uint32_t>(bits >> 32)));
}

// Holds a sheet's parts without a workbook around them. The helpers take column before row, while
// the records and error messages put the row first. Every cell they make uses XF 15.
class CellWriterTest : public ::testing::Test {
 protected:
  CellWriterTest() : formats(fonts), rows(formats), sst(&fonts) {}

  std::uint32_t Key(int col, int row) { return CheckedCellKey(col, row); }
  void Blank(int col, int row) {
    cells.Insert(Key(col, row), std::make_unique<TBlankCell>(Key(col, row), formats, 15));
  }
  void Int(int col, int row, std::int32_t v) {
    cells.Insert(Key(col, row), std::make_unique<TIntegerCell>(Key(col, row), formats, 15, v));
  }
  void Float(int col, int row, double v) {
    cells.Insert(Key(col, row), std::make_unique<TFloatCell>(Key(col, row), formats, 15, v));
  }
  // Takes over the cell. Putting a second cell at the same place replaces the first, which the
  // tests that loop over one position rely on.
  void Put(int col, int row, std::unique_ptr<TCell> cell) {
    cells.Insert(Key(col, row), std::move(cell));
  }

  // The records written by WriteCells (and WriteIndex first when asked).
  std::vector<Rec> Write(TExcelVersion version = TExcelVersion::xvExcel97, bool index = false,
                         bool recalc = true) {
    // Each call writes to a fresh stream, so one test can write the same cells several times with
    // different settings.
    MemoryRawStream bytes;
    TXLSStream s;
    s.OpenOn(bytes, version);
    TCellWriteSettings settings;
    // The version is given twice, to the stream and to the writer's settings, and the two must
    // agree.
    settings.Version = version;
    settings.RecalcFormulas = recalc;
    TSheetCellWriter writer(cells, &rows, settings);
    // INDEX has to go out before the cells, as it stands in front of them in the stream.
    if (index) writer.WriteIndex(s);
    writer.WriteCells(s);
    return Parse(bytes.Bytes());
  }

  // Cell records only: ROW, DBCELL and INDEX left out.
  std::vector<Rec> CellRecords(TExcelVersion version = TExcelVersion::xvExcel97) {
    std::vector<Rec> out;
    // Write is called without the index here, so ROW and DBCELL are all that needs dropping.
    for (auto& r : Write(version)) {
      if (r.id != Id(RecordId::DbCell) && r.id != Id(RecordId::Row)) out.push_back(r);
    }
    return out;
  }

  // The order of these members matters: formats is built from fonts, rows from formats and sst
  // from the address of fonts. The cells come last and so are destroyed first, while the formats
  // and string entries given to them still exist.
  TXFonts fonts;
  TCellFormats formats;
  TXLSRows rows;
  TSST2 sst;
  TCellStorage cells;
};

TEST_F(CellWriterTest, BlankRunsBecomeMulBlankOrBlank) {
  Blank(2, 0);
  Blank(3, 0);
  Blank(4, 0);
  Blank(2, 1);
  Blank(4, 1);
  const auto recs = CellRecords();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].id, 0x00BE);
  // Row 0, first column 2, one XF for each of the three cells, last column 4. Row 1 has a hole at
  // column 3, so its two blanks cannot share a record.
  EXPECT_EQ(recs[0].data, Words({0, 2, 15, 15, 15, 4}));
  EXPECT_EQ(recs[1].id, 0x0201);
  EXPECT_EQ(recs[1].data, Words({1, 2, 15}));
  EXPECT_EQ(recs[2].id, 0x0201);
  EXPECT_EQ(recs[2].data, Words({1, 4, 15}));
}

TEST_F(CellWriterTest, NumbersTakeRKRunsAndNumberOtherwise) {
  Int(0, 0, 1);
  Int(1, 0, 2);
  Int(2, 0, 3);
  for (int r = 1; r <= 3; ++r) Int(0, r, r);
  Int(0, 4, 1);
  Int(2, 4, 2);  // a gap: flushes, and is written as NUMBER
  Int(3, 4, 3);  // starts a new run
  const auto recs = CellRecords();
  // One MULRK for row 0, one RK for each of rows 1 to 3, and three records for row 4.
  ASSERT_EQ(recs.size(), 7u);
  EXPECT_EQ(recs[0].id, 0x00BD);
  // Whole numbers this small have the float form (1.0 is 0x3FF00000).
  EXPECT_EQ(recs[0].data,
            Cat(Cat(Cat(Words({0, 0, 15}), Dword(0x3FF00000)), Cat(Words({15}), Dword(0x40000000))),
                Cat(Cat(Words({15}), Dword(0x40080000)), Words({2}))));
  // Indexed by row; the entry at 0 is a filler, as the loop starts at row 1.
  const std::uint32_t forms[] = {0, 0x3FF00000, 0x40000000, 0x40080000};
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(recs[static_cast<std::size_t>(r)].id, 0x027E);
    EXPECT_EQ(recs[static_cast<std::size_t>(r)].data,
              Cat(Words({static_cast<std::uint16_t>(r), 0, 15}), Dword(forms[r])));
  }
  EXPECT_EQ(recs[4].id, 0x027E);
  EXPECT_EQ(recs[5].id, 0x0203);
  EXPECT_EQ(recs[5].data, Cat(Words({4, 2, 15}), Double(2)));
  EXPECT_EQ(recs[6].id, 0x027E);
  EXPECT_EQ(W(recs[6].data, 2), 3);
}

// An RK value has 32 bits: the lowest says the number was multiplied by 100, the next that it is a
// 30-bit integer instead of the top half of a double. So 0.1 is stored as 10.0, 0x40240000 with
// bit 0 set, and 1000001 as 1000001 * 4 + 2 = 0x003D0906. 536870913 is 2^29 + 1, too big for the
// integer and too precise for the float form. Minus zero needs the float form, as an integer would
// lose the sign.
TEST_F(CellWriterTest, RKOnlyWhenTheValueComesBackBitExact) {
  struct Case {
    double value;
    bool rk;
    std::uint32_t form;
  } cases[] = {
      {0.1, true, 0x40240001},   {1000001, true, 0x003D0906},      {3.14159, false, 0},
      {536870913.0, false, 0},   {0.7000000000000001, false, 0},   {-0.0, true, 0x80000000},
      {0.5, true, 0x3FE00000},   {-536870911.0, true, 0x80000006}, {1.1 * 3, false, 0},
      {12.34, true, 0x40934801},
  };
  // One cell to a row keeps the values from joining into runs, so record i belongs to case i.
  int row = 0;
  for (const auto& c : cases) Float(0, row++, c.value);
  const auto recs = CellRecords();
  ASSERT_EQ(recs.size(), std::size(cases));
  for (std::size_t i = 0; i < recs.size(); ++i) {
    SCOPED_TRACE(cases[i].value);
    if (cases[i].rk) {
      EXPECT_EQ(recs[i].id, 0x027E);
      EXPECT_EQ(D(recs[i].data, 6), cases[i].form);
    } else {
      EXPECT_EQ(recs[i].id, 0x0203);
      EXPECT_EQ(recs[i].data,
                Cat(Words({static_cast<std::uint16_t>(i), 0, 15}), Double(cases[i].value)));
    }
  }
}

TEST_F(CellWriterTest, StringsBooleansAndErrors) {
  TSSTEntry& unused = sst.AddString(u"gone");
  TSSTEntry& a = sst.AddString(u"\u751F\u4EA7");
  TSSTEntry& b = sst.AddString(u"line A");
  // A released entry gets no number, so the two left must share 0 and 1; the checks on Index()
  // below depend on this.
  sst.Release(unused);
  MemoryRawStream sink;
  TXLSStream ss;
  ss.OpenOn(sink, TExcelVersion::xvExcel97);
  sst.Write(ss);  // numbers the entries that are used
  Put(0, 0, std::make_unique<TStringCell>(Key(0, 0), formats, 15, b));
  Put(1, 0, std::make_unique<TStringCell>(Key(1, 0), formats, 15, a));
  Put(2, 0, std::make_unique<TBooleanCell>(Key(2, 0), formats, 15, true));
  Put(3, 0, std::make_unique<TErrorCell>(Key(3, 0), formats, 15, TCellError::ceDiv0));
  const auto recs = CellRecords();
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[0].id, 0x00FD);
  EXPECT_EQ(recs[0].data, Cat(Words({0, 0, 15}), Dword(static_cast<std::uint32_t>(b.Index()))));
  EXPECT_EQ(recs[1].data, Cat(Words({0, 1, 15}), Dword(static_cast<std::uint32_t>(a.Index()))));
  EXPECT_NE(a.Index(), b.Index());
  EXPECT_LT(std::max(a.Index(), b.Index()), 2);
  EXPECT_EQ(recs[2].id, 0x0205);
  // BOOLERR ends in a value byte and a kind byte: {1, 0} is the boolean true, {0x07, 1} the error
  // #DIV/0!.
  EXPECT_EQ(recs[2].data, Cat(Words({0, 2, 15}), {1, 0}));
  EXPECT_EQ(recs[3].data, Cat(Words({0, 3, 15}), {0x07, 1}));
}

TEST_F(CellWriterTest, ErrorsAreNumberedByTheCellsTaken) {
  Int(0, 0, 1);
  Blank(1, 0);
  Blank(2, 0);
  // An error cell without an error has no code to write, so the writer throws. The integer counts
  // as 1, the two blanks together as 2 and this cell as 3, hence "record # 3".
  Put(3, 0, std::make_unique<TErrorCell>(Key(3, 0), formats, 15, TCellError::ceNone));
  try {
    Write();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Error on writing record # 3\rInvalid error value in cell 0:3");
  }
}

TEST_F(CellWriterTest, FormulasCarryResultTokensAndTheirTrailingData) {
  const std::vector<std::uint8_t> tokens = {0x1E, 0x05, 0x00};
  // An array constant: tArray (0x60) with 7 reserved bytes, then its data behind the tokens
  // (one column, one row, the number 2).
  const std::vector<std::uint8_t> withConst = {0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0,    1, 0, 0, 0, 0, 0, 0, 0, 0x40};
  auto number = std::make_unique<TNumberFormulaCell>(Key(0, 0), formats, 15, tokens);
  number->SetResult(2.5);
  Put(0, 0, std::move(number));
  auto empty = std::make_unique<TStringFormulaCell>(Key(1, 0), formats, 15, tokens);
  Put(1, 0, std::move(empty));
  auto text = std::make_unique<TStringFormulaCell>(Key(2, 0), formats, 15, tokens);
  text->SetResult(u"ok\u4E2D");
  Put(2, 0, std::move(text));
  auto boolean = std::make_unique<TBooleanFormulaCell>(Key(3, 0), formats, 15, tokens);
  boolean->SetResult(true);
  Put(3, 0, std::move(boolean));
  auto error = std::make_unique<TErrorFormulaCell>(Key(4, 0), formats, 15, tokens);
  error->SetResult(TCellError::ceNA);
  Put(4, 0, std::move(error));
  auto array = std::make_unique<TArrayFormulaCell>(Key(5, 0), formats, 15, withConst,
                                                   std::vector<std::uint8_t>{9, 8, 7});
  // Of the 20 bytes, 8 are the token and 12 the constant's data. The writer needs this split to
  // store the right token length.
  array->SetExtraLength(12);
  array->SetResult(1);
  Put(5, 0, std::move(array));

  const auto recs = CellRecords();
  std::vector<std::uint16_t> ids;
  for (auto& r : recs) ids.push_back(r.id);
  // Six cells give eight records: the non-empty text is followed by its STRING (0x0207) and the
  // array formula by its ARRAY (0x0221).
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{0x0006, 0x0006, 0x0006, 0x0207, 0x0006, 0x0006, 0x0006,
                                             0x0221}));
  // What follows the result in each of these formulas: flags with 2 for recalculation, four zero
  // bytes, the token length 3 and the tokens.
  const auto tail = Cat(Cat(Words({2}), Dword(0)), Cat(Words({3}), tokens));
  EXPECT_EQ(recs[0].data, Cat(Cat(Words({0, 0, 15}), Double(2.5)), tail));
  // A result that is no number has 0xFFFF in its last two bytes and its kind in the first: 0 text,
  // 1 boolean, 2 error, 3 empty text. An empty text therefore needs no STRING record after it.
  EXPECT_EQ(recs[1].data, Cat(Cat(Words({0, 1, 15}), {3, 0, 0, 0, 0, 0, 0xFF, 0xFF}), tail));
  EXPECT_EQ(recs[2].data[6], 0);
  EXPECT_EQ(recs[3].data, Cat(Words({3}), {1, 'o', 0, 'k', 0, 0x2D, 0x4E}));
  EXPECT_EQ(recs[4].data, Cat(Cat(Words({0, 3, 15}), {1, 0, 1, 0, 0, 0, 0xFF, 0xFF}), tail));
  EXPECT_EQ(recs[5].data, Cat(Cat(Words({0, 4, 15}), {2, 0, 0x2A, 0, 0, 0, 0xFF, 0xFF}), tail));
  // The token length leaves out the constant's data, the record holds both.
  EXPECT_EQ(recs[6].data.size(), 22 + withConst.size());
  EXPECT_EQ(W(recs[6].data, 20), withConst.size() - 12);
  EXPECT_EQ(recs[7].data, (std::vector<std::uint8_t>{9, 8, 7}));

  // The rows hold nothing here, so record 0 is the first formula; its flags at offset 14 lose the
  // recalculation bit.
  const auto noRecalc = Write(TExcelVersion::xvExcel97, false, false);
  EXPECT_EQ(W(noRecalc[0].data, 14), 0);
}

TEST_F(CellWriterTest, AFormulaMadeInTheEngineMustBeWhole) {
  struct Case {
    std::vector<std::uint8_t> tokens;
    std::uint32_t extra;
  };
  // A token cut short, an unknown token, an array constant whose data is cut.
  const Case cases[] = {
      {{0x1E, 0x05}, 0}, {{0x30, 0, 0}, 0}, {{0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x41}, 5}};
  // Each case replaces the cell at 0:0, so the message names record 1 each time. In the last case
  // 13 bytes less 5 extra leave the whole 8-byte token, but its number has one byte of eight.
  for (const Case& c : cases) {
    auto cell = std::make_unique<TNumberFormulaCell>(Key(0, 0), formats, 15, c.tokens);
    cell->SetExtraLength(c.extra);
    Put(0, 0, std::move(cell));
    EXPECT_EQ(support::MessageOf([&] { Write(); }),
              "Error on writing record # 1\rFormula of cell 0:0 has tokens cut short or unknown");
  }
  // One read from a file goes back as it came.
  auto read = std::make_unique<TNumberFormulaCell>(Key(0, 0), formats, 15,
                                                   std::vector<std::uint8_t>{0x30, 0, 0});
  // Setting the record fields marks the formula as read from a file and turns the token check off:
  // the same bytes were refused in the loop above.
  read->SetRecordFields({});
  Put(0, 0, std::move(read));
  EXPECT_EQ(CellRecords().size(), 1u);
}

TEST_F(CellWriterTest, LongCachedTextGoesOnInContinueRecords) {
  auto text = std::make_unique<TStringFormulaCell>(Key(0, 0), formats, 15,
                                                   std::vector<std::uint8_t>{0x1E, 1, 0});
  // 5000 characters take 10000 bytes. The first record has room for 8224 - 3 = 8221, an odd
  // number, so it stops at 8220 bytes or 4110 characters. The other 890 go into the CONTINUE,
  // which begins with the 16-bit flag again.
  const std::u16string value(5000, u'\u4E2D');
  text->SetResult(value);
  Put(0, 0, std::move(text));
  const auto recs = CellRecords();
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[1].id, 0x0207);
  EXPECT_EQ(recs[1].data.size(), 8224u - 1);  // never half a character
  EXPECT_EQ(recs[2].id, 0x003C);
  EXPECT_EQ(recs[2].data[0], 1);
  // Leaves out the 3 bytes before the text and the CONTINUE's flag byte, so nothing of the text is
  // lost or doubled at the break.
  EXPECT_EQ(recs[1].data.size() - 3 + recs[2].data.size() - 1, value.size() * 2);
}

TEST_F(CellWriterTest, BelowBiff8TextsAreEightBitAndXFsStayAsTheyAre) {
  TSSTEntry& e = sst.AddString(u"\u751F\u4EA7 A");
  Put(0, 0, std::make_unique<TStringCell>(Key(0, 0), formats, 15, e));
  auto f = std::make_unique<TStringFormulaCell>(Key(1, 0), formats, 15,
                                                std::vector<std::uint8_t>{0x17, 0});
  Put(1, 0, std::move(f));  // an empty text still has its STRING
  const auto recs = CellRecords(TExcelVersion::xvExcel50);
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].id, 0x0204);
  // The length in the record counts bytes after conversion, not characters, so the expected size
  // comes from the converted text.
  const std::string gbk = WideToSystem(u"\u751F\u4EA7 A");
  EXPECT_EQ(recs[0].data, Cat(Words({0, 0, 15, static_cast<std::uint16_t>(gbk.size())}),
                              std::vector<std::uint8_t>(gbk.begin(), gbk.end())));
  EXPECT_EQ(recs[2].id, 0x0207);
  EXPECT_EQ(recs[2].data, Words({0}));

  // 256 characters are more than a BIFF5 LABEL takes; the writer throws instead of cutting the
  // text.
  TSSTEntry& longText = sst.AddString(std::u16string(256, u'x'));
  Put(2, 0, std::make_unique<TStringCell>(Key(2, 0), formats, 15, longText));
  EXPECT_THROW(Write(TExcelVersion::xvExcel50), Exception);
}

// Rows 0-69: ROW records for some rows, cells in others, so blocks hold both.
TEST_F(CellWriterTest, RowBlocksOfThirtyTwoWithDbCellAndIndex) {
  const std::uint8_t body[16] = {};
  // Added out of order on purpose of the check: 69 comes before 40, and the ROW records must still
  // be found in the right blocks. The row number fits the first byte of the 16-byte body.
  for (int r : {0, 5, 33, 69, 40}) {
    std::vector<std::uint8_t> b(body, body + 16);
    b[0] = static_cast<std::uint8_t>(r);
    rows.AddRowRecord(b);
  }
  for (int r = 0; r < 70; r += 3) {
    Int(0, r, r);
    Int(1, r, r + 1);
    Float(3, r, 0.25 + r);
  }
  // Row 100 lies in rows 96 to 127, making a fourth block that has a cell but no ROW record.
  Float(200, 100, 3.14159);  // a block of its own, far down
  const auto recs = Write(TExcelVersion::xvExcel97, true);
  ASSERT_EQ(recs[0].id, 0x020B);
  const auto& index = recs[0].data;
  EXPECT_EQ(D(index, 4), 0u);
  // One past the last row used, 100.
  EXPECT_EQ(D(index, 8), 101u);
  ASSERT_EQ(index.size(), 16u + 4 * 4);

  // Looking records up by exact position makes at() throw when an offset points into the middle of
  // one.
  std::map<std::uint32_t, const Rec*> at;
  for (auto& r : recs) at[r.pos] = &r;
  std::vector<std::uint32_t> dbcells;
  for (auto& r : recs) {
    if (r.id == 0x00D7) dbcells.push_back(r.pos);
  }
  ASSERT_EQ(dbcells.size(), 4u);
  int block = 0;
  for (std::size_t i = 0; i < dbcells.size(); ++i) {
    EXPECT_EQ(D(index, 16 + 4 * i), dbcells[i]);
    const Rec& db = *at.at(dbcells[i]);
    // The first field of DBCELL counts backwards, from its own position to the start of the block.
    const Rec& first = *at.at(db.pos - D(db.data, 0));
    // The block starts at its first ROW record, or at its first cell without one.
    std::vector<int> rowsInBlock;
    std::uint32_t p = first.pos;
    while (at.at(p)->id == 0x0208) {
      rowsInBlock.push_back(W(at.at(p)->data, 0));
      // A ROW record is 20 bytes long, 4 of header and 16 of data.
      p += 20;
    }
    if (block == 3) {
      EXPECT_TRUE(rowsInBlock.empty());
    } else {
      EXPECT_FALSE(rowsInBlock.empty());
    }
    for (int r : rowsInBlock) EXPECT_EQ(r / 32, block);
    // Each offset lands on the first cell record of the next row with cells.
    std::uint32_t base = rowsInBlock.empty() ? first.pos : first.pos + 20;
    int lastRow = -1;
    for (std::size_t k = 4; k < db.data.size(); k += 2) {
      base += W(db.data, k);
      const Rec& cell = *at.at(base);
      EXPECT_NE(cell.id, 0x0208);
      EXPECT_GT(W(cell.data, 0), lastRow);
      EXPECT_EQ(W(cell.data, 0) / 32, block == 3 ? 3 : block);
      lastRow = W(cell.data, 0);
      // No earlier record of the same row.
      const Rec* before = std::prev(at.find(cell.pos))->second;
      EXPECT_TRUE(before->id == 0x0208 || before->id == 0x00D7 || before->id == 0x020B ||
                  W(before->data, 0) != lastRow);
    }
    block = block == 2 ? 3 : block + 1;
  }
  // Rows 0, 3, ..., 30 hold cells in block 0: eleven offsets.
  EXPECT_EQ(at.at(dbcells[0])->data.size(), 4u + 2 * 11);
}

// BIFF5 books hold merged cells as BIFF8 ones do, in records of their
// smaller size; BIFF4 has none.
TEST_F(CellWriterTest, MergedCellsInRecordsOf1027) {
  TMergedCells merged;
  MemoryRawStream bytes;
  TXLSStream s;
  s.OpenOn(bytes, TExcelVersion::xvExcel97);
  WriteMergedCells(s, TExcelVersion::xvExcel97, merged);
  // Without any areas there is no record at all, not one with a count of 0.
  EXPECT_TRUE(bytes.Bytes().empty());
  for (int i = 0; i < 1028; ++i)
    merged.AddArea(1, static_cast<std::uint16_t>(i), 3, static_cast<std::uint16_t>(i + 1));
  WriteMergedCells(s, TExcelVersion::xvExcel40, merged);
  EXPECT_TRUE(bytes.Bytes().empty());
  {
    MemoryRawStream biff5;
    TXLSStream s5;
    s5.OpenOn(biff5, TExcelVersion::xvExcel50);
    WriteMergedCells(s5, TExcelVersion::xvExcel50, merged);
    const auto recs = Parse(biff5.Bytes());
    // (2080 - 2) / 8 gives 259 whole ranges, so 1028 ranges fill three records and leave 251 for
    // the fourth.
    ASSERT_EQ(recs.size(), 4u);  // 259 ranges fill the 2080 bytes of a BIFF5 record
    EXPECT_EQ(W(recs[0].data, 0), 259);
    EXPECT_EQ(recs[3].data.size(), 2u + 8 * (1028 - 3 * 259));
  }
  WriteMergedCells(s, TExcelVersion::xvExcel97, merged);
  const auto recs = Parse(bytes.Bytes());
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].id, 0x00E5);
  // The same sum for BIFF8: (8224 - 2) / 8 gives 1027 whole ranges, one fewer than were added.
  EXPECT_EQ(W(recs[0].data, 0), 1027);
  EXPECT_EQ(recs[0].data.size(), 2u + 8 * 1027);
  // AddArea takes column, row, column, row, but the record stores first row, last row, first
  // column, last column.
  EXPECT_EQ(std::vector<std::uint8_t>(recs[0].data.begin() + 2, recs[0].data.begin() + 10),
            Words({0, 1, 1, 3}));
  EXPECT_EQ(recs[1].data, Words({1, 1027, 1028, 1, 3}));
}

TEST_F(CellWriterTest, LargeSheetInOnePass) {
  // Every row a sheet has, ten columns.
  for (int r = 0; r < 65536; ++r) {
    for (int c = 0; c < 10; ++c) {
      if (c % 2) {
        Int(c, r, r * 10 + c);
      } else {
        Float(c, r, r + c / 7.0);
      }
    }
  }
  const auto recs = Write(TExcelVersion::xvExcel97, true);
  const int rowsWritten = 65536;
  std::size_t dbcells = 0, numbers = 0;
  for (auto& r : recs) {
    dbcells += r.id == 0x00D7;
    numbers += r.id == 0x0203;
  }
  // 65536 rows make 2048 blocks, so the INDEX data is 16 + 4 * 2048 = 8208 bytes and still fits
  // one BIFF8 record of at most 8224.
  EXPECT_EQ(dbcells, static_cast<std::size_t>((rowsWritten + 31) / 32));
  EXPECT_EQ(recs[0].data.size(), 16u + 4 * dbcells);
  EXPECT_GT(numbers, 0u);
}

TEST(MapXFIndex, EveryVersionKeepsTheIndex) {
  for (auto v : {TExcelVersion::xvExcel97, TExcelVersion::xvExcel50, TExcelVersion::xvExcel40}) {
    EXPECT_EQ(MapXFIndex(v, 15), 15);
  }
}

}  // namespace

namespace {

TEST_F(CellWriterTest, ProgressEveryHundredCellsABlankRunCountingOnce) {
  // 200 cells in row 0 and 50 in row 1, as a row has no more than 256 columns.
  for (int c = 0; c < 250; ++c) Int(c % 200, c / 200, c);  // 250 cells
  for (int c = 0; c < 60; ++c) Blank(c, 5);                // one run, one count
  MemoryRawStream bytes;
  TXLSStream s;
  s.OpenOn(bytes, TExcelVersion::xvExcel97);
  int calls = 0;
  TCellWriteSettings settings;
  settings.Progress = [&calls] { ++calls; };
  TSheetCellWriter writer(cells, &rows, settings);
  writer.WriteCells(s);
  // 250 cells and one run count as 251, passing 100 and 200. Counting the blanks singly would give
  // 310 and a third call.
  EXPECT_EQ(calls, 2);
}

TEST_F(CellWriterTest, Biff4HasNoRunsNoDbCellAndFormulasAsValues) {
  Int(0, 0, 1);
  Int(1, 0, 2);
  Blank(2, 0);
  Blank(3, 0);
  auto f = std::make_unique<TNumberFormulaCell>(Key(4, 0), formats, 15,
                                                std::vector<std::uint8_t>{0x1E, 1, 0});
  f->SetResult(0.1);
  Put(4, 0, std::move(f));
  auto t = std::make_unique<TStringFormulaCell>(Key(5, 0), formats, 15,
                                                std::vector<std::uint8_t>{0x1E, 1, 0});
  t->SetResult(u"ab");
  Put(5, 0, std::move(t));
  // The index is asked for, yet the list of ids below holds no INDEX record: for BIFF4 the request
  // writes nothing.
  const auto recs = Write(TExcelVersion::xvExcel40, true);
  std::vector<std::uint16_t> ids;
  for (auto& r : recs) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::uint16_t>{0x027E, 0x027E, 0x0201, 0x0201, 0x027E, 0x0204}));
  // The formula's last result stands in for it: 0.1 as an RK, and the text as a LABEL with its
  // length and 8-bit characters. The tokens are not written.
  EXPECT_EQ(recs[4].data, Cat(Words({0, 4, 15}), Dword(0x40240001)));
  EXPECT_EQ(recs[5].data, Cat(Words({0, 5, 15, 2}), {'a', 'b'}));
}

}  // namespace
