/*
 * Pins down how lists of cell rectangles are added to, cut, clipped, shifted, copied and moved,
 * and how collection items built on such lists are reached through their base class. Tests with
 * fixed figures compare the exact list, order included, mostly as corner tuples. Where only
 * coverage matters, the list is spread out into a set of single cells, since an area may be split
 * in several equally good ways. Calls and tuples put the column before the row, but TCellAreaRect
 * puts both rows before both columns.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "workbook/CellAreas2.h"
#include "workbook/Exception.h"
#include "workbook/MergedCells2.h"
#include "workbook/MoveCopy2.h"

namespace xls {
namespace {

// Col1, Row1, Col2, Row2 of every area in list order.
using Corners = std::tuple<int, int, int, int>;

// Copies the corners as they stand, without putting them in order, so that reversed pairs and the
// list order stay visible to the comparison.
std::vector<Corners> AreasOf(const TCellAreas& areas) {
  std::vector<Corners> out;
  for (int i = 0; i < areas.Count(); ++i) {
    const TCellArea& a = areas.GetItem(i);
    out.emplace_back(a.Col1, a.Row1, a.Col2, a.Row2);
  }
  return out;
}

// The (column, row) of every cell some area of the list covers.
std::set<std::pair<int, int>> CoveredCells(const TCellAreas& areas) {
  // The set takes a cell covered by several areas once. An area with reversed corners would add
  // nothing, as its loops would not run.
  std::set<std::pair<int, int>> cells;
  for (auto [c1, r1, c2, r2] : AreasOf(areas)) {
    for (int c = c1; c <= c2; ++c)
      for (int r = r1; r <= r2; ++r) cells.emplace(c, r);
  }
  return cells;
}

// With no areas the box has its first row and column at 65535 and its last at 0, so it cannot be
// taken for a proper rectangle. With areas, rows 10 to 12 and 20 to 21 give 10 to 21, and columns
// 3 to 4 and 1 to 2 give 1 to 4.
TEST(CellAreas, EmptyListHasInvertedBoundingBox) {
  TCellAreas areas;
  TCellAreaRect box;
  areas.GetBoundingBox(box);
  EXPECT_EQ(box, (TCellAreaRect{65535, 0, 65535, 0}));

  areas.AddArea(3, 10, 4, 12);
  areas.AddArea(1, 20, 2, 21);
  areas.GetBoundingBox(box);
  EXPECT_EQ(box, (TCellAreaRect{10, 21, 1, 4}));
}

// Add returns a reference to the area held by the list, so setting Row2 through it changes the
// list itself.
TEST(CellAreas, AddGivesAreaCoveringA1) {
  TMergedCells merged;
  TCellArea& a = merged.Add();
  EXPECT_EQ(AreasOf(merged), (std::vector<Corners>{{0, 0, 0, 0}}));
  a.Row2 = 1;
  EXPECT_EQ(std::get<3>(AreasOf(merged)[0]), 1);
}

// AddRect takes {1, 2, 3, 4} as rows 1 to 2 and columns 3 to 4, which the column-first tuples show
// as {3, 1, 4, 2}. Swapping the two orders by mistake would still compile.
TEST(CellAreas, RectIsInRecordOrder) {
  TCellAreas areas;
  areas.AddRect({1, 2, 3, 4});  // first row, last row, first column, last column
  EXPECT_EQ(AreasOf(areas), (std::vector<Corners>{{3, 1, 4, 2}}));
  EXPECT_EQ(areas.GetItem(0).GetRect(), (TCellAreaRect{1, 2, 3, 4}));
  TCellArea copy;
  copy.Assign(areas.GetItem(0));
  EXPECT_EQ(copy.GetRect(), (TCellAreaRect{1, 2, 3, 4}));
}

// AddArea keeps reversed corners as given until Normalize is called. Columns and rows are then
// treated apart: in {5, 1, 2, 3} only 5 and 2 change places, while rows 1 to 3 stay.
TEST(CellAreas, NormalizeSwapsEachReversedPairOnItsOwn) {
  TCellAreas areas;
  areas.AddArea(5, 1, 2, 3);  // columns reversed only
  areas.AddArea(1, 9, 2, 4);  // rows reversed only
  areas.AddArea(7, 8, 6, 5);  // both
  EXPECT_EQ(AreasOf(areas), (std::vector<Corners>{{5, 1, 2, 3}, {1, 9, 2, 4}, {7, 8, 6, 5}}));
  areas.Normalize();
  EXPECT_EQ(AreasOf(areas), (std::vector<Corners>{{2, 1, 5, 3}, {1, 4, 2, 9}, {6, 5, 7, 8}}));
}

// Column 255 is the last one, so 256 is refused whether it comes as a first or a last column. A
// refused add leaves no area behind, hence the count of 0.
TEST(CellAreas, RefusesColumnsOutsideTheSheetAndBadIndexes) {
  TCellAreas areas;
  EXPECT_THROW(areas.AddArea(256, 0, 256, 0), Exception);
  EXPECT_THROW(areas.AddArea(0, 0, 300, 0), Exception);
  EXPECT_THROW(areas.AddRect({0, 0, 0, 256}), Exception);
  EXPECT_EQ(areas.Count(), 0);
  TCellArea& a = areas.AddArea(0, 0, 255, 65535);
  EXPECT_THROW(a.SetArea(0, 0, 65535, 0), Exception);
  EXPECT_THROW(a.SetRect({0, 0, 256, 256}), Exception);
  // The refused setters must not leave a half-written rectangle: the area still covers the whole
  // sheet.
  EXPECT_EQ(a.GetRect(), (TCellAreaRect{0, 65535, 0, 255}));
  EXPECT_THROW(areas.GetItem(1), Exception);
  EXPECT_THROW(areas.GetItem(-1), Exception);
  EXPECT_THROW(areas.Delete(1), Exception);
}

// Both ends of an area belong to it. Sharing the single corner cell (4, 4) is an overlap; starting
// at column 5 or row 5 is not.
TEST(CellAreas, IntersectsArea) {
  TCellAreas areas;
  areas.AddArea(2, 2, 4, 4);
  EXPECT_TRUE(areas.IntersectsArea(4, 4, 9, 9));
  EXPECT_TRUE(areas.IntersectsArea(0, 0, 255, 65535));
  EXPECT_FALSE(areas.IntersectsArea(5, 0, 9, 9));
  EXPECT_FALSE(areas.IntersectsArea(0, 5, 9, 9));
}

// A cut area leaves its place in the list and up to four parts go to the end. The strips above and
// below keep the full width; the left and right parts have only the rows of the cut. The block 0
// to 9 cut at 3 to 5 gives rows 0 to 2, rows 6 to 9, then columns 0 to 2 and 6 to 9 of rows 3 to
// 5.
TEST(CellAreas, DeleteAppendsOutsidePartsAboveBelowLeftRight) {
  struct Case {
    const char* name;
    std::vector<Corners> before;
    Corners cut;
    std::vector<Corners> after;
  };
  // In the first case the untouched area at (20, 20) comes to the front, because both parts of the
  // cut block are appended behind it. The last case has nothing above or to the left of the cut,
  // so only two parts remain.
  const std::vector<Case> cases = {
      {"rows out of a block, parts at the end",
       {{0, 0, 9, 9}, {20, 20, 20, 20}},
       {0, 2, 255, 3},
       {{20, 20, 20, 20}, {0, 0, 9, 1}, {0, 4, 9, 9}}},
      {"hole in the middle",
       {{0, 0, 9, 9}},
       {3, 3, 5, 5},
       {{0, 0, 9, 2}, {0, 6, 9, 9}, {0, 3, 2, 5}, {6, 3, 9, 5}}},
      {"cut covers the area", {{1, 1, 2, 2}}, {0, 0, 255, 65535}, {}},
      {"no overlap", {{1, 1, 2, 2}}, {3, 3, 4, 4}, {{1, 1, 2, 2}}},
      {"first row and column", {{0, 0, 2, 2}}, {0, 0, 0, 0}, {{0, 1, 2, 2}, {1, 0, 2, 0}}},
  };
  for (const Case& c : cases) {
    TCellAreas areas;
    for (auto [c1, r1, c2, r2] : c.before) areas.AddArea(c1, r1, c2, r2);
    auto [c1, r1, c2, r2] = c.cut;
    areas.DeleteArea(c1, r1, c2, r2);
    EXPECT_EQ(AreasOf(areas), c.after) << c.name;
  }
}

// Unlike DeleteArea, clipping keeps each area's place: {20, 20, 30, 30} becomes {20, 20, 22, 22}
// as the second entry. Results that overlap are not joined, as {8, 8, 9, 9} inside {8, 8, 22, 22}
// shows, and areas without a common cell are dropped.
TEST(CellAreas, ClipToAreaKeepsIntersectionsInPlace) {
  TCellAreas areas;
  areas.AddArea(0, 0, 9, 9);
  areas.AddArea(20, 20, 30, 30);
  areas.AddArea(5, 5, 25, 25);
  areas.ClipToArea(8, 8, 22, 22);
  EXPECT_EQ(AreasOf(areas), (std::vector<Corners>{{8, 8, 9, 9}, {20, 20, 22, 22}, {8, 8, 22, 22}}));
  areas.ClipToArea(100, 100, 200, 200);
  EXPECT_EQ(areas.Count(), 0);
}

// Columns 250 to 255 moved by 3 would be 253 to 258 and are cut at 255; moved by 10 they start at
// 260 and vanish. The same holds below 0 and past row 65535.
TEST(CellAreas, OffsetClipsToTheSheetAndDropsWhatFallsOutside) {
  struct Case {
    Corners area;
    int dCol, dRow;
    std::vector<Corners> after;
  };
  const std::vector<Case> cases = {
      {{250, 0, 255, 0}, 10, 0, {}},          {{250, 0, 255, 0}, 3, 0, {{253, 0, 255, 0}}},
      {{0, 0, 3, 3}, -2, -2, {{0, 0, 1, 1}}}, {{0, 0, 3, 3}, -4, 0, {}},
      {{0, 65530, 0, 65535}, 0, 10, {}},      {{0, 65530, 0, 65535}, 0, 3, {{0, 65533, 0, 65535}}},
      {{1, 1, 1, 1}, 1, 2, {{2, 3, 2, 3}}},
  };
  for (const Case& c : cases) {
    TCellAreas areas;
    auto [c1, r1, c2, r2] = c.area;
    areas.AddArea(c1, r1, c2, r2);
    areas.OffsetAreas(c.dCol, c.dRow);
    EXPECT_EQ(AreasOf(areas), c.after) << c1 << "," << r1 << " by " << c.dCol << "," << c.dRow;
  }
}

TEST(CellAreas, CopyJoinsTouchingAreaOrAddsCutOutCopy) {
  TCellAreas areas;
  areas.AddArea(0, 0, 1, 1);
  // The copy lands on columns 2 to 3 with the same rows, so it shares a whole side with the source
  // and both become one area.
  areas.CopyArea(0, 0, 1, 1, 2, 0);
  EXPECT_EQ(AreasOf(areas), (std::vector<Corners>{{0, 0, 3, 1}}));

  // Not touching along a whole side: the copy is cut out of what it overlaps and appended.
  TCellAreas apart;
  apart.AddArea(0, 0, 1, 1);
  apart.AddArea(5, 0, 5, 9);
  // The copy takes columns 4 to 5 and rows 4 to 5. The area in column 5 therefore keeps rows 0 to
  // 3 and 6 to 9, and no cell is held twice.
  apart.CopyArea(0, 0, 1, 1, 4, 4);
  EXPECT_EQ(AreasOf(apart),
            (std::vector<Corners>{{0, 0, 1, 1}, {5, 0, 5, 3}, {5, 6, 5, 9}, {4, 4, 5, 5}}));

  // A copy that lands wholly outside the sheet is dropped.
  apart.CopyArea(0, 0, 1, 1, 300, 0);
  EXPECT_EQ(apart.Count(), 4);
}

TEST(CellAreas, MoveTakesThePartInsideAlong) {
  TCellAreas areas;
  areas.AddArea(0, 0, 1, 1);
  areas.MoveArea(0, 0, 1, 1, 5, 0);
  EXPECT_EQ(AreasOf(areas), (std::vector<Corners>{{5, 0, 6, 1}}));

  TCellAreas half;
  half.AddArea(0, 0, 3, 0);
  // Only columns 0 to 1 lie inside the rectangle. Columns 2 to 3 stay in row 0, and the moved part
  // is appended in row 2.
  half.MoveArea(0, 0, 1, 0, 0, 2);
  EXPECT_EQ(AreasOf(half), (std::vector<Corners>{{2, 0, 3, 0}, {0, 2, 1, 2}}));
}

// Placing a moved part cuts the areas at its destination; a source area cut so
// before the walk reached it still has its part inside the rectangle moved.
TEST(CellAreas, MoveTakesEveryPartAlongWhenAPlacedPartCutsASourceArea) {
  using Cells = std::set<std::pair<int, int>>;  // column, row
  struct Case {
    std::vector<Corners> areas;
    Corners rect;
    int dc, dr;
    Cells covered;
  };
  // In the first case column 0, rows 7 to 8, lands in column 2 and cuts the second area at (2, 8).
  // Cell (1, 8) of that second area must still move to (3, 8); losing track of the area after the
  // cut would leave it behind.
  const std::vector<Case> cases = {
      {{{0, 5, 0, 8}, {1, 8, 2, 8}}, {0, 7, 1, 13}, 2, 0,
       {{0, 5}, {0, 6}, {2, 7}, {2, 8}, {3, 8}}},
      {{{3, 0, 4, 1}, {7, 0, 8, 2}}, {0, 1, 255, 1}, 3, -1,
       {{3, 0}, {4, 0}, {6, 0}, {7, 0}, {8, 0}, {7, 2}, {8, 2}, {10, 0}, {11, 0}}},
  };
  for (const Case& c : cases) {
    TCellAreas areas;
    for (auto [c1, r1, c2, r2] : c.areas) areas.AddArea(c1, r1, c2, r2);
    auto [c1, r1, c2, r2] = c.rect;
    areas.MoveArea(c1, r1, c2, r2, c.dc, c.dr);
    Cells got;
    for (auto [a1, b1, a2, b2] : AreasOf(areas)) {
      for (int x = a1; x <= a2; ++x)
        for (int y = b1; y <= b2; ++y) got.emplace(x, y);
    }
    EXPECT_EQ(got, c.covered) << c.dc << "," << c.dr;
  }
}

// On a small grid a copy covers what was there plus the moved cells inside the
// rectangle, and a move what was there outside it plus the moved cells: exactly,
// whatever the overlap of source, destination and areas.
TEST(CellAreas, CopyAndMoveCoverExactlyTheCellsTheyShould) {
  std::mt19937 random(20261220);
  std::uniform_int_distribution<int> coord(0, 12);
  std::uniform_int_distribution<int> offset(-4, 4);
  // The two draws are put in order, so every area and the rectangle start out proper and need no
  // Normalize.
  auto span = [&] {
    const int a = coord(random), b = coord(random);
    return std::pair<int, int>(std::min(a, b), std::max(a, b));
  };
  // Even rounds copy and odd rounds move. As the number of areas is 1 + round % 6, copies work on
  // 1, 3 or 5 areas and moves on 2, 4 or 6.
  for (int round = 0; round < 400; ++round) {
    TCellAreas areas;
    for (int n = 0; n < 1 + round % 6; ++n) {
      auto [c1, c2] = span();
      auto [r1, r2] = span();
      areas.AddArea(c1, r1, c2, r2);
    }
    auto [c1, c2] = span();
    auto [r1, r2] = span();
    const int dc = offset(random), dr = offset(random);
    const bool copy = round % 2 == 0;
    const auto before = CoveredCells(areas);
    std::set<std::pair<int, int>> expected;
    for (auto [c, r] : before) {
      const bool inside = c >= c1 && c <= c2 && r >= r1 && r <= r2;
      // A copy keeps every old cell, a move only those outside the rectangle. Both add the shifted
      // cell, and the set takes it once if it is there already. Only targets below 0 need a check,
      // since the largest one is 12 + 4 = 16, far from the sheet's end.
      if (copy || !inside) expected.emplace(c, r);
      if (inside && c + dc >= 0 && r + dr >= 0) expected.emplace(c + dc, r + dr);
    }
    if (copy) {
      areas.CopyArea(c1, r1, c2, r2, dc, dr);
    } else {
      areas.MoveArea(c1, r1, c2, r2, dc, dr);
    }
    EXPECT_EQ(CoveredCells(areas), expected) << "round " << round << (copy ? " copy" : " move");
  }
}

// On a small grid, whatever DeleteArea leaves covers exactly the cells covered
// before minus the cut.
TEST(CellAreas, DeleteLeavesEveryCellOutsideTheCutCovered) {
  std::mt19937 random(20261219);
  std::uniform_int_distribution<int> coord(0, 15);
  // std::minmax would hand back references to the two temporaries.
  auto span = [&] {
    const int a = coord(random), b = coord(random);
    return std::pair<int, int>(std::min(a, b), std::max(a, b));
  };
  for (int round = 0; round < 200; ++round) {
    TCellAreas areas;
    for (int n = 0; n < 4; ++n) {
      auto [c1, c2] = span();
      auto [r1, r2] = span();
      areas.AddArea(c1, r1, c2, r2);
    }
    auto [c1, c2] = span();
    auto [r1, r2] = span();
    const auto before = CoveredCells(areas);
    areas.DeleteArea(c1, r1, c2, r2);
    // Checked through the list's own overlap test as well as by the cell sets, so that the two
    // have to agree.
    EXPECT_FALSE(areas.IntersectsArea(c1, r1, c2, r2));
    std::set<std::pair<int, int>> expected;
    for (auto cell : before) {
      if (cell.first < c1 || cell.first > c2 || cell.second < r1 || cell.second > r2)
        expected.insert(cell);
    }
    EXPECT_EQ(CoveredCells(areas), expected) << "round " << round;
  }
}

// Copies and moves change the list while walking it; whatever the overlap, the
// walk stays inside the list, every area stays a proper rectangle of the sheet,
// and a copy covers at least what was there (plus, from a single area, the
// moved cells).
TEST(CellAreas, CopyAndMoveKeepAProperListWhateverTheOverlap) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> coord(0, 15);
  std::uniform_int_distribution<int> offset(-6, 6);
  auto span = [&] {
    const int a = coord(random), b = coord(random);
    return std::pair<int, int>(std::min(a, b), std::max(a, b));
  };
  for (int round = 0; round < 300; ++round) {
    TCellAreas areas;
    // There are 1 to 5 areas. As 5 is odd, copies and moves both get every one of these counts.
    const int count = 1 + round % 5;
    for (int n = 0; n < count; ++n) {
      auto [c1, c2] = span();
      auto [r1, r2] = span();
      areas.AddArea(c1, r1, c2, r2);
    }
    auto [c1, c2] = span();
    auto [r1, r2] = span();
    const int dc = offset(random), dr = offset(random);
    const bool copy = round % 2 == 0;
    const auto before = CoveredCells(areas);
    if (copy) {
      areas.CopyArea(c1, r1, c2, r2, dc, dr);
    } else {
      areas.MoveArea(c1, r1, c2, r2, dc, dr);
    }
    for (auto [a1, b1, a2, b2] : AreasOf(areas)) {
      // Offsets reach down to -6, so a part may aim at columns or rows before 0. It has to be
      // clipped or dropped, not kept with reversed corners.
      EXPECT_TRUE(a1 <= a2 && b1 <= b2 && a2 <= 255) << "round " << round;
    }
    if (copy) {
      const auto after = CoveredCells(areas);
      for (auto [c, r] : before) {
        EXPECT_TRUE(after.count({c, r})) << "round " << round;
        const int mc = c + dc, mr = r + dr;
        // The arrival of the moved cells is asked for only with a single area; the exact test
        // further up checks it for several.
        if (count == 1 && c >= c1 && c <= c2 && r >= r1 && r <= r2 && mc >= 0 && mr >= 0) {
          EXPECT_TRUE(after.count({mc, mr})) << "round " << round;
        }
      }
    }
  }
}

// Puts a TCellAreas list behind the item interface. Each override hands its arguments on
// unchanged, so calls through the base class can be judged by the plain list's behaviour.
class AreaItem : public TCollectionItemMoveCopy {
 public:
  TCellAreas Areas;
  bool IntersectsArea(std::uint16_t c1, std::uint16_t r1, std::uint16_t c2,
                      std::uint16_t r2) override {
    return Areas.IntersectsArea(c1, r1, c2, r2);
  }
  void CopyArea(std::uint16_t c1, std::uint16_t r1, std::uint16_t c2, std::uint16_t r2,
                std::int32_t dc, std::int32_t dr) override {
    Areas.CopyArea(c1, r1, c2, r2, dc, dr);
  }
  void DeleteArea(std::uint16_t c1, std::uint16_t r1, std::uint16_t c2, std::uint16_t r2) override {
    Areas.DeleteArea(c1, r1, c2, r2);
  }
  void ClipToArea(std::uint16_t c1, std::uint16_t r1, std::uint16_t c2, std::uint16_t r2) override {
    Areas.ClipToArea(c1, r1, c2, r2);
  }
  void OffsetAreas(std::int32_t dc, std::int32_t dr) override { Areas.OffsetAreas(dc, dr); }
  void MoveArea(std::uint16_t c1, std::uint16_t r1, std::uint16_t c2, std::uint16_t r2,
                std::int32_t dc, std::int32_t dr) override {
    Areas.MoveArea(c1, r1, c2, r2, dc, dr);
  }
};

class AreaItems : public TCollectionMoveCopy {
 public:
  // Ownership goes to the collection with the unique_ptr. The cast relies on AddItem returning the
  // very item it was given, and as Add is the way items get in here, the casts in the test below
  // hold too.
  AreaItem& Add() { return static_cast<AreaItem&>(AddItem(std::make_unique<AreaItem>())); }
};

// Each item shifts its own list: columns 0 to 1 become 3 to 4, while 250 to 255 would reach 258
// and are cut at 255.
TEST(CollectionMoveCopy, ItemsAreReachedThroughTheBase) {
  AreaItems items;
  items.Add().Areas.AddArea(0, 0, 1, 1);
  items.Add().Areas.AddArea(250, 0, 255, 0);
  for (int i = 0; i < items.Count(); ++i) items.GetItem(i).OffsetAreas(3, 0);
  EXPECT_EQ(AreasOf(static_cast<AreaItem&>(items.GetItem(0)).Areas),
            (std::vector<Corners>{{3, 0, 4, 1}}));
  EXPECT_EQ(AreasOf(static_cast<AreaItem&>(items.GetItem(1)).Areas),
            (std::vector<Corners>{{253, 0, 255, 0}}));
  EXPECT_TRUE(items.GetItem(0).IntersectsArea(4, 1, 4, 1));
  EXPECT_THROW(items.GetItem(2), Exception);
  items.Delete(0);
  EXPECT_EQ(items.Count(), 1);
}

}  // namespace
}  // namespace xls
