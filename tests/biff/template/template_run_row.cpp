// template_run_row IN OUT: reads the workbook IN, sets the board's run row of
// fifteen cells in row 1 of sheet 0 and writes OUT. Exit 0 on success, else
// the engine's message on stderr and exit 1.

#include "tests/biff/books/sample_run_row.h"
#include "tests/support/EditBook.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  return xls::support::EditBook(argc, argv, [](xls::TXLSWorkbook& book) {
    xls::TSheet& sheet = book.Sheets()[0];
    xls::SetSampleRunRow(sheet, 1, 1);
  });
}
