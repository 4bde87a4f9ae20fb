// Adding distinct and repeated texts to the shared string table, as a sheet of
// many string cells does when it is built or read; reading and writing a large
// table with its CONTINUE records; finding entries by index.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "biff/SST2.h"
#include "biff/XLSStream2.h"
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

// The big sheet's texts, built once: every other one new ("批次" and a number),
// the others five texts in turn.
std::vector<std::u16string> SheetTexts(int count) {
  std::vector<std::u16string> texts;
  texts.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i % 2 == 0 ? i * 5 : 2 * (i / 2 % 5) + 1);
    std::u16string t = i % 2 == 0 ? u"\u6279\u6B21" : u"\u6B63\u5E38";
    t.append(n.begin(), n.end());
    texts.push_back(std::move(t));
  }
  return texts;
}

void BM_AddSheetTexts(benchmark::State& state) {
  const auto texts = SheetTexts(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    xls::TXFonts fonts;
    xls::TSST2 sst(&fonts);
    for (const auto& t : texts) benchmark::DoNotOptimize(&sst.AddString(t));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long>(texts.size()));
}
BENCHMARK(BM_AddSheetTexts)->Arg(327680)->Unit(benchmark::kMillisecond);

// The SST and CONTINUE records of the sheet's distinct texts.
std::vector<std::uint8_t> WrittenTable(int count) {
  xls::TXFonts fonts;
  xls::TSST2 sst(&fonts);
  for (const auto& t : SheetTexts(count)) sst.AddString(t);
  xls::MemoryRawStream mem;
  xls::TXLSStream s;
  s.OpenOn(mem, xls::TExcelVersion::xvExcel97);
  sst.Write(s);
  s.Close();
  return mem.Bytes();
}

void BM_ReadTable(benchmark::State& state) {
  const auto bytes = WrittenTable(static_cast<int>(state.range(0)));
  xls::TXFonts fonts;
  int strings = 0;
  for (auto _ : state) {
    xls::MemoryRawStream mem(bytes);
    xls::TXLSStream s;
    s.OpenOn(mem, xls::TExcelVersion::xvExcel97);
    xls::TRecordHeader h;
    s.ReadHeader(h);
    xls::TSST2 sst(&fonts);
    sst.BeginRead();
    sst.Read(s, h);
    sst.EndRead();
    strings = sst.Count();
    benchmark::DoNotOptimize(&sst.GetEntry(strings - 1));
  }
  state.SetItemsProcessed(state.iterations() * strings);
}
BENCHMARK(BM_ReadTable)->Arg(327680)->Unit(benchmark::kMillisecond);

void BM_WriteTable(benchmark::State& state) {
  xls::TXFonts fonts;
  xls::TSST2 sst(&fonts);
  for (const auto& t : SheetTexts(static_cast<int>(state.range(0)))) sst.AddString(t);
  for (auto _ : state) {
    xls::MemoryRawStream mem;
    xls::TXLSStream s;
    s.OpenOn(mem, xls::TExcelVersion::xvExcel97);
    sst.Write(s);
    s.Close();
    benchmark::DoNotOptimize(mem.Bytes().data());
  }
  state.SetItemsProcessed(state.iterations() * sst.Count());
}
BENCHMARK(BM_WriteTable)->Arg(327680)->Unit(benchmark::kMillisecond);

// Every LABELSST cell of a read takes its entry by index.
void BM_GetEntry(benchmark::State& state) {
  xls::TXFonts fonts;
  xls::TSST2 sst(&fonts);
  for (const auto& t : SheetTexts(static_cast<int>(state.range(0)))) sst.AddString(t);
  const int count = sst.Count();
  for (auto _ : state) {
    for (int i = 0; i < count; ++i) {
      xls::TSSTEntry& e = sst.GetEntry(i);
      xls::TSST2::AddRef(e);
      benchmark::DoNotOptimize(&e);
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GetEntry)->Arg(327680)->Unit(benchmark::kMillisecond);

}  // namespace
