// Reading a workbook of 100,000 rows x 10 columns (two sheets, as a sheet
// holds 65,536 rows): five number columns and five string columns, half of
// the strings unique. The file is written once into memory; each iteration
// reads it whole into a fresh workbook, from memory or from a file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "biff/XLSStream2.h"
#include "workbook/CodePage.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace {

using namespace xls;

constexpr int kRows = 100000;
constexpr int kRowsPerSheet = 65536;

const std::vector<std::uint8_t>& File() {
  static const std::vector<std::uint8_t> bytes = [] {
    TXLSWorkbook book;
    book.Sheets().Add();
    for (int n = 0; n < kRows; ++n) {
      TSheet& sheet = book.Sheets()[n / kRowsPerSheet];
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
    MemoryRawStream out;
    book.SaveToStream(&out);
    return out.TakeBytes();
  }();
  return bytes;
}

void BM_ReadFromMemory(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = File();
  for (auto _ : state) {
    TXLSWorkbook book;
    MemoryRawStream in(bytes);
    book.LoadFromStream(&in);
    benchmark::DoNotOptimize(book.Sheets().Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
  state.counters["cells"] = kRows * 10;
}
BENCHMARK(BM_ReadFromMemory)->Unit(benchmark::kMillisecond);

// The book stream is read from the file as the records are walked.
void BM_ReadFromFile(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = File();
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("read_bench-" + std::to_string(::getpid()) + ".xls");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  for (auto _ : state) {
    TXLSWorkbook book;
    book.SetFilename(Utf8ToUtf16(path.string()));
    book.Read();
    benchmark::DoNotOptimize(book.Sheets().Count());
  }
  std::filesystem::remove(path);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
  state.counters["cells"] = kRows * 10;
}
BENCHMARK(BM_ReadFromFile)->Unit(benchmark::kMillisecond);

// A book of 50,000 empty worksheets, each named by its BOUNDSHEET record:
// opening it (and freeing it, as every program that opens it does) grows
// with the sheet count.
const std::vector<std::uint8_t>& ManySheets() {
  static const std::vector<std::uint8_t> bytes = [] {
    constexpr int kSheets = 50000;
    MemoryRawStream out;
    TXLSStream stream;
    stream.SetTargetStream(&out);
    stream.OpenWrite({}, TExcelVersion::xvExcel97);
    std::vector<std::uint8_t> bof = {0x00, 0x06, 0x05, 0x00, 0xAF, 0x18, 0xCD, 0x07,
                                     0xC9, 0x80, 0x00, 0x00, 0x06, 0x01, 0x00, 0x00};
    stream.WriteRecord(0x0809, bof.data(), static_cast<std::uint16_t>(bof.size()));
    for (int i = 0; i < kSheets; ++i) {
      const std::string name = "Sheet" + std::to_string(i + 1);
      std::vector<std::uint8_t> rec = {0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(name.size()), 0};
      rec.insert(rec.end(), name.begin(), name.end());
      stream.WriteRecord(0x0085, rec.data(), static_cast<std::uint16_t>(rec.size()));
    }
    stream.WriteRecord(0x000A, nullptr, 0);
    bof[2] = 0x10;
    for (int i = 0; i < kSheets; ++i) {
      stream.WriteRecord(0x0809, bof.data(), static_cast<std::uint16_t>(bof.size()));
      stream.WriteRecord(0x000A, nullptr, 0);
    }
    stream.Close();
    return out.TakeBytes();
  }();
  return bytes;
}

void BM_OpenManySheets(benchmark::State& state) {
  const std::vector<std::uint8_t>& bytes = ManySheets();
  for (auto _ : state) {
    TXLSWorkbook book;
    MemoryRawStream in(bytes);
    book.LoadFromStream(&in);
    benchmark::DoNotOptimize(book.Sheets().Count());
  }
  state.counters["sheets"] = 50000;
}
BENCHMARK(BM_OpenManySheets)->Unit(benchmark::kMillisecond);

}  // namespace
