// xlscopy IN OUT: reads IN with the engine and writes it to OUT. On an error
// the engine's message goes to stderr and the exit status is 1.
#include <iostream>

#include "workbook/CodePage.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: xlscopy IN OUT\n";
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    book.SetFilename(xls::Utf8ToUtf16(argv[1]));
    book.Read();
    book.SetFilename(xls::Utf8ToUtf16(argv[2]));
    book.Write();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
