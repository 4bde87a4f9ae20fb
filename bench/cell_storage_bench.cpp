// Storing, finding and walking a sheet of a million cells.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "workbook/Cell2.h"
#include "workbook/CellFormats2.h"
#include "workbook/CellStorage2.h"
#include "workbook/XLSFonts2.h"

namespace {

using namespace xls;

// 4096 full rows of 256 columns: 1,048,576 cells across 16 row bands.
constexpr int kRows = 4096;

void Fill(TCellStorage& cells, TCellFormats& xfs, bool blanks) {
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < 256; ++col) {
      const std::uint32_t key = CheckedCellKey(col, row);
      if (blanks) {
        cells.Insert(key, std::make_unique<TBlankCell>(key, xfs, 15));
      } else {
        cells.Insert(key, std::make_unique<TFloatCell>(key, xfs, 15, row + col / 256.0));
      }
    }
  }
}

void BM_InsertMillion(benchmark::State& state) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  for (auto _ : state) {
    TCellStorage cells;
    Fill(cells, xfs, false);
    benchmark::DoNotOptimize(cells.Find(0));
  }
  state.SetItemsProcessed(state.iterations() * kRows * 256);
}
BENCHMARK(BM_InsertMillion)->Unit(benchmark::kMillisecond);

// The standard sheet's shape, 65,536 rows of 10 cells: a row's first block
// only, and the used range asked for as the writer does.
void BM_InsertNarrowSheet(benchmark::State& state) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  for (auto _ : state) {
    TCellStorage cells;
    for (int row = 0; row < 65536; ++row) {
      for (int col = 0; col < 10; ++col) {
        const std::uint32_t key = CheckedCellKey(col, row);
        cells.Insert(key, std::make_unique<TFloatCell>(key, xfs, 15, row + col));
      }
    }
    cells.CalcUsedRange();
    benchmark::DoNotOptimize(cells.LastRow());
  }
  state.SetItemsProcessed(state.iterations() * 65536 * 10);
}
BENCHMARK(BM_InsertNarrowSheet)->Unit(benchmark::kMillisecond);

// The reader's way: values straight into the slots, row by row, the
// standard sheet's shape with the value of (row, column) for every cell.
template <typename Value>
void SetSheetFloats(benchmark::State& state, Value value) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  for (auto _ : state) {
    TCellStorage cells(xfs);
    for (int row = 0; row < 65536; ++row) {
      for (int col = 0; col < 10; ++col)
        cells.SetFloat(CheckedCellKey(col, row), 15, value(row, col));
    }
    benchmark::DoNotOptimize(cells.BlockBytes());
  }
  state.SetItemsProcessed(state.iterations() * 65536 * 10);
}

void BM_SetValuesNarrowSheet(benchmark::State& state) {
  SetSheetFloats(state, [](int row, int col) { return double(row + col); });
}
BENCHMARK(BM_SetValuesNarrowSheet)->Unit(benchmark::kMillisecond);

// Numbers that have no RK form, as some writers give every cell: the blocks
// must hold 8-byte values.
void BM_SetFloatsWithoutRKForm(benchmark::State& state) {
  SetSheetFloats(state, [](int row, int col) { return row + col + 1.0 / 3; });
}
BENCHMARK(BM_SetFloatsWithoutRKForm)->Unit(benchmark::kMillisecond);

// Two-decimal amounts, whose RK form is the hundredfold integer: found only
// by the full conversion.
void BM_SetAmounts(benchmark::State& state) {
  SetSheetFloats(state, [](int row, int col) { return (row * 100 + col + 1) / 100.0; });
}
BENCHMARK(BM_SetAmounts)->Unit(benchmark::kMillisecond);

// The writer's way: a value walk, no cell objects.
void BM_WalkValuesMillion(benchmark::State& state) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  TCellStorage cells(xfs);
  for (int row = 0; row < kRows; ++row) {
    for (int col = 0; col < 256; ++col) cells.SetFloat(CheckedCellKey(col, row), 15, row);
  }
  for (auto _ : state) {
    cells.ResetIterator();
    TCellValue value;
    double sum = 0;
    while (cells.NextValue(value)) sum += value.Float;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kRows * 256);
}
BENCHMARK(BM_WalkValuesMillion)->Unit(benchmark::kMillisecond);

void BM_ReplaceMillion(benchmark::State& state) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  TCellStorage cells;
  Fill(cells, xfs, false);
  for (auto _ : state) Fill(cells, xfs, false);
  state.SetItemsProcessed(state.iterations() * kRows * 256);
}
BENCHMARK(BM_ReplaceMillion)->Unit(benchmark::kMillisecond);

void BM_FindMillion(benchmark::State& state) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  TCellStorage cells;
  Fill(cells, xfs, false);
  for (auto _ : state) {
    // Column-major so that the one-cell cache never helps.
    for (int col = 0; col < 256; ++col) {
      for (int row = 0; row < kRows; ++row) {
        benchmark::DoNotOptimize(cells.Find(CheckedCellKey(col, row)));
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRows * 256);
}
BENCHMARK(BM_FindMillion)->Unit(benchmark::kMillisecond);

void BM_WalkMillion(benchmark::State& state) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  TCellStorage cells;
  Fill(cells, xfs, false);
  for (auto _ : state) {
    cells.ResetIterator();
    std::int64_t n = 0;
    while (cells.Next()) ++n;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRows * 256);
}
BENCHMARK(BM_WalkMillion)->Unit(benchmark::kMillisecond);

// The cell writer's pattern over blank rows: Next, then NextBlank to the row's end.
void BM_WalkBlankRunsMillion(benchmark::State& state) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  TCellStorage cells;
  Fill(cells, xfs, true);
  for (auto _ : state) {
    cells.ResetIterator();
    std::int64_t n = 0;
    while (cells.Next()) {
      ++n;
      while (cells.NextBlank()) ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * kRows * 256);
}
BENCHMARK(BM_WalkBlankRunsMillion)->Unit(benchmark::kMillisecond);

// Cells scattered over the whole grid: the walk skips empty bands and rows.
void BM_WalkSparseGrid(benchmark::State& state) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  TCellStorage cells;
  for (int row = 0; row < 65536; row += 97) {
    const std::uint32_t key = CheckedCellKey(row % 256, row);
    cells.Insert(key, std::make_unique<TBlankCell>(key, xfs, 15));
  }
  for (auto _ : state) {
    cells.ResetIterator();
    std::int64_t n = 0;
    while (cells.Next()) ++n;
    benchmark::DoNotOptimize(n);
    cells.CalcUsedRange();
  }
}
BENCHMARK(BM_WalkSparseGrid)->Unit(benchmark::kMicrosecond);

}  // namespace
