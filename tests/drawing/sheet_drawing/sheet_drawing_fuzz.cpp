// libFuzzer target: a sheet drawing over arbitrary records (the first taken
// as the sheet's first MSODRAWING, the drawing's shapes, OBJ, text and chart
// records going on after it). Errors are expected; crashes, reads past a
// buffer and runaway allocations are not. A drawing that reads must write,
// and what it writes must read and write again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "biff/XLSStream2.h"
#include "drawing/Escher2.h"
#include "drawing/EscherDrawing2.h"
#include "workbook/Exception.h"
#include "workbook/XLSFonts2.h"

namespace {

bool Read(xls::TEscherDrawing& drawing, std::vector<std::uint8_t> bytes) {
  xls::MemoryRawStream mem(std::move(bytes));
  xls::TXLSStream stream;
  stream.OpenOn(mem, xls::TExcelVersion::xvExcel97);
  xls::TRecordHeader header;
  if (stream.ReadHeader(header) < 4 || header.Id != 0x00EC) return false;
  try {
    drawing.LoadFromStream(stream, header.Length);
  } catch (const xls::Exception&) {
    return false;
  }
  return true;
}

std::vector<std::uint8_t> Write(const xls::TEscherDrawing& drawing) {
  xls::MemoryRawStream mem;
  xls::TXLSStream stream;
  stream.OpenOn(mem, xls::TExcelVersion::xvExcel97);
  drawing.SaveToStream(stream);
  return mem.TakeBytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  xls::TMSOPictures group;
  xls::TXFonts fonts;
  xls::TEscherDrawing drawing(&group, &fonts);
  if (!Read(drawing, std::vector<std::uint8_t>(data, data + size))) return 0;
  const std::vector<std::uint8_t> first = Write(drawing);
  xls::TMSOPictures group2;
  xls::TXFonts fonts2;
  xls::TEscherDrawing again(&group2, &fonts2);
  if (!Read(again, first)) std::abort();
  if (Write(again) != first) std::abort();
  return 0;
}
