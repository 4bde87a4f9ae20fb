// A sheet with its view settings, frozen pane, print settings and page breaks
// all away from their defaults, as the settings tests and the sample book for
// outside readers write it.
#pragma once

#include "workbook/SheetData2.h"

namespace xls::support {

inline void ConfigureSheet(TSheet& sheet) {
  using SO = TSheetOption;
  using WO = TWorkspaceOption;
  using PO = TPrintSetupOption;
  TSheetSettings& s = sheet.Settings();
  s.SetOptions({SO::soRowColHeadings, SO::soFrozenPanes, SO::soShowZeros});
  s.SetZoom(85);
  s.SetZoomPreview(70);
  s.SetDefaultRowHeight(300);
  s.SetDefaultColWidth(12);
  s.SetWorkspaceOptions({WO::woShowAutoBreaks, WO::woFitToPage, WO::woRowSumsBelow});

  TPane& pane = sheet.Pane();
  pane.PaneType = TPaneType::ptFrozen;
  pane.SplitColX = 1;
  pane.SplitRowY = 2;
  pane.TopRow = 2;
  pane.LeftCol = 1;

  TPrintSettings& p = sheet.PrintSettings();
  p.SetOptions({PO::psoGridlines, PO::psoRowColHeading, PO::psoHorizCenter, PO::psoNoColor});
  p.SetPaperSize(TPaperSize::psA3);
  p.SetScalingFactor(85);
  p.SetStartingPage(3);
  p.SetCopies(2);
  p.SetHeaderMargin(0.25);
  p.SetFooterMargin(0.375);
  p.MarginLeft = 1.0;
  p.HorizPagebreaks().Add().Row = 9;
  p.HorizPagebreaks().Add().SetFromRecord(20, 2, 30);
  p.VertPagebreaks().Add().Col = 3;
}

}  // namespace xls::support
