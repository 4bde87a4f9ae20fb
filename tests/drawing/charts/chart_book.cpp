// Writes books with charts for the outside-reader checks:
//   chart_book new OUT        a new book: Sheet1 with two columns of figures
//                             and a new embedded chart over A1:A4 named
//                             "Output", the new chart sheets "Plan" over B1:B4
//                             and "Trend" over A1:A3, then the worksheet
//                             "Notes" and two chart sheets left with their
//                             default names, over A1:A10 (W C C W C C)
//   chart_book edit IN OUT    IN read; its first sheet's first chart takes
//                             the values Sheet1!$B$1:$B$6, the line type, no
//                             legend, the value axis from 2 to 40; its second
//                             sheet's chart turns a 3-D column chart with
//                             elevation -30 and a gradient in its plot area
#include <cstdio>
#include <cstring>

#include "drawing/DrwCharts2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace {

void NewBook(xls::TXLSWorkbook& book) {
  xls::TSheet& sheet = book.Sheets()[0];
  for (int row = 0; row < 4; ++row) {
    sheet.SetAsFloat(0, row, 10.0 * (row + 1));
    sheet.SetAsFloat(1, row, 5.0 + row);
  }
  xls::TDrwChart& chart = sheet.Charts().Add();
  chart.SetCol1(3);
  chart.SetRow1(1);
  chart.SetCol2(9);
  chart.SetRow2(16);
  xls::TChartSerie& serie = chart.Series().GetItem(0);
  serie.SetValues(u"Sheet1!$A$1:$A$4");
  serie.SetSerieName(u"\"Output\"");
  xls::TSheetChart& plan = book.SheetCharts().Add();
  plan.Name = u"Plan";
  plan.SheetIndex = 1;
  plan.Series().GetItem(0).SetValues(u"Sheet1!$B$1:$B$4");
  xls::TSheetChart& trend = book.SheetCharts().Add();
  trend.Name = u"Trend";
  trend.SheetIndex = 2;
  trend.Series().GetItem(0).SetValues(u"Sheet1!$A$1:$A$3");
  xls::TSheet& notes = book.Sheets().Add();
  notes.SetName(u"Notes");
  notes.SetAsString(0, 0, u"Belt A");
  book.SheetCharts().Add();
  book.SheetCharts().Add();
}

void EditBook(xls::TXLSWorkbook& book) {
  xls::TDrwChart& first = book.Sheets()[1].Charts().GetItem(0);
  first.Series().GetItem(0).SetValues(u"Sheet1!$B$1:$B$6");
  first.PlotArea().SetChartType(xls::TXLSChartType::xctColumn);
  first.PlotArea().SetChartType(xls::TXLSChartType::xctLine);
  first.PlotArea().SetHasLegend(false);
  xls::TValueAxisScaling& scale = first.PlotArea().ValueAxis().ValueAxisScaling();
  scale.SetMinValue(2);
  scale.SetMaxValue(40);
  xls::TDrwChart& second = book.Sheets()[2].Charts().GetItem(0);
  second.PlotArea().SetChartType(xls::TXLSChartType::xctColumn);
  second.PlotArea().SetIs3D(true);
  second.PlotArea().ChartStyle()->Chart3D().SetElevation(-30);
  second.PlotArea().Frame().SetHasFillEffects(true);
}

}  // namespace

int main(int argc, char** argv) {
  const bool isNew = argc == 3 && std::strcmp(argv[1], "new") == 0;
  const bool isEdit = argc == 4 && std::strcmp(argv[1], "edit") == 0;
  if (!isNew && !isEdit) {
    std::fprintf(stderr, "usage: chart_book new OUT | chart_book edit IN OUT\n");
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    if (isNew) {
      NewBook(book);
    } else {
      book.SetFilename(xls::Utf8ToUtf16(argv[2]));
      book.Read();
      EditBook(book);
    }
    book.SetFilename(xls::Utf8ToUtf16(argv[argc - 1]));
    book.Write();
  } catch (const xls::Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
