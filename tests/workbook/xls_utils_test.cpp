/*
 * Pins down the helpers that the workbook code shares for cell references, string forms, error
 * codes, RK numbers, colours, hex and letter case. Most tests feed a table of inputs and compare
 * exact results, with malformed input expected to return false or throw. The RK tests also run
 * encoder and decoder against each other and compare bits. The working palette and the system code
 * page are shared state, so the tests that change them put the defaults back before they end.
 */
#include "workbook/XLSUtils2.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <random>

#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSResourceStrings2.h"

namespace xls {
namespace {

// Copies the list into one vector per thread and returns a view of it. The next call on that
// thread overwrites the bytes, so two results must not be in use at once.
std::span<const std::uint8_t> Bytes(std::initializer_list<std::uint8_t> b) {
  static thread_local std::vector<std::uint8_t> keep;
  keep.assign(b);
  return keep;
}

TEST(HashBuffer, RotatesAndXorsEachByte) {
  // The hash starts at 0, and for each byte rotates 16 bits left by 5, then xors. For "abc":
  // 0x0061, then 0x0C20 ^ 0x62 = 0x0C42, then 0x8841 ^ 0x63 = 0x8822; the final 1 in 0x8841 is the
  // bit that wrapped round.
  EXPECT_EQ(HashBuffer("abc", 3), 0x8822);
  EXPECT_EQ(HashBuffer("", 0), 0);
  EXPECT_EQ(HashBuffer("a", 1), 0x61);
  // Bytes 0x61 then 0x62: (0x61 rol 5) ^ 0x62.
  EXPECT_EQ(HashBuffer("ab", 2), ((0x61 << 5) & 0xFFFF) ^ 0x62);
}

TEST(CharPos, IsOneBasedAndMinusOneWhenAbsent) {
  EXPECT_EQ(CharPos(':', "A1:B2"), 3);
  EXPECT_EQ(CharPos(':', "A1"), -1);
  EXPECT_EQ(CharPos(':', ""), -1);
  EXPECT_EQ(WideCharPos(u'中', u"a中b中"), 2);
  EXPECT_EQ(WideCharPos(u'x', u""), -1);
}

TEST(MakeCellKey, MasksTheColumnButNotTheRow) {
  EXPECT_EQ(MakeCellKey(0, 0), 0);
  EXPECT_EQ(MakeCellKey(3, 2), 2 * 256 + 3);
  // The key is row * 256 plus the low byte of the column. Column 261 is cut to 5, so the result
  // equals the key of column 5 in row 1.
  EXPECT_EQ(MakeCellKey(256 + 5, 1), 256 + 5);
  EXPECT_EQ(MakeCellKey(255, 65535), 65535 * 256 + 255);
  EXPECT_EQ(MakeCellKey(0, 70000), 70000 * 256);
}

TEST(ColRowToRefStr, WritesColumnLettersAndRows) {
  struct Case {
    int col, row;
    bool absCol, absRow;
    const char* text;
  } cases[] = {
      {0, 0, false, false, "A1"},   {25, 0, false, false, "Z1"},
      {26, 0, false, false, "AA1"}, {51, 0, false, false, "AZ1"},
      {52, 0, false, false, "BA1"}, {255, 65535, false, false, "IV65536"},
      {3, 6, true, true, "$D$7"},   {3, 6, false, true, "D$7"},
      {3, 6, true, false, "$D7"},
  };
  // Letters have no zero digit, so AA follows Z. Column 255 is 9 * 26 + 21, which gives I, the
  // ninth letter, and then V, at index 21 from A.
  for (const Case& c : cases) {
    EXPECT_EQ(ColRowToRefStr(c.col, c.row, c.absCol, c.absRow), c.text) << c.text;
  }
  EXPECT_EQ(AreaToRefStr(0, 0, 2, 9, true, true, false, false), "$A$1:C10");
}

TEST(RefStrToColRow, ParsesValidTexts) {
  struct Case {
    const char* text;
    int col, row;
    bool absCol, absRow;
  } cases[] = {
      {"$A$1", 0, 0, true, true},
      {"A$1", 0, 0, false, true},
      {"$A1", 0, 0, true, false},
      {"B10", 1, 9, false, false},
      {"IV65536", 255, 65535, false, false},
      {"IW1", 255, 0, false, false},
      {"IZ3", 255, 2, false, false},
      {"AA1", 26, 0, false, false},
      {"Z1", 25, 0, false, false},
  };
  // IW and IZ would be columns 256 and 259, yet they parse and come back clamped to 255. JA, in
  // the next test, is refused outright.
  for (const Case& c : cases) {
    int col = -1, row = -1;
    bool absCol = false, absRow = false;
    ASSERT_TRUE(RefStrToColRow(std::string_view(c.text), col, row, absCol, absRow)) << c.text;
    EXPECT_EQ(col, c.col) << c.text;
    EXPECT_EQ(row, c.row) << c.text;
    EXPECT_EQ(absCol, c.absCol) << c.text;
    EXPECT_EQ(absRow, c.absRow) << c.text;
  }
  int col, row;
  bool ac, ar;
  ASSERT_TRUE(RefStrToColRow(std::u16string_view(u"$C$4"), col, row, ac, ar));
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 3);
}

TEST(RefStrToColRow, RefusesMalformedTextsAndRowsOutsideTheSheet) {
  const char* bad[] = {"",    "JA1", "A",      "a1",          "$1",           "A1B",
                       "AB",  "$",   "A$",     "$A$",         "ABC1",         "A 1",
                       "A-1", "A0",  "A65537", "A4294967296", "A99999999999", "1A"};
  // Rows run from 1 to 65536, so A0 and A65537 fall just outside. 4294967296 is 2 to the power 32,
  // which would wrap to 0 in a 32-bit sum. Lower-case letters are refused too.
  for (const char* text : bad) {
    int col, row;
    bool ac, ar;
    EXPECT_FALSE(RefStrToColRow(std::string_view(text), col, row, ac, ar)) << text;
  }
  int col, row;
  bool ac, ar;
  // The letter is the full-width U+FF21, so the wide overload must accept plain ASCII letters
  // alone.
  EXPECT_FALSE(RefStrToColRow(std::u16string_view(u"Ａ1"), col, row, ac, ar));
}

TEST(AreaStrToColRow, KeepsCornersAsWrittenAndNeedsBoth) {
  int c1, r1, c2, r2;
  bool a1, b1, a2, b2;
  // The corners are not sorted: B2 stays first although A1 lies above and to its left. Callers
  // that need an ordered area must order it themselves.
  ASSERT_TRUE(AreaStrToColRow(std::string_view("B2:A1"), c1, r1, c2, r2, a1, b1, a2, b2));
  EXPECT_EQ(c1, 1);
  EXPECT_EQ(r1, 1);
  EXPECT_EQ(c2, 0);
  EXPECT_EQ(r2, 0);
  ASSERT_TRUE(
      AreaStrToColRow(std::u16string_view(u"$A$1:IV$65536"), c1, r1, c2, r2, a1, b1, a2, b2));
  EXPECT_TRUE(a1 && b1 && !a2 && b2);
  EXPECT_EQ(c2, 255);
  EXPECT_EQ(r2, 65535);
  for (const char* text : {"A1:", ":A1", "A1", "A1:B", "A1:B2:C3"}) {
    EXPECT_FALSE(AreaStrToColRow(std::string_view(text), c1, r1, c2, r2, a1, b1, a2, b2)) << text;
  }
}

TEST(ExcelStrings, RecordFormLengthAndConstruction) {
  EXPECT_EQ(ExcelStrLength(""), 0);
  EXPECT_EQ(ExcelStrLength(std::string("\0abc", 4)), 3);
  EXPECT_EQ(ExcelStrLength(std::string("\1a\0b\0", 5)), 2);
  // The first byte selects the width, 0 for one byte and 1 for two. Three bytes after it make one
  // whole character, and the odd byte is not counted.
  EXPECT_EQ(ExcelStrLength(std::string("\1a\0b", 4)), 1);

  EXPECT_EQ(MakeExcelStr(Bytes({0, 'a', 'b', 'c', 'd'}), 3), std::string("\0abc", 4));
  // A flag byte of 5 is taken as two-byte text and written back as 1. Two such characters need 1 +
  // 4 bytes, which is why the four-byte input below throws.
  EXPECT_EQ(MakeExcelStr(Bytes({5, 'a', 0, 'b', 0}), 2), std::string("\1a\0b\0", 5));
  EXPECT_THROW(MakeExcelStr(Bytes({1, 'a', 0, 'b'}), 2), Exception);
  EXPECT_THROW(MakeExcelStr(Bytes({}), 0), Exception);
}

TEST(ExcelStrings, EightBitRecordFormUsesTheSystemCodePage) {
  ASSERT_EQ(SystemCodePage(), 936);
  // The literal is split because a hex escape takes in every hex digit after it, so "\xD0a" would
  // be read as one escape. In code page 936 the pair D6 D0 is a single character.
  EXPECT_EQ(ExcelStrToWideString(std::string("\0\xD6\xD0"
                                             "a",
                                             4)),
            u"中a");
  EXPECT_EQ(ExcelStrToWideString(std::string("\1\x2D\x4E\x41\x00", 5)), u"中A");
  EXPECT_EQ(ExcelStrToWideString(std::string("\1", 1)), u"");
  // The last byte has no partner to form a UTF-16 unit, so it is dropped without an error.
  EXPECT_EQ(ExcelStrToWideString(std::string("\1A\0B", 4)), u"A");
  EXPECT_EQ(ExcelStrToWideString(""), u"");
  try {
    ExcelStrToWideString(std::string("\2ab", 3));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Bad excel string id.");
  }
}

TEST(ExcelStrings, BiffBodyWidensOneByteCharactersAsLatin1) {
  EXPECT_EQ(ExcelBytesToWideString(Bytes({0, 0xE9, 'x'}), 2), u"\u00E9x");
  // Here 7 counts as one-byte text, unlike the 5 that MakeExcelStr takes as two-byte. Each byte
  // widens to the same code point whatever the system code page is, so D6 D0 gives two characters.
  EXPECT_EQ(ExcelBytesToWideString(Bytes({7, 0xD6, 0xD0}), 2), u"\u00D6\u00D0");
  EXPECT_EQ(ExcelBytesToWideString(Bytes({1, 0x2D, 0x4E}), 1), u"中");
  EXPECT_EQ(ExcelBytesToWideString(Bytes({}), 0), u"");
  EXPECT_EQ(ExcelBytesToWideString(Bytes({}), -3), u"");
  EXPECT_THROW(ExcelBytesToWideString(Bytes({1, 0x2D, 0x4E, 0x41}), 2), Exception);
  EXPECT_THROW(ExcelBytesToWideString(Bytes({0, 'a'}), 2), Exception);

  const std::vector<std::uint8_t> bytes = WideStringToExcelBytes(u"A中");
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 0x41, 0, 0x2D, 0x4E}));
  EXPECT_EQ(ExcelBytesToWideString(bytes, 2), u"A中");
  // Empty text still produces the flag byte.
  EXPECT_EQ(WideStringToExcelBytes(u""), std::vector<std::uint8_t>{1});
}

