// Adding distinct and repeated texts to the shared string table, as a sheet of
// many string cells does when it is built or read.
#include <benchmark/benchmark.h>

#include <string>

#include "biff/SST2.h"
#include "workbook/XLSFonts2.h"

namespace {

void BM_AddDistinctStrings(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    xls::TXFonts fonts;
    xls::TSST2 sst(&fonts);
    for (int i = 0; i < count; ++i) {
      const std::string text = "text " + std::to_string(i);
      benchmark::DoNotOptimize(&sst.AddString(std::u16string(text.begin(), text.end())));
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddDistinctStrings)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);

void BM_AddRepeatedStrings(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    xls::TXFonts fonts;
    xls::TSST2 sst(&fonts);
    for (int i = 0; i < count; ++i) {
      const std::string text = "text " + std::to_string(i % 100);
      benchmark::DoNotOptimize(&sst.AddString(std::u16string(text.begin(), text.end())));
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AddRepeatedStrings)->Arg(300000)->Unit(benchmark::kMillisecond);

}  // namespace
