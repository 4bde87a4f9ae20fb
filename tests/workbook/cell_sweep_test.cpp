// Freeing a whole cell storage at once: the pool's sweep of a set of blocks,
// a storage cleared beside others that share its chunks, and a storage
// discarded together with its tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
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
  std::uint8_t mark;
};

Block Make(std::size_t size, std::uint8_t mark) {
  Block b{static_cast<std::uint8_t*>(cellpool::Allocate(size)), size, mark};
  std::memset(b.p, mark, size);
  return b;
}

bool Intact(const Block& b) {
  return std::all_of(b.p, b.p + b.size, [&](std::uint8_t v) { return v == b.mark; });
}

// `between` runs before the sweep finishes.
void SweepAway(std::vector<Block>& set, bool expectPartial, const char* name,
               const std::function<void()>& between = {}) {
  cellpool::Sweep sweep;
  for (const Block& b : set) sweep.Count(b.p);
  EXPECT_EQ(sweep.Partial(), expectPartial) << name;
  if (sweep.Partial()) {
    for (const Block& b : set) sweep.Free(b.p);
  }
  if (between) between();
  sweep.Finish();
  set.clear();
}

// A set swept away takes only its own blocks with it, whether its chunks are
// its alone, shared with blocks that stay (or go while the set is counted), or
// another (ended) thread's; the memory is used again without overlapping the
// blocks that stay.
TEST(CellPoolSweep, TakesOnlyTheSetsBlocksWhereverTheyLie) {
  struct Case {
    const char* name;
    int keptEvery;     // every n-th block made stays out of the set (0: none)
    bool keptGo;       // those are freed too before the sweep finishes
    bool otherThread;  // the set was made on a thread that has ended
    bool partial;
  };
  const Case cases[] = {
      {"chunks of the set alone", 0, false, false, false},
      {"chunks shared with blocks that stay", 4, false, false, true},
      {"chunks shared with blocks freed meanwhile", 4, true, false, true},
      {"made on another thread", 0, false, true, true},
  };
  for (const Case& c : cases) {
    // Sizes of three classes, enough blocks for several chunks of each.
    const std::size_t sizes[] = {112, 48, 200};
    std::vector<Block> set, kept;
    auto make = [&] {
      for (int i = 0; i < 12000; ++i) {
        const std::size_t size = sizes[i % 3];
        const bool keep = c.keptEvery != 0 && i % c.keptEvery == 0;
        (keep ? kept : set).push_back(Make(size, static_cast<std::uint8_t>(keep ? 0xA5 : i)));
      }
    };
    if (c.otherThread) {
      std::thread(make).join();
    } else {
      make();
    }
    SweepAway(set, c.partial, c.name, [&] {
      if (!c.keptGo) return;
      for (const Block& b : kept) cellpool::Free(b.p, b.size);
      kept.clear();
    });
    for (const Block& b : kept) ASSERT_TRUE(Intact(b)) << c.name;

    std::vector<Block> again;
    for (int i = 0; i < 12000; ++i) again.push_back(Make(sizes[i % 3], 0x3C));
    std::vector<Block> all = kept;
    all.insert(all.end(), again.begin(), again.end());
    std::sort(all.begin(), all.end(), [](const Block& a, const Block& b) { return a.p < b.p; });
    for (std::size_t i = 0; i + 1 < all.size(); ++i) {
      ASSERT_LE(all[i].p + all[i].size, all[i + 1].p) << c.name;
    }
    for (const Block& b : all) ASSERT_TRUE(Intact(b)) << c.name;
    // The blocks made again fill the room the set left beside the kept ones.
    SweepAway(again, !kept.empty(), c.name);
    for (const Block& b : kept) cellpool::Free(b.p, b.size);
  }
}

struct Values : XFTableFixture {
  TCellStorage cells{xfs};
};

// Fills rows [first, first + rows) of `cells`: strings, numbers on a user
// record, and a formula-like object per row made by Find.
void Fill(TCellStorage& cells, int first, int rows, std::uint16_t user, TSSTEntry& entry) {
  for (int r = first; r < first + rows; ++r) {
    for (int c = 0; c < 20; ++c) {
      const std::uint32_t key = CheckedCellKey(c, r);
      if (c % 2 == 0) {
        cells.SetFloat(key, user, r + c);
      } else {
        TSST2::AddRef(entry);
        cells.SetString(key, 15, entry);
      }
    }
    ASSERT_NE(cells.Find(CheckedCellKey(3, r)), nullptr);  // an object from then on
  }
}

