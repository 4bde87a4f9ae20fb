// Cells held as values in the cell storage: the value setters, objects made on
// demand, the value walk, XF handles and the blocks' reach.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/workbook/cell_test_support.h"
#include "workbook/CellStorage2.h"
#include "workbook/Exception.h"
#include "workbook/NamedRegions.h"
#include "workbook/XLSUtils2.h"

namespace xls {
namespace {

using Pos = std::pair<int, int>;  // column, row

// The tables sit in the base and the storage is a member, so the storage is destroyed first, while
// the records and entries its cells use still exist.
struct Values : XFTableFixture {
  TCellStorage cells{xfs};
};

struct Kind {
  const char* name;
  std::uint8_t type;
  std::function<void(Values&, std::uint32_t key, std::uint16_t xf)> set;
};

// The kinds that the storage holds as plain values. Formulas are not among them: the tests below
// put those in as objects through Insert.
std::vector<Kind> Kinds() {
  return {
      {"blank", kCellTypeBlank, [](Values& v, std::uint32_t k, std::uint16_t xf) {
         v.cells.SetBlank(k, xf);
       }},
      {"integer", kCellTypeInteger, [](Values& v, std::uint32_t k, std::uint16_t xf) {
         v.cells.SetInteger(k, xf, -123456);
       }},
      {"float", kCellTypeFloat, [](Values& v, std::uint32_t k, std::uint16_t xf) {
         // 0.1 has no narrow form when set as a float, so this kind makes its block wide. A test
         // that needs a narrow block has to replace this setter, as the widening test does with
         // 2.5.
         v.cells.SetFloat(k, xf, 0.1);
       }},
      {"string", kCellTypeString, [](Values& v, std::uint32_t k, std::uint16_t xf) {
         // The use counted by Entry passes to the stored cell; SetString itself is given an entry
         // that is already counted.
         v.cells.SetString(k, xf, v.Entry(u"text"));
       }},
      {"boolean", kCellTypeBoolean, [](Values& v, std::uint32_t k, std::uint16_t xf) {
         v.cells.SetBoolean(k, xf, true);
       }},
      {"error", kCellTypeError, [](Values& v, std::uint32_t k, std::uint16_t xf) {
         v.cells.SetError(k, xf, TCellError::ceDiv0);
       }},
  };
}

// The value as the object holds it, in the value view's fields.
void ExpectSameValue(const TCellValue& v, const TCell& cell, const char* name) {
  // The object's type code picks both the cast and the field of the view to compare. A blank has
  // no value, so it ends in the default branch with type, XF and key compared.
  EXPECT_EQ(v.Type, cell.CellType()) << name;
  EXPECT_EQ(v.XFIndex, cell.XFIndex()) << name;
  EXPECT_EQ(v.Key, cell.Key()) << name;
  switch (cell.CellType()) {
    case kCellTypeInteger:
      EXPECT_EQ(v.Integer, static_cast<const TIntegerCell&>(cell).Value()) << name;
      break;
    case kCellTypeFloat:
      EXPECT_EQ(v.Float, static_cast<const TFloatCell&>(cell).Value()) << name;
      break;
    case kCellTypeString:
      EXPECT_EQ(v.Entry, &static_cast<const TStringCell&>(cell).Entry()) << name;
      break;
    case kCellTypeBoolean:
      EXPECT_EQ(v.Boolean, static_cast<const TBooleanCell&>(cell).Value()) << name;
      break;
    case kCellTypeError:
      EXPECT_EQ(v.Error, static_cast<const TErrorCell&>(cell).Value()) << name;
      break;
    default:
      break;
  }
}

TEST(CellValues, EveryKindIsSeenAlikeAsValueAndAsObjectAndKeepsItsUses) {
  for (const Kind& kind : Kinds()) {
    Values v;
    const int user = v.AddUserXF();
    const std::uint32_t key = CheckedCellKey(17, 300);
    kind.set(v, key, static_cast<std::uint16_t>(user));
    const TSSTEntry& entry = v.Entry(u"text");  // one more use, for the test's own look
    // Leaves out the test's own use: 2 - 1 = 1 for the string kind, and 1 - 1 = 0 for the others,
    // whose entry exists just because of the look-up above.
    const int entryUses = v.EntryUses(entry) - 1;
    EXPECT_EQ(v.Uses(user), 1) << kind.name;

    TCellValue before;
    v.cells.ResetIterator();
    ASSERT_TRUE(v.cells.NextValue(before)) << kind.name;
    EXPECT_EQ(before.Object, nullptr) << kind.name << ": the walk makes no object";
    EXPECT_EQ(before.Type, kind.type) << kind.name;
    EXPECT_EQ(before.XFIndex, user) << kind.name;
    // The failed step must leave the view as it was, because `before` is compared with the object
    // further down.
    EXPECT_FALSE(v.cells.NextValue(before)) << kind.name;

    // Find turns the value into an object on first request and hands out that same object
    // afterwards. The slot's use of the record and of the entry moves into the object, so neither
    // count may change.
    TCell* cell = v.cells.Find(key);
    ASSERT_NE(cell, nullptr) << kind.name;
    EXPECT_EQ(v.cells.Find(key), cell) << kind.name << ": one object, made once";
    EXPECT_EQ(v.Uses(user), 1) << kind.name << ": the object took over the slot's use";
    EXPECT_EQ(v.EntryUses(entry) - 1, entryUses) << kind.name;
    ExpectSameValue(before, *cell, kind.name);

    TCellValue after;
    ASSERT_TRUE(v.cells.FindValue(key, after)) << kind.name;
    EXPECT_EQ(after.Object, cell) << kind.name;
    ExpectSameValue(after, *cell, kind.name);
    v.cells.ResetIterator();
    EXPECT_EQ(v.cells.Next(), cell) << kind.name;

    v.cells.Clear();
    // The user record was the last one appended, so its index equals the table's count once it is
    // deleted: 21 records are left and `user` is 21.
    EXPECT_EQ(v.xfs.Count(), user) << kind.name << ": the user record went with its last use";
    EXPECT_EQ(v.EntryUses(entry), 1) << kind.name;
  }
}

TEST(CellValues, AValueOverAnObjectAndAnObjectOverAValueKeepTheFormat) {
  Values v;
  const int kept = v.AddUserXF(1);
  const int given = v.AddUserXF(2);
  const std::uint32_t key = CheckedCellKey(3, 4);
  // Building the cell counts the one use of `kept`, and from here on the position keeps that
  // format whatever is stored over it.
  v.cells.Insert(key, std::make_unique<TBlankCell>(key, v.xfs, kept));
  TSSTEntry& first = v.Entry(u"first");
  v.cells.SetString(key, static_cast<std::uint16_t>(given), first);
  EXPECT_EQ(v.Uses(kept), 1);
  // The record stays in the table at zero uses: deletion comes from giving a last use back, and no
  // use of `given` has been counted yet.
  EXPECT_EQ(v.Uses(given), 0) << "the XF of a value set over a cell is not counted";

  TSSTEntry& second = v.Entry(u"second");
  v.cells.SetString(key, static_cast<std::uint16_t>(given), second);
  EXPECT_EQ(v.EntryUses(first), 0) << "a string replaced gives its entry back";
  EXPECT_EQ(v.EntryUses(second), 1);

  auto object = std::make_unique<TIntegerCell>(key, v.xfs, given, 7);
  // Ownership goes to the storage with the next call; the raw pointer stays behind to show that
  // Insert keeps this very object and does not build another.
  TCell* raw = object.get();
  v.cells.Insert(key, std::move(object));
  EXPECT_EQ(v.cells.Find(key), raw);
  EXPECT_EQ(v.Marker(raw->XF()), 1);
  EXPECT_EQ(v.Uses(kept), 1);
  EXPECT_EQ(v.EntryUses(second), 0);
  // The new object counted a use of `given` when it was built. Insert moves it to `kept`, which
  // gives back that single use and deletes the record, so the count drops from 23 to 22, the index
  // `given` had.
  EXPECT_EQ(v.xfs.Count(), given) << "the record only the new object held went";

  // An index past the table gives XF 15 to a new value, as to a new object.
  v.cells.SetFloat(CheckedCellKey(0, 0), 999, 1.5);
  TCellValue value;
  ASSERT_TRUE(v.cells.FindValue(CheckedCellKey(0, 0), value));
  EXPECT_EQ(value.XFIndex, 15);
}

TEST(CellValues, HandlesFollowTheirRecordsWhenAnEarlierRecordIsDeleted) {
  Values v;
  const int first = v.AddUserXF(1);
  const int second = v.AddUserXF(2);
  // The two cells sit on records 21 and 22. Removing the first deletes record 21, and record 22
  // becomes 21, so a cell that remembered a plain index would now point past the end and be read
  // as XF 15.
  const std::uint32_t a = CheckedCellKey(0, 0), b = CheckedCellKey(1, 0);
  v.cells.SetInteger(a, static_cast<std::uint16_t>(first), 1);
  v.cells.SetInteger(b, static_cast<std::uint16_t>(second), 2);
  v.cells.Remove(a);  // the last use of `first`: deleted, `second` moves down
  EXPECT_EQ(v.xfs.Count(), second);
  TCellValue value;
  ASSERT_TRUE(v.cells.FindValue(b, value));
  EXPECT_EQ(value.XFIndex, first);
  EXPECT_EQ(v.cells.Find(b)->XFIndex(), first);
  // The index alone could belong to a wrong record; the border marker 2 proves that it is still
  // the second one.
  EXPECT_EQ(v.Marker(v.cells.Find(b)->XF()), 2);
}

TEST(CellValues, FormatChangesReachValuesWithoutMakingObjects) {
  Values v;
  const int user = v.AddUserXF(3);
  const std::uint32_t key = CheckedCellKey(2, 2);
  v.cells.SetFloat(key, 15, 2.5);
  EXPECT_TRUE(v.cells.SetCellFormat(key, v.xfs.GetItem(user)));
  // A position without a cell is refused and counts nothing, which the later check for exactly one
  // use of the record relies on.
  EXPECT_FALSE(v.cells.SetCellFormat(CheckedCellKey(3, 2), v.xfs.GetItem(user)));
  TCellValue value;
  ASSERT_TRUE(v.cells.FindValue(key, value));
  EXPECT_EQ(value.Object, nullptr);
  EXPECT_EQ(value.XFIndex, user);
  EXPECT_EQ(v.Uses(user), 1);
  // Moving the cell back to a default record gives up the user record's single use, so the format
  // change itself deletes that record.
  v.cells.SetCellFormat(key, v.xfs.GetItem(15));
  EXPECT_EQ(v.xfs.Count(), user) << "the user record lost its only use";
}

// Runs the shared walk cases once through the value view and once through objects. A NextBlank
// that finds nothing must not move the walk: with blanks in columns 2 and 4, the steps give 2,
// nothing, then 4.
TEST(CellValues, TheValueWalkGivesWhatNextAndNextBlankGive) {
  for (bool values : {true, false}) {
    for (const BlankRunCase& c : BlankRunCases()) {
      // A new storage for each case and each form of the walk, because Next leaves objects behind
      // where there were values.
      Values v;
      for (auto [col, row] : c.blanks) v.cells.SetBlank(CheckedCellKey(col, row), 15);
      for (auto [col, row] : c.numbers) v.cells.SetInteger(CheckedCellKey(col, row), 15, col);
      v.cells.ResetIterator();
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const BlankRunCase::Step& s = c.steps[i];
        // Stays empty when the step finds no cell, which is how the cases write an expected stop.
        std::optional<Pos> got;
        if (values) {
          TCellValue value;
          if (s.op == 'N' ? v.cells.NextValue(value) : v.cells.NextBlankValue(value)) {
            got = Pos{value.Col(), value.Row()};
          }
        } else if (TCell* cell = s.op == 'N' ? v.cells.Next() : v.cells.NextBlank()) {
          got = Pos{cell->Col(), cell->Row()};
        }
        EXPECT_EQ(got, s.expected) << c.name << (values ? " (values)" : " (objects)")
                                   << ", step " << i << " (" << s.op << ")";
      }
    }
  }
}

// Restarts the storage's single iterator, so a walk already under way is lost. The positions come
// row by row, columns ascending, and no objects are made.
std::vector<Pos> WalkValues(TCellStorage& cells) {
  std::vector<Pos> out;
  TCellValue value;
  cells.ResetIterator();
  while (cells.NextValue(value)) out.emplace_back(value.Col(), value.Row());
  return out;
}

// Everything the value view holds for the cell's type, as one text.
std::string Describe(const TCellValue& v) {
  // The word "object" or "value" is part of the text, so two descriptions differ when one cell has
  // become an object and the other has not, even with equal contents.
  std::string out = std::to_string(v.Col()) + ":" + std::to_string(v.Row()) + " type " +
                    std::to_string(v.Type) + " xf " + std::to_string(v.XFIndex) +
                    (v.Object != nullptr ? " object" : " value") + " ";
  switch (v.Type) {
    case kCellTypeInteger:
      return out + std::to_string(v.Integer);
    case kCellTypeFloat:
      // to_string writes six decimals, so doubles closer than that read alike; tests that need
      // exact values compare bit patterns instead.
      return out + std::to_string(v.Float);
    case kCellTypeString:
      // The entry's address stands for the string, so two entries with the same text would still
      // be told apart.
      return out + std::to_string(reinterpret_cast<std::uintptr_t>(v.Entry));
    case kCellTypeBoolean:
      return out + (v.Boolean ? "true" : "false");
    case kCellTypeError:
      return out + std::to_string(static_cast<int>(v.Error));
    default:
      return out;
  }
}

TEST(CellValues, ForEachValueGivesTheCellsAndValuesOfTheWalkAndLeavesItAlone) {
  Values v;
  const int gone = v.AddUserXF(1);
  const int user = v.AddUserXF(2);
  const std::vector<Kind> kinds = Kinds();
  // Every kind in blocks of several rows and bands, up to the grid's last cell.
  const std::vector<Pos> places = {{0, 0},    {15, 0},  {16, 0},   {255, 0},     {3, 1},
                                   {40, 255}, {0, 256}, {17, 300}, {254, 65535}, {255, 65535}};
  for (std::size_t i = 0; i < places.size(); ++i) {
    const auto [col, row] = places[i];
    // The ten places run through the six kinds in turn: (0, 0) is a blank, (255, 0) a string, and
    // at (0, 256) the list begins again with a blank.
    kinds[i % kinds.size()].set(v, CheckedCellKey(col, row), static_cast<std::uint16_t>(user));
  }
  // A gap in a block, objects among the values, and a record deleted before
  // `user`, so its handle is no longer its index.
  const std::uint32_t removed = CheckedCellKey(1, 0), object = CheckedCellKey(2, 0);
  v.cells.SetInteger(removed, static_cast<std::uint16_t>(gone), 9);
  v.cells.Insert(object, std::make_unique<TIntegerCell>(object, v.xfs, user, 77));
  const std::uint8_t tokens[] = {0x1E, 0x01, 0x00};
  auto formula = std::make_unique<TNumberFormulaCell>(CheckedCellKey(5, 1), v.xfs, 15, tokens);
  formula->SetResult(2.5);
  v.cells.Insert(CheckedCellKey(5, 1), std::move(formula));
  // This is the last use of record 21, so it is deleted and `user` moves from 22 to 21. The order
  // matters: the other cells are already stored and have to follow the move.
  v.cells.Remove(removed);
  ASSERT_EQ(v.xfs.IndexOfHandle(v.xfs.GetItem(gone).Handle()), gone);
  EXPECT_EQ(v.Marker(v.xfs.GetItem(gone)), 2) << "the record after the deleted one moved down";

  std::vector<std::string> walked;
  TCellValue value;
  v.cells.ResetIterator();
  while (v.cells.NextValue(value)) walked.push_back(Describe(value));
  // Ten places plus the inserted integer and the formula make 12; the removed cell leaves a gap
  // that must not show up.
  ASSERT_EQ(walked.size(), places.size() + 2);
  // The first cell was stored with XF 22 and must now report 21, still as a value.
  EXPECT_NE(walked[0].find(" xf " + std::to_string(gone) + " value"), std::string::npos)
      << walked[0];

  // Started mid-walk, ForEachValue gives every cell and the walk goes on.
  v.cells.ResetIterator();
  ASSERT_TRUE(v.cells.NextValue(value));
  std::vector<std::string> visited;
  int objects = 0;
  // Works beside the open walk: the iterator stays after the first cell and `value` keeps that
  // cell's contents, both of which the comparison of `rest` depends on.
  v.cells.ForEachValue([&](const TCellValue& cell) {
    visited.push_back(Describe(cell));
    objects += cell.Object != nullptr;
  });
  EXPECT_EQ(visited, walked);
  // The two counted are the integer and the formula put in by Insert; the integer set as a value
  // at (17, 300) must not be among them.
  EXPECT_EQ(objects, 2) << "the walk makes no object";
  std::vector<std::string> rest = {Describe(value)};
  while (v.cells.NextValue(value)) rest.push_back(Describe(value));
  EXPECT_EQ(rest, walked);

  TCellStorage empty(v.xfs);
  int calls = 0;
  // The callback must not run at all for a storage that has had no cell stored.
  empty.ForEachValue([&](const TCellValue&) { ++calls; });
  EXPECT_EQ(calls, 0);
}

TEST(CellValues, BlocksGrowAndAreCutWithoutLosingOrMisplacingCells) {
  Values v;
  for (int col = 0; col < 10; ++col) v.cells.SetInteger(CheckedCellKey(col, 0), 15, col);
  v.cells.SetInteger(CheckedCellKey(0, 1), 15, 100);  // moves on: row 0 is cut to 10
  v.cells.SetInteger(CheckedCellKey(12, 0), 15, 12);  // past the cut block's reach
  v.cells.SetInteger(CheckedCellKey(15, 1), 15, 115);  // past row 1's first reach
  std::vector<Pos> expected;
  for (int col = 0; col < 10; ++col) expected.emplace_back(col, 0);
  expected.insert(expected.end(), {{12, 0}, {0, 1}, {15, 1}});
  EXPECT_EQ(WalkValues(v.cells), expected);
  for (auto [col, row] : expected) {
    TCellValue value;
    ASSERT_TRUE(v.cells.FindValue(CheckedCellKey(col, row), value));
    // The stored numbers encode their position, so a cell moved while its block was cut or grown
    // shows up: (15, 1) holds 1 * 100 + 15 = 115.
    EXPECT_EQ(value.Integer, row * 100 + col);
  }

  // Removing the farthest cells: the range shrinks, the blocks are cut as the
  // stores move on, and a block left empty goes.
  v.cells.Remove(CheckedCellKey(12, 0));
  v.cells.Remove(CheckedCellKey(15, 1));
  v.cells.Remove(CheckedCellKey(0, 1));
  v.cells.SetInteger(CheckedCellKey(0, 5), 15, 500);
  v.cells.CalcUsedRange();
  EXPECT_EQ(v.cells.LastCol(), 9);
  EXPECT_EQ(v.cells.LastRow(), 5);
  // The first ten positions are row 0's columns 0 to 9; the three others were removed above and
  // (0, 5) takes their place.
  expected.resize(10);
  expected.emplace_back(0, 5);
  EXPECT_EQ(WalkValues(v.cells), expected);
  // Find makes objects for stored values, but it must not make one for a removed cell, whether its
  // block was cut or is gone.
  EXPECT_EQ(v.cells.Find(CheckedCellKey(12, 0)), nullptr);
  EXPECT_EQ(v.cells.Find(CheckedCellKey(0, 1)), nullptr);
  // Removing where nothing is stored has to be harmless even beyond the columns that the cut block
  // still covers.
  v.cells.Remove(CheckedCellKey(13, 0));  // nothing there, past the reach
  v.cells.CalcUsedRange();
  EXPECT_EQ(v.cells.FirstRow(), 0);
}

// The range of values is asked for while the block stored into is still
// open, after the stores move on, and after a removal: it is the smallest
// rectangle around the cells every time.
TEST(CellValues, TheUsedRangeHoldsTheBlockStoredIntoAtEveryStep) {
  struct Case {
    const char* name;
    std::vector<Pos> stores;
    std::optional<Pos> removed;  // after the stores, then one more store at (1, 1)
  };
  const std::vector<Case> cases = {
      {"one block, columns down and up", {{5, 3}, {2, 3}, {12, 3}, {0, 3}}, std::nullopt},
      {"the next block of the row", {{5, 3}, {20, 3}, {17, 3}, {255, 3}}, std::nullopt},
      {"rows up and down", {{4, 9}, {4, 2}, {9, 2}, {3, 40}, {0, 0}}, std::nullopt},
      {"the corners", {{255, 65535}, {0, 0}, {128, 300}}, std::nullopt},
      {"the last cell removed", {{2, 2}, {3, 2}, {9, 7}}, Pos{9, 7}},
      {"a cell of the open block removed", {{2, 2}, {9, 7}, {12, 7}}, Pos{12, 7}},
  };
  for (const Case& c : cases) {
    Values v;
    std::vector<Pos> held;
    // Works the range out afresh from the plain list of held positions and compares. The limits
    // start turned inside out, so the first cell sets all four; `held` therefore must not be empty
    // here, and in these cases it is not.
    const auto expectRange = [&](const std::string& step) {
      v.cells.CalcUsedRange();
      int firstCol = 255, lastCol = 0, firstRow = 65535, lastRow = 0;
      for (auto [col, row] : held) {
        firstCol = std::min(firstCol, col);
        lastCol = std::max(lastCol, col);
        firstRow = std::min(firstRow, row);
        lastRow = std::max(lastRow, row);
      }
      const std::vector<int> want = {firstCol, lastCol, firstRow, lastRow};
      const std::vector<int> got = {v.cells.FirstCol(), v.cells.LastCol(), v.cells.FirstRow(),
                                    v.cells.LastRow()};
      EXPECT_EQ(got, want) << c.name << ", " << step;
    };
    for (auto [col, row] : c.stores) {
      v.cells.SetFloat(CheckedCellKey(col, row), 15, 1.5);
      held.emplace_back(col, row);
      expectRange("after " + std::to_string(col) + "/" + std::to_string(row));
    }
    if (c.removed) {
      // With (9, 7) removed from the first such case, the range shrinks to columns 2 to 3 of row
      // 2; the store at (1, 1) then widens it to columns 1 to 3 and rows 1 to 2.
      v.cells.Remove(CheckedCellKey(c.removed->first, c.removed->second));
      std::erase(held, *c.removed);
      expectRange("after the removal");
      v.cells.SetFloat(CheckedCellKey(1, 1), 15, 2.5);
      held.emplace_back(1, 1);
      expectRange("after the store behind the removal");
    }
  }
}

// A row holds its blocks in place (one) or in an array that moves as the row
// grows: cells stay where they were put whatever the order the blocks come in.
TEST(CellValues, RowsOfOneToSixteenBlocksKeepTheirCellsInAnyOrder) {
  struct Case {
    const char* name;
    std::vector<int> cols;  // stored in this order into rows 3 and 4
  };
  std::vector<int> leftToRight, rightToLeft, everyOther;
  for (int b = 0; b < 16; ++b) {
    // One column in each block of 16, at a different offset each time: 0, 17, 34 and so on up to
    // 255. The right-to-left list takes the last column of each block, from 255 down to 15.
    leftToRight.push_back(b * 16 + b);
    rightToLeft.push_back(255 - b * 16);
    if (b % 2 == 1) everyOther.push_back(b * 16);
  }
  // The position of the farthest block matters as much as how many hold cells: column 128 lies in
  // block 8, the ninth, so {128, 0} starts far out and then goes back to the first.
  const std::vector<Case> cases = {
      {"one block", {0, 5, 15}},
      {"the last block alone", {255}},
      {"two blocks", {0, 16}},
      {"three blocks, far one first", {47, 0, 20}},
      {"five blocks", {64, 48, 32, 16, 0}},
      {"nine blocks", {128, 0}},
      {"sixteen, left to right", leftToRight},
      {"sixteen, right to left", rightToLeft},
      {"every other block", everyOther},
  };
  for (const Case& c : cases) {
    Values v;
    std::vector<Pos> expected;
    for (int row = 3; row <= 4; ++row) {
      for (int col : c.cols) {
        // Columns stay below 1000, so row * 1000 + col is different for each cell and a mix-up
        // between rows 3 and 4 cannot pass.
        v.cells.SetInteger(CheckedCellKey(col, row), 15, row * 1000 + col);
        expected.emplace_back(col, row);
      }
    }
    // The cells were stored in the case's order, while the walk goes by row and then column.
    std::sort(expected.begin(), expected.end(), [](Pos a, Pos b) {
      return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    EXPECT_EQ(WalkValues(v.cells), expected) << c.name;
    for (auto [col, row] : expected) {
      TCellValue value;
      ASSERT_TRUE(v.cells.FindValue(CheckedCellKey(col, row), value)) << c.name;
      EXPECT_EQ(value.Integer, row * 1000 + col) << c.name;
    }
    EXPECT_EQ(v.cells.NextRowInUse(0), 3) << c.name;
    // Emptied one by one, row 3 leaves row 4 as it was.
    for (int col : c.cols) v.cells.Remove(CheckedCellKey(col, 3));
    // After sorting, row 3's cells come first, and there are as many of them as the case has
    // columns.
    expected.erase(expected.begin(), expected.begin() + static_cast<long>(c.cols.size()));
    EXPECT_EQ(WalkValues(v.cells), expected) << c.name;
    EXPECT_EQ(v.cells.NextRowInUse(0), 4) << c.name;
    v.cells.Clear();
    EXPECT_EQ(WalkValues(v.cells), std::vector<Pos>{}) << c.name;
    // Clear must give back the rows' blocks too, including those left empty by the removals, not
    // just the cells.
    EXPECT_EQ(v.cells.BlockBytes(), 0u) << c.name;
  }
}

TEST(CellValues, NextRowInUseSkipsEmptyRowsAndBands) {
  Values v;
  for (auto [col, row] : std::vector<Pos>{{5, 3}, {0, 300}, {255, 65535}, {1, 7}}) {
    v.cells.SetBlank(CheckedCellKey(col, row), 15);
  }
  v.cells.Remove(CheckedCellKey(1, 7));  // its block stays, empty
  std::vector<int> rows;
  // After row 65535 the loop asks from 65536, one past the grid; the -1 it gets there is what ends
  // the loop.
  for (int r = v.cells.NextRowInUse(0); r >= 0; r = v.cells.NextRowInUse(r + 1)) rows.push_back(r);
  EXPECT_EQ(rows, (std::vector<int>{3, 300, 65535}));
  EXPECT_EQ(v.cells.NextRowInUse(65536), -1);
}

TEST(CellValues, ATenColumnSheetTakesAboutThirteenBytesACell) {
  Values v;
  const int rows = 1024;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < 10; ++col) v.cells.SetFloat(CheckedCellKey(col, row), 15, row);
  }
  // The bound covers the blocks as a whole: 1024 rows of 10 cells at 13 bytes come to 133120
  // bytes.
  EXPECT_LE(v.cells.BlockBytes(), std::size_t{13} * rows * 10);
}

// --- Narrow and wide blocks ----------------------------------------------------

std::uint64_t Bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// The bytes of a storage holding one row of `n` cells of which the first is
// set by `set` and the others are integers: a narrow block's or a wide one's.
std::size_t RowBytes(const std::function<void(Values&, std::uint32_t)>& set, int n = 10) {
  // The rows compared have the same columns filled and differ just in the first cell's value, so
  // equal byte counts mean equal block width.
  Values v;
  set(v, CheckedCellKey(0, 0));
  for (int col = 1; col < n; ++col) v.cells.SetInteger(CheckedCellKey(col, 0), 15, col);
  return v.cells.BlockBytes();
}

TEST(CellWidths, EveryValueComesBackBitForBitFromABlockOfEitherWidth) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double payloadNaN = std::bit_cast<double>(std::uint64_t{0x7FF8000000000001});
  const double denormal = std::numeric_limits<double>::denorm_min();
  struct Case {
    const char* name;
    double value;
    bool rk;      // DoubleToRK gives a word that gives it back exactly
    bool narrow;  // a narrow block holds it as it is set
  };
  // An RK word has 30 bits for the number: either the top 30 bits of a double, or a signed
  // integer, with an optional division by 100. So 123456789 fits as an integer, 2147483647 is too
  // large for that and needs more digits than the double form keeps, and 2^53 fits because its low
  // bits are zero.
  const std::vector<Case> cases = {
      {"zero", 0.0, true, true},
      {"minus zero", -0.0, true, true},
      {"half", 0.5, true, true},
      {"an integer of 27 bits", 123456789.0, true, true},
      {"a negative integer of 29 bits", -536870911.0, true, true},
      {"an integer past 30 bits", 2147483647.0, false, false},
      {"the largest exact integer", 9007199254740992.0, true, true},
      // The hundredfold forms come narrow only as RK words.
      {"a two-decimal amount", 1234.56, true, false},
      {"a tenth, as ten hundredths", 0.1, true, false},
      {"a third", 1.0 / 3, false, false},
      {"a quiet NaN", nan, true, true},
      {"a NaN with a payload", payloadNaN, false, false},
      {"infinity", std::numeric_limits<double>::infinity(), true, true},
      {"the smallest denormal", denormal, false, false},
      {"a denormal the RK form holds", std::bit_cast<double>(std::uint64_t{1} << 34), true, true},
      {"0.7000000000000001", 0.7000000000000001, false, false},
  };
  const std::size_t narrowRow =
      RowBytes([](Values& v, std::uint32_t k) { v.cells.SetInteger(k, 15, 0); });
  for (const Case& c : cases) {
    std::uint32_t rk = 0;
    EXPECT_EQ(DoubleToRK(c.value, rk), c.rk) << c.name;
    if (c.rk) {
      // Compared as bits because == would take -0.0 for 0.0 and would fail for a NaN that came
      // back correctly.
      EXPECT_EQ(Bits(DecodeRK(rk)), Bits(c.value)) << c.name;
    }
    // The row is as small as an integer's exactly when the float went in narrow. 1234.56 has an RK
    // form and still gives the larger row, since SetFloat does not use the hundredfold forms.
    EXPECT_EQ(RowBytes([&](Values& v, std::uint32_t k) { v.cells.SetFloat(k, 15, c.value); }) ==
                  narrowRow,
              c.narrow)
        << c.name;
    // Alone in a narrow block, behind one that made its block wide first, and
    // as the value that widens a block of others.
    for (int order = 0; order < 3; ++order) {
      Values v;
      const std::uint32_t key = CheckedCellKey(4, 1);
      // A third has no RK form, so storing it first makes a wide block before the tested value
      // arrives.
      if (order == 1) v.cells.SetFloat(CheckedCellKey(0, 0), 15, 1.0 / 3);
      if (order == 2) v.cells.SetInteger(CheckedCellKey(3, 1), 15, 3);
      v.cells.SetFloat(key, 15, c.value);
      // Stored after the tested value, so the neighbours on both sides show that widening moved
      // the earlier cell correctly and that the block still takes new ones.
      if (order == 2) v.cells.SetInteger(CheckedCellKey(5, 1), 15, 5);
      TCellValue value;
      ASSERT_TRUE(v.cells.FindValue(key, value)) << c.name;
      EXPECT_EQ(value.Type, kCellTypeFloat) << c.name;
      EXPECT_EQ(Bits(value.Float), Bits(c.value)) << c.name << " order " << order;
      double walked = 0;
      // ForEachValue reads the blocks separately from FindValue, so its value is checked by
      // itself.
      v.cells.ForEachValue([&](const TCellValue& cell) {
        if (cell.Key == key) walked = cell.Float;
      });
      EXPECT_EQ(Bits(walked), Bits(c.value)) << c.name << " order " << order;
      if (order == 2) {
        ASSERT_TRUE(v.cells.FindValue(CheckedCellKey(3, 1), value));
        EXPECT_EQ(value.Integer, 3) << c.name;
        ASSERT_TRUE(v.cells.FindValue(CheckedCellKey(5, 1), value));
        EXPECT_EQ(value.Integer, 5) << c.name;
      }
      // Comes last because Find makes an object of the value, and a block holding an object has to
      // be wide; done sooner, it would spoil the narrow case.
      auto* cell = static_cast<TFloatCell*>(v.cells.Find(key));
      ASSERT_NE(cell, nullptr) << c.name;
      EXPECT_EQ(Bits(cell->Value()), Bits(c.value)) << c.name << " order " << order;
    }
  }
}