TEST(ExcelStrings, NullTerminatedUtf16) {
  EXPECT_EQ(BytesToWideString(Bytes({'a', 0, 'b', 0, 0, 0}), 6), u"ab");
  EXPECT_EQ(BytesToWideString(Bytes({0, 0}), 2), u"");
  EXPECT_EQ(BytesToWideString(Bytes({}), 0), u"");
  // The count is in bytes, and a lone byte forms no unit, so the result is empty. A count beyond
  // the data throws instead.
  EXPECT_EQ(BytesToWideString(Bytes({'a'}), 1), u"");
  EXPECT_THROW(BytesToWideString(Bytes({'a', 0}), 4), Exception);
}

TEST(ErrorCodes, MapBothWays) {
  struct Case {
    std::uint8_t code;
    TCellError error;
    const char16_t* text;
  } cases[] = {
      {0x00, TCellError::ceNull, u"#NULL!"},   {0x07, TCellError::ceDiv0, u"#DIV/0!"},
      {0x0F, TCellError::ceValue, u"#VALUE!"}, {0x17, TCellError::ceRef, u"#REF!"},
      {0x1D, TCellError::ceName, u"#NAME?"},   {0x24, TCellError::ceNum, u"#NUM!"},
      {0x2A, TCellError::ceNA, u"#N/A"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorCodeToCellError(c.code), c.error);
    EXPECT_EQ(ErrorCodeToText(c.code), c.text);
    EXPECT_EQ(CellErrorToErrorCode(c.error), c.code);
  }
  EXPECT_EQ(ErrorCodeToText(1), u"#???");
  EXPECT_EQ(ErrorCodeToText(0xFF), u"#???");
  EXPECT_EQ(ErrorCodeToCellError(1), TCellError::ceNone);
  // 42 is 0x2A, the #N/A code. An unknown code such as 1 therefore becomes ceNone and returns as
  // 42, losing its value; the test below covers the mapping that keeps it.
  EXPECT_EQ(CellErrorToErrorCode(TCellError::ceNone), 42);
  EXPECT_EQ(CellErrorToErrorCode(static_cast<TCellError>(9)), 42);
  EXPECT_EQ(ErrorTexts[0], u"[int] No error value");
}