// Clearing one storage gives back exactly its cells' uses, however its blocks
// share chunks with a storage that lives on; that one keeps every cell.
TEST(CellStorageClear, GivesBackItsUsesAndLeavesAStorageSharingItsChunks) {
  Values v;
  const auto user = static_cast<std::uint16_t>(v.AddUserXF());
  v.xfs.GetItem(user).SetUsageCount(1);  // held by the test as well
  TSSTEntry& entry = v.Entry(u"shared");
  TCellStorage other{v.xfs};
  // Row by row in turn, so both storages' blocks lie in the same chunks.
  for (int r = 0; r < 3000; ++r) {
    Fill(v.cells, r, 1, user, entry);
    Fill(other, r, 1, user, entry);
  }
  EXPECT_EQ(v.Uses(user), 1 + 2 * 3000 * 10);
  EXPECT_EQ(v.EntryUses(entry), 1 + 2 * 3000 * 10);

  v.cells.Clear();
  EXPECT_EQ(v.Uses(user), 1 + 3000 * 10);
  EXPECT_EQ(v.EntryUses(entry), 1 + 3000 * 10);
  v.cells.ResetIterator();
  EXPECT_EQ(v.cells.Next(), nullptr);

  long long count = 0;
  double sum = 0;
  TCellValue value;
  other.ResetIterator();
  while (other.NextValue(value)) {
    ++count;
    if (value.Type == kCellTypeFloat) sum += value.Float;
    if (value.Type == kCellTypeString) {
      EXPECT_EQ(value.Entry, &entry);
    }
  }
  EXPECT_EQ(count, 3000 * 20);
  EXPECT_EQ(sum, 10.0 * (2999.0 * 3000 / 2) + 3000.0 * 90);

  // The storage takes cells again after its clear.
  Fill(v.cells, 100, 1, user, entry);
  v.cells.CalcUsedRange();
  EXPECT_EQ(v.cells.FirstRow(), 100);
  EXPECT_EQ(v.cells.LastRow(), 100);
}

// A discarded storage frees its objects, which give their own uses back, but
// not its values' uses: those die with the tables.
TEST(CellStorageDiscard, FreesObjectsWithTheirUsesAndLeavesTheValuesCounts) {
  Values v;
  const auto user = static_cast<std::uint16_t>(v.AddUserXF());
  v.xfs.GetItem(user).SetUsageCount(1);
  TSSTEntry& entry = v.Entry(u"kept");
  Fill(v.cells, 0, 500, user, entry);
  const int xfUses = v.Uses(user);
  const int entryUses = v.EntryUses(entry);

  v.cells.Discard();
  EXPECT_EQ(v.Uses(user), xfUses);
  EXPECT_EQ(v.EntryUses(entry), entryUses - 500) << "the string objects gave theirs back";
  v.cells.ResetIterator();
  EXPECT_EQ(v.cells.Next(), nullptr);
  v.cells.CalcUsedRange();
  EXPECT_EQ(v.cells.LastRow(), 0);
  EXPECT_EQ(v.cells.BlockBytes(), 0u);
}

// A workbook holding formula cells, cell objects, strings and user records
// goes away whole (the address sanitizer reports anything left behind), and
// one cleared while it lives keeps counting its records and strings.
TEST(CellStorageDiscard, AWorkbookOfFormulasObjectsAndValuesGoesAwayWhole) {
  auto book = std::make_unique<TXLSWorkbook>();
  for (int s = 0; s < 3; ++s) {
    TSheet& sheet = s == 0 ? book->Sheets()[0] : book->Sheets().Add();
    for (int r = 0; r < 2000; ++r) {
      sheet.SetAsFloat(0, r, r);
      sheet.SetAsString(1, r, u"t" + std::u16string(1, static_cast<char16_t>(u'a' + r % 26)));
      const std::uint8_t tokens[] = {0x1E, 0x01, 0x00};  // the integer 1
      sheet.AddNumberFormula(2, r, 15, tokens, 1.0);
    }
    ASSERT_NE(sheet.GetCell(1, 7), nullptr);
  }
  book->Sheets()[0].ClearCells();
  EXPECT_EQ(book->Sheets().SST().Count(), 26);
  // The two sheets left hold each text once per 26 rows.
  for (int i = 0; i < 26; ++i) {
    EXPECT_EQ(book->Sheets().SST().GetEntry(i).RefCount(), 2 * (2000 / 26 + (i < 2000 % 26)));
  }
  book.reset();
}

}  // namespace
}  // namespace xls
