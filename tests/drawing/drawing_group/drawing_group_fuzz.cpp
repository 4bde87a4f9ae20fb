// libFuzzer target: the drawing group parser over arbitrary records (the
// first taken as MSODRAWINGGROUP, its data going on in the records after it).
// Errors are expected; crashes, reads past a buffer and runaway allocations
// are not. A group that reads must write, and what it writes must read and
// write again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "biff/XLSStream2.h"
#include "drawing/Escher2.h"
#include "workbook/Exception.h"

namespace {

bool Read(xls::TEscherGroup& group, std::vector<std::uint8_t> bytes) {
  xls::MemoryRawStream mem(std::move(bytes));
  xls::TXLSStream stream;
  stream.OpenOn(mem, xls::TExcelVersion::xvExcel97);
  xls::TRecordHeader header;
  if (stream.ReadHeader(header) < 4) return false;
  try {
    group.LoadFromStream(stream, header);
  } catch (const xls::Exception&) {
    return false;
  }
  return true;
}

std::vector<std::uint8_t> Write(xls::TEscherGroup& group) {
  xls::MemoryRawStream mem;
  xls::TXLSStream stream;
  stream.OpenOn(mem, xls::TExcelVersion::xvExcel97);
  stream.BeginSplit(8224);
  group.SaveToStream(stream);
  stream.EndSplit();
  return mem.TakeBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  xls::TMSOPictures group;
  if (!Read(group, std::vector<std::uint8_t>(data, data + size))) return 0;
  const std::vector<std::uint8_t> first = Write(group);
  xls::TMSOPictures again;
  if (!Read(again, first)) std::abort();
  if (Write(again) != first) std::abort();
  return 0;
}
