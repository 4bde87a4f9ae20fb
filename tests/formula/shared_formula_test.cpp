#include "formula/SharedFormula2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formula_bytes.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ConvertCase {
  const char* what;
  bool biff8;
  int col, row;
  Bytes in, out;
};

class ConvertSharedFormulaTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertSharedFormulaTest, RewritesRelativeReferencesForTheCell) {
  const ConvertCase& c = GetParam();
  Bytes tokens = c.in;
  ConvertSharedFormula(c.biff8, tokens, c.col, c.row);
  EXPECT_EQ(tokens, c.out) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertSharedFormulaTest,
    ::testing::Values(
        // B-relative times 2, shared over A1:A3: each row gets its own B.
        ConvertCase{"B*2 at A1",
                    true,
                    0,
                    0,
                    {0x4C, 0, 0, 0x01, 0xC0, 0x1E, 2, 0, 0x05},
                    {0x44, 0, 0, 0x01, 0xC0, 0x1E, 2, 0, 0x05}},
        ConvertCase{"B*2 at A2",
                    true,
                    0,
                    1,
                    {0x4C, 0, 0, 0x01, 0xC0, 0x1E, 2, 0, 0x05},
                    {0x44, 1, 0, 0x01, 0xC0, 0x1E, 2, 0, 0x05}},
        ConvertCase{"B*2 at A3",
                    true,
                    0,
                    2,
                    {0x4C, 0, 0, 0x01, 0xC0, 0x1E, 2, 0, 0x05},
                    {0x44, 2, 0, 0x01, 0xC0, 0x1E, 2, 0, 0x05}},
        // Offsets -1/-1 from C6 give B5; the class is kept (0x2C -> 0x24).
        ConvertCase{"negative offsets",
                    true,
                    2,
                    5,
                    {0x2C, 0xFF, 0xFF, 0xFF, 0xC0},
                    {0x24, 4, 0, 0x01, 0xC0}},
        // Absolute parts are taken as they stand.
        ConvertCase{
            "absolute row and column", true, 7, 9, {0x6C, 3, 0, 4, 0x00}, {0x64, 3, 0, 4, 0x00}},
        ConvertCase{"absolute row only", true, 7, 9, {0x2C, 3, 0, 1, 0x40}, {0x24, 3, 0, 8, 0x40}},
        // Offsets leading off the sheet wrap instead of spilling into the flags.
        ConvertCase{"wraps", true, 255, 65535, {0x2C, 1, 0, 1, 0xC0}, {0x24, 0, 0, 0, 0xC0}},
        // SUM over an area relative in both corners (rows 0..2 below the cell).
        ConvertCase{"tAreaN",
                    true,
                    1,
                    4,
                    {0x2D, 0, 0, 2, 0, 0xFF, 0xC0, 0xFF, 0xC0, 0x19, 0x10, 0, 0},
                    {0x25, 4, 0, 6, 0, 0, 0xC0, 0, 0xC0, 0x19, 0x10, 0, 0}},
        // Tokens around the references are walked over unchanged: a string
        // (UTF-16), a number, a function, a choose jump table; the
        // sub-expression of a tMemFunc is converted like the rest, so that no
        // relative form stays in the cell.
        ConvertCase{"walks other tokens",
                    true,
                    0,
                    3,
                    {0x17, 2,    1,    'a',  0, 'b',  0,    0x1F, 0, 0, 0, 0,   0, 0,
                     0xF0, 0x3F, 0x41, 0x3F, 0, 0x19, 0x04, 1,    0, 4, 0, 6,   0, 0x29,
                     5,    0,    0x2C, 0,    0, 0,    0xC0, 0x2C, 1, 0, 0, 0xC0},
                    {0x17, 2,    1,    'a',  0, 'b',  0,    0x1F, 0, 0, 0, 0,   0, 0,
                     0xF0, 0x3F, 0x41, 0x3F, 0, 0x19, 0x04, 1,    0, 4, 0, 6,   0, 0x29,
                     5,    0,    0x24, 3,    0, 0,    0xC0, 0x24, 4, 0, 0, 0xC0}},
        // BIFF5: flags in the row word, 14-bit signed row offset, column byte.
        ConvertCase{"BIFF5 tRefN", false, 3, 10, {0x4C, 0xFF, 0xFF, 0x01}, {0x44, 9, 0xC0, 4}},
        ConvertCase{"BIFF5 tAreaN",
                    false,
                    0,
                    2,
                    {0x2D, 0, 0xC0, 1, 0xC0, 0, 0},
                    {0x25, 2, 0xC0, 3, 0xC0, 0, 0}},
        ConvertCase{"BIFF5 short string",
                    false,
                    0,
                    0,
                    {0x17, 1, 'x', 0x2C, 0, 0x80, 0},
                    {0x17, 1, 'x', 0x24, 0, 0x80, 0}},
        // A reference cut short by the end stays as it was.
        ConvertCase{"cut token", true, 0, 1, {0x2C, 0, 0, 0}, {0x2C, 0, 0, 0}}));

TEST(ConvertSharedFormula, RaisesForATokenItCannotWalk) {
  for (std::uint8_t bad : {0x00, 0x18, 0x30, 0x38, 0x80, 0xFF}) {
    Bytes tokens{0x2C, 0, 0, 0, 0xC0, bad, 0, 0, 0, 0};
    char expected[48];
    std::snprintf(expected, sizeof expected, "Unknown ptg[%.2X] in Shared Formula", bad);
    try {
      ConvertSharedFormula(true, tokens, 0, 1);
      ADD_FAILURE() << "no error for " << int(bad);
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), expected);
    }
    // The tokens before it stay rewritten.
    EXPECT_EQ(tokens[0], 0x24);
    EXPECT_EQ(tokens[1], 1);
  }
}

TEST(ConvertSharedFormula, NeverReadsPastRandomBytes) {
  std::uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    Bytes tokens = test::RandomBytes(seed, seed % 23);
    try {
      ConvertSharedFormula(round % 2 == 0, tokens, 3, 7);
    } catch (const Exception&) {
    }
  }
}

}  // namespace
}  // namespace xls