// A cell read from a file keeps a code no error of the format names, and
// gives it back; the seven known codes map as above.
TEST(ErrorCodes, ACodeReadIsKeptWhateverItIs) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  for (int code = 0; code < 256; ++code) {
    const auto c = static_cast<std::uint8_t>(code);
    const TCellError kept = ErrorCodeToCellErrorKept(c);
    EXPECT_EQ(CellErrorToErrorCode(kept), c) << code;
    if (ErrorCodeToCellError(c) != TCellError::ceNone) {
      EXPECT_EQ(kept, ErrorCodeToCellError(c)) << code;
    } else {
      // An unknown code travels inside the enum value as an offset from kKeptErrorCode, so code 1
      // becomes kKeptErrorCode + 1.
      EXPECT_EQ(static_cast<std::uint16_t>(kept), kKeptErrorCode + code) << code;
    }
  }
}

TEST(DecodeRK, FollowsTheRkForms) {
  struct Case {
    std::uint32_t rk;
    double value;
  } cases[] = {
      {0x3FF00000, 1.0},          {0x3FF00001, 0.01},
      {0x00000192, 100.0},        {0x00000193, 1.0},
      {0xFFFFFFFE, -1.0},         {0x00000002, 0.0},
      {0x80000002, -536870912.0}, {0x7FFFFFFE, 536870911.0},
      {0xC0000000, -2.0},         {0x3FF00003, 0x3FF00000 / 4 / 100.0},
  };
  // Bit 1 marks a signed integer in the upper 30 bits, and bit 0 a division by 100. 0x192 is 100 *
  // 4 + 2, giving 100, and 0x193 gives 100 / 100 = 1. With bit 1 clear, the upper 30 bits are the
  // top of a double.
  for (const Case& c : cases) EXPECT_EQ(DecodeRK(c.rk), c.value) << std::hex << c.rk;
  // The two low bits are cleared before the float form is taken.
  EXPECT_EQ(DecodeRK(0x3FF00000), DecodeRK(0x3FF00000 | 0));
  EXPECT_EQ(DecodeRK(0x00000003), 0.0);
}