TEST(CellWidths, RKWordsAreTakenAsTheyAreAndSeenAsTheirDoubles) {
  // Float, integer, float / 100, integer / 100; a negative integer.
  const std::vector<std::uint32_t> words = {0x3FF00000u, (12345u << 2) | 2u, 0x405EDD2Cu | 1u,
                                            (123456u << 2) | 3u,
                                            static_cast<std::uint32_t>(-7 * 4) | 2u};
  const std::size_t narrowRow =
      RowBytes([](Values& v, std::uint32_t k) { v.cells.SetInteger(k, 15, 0); });
  for (const std::uint32_t rk : words) {
    // Includes the word for 1234.56, a number that SetFloat stores wide. Given as a ready RK word,
    // it goes in narrow.
    EXPECT_EQ(RowBytes([&](Values& v, std::uint32_t k) { v.cells.SetRK(k, 15, rk); }), narrowRow)
        << rk << ": every RK word is held narrow";
    for (const bool wide : {false, true}) {
      Values v;
      // The wide case puts a third into the same block first, so the word has to give the same
      // double there as it does in a narrow block.
      if (wide) v.cells.SetFloat(CheckedCellKey(0, 0), 15, 1.0 / 3);
      const std::uint32_t key = CheckedCellKey(1, 0);
      v.cells.SetRK(key, 15, rk);
      TCellValue value;
      ASSERT_TRUE(v.cells.FindValue(key, value));
      EXPECT_EQ(value.Type, kCellTypeFloat);
      EXPECT_EQ(Bits(value.Float), Bits(DecodeRK(rk))) << rk << (wide ? " wide" : " narrow");
      EXPECT_EQ(Bits(static_cast<TFloatCell*>(v.cells.Find(key))->Value()), Bits(DecodeRK(rk)));
    }
  }
}

