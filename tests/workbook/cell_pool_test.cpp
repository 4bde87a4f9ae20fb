#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tests/workbook/cell_test_support.h"
#include "workbook/CellPool.h"
#include "workbook/CellStorage2.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

struct Block {
  std::uint8_t* p;
  std::size_t size;
};

// Every block keeps its own bytes: no two live blocks share memory, whatever
// the order of sizes, frees and reuse.
TEST(CellPool, LiveBlocksNeverOverlapAndKeepTheirBytes) {
  std::mt19937 random(7);
  std::vector<Block> live;
  auto fill = [](const Block& b) { std::memset(b.p, static_cast<int>(b.size & 0xFF), b.size); };
  auto intact = [](const Block& b) {
    return std::all_of(b.p, b.p + b.size,
                       [&](std::uint8_t v) { return v == static_cast<std::uint8_t>(b.size); });
  };
  for (int round = 0; round < 40000; ++round) {
    if (live.empty() || random() % 3 != 0) {
      // Every pooled size, and some beyond the pool.
      const std::size_t size = 1 + random() % (cellpool::kMaxPooledSize + 64);
      Block b{static_cast<std::uint8_t*>(cellpool::Allocate(size)), size};
      fill(b);
      live.push_back(b);
    } else {
      const std::size_t i = random() % live.size();
      ASSERT_TRUE(intact(live[i])) << live[i].size;
      cellpool::Free(live[i].p, live[i].size);
      live[i] = live.back();
      live.pop_back();
    }
  }
  std::sort(live.begin(), live.end(), [](const Block& a, const Block& b) { return a.p < b.p; });
  for (std::size_t i = 0; i < live.size(); ++i) {
    EXPECT_TRUE(intact(live[i]));
    if (i + 1 < live.size()) {
      EXPECT_LE(live[i].p + live[i].size, live[i + 1].p);
    }
  }
  for (const Block& b : live) cellpool::Free(b.p, b.size);
}

// Every chunk, a size's first too, is cut from a 2 MiB region. Blocks stay
// apart and intact across chunks (the ones after a size's first are backed
// whole when cut), and memory given back is used again without another
// region.
TEST(CellPool, ChunksOfARegionStayApartAndAreUsedAgain) {
  constexpr std::size_t kChunk = 256 * 1024;
  constexpr std::size_t kOther = 40;  // a size that goes on in its first chunk
  for (std::size_t size : {std::size_t{8}, std::size_t{112}, std::size_t{184}, std::size_t{2048}}) {
    std::thread([size] {
      // Enough for three chunks of this size.
      const std::size_t count = 3 * kChunk / size;
      std::vector<Block> blocks;
      auto take = [&](std::size_t n) {
        Block b{static_cast<std::uint8_t*>(cellpool::Allocate(n)), n};
        std::memset(b.p, static_cast<int>(blocks.size() & 0xFF), n);
        blocks.push_back(b);
      };
      for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < count; ++i) {
          take(size);
          if (i % 16 == 0) take(kOther);
          if (i == 0 && round == 0) {
            EXPECT_EQ(cellpool::RegionsMapped(), 1u) << size << ": the first chunk";
          }
        }
        EXPECT_EQ(cellpool::RegionsMapped(), 1u) << size << " round " << round;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
          const Block& b = blocks[i];
          ASSERT_TRUE(
              std::all_of(b.p, b.p + b.size, [&](std::uint8_t v) { return v == (i & 0xFF); }))
              << size << " block " << i;
        }
        std::vector<Block> sorted = blocks;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Block& a, const Block& b) { return a.p < b.p; });
        for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
          ASSERT_LE(sorted[i].p + sorted[i].size, sorted[i + 1].p) << size;
        }
        for (const Block& b : blocks) cellpool::Free(b.p, b.size);
        blocks.clear();
      }
    }).join();
  }
}

// A read window cut from a region leaves the rest of it to the cells: the
// chunks of the sizes that start after it fill the same region.
TEST(CellPool, AWindowsRegionServesTheBlocksAfterIt) {
  std::thread([] {
    auto* window = static_cast<std::uint8_t*>(cellpool::AllocateBuffer());
    std::memset(window, 0x33, cellpool::kBufferSize);
    EXPECT_EQ(cellpool::RegionsMapped(), 1u);
    std::vector<Block> blocks;
    for (std::size_t size : {std::size_t{112}, std::size_t{2048}, std::size_t{24}}) {
      // Nearly two chunks' worth of each: the region's seven chunks hold
      // them.
      for (std::size_t i = 0; i < 2 * ((256 * 1024 - 4096) / size); ++i) {
        Block b{static_cast<std::uint8_t*>(cellpool::Allocate(size)), size};
        std::memset(b.p, static_cast<int>(size), size);
        blocks.push_back(b);
      }
    }
    EXPECT_EQ(cellpool::RegionsMapped(), 1u);
    EXPECT_TRUE(std::all_of(window, window + cellpool::kBufferSize,
                            [](std::uint8_t v) { return v == 0x33; }));
    for (const Block& b : blocks) {
      ASSERT_TRUE(std::all_of(b.p, b.p + b.size, [&](std::uint8_t v) {
        return v == static_cast<std::uint8_t>(b.size);
      }));
      ASSERT_FALSE(b.p < window + cellpool::kBufferSize && window < b.p + b.size);
      cellpool::Free(b.p, b.size);
    }
    cellpool::FreeBuffer(window);
  }).join();
}