TEST(DoubleToRK, EncodesTheFirstExactForm) {
  struct Case {
    double value;
    std::uint32_t rk;
  } cases[] = {
      {1.0, 0x3FF00000},
      {100.0, 0x40590000},
      {123456.0, 0x40FE2400},
      {-7.0, 0xC01C0000},
      {0.0, 0},
      {-536870912.0, 0xC1C00000},
      {536870911.0, 0x7FFFFFFE},
      {123456789.0, 123456789u * 4 + 2},
      {-123456789.0, static_cast<std::uint32_t>(-123456789 * 4 + 2)},
      {0.7, 0x40518001},
      {1.23, 0x405EC001},
      {-0.05, 0xC0140001},
      {123456.78, 12345678u * 4 + 3},
  };
  // The plain float form wins when it is exact, so -536870912.0 takes it although it also fits the
  // integer form. 536870911.0 needs 29 significant bits, more than the 19 a float form holds, and
  // becomes an integer. 0.7 is stored as 70.0 with bit 0 set, ahead of the integer 70 over 100.
  for (const Case& c : cases) {
    std::uint32_t rk = 0;
    ASSERT_TRUE(DoubleToRK(c.value, rk)) << c.value;
    EXPECT_EQ(rk, c.rk) << c.value;
  }
}