TEST(CellWidths, EveryKindKeepsItsValueAndUsesWhenItsBlockIsWidenedOrMadeAnObject) {
  // A row of every kind in a narrow block; then something only a wide block
  // holds arrives mid-row.
  struct Widening {
    const char* name;
    std::function<void(Values&, std::uint32_t key)> store;
  };
  const std::vector<Widening> widenings = {
      {"a float without an RK form",
       [](Values& v, std::uint32_t k) { v.cells.SetFloat(k, 15, 1.0 / 3); }},
      {"a cell object",
       [](Values& v, std::uint32_t k) {
         v.cells.Insert(k, std::make_unique<TIntegerCell>(k, v.xfs, 15, 9));
       }},
      {"an object made of a value", [](Values& v, std::uint32_t k) {
         v.cells.SetInteger(k, 15, 9);
         ASSERT_NE(v.cells.Find(k), nullptr);
       }}};
  for (const Widening& w : widenings) {
    Values v;
    const int user = v.AddUserXF();
    std::vector<Kind> kinds = Kinds();
    for (Kind& kind : kinds) {
      // The other kinds fit a narrow block as they are. The usual float 0.1 would widen it during
      // the set-up and leave nothing to test, so 2.5 takes its place.
      if (kind.type != kCellTypeFloat) continue;
      kind.set = [](Values& v, std::uint32_t k, std::uint16_t xf) { v.cells.SetFloat(k, xf, 2.5); };
    }
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      kinds[i].set(v, CheckedCellKey(static_cast<int>(i), 2), static_cast<std::uint16_t>(user));
    }
    const TSSTEntry& entry = v.Entry(u"text");
    // Two uses: one held by the string cell and one by the look-up just above.
    const int entryUses = v.EntryUses(entry);
    std::vector<std::string> before;
    v.cells.ForEachValue([&](const TCellValue& cell) { before.push_back(Describe(cell)); });
    const std::size_t narrowBytes = v.cells.BlockBytes();

    // With six kinds in columns 0 to 5, the new cell goes to column 7, which leaves a gap but
    // stays in the same block of 16.
    w.store(v, CheckedCellKey(static_cast<int>(kinds.size()) + 1, 2));
    EXPECT_GT(v.cells.BlockBytes(), narrowBytes) << w.name << ": the block was made wide";
    std::vector<std::string> after;
    v.cells.ResetIterator();
    TCellValue value;
    while (v.cells.NextValue(value)) after.push_back(Describe(value));
    ASSERT_EQ(after.size(), before.size() + 1) << w.name;
    // The new cell has the highest column and is therefore last; what remains must match the old
    // descriptions, including that none of the cells became an object.
    after.pop_back();
    EXPECT_EQ(after, before) << w.name;
    EXPECT_EQ(v.Uses(user), static_cast<int>(kinds.size())) << w.name;
    EXPECT_EQ(v.EntryUses(entry), entryUses) << w.name;
    v.cells.Clear();
    EXPECT_EQ(v.xfs.Count(), user) << w.name << ": every use went back";
    EXPECT_EQ(v.EntryUses(entry), 1) << w.name;
  }
}

