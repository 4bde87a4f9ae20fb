/*
 * Checks how cell storage orders, finds, replaces and frees cells, using the keys, formats and
 * shared strings that real cells carry. A small grid fixture stores blank or integer cells by
 * column and row, and the helpers turn iterator results into column and row pairs that can be
 * compared. The storage holds one iterator position, so a walk resets it first and leaves it at
 * the end. Counts of format records and string uses show whether replaced, removed and cleared
 * cells gave back what they held.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/workbook/cell_test_support.h"
#include "workbook/CellStorage2.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using Pos = std::pair<int, int>;  // column, row

// The storage is a member of the derived struct, so it is destroyed before the fixture base. Its
// cells can therefore still give their format uses back to the table.
struct Grid : XFTableFixture {
  TCellStorage cells;

  // Ownership passes to the storage. The returned pointer is only an observer and dangles once the
  // cell is removed, replaced or cleared. An integer cell gets its column as its value.
  TCell* Put(int col, int row, bool blank = true, std::uint16_t xf = 15) {
    const std::uint32_t key = CheckedCellKey(col, row);
    std::unique_ptr<TCell> cell;
    if (blank) {
      cell = std::make_unique<TBlankCell>(key, xfs, xf);
    } else {
      cell = std::make_unique<TIntegerCell>(key, xfs, xf, col);
    }
    // Taken before the move, which leaves the unique_ptr null.
    TCell* raw = cell.get();
    cells.Insert(key, std::move(cell));
    return raw;
  }
};

// An empty result stands for a null cell, so a step that should find nothing can be compared like
// any other.
std::optional<Pos> PosOf(const TCell* cell) {
  if (!cell) return std::nullopt;
  return Pos{cell->Col(), cell->Row()};
}

std::vector<Pos> Walk(TCellStorage& cells) {
  std::vector<Pos> out;
  cells.ResetIterator();
  while (TCell* cell = cells.Next()) out.emplace_back(cell->Col(), cell->Row());
  return out;
}

TEST(CellStorage, WalksRowByRowAcrossBlocksAndBands) {
  struct Case {
    const char* name;
    std::vector<Pos> stored;
    std::vector<Pos> walked;
  };
  // Keys are row * 256 + column, so walking in row order is walking in ascending key order: {255,
  // 256} has key 65791 and comes before {0, 65535} with key 16776960.
  const std::vector<Case> cases = {
      {"rows first, then columns", {{3, 0}, {1, 2}, {0, 2}}, {{3, 0}, {0, 2}, {1, 2}}},
      {"across 16-column blocks",
       {{17, 5}, {16, 5}, {15, 5}, {255, 5}, {0, 5}},
       {{0, 5}, {15, 5}, {16, 5}, {17, 5}, {255, 5}}},
      {"across 256-row bands",
       {{0, 65535}, {255, 256}, {0, 255}, {7, 0}},
       {{7, 0}, {0, 255}, {255, 256}, {0, 65535}}},
      {"the two corners", {{255, 65535}, {0, 0}}, {{0, 0}, {255, 65535}}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    Grid g;
    for (auto [col, row] : c.stored) g.Put(col, row);
    EXPECT_EQ(Walk(g.cells), c.walked) << c.name;
    // Walk has already run the iterator to its end, so these calls go past it.
    EXPECT_EQ(g.cells.Next(), nullptr) << c.name << ": stays at the end";
    EXPECT_EQ(g.cells.Next(), nullptr) << c.name;
    for (auto [col, row] : c.stored) {
      EXPECT_NE(g.cells.Find(CheckedCellKey(col, row)), nullptr) << c.name;
    }
  }
}

TEST(CellStorage, NextBlankGivesTheRunOfBlanksWithinOneRow) {
  for (const BlankRunCase& c : BlankRunCases()) {
    Grid g;
    for (auto [col, row] : c.blanks) g.Put(col, row, true);
    for (auto [col, row] : c.numbers) g.Put(col, row, false);
    g.cells.ResetIterator();
    // The steps of a case share one iterator, so each expected cell depends on the steps before
    // it. 'N' calls Next and any other letter calls NextBlank.
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const BlankRunCase::Step& s = c.steps[i];
      TCell* got = s.op == 'N' ? g.cells.Next() : g.cells.NextBlank();
      EXPECT_EQ(PosOf(got), s.expected) << c.name << ", step " << i << " (" << s.op << ")";
    }
  }
}

TEST(CellStorage, ReplacedCellIsFreedAndPassesItsFormatOn) {
  Grid g;
  const int user = g.AddUserXF();  // count 0 until a cell takes it
  TCell* old = g.Put(4, 7, true, static_cast<std::uint16_t>(user));
  EXPECT_EQ(g.Uses(user), 1);

  // The cell asks for format 15 but must end on the old cell's record.
  TCell* fresh = g.Put(4, 7, false, 15);
  EXPECT_EQ(g.cells.Find(CheckedCellKey(4, 7)), fresh);
  // Put builds the new cell while the old one is still stored, so the two addresses must differ.
  EXPECT_NE(fresh, old);
  EXPECT_EQ(fresh->XFIndex(), user);
  EXPECT_EQ(g.Uses(user), 1) << "the old cell gave its use back, the new one took one";
  EXPECT_EQ(Walk(g.cells), (std::vector<Pos>{{4, 7}}));

  // Default records too: the column's format of the new cell gives way.
  g.Put(5, 7, true, 17);
  EXPECT_EQ(g.Put(5, 7, false, 20)->XFIndex(), 17);
  g.cells.Remove(CheckedCellKey(5, 7));

  g.cells.Remove(CheckedCellKey(4, 7));
  EXPECT_EQ(g.cells.Find(CheckedCellKey(4, 7)), nullptr);
  EXPECT_EQ(Walk(g.cells), std::vector<Pos>{});
  EXPECT_EQ(g.xfs.Count(), 21) << "the last use of the user record went with the cell";
}

TEST(CellStorage, ReplacementSurvivesRenumberingOfTheTable) {
  // The new cell holds the only use of record 21, the old cell is on record 22:
  // giving up 21 renumbers 22, and the new cell must still end on the old body.
  Grid g;
  const int a = g.AddUserXF(1);
  const int b = g.AddUserXF(2);
  g.Put(0, 0, true, static_cast<std::uint16_t>(b));
  TCell* fresh = g.Put(0, 0, false, static_cast<std::uint16_t>(a));
  EXPECT_EQ(g.xfs.Count(), 22);
  EXPECT_EQ(fresh->XFIndex(), 21);
  // The index alone proves little, since record 21 existed before too. The marker shows that its
  // body is now the one that used to be record 22.
  EXPECT_EQ(g.Marker(fresh->XF()), 2);
  EXPECT_EQ(g.Uses(21), 1);
}

TEST(CellStorage, ReplacedStringCellGivesItsTextBack) {
  Grid g;
  const std::uint32_t key = CheckedCellKey(2, 2);
  TSSTEntry& first = g.Entry(u"10:00:00--10:00:06");
  g.cells.Insert(key, std::make_unique<TStringCell>(key, g.xfs, 15, first));
  TSSTEntry& second = g.Entry(u"10:00:00--10:00:12");
  g.cells.Insert(key, std::make_unique<TStringCell>(key, g.xfs, 15, second));
  // The entries are read after their counts reach 0, so the test relies on them outliving their
  // last use.
  EXPECT_EQ(first.RefCount(), 0);
  EXPECT_EQ(second.RefCount(), 1);
  g.cells.Clear();
  EXPECT_EQ(second.RefCount(), 0);
}

TEST(CellStorage, StoringTheSameCellAgainChangesNothing) {
  Grid g;
  TCell* cell = g.Put(1, 1);
  // This makes a second owner for a cell the storage already holds. Insert must notice that it is
  // the same pointer and neither free it nor keep two owners.
  g.cells.Insert(cell->Key(), std::unique_ptr<TCell>(cell));
  EXPECT_EQ(g.cells.Find(cell->Key()), cell);
  EXPECT_EQ(Walk(g.cells), (std::vector<Pos>{{1, 1}}));
}

TEST(CellStorage, UsedRange) {
  struct Case {
    const char* name;
    std::vector<Pos> stored;
    std::vector<Pos> removed;
    int firstCol, lastCol, firstRow, lastRow;
  };
  const std::vector<Case> cases = {
      {"two cells", {{2, 10}, {7, 3}}, {}, 2, 7, 3, 10},
      {"one cell", {{9, 9}}, {}, 9, 9, 9, 9},
      {"the corners", {{255, 65535}, {0, 0}}, {}, 0, 255, 0, 65535},
      {"empty", {}, {}, 0, 0, 0, 0},
      {"all removed", {{2, 10}, {7, 3}}, {{2, 10}, {7, 3}}, 0, 0, 0, 0},
      {"one removed", {{2, 10}, {7, 3}}, {{2, 10}}, 7, 7, 3, 3},
  };
  for (const Case& c : cases) {
    Grid g;
    for (auto [col, row] : c.stored) g.Put(col, row);
    for (auto [col, row] : c.removed) g.cells.Remove(CheckedCellKey(col, row));
    // The range getters are read only after this call. An empty sheet gives four zeros, the same
    // as a single cell at column 0, row 0.
    g.cells.CalcUsedRange();
    EXPECT_EQ(g.cells.FirstCol(), c.firstCol) << c.name;
    EXPECT_EQ(g.cells.LastCol(), c.lastCol) << c.name;
    EXPECT_EQ(g.cells.FirstRow(), c.firstRow) << c.name;
    EXPECT_EQ(g.cells.LastRow(), c.lastRow) << c.name;
  }
}

// The range kept while storing must match a fresh walk after every kind of
// change: removal, replacement, stores after a removal, clearing.
TEST(CellStorage, UsedRangeFollowsEveryChange) {
  Grid g;
  auto range = [&] {
    g.cells.CalcUsedRange();
    return std::vector<int>{g.cells.FirstCol(), g.cells.LastCol(), g.cells.FirstRow(),
                            g.cells.LastRow()};
  };
  g.Put(5, 5);
  g.Put(9, 40);
  EXPECT_EQ(range(), (std::vector<int>{5, 9, 5, 40}));
  g.Put(9, 40, false);                       // replaced: same range
  g.cells.Remove(CheckedCellKey(100, 100));  // nothing there
  EXPECT_EQ(range(), (std::vector<int>{5, 9, 5, 40}));
  g.cells.Remove(CheckedCellKey(9, 40));
  g.Put(7, 2);  // stored after a removal, before the range is asked for
  // Only {5, 5} and {7, 2} remain, so row 40 and column 9 must no longer count.
  EXPECT_EQ(range(), (std::vector<int>{5, 7, 2, 5}));
  g.Put(0, 70);
  EXPECT_EQ(range(), (std::vector<int>{0, 7, 2, 70}));
  g.cells.Clear();
  EXPECT_EQ(range(), (std::vector<int>{0, 0, 0, 0}));
  g.Put(3, 4);
  EXPECT_EQ(range(), (std::vector<int>{3, 3, 4, 4}));
}

TEST(CellStorage, ClearFreesEveryCellAndForgetsTheLastFound) {
  Grid g;
  const int user = g.AddUserXF();
  g.Put(3, 3, true, static_cast<std::uint16_t>(user));
  // Row 300 lies in the second 256-row band, so clearing has to reach beyond the first.
  g.Put(4, 300);
  // A successful lookup just before Clear, so that a remembered cell would show up in the next
  // Find.
  ASSERT_NE(g.cells.Find(CheckedCellKey(3, 3)), nullptr);
  g.cells.Clear();
  EXPECT_EQ(g.cells.Find(CheckedCellKey(3, 3)), nullptr);
  EXPECT_EQ(g.cells.Find(CheckedCellKey(4, 300)), nullptr);
  EXPECT_EQ(g.xfs.Count(), 21);
  EXPECT_EQ(Walk(g.cells), std::vector<Pos>{});
  g.Put(3, 3);
  EXPECT_EQ(Walk(g.cells), (std::vector<Pos>{{3, 3}}));
}

TEST(CellStorage, RefusesKeysOutsideTheSheetAndMismatchedCells) {
  Grid g;
  // 0x1000000 is 65536 * 256, one past the last valid key 0xFFFFFF.
  EXPECT_THROW(g.cells.Insert(0x1000000, nullptr), Exception);
  auto cell = std::make_unique<TBlankCell>(5, g.xfs, 15);
  EXPECT_THROW(g.cells.Insert(6, std::move(cell)), Exception);
  EXPECT_EQ(g.cells.Find(5), nullptr);
  EXPECT_EQ(g.cells.Find(6), nullptr);
  EXPECT_EQ(g.cells.Find(0x1000000), nullptr);
  EXPECT_EQ(Walk(g.cells), std::vector<Pos>{});

  TCell* stored = g.Put(1, 0);
  // The cell has key 1 and is already owned by the storage. The refusal must not free it through
  // the temporary pointer, as the next lines still find and walk it.
  EXPECT_THROW(g.cells.Insert(7, std::unique_ptr<TCell>(stored)), Exception);
  EXPECT_EQ(g.cells.Find(1), stored);
  EXPECT_EQ(Walk(g.cells), (std::vector<Pos>{{1, 0}}));
}

TEST(CellPosition, RefusesColumnsAndRowsOutsideTheSheet) {
  struct Case {
    int col, row;
    bool ok;
  };
  // Each coordinate has to be checked before the key is formed: column 256 in row 0 would give
  // 256, the key of column 0 in row 1, and row 1 << 24 would wrap to 0 in 32 bits.
  const std::vector<Case> cases = {
      {0, 0, true},      {255, 65535, true}, {256, 0, false},  {-1, 0, false},
      {0, 65536, false}, {0, -1, false},     {1000, 1, false}, {0, 1 << 24, false},
  };
  for (const Case& c : cases) {
    if (c.ok) {
      EXPECT_NO_THROW(CheckCellPosition(c.col, c.row)) << c.col << "," << c.row;
      EXPECT_EQ(CheckedCellKey(c.col, c.row), static_cast<std::uint32_t>(c.row * 256 + c.col));
    } else {
      EXPECT_THROW(CheckCellPosition(c.col, c.row), Exception) << c.col << "," << c.row;
      EXPECT_THROW(CheckedCellKey(c.col, c.row), Exception) << c.col << "," << c.row;
    }
  }
  // The message must contain the refused column; FAIL ends the test if nothing is thrown.
  try {
    CheckCellPosition(256, 3);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("256"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace xls
