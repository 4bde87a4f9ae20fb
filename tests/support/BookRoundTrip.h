// A book read, written and read again: whatever the engine reads it must be
// able to write, and the copy must read back with the same sheets and cells.
// Shared by the round-trip fuzz target and the tests that run it on the test
// books.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "biff/XLSStream2.h"
#include "tests/support/CellDump.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace xls::support {

enum class TRoundTrip : std::uint8_t {
  rtSame,          // the copy reads back as the book read
  rtReadRefused,   // the book itself does not read (the engine's error)
  rtWriteRefused,  // the book reads, but the engine refuses to write it
  rtCopyUnread,    // the copy does not read back
  rtCopyDiffers,   // the copy reads back with other sheets or cells
};

struct TRoundTripResult {
  TRoundTrip Outcome = TRoundTrip::rtSame;
  std::string Detail;  // the error, or the first line that differs
};

inline std::u16string RoundTripPassword() { return u"password"; }

inline void ReadBook(TXLSWorkbook& book, std::vector<std::uint8_t> bytes) {
  book.OnPassword = [](TXLSWorkbook&, std::u16string& pw) { pw = RoundTripPassword(); };
  MemoryRawStream in(std::move(bytes));
  book.LoadFromStream(&in);
}

inline std::string FirstDifference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const auto line = [at](const std::string& s) {
    const std::size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = start == std::string::npos || at == 0 ? 0 : start + 1;
    return s.substr(from, s.find('\n', from) - from);
  };
  return "read: \"" + line(a) + "\", copy: \"" + line(b) + "\"";
}

inline TRoundTripResult RoundTrip(std::span<const std::uint8_t> file) {
  TXLSWorkbook first;
  try {
    ReadBook(first, {file.begin(), file.end()});
  } catch (const Exception& e) {
    return {TRoundTrip::rtReadRefused, e.what()};
  }
  MemoryRawStream copy;
  try {
    first.SaveToStream(&copy);
  } catch (const Exception& e) {
    return {TRoundTrip::rtWriteRefused, e.what()};
  }
  TXLSWorkbook second;
  try {
    ReadBook(second, copy.TakeBytes());
  } catch (const Exception& e) {
    return {TRoundTrip::rtCopyUnread, e.what()};
  }
  // A plain BIFF2-4 file takes formulas as their values: the model's tokens
  // are not that file's. Nor does it name its one sheet, which reads back
  // under the name such a file's sheet takes, whatever the book called it.
  const bool plain = first.Version() < TExcelVersion::xvExcel50;
  if (plain && first.Sheets().Count() == 1 && second.Sheets().Count() == 1)
    first.Sheets()[0].TrySetName(second.Sheets()[0].GetName());
  const TDump dump = plain ? TDump::dFormats : TDump::dCells;
  const std::string before = DumpCells(first, dump);
  const std::string after = DumpCells(second, dump);
  if (before != after) return {TRoundTrip::rtCopyDiffers, FirstDifference(before, after)};
  return {};
}

}  // namespace xls::support
