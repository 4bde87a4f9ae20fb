// libFuzzer target: any bytes the engine reads as a workbook it writes again,
// and the copy reads back with the same sheets and cells. A read that fails
// and a write the engine refuses with its own error are no findings; a copy
// that does not read, or reads otherwise, is.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/BookRoundTrip.h"
#include "workbook/EngineMessages.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The engine's few modal messages ("Can not write Excel 2.1/3.0 files")
  // are no findings.
  xls::SetMessageSink([](std::u16string_view) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using xls::support::TRoundTrip;
  const xls::support::TRoundTripResult result = xls::support::RoundTrip({data, size});
  if (result.Outcome == TRoundTrip::rtCopyUnread) {
    std::fprintf(stderr, "The copy does not read back: %s\n", result.Detail.c_str());
    std::abort();
  }
  if (result.Outcome == TRoundTrip::rtCopyDiffers) {
    std::fprintf(stderr, "The copy reads back otherwise: %s\n", result.Detail.c_str());
    std::abort();
  }
  return 0;
}