TEST(DoubleToRK, RefusesFormsThatDoNotDecodeToTheSameBits) {
  const double values[] = {0.1 * 7, 1.1 * 3,     0.1,          1.0 / 3.0,       5e-324,
                           1e300,   536870913.5, std::nan(""), 3.14159265358979};
  for (double v : values) {
    std::uint32_t rk = 0;
    if (DoubleToRK(v, rk)) {
      // Bits are compared because NaN never equals itself and because == would treat 0.0 and -0.0
      // as the same.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(DecodeRK(rk)), std::bit_cast<std::uint64_t>(v)) << v;
    }
  }
  std::uint32_t rk;
  // 0.1 * 7 gives 0.7000000000000001, a neighbour of 0.7. Encoding it as 0.7 would change the
  // value, so it must be refused.
  EXPECT_FALSE(DoubleToRK(0.1 * 7, rk));
  EXPECT_FALSE(DoubleToRK(1.1 * 3, rk));
  EXPECT_FALSE(DoubleToRK(1.0 / 3.0, rk));
}

TEST(DoubleToRK, RoundTripsBitForBitOverManyRandomDoubles) {
  std::mt19937_64 rng(20261219);
  // Divided by 100, the limits are -536870912 and 536870911, exactly the signed 30-bit range.
  std::uniform_int_distribution<std::int64_t> cents(-53687091200LL, 53687091100LL);
  int encoded = 0;
  for (int i = 0; i < 200000; ++i) {
    double v;
    switch (i % 5) {
      case 0:
        v = std::bit_cast<double>(rng());
        break;  // any bit pattern
      case 1:
        // The division is done on integers before the cast, so the fraction is gone and the value
        // is whole.
        v = static_cast<double>(cents(rng) / 100);  // whole numbers
        break;
      case 2:
        v = static_cast<double>(cents(rng) % 10000000) / 100.0;  // two decimals
        break;
      case 3:
        v = std::nextafter(static_cast<double>(cents(rng) % 100000) / 100.0, 1e9);
        break;  // one ulp off
      default:
        // The mask keeps the top 30 bits, all that a float form can carry. Infinities and NaNs can
        // turn up here and must survive as well.
        v = std::bit_cast<double>(rng() & 0xFFFFFFFC00000000ULL);  // float form
    }
    std::uint32_t rk = 0;
    if (DoubleToRK(v, rk)) {
      ++encoded;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(DecodeRK(rk)), std::bit_cast<std::uint64_t>(v))
          << "value " << v << " rk " << std::hex << rk;
    } else {
      // Whole numbers in the 30-bit range and float-form values always have a form.
      const bool whole = std::floor(v) == v && v >= -536870912.0 && v <= 536870911.0;
      // A refusal is allowed for the other groups, but not for a whole number in range, whichever
      // group produced it.
      ASSERT_FALSE(whole) << v;
      ASSERT_NE(i % 5, 4) << v;
    }
  }
  // Each group has 40000 values, and the whole-number and float-form groups must encode in full,
  // making 80000. The rest must add over 20000, so an encoder that refuses decimals fails.
  EXPECT_GT(encoded, 100000);
  // Every two-decimal value whose hundredfold is whole survives.
  int twoDecimals = 0;
  for (int k = -100000; k <= 100000; k += 7) {
    const double v = k / 100.0;
    // Rounding can leave the product just off k, as 0.07 * 100 gives 7.000000000000001. Such
    // values are skipped because they may have no exact form.
    if (v * 100.0 != static_cast<double>(k)) continue;
    ++twoDecimals;
    std::uint32_t rk = 0;
    ASSERT_TRUE(DoubleToRK(v, rk)) << v;
    ASSERT_EQ(DecodeRK(rk), v);
  }
  // The loop visits 28572 values, so this keeps the test from passing with nearly all of them
  // skipped.
  EXPECT_GT(twoDecimals, 20000);
}