TEST(CellWidths, ReplacingAndRemovingKeepTheUsesInBlocksOfEitherWidth) {
  for (const bool wide : {false, true}) {
    const char* name = wide ? "wide" : "narrow";
    Values v;
    const int user = v.AddUserXF();
    const std::uint32_t a = CheckedCellKey(1, 0), b = CheckedCellKey(2, 0);
    if (wide) v.cells.SetFloat(CheckedCellKey(0, 0), 15, 1.0 / 3);
    TSSTEntry& first = v.Entry(u"first");
    TSSTEntry& second = v.Entry(u"second");
    v.cells.SetString(a, static_cast<std::uint16_t>(user), first);
    v.cells.SetString(b, static_cast<std::uint16_t>(user), second);
    // XF 15 is ignored because the position already has a format. Entry counts a second use of
    // "second", and the replaced string gives up its use of "first".
    v.cells.SetString(a, 15, v.Entry(u"second"));  // a string over a string
    EXPECT_EQ(v.EntryUses(first), 0) << name;
    EXPECT_EQ(v.EntryUses(second), 2) << name;
    v.cells.SetRK(b, 15, 0x3FF00000u);  // a float over a string
    EXPECT_EQ(v.EntryUses(second), 1) << name;
    TCellValue value;
    ASSERT_TRUE(v.cells.FindValue(b, value));
    EXPECT_EQ(value.Float, 1.0) << name;
    EXPECT_EQ(value.XFIndex, user) << name << ": the replacing value keeps the format";
    // The entry for "first" is at zero uses by now; adding the text again must find that same
    // entry and count it once.
    v.cells.SetString(b, 15, v.Entry(u"first"));  // a string over a float
    EXPECT_EQ(v.EntryUses(first), 1) << name;
    v.cells.Remove(a);
    v.cells.Remove(b);
    EXPECT_EQ(v.EntryUses(first), 0) << name;
    EXPECT_EQ(v.EntryUses(second), 0) << name;
    EXPECT_EQ(v.xfs.Count(), user) << name;
    EXPECT_FALSE(v.cells.FindValue(a, value)) << name;
    v.cells.CalcUsedRange();
    // Holds for both widths: the wide storage still has its cell in column 0, and the narrow one
    // is empty, for which the last column is also 0.
    EXPECT_EQ(v.cells.LastCol(), 0) << name;
  }
}

