// Writing a workbook of 100,000 rows x 10 columns (a sheet holds 65,536 rows,
// so two sheets): five number columns and five string columns, half of the
// strings unique. The workbook is built once; each iteration writes it whole,
// to memory or to a file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "biff/XLSStream2.h"
#include "workbook/CodePage.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace {

using namespace xls;

constexpr int kRows = 100000;
constexpr int kRowsPerSheet = 65536;

TXLSWorkbook& Book() {
  static std::unique_ptr<TXLSWorkbook> book = [] {
    auto b = std::make_unique<TXLSWorkbook>();
    b->Sheets().Add();
    for (int n = 0; n < kRows; ++n) {
      TSheet& sheet = b->Sheets()[n / kRowsPerSheet];
      const int r = n % kRowsPerSheet;
      for (int c = 0; c < 10; ++c) {
        if (c % 2 == 0) {
          sheet.SetAsFloat(c, r, n * 0.5 + c);
        } else if ((n + c / 2) % 2 == 0) {
          sheet.SetAsString(c, r, u"批次" + Utf8ToUtf16(std::to_string(n * 10 + c)));
        } else {
          sheet.SetAsString(c, r, u"正常" + Utf8ToUtf16(std::to_string(c)));
        }
      }
    }
    return b;
  }();
  return *book;
}

void BM_WriteToMemory(benchmark::State& state) {
  TXLSWorkbook& book = Book();
  std::size_t bytes = 0;
  for (auto _ : state) {
    MemoryRawStream out;
    book.SaveToStream(&out);
    bytes = out.Bytes().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["cells"] = kRows * 10;
}
BENCHMARK(BM_WriteToMemory)->Unit(benchmark::kMillisecond);

void BM_WriteToFile(benchmark::State& state) {
  TXLSWorkbook& book = Book();
  const auto path = std::filesystem::temp_directory_path() / "kanban-write-bench.xls";
  book.SetFilename(Utf8ToUtf16(path.string()));
  for (auto _ : state) book.Write();
  state.SetBytesProcessed(static_cast<std::int64_t>(std::filesystem::file_size(path)) *
                          state.iterations());
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteToFile)->Unit(benchmark::kMillisecond);

}  // namespace
