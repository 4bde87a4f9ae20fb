// libFuzzer target: the whole workbook read over arbitrary bytes (a compound
// document or a plain BIFF file). Errors are expected; crashes, reads past a
// buffer and runaway allocations are not. A book that reads has its sheet
// rules shown as text and is written again, so the rules' readers and
// writers meet whatever the reader let through; then every chart's views as
// bound by the read are asked for all they show and switched on and off.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "biff/XLSStream2.h"
#include "drawing/DrwCharts2.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace {

template <class F>
void Quietly(F f) {
  try {
    f();
  } catch (const xls::Exception&) {
  }
}

std::size_t TouchRules(xls::TSheet& sheet) {
  std::size_t seen = 0;
  xls::THyperlinks& links = sheet.Hyperlinks();
  for (int i = 0; i < links.Count(); ++i) {
    const xls::THyperlink& link = links.GetItem(i);
    seen += link.Address().size() + link.Description().size() + link.ToolTip().size();
  }
  xls::TDataValidations& validations = sheet.Validations();
  for (int i = 0; i < validations.Count(); ++i) {
    const xls::TDataValidation& v = validations.GetItem(i);
    seen += v.Expression1().size() + v.Expression2().size();
  }
  xls::TConditionalFormats& formats = sheet.ConditionalFormats();
  for (int i = 0; i < formats.Count(); ++i) {
    for (int c = 0; c < 3; ++c) {
      const xls::TCondFmtData& condition = formats.GetItem(i).Condition(c);
      seen += condition.Formula1().size() + condition.Formula2().size();
    }
  }
  return seen;
}

void Exercise(xls::TChartViews& chart) {
  for (std::size_t i = 0; i < chart.Series().Count(); ++i) {
    xls::TChartSerie& serie = chart.Series().GetItem(i);
    Quietly([&] { serie.Values(); });
    Quietly([&] { serie.Values2(); });
    Quietly([&] { serie.Category(); });
    Quietly([&] { serie.SerieName(); });
    Quietly([&] { serie.Geomtery(); });
    Quietly([&] { serie.SetHasDefDataPoint(!serie.HasDefDataPoint()); });
    for (std::size_t p = 0; p < serie.DataPoints().Count(); ++p)
      Quietly([&] { serie.DataPoints().GetItem(p).PointIndex(); });
  }
  Quietly([&] { chart.DefaultTextA().Color(); });
  Quietly([&] { chart.SheetOptions(); });
  xls::TChartPlotArea& plot = chart.PlotArea();
  Quietly([&] { plot.ChartType(); });
  Quietly([&] { plot.ValueAxis().ValueAxisScaling().MaxValue(); });
  Quietly([&] { plot.CategoryAxis().CatSerAxisScaling().Options(); });
  if (plot.ChartStyle() != nullptr) Quietly([&] { plot.ChartStyle()->Legend().LegendType(); });
  Quietly([&] { plot.Frame().FillEffects().PictureType(); });
  Quietly([&] { plot.SetHasLegend(!plot.HasLegend()); });
  Quietly([&] { plot.SetIs3D(!plot.Is3D()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  xls::TXLSWorkbook book;
  book.OnPassword = [](xls::TXLSWorkbook&, std::u16string& pw) { pw = u"password"; };
  xls::MemoryRawStream stream(std::vector<std::uint8_t>(data, data + size));
  try {
    book.LoadFromStream(&stream);
  } catch (const xls::Exception&) {
    return 0;
  }
  volatile std::size_t seen = 0;
  for (int s = 0; s < book.Sheets().Count(); ++s) seen = seen + TouchRules(book.Sheets()[s]);
  try {
    xls::MemoryRawStream copy;
    book.SaveToStream(&copy);
  } catch (const xls::Exception&) {
  }
  for (int s = 0; s < book.Sheets().Count(); ++s) {
    xls::TDrwCharts& charts = book.Sheets()[s].Charts();
    for (std::size_t c = 0; c < charts.Count(); ++c) Exercise(charts.GetItem(c));
  }
  for (int c = 0; c < book.SheetCharts().Count(); ++c) Exercise(book.SheetCharts().GetItem(c));
  return 0;
}
