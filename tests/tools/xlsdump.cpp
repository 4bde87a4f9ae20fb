// xlsdump FILE [--password PW] [--count] [--formulas] [--names]: reads FILE
// with the engine and prints its cells in the canonical dump form that tests
// compare with outside readers (tests/support/CellDump.h); with --formulas a
// formula cell as TYPE f and its formula text (no leading "="). With --names
// it prints only the defined names, one line each: the 1-based sheet a name
// is local to (0 for a global one), its name (a built-in one's text) and its
// definition, tab-separated and escaped as the dump is. With --count it prints only
// each sheet's count of those cells, one line a sheet, having looked at every
// cell's value as the benchmark's reading does, so that a read can be timed on
// any book. Records the read kept as read because it could not parse them
// (the read log) are listed on stderr, one line each. On an error the
// engine's message goes to stderr, a position prefix on a line of its own,
// and the exit status is 1.
#include <cstdio>
#include <iostream>
#include <string>

#include "bench/TouchCells.h"
#include "formula/FormulaHandler2.h"
#include "formula/InternalNames2.h"
#include "tests/support/CellDump.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace {

using xls::support::Value;

// Where the counted values' total goes, so that their reading is not left out.
volatile double valueSink;

const char kUsage[] = "usage: xlsdump FILE [--password PW] [--count] [--formulas] [--names]\n";

std::string Names(xls::TXLSWorkbook& book) {
  std::string out;
  const xls::TInternalNames& names = book.FormulaHandler().InternalNames();
  for (std::size_t i = 0; i < names.Count(); ++i) {
    const xls::TInternalName& n = names.GetItem(static_cast<std::int32_t>(i));
    const std::u16string name = n.BuiltInName() != xls::TBuiltInName::bnNone
                                    ? std::u16string(xls::BuiltInNameText(n.BuiltInName()))
                                    : n.Name();
    out += std::to_string(n.SheetIndex()) + "\t" + xls::support::Escape(name) + "\t" +
           xls::support::Escape(n.Definition()) + "\n";
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, password;
  bool hasPassword = false;
  bool count = false, formulas = false, names = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--formulas") {
      formulas = true;
    } else if (arg == "--names") {
      names = true;
    } else if (arg == "--password" && i + 1 < argc) {
      password = argv[++i];
      hasPassword = true;
    } else if (arg == "--count") {
      count = true;
    } else if (file.empty()) {
      file = arg;
    } else {
      std::cerr << kUsage;
      return 2;
    }
  }
  if (file.empty()) {
    std::cerr << kUsage;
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
    for (const xls::TReadLogEntry& entry : book.ReadLog().Entries())
      std::cerr << entry.Text() << "\n";
    std::string out;
    if (names) {
      out = Names(book);
      std::fwrite(out.data(), 1, out.size(), stdout);
      return 0;
    }
    if (count) {
      double sum = 0;
      for (int i = 0; i < book.Sheets().Count(); ++i) {
        // Counted as the dump prints them: a formula cell with its result.
        const long long cells =
            xls::TouchCells(book.Sheets()[i].Cells(), sum, [](const xls::TCellValue& cell) {
              return cell.Type == xls::kCellTypeBoolean || cell.Type == xls::kCellTypeError ||
                     !Value(cell).empty();
            });
        out += std::to_string(cells) + "\n";
      }
      valueSink = sum;
      std::fwrite(out.data(), 1, out.size(), stdout);
      return 0;
    }
    out = xls::support::DumpCells(
        book, formulas ? xls::support::TDump::dFormulas : xls::support::TDump::dValues);
    std::fwrite(out.data(), 1, out.size(), stdout);
  } catch (const std::exception& e) {
    std::cerr << xls::MessageLines(e.what()) << "\n";
    return 1;
  }
  return 0;
}
