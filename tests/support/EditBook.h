// The whole of a small test program "NAME IN OUT": reads the workbook IN,
// hands it to `edit` and writes it to OUT. Exit 0; 2 with the usage for other
// arguments; 1 with the engine's message on stderr when a step raises.
#pragma once

#include <cstdio>
#include <exception>
#include <functional>

#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace xls::support {

inline int EditBook(int argc, char** argv, const std::function<void(TXLSWorkbook&)>& edit) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s IN.xls OUT.xls\n", argv[0]);
    return 2;
  }
  try {
    TXLSWorkbook book;
    book.SetFilename(Utf8ToUtf16(argv[1]));
    book.Read();
    edit(book);
    book.SetFilename(Utf8ToUtf16(argv[2]));
    book.Write();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", MessageLines(e.what()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace xls::support
