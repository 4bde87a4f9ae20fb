// xlsdump FILE [--password PW]: reads FILE with the engine and prints its
// cells in the canonical dump form that tests compare with outside readers
// (tests/support/cell_dump.h). On an error the engine's
// message goes to stderr, a position prefix on a line of its own, and the exit
// status is 1.
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/support/cell_dump.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  std::string file, password;
  bool hasPassword = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--password" && i + 1 < argc) {
      password = argv[++i];
      hasPassword = true;
    } else if (file.empty()) {
      file = arg;
    } else {
      std::cerr << "usage: xlsdump FILE [--password PW]\n";
      return 2;
    }
  }
  if (file.empty()) {
    std::cerr << "usage: xlsdump FILE [--password PW]\n";
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    book.SetFilename(xls::Utf8ToUtf16(file));
    if (hasPassword) {
      book.OnPassword = [&](xls::TXLSWorkbook&, std::u16string& pw) {
        pw = xls::Utf8ToUtf16(password);
      };
    }
    book.Read();
    const std::string out = xls::support::DumpCells(book);
    std::fwrite(out.data(), 1, out.size(), stdout);
  } catch (const std::exception& e) {
    std::cerr << xls::MessageLines(e.what()) << "\n";
    return 1;
  }
  return 0;
}
