// names_book OUT: writes a two-sheet book with a defined name, print titles
// and formulas that use them, all made through the engine, for the outside
// readers' check (tests/formula/names_outside_check.py):
//   Sheet2: A1:B2 = 1, 2 / 3, 4; its print titles are rows 1 and 2;
//   MyRange = Sheet2!$A$1:$B$2; Here = Sheet2!$A$2, a name of Sheet2 only;
//   Sheet1: A1 = SUM(MyRange), A2 = Sheet2!B2*2, A3 = Sheet2!Here+1;
//   Sheet2: C1 = Here*10;
//   Sheet3, with a book Other.xls (sheets One, Two, Three) among its external
//   references: A1 = SUM([Other.xls]Three:One!A1), A2 = ROWS(Sheet2!Print_Titles);
//   WasArea = Sheet3!$A$1:$B$2, made as Sheet3's print area and then named.
#include <iostream>

#include "formula/ExternalNames2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: names_book OUT\n";
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    book.Sheets()[0].SetName(u"Sheet1");
    xls::TSheet& data = book.Sheets().Add();
    data.SetName(u"Sheet2");
    data.SetAsInteger(0, 0, 1);
    data.SetAsInteger(1, 0, 2);
    data.SetAsInteger(0, 1, 3);
    data.SetAsInteger(1, 1, 4);
    xls::TInternalNames& names = book.InternalNames();
    xls::TInternalName& range = names.Add();
    range.SetName(u"MyRange");
    range.SetDefinition(u"Sheet2!$A$1:$B$2");
    xls::TInternalName& titles = names.Add();
    titles.SetBuiltInName(xls::TBuiltInName::bnPrintTitles);
    titles.SetDefinition(u"Sheet2!$A$1:$IV$2");
    xls::TInternalName& here = names.Add();
    here.SetName(u"Here");
    here.SetDefinition(u"Sheet2!$A$2");
    here.SetSheetIndex(2);
    book.Sheets()[0].SetAsFormula(0, 0, u"SUM(MyRange)");
    book.Sheets()[0].SetAsFormula(0, 1, u"Sheet2!B2*2");
    book.Sheets()[0].SetAsFormula(0, 2, u"Sheet2!Here+1");
    data.SetAsFormula(2, 0, u"Here*10");
    xls::TSheet& third = book.Sheets().Add();
    third.SetName(u"Sheet3");
    // The SUPBOOK of Other.xls as a book read with it would hold it.
    const std::vector<std::uint8_t> other = {3,   0,   10,  0, 0, 1, 'O', 't', 'h', 'e', 'r', '.',
                                             'x', 'l', 's', 3, 0, 0, 'O', 'n', 'e', 3,   0,   0,
                                             'T', 'w', 'o', 5, 0, 0, 'T', 'h', 'r', 'e', 'e'};
    book.FormulaHandler().ExternalNames().AddSupBook(xls::TRecordPieces{{other}});
    third.SetAsFormula(0, 0, u"SUM([Other.xls]Three:One!A1)");
    third.SetAsFormula(0, 1, u"ROWS(Sheet2!Print_Titles)");
    xls::TInternalName& was = names.Add();
    was.SetBuiltInName(xls::TBuiltInName::bnPrintArea);
    was.SetDefinition(u"Sheet3!$A$1:$B$2");
    was.SetSheetIndex(3);
    was.SetName(u"WasArea");
    book.SetFilename(xls::Utf8ToUtf16(argv[1]));
    book.Write();
  } catch (const xls::Exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
