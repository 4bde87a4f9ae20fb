// libFuzzer target: the whole workbook read over arbitrary bytes (a compound
// document or a plain BIFF file). Errors are expected; crashes, reads past a
// buffer and runaway allocations are not.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "biff/XLSStream2.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  xls::TXLSWorkbook book;
  book.OnPassword = [](xls::TXLSWorkbook&, std::u16string& pw) { pw = u"password"; };
  xls::MemoryRawStream stream(std::vector<std::uint8_t>(data, data + size));
  try {
    book.LoadFromStream(&stream);
  } catch (const xls::Exception&) {
  }
  return 0;
}