TEST(CellWidths, StringsOfASecondTableAreSeenAsTheirOwnEntries) {
  Values v;
  TSST2 other(&v.fonts);
  TSSTEntry& mine = v.Entry(u"mine");
  TSSTEntry& theirs = other.AddString(u"theirs");
  std::uint32_t name = 0;
  ASSERT_TRUE(NameOf(&theirs, name)) << "both tables' entries have names";
  EXPECT_EQ(NamedAddress(name), &theirs);
  v.cells.SetString(CheckedCellKey(0, 0), 15, mine);
  v.cells.SetString(CheckedCellKey(1, 0), 15, theirs);
  TCellValue value;
  ASSERT_TRUE(v.cells.FindValue(CheckedCellKey(1, 0), value));
  EXPECT_EQ(value.Entry, &theirs);
  EXPECT_EQ(static_cast<TStringCell*>(v.cells.Find(CheckedCellKey(0, 0)))->Entry().Text(), u"mine");
  // Has to happen before the scope ends: `other` was declared after `v` and is destroyed first, so
  // a cell left in the storage would give its use back to an entry that no longer exists.
  v.cells.Clear();
  EXPECT_EQ(theirs.RefCount(), 0);
  EXPECT_EQ(mine.RefCount(), 0);
}

TEST(CellWidths, TheWalksGiveTheSameOverMixedBlocks) {
  Values v;
  // Rows of RK numbers, of numbers without an RK form (whose blocks start
  // wide after the first), strings and objects, in turns.
  for (int row = 0; row < 200; ++row) {
    // The shape changes every seven rows: 0 to 6 hold halves, 7 to 13 thirds, 14 to 20 strings, 21
    // to 27 booleans with one object, and row 28 starts over.
    const int shape = (row / 7) % 4;
    for (int col = 0; col < 12; ++col) {
      const std::uint32_t key = CheckedCellKey(col, row);
      if (shape == 0) v.cells.SetFloat(key, 15, row * 0.5 + col);
      if (shape == 1) v.cells.SetFloat(key, 15, row + col / 3.0);
      if (shape == 2) v.cells.SetString(key, 15, v.Entry(col % 2 == 0 ? u"even" : u"odd"));
      if (shape == 3 && col == 5) {
        v.cells.Insert(key, std::make_unique<TFloatCell>(key, v.xfs, 15, 5.0));
      } else if (shape == 3) {
        v.cells.SetBoolean(key, 15, col % 2 == 0);
      }
    }
  }
  // Told apart by their values alone: Next makes objects of them all.
  auto plain = [](const TCellValue& cell) {
    std::string d = Describe(cell);
    const std::size_t at = d.find(" object ");
    // 8 is the length of " object " with both spaces; the replacement makes the text equal to that
    // of the same cell held as a value.
    if (at != std::string::npos) d.replace(at, 8, " value ");
    return d;
  };
  std::vector<std::string> byEach;
  v.cells.ForEachValue([&](const TCellValue& cell) { byEach.push_back(plain(cell)); });
  ASSERT_EQ(byEach.size(), std::size_t{200 * 12});
  std::vector<std::string> byNextValue;
  TCellValue value;
  v.cells.ResetIterator();
  while (v.cells.NextValue(value)) byNextValue.push_back(plain(value));
  EXPECT_EQ(byNextValue, byEach);
  std::vector<std::string> byNext;
  v.cells.ResetIterator();
  // This walk has to be the last of the three, since it turns the values into objects as it goes.
  // FindValue inside the loop must not disturb the iterator.
  while (TCell* cell = v.cells.Next()) {
    ASSERT_TRUE(v.cells.FindValue(cell->Key(), value));
    byNext.push_back(plain(value));
  }
  EXPECT_EQ(byNext, byEach) << "making objects of every cell changes no value";
}