// A book of a thousand rows (the board's day) takes one 2 MiB region, of
// whose pages it backs only those it uses; a large sheet takes more.
TEST(CellPool, OnlyALargeSheetMapsMoreThanOneRegion) {
  struct Case {
    int rows;
    int cols;
    bool regions;
  };
  for (const Case& c : {Case{1000, 15, false}, Case{20, 256, false}, Case{30000, 10, true}}) {
    std::thread([c] {
      {
        TXLSWorkbook book;
        TSheet& sheet = book.Sheets()[0];
        for (int row = 0; row < c.rows; ++row) {
          for (int col = 0; col < c.cols; ++col) {
            if (col % 3 == 0) {
              sheet.SetAsString(
                  col, row, u"run " + std::u16string(1, static_cast<char16_t>(u'a' + row % 26)));
            } else {
              sheet.SetAsFloat(col, row, row + col * 0.5);
            }
          }
        }
      }
      EXPECT_EQ(cellpool::RegionsMapped() > 1, c.regions) << c.rows << " x " << c.cols;
    }).join();
  }
}

// Cells made on one thread may be read and freed on another, before and after
// the thread that made them has ended; the memory is used again afterwards.
TEST(CellPool, CellsOutliveAndCrossTheirThreads) {
  XFTableFixture f;  // XF 15 is a default record: no use is counted across threads
  constexpr int kCount = 20000;
  auto make = [&](std::vector<std::unique_ptr<TCell>>& out, int base) {
    for (int i = 0; i < kCount; ++i) {
      const auto key = static_cast<std::uint32_t>(i);
      if (i % 2 == 0) {
        out.push_back(std::make_unique<TFloatCell>(key, f.xfs, 15, base + i * 0.5));
      } else {
        out.push_back(std::make_unique<TIntegerCell>(key, f.xfs, 15, base + i));
      }
    }
  };
  auto check = [&](const std::vector<std::unique_ptr<TCell>>& cells, int base) {
    for (int i = 0; i < kCount; ++i) {
      const TCell& c = *cells[static_cast<std::size_t>(i)];
      ASSERT_EQ(c.Key(), static_cast<std::uint32_t>(i));
      if (i % 2 == 0) {
        ASSERT_EQ(static_cast<const TFloatCell&>(c).Value(), base + i * 0.5);
      } else {
        ASSERT_EQ(static_cast<const TIntegerCell&>(c).Value(), base + i);
      }
    }
  };

  // Made on a thread that ends before they are freed here.
  std::vector<std::unique_ptr<TCell>> fromThread;
  std::thread([&] { make(fromThread, 1000); }).join();
  check(fromThread, 1000);

  // Made here and freed, half by a thread that is still running while this
  // thread makes new cells into the memory given back.
  std::vector<std::unique_ptr<TCell>> mine;
  make(mine, 2000);
  std::vector<std::unique_ptr<TCell>> half(std::make_move_iterator(mine.begin()),
                                           std::make_move_iterator(mine.begin() + kCount / 2));
  std::thread freer([&] { half.clear(); });
  std::vector<std::unique_ptr<TCell>> more;
  make(more, 3000);
  freer.join();
  std::vector<std::unique_ptr<TCell>> again;
  make(again, 4000);
  check(more, 3000);
  check(again, 4000);
  for (int i = kCount / 2; i < kCount; ++i) {
    ASSERT_EQ(mine[static_cast<std::size_t>(i)]->Key(), static_cast<std::uint32_t>(i));
  }
  fromThread.clear();
  mine.clear();
}

// Two workbooks filled and walked on two threads at once.
TEST(CellPool, TwoWorkbooksOnTwoThreads) {
  auto work = [](int seed, double& sum, long long& count) {
    TXLSWorkbook book;
    TSheet& sheet = book.Sheets()[0];
    for (int row = 0; row < 3000; ++row) {
      for (int col = 0; col < 20; ++col) {
        if (col % 2 == 0) {
          sheet.SetAsFloat(col, row, seed + row);
        } else {
          sheet.SetAsString(col, row, u"x" + std::u16string(1, static_cast<char16_t>(u'a' + col)));
        }
      }
      if (row % 7 == 0) sheet.Cells().Remove(CheckedCellKey(0, row));
    }
    TCellStorage& cells = sheet.Cells();
    cells.ResetIterator();
    while (TCell* cell = cells.Next()) {
      ++count;
      if (cell->CellType() == kCellTypeFloat) sum += static_cast<TFloatCell*>(cell)->Value();
    }
  };
  double sums[2] = {0, 0};
  long long counts[2] = {0, 0};
  std::thread a([&] { work(1, sums[0], counts[0]); });
  std::thread b([&] { work(5, sums[1], counts[1]); });
  a.join();
  b.join();
  double expected[2] = {0, 0};
  for (int row = 0; row < 3000; ++row) {
    const int floats = row % 7 == 0 ? 9 : 10;
    expected[0] += floats * (1.0 + row);
    expected[1] += floats * (5.0 + row);
  }
  const long long cells = 3000 * 20 - (3000 + 6) / 7;
  EXPECT_EQ(counts[0], cells);
  EXPECT_EQ(counts[1], cells);
  EXPECT_EQ(sums[0], expected[0]);
  EXPECT_EQ(sums[1], expected[1]);
}

}  // namespace
}  // namespace xls
