/*
 * Checks how token arrays are measured and walked without being decoded. TokenLength gives the
 * size of one token, the walker uses such sizes to step through an array, and ArrayDataLength
 * measures the data that stands behind the tokens. Three outcomes are kept apart: a clean end, an
 * unknown byte and a token cut short. The state of a walker, such as Stop and ExtraUsed, is read
 * after Next has returned false.
 */
#include "formula/FormulaTokens2.h"

#include <gtest/gtest.h>

#include <vector>

#include "formula_bytes.h"

namespace xls {
namespace {

using test::Bytes;
using test::ParseHex;

constexpr auto kBiff8 = TExcelVersion::xvExcel97;
constexpr auto kBiff5 = TExcelVersion::xvExcel50;
constexpr auto kBiff4 = TExcelVersion::xvExcel40;
constexpr auto kBiff3 = TExcelVersion::xvExcel30;

// The bytes need only reach as far as the length depends on them, so the expected length is often
// greater than the number of bytes given.
struct LengthCase {
  TExcelVersion version;
  const char* bytes;
  std::size_t length;  // 0: no token of that version
};

TEST(TokenLength, GivesEveryTokenItsLengthInEachLayout) {
  // Worked lengths: a BIFF8 string 17 03 01 has three bytes in front and 3 * 2 of text, 9 in all,
  // while BIFF5 has no option byte and gives 2 + 3 = 5. The choose token has four bytes and then n
  // + 1 offsets of two bytes, so n = 2 gives 10.
  const LengthCase cases[] = {
      {kBiff8, "03", 1},
      {kBiff8, "16", 1},
      {kBiff8, "01 00 00 00 00", 5},
      {kBiff8, "02", 5},
      {kBiff8, "17 03 00", 6},  // three one-byte characters
      {kBiff8, "17 03 01", 9},  // three UTF-16 characters
      {kBiff5, "17 03", 5},     // no option byte
      {kBiff8, "18 06", 6},
      {kBiff8, "18 0A", 6},
      {kBiff8, "18 0B", 15},
      {kBiff8, "18 99", 2},
      {kBiff5, "18 06", 0},
      {kBiff8, "19 40 00 01", 4},
      {kBiff8, "19 04 02 00", 10},  // choose with n = 2
      {kBiff3, "19 40 00 01", 4},
      {TExcelVersion::xvExcel21, "19 10 00", 3},
      {kBiff8, "1A", 11},
      {kBiff8, "1B", 5},
      {kBiff8, "1C", 2},
      {kBiff8, "1D", 2},
      {kBiff8, "1E", 3},
      {kBiff8, "1F", 9},
      {kBiff8, "20", 8},
      {kBiff8, "60", 8},
      {kBiff8, "41", 3},
      {kBiff3, "41", 2},
      {kBiff8, "42", 4},
      {kBiff3, "42", 3},
      {kBiff8, "23", 5},
      {kBiff5, "43", 15},
      {kBiff4, "43", 11},
      {kBiff8, "24", 5},
      {kBiff5, "44", 4},
      {kBiff8, "25", 9},
      {kBiff5, "65", 7},
      {kBiff8, "26", 7},
      {kBiff8, "29 05 00", 3},  // the sub-expression follows as tokens
      {kBiff8, "2A", 5},
      {kBiff8, "2B", 9},
      {kBiff8, "4C", 5},
      {kBiff5, "4C", 4},
      {kBiff8, "6D", 9},
      {kBiff8, "2E", 3},
      {kBiff8, "58", 3},
      {kBiff8, "38", 0},
      {kBiff8, "39", 7},
      {kBiff5, "59", 25},
      {kBiff8, "3A", 7},
      {kBiff5, "5A", 18},
      {kBiff8, "3B", 11},
      {kBiff5, "7B", 21},
      {kBiff8, "3C", 7},
      {kBiff8, "7D", 11},
      {kBiff8, "00", 0},
      {kBiff8, "30", 0},
      {kBiff8, "3E", 0},
      {kBiff8, "7F", 0},
      {kBiff8, "80", 0},
      {kBiff8, "FF", 0},
  };
  for (const LengthCase& c : cases) {
    const Bytes bytes = ParseHex(c.bytes);
    EXPECT_EQ(TokenLength(c.version, bytes), c.length)
        << c.bytes << " in version " << static_cast<int>(c.version);
  }
}

// Zero is reserved for unknown tokens. A cut one must report more than the bytes at hand, even
// when the count that decides its length is missing, so that a caller can tell the two apart.
TEST(TokenLength, ReportsATokenWhoseLengthIsCutShortAsLongerThanItsBytes) {
  for (const char* cut : {"17", "17 03", "19", "19 04 02", "18"}) {
    const Bytes bytes = ParseHex(cut);
    EXPECT_GT(TokenLength(kBiff8, bytes), bytes.size()) << cut;
  }
}

// Bytes 20 to 7F come in three classes, 20 apart in hex, so 44 and 64 both lead back to 24. Bytes
// below 20 and from 80 on stay unchanged.
TEST(TokenClass, MasksOperandTokensIntoTheirReferenceClass) {
  EXPECT_EQ(TokenBase(0x24), 0x24);
  EXPECT_EQ(TokenBase(0x44), 0x24);
  EXPECT_EQ(TokenBase(0x64), 0x24);
  EXPECT_EQ(TokenBase(0x7D), 0x3D);
  EXPECT_EQ(TokenBase(0x19), 0x19);
  EXPECT_EQ(TokenBase(0x80), 0x80);
}

// Runs the walker to its end, so that the caller can then ask why and where it stopped.
std::vector<std::size_t> Offsets(TTokenWalker& walker) {
  std::vector<std::size_t> offsets;
  TFormulaToken token;
  while (walker.Next(token)) offsets.push_back(token.Offset);
  return offsets;
}

TEST(TokenWalker, WalksEveryTokenAndPassesOverAChooseJumpTable) {
  // CHOOSE(1,2,3): tInt 1, choose n=2, tInt 2, skip, tInt 3, skip, tFuncVar.
  const Bytes tokens = ParseHex(
      "1E 01 00 19 04 02 00 06 00 0A 00 0E 00 1E 02 00 19 08 06 00 1E 03 00"
      " 19 08 03 00 42 03 64 00");
  TTokenWalker walker(kBiff8, tokens, tokens.size());
  // The choose token at 3 takes 10 bytes with its jump table, so the next token starts at 13. Had
  // the table been taken for tokens, the offsets after 3 would differ.
  EXPECT_EQ(Offsets(walker), (std::vector<std::size_t>{0, 3, 13, 16, 20, 23, 27}));
  EXPECT_EQ(walker.Stop(), TTokenStop::tsEnd);
}

TEST(TokenWalker, StopsAtAnUnknownByteAndAtACutToken) {
  const Bytes unknown = ParseHex("1E 01 00 30 1E 02 00");
  TTokenWalker a(kBiff8, unknown, unknown.size());
  // The walk ends at the unknown byte 30 at offset 3. The valid tInt behind it is not reported,
  // since without a length there is no telling where the next token starts.
  EXPECT_EQ(Offsets(a), std::vector<std::size_t>{0});
  EXPECT_EQ(a.Stop(), TTokenStop::tsUnknown);
  EXPECT_EQ(a.Position(), 3u);

  // The token length of the record ends inside the second tInt, although the
  // buffer goes on: the walk does not read past the token array.
  const Bytes cut = ParseHex("1E 01 00 1E 02 00 00");
  // The second tInt starts at 3 and needs bytes up to 6, but the array ends at 5.
  TTokenWalker b(kBiff8, cut, 5);
  EXPECT_EQ(Offsets(b), std::vector<std::size_t>{0});
  EXPECT_EQ(b.Stop(), TTokenStop::tsCut);
  EXPECT_EQ(b.Position(), 3u);

  // A token length past the buffer counts as the buffer.
  TTokenWalker c(kBiff8, cut, 1000);
  // Both tInt tokens are found this time, and the walk then stops at the last byte, 00, which is
  // no token.
  EXPECT_EQ(Offsets(c), (std::vector<std::size_t>{0, 3}));
  EXPECT_EQ(c.Stop(), TTokenStop::tsUnknown);
}

TEST(TokenWalker, PlacesTheDataOfArrayConstantsAndMemAreasInTokenOrder) {
  // {1} + tMemArea over one rectangle + {"ab"}: the data behind the tokens in
  // the same order.
  const Bytes tokens =
      ParseHex("60 00 00 00 00 00 00 00  26 00 00 00 00 00 00  60 00 00 00 00 00 00 00");
  const Bytes number = ParseHex("00 00 00  01 00 00 00 00 00 00 F0 3F");
  const Bytes rectangles = ParseHex("01 00  00 00 01 00 00 00 01 00");
  const Bytes text = ParseHex("00 00 00  02 02 00 00 61 62");
  const Bytes trailing = ParseHex("AA BB");
  const Bytes data = test::Join({tokens, number, rectangles, text, trailing});
  TTokenWalker walker(kBiff8, data, tokens.size());
  TFormulaToken t;
  std::vector<std::size_t> starts;
  while (walker.Next(t)) {
    // Extra points into data itself, so the pointer difference is the offset of that piece. Tokens
    // without data behind the array have an empty Extra.
    if (!t.Extra.empty()) starts.push_back(static_cast<std::size_t>(t.Extra.data() - data.data()));
  }
  const std::size_t base = tokens.size();
  // The tokens take 23 bytes and the pieces 12, 10 and 9, so they start at 23, 35 and 45. The two
  // trailing bytes belong to no token and are not in the 31 used.
  EXPECT_EQ(starts, (std::vector<std::size_t>{base, base + number.size(),
                                              base + number.size() + rectangles.size()}));
  EXPECT_EQ(walker.ExtraUsed(), number.size() + rectangles.size() + text.size());
  EXPECT_TRUE(walker.ExtraIntact());
  EXPECT_EQ(FormulaExtraLength(kBiff8, data, tokens.size()),
            number.size() + rectangles.size() + text.size());
}

TEST(TokenWalker, CountsTheRestAsArrayDataItCannotWalk) {
  const Bytes tokens = ParseHex("60 00 00 00 00 00 00 00 60 00 00 00 00 00 00 00");
  // Element type 03 has no known length, so the end of the first array cannot be found.
  const Bytes badElement = ParseHex("00 00 00 03 00 00 00 00 00 00 00 00 11 22");
  const Bytes data = test::Join({tokens, badElement});
  TTokenWalker walker(kBiff8, data, tokens.size());
  TFormulaToken t;
  ASSERT_TRUE(walker.Next(t));
  // The first token is given all 14 remaining bytes and the second none. ExtraIntact tells this
  // from data that was really walked, as the length alone does not show it.
  EXPECT_EQ(t.Extra.size(), badElement.size());
  ASSERT_TRUE(walker.Next(t));
  EXPECT_TRUE(t.Extra.empty());
  EXPECT_FALSE(walker.ExtraIntact());
  EXPECT_EQ(FormulaExtraLength(kBiff8, data, tokens.size()), badElement.size());
}

struct ArrayCase {
  TExcelVersion version;
  const char* data;
  std::size_t length;
};

TEST(ArrayDataLength, WalksEveryElementKind) {
  // BIFF8 stores the column and row counts less one, so three zero bytes mean 1 x 1, and with an
  // element of nine bytes that makes 12. A string element takes its type, a two-byte count, an
  // option byte and its text. Data that cannot be walked to its end gives 0, never a partial
  // length.
  const ArrayCase cases[] = {
      // 1 column, 1 row, a number.
      {kBiff8, "00 00 00 01 00 00 00 00 00 00 F0 3F", 12},
      // 2 x 1: an empty element and a Boolean.
      {kBiff8, "01 00 00 00 00 00 00 00 00 00 00 00 04 01 00 00 00 00 00 00 00", 21},
      // An error, then a UTF-16 string of one character.
      {kBiff8, "01 00 00 10 2A 00 00 00 00 00 00 00 02 01 00 01 41 00", 18},
      // BIFF5: the column count as it stands, an 8-bit string count.
      {kBiff5, "01 01 00 02 02 68 69", 7},
      // Cut short, an unknown element type, counts past the data.
      {kBiff8, "00 00 00 01 00 00", 0},
      {kBiff8, "00 00 00 03 00 00 00 00 00 00 00 00", 0},
      {kBiff8, "FF FF FF 01", 0},
      {kBiff8, "00 00", 0},
  };
  for (const ArrayCase& c : cases) {
    EXPECT_EQ(ArrayDataLength(c.version, ParseHex(c.data)), c.length) << c.data;
  }
}

}  // namespace
}  // namespace xls
