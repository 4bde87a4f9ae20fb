/*
 * Checks how column and row records are read into TXLSColumns and TXLSRows, changed through their
 * objects, and written back byte for byte. ColInfo and RowRecord build record bodies, which go in
 * through SetColInfo or AddRowRecord; the results are read from accessors or from the bytes of
 * ColInfoRecords, WriteColInfo and GetRowRecord. Both collections work on the cell format table of
 * a Workbook made afresh in each test, so no state passes between tests. Where rows are read out
 * of order, Sort comes before a lookup by row number.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "biff/XLSStream2.h"
#include "tests/support/Thrown.h"
#include "workbook/Columns2.h"
#include "workbook/Exception.h"
#include "workbook/Rows2.h"

namespace xls {
namespace {

using support::kNothingRaised;
using support::MessageOf;

using Bytes = std::vector<std::uint8_t>;

struct Workbook {
  TXFonts fonts;
  // Built from fonts, so it has to stay declared after it: members are constructed in the order of
  // their declaration.
  TCellFormats formats{fonts};
  // Extends the table with records read as a file would, up to `count`.
  void GrowTo(int count) {
    while (formats.Count() < count) formats.Add();
    formats.FixDefaultCount();
  }
};

// Builds the 12-byte body as six little-endian words, the last one zero. A width of 3000 (0x0BB8)
// becomes B8 0B. Only the low sixteen bits of each value survive, so 0xFFFF is the largest end
// column that can be given.
Bytes ColInfo(int first, int last, int width, int xf, int options) {
  auto w = [](int v) {
    return std::vector<std::uint8_t>{std::uint8_t(v & 0xFF), std::uint8_t(v >> 8)};
  };
  Bytes b;
  for (int v : {first, last, width, xf, options, 0}) {
    auto p = w(v);
    b.insert(b.end(), p.begin(), p.end());
  }
  return b;
}

// Builds the 16-byte body as eight little-endian words: the options land at offset 12 and xf_word
// at offset 14. Besides the XF index, xf_word can carry flags in its top four bits, so 0x3016
// names XF 0x016, which is 22. The reserved value fills both words at offsets 8 to 11.
Bytes RowRecord(int row, int first, int last, int height, int options, int xf_word,
                int reserved = 0) {
  Bytes b;
  for (int v : {row, first, last, height, reserved, reserved, options, xf_word}) {
    b.push_back(std::uint8_t(v & 0xFF));
    b.push_back(std::uint8_t((v >> 8) & 0xFF));
  }
  return b;
}

// The bytes WriteColInfo puts on a record stream.
Bytes Written(const TXLSColumns& columns) {
  // The result includes the record header, so an expected value starts with the type and length
  // words (7D 00 0C 00) before the 12 bytes of the body.
  MemoryRawStream raw;
  TXLSStream stream;
  stream.OpenOn(raw, TExcelVersion::xvExcel97);
  columns.WriteColInfo(stream);
  stream.Close();
  return raw.Bytes();
}

TEST(TXLSColumns, ColInfoRangeGivesColumnsWrittenAsOneRecord) {
  Workbook wb;
  TXLSColumns columns(wb.formats);
  columns.SetColInfo(ColInfo(2, 4, 3000, 15, 0x0001));
  for (int c = 2; c <= 4; ++c) {
    const TXLSColumn* col = columns.GetItem(c);
    ASSERT_NE(col, nullptr) << c;
    EXPECT_EQ(col->Column(), c);
    EXPECT_EQ(col->Width(), 3000);
    EXPECT_TRUE(col->Hidden());
    EXPECT_EQ(col->XFIndex(), 15);
  }
  EXPECT_EQ(columns.GetItem(1), nullptr);
  EXPECT_EQ(columns.GetItem(5), nullptr);
  // Three equal neighbours collapse into one record: type 0x007D, length 12, then first 2, last 4,
  // width 0x0BB8 (3000), XF 15, options 1 (hidden) and a zero word.
  EXPECT_EQ(Written(columns), (Bytes{0x7D, 0x00, 0x0C, 0x00, 0x02, 0x00, 0x04, 0x00, 0xB8, 0x0B,
                                     0x0F, 0x00, 0x01, 0x00, 0x00, 0x00}));
}

TEST(TXLSColumns, ColInfoRangesAreClippedAndEmptyRangesIgnored) {
  struct Case {
    int first, last;
    std::vector<int> columns;
  };
  const std::vector<Case> cases = {
      {0, 256, {}},  // all 256
      {5, 3, {}},
      {300, 400, {}},  // wholly beyond the grid: not column 255
      {254, 0xFFFF, {254, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    Workbook wb;
    TXLSColumns columns(wb.formats);
    columns.SetColInfo(ColInfo(c.first, c.last, 2000, 15, 0));
    std::vector<int> present;
    for (int i = 0; i < 256; ++i)
      if (columns.GetItem(i) != nullptr) present.push_back(i);
    // The full-width case is checked by count instead of by its column list, which is left empty
    // in the table: 256 columns exist, and being equal they make a single record.
    if (c.first == 0 && c.last == 256) {
      EXPECT_EQ(present.size(), 256u);
      EXPECT_EQ(columns.ColInfoRecords().size(), 1u);
    } else {
      EXPECT_EQ(present, c.columns);
    }
  }
}

// The last column of the written record: a run read up to 256 is written so
// again, unless column 255 was replaced since.
TEST(TXLSColumns, ColInfoEndingPastTheLastColumnKeepsItsEnd) {
  struct Case {
    int first, last;
    bool replace255;
    std::vector<int> ends;
  };
  // An end past the grid is not kept literally: 0xFFFF comes back as 256, the same as an end of
  // 256. Giving column 255 another width splits the run into 14..254 and 255..255, and the end of
  // 256 is gone with the column that was replaced.
  const std::vector<Case> cases = {
      {14, 256, false, {256}},
      {14, 0xFFFF, false, {256}},
      {14, 255, false, {255}},
      {14, 256, true, {254, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
    Workbook wb;
    TXLSColumns columns(wb.formats);
    columns.SetColInfo(ColInfo(c.first, c.last, 2000, 15, 0));
    if (c.replace255) columns.SetColInfo(ColInfo(255, 255, 3000, 15, 0));
    std::vector<int> ends;
    for (const ColInfoBody& body : columns.ColInfoRecords()) ends.push_back(body[2] | body[3] << 8);
    EXPECT_EQ(ends, c.ends);
  }
}

TEST(TXLSColumns, RunsCompareEverythingButUserSet) {
  struct Case {
    const char* name;
    Bytes col1, col2;
    std::vector<std::pair<int, int>> runs;  // first, last
    // The options word of the first record. A run takes it from its first column, so with user set
    // on column 1 alone the joined record has 0x0002, and with it on column 2 alone the bit is
    // lost.
    std::uint16_t first_options;
  };
  // In the options word bit 0 is hidden, bit 1 user set, bits 8 to 10 the outline level and bit 12
  // collapsed. So 0x0100 against 0x0200 is level 1 against level 2.
  const std::vector<Case> cases = {
      {"user set differs",
       ColInfo(1, 1, 2000, 15, 0x0002),
       ColInfo(2, 2, 2000, 15, 0),
       {{1, 2}},
       0x0002},
      {"user set on the second only",
       ColInfo(1, 1, 2000, 15, 0),
       ColInfo(2, 2, 2000, 15, 0x0002),
       {{1, 2}},
       0x0000},
      {"width differs",
       ColInfo(1, 1, 2000, 15, 0),
       ColInfo(2, 2, 2100, 15, 0),
       {{1, 1}, {2, 2}},
       0x0000},
      {"hidden differs",
       ColInfo(1, 1, 2000, 15, 0),
       ColInfo(2, 2, 2000, 15, 1),
       {{1, 1}, {2, 2}},
       0x0000},
      {"outline differs",
       ColInfo(1, 1, 2000, 15, 0x0100),
       ColInfo(2, 2, 2000, 15, 0x0200),
       {{1, 1}, {2, 2}},
       0x0100},
      {"collapsed differs",
       ColInfo(1, 1, 2000, 15, 0),
       ColInfo(2, 2, 2000, 15, 0x1000),
       {{1, 1}, {2, 2}},
       0x0000},
      {"XF differs",
       ColInfo(1, 1, 2000, 15, 0),
       ColInfo(2, 2, 2000, 16, 0),
       {{1, 1}, {2, 2}},
       0x0000},
      {"gap between",
       ColInfo(1, 1, 2000, 15, 0),
       ColInfo(3, 3, 2000, 15, 0),
       {{1, 1}, {3, 3}},
       0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Workbook wb;
    TXLSColumns columns(wb.formats);
    columns.SetColInfo(c.col1);
    columns.SetColInfo(c.col2);
    const std::vector<ColInfoBody> records = columns.ColInfoRecords();
    // Must stop the test on a mismatch, since the loop indexes c.runs by record number and the
    // check after it reads records[0].
    ASSERT_EQ(records.size(), c.runs.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      EXPECT_EQ(records[i][0] | (records[i][1] << 8), c.runs[i].first);
      EXPECT_EQ(records[i][2] | (records[i][3] << 8), c.runs[i].second);
    }
    EXPECT_EQ(records[0][8] | (records[0][9] << 8), c.first_options);
  }
}

TEST(TXLSColumns, ColumnFieldsRoundTripWithCarriedOptionBits) {
  Workbook wb;
  // XF 25 has to exist before the column is read, because an index with no record in the table is
  // replaced by 15.
  wb.GrowTo(30);
  TXLSColumns columns(wb.formats);
  // Level 5, collapsed, user set, and best fit / phonetic bits the model
  // does not interpret.
  columns.SetColInfo(ColInfo(9, 9, 0xFFFF, 25, 0x150E));
  // The options 0x150E split into 0x1000 (collapsed), 0x0500 (level 5), 0x0002 (user set) and
  // 0x000C, the bits that are only carried. All of them must come back in the written bytes 0E 15.
  const TXLSColumn* col = columns.GetItem(9);
  ASSERT_NE(col, nullptr);
  EXPECT_EQ(col->OutlineLevel(), 5);
  EXPECT_TRUE(col->Collapsed());
  EXPECT_TRUE(col->UserSet());
  EXPECT_FALSE(col->Hidden());
  EXPECT_EQ(col->Width(), 0xFFFF);
  EXPECT_EQ(col->XFIndex(), 25);
  const ColInfoBody expected = {9, 0, 9, 0, 0xFF, 0xFF, 25, 0, 0x0E, 0x15, 0, 0};
  EXPECT_EQ(columns.ColInfoRecords().at(0), expected);
}

TEST(TXLSColumns, WidthWrittenAsLowSixteenBitsAndMissingXFFallsBack) {
  Workbook wb;
  TXLSColumns columns(wb.formats);
  columns.SetColInfo(ColInfo(0, 0, 100, 500, 0));
  TXLSColumn* col = columns.GetItem(0);
  ASSERT_NE(col, nullptr);
  EXPECT_EQ(col->XFIndex(), 15);
  // The object accepts a width wider than the field. 70000 is 0x11170, so the record holds 0x1170,
  // which is 4464.
  col->SetWidth(70000);
  const ColInfoBody body = columns.ColInfoRecords().at(0);
  EXPECT_EQ(body[4] | (body[5] << 8), 70000 & 0xFFFF);
}

TEST(TXLSColumns, LaterColInfoReplacesColumns) {
  Workbook wb;
  TXLSColumns columns(wb.formats);
  columns.SetColInfo(ColInfo(0, 5, 1000, 15, 0));
  columns.SetColInfo(ColInfo(3, 4, 4000, 15, 0));
  EXPECT_EQ(columns.GetItem(2)->Width(), 1000);
  EXPECT_EQ(columns.GetItem(3)->Width(), 4000);
  // Replacing the middle of a run cuts it in three: 0..2 at width 1000, 3..4 at 4000 and 5..5 at
  // 1000.
  EXPECT_EQ(columns.ColInfoRecords().size(), 3u);
}

TEST(TXLSColumns, NewColumnIsWideAndPlain) {
  Workbook wb;
  TXLSColumn col(255, wb.formats, 15, nullptr);
  EXPECT_EQ(col.Width(), 2500);
  EXPECT_EQ(col.GetIndex(), 255);
  EXPECT_FALSE(col.Hidden() || col.Collapsed() || col.UserSet());
  EXPECT_EQ(col.OutlineLevel(), 0);
}

TEST(TXLSColumns, RefusesColumnsOutsideTheSheet) {
  Workbook wb;
  TXLSColumns columns(wb.formats);
  columns.SetColInfo(ColInfo(0, 9, 1000, 15, 0));
  // A reversed range, a negative start and an end past column 255 are each refused. ClearRange is
  // stricter here than SetColInfo, which ignores a reversed range and clips 0..256 to the grid.
  for (auto [first, last] : std::vector<std::pair<int, int>>{{3, 2}, {-1, 5}, {0, 256}}) {
    EXPECT_EQ(MessageOf([&] { columns.ClearRange(first, last); }), "Invalid columns");
  }
  // An index outside 0..255 raises, whereas a column inside the grid that has no settings gives
  // null.
  EXPECT_EQ(MessageOf([&] { columns.GetItem(256); }), "Column index out of range (256)");
  EXPECT_EQ(MessageOf([&] { columns.GetItem(-1); }), "Column index out of range (-1)");
  EXPECT_EQ(MessageOf([&] { TXLSColumn(300, wb.formats, 15, nullptr); }),
            "Column index out of range (300)");
  // Eleven bytes are one short of a whole body.
  EXPECT_NE(MessageOf([&] { columns.SetColInfo(Bytes(11, 0)); }), kNothingRaised);

  columns.ClearRange(2, 3);
  EXPECT_EQ(columns.GetItem(2), nullptr);
  EXPECT_EQ(columns.GetItem(3), nullptr);
  EXPECT_NE(columns.GetItem(4), nullptr);
  columns.Clear();
  EXPECT_TRUE(columns.ColInfoRecords().empty());
}

TEST(TXLSColumns, HandsItsOnChangeToColumnsRead) {
  Workbook wb;
  TXLSColumns columns(wb.formats);
  std::vector<std::int32_t> changed;
  // Set before the record is read, so that the columns the record creates report to it. The
  // callback receives the index of the changed column, here 5 and not the start of the run.
  columns.SetOnChange([&](TCellFormat&, std::int32_t col) { changed.push_back(col); });
  columns.SetColInfo(ColInfo(4, 5, 1000, 15, 0));
  columns.GetItem(5)->SetIndent(2);
  EXPECT_EQ(changed, (std::vector<std::int32_t>{5}));
  // The run now splits on the XF.
  EXPECT_EQ(columns.ColInfoRecords().size(), 2u);
}

TEST(TXLSRows, RowXFComesFromOffset14OnlyWithOptionBit7) {
  Workbook wb;
  wb.GrowTo(23);
  TXLSRows rows(wb.formats);
  // Both rows name XF 22 at offset 14, but only the second has 0x0080 in its options. The first
  // therefore ignores the word and gets 15.
  rows.AddRowRecord(RowRecord(1, 0, 4, 0x00FF, 0x0100, 0x3016));
  rows.AddRowRecord(RowRecord(2, 0, 4, 0x00FF, 0x0180, 0x3016));
  EXPECT_EQ(rows.GetItem(0).XFIndex(), 15);
  EXPECT_EQ(rows.GetItem(1).XFIndex(), 22);
  const TXLSRow& r = rows.GetItem(1);
  EXPECT_EQ(r.Row(), 2);
  EXPECT_EQ(r.FirstCol(), 0);
  EXPECT_EQ(r.LastCol(), 4);
  EXPECT_EQ(r.Height(), 0x00FF);
  EXPECT_EQ(r.Options(), 0x0180);
  // Written back whole, the extra-space flags of offset 14 included.
  const RowBody expected = {2, 0, 0, 0, 4, 0, 0xFF, 0, 0, 0, 0, 0, 0x80, 0x01, 0x16, 0x30};
  EXPECT_EQ(rows.GetRowRecord(1), expected);
}

// Bit 7 is set for a row of its own XF; a row read with the bit and XF 15
// (formatted with the Normal cell format) keeps it while its XF is 15.
TEST(TXLSRows, WrittenOptionBit7FollowsTheXF) {
  Workbook wb;
  wb.GrowTo(21);
  TXLSRows rows(wb.formats);
  // Bit 7 set and naming XF 15; reserved words not zero.
  rows.AddRowRecord(RowRecord(0, 1, 3, 0x8120, 0x0180, 0x000F, 0x5555));
  rows.AddRowRecord(RowRecord(1, 1, 3, 0x8120, 0x0100, 0x000F));
  // The reserved words were read as 0x5555 and are written as zero, while bit 7 stays set although
  // the XF is 15.
  const RowBody on15 = rows.GetRowRecord(0);
  EXPECT_EQ(on15, (RowBody{0, 0, 1, 0, 3, 0, 0x20, 0x81, 0, 0, 0, 0, 0x80, 0x01, 0x0F, 0x00}));
  EXPECT_EQ(rows.GetRowRecord(1)[12], 0x00);

  // This row was read without bit 7, so the bit comes and goes with the XF: set at 20 (0x14),
  // clear again at 15.
  rows.GetItem(1).SetXFIndex(20);
  const RowBody on20 = rows.GetRowRecord(1);
  EXPECT_EQ(on20[12], 0x80);
  EXPECT_EQ(on20[14], 0x14);
  EXPECT_EQ(on20[15], 0x00);
  rows.GetItem(1).SetXFIndex(15);
  EXPECT_EQ(rows.GetRowRecord(1)[12], 0x00);
  // The bit read from the file is remembered across a change of XF, so returning to 15 gives 0x80
  // here, where row 1 gave 0.
  rows.GetItem(0).SetXFIndex(20);
  rows.GetItem(0).SetXFIndex(15);
  EXPECT_EQ(rows.GetRowRecord(0)[12], 0x80);
}

TEST(TXLSRows, NewRowOptionsFollowTheXF) {
  Workbook wb;
  TXLSRow plain(wb.formats, 15, nullptr);
  TXLSRow own(wb.formats, 20, nullptr);
  EXPECT_EQ(plain.Options(), 0);
  EXPECT_EQ(own.Options(), 0x80);
  EXPECT_EQ(own.Row(), 0);
  EXPECT_EQ(own.Height(), 0);
}

TEST(TXLSRows, SortThenFindAndWriteInRowOrder) {
  Workbook wb;
  TXLSRows rows(wb.formats);
  for (int row : {5, 2, 9}) rows.AddRowRecord(RowRecord(row, 0, 1, 0x8000, 0x0100, 0));
  EXPECT_EQ(rows.GetItem(0).Row(), 5);  // file order while reading
  rows.Sort();
  for (int row : {2, 5, 9}) {
    ASSERT_NE(rows.Find(row), nullptr) << row;
    EXPECT_EQ(rows.Find(row)->Row(), row);
  }
  EXPECT_EQ(rows.Find(3), nullptr);
  std::vector<int> written;
  for (int i = 0; i < rows.Count(); ++i) {
    const RowBody body = rows.GetRowRecord(i);
    written.push_back(body[0] | (body[1] << 8));
  }
  EXPECT_EQ(written, (std::vector<int>{2, 5, 9}));
}

TEST(TXLSRows, SearchOutsideTheSheetOrListGivesNothing) {
  Workbook wb;
  TXLSRows rows(wb.formats);
  EXPECT_EQ(rows.IndexOfRow(0), -1);
  rows.AddRowRecord(RowRecord(65535, 0, 1, 0, 0, 0));
  rows.AddRowRecord(RowRecord(0, 0, 1, 0, 0, 0));
  rows.Sort();
  // Rows 0 and 65535 are both present, and they equal 65536 and -1 in their low sixteen bits. A
  // search that cut its argument down to a word would wrongly find them.
  EXPECT_EQ(rows.IndexOfRow(70000), -1);
  EXPECT_EQ(rows.IndexOfRow(65536), -1);
  EXPECT_EQ(rows.IndexOfRow(-1), -1);
  EXPECT_EQ(rows.IndexOfRow(65535), 1);
  EXPECT_EQ(rows.IndexOfRow(0), 0);
  EXPECT_EQ(MessageOf([&] { rows.GetItem(2); }), "List index out of bounds (2)");
  EXPECT_EQ(MessageOf([&] { rows.GetRowRecord(-1); }), "List index out of bounds (-1)");
  // A body one byte short is refused without leaving a half-read row behind, so the count stays at
  // 2.
  EXPECT_NE(MessageOf([&] { rows.AddRowRecord(Bytes(15, 0)); }), kNothingRaised);
  EXPECT_EQ(rows.Count(), 2);
  rows.Clear();
  EXPECT_EQ(rows.Count(), 0);
}

TEST(TXLSRows, HandsItsOnChangeToRowsRead) {
  Workbook wb;
  TXLSRows rows(wb.formats);
  std::vector<std::int32_t> changed;
  rows.SetOnChange([&](TCellFormat&, std::int32_t row) { changed.push_back(row); });
  // Row 40000 does not fit a signed 16-bit number, so this also checks that the callback gets the
  // row number unchanged instead of as a negative value.
  rows.AddRowRecord(RowRecord(40000, 0, 1, 0, 0, 0));
  rows.GetItem(0).SetFillPattern(TExcelFillPattern::fpPattern2);
  EXPECT_EQ(changed, (std::vector<std::int32_t>{40000}));
}

TEST(TXLSRows, SortKeepsRowsInOrderAndEqualRowsInFileOrder) {
  Workbook wb;
  TXLSRows rows(wb.formats);
  // Past one block of rows, in order: nothing moves.
  for (int row = 0; row < 300; ++row) rows.AddRowRecord(RowRecord(row, 0, 1, row, 0, 0));
  rows.Sort();
  for (int row : {0, 127, 128, 299}) {
    EXPECT_EQ(rows.IndexOfRow(row), row);
    EXPECT_EQ(rows.RowAt(row), row);
  }
  // Out of order with a row read twice: the two keep the order they were read in.
  rows.Clear();
  // The heights number the records in reading order, which tells the two rows 7 apart after the
  // sort: height 1 must still come before height 3.
  for (auto [row, height] : {std::pair{7, 1}, {3, 2}, {7, 3}, {1, 4}}) {
    rows.AddRowRecord(RowRecord(row, 0, 1, height, 0, 0));
  }
  rows.Sort();
  std::vector<std::pair<int, int>> order;
  for (int i = 0; i < rows.Count(); ++i) {
    const RowBody body = rows.GetRowRecord(i);
    order.emplace_back(body[0], body[6]);
  }
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{1, 4}, {3, 2}, {7, 1}, {7, 3}}));
  // In order up to a row read late; and read in order, then a row object
  // moved past the others: both sorted.
  rows.Clear();
  for (int row : {1, 2, 0, 3}) rows.AddRowRecord(RowRecord(row, 0, 1, row, 0, 0));
  rows.Sort();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rows.RowAt(i), i);
  rows.Clear();
  for (int row : {1, 2, 3}) rows.AddRowRecord(RowRecord(row, 0, 1, row, 0, 0));
  // Changing the row number through an object breaks the order without any record being added, so
  // Sort has to notice this too: 5, 2, 3 becomes 2, 3, 5.
  rows.GetItem(0).SetRow(5);
  rows.Sort();
  EXPECT_EQ(rows.RowAt(0), 2);
  EXPECT_EQ(rows.RowAt(1), 3);
  EXPECT_EQ(rows.RowAt(2), 5);
}

TEST(TXLSRows, ObjectIsMadeOnRequestAndHoldsTheRowFromThenOn) {
  Workbook wb;
  wb.GrowTo(23);
  TXLSRows rows(wb.formats);
  // The XF is 21 for row 4, 22 for row 8 and 20 for row 2, all within the 23 records made above.
  for (int row : {4, 8, 2}) rows.AddRowRecord(RowRecord(row, 1, 5, 0x0120, 0x0180, 20 + row / 4));
  rows.Sort();
  // Lookups that make no object see the values.
  EXPECT_EQ(rows.XFIndexOfRow(8), 22);
  EXPECT_EQ(rows.XFIndexOfRow(3), -1);
  EXPECT_EQ(rows.RowAt(2), 8);

  // The first Find makes the object; later lookups, by row number or by position, must return that
  // same one, or changes would be split between copies.
  TXLSRow* row8 = rows.Find(8);
  ASSERT_NE(row8, nullptr);
  EXPECT_EQ(rows.Find(8), row8);
  EXPECT_EQ(&rows.GetItem(2), row8);
  EXPECT_EQ(row8->FirstCol(), 1);
  EXPECT_EQ(row8->LastCol(), 5);
  EXPECT_EQ(row8->Height(), 0x0120);
  EXPECT_EQ(row8->XFIndex(), 22);
  // What the object is changed to is what the lookups and the writer see.
  row8->SetHeight(0x0200);
  row8->SetXFIndex(15);
  EXPECT_EQ(rows.XFIndexOfRow(8), 15);
  // Options 0x0180 became 0x0100: the row was read with bit 7 but named XF 22, so moving it to 15
  // clears the bit.
  EXPECT_EQ(rows.GetRowRecord(2),
            (RowBody{8, 0, 1, 0, 5, 0, 0x00, 0x02, 0, 0, 0, 0, 0x00, 0x01, 0x0F, 0x00}));
  // The other rows stay values, written as read.
  EXPECT_EQ(rows.GetRowRecord(0),
            (RowBody{2, 0, 1, 0, 5, 0, 0x20, 0x01, 0, 0, 0, 0, 0x80, 0x01, 20, 0x00}));
  // An object moves with its row when a sort has to reorder them.
  rows.AddRowRecord(RowRecord(0, 0, 1, 0, 0, 0));
  // Row 0 moves to the front and row 8 from position 2 to 3, yet the pointer obtained earlier must
  // stay valid and still belong to row 8.
  rows.Sort();
  EXPECT_EQ(rows.Find(8), row8);
  EXPECT_EQ(rows.RowAt(0), 0);
}

TEST(TXLSRows, RowOnUserRecordHoldsOneUseAndFollowsTheRecordWhenAnotherIsDeleted) {
  Workbook wb;
  wb.GrowTo(21);
  wb.formats.Add().SetFillPattern(TExcelFillPattern::fpPattern2);  // 21
  wb.formats.Add().SetFillPattern(TExcelFillPattern::fpPattern3);  // 22
  TXLSRows rows(wb.formats);
  rows.AddRowRecord(RowRecord(3, 0, 1, 0, 0x0180, 22));
  rows.AddRowRecord(RowRecord(4, 0, 1, 0, 0x0180, 22));
  TCellFormat& record = wb.formats.GetItem(22);
  EXPECT_EQ(record.UsageCount(), 2);
  rows.Find(4);  // the object takes the value's use over
  EXPECT_EQ(record.UsageCount(), 2);

  // Deleting record 21 moves record 22 down to 21. Row 3 is still a plain value and row 4 already
  // an object, so both forms are checked for following the record.
  wb.formats.Delete(21);
  EXPECT_EQ(rows.XFIndexOfRow(3), 21);
  EXPECT_EQ(rows.Find(4)->XFIndex(), 21);
  EXPECT_EQ(rows.GetRowRecord(0)[14], 21);
  // A missing record gives record 15, a table without one the table's error.
  rows.AddRowRecord(RowRecord(5, 0, 1, 0, 0x0180, 0x0FFF));
  EXPECT_EQ(rows.XFIndexOfRow(5), 15);
  TXFonts fonts;
  TCellFormats empty(fonts);
  // A new table already has a record 15, so it must be emptied to make the fallback itself fail.
  // The error then leaves no row in the list.
  empty.Clear();
  TXLSRows none(empty);
  EXPECT_EQ(MessageOf([&] { none.AddRowRecord(RowRecord(0, 0, 1, 0, 0, 0)); }),
            "List index out of bounds (15)");
  EXPECT_EQ(none.Count(), 0);
}

}  // namespace
}  // namespace xls
