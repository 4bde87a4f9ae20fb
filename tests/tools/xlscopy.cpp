// xlscopy IN OUT [--password PW] [--write-password PW]: reads IN with the
// engine (deciphering it with PW) and writes it to OUT (encrypted with the
// write password). On an error the engine's message goes to stderr, a
// position prefix on a line of its own, and the exit status is 1.
#include <iostream>
#include <string>

#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

int main(int argc, char** argv) {
  std::string in, out;
  std::u16string password, writePassword;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--password" && i + 1 < argc) {
      password = xls::Utf8ToUtf16(argv[++i]);
    } else if (arg == "--write-password" && i + 1 < argc) {
      writePassword = xls::Utf8ToUtf16(argv[++i]);
    } else if (in.empty()) {
      in = arg;
    } else if (out.empty()) {
      out = arg;
    } else {
      in.clear();
      break;
    }
  }
  if (in.empty() || out.empty()) {
    std::cerr << "usage: xlscopy IN OUT [--password PW] [--write-password PW]\n";
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    if (!password.empty()) {
      book.OnPassword = [&password](xls::TXLSWorkbook&, std::u16string& pw) { pw = password; };
    }
    book.SetFilename(xls::Utf8ToUtf16(in));
    book.Read();
    book.WritePassword = writePassword;
    book.SetFilename(xls::Utf8ToUtf16(out));
    book.Write();
  } catch (const std::exception& e) {
    std::cerr << xls::MessageLines(e.what()) << "\n";
    return 1;
  }
  return 0;
}
