// rules_book OUT: writes a two-sheet book whose sheet rules are all made
// through the engine, for the outside readers' check
// (tests/formula/rules_outside_check.py). Sheet1 holds the texts A1:A6 and
// these hyperlinks:
//   A1 http://example.com/, shown as "Example", tool tip "Tip";
//   A2 mailto:board@example.com; A3 the place Sheet2!B2;
//   A4 the file ..\docs\report.xls; A5 the UNC path \\server\share\f.xls;
//   A6:A7, given from A7, the web site www.example.org;
// and these data validations:
//   B2:B10 whole numbers between 1 and 10, prompt "Count" / "1 to 10", error
//   box "Wrong" / "Whole numbers from 1 to 10";
//   C1:C5 the list "red,green,blue"; D1:D5 the list in $E$1:$E$3 (texts
//   one, two, three); H1:H3 the custom formula F1>0; I1:I3, given from
//   I3, whole numbers greater than 0;
// and these conditional formats, over F1:F10 holding 1 to 10:
//   F1:F10 cell value greater than 5: red font;
//   G1:G10 the formula F1>8: bold font, a thin top border, a yellow fill.
#include <iostream>

#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace {

void Link(xls::TSheet& sheet, int row, std::u16string_view address) {
  xls::THyperlink& link = sheet.Hyperlinks().Add();
  link.Col1 = link.Col2 = 0;
  link.Row1 = link.Row2 = static_cast<std::uint16_t>(row);
  link.SetAddress(address);
}

xls::TDataValidation& Validation(xls::TSheet& sheet, int col1, int row1, int col2, int row2,
                                xls::TValidationType type) {
  xls::TDataValidation& v = sheet.Validations().Add();
  v.Areas().AddArea(static_cast<std::uint16_t>(col1), static_cast<std::uint16_t>(row1),
                    static_cast<std::uint16_t>(col2), static_cast<std::uint16_t>(row2));
  v.SetValidationType(type);
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: rules_book OUT\n";
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    xls::TSheet& sheet = book.Sheets()[0];
    sheet.SetName(u"Sheet1");
    book.Sheets().Add().SetName(u"Sheet2");
    const char16_t* texts[] = {u"web", u"mail", u"place", u"file", u"unc", u"site"};
    for (int row = 0; row < 6; ++row) sheet.SetAsString(0, row, texts[row]);
    Link(sheet, 0, u"http://example.com/");
    sheet.Hyperlinks().GetItem(0).SetDescription(u"Example");
    sheet.Hyperlinks().GetItem(0).SetToolTip(u"Tip");
    Link(sheet, 1, u"mailto:board@example.com");
    Link(sheet, 2, u"Sheet2!B2");
    Link(sheet, 3, u"..\\docs\\report.xls");
    Link(sheet, 4, u"\\\\server\\share\\f.xls");
    Link(sheet, 6, u"www.example.org");
    sheet.Hyperlinks().GetItem(5).Row2 = 5;
    xls::TDataValidation& count = Validation(sheet, 1, 1, 1, 9, xls::TValidationType::vtInteger);
    count.SetValidationOperator(xls::TValidationOperator::vopBetween);
    count.SetExpression1(u"1");
    count.SetExpression2(u"10");
    count.SetInputTitle(u"Count");
    count.SetInputMsg(u"1 to 10");
    count.SetErrorTitle(u"Wrong");
    count.SetErrorMsg(u"Whole numbers from 1 to 10");
    Validation(sheet, 2, 0, 2, 4, xls::TValidationType::vtList).SetExpression1(u"\"red,green,blue\"");
    Validation(sheet, 3, 0, 3, 4, xls::TValidationType::vtList).SetExpression1(u"$E$1:$E$3");
    Validation(sheet, 7, 0, 7, 2, xls::TValidationType::vtCustom).SetExpression1(u"F1>0");
    xls::TDataValidation& positive =
        Validation(sheet, 8, 2, 8, 0, xls::TValidationType::vtInteger);
    positive.SetValidationOperator(xls::TValidationOperator::vopGreater);
    positive.SetExpression1(u"0");
    const char16_t* items[] = {u"one", u"two", u"three"};
    for (int row = 0; row < 3; ++row) sheet.SetAsString(4, row, items[row]);
    for (int row = 0; row < 10; ++row) sheet.SetAsInteger(5, row, row + 1);
    xls::TConditionalFormat& greater = sheet.ConditionalFormats().Add();
    greater.Areas().AddArea(5, 0, 5, 9);
    greater.Condition1().SetCompareCell(true);
    greater.Condition1().SetCompOperator(xls::TConditionOperator::coGreater);
    greater.Condition1().SetFormula1(u"5");
    greater.Condition1().FmtFont().SetColor(xls::TExcelColor::xcRed);
    xls::TConditionalFormat& formula = sheet.ConditionalFormats().Add();
    formula.Areas().AddArea(6, 0, 6, 9);
    xls::TCondFmtData& rule = formula.Condition1();
    rule.SetCompareCell(false);
    rule.SetCompOperator(xls::TConditionOperator::coNoComparision);
    rule.SetFormula1(u"F1>8");
    rule.FmtFont().SetFontStyle({xls::TXFontStyle::xfsBold});
    rule.FmtBorder().SetStyle(xls::TCondFmtBorder::Top, xls::TCellBorderStyle::cbsThin);
    rule.FmtPattern().SetFillPattern(xls::TExcelFillPattern::fpPattern1);
    rule.FmtPattern().SetBackColor(xls::TExcelColor::xcYellow);
    book.SetFilename(xls::Utf8ToUtf16(argv[1]));
    book.Write();
  } catch (const xls::Exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
