// The chart object model over chart record trees: new charts made whole from
// the default chart, the series of charts from other programs, their edits,
// and a chart the views can not take kept as read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "drawing/DrwCharts2.h"
#include "drawing/ShapeClients2.h"
#include "tests/support/BookStream.h"
#include "tests/support/ChartRecordIds.h"
#include "tests/support/Thrown.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::ChildIds;
using support::MessageOf;
using support::ReadMemory;
using support::WriteToMemory;

// KANBAN_TEST_DATA comes from the build as the folder of the test data, so the tests do not depend
// on the working directory.
const std::filesystem::path kCharts = std::filesystem::path(KANBAN_TEST_DATA) / "charts";

// The path goes from UTF-8 to the UTF-16 text that SetFilename takes. Read then loads that file
// into the caller's book, so a caller passes a fresh workbook.
void ReadFile(TXLSWorkbook& book, const std::string& name) {
  book.SetFilename(Utf8ToUtf16((kCharts / name).string()));
  book.Read();
}

TEST(ChartModel, ANewChartIsTheDefaultColumnChartOverItsSheet) {
  TXLSWorkbook book;
  // The apostrophe forces the sheet name to be quoted in formulas, with the apostrophe itself
  // doubled: Line's data becomes 'Line''s data'! in the values below.
  book.Sheets()[0].SetName(u"Line's data");
  TDrwChart& chart = book.Sheets()[0].Charts().Add();
  const TChartRecord& root = chart.Root();
  // An assertion rather than an expectation, because Count() is unsigned: with an empty tree,
  // Count() - 1 below would wrap round to a huge index.
  ASSERT_GE(root.Count(), 3u);
  // The tree holds the whole substream, its BOF (0x0809) as the first child and its EOF (0x000A)
  // as the last.
  EXPECT_EQ(root.GetRecord(0).Id(), 0x0809);
  EXPECT_EQ(root.GetRecord(root.Count() - 1).Id(), 0x000A);
  ASSERT_EQ(chart.Series().Count(), 1u);
  EXPECT_EQ(Utf16ToUtf8(chart.Series().GetItem(0).Values()), "'Line''s data'!$A$1:$A$10");
  EXPECT_EQ(chart.PlotArea().ChartType(), TXLSChartType::xctColumn);
  EXPECT_TRUE(chart.PlotArea().HasLegend());
  EXPECT_FALSE(chart.PlotArea().Is3D());
  EXPECT_TRUE(chart.DefaultTextA().HasData());
  EXPECT_NE(chart.DefaultTextB().Font(), nullptr);
  EXPECT_EQ(chart.GetDisplayName(), u"Chart 0");

  // Written to memory and read into a second book, the default chart must bind again from its
  // records alone.
  TXLSWorkbook again;
  ReadMemory(again, WriteToMemory(book));
  ASSERT_EQ(again.Sheets()[0].Charts().Count(), 1u);
  TDrwChart& read = again.Sheets()[0].Charts().GetItem(0);
  // An empty BindError means that the views took the records; otherwise it holds the reason they
  // did not.
  EXPECT_EQ(read.BindError(), "");
  EXPECT_EQ(Utf16ToUtf8(read.Series().GetItem(0).Values()), "'Line''s data'!$A$1:$A$10");
  EXPECT_EQ(read.PlotArea().ChartType(), TXLSChartType::xctColumn);
}

// A chart shape made by the drawing's factory alone has the default records
// too; a chart client with none is never written.
TEST(ChartModel, AChartIsNeverWrittenWithoutItsSubstream) {
  TXLSWorkbook book;
  TShapeClientAnchor& shape = book.Sheets()[0].Drawing().AddChartShape();
  // The cast to a reference throws std::bad_cast if the factory made another kind of client, so
  // the test fails here instead of using a wrong type.
  auto& client = dynamic_cast<TShapeOutsideMsoChart&>(*shape.Client());
  EXPECT_EQ(client.Root().GetRecord(0).Id(), 0x0809);
  // Built directly, without the factory, this client has no records, and saving it must throw
  // rather than write nothing.
  TShapeOutsideMsoChart empty(nullptr, nullptr, 1);
  TXLSStream stream;
  EXPECT_EQ(MessageOf([&] { empty.SaveToStream(stream); }),
            "Chart without records can not be written");
}

