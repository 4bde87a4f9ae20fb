/*
 * Checks the function table from both sides: ExcelFunctionById goes from id to row,
 * FindExcelFunction from name to id. An id is also the row's position in ExcelFunctions, so a row
 * put in or taken out shifts the ids after it and fails these tests.
 */
#include "formula/ExcelFunc2.h"

#include <gtest/gtest.h>

#include <string>

namespace xls {
namespace {

struct FunctionRow {
  int id;
  std::u16string_view name;
  // 255 in both flags a row. GOTO is one, and the encoder's tests expect it to be refused as an
  // invalid function name.
  int minArgs, maxArgs;
};

TEST(ExcelFunctions, RowsCarryTheirNameAndArgumentCounts) {
  const FunctionRow rows[] = {
      {0, u"COUNT", 1, 99},
      {4, u"SUM", 1, 99},
      {10, u"NA", 0, 0},
      {24, u"ABS", 1, 1},
      {31, u"MID", 3, 3},
      {53, u"GOTO", 255, 255},
      {125, u"CELL", 1, 2},
      {202, u"202", 255, 255},
      {255, u"255", 255, 255},
      {333, u"333", 255, 255},
      {355, u"OPEN.DIALOG", 1, 1},
      {379, u"RTD", 1, 99},
      {380, u"ISHYPERLINK", 1, 1},
      // Worksheet functions with their real counts, so that files using them decode.
      {204, u"USDOLLAR", 1, 2},
      {205, u"FINDB", 2, 3},
      {206, u"SEARCHB", 2, 3},
      {207, u"REPLACEB", 4, 4},
      {208, u"LEFTB", 1, 2},
      {209, u"RIGHTB", 1, 2},
      {210, u"MIDB", 3, 3},
      {211, u"LENB", 1, 1},
      {214, u"ASC", 1, 1},
      {215, u"DBCS", 1, 1},
      {244, u"INFO", 1, 1},
      {350, u"ISPMT", 4, 4},
      {351, u"DATEDIF", 3, 3},
      {352, u"DATESTRING", 1, 1},
      {353, u"NUMBERSTRING", 2, 2},
      // Macro-sheet functions stay flagged.
      {148, u"INDIRECT", 1, 2},
      {149, u"REGISTER", 255, 255},
      {257, u"EVALUATE", 255, 255},
  };
  for (const FunctionRow& row : rows) {
    const TExcelFunctions* f = ExcelFunctionById(row.id);
    // ASSERT_ stops the test here, because the next lines read through f.
    ASSERT_NE(f, nullptr) << row.id;
    EXPECT_EQ(f->Name, row.name) << row.id;
    EXPECT_EQ(f->MinArgs, row.minArgs) << row.id;
    EXPECT_EQ(f->MaxArgs, row.maxArgs) << row.id;
  }
  EXPECT_EQ(ExcelFunctionById(381), nullptr);
  EXPECT_EQ(ExcelFunctionById(-1), nullptr);
}

// Text typed in lower case must be raised before the lookup. The closing loop also proves the
// names unique, since two equal names could give back just one id.
TEST(ExcelFunctions, FindsANameExactlyAndOnlyInUpperCase) {
  EXPECT_EQ(FindExcelFunction(u"SUM"), 4);
  EXPECT_EQ(FindExcelFunction(u"sum"), -1);
  EXPECT_EQ(FindExcelFunction(u"SU"), -1);
  EXPECT_EQ(FindExcelFunction(u"ISHYPERLINK"), 380);
  // 0 is a valid id, so a failed search must be told by -1.
  EXPECT_EQ(FindExcelFunction(u"COUNT"), 0);
  EXPECT_EQ(FindExcelFunction(u"255"), 255);
  EXPECT_EQ(FindExcelFunction(u""), -1);
  // Every row is found under its own name.
  for (int id = 0; id <= kMaxFunctionId; ++id)
    EXPECT_EQ(FindExcelFunction(ExcelFunctions[static_cast<std::size_t>(id)].Name), id);
}

}  // namespace
}  // namespace xls
