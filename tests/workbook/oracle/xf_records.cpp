// Prints the number formats and the XF bodies (BIFF8, BIFF5, BIFF4) of a
// small table, for the outside-reader check in check_xf_xlrd.py.
#include <cstdio>
#include <span>

#include "workbook/CellFormats2.h"
#include "workbook/XLSFonts2.h"

namespace {

// The leading space separates this field from the one before it, so calls can follow each other on
// one output line.
void PrintHex(std::span<const std::uint8_t> bytes) {
  std::printf(" ");
  for (auto b : bytes) std::printf("%02X", b);
}

}  // namespace

// Output is one "format" line for each number format, with position, id, written flag and text,
// followed by one "xf" line for each cell format. The program checks nothing itself.
int main() {
  using namespace xls;
  TXFonts fonts;
  TCellFormats table(fonts);

  auto a = TCellFormat::CreateCopy(table, kDefaultCellXF);
  a->SetFontIndex(1);
  a->SetNumberFormat(u"0.000");
  a->SetProtection(kProtectionLocked | kProtectionHidden);
  a->SetVertAlignment(1);
  a->SetFormatOptions(kFormatWrapText);
  a->SetIndent(2);
  a->SetRotation(-45);
  a->SetBorderBottomStyle(TCellBorderStyle::cbsThin);
  a->SetBorderBottomColor(TExcelColor::xcBlue);
  a->SetBorderLeftStyle(TCellBorderStyle::cbsDouble);
  a->SetBorderLeftColor(TExcelColor::xcRed);
  a->SetFillPatternForeColor(TExcelColor::xcYellow);
  table.FindOrAdd(*a);

  // The second format sets other fields than the first: diagonal, top and right borders instead of
  // bottom and left, and a pattern with both colours. Together they put more of the record's
  // fields to use than either would alone.
  auto b = TCellFormat::CreateCopy(table, kDefaultCellXF);
  b->SetNumberFormat(u"0.00%");
  b->SetRotation(255);
  b->SetFillPatternForeColor(TExcelColor::xcRed);
  b->SetFillPatternBackColor(TExcelColor::xcAutomatic);
  b->SetFillPattern(TExcelFillPattern::fpPattern3);
  b->SetBorderDiagLines(kDiagLineDown | kDiagLineUp);
  b->SetBorderDiagStyle(TCellBorderStyle::cbsThin);
  b->SetBorderDiagColor(TExcelColor::xcBlack);
  b->SetBorderTopStyle(TCellBorderStyle::cbsDashed);
  b->SetBorderTopColor(TExcelColor::xcGreen);
  b->SetBorderRightStyle(TCellBorderStyle::cbsHair);
  b->SetBorderRightColor(TExcelColor::xcViolet);
  table.FindOrAdd(*b);

  const TNumberFormats& formats = table.NumberFormats();
  for (int p = 0; p < formats.Count(); ++p) {
    const TNumberFormat& f = formats.GetItem(p);
    std::printf("format %d %d %d", p, f.Id(), formats.IsWritten(p) ? 1 : 0);
    std::printf(" ");
    // Each UTF-16 unit is printed low byte first, so the character 0 comes out as 3000.
    for (char16_t c : f.Value()) std::printf("%02X%02X", c & 0xFF, c >> 8);
    std::printf("\n");
  }
  for (int i = 0; i < table.Count(); ++i) {
    const TCellFormat& f = table.GetItem(i);
    std::printf("xf %d", i);
    // The three bodies have no labels, so their order, BIFF8, BIFF5, BIFF4, is part of the output
    // format and must match what the reader expects.
    PrintHex(f.WriteXF8());
    PrintHex(f.WriteXF5());
    PrintHex(f.WriteXF4());
    std::printf("\n");
  }
  return 0;
}