// One expected series. The sheet, chart and serie are zero-based indexes. An empty category or
// name means that the getter returns empty text; a name in double quotes is literal text, and one
// without them is a cell reference.
struct SerieCase {
  const char* file;
  int sheet;
  std::size_t chart;
  std::size_t serie;
  const char* values;
  const char* category;
  const char* name;
  TXLSChartType type;
};

// Charts of other programs: each series' values, categories and name as
// the formula texts the cells show.
TEST(ChartModel, ChartsOfOtherProgramsReadTheirSeries) {
  const SerieCase cases[] = {
      {"poi__WithTwoCharts.xls", 1, 0, 0, "Sheet1!$A$1:$A$6", "", "\"1st Column\"",
       TXLSChartType::xctLine},
      {"poi__WithTwoCharts.xls", 1, 0, 1, "Sheet1!$B$1:$B$6", "", "\"2nd Column\"",
       TXLSChartType::xctLine},
      {"poi__WithTwoCharts.xls", 2, 0, 0, "Sheet1!$E$1:$E$6", "", "\"Squares\"",
       TXLSChartType::xctArea},
      {"poi__44861.xls", 0, 0, 0, "data!$B$20:$B$24", "data!$A$20:$A$24", "data!$B$19",
       TXLSChartType::xctPie},
      {"poi__44861.xls", 0, 1, 0, "data!$A$29:$M$29", "data!$A$28:$M$28", "",
       TXLSChartType::xctColumn},
      {"poi__WithFormattedGraphTitle.xls", 0, 0, 0, "'Sheet with Chart'!$C$3:$C$5",
       "'Sheet with Chart'!$B$3:$B$5", "", TXLSChartType::xctPie},
  };
  for (const SerieCase& c : cases) {
    // Names the row in a failure message, since the expectations in the loop are the same for each
    // case.
    SCOPED_TRACE(std::string(c.file) + " sheet " + std::to_string(c.sheet));
    TXLSWorkbook book;
    ReadFile(book, c.file);
    TDrwChart& chart = book.Sheets()[c.sheet].Charts().GetItem(c.chart);
    EXPECT_EQ(chart.BindError(), "");
    TChartSerie& serie = chart.Series().GetItem(c.serie);
    EXPECT_EQ(Utf16ToUtf8(serie.Values()), c.values);
    EXPECT_EQ(Utf16ToUtf8(serie.Category()), c.category);
    EXPECT_EQ(Utf16ToUtf8(serie.SerieName()), c.name);
    EXPECT_EQ(chart.PlotArea().ChartType(), c.type);
  }
}

// A quoted name written over a reference inserts a SERIESTEXT after the
// name's AI: the values are still found; an unquoted one is a reference.
TEST(ChartModel, SeriesEditsKeepTheirRecordsApart) {
  TXLSWorkbook book;
  ReadFile(book, "poi__44861.xls");
  TChartSerie& serie = book.Sheets()[0].Charts().GetItem(1).Series().GetItem(0);
  TChartRecord& series = *serie.Record();
  // Counted before the edit, because a literal name needs one record more than a reference does.
  const std::size_t before = series.Count();
  serie.SetSerieName(u"\"Belt speed\"");
  EXPECT_EQ(series.Count(), before + 1);
  EXPECT_EQ(Utf16ToUtf8(serie.SerieName()), "\"Belt speed\"");
  EXPECT_EQ(Utf16ToUtf8(serie.Values()), "data!$A$29:$M$29");
  EXPECT_EQ(Utf16ToUtf8(serie.Category()), "data!$A$28:$M$28");
  serie.SetValues(u"data!$C$20:$C$24");
  serie.SetCategory(u"data!$A$20:$A$23");
  serie.SetSerieName(u"data!$C$19");
  EXPECT_EQ(Utf16ToUtf8(serie.SerieName()), "data!$C$19");
  // 256 characters between the quotes, one above the limit of 255.
  EXPECT_EQ(MessageOf([&] { serie.SetSerieName(u"\"" + std::u16string(256, u'x') + u"\""); }),
            "Series name longer than 255 characters");
  // The error names the sheet that was not found, and the refused edit leaves the earlier values
  // in place, as the next line checks.
  EXPECT_THAT(MessageOf([&] { serie.SetValues(u"Nowhere!A1"); }), testing::HasSubstr("Nowhere"));
  EXPECT_EQ(Utf16ToUtf8(serie.Values()), "data!$C$20:$C$24");

  TXLSWorkbook again;
  ReadMemory(again, WriteToMemory(book));
  TChartSerie& read = again.Sheets()[0].Charts().GetItem(1).Series().GetItem(0);
  EXPECT_EQ(Utf16ToUtf8(read.Values()), "data!$C$20:$C$24");
  EXPECT_EQ(Utf16ToUtf8(read.Category()), "data!$A$20:$A$23");
  EXPECT_EQ(Utf16ToUtf8(read.SerieName()), "data!$C$19");
}