TEST(CellWidths, ASheetOfRKNumbersTakesEightBytesACellAndOneWithoutTheRKFormStaysWide) {
  Values rk, other;
  const int rows = 1024;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < 10; ++col) {
      rk.cells.SetFloat(CheckedCellKey(col, row), 15, row * 0.5 + col);
      other.cells.SetFloat(CheckedCellKey(col, row), 15, row + col / 3.0);
    }
  }
  // 10240 cells at 8 bytes are 81920 bytes, against 133120 allowed for the storage whose thirds
  // need wide blocks.
  EXPECT_LE(rk.cells.BlockBytes(), std::size_t{8} * rows * 10);
  EXPECT_LE(other.cells.BlockBytes(), std::size_t{13} * rows * 10);
  double sum = 0, expected = 0;
  other.cells.ForEachValue([&](const TCellValue& cell) { sum += cell.Float; });
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < 10; ++col) expected += row + col / 3.0;
  }
  // Exact equality is fair because both sums add the same doubles in the same order, row by row;
  // another order of visiting could round differently.
  EXPECT_EQ(sum, expected);
}

TEST(CellValues, AStorageWithoutAnXFTableRefusesValues) {
  TCellStorage cells;
  // Caught by hand rather than with EXPECT_THROW so that the message can be compared; FAIL reports
  // a store that went through.
  try {
    cells.SetInteger(0, 15, 1);
    FAIL() << "stored";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "[int] Cell values stored without an XF table");
  }
  TXFonts fonts;
  TCellFormats xfs(fonts);
  TCellStorage other(xfs);
  EXPECT_THROW(other.SetInteger(kMaxCellKey + 1, 15, 1), Exception);
  // Setters refuse a key past the grid with an exception, while Find simply reports that there is
  // no cell.
  EXPECT_EQ(other.Find(kMaxCellKey + 1), nullptr);
}

}  // namespace
}  // namespace xls