TEST(Palette, DefaultEntriesAreRedLowest) {
  ASSERT_EQ(DefaultPalette.size(), 65u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(DefaultPalette[i], 0u) << i;
  struct Case {
    TExcelColor index;
    std::uint32_t value;
  } cases[] = {
      {TExcelColor::xcBlack, 0x000000},       {TExcelColor::xcWhite, 0xFFFFFF},
      {TExcelColor::xcRed, 0x0000FF},         {TExcelColor::xcBrightGreen, 0x00FF00},
      {TExcelColor::xcBlue, 0xFF0000},        {TExcelColor::xcDarkRed, 0x000080},
      {TExcelColor::xcGray25, 0xC0C0C0},      {TExcelColor::xc24, 0xFF9999},
      {TExcelColor::xc25, 0x663399},          {TExcelColor::xc30, 0xCC6600},
      {TExcelColor::xcSky, 0xFFCC00},         {TExcelColor::xcGold, 0x00CCFF},
      {TExcelColor::xcLightOrange, 0x0099FF}, {TExcelColor::xcDarkGreenGray, 0x663300},
      {TExcelColor::xcBrown, 0x003399},       {TExcelColor::xcGray80, 0x333333},
      {TExcelColor::xcAutomatic, 0xFFFFFF},
  };
  // Red sits in the low byte and blue in the third: gold, 0x00CCFF, is red FF, green CC, blue 00.
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultPalette[static_cast<std::size_t>(c.index)], c.value)
        << static_cast<int>(c.index);
  }
}

TEST(Palette, WorkingPaletteIsSharedAndReset) {
  ResetWorkbookPalette();
  EXPECT_EQ(PaletteColor(TExcelColor::xcRed), 0x0000FFu);
  // Entry 10 is xcRed. The write must show through both lookups yet leave DefaultPalette
  // untouched.
  WorkbookPalette()[10] = 0x123456;
  EXPECT_EQ(PaletteColor(TExcelColor::xcRed), 0x123456u);
  EXPECT_EQ(ColorIndexToRGB(TExcelColor::xcRed), 0x123456u);
  EXPECT_EQ(DefaultPalette[10], 0x0000FFu);
  ResetWorkbookPalette();
  EXPECT_EQ(PaletteColor(TExcelColor::xcRed), 0x0000FFu);
  // An index past the table gives white instead of reading beyond its end.
  EXPECT_EQ(PaletteColor(static_cast<TExcelColor>(200)), 0xFFFFFFu);

  EXPECT_EQ(ValidColorIndex(0), TExcelColor::xc0);
  EXPECT_EQ(ValidColorIndex(10), TExcelColor::xcRed);
  EXPECT_EQ(ValidColorIndex(64), TExcelColor::xcAutomatic);
  // 64 is the last entry, and larger indexes fold into it.
  EXPECT_EQ(ValidColorIndex(65), TExcelColor::xcAutomatic);
  EXPECT_EQ(ValidColorIndex(0x7FFF), TExcelColor::xcAutomatic);
}

TEST(ClipArea, ClipsToTheSheetOrRefuses) {
  struct Case {
    int in[4];
    bool result;
    int out[4];
  } cases[] = {
      {{-5, -5, 300, 70000}, true, {0, 0, 255, 65535}},
      {{256, 0, 300, 10}, false, {256, 0, 300, 10}},
      {{0, 65536, 3, 70000}, false, {0, 65536, 3, 70000}},
      {{0, 0, -1, 5}, false, {0, 0, -1, 5}},
      {{0, 0, 5, -1}, false, {0, 0, 5, -1}},
      {{3, 4, 1, 2}, true, {3, 4, 1, 2}},
      {{255, 65535, 255, 65535}, true, {255, 65535, 255, 65535}},
  };
  // An area wholly off the sheet is refused with its coordinates unchanged. A partial overlap is
  // cut to the limits, so 300 becomes 255. Reversed corners such as 3, 4, 1, 2 pass and are not
  // swapped.
  for (const Case& c : cases) {
    int a = c.in[0], b = c.in[1], d = c.in[2], e = c.in[3];
    EXPECT_EQ(ClipArea(a, b, d, e), c.result);
    EXPECT_EQ(a, c.out[0]);
    EXPECT_EQ(b, c.out[1]);
    EXPECT_EQ(d, c.out[2]);
    EXPECT_EQ(e, c.out[3]);
  }
}