// A series without second values, a default data point's formats added and
// taken away again, the geometry of every value, a data point's index, a
// text's colour.
TEST(ChartModel, SeriesPointsAndTextsReadAndWriteTheirFields) {
  TXLSWorkbook book;
  TDrwChart& chart = book.Sheets()[0].Charts().Add();
  TChartSerie& serie = chart.Series().GetItem(0);
  TChartRecord& series = *serie.Record();
  series.DeleteRecord(3);  // the AI of the second values
  // The record was deleted directly from the tree, behind the view's back, so the view has to be
  // attached again to find its parts.
  serie.Attach(&series);
  EXPECT_EQ(MessageOf([&] { serie.Values2(); }), "Property has no data");

  EXPECT_FALSE(serie.HasDefDataPoint());
  serie.SetHasDefDataPoint(true);
  EXPECT_TRUE(serie.HasDefDataPoint());
  // Switching the default data point on fills its record with five children, in exactly this
  // order.
  EXPECT_EQ(ChildIds(*serie.DefDataPoint().Record()),
            (std::vector<std::uint16_t>{0x105F, 0x1007, 0x100A, 0x100B, 0x1009}));
  EXPECT_EQ(serie.DefDataPoint().PieSliceDist(), 0);
  serie.DefDataPoint().MarkerFormat().SetMarkerStyle(TChartMarkerStyle::cmsCircle);
  // Choosing a marker style by hand also turns off automatic formatting.
  EXPECT_FALSE(serie.DefDataPoint().MarkerFormat().Automatic());
  serie.SetHasDefDataPoint(false);
  EXPECT_FALSE(serie.HasDefDataPoint());
  // Switching it off removes the four format records but keeps the data format record with its
  // 0x105F child, so HasDefDataPoint can not rest on that record being there.
  EXPECT_EQ(ChildIds(*serie.DefDataPoint().Record()), (std::vector<std::uint16_t>{0x105F}));

  // Relies on the enum counting up from 0 without gaps, with sigLast as the bound after the real
  // values.
  for (int g = 0; g < static_cast<int>(TSerieItemGeomtery::sigLast); ++g) {
    serie.SetGeomtery(static_cast<TSerieItemGeomtery>(g));
    EXPECT_EQ(static_cast<int>(serie.Geomtery()), g);
  }
  // The bound is not a geometry of its own: setting it does not throw, and the series reads as
  // sigChoppedCone.
  serie.SetGeomtery(TSerieItemGeomtery::sigLast);
  EXPECT_EQ(serie.Geomtery(), TSerieItemGeomtery::sigChoppedCone);

  // Index -1 appends the record; 0x1006 is the DATAFORMAT id and 8 its data size in bytes.
  TChartRecord& point = series.InsertRecord(-1, 0x1006, 8);
  point.AddDefaultRecords(3);
  // Attached again so that DataPoints() picks up the record just added to the tree.
  serie.Attach(&series);
  ASSERT_EQ(serie.DataPoints().Count(), 1u);
  serie.DataPoints().GetItem(0).SetPointIndex(3);
  EXPECT_EQ(serie.DataPoints().GetItem(0).PointIndex(), 3);
  EXPECT_EQ(MessageOf([&] { serie.DataPoints().GetItem(0).SetPointIndex(-1); }),
            "Point index out of range.");
  EXPECT_EQ(MessageOf([&] { serie.DataPoints().GetItem(0).DataLablel(); }),
            "Property has no data.");
  // A bare DATAFORMAT nested in the point lands after its five default children, at index 5.
  // Having no children itself, it can not be attached as a data point.
  point.InsertRecord(-1, 0x1006, 8);
  EXPECT_EQ(MessageOf([&] { serie.DataPoints().GetItem(0).Attach(&point.GetRecord(5)); }),
            "DATAFORMAT has no child records");

  chart.DefaultTextA().SetColor(TExcelColor::xcRed);
  EXPECT_EQ(chart.DefaultTextA().Color(), TExcelColor::xcRed);
  // Mask 0x21 picks bits 0 and 5 of the byte at offset 24; an explicit colour must leave both
  // clear.
  EXPECT_EQ(chart.DefaultTextA().Record()->Data()[24] & 0x21, 0);
  EXPECT_EQ(chart.SheetOptions(), TChartSheetOptions{TChartSheetOption::csoOnlyVisibleCells});
}

