// The plot area of a chart: the chart type's records, the legend and 3-D
// switches in the chart group's order, the axes' scaling, the 3-D view, the
// legend's fields and the frames with their fill effects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biff/XLSStream2.h"
#include "drawing/DrwCharts2.h"
#include "drawing/EscherBytes2.h"
#include "drawing/EscherGroup2.h"
#include "escher_test_bytes.h"
#include "tests/support/BookStream.h"
#include "tests/support/ChartRecordIds.h"
#include "tests/support/Thrown.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::ChildIds;
using support::MessageOf;

class ChartPlotArea : public testing::Test {
 protected:
  TXLSWorkbook book_;
  TDrwChart& chart_ = book_.Sheets()[0].Charts().Add();
  TChartPlotArea& plot_ = chart_.PlotArea();
  TChartRecord& group() { return *plot_.ChartStyle()->Record(); }
};

// Each type gives its group's type record and reads back as set; a column
// chart's bars stand upright; the type a chart has already changes nothing.
TEST_F(ChartPlotArea, EachChartTypeBuildsItsGroupAndReadsBack) {
  struct Case {
    TXLSChartType type;
    std::uint16_t record;
    std::size_t children;
  };
  const Case cases[] = {
      {TXLSChartType::xctArea, 0x101A, 4},    {TXLSChartType::xctBubble, 0x101B, 4},
      {TXLSChartType::xctLine, 0x1018, 3},    {TXLSChartType::xctPie, 0x1019, 3},
      {TXLSChartType::xctRadar, 0x103E, 4},   {TXLSChartType::xctScatter, 0x101B, 4},
      {TXLSChartType::xctSurface, 0x103F, 4}, {TXLSChartType::xctColumn, 0x1017, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    plot_.SetChartType(c.type);
    EXPECT_EQ(plot_.ChartType(), c.type);
    EXPECT_EQ(group().Count(), c.children);
    EXPECT_EQ(group().GetRecord(0).Id(), c.record);
    EXPECT_EQ(group().GetRecord(1).Id(), 0x1022);
    EXPECT_EQ(ChildIds(group().GetRecord(2)), (std::vector<std::uint16_t>{0x104F, 0x1025}));
    EXPECT_TRUE(plot_.HasLegend());
    EXPECT_EQ(plot_.ChartStyle()->HasDefDataPoint(), c.children == 4);
  }
  EXPECT_EQ(group().GetRecord(0).Data()[4], 0);  // upright bars
  plot_.SetIs3D(true);
  plot_.SetChartType(TXLSChartType::xctColumn);
  EXPECT_TRUE(plot_.Is3D());
  EXPECT_EQ(MessageOf([&] { plot_.SetChartType(TXLSChartType::xctNone); }), "Invalid chart type");
}

// A new LEGEND and CHART3D go where the chart group's grammar puts them,
// before its data formats; switched off they go again.
TEST_F(ChartPlotArea, LegendAndThreeDGoInTheGroupsOrder) {
  plot_.SetChartType(TXLSChartType::xctArea);
  plot_.SetHasLegend(false);
  EXPECT_EQ(ChildIds(group()), (std::vector<std::uint16_t>{0x101A, 0x1022, 0x1006}));
  EXPECT_EQ(MessageOf([&] { plot_.ChartStyle()->Legend().LegendType(); }), "Property has no data.");
  plot_.SetIs3D(true);
  EXPECT_EQ(ChildIds(group()), (std::vector<std::uint16_t>{0x101A, 0x1022, 0x103A, 0x1006}));
  plot_.SetHasLegend(true);
  EXPECT_EQ(ChildIds(group()),
            (std::vector<std::uint16_t>{0x101A, 0x1022, 0x103A, 0x1015, 0x1006}));
  EXPECT_EQ(ChildIds(group().GetRecord(3)), (std::vector<std::uint16_t>{0x104F, 0x1025}));
  EXPECT_EQ(plot_.ChartStyle()->Legend().LegendType(), TChartLegendType::cltRight);
  plot_.SetIs3D(false);
  EXPECT_FALSE(plot_.Is3D());
  EXPECT_EQ(ChildIds(group()), (std::vector<std::uint16_t>{0x101A, 0x1022, 0x1015, 0x1006}));
  // The default data point goes with its DATAFORMAT.
  plot_.ChartStyle()->SetHasDefDataPoint(false);
  EXPECT_EQ(ChildIds(group()), (std::vector<std::uint16_t>{0x101A, 0x1022, 0x1015}));
  plot_.ChartStyle()->SetHasDefDataPoint(true);
  EXPECT_EQ(ChartU16(group().GetRecord(3), 4), 0xFFFD);
  EXPECT_EQ(plot_.ChartStyle()->DefDatapoint().AreaFormat().ForegroundColor(), TExcelColor::xcPaleGreen);
}

TEST_F(ChartPlotArea, ThreeDViewAndLegendFieldsAreChecked) {
  plot_.SetIs3D(true);
  TChart3D& view = plot_.ChartStyle()->Chart3D();
  EXPECT_EQ(view.Rotation(), 20);
  view.SetElevation(-30);
  EXPECT_EQ(view.Elevation(), -30);
  EXPECT_EQ(MessageOf([&] { view.SetElevation(91); }), "Invalid value");
  EXPECT_EQ(MessageOf([&] { view.SetRotation(361); }), "Invalid value");
  EXPECT_EQ(MessageOf([&] { view.SetDistance(101); }), "Invalid value");
  view.SetOptions({TChart3DOption::c3do2dWalls});
  EXPECT_EQ(ChartU16(*view.Record(), 12), 0x30);  // bit 4 is none of them

  TChartLegend& legend = plot_.ChartStyle()->Legend();
  legend.SetLegendType(TChartLegendType::cltNotDocked);
  EXPECT_EQ(legend.Record()->Data()[16], 7);
  EXPECT_EQ(legend.LegendType(), TChartLegendType::cltNotDocked);
  legend.SetLegendType(TChartLegendType::cltLeft);
  EXPECT_EQ(legend.Record()->Data()[16], 4);
  legend.SetVertical(false);
  EXPECT_EQ(ChartU16(*legend.Record(), 18), 0x0F);
  legend.SetHasFrame(true);
  EXPECT_EQ(ChildIds(*legend.Record()), (std::vector<std::uint16_t>{0x104F, 0x1025, 0x1032}));
  EXPECT_EQ(legend.Frame().LineFormat().LineColor(), TExcelColor::xcAutomatic);
  EXPECT_TRUE(legend.Frame().AreaFormat().Automatic());
  legend.SetHasFrame(false);
  EXPECT_FALSE(legend.Frame().LineFormat().HasData());
  EXPECT_EQ(legend.Record()->Count(), 2u);
}

TEST_F(ChartPlotArea, AxesScaleWithTheirAutomaticFlags) {
  TCatSerAxisScaling& cat = plot_.CategoryAxis().CatSerAxisScaling();
  cat.SetOptions({TCatSerAxisScalingOption::csasoReverseCategories});
  EXPECT_EQ(ChartU16(*cat.Record(), 6), 0x04);
  EXPECT_EQ(MessageOf([&] { cat.SetCrossingPoint(0); }), "Value out of range");
  cat.SetLabelsFrequency(2);
  EXPECT_EQ(cat.LabelsFrequency(), 2);

  TValueAxisScaling& value = plot_.ValueAxis().ValueAxisScaling();
  EXPECT_EQ(ChartU16(*value.Record(), 40), 0x011F);
  value.SetOptions({TValueAxisScalingOption::vasoReverse});
  EXPECT_EQ(ChartU16(*value.Record(), 40), 0x015F);
  value.SetMinValue(5);
  EXPECT_EQ(ChartU16(*value.Record(), 40) & 1, 0);
  EXPECT_EQ(value.MinValue(), 5);
  value.SetMaxValue(40.5);
  EXPECT_EQ(ChartU16(*value.Record(), 40) & 2, 0);
  value.SetMinValue(0);
  EXPECT_EQ(ChartU16(*value.Record(), 40) & 1, 1);
  EXPECT_FALSE(plot_.SerieAxis().HasData());
  EXPECT_EQ(MessageOf([&] { plot_.SerieAxis().CatSerAxisScaling().CrossingPoint(); }),
            "Property has no data.");
}

// The fill effects of a frame: the first gives the chart its own drawing
// after PROTECT, the second none more; a GELFRAME read with a second
// OfficeArt record keeps it behind the rebuilt table.
TEST_F(ChartPlotArea, FillEffectsKeepEveryOfficeArtRecordOfTheirFrame) {
  TPaintFrame& frame = plot_.Frame();
  frame.SetHasFillEffects(true);
  TChartRecord& root = chart_.Root();
  const int protect = root.IndexOfRecId(0x0012);
  ASSERT_GE(protect, 0);
  EXPECT_EQ(root.GetRecord(static_cast<std::size_t>(protect) + 1).Id(), 0x00EC);
  EXPECT_EQ(frame.FillEffects().Properties().GetValue(0x180), 7);
  EXPECT_EQ(frame.FillEffects().PictureType(), 1);
  chart_.ChartFrame().SetHasFillEffects(true);
  int drawings = 0;
  for (std::size_t i = 0; i < root.Count(); ++i) drawings += root.GetRecord(i).Id() == 0x00EC;
  EXPECT_EQ(drawings, 1);
  frame.SetHasFillEffects(false);
  EXPECT_FALSE(frame.HasFillEffects());
  EXPECT_EQ(ChildIds(*frame.Record()), (std::vector<std::uint16_t>{0x1007, 0x100A}));

  // FOPT with two properties, then a tertiary table of one.
  using namespace test;
  const Bytes fopt = Cat({MsoWithLength(3, 2, 0xF00B, 12), U16(0x0180), U32(1), U16(0x0181),
                          U32(0x08000009)});
  const Bytes tertiary = Cat({MsoWithLength(3, 1, 0xF122, 6), U16(0x0380), U32(5)});
  TChartRecord& gel = plot_.Frame().Record()->InsertRecord(-1, 0x1066, 0, true);
  gel.Data() = Cat({fopt, tertiary});
  plot_.Frame().Attach(plot_.Frame().Record());
  ASSERT_TRUE(plot_.Frame().HasFillEffects());
  plot_.Frame().FillEffects().Properties().SetValue(0x180, 7);
  TXLSWorkbook read;
  support::ReadMemory(read, support::WriteToMemory(book_));
  TChartRecord& back = *read.Sheets()[0].Charts().GetItem(0).PlotArea().Frame().Record();
  const Bytes want = Cat({MsoWithLength(3, 2, 0xF00B, 12), U16(0x0180), U32(7), U16(0x0181),
                          U32(0x08000009), tertiary});
  EXPECT_EQ(back.GetRecord(2).Data(), want);

  // Unbound, the view leaves its table in the record; then it is replaced.
  TChartRecord* frameRecord = plot_.Frame().Record();
  plot_.Frame().Attach(nullptr);
  gel.Data() = tertiary;
  EXPECT_EQ(MessageOf([&] { plot_.Frame().Attach(frameRecord); }),
            "First MSO record in Gelframe is not OPT");
}


// The chart's own drawing, made for its fill effects, holds no shape but is
// written whole: a drawing container with its FDG (one shape, the group's
// own) and a shape-group container of the group's shape alone.
TEST_F(ChartPlotArea, TheOwnDrawingOfFillEffectsIsWrittenWhole) {
  const std::size_t clusters = book_.MSOPictures().DGG().Clusters().size();
  plot_.Frame().SetHasFillEffects(true);
  EXPECT_EQ(book_.MSOPictures().DGG().Clusters().size(), clusters + 1);
  const std::vector<support::BookRecord> records =
      support::BookStreamRecords(support::WriteToMemory(book_));
  std::size_t chartBof = 0;
  for (std::size_t i = 0; i < records.size() && chartBof == 0; ++i)
    if (records[i].Id == 0x0809 && records[i].Data.size() >= 4 && records[i].Data[2] == 0x20)
      chartBof = i;
  ASSERT_GT(chartBof, 0u);
  std::size_t at = chartBof;
  while (at < records.size() && records[at].Id != 0x00EC) ++at;
  ASSERT_LT(at, records.size());
  const support::Bytes& own = records[at].Data;
  ASSERT_EQ(own.size(), 80u);
  const TMsoHeader dg = TMsoHeader::Parse(own.data());
  EXPECT_EQ(dg.RecType, 0xF002);
  EXPECT_EQ(dg.Length, 72u);
  const TMsoHeader fdg = TMsoHeader::Parse(own.data() + 8);
  EXPECT_EQ(fdg.RecType, 0xF008);
  EXPECT_EQ(own[16] | own[17] << 8, 1);  // shapes
  const TMsoHeader group = TMsoHeader::Parse(own.data() + 24);
  EXPECT_EQ(group.RecType, 0xF003);
  EXPECT_EQ(group.Length, 48u);
}

}  // namespace
}  // namespace xls