TEST(Hex, ParsesPairsAndRefusesGarbage) {
  EXPECT_EQ(HexToByte(std::string_view("00")), 0x00);
  EXPECT_EQ(HexToByte(std::string_view("7F")), 0x7F);
  EXPECT_EQ(HexToByte(std::u16string_view(u"FF")), 0xFF);
  EXPECT_EQ(HexToByte(std::string_view("a9")), 0xA9);
  // The seventh digit has no partner and is ignored, whereas HexToByte insists on exactly two
  // digits.
  EXPECT_EQ(HexStrToBytes(std::string_view("0102ABc")), (std::vector<std::uint8_t>{1, 2, 0xAB}));
  EXPECT_EQ(HexStrToBytes(std::u16string_view(u"")), std::vector<std::uint8_t>{});
  for (const char* bad : {"", "1", "123"}) {
    try {
      HexToByte(std::string_view(bad));
      FAIL() << bad;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Length error in hex string.");
    }
  }
  EXPECT_THROW(HexToByte(std::string_view("G0")), Exception);
  // The text splits into "01" and " 2", and the space is not a hex digit.
  EXPECT_THROW(HexStrToBytes(std::u16string_view(u"01 2")), Exception);
}

TEST(WideUpper, MapsEachUnitOnItsOwn) {
  EXPECT_EQ(WideUpper(u"sheet1"), u"SHEET1");
  EXPECT_EQ(WideUpper(u"\u00E9t\u00E9"), u"\u00C9T\u00C9");
  EXPECT_EQ(WideUpper(u"\u03B1\u0436"), u"\u0391\u0416");
  EXPECT_EQ(WideUpper(u"生产记录"), u"生产记录");
  // Its full upper case is two letters, which a unit-by-unit mapping cannot give, so it stays as
  // it is. The surrogate pair below also passes through unchanged.
  EXPECT_EQ(WideUpper(u"\u00DF"), u"\u00DF");  // no single-unit upper case
  EXPECT_EQ(WideUpper(u"\xD83D\xDE00"), u"\xD83D\xDE00");
  EXPECT_EQ(WideLower(u"ARIAL \u00C9"), u"arial \u00E9");
}

TEST(ResourceStrings, KeepTheirIdsAndTexts) {
  EXPECT_STREQ(ResourceString(65255), "Invalid BOF size");
  EXPECT_STREQ(ResourceString(65256), "Format string more than 255 characthers");
  EXPECT_STREQ(ResourceString(65257), "There is allready an area named");
  EXPECT_STREQ(ResourceString(65258), "Invalid name. Must be at least 3 characters");
  EXPECT_STREQ(ResourceString(65259), "Invalid error value in cell %d:%d");
  EXPECT_STREQ(ResourceString(65260), "Invalid Formula cell type");
  EXPECT_STREQ(ResourceString(65261), "File is not a Excel Workbook");
  // One past the last id gives a null pointer, so a caller must test the result before using an id
  // that may be unknown.
  EXPECT_EQ(ResourceString(65262), nullptr);
}

TEST(SystemCodePage, DefaultsToGbkAndCanChange) {
  EXPECT_EQ(SystemCodePage(), 936);
  EXPECT_EQ(WideToSystem(u"中"), "\xD6\xD0");
  // The setting outlives this test, and others assert 936, so it is put back below. The checks
  // between are EXPECT, not ASSERT, so a failure still reaches that line.
  SetSystemCodePage(kCodePageLatin1);
  EXPECT_EQ(SystemToWide("\xE9"), u"\u00E9");
  EXPECT_EQ(ExcelStrToWideString(std::string("\0\xE9", 2)), u"\u00E9");
  SetSystemCodePage(kCodePageGbk);
  EXPECT_EQ(SystemToWide("\xD6\xD0"), u"中");
}

}  // namespace
}  // namespace xls