// A chart the views can not take keeps its records, written back as read,
// and its views unbound; the book reads.
TEST(ChartModel, AChartItsViewsCanNotTakeIsKeptAsRead) {
  TXLSWorkbook book;
  TDrwChart& made = book.Sheets()[0].Charts().Add();
  // Written straight into the record's data, past any setter, so the bad axis type first shows
  // when the written book is read.
  made.PlotArea().CategoryAxis().Record()->Data()[0] = 7;
  TSheetChart& sheet = book.SheetCharts().Add();
  // A chart group whose type record is none of the nine.
  TChartRecord& group = *sheet.PlotArea().ChartStyle()->Record();
  // The group is reached through the views, so its reference is taken first; the views are then
  // let go before the tree changes beneath them.
  sheet.Unbind();
  // Placed at the front of the group, where the unknown id is met as the chart style; the error
  // below prints it in hexadecimal.
  group.InsertRecord(0, 0x1234, 2);
  const support::Bytes first = WriteToMemory(book);
  TXLSWorkbook read;
  ReadMemory(read, first);
  ASSERT_EQ(read.Sheets()[0].Charts().Count(), 1u);
  TDrwChart& chart = read.Sheets()[0].Charts().GetItem(0);
  EXPECT_EQ(chart.BindError(), "Unknown axis type 7");
  // After a failed bind the views are empty rather than half filled: no series, and a plot area
  // whose getters throw.
  EXPECT_EQ(chart.Series().Count(), 0u);
  EXPECT_FALSE(chart.PlotArea().HasData());
  EXPECT_EQ(MessageOf([&] { chart.PlotArea().ChartType(); }), "Property has no data.");
  ASSERT_EQ(read.SheetCharts().Count(), 1);
  EXPECT_EQ(read.SheetCharts().GetItem(0).BindError(), "Unknown chart style 1234");
  // One entry for each failed chart, in reading order: the embedded one is logged under its
  // drawing record, 0x00EC, and the chart sheet under its BOF, 0x0809.
  ASSERT_EQ(read.ReadLog().Entries().size(), 2u);
  EXPECT_EQ(read.ReadLog().Entries()[0].Id, 0x00EC);
  EXPECT_EQ(read.ReadLog().Entries()[0].Reason, "Unknown axis type 7");
  EXPECT_EQ(read.ReadLog().Entries()[1].Id, 0x0809);
  // Byte for byte the same output, which shows that the unbound records pass through reading and
  // writing unchanged.
  EXPECT_EQ(WriteToMemory(read), first);
}

// Adding a chart to an Excel 5.0 book throws, and both the chart list and the drawing must stay
// empty, with no shape that lacks its chart.
TEST(ChartModel, ANewItemOfNoFileHasNoShapeLeftBehindOnAnError) {
  TXLSWorkbook book;
  book.SetVersion(TExcelVersion::xvExcel50);
  EXPECT_THAT(MessageOf([&] { book.Sheets()[0].Charts().Add(); }),
              testing::HasSubstr("Excel 97"));
  EXPECT_EQ(book.Sheets()[0].Charts().Count(), 0u);
  EXPECT_EQ(book.Sheets()[0].Drawing().ShapeCount(), 0u);
}

}  // namespace
}  // namespace xls
