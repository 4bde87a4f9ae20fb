// A chart sub-stream as a record tree: BEGIN and END turned into children and
// back, GELFRAME pieces joined, damaged sub-streams refused without reading
// past their EOF, and the default sets added from their tables.
#include <gtest/gtest.h>

#include <string>

#include "biff/LittleEndian.h"
#include "biff/XLSStream2.h"
#include "drawing/ChartRecords2.h"
#include "escher_test_bytes.h"
#include "workbook/Exception.h"
#include "workbook/XLSFonts2.h"

namespace xls {
namespace {

using namespace test;

constexpr std::uint16_t kBegin = 0x1033;
constexpr std::uint16_t kEnd = 0x1034;
constexpr std::uint16_t kChart = 0x1002;
constexpr std::uint16_t kAxisParent = 0x1041;
constexpr std::uint16_t kAxis = 0x101D;
constexpr std::uint16_t kTick = 0x101E;
constexpr std::uint16_t kGel = 0x1066;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kAfter = 0x0200;  // a record of the sheet after the chart

Bytes Records(std::initializer_list<std::pair<std::uint16_t, Bytes>> records) {
  Bytes out;
  for (const auto& [id, data] : records) Append(out, Record(id, data));
  return out;
}

// Reads `records` into a root; the stream then stands at the next record.
void Load(const Bytes& records, TChartRecordUpdate& root, std::uint16_t& next) {
  MemoryRawStream mem(records);
  TXLSStream stream;
  stream.OpenOn(mem, TExcelVersion::xvExcel97);
  root.LoadFromStream(stream);
  next = stream.PeekRecId();
}

TEST(ChartRecords, ThreeLevelsReadAsATreeAndGoBackWithEmptyBeginAndEnd) {
  const Bytes chart = Records({{kChart, Filled(16)},
                               {kBegin, Bytes{9, 9}},
                               {kAxisParent, Filled(18, 2)},
                               {kBegin, {}},
                               {kAxis, Filled(18, 3)},
                               {kBegin, {}},
                               {kTick, Filled(30, 4)},
                               {kEnd, {}},
                               {kEnd, {}},
                               {kEnd, Bytes{7}},
                               {kEof, {}},
                               {kAfter, Filled(14)}});
  TChartRecordUpdate root(nullptr, 0xFFFA);
  std::uint16_t next = 0;
  Load(chart, root, next);
  EXPECT_EQ(next, kAfter);
  ASSERT_EQ(root.Count(), 2u);
  const TChartRecord& axis = root.GetRecord(0).GetRecord(0).GetRecord(0);
  EXPECT_EQ(axis.Id(), kAxis);
  EXPECT_EQ(axis.GetRecord(0).Id(), kTick);
  EXPECT_EQ(root.GetRecord(0).IndexOfRecId(kAxisParent), 0);

  const Bytes written = Written([&](TXLSStream& s) { root.SaveToStream(s); });
  const Bytes want = Records({{kChart, Filled(16)},
                              {kBegin, {}},
                              {kAxisParent, Filled(18, 2)},
                              {kBegin, {}},
                              {kAxis, Filled(18, 3)},
                              {kBegin, {}},
                              {kTick, Filled(30, 4)},
                              {kEnd, {}},
                              {kEnd, {}},
                              {kEnd, {}},
                              {kEof, {}}});
  EXPECT_EQ(written, want);
}

TEST(ChartRecords, GelFramePiecesAreOneRecordCutAgainWhenWritten) {
  const Bytes data = Filled(9000, 5);
  const Bytes chart =
      Cat({Record(kGel, Bytes(data.begin(), data.begin() + 100)),
           Record(0x003C, Bytes(data.begin() + 100, data.begin() + 8000)),
           Record(kGel, Bytes(data.begin() + 8000, data.end())), Records({{kEof, {}}})});
  TChartRecordUpdate root(nullptr, 0xFFFA);
  std::uint16_t next = 0;
  Load(chart, root, next);
  ASSERT_EQ(root.Count(), 2u);
  EXPECT_EQ(root.GetRecord(0).Data(), data);
  const Walked written = Walk(Written([&](TXLSStream& s) { root.SaveToStream(s); }));
  EXPECT_EQ(written.Headers[0], (std::pair<std::uint16_t, std::uint16_t>{kGel, 8224}));
  EXPECT_EQ(written.Headers[1], (std::pair<std::uint16_t, std::uint16_t>{0x003C, 776}));
  EXPECT_EQ(Bytes(written.Data.begin(), written.Data.begin() + 9000), data);
}

// A FONTX names the font of the chart's FBI with its index, else the book's;
// both are written with the font's index of the moment.
TEST(ChartRecords, FontRecordsFollowTheirFontsThroughARenumbering) {
  TXFonts fonts;
  for (int i = 0; i < 3; ++i) fonts.Add();  // positions 5, 6 and 7
  TChartOwner owner(&fonts, nullptr, 1);
  TChartRecordUpdate root(nullptr, 0xFFFA);
  root.SetOwner(&owner);
  const Bytes fbi = Cat({Filled(8, 9), U16(7)});
  std::uint16_t next = 0;
  Load(Records({{0x1060, fbi}, {0x1026, U16(7)}, {0x1026, U16(6)}, {kEof, {}}}), root, next);
  EXPECT_EQ(root.GetRecord(0).Font(), &fonts.GetItem(7));
  EXPECT_EQ(root.GetRecord(1).Font(), root.GetRecord(0).Font());
  EXPECT_EQ(root.GetRecord(2).Font(), &fonts.GetItem(6));
  EXPECT_TRUE(fonts.GetItem(7).Unique());
  EXPECT_EQ(root.FindFontByIndex(7), &fonts.GetItem(7));

  fonts.Delete(5);
  EXPECT_EQ(
      Written([&](TXLSStream& s) { root.SaveToStream(s); }),
      Records(
          {{0x1060, Cat({Filled(8, 9), U16(6)})}, {0x1026, U16(6)}, {0x1026, U16(5)}, {kEof, {}}}));
}

// Records are found by id, inserted (appended for a negative index), grown
// and deleted; the root and its owner are found from any record.
TEST(ChartRecords, EditsAndLookups) {
  TChartOwner owner(nullptr, nullptr, 1);
  TChartRecordUpdate root(nullptr, 0xFFFA);
  root.SetOwner(&owner);
  TChartRecord& chart = root.InsertRecord(-1, kChart, 16);
  root.InsertRecord(0, 0x0809, 16);
  TChartRecord& gel = chart.InsertRecord(-1, kGel, 4, true);
  EXPECT_NE(dynamic_cast<TChartRecordUpdate*>(&gel), nullptr);
  EXPECT_EQ(root.IndexOfRecId(kChart), 1);
  EXPECT_EQ(root.IndexOfRecId(kAxis), -1);
  EXPECT_EQ(gel.GetRoot(), &root);
  EXPECT_EQ(gel.Owner(), &owner);
  chart.Data()[0] = 7;
  chart.GrowData(-10);
  EXPECT_EQ(chart.Data(), (Bytes{7, 0, 0, 0, 0, 0}));
  EXPECT_THROW(chart.GrowData(-7), Exception);
  EXPECT_TRUE(root.DeleteRecordById(0x0809));
  EXPECT_FALSE(root.DeleteRecordById(0x0809));
  EXPECT_EQ(root.Count(), 1u);
}

// A missing END ends with the chart's EOF; the other damage is an error.
// Neither reads a record of the sheet after the chart.
TEST(ChartRecords, DamagedSubStreamsNeverReadPastTheirEof) {
  Bytes deep;
  for (int i = 0; i < 10000; ++i) Append(deep, Records({{kAxis, {}}, {kBegin, {}}}));
  Bytes tooLong = Record(kChart, {});
  Append(tooLong, Bytes{0x1D, 0x10, 0x28, 0x23});  // a header of 9000 bytes
  Append(tooLong, Bytes(9000, 0));
  struct Case {
    const char* name;
    Bytes records;
    std::string error;  // empty: read
  };
  const Case cases[] = {
      {"a missing END", Records({{kChart, {}}, {kBegin, {}}, {kAxis, {}}, {kEof, {}}}), ""},
      {"an extra END", Records({{kChart, {}}, {kBegin, {}}, {kEnd, {}}, {kEnd, {}}, {kEof, {}}}),
       "END without BEGIN in a chart sub-stream"},
      {"a leading BEGIN", Records({{kBegin, {}}, {kChart, {}}, {kEnd, {}}, {kEof, {}}}),
       "BEGIN without a record before it in a chart sub-stream"},
      {"BEGIN nested 10000 deep", deep, "Chart records nested deeper than 64"},
      {"a record of 9000 bytes", tooLong, "Record too long in a chart sub-stream"},
  };
  for (const Case& c : cases) {
    Bytes records = c.records;
    Append(records, Record(kAfter, Filled(14)));
    TChartRecordUpdate root(nullptr, 0xFFFA);
    std::uint16_t next = 0;
    try {
      Load(records, root, next);
      EXPECT_TRUE(c.error.empty()) << c.name << ": no error";
      EXPECT_EQ(next, kAfter) << c.name;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
  }
  // The missing END goes back in its place.
  TChartRecordUpdate root(nullptr, 0xFFFA);
  std::uint16_t next = 0;
  Load(cases[0].records, root, next);
  EXPECT_EQ(Written([&](TXLSStream& s) { root.SaveToStream(s); }),
            Records({{kChart, {}}, {kBegin, {}}, {kAxis, {}}, {kEnd, {}}, {kEof, {}}}));
}

std::vector<std::uint16_t> WrittenIds(const TChartRecord& record) {
  std::vector<std::uint16_t> ids;
  for (const auto& [id, length] :
       Walk(Written([&](TXLSStream& s) { record.SaveToStream(s); })).Headers)
    ids.push_back(id);
  return ids;
}

TEST(ChartDefaults, SetsAddTheirRecordsWhereTheTablesNestThem) {
  TXFonts fonts;
  TChartOwner owner(&fonts, nullptr, 1);
  TChartRecordUpdate root(nullptr, 0xFFFA);
  root.SetOwner(&owner);
  struct Case {
    int kind;
    std::uint16_t on;
    std::vector<std::uint16_t> ids;
  };
  const Case cases[] = {
      // A column chart's group: BAR, its link, the legend with its text.
      {5,
       0x1014,
       {0x1017, 0x1022, 0x1015, kBegin, 0x104F, 0x1025, kBegin, 0x104F, 0x1051, kEnd, kEnd}},
      // An area chart's group also holds its default data point.
      {4,
       0x1014,
       {0x101A, 0x1022, 0x1015, kBegin, 0x104F, 0x1025, kBegin, 0x104F, 0x1051, kEnd, kEnd, 0x1006,
        kBegin, 0x105F, 0x1007, 0x100A, 0x100B, 0x1009, kEnd}},
      // A bare legend takes the text itself.
      {1, 0x1015, {0x104F, 0x1025, kBegin, 0x104F, 0x1051, kEnd}},
      {2, 0x1003, {0x1051, 0x1051, 0x1051, 0x1051, 0x1006, kBegin, 0x105F, kEnd, 0x1045}},
      {3, 0x1006, {0x105F, 0x1007, 0x100A, 0x100B, 0x1009}},
      {11, 0x1014, {}},
      {-1, 0x1014, {}},
  };
  for (const Case& c : cases) {
    TChartRecord& record = root.InsertRecord(-1, c.on, 0);
    record.AddDefaultRecords(c.kind);
    EXPECT_EQ(WrittenIds(record), c.ids) << c.kind;
  }
  EXPECT_EQ(fonts.Count(), 5);  // none of these sets has fonts
  // Kind 5's BAR is horizontal until the chart type says column.
  EXPECT_EQ(root.GetRecord(0).GetRecord(0).Data(), (Bytes{0, 0, 0x96, 0, 1, 0}));
}

// The complete chart: BOF to EOF, its two FBI records with two new fonts of
// the workbook, which its FONTX records name by their real indexes.
TEST(ChartDefaults, ACompleteChartBringsItsFonts) {
  TXFonts fonts;
  TChartOwner owner(&fonts, nullptr, 1);
  TChartRecordUpdate root(nullptr, 0xFFFA);
  root.SetOwner(&owner);
  root.AddDefaultRecords(0);
  ASSERT_EQ(fonts.Count(), 7);
  EXPECT_TRUE(fonts.GetItem(5).Unique());
  const Walked written = Walk(Written([&](TXLSStream& s) { root.SaveToStream(s); }));
  // 83 rows, the legend's text subtree row giving its 8.
  ASSERT_EQ(written.Headers.size(), 90u);
  EXPECT_EQ(written.Headers.front(), (std::pair<std::uint16_t, std::uint16_t>{0x0809, 16}));
  EXPECT_EQ(written.Headers.back(), (std::pair<std::uint16_t, std::uint16_t>{kEof, 0}));
  std::vector<std::uint16_t> fontIndexes;
  std::size_t at = 0;
  for (const auto& [id, length] : written.Headers) {
    if (id == 0x1060) fontIndexes.push_back(Le16(written.Data.data() + at + 8));
    if (id == 0x1026) fontIndexes.push_back(Le16(written.Data.data() + at));
    at += length;
  }
  EXPECT_EQ(fontIndexes, (std::vector<std::uint16_t>{5, 6, 5, 6}));

  TChartRecordUpdate bare(nullptr, 0xFFFA);
  EXPECT_THROW(bare.AddDefaultRecords(0), Exception);
}

}  // namespace
}  // namespace xls
