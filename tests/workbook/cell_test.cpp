/*
 * Tests cell objects on their own, outside a storage. A table of kinds pairs a factory with an
 * equality check, and the tests loop over it, following the XF record's use count through
 * construction, Clone and destruction. The expected numbers rest on the fixture starting with 21
 * records: the first user record gets index 21, and the table's count falls from 22 back to 21
 * when that record's last use goes. Strings and formulas get further tests for entry uses and for
 * ownership of their bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/workbook/cell_test_support.h"
#include "workbook/Cell2.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

const std::vector<std::uint8_t> kTokens = {0x1E, 0x01, 0x00};  // tInt 1
const std::vector<std::uint8_t> kArray = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00};

struct Kind {
  const char* name;
  std::uint8_t code;
  // Makes a cell of the kind at `key` on record `xf`, with a value of its own.
  std::function<std::unique_ptr<TCell>(XFTableFixture&, std::uint32_t key, std::uint16_t xf)> make;
  // Whether two cells of the kind hold equal values and results.
  std::function<bool(const TCell&, const TCell&)> same;
};

// A dynamic_cast to a reference throws std::bad_cast when the cell is not a C, so a clone of the
// wrong class fails the test instead of being read as the wrong type.
template <typename C>
bool SameValue(const TCell& a, const TCell& b) {
  return dynamic_cast<const C&>(a).Value() == dynamic_cast<const C&>(b).Value();
}

// Equal bytes are not enough: the two data pointers must differ as well, so a clone sharing the
// original's token buffer counts as unequal. That last condition needs tokens that are not empty,
// since two empty buffers may both have a null address.
template <typename C>
bool SameFormula(const TCell& a, const TCell& b) {
  const auto& x = dynamic_cast<const C&>(a);
  const auto& y = dynamic_cast<const C&>(b);
  return x.Result() == y.Result() &&
         std::vector<std::uint8_t>(x.Tokens().begin(), x.Tokens().end()) ==
             std::vector<std::uint8_t>(y.Tokens().begin(), y.Tokens().end()) &&
         x.Tokens().data() != y.Tokens().data();
}

// The array formula must stay last, because EveryClassHasItsTypeCode fetches it with back().
std::vector<Kind> Kinds() {
  return {
      {"blank", 1,
       [](XFTableFixture& f, std::uint32_t k, std::uint16_t xf) {
         return std::make_unique<TBlankCell>(k, f.xfs, xf);
       },
       [](const TCell&, const TCell&) { return true; }},
      {"integer", 3,
       [](XFTableFixture& f, std::uint32_t k, std::uint16_t xf) {
         return std::make_unique<TIntegerCell>(k, f.xfs, xf, -123456);
       },
       SameValue<TIntegerCell>},
      {"float", 4,
       [](XFTableFixture& f, std::uint32_t k, std::uint16_t xf) {
         return std::make_unique<TFloatCell>(k, f.xfs, xf, 2.5e300);
       },
       SameValue<TFloatCell>},
      {"string", 5,
       [](XFTableFixture& f, std::uint32_t k, std::uint16_t xf) {
         // Entry has already counted one use and the cell takes that one over, so no AddRef is
         // needed here.
         return std::make_unique<TStringCell>(k, f.xfs, xf, f.Entry(u"text"));
       },
       [](const TCell& a, const TCell& b) {
         return &dynamic_cast<const TStringCell&>(a).Entry() ==
                &dynamic_cast<const TStringCell&>(b).Entry();
       }},
      {"boolean", 6,
       [](XFTableFixture& f, std::uint32_t k, std::uint16_t xf) {
         return std::make_unique<TBooleanCell>(k, f.xfs, xf, true);
       },
       SameValue<TBooleanCell>},
      {"error", 7,
       [](XFTableFixture& f, std::uint32_t k, std::uint16_t xf) {
         return std::make_unique<TErrorCell>(k, f.xfs, xf, TCellError::ceDiv0);
       },
       SameValue<TErrorCell>},
      {"number formula", 8,
       [](XFTableFixture& f, std::uint32_t k, std::uint16_t xf) {
         auto c = std::make_unique<TNumberFormulaCell>(k, f.xfs, xf, kTokens);
         // The constructor takes the tokens but no result, so the result is set afterwards. It
         // differs from zero so that a clone falling back to zero would be noticed.
         c->SetResult(1.5);
         return c;
       },
       SameFormula<TNumberFormulaCell>},
      {"string formula", 9,
       [](XFTableFixture& f, std::uint32_t k, std::uint16_t xf) {
         auto c = std::make_unique<TStringFormulaCell>(k, f.xfs, xf, kTokens);
         c->SetResult(u"结果");
         return c;
       },
       SameFormula<TStringFormulaCell>},
      {"boolean formula", 10,
       [](XFTableFixture& f, std::uint32_t k, std::uint16_t xf) {
         auto c = std::make_unique<TBooleanFormulaCell>(k, f.xfs, xf, kTokens);
         c->SetResult(true);
         return c;
       },
       SameFormula<TBooleanFormulaCell>},
      {"error formula", 11,
       [](XFTableFixture& f, std::uint32_t k, std::uint16_t xf) {
         auto c = std::make_unique<TErrorFormulaCell>(k, f.xfs, xf, kTokens);
         c->SetResult(TCellError::ceNA);
         return c;
       },
       SameFormula<TErrorFormulaCell>},
      {"array formula", 12,
       [](XFTableFixture& f, std::uint32_t k, std::uint16_t xf) {
         auto c = std::make_unique<TArrayFormulaCell>(k, f.xfs, xf, kTokens, kArray);
         c->SetResult(-4);
         return c;
       },
       [](const TCell& a, const TCell& b) {
         const auto& x = dynamic_cast<const TArrayFormulaCell&>(a);
         const auto& y = dynamic_cast<const TArrayFormulaCell&>(b);
         return SameFormula<TArrayFormulaCell>(a, b) &&
                std::vector<std::uint8_t>(x.ArrayData().begin(), x.ArrayData().end()) == kArray &&
                std::vector<std::uint8_t>(y.ArrayData().begin(), y.ArrayData().end()) == kArray &&
                x.ArrayData().data() != y.ArrayData().data();
       }},
  };
}

TEST(Cell, KeyIsRowTimes256PlusColumn) {
  XFTableFixture f;
  struct Case {
    int col, row;
    std::uint32_t key;
  };
  // The grid's last cell gives 65535 * 256 + 255 = 0xFFFFFF, and column 3 of row 2 gives 2 * 256 +
  // 3 = 515. Reading Col and Row back checks the split in the other direction.
  for (const Case& c : std::vector<Case>{{255, 65535, 0xFFFFFF}, {0, 1, 256}, {3, 2, 515}}) {
    TBlankCell cell(CheckedCellKey(c.col, c.row), f.xfs, 15);
    EXPECT_EQ(cell.Key(), c.key);
    EXPECT_EQ(cell.Col(), c.col);
    EXPECT_EQ(cell.Row(), c.row);
  }
}

TEST(Cell, EveryClassHasItsTypeCode) {
  XFTableFixture f;
  for (const Kind& k : Kinds()) {
    auto cell = k.make(f, 0, 15);
    EXPECT_EQ(cell->CellType(), k.code) << k.name;
    EXPECT_NE(cell->CellType(), 0) << k.name;
    EXPECT_NE(cell->CellType(), 2) << k.name;
  }
  auto array = Kinds().back().make(f, 0, 15);
  // An array formula holds a numeric result here, yet a cast to TNumberFormulaCell must miss it;
  // code that wants formulas of either sort has to go through TFormulaCell.
  EXPECT_EQ(dynamic_cast<TNumberFormulaCell*>(array.get()), nullptr);
  EXPECT_NE(dynamic_cast<TFormulaCell*>(array.get()), nullptr);
}

TEST(Cell, CloneCopiesKeyFormatAndValueWithItsOwnUse) {
  for (const Kind& k : Kinds()) {
    XFTableFixture f;
    const int user = f.AddUserXF();
    auto cell = k.make(f, CheckedCellKey(9, 700), static_cast<std::uint16_t>(user));
    EXPECT_EQ(f.Uses(user), 1) << k.name;
    {
      // The inner scope ends the copy's life while the original lives on, so the record's uses go
      // 1, 2, 1.
      std::unique_ptr<TCell> copy = cell->Clone();
      EXPECT_NE(copy.get(), cell.get()) << k.name;
      EXPECT_EQ(copy->CellType(), k.code) << k.name;
      EXPECT_EQ(copy->Key(), cell->Key()) << k.name;
      EXPECT_EQ(&copy->XF(), &cell->XF()) << k.name;
      EXPECT_TRUE(k.same(*cell, *copy)) << k.name;
      EXPECT_EQ(f.Uses(user), 2) << k.name;
    }
    EXPECT_EQ(f.Uses(user), 1) << k.name << ": the copy gave its use back";
    cell.reset();
    EXPECT_EQ(f.xfs.Count(), 21) << k.name << ": the last use deleted the record";
  }
}

TEST(Cell, CellOnADefaultRecordLeavesTheTableAlone) {
  XFTableFixture f;
  // One fixture serves the whole loop: record 15 loses its cells again and again and must stay in
  // the table, where a user record would be deleted with its last use.
  for (const Kind& k : Kinds()) {
    auto cell = k.make(f, 1, 15);
    auto copy = cell->Clone();
    copy.reset();
    cell.reset();
    EXPECT_EQ(f.xfs.Count(), 21) << k.name;
  }
}

TEST(Cell, IndexPastTheTableGivesXF15) {
  XFTableFixture f;
  TIntegerCell cell(0, f.xfs, 30, 1);
  EXPECT_EQ(cell.XFIndex(), 15);
}

TEST(Cell, StringCellsCountTheirUsesOfTheEntry) {
  XFTableFixture f;
  TSSTEntry& entry = f.Entry(u"abc");
  EXPECT_EQ(f.EntryUses(entry), 1);
  auto cell = std::make_unique<TStringCell>(5, f.xfs, 15, entry);
  EXPECT_EQ(f.EntryUses(entry), 1) << "the caller counted the cell's use";
  auto copy = cell->Clone();
  EXPECT_EQ(&dynamic_cast<TStringCell&>(*copy).Entry(), &entry);
  EXPECT_EQ(f.EntryUses(entry), 2);
  copy.reset();
  EXPECT_EQ(f.EntryUses(entry), 1);
  cell.reset();
  EXPECT_EQ(f.EntryUses(entry), 0) << "a text no cell shows any more can be left out";

  TSSTEntry& other = f.Entry(u"def");
  // 0x1000000 is one past the last key. The entry's use was counted before the constructor ran,
  // and the cell's own destructor does not run for an object whose constructor threw, so the
  // constructor has to give the use back itself.
  EXPECT_THROW(TStringCell(0x1000000, f.xfs, 15, other), Exception);
  EXPECT_EQ(f.EntryUses(other), 0) << "a refused cell gives the use back";
}

TEST(Cell, FormulaOwnsExactCopiesOfItsBytes) {
  XFTableFixture f;
  std::vector<std::uint8_t> tokens = kTokens;
  TNumberFormulaCell cell(0, f.xfs, 15, tokens);
  // Changing the caller's buffer after construction shows that the cell holds its own bytes and
  // does not point into the vector.
  tokens[0] = 0xFF;
  EXPECT_EQ(cell.TokensLength(), 3u);
  EXPECT_EQ(cell.Tokens()[0], 0x1E);

  TBooleanFormulaCell empty(0, f.xfs, 15, {});
  EXPECT_EQ(empty.TokensLength(), 0u);
  EXPECT_TRUE(empty.Tokens().empty());
  EXPECT_TRUE(empty.Clone()->CellType() == 10);

  TArrayFormulaCell array(0, f.xfs, 15, {}, kArray);
  EXPECT_EQ(array.TokensLength(), 0u);
  EXPECT_EQ(array.ArrayLength(), kArray.size());
}

TEST(Cell, RefusesAKeyOutsideTheSheetBeforeCountingAUse) {
  XFTableFixture f;
  const int user = f.AddUserXF();
  const auto xf = static_cast<std::uint16_t>(user);
  EXPECT_THROW(TBlankCell(0x1000000, f.xfs, xf), Exception);
  EXPECT_THROW(TNumberFormulaCell(0xFFFFFFFF, f.xfs, xf, kTokens), Exception);
  EXPECT_THROW(TArrayFormulaCell(0x1000000, f.xfs, xf, kTokens, kArray), Exception);
  // Had a constructor counted a use and then given it back, that would have been the record's last
  // use and the count would read 21. Staying at 22 shows the key is checked first.
  EXPECT_EQ(f.xfs.Count(), 22) << "the record was neither counted nor given back";
  EXPECT_EQ(f.Uses(user), 0);
}

}  // namespace
}  // namespace xls
