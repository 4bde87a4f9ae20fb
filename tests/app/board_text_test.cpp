/*
 * Checks the text conversions of BoardText.h in both directions: text to int or double, and double
 * to text in a general and a two-decimal form. The tests loop over literal cases with non-fatal
 * checks, so one wrong row does not hide the rows after it. They share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/BoardText.h"

// A leading zero does not mean octal: "0255" reads as 255.
TEST(BoardText, StrToIntReadsSignedDecimals) {
  const struct {
    const char* text;
    int value;
  } cases[] = {{"0", 0},
               {"-1", -1},
               {"+7", 7},
               {"32", 32},
               {"0255", 255},
               {"2147483647", 2147483647},
               {"-2147483648", -2147483647 - 1}};
  for (const auto& c : cases) EXPECT_EQ(StrToInt(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(BoardText, StrToIntRefusesAnythingElseWithTheConversionError) {
  // 2147483648 and -2147483649 lie one past either end of a 32-bit int, so overflow must throw
  // rather than wrap or clamp.
  for (const char* text : {"", " ", "12a", " 1", "1 ", "-", "0x10", "2147483648", "-2147483649",
                           "99999999999999999999", "1.5"}) {
    try {
      StrToInt(QString::fromLatin1(text));
      ADD_FAILURE() << "accepted '" << text << "'";
    } catch (const TConvertError& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
  // Only the exception type is checked here, not its message.
  EXPECT_THROW(StrToGbkInt("\xD5\xFD"), TConvertError);
}

// Widening a float keeps its rounding error, so a third times 100 shows 33.3333343267441. 1e15
// needs sixteen digits and switches to an exponent, as does 0.000001, while 0.00001 stays plain.
TEST(BoardText, FloatToStrGivesUpToFifteenSignificantDigits) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {25.0, "25"},
      {static_cast<double>(1.0f / 3.0f) * 100, "33.3333343267441"},
      {static_cast<double>(static_cast<float>(116.0 / 516.0)) * 100, "22.480620443821"},
      {0.0, "0"},
      {0.5, "0.5"},
      {0.1, "0.1"},
      {100.0, "100"},
      {-2.5, "-2.5"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {0.00001, "0.00001"},
      {0.000001, "1E-6"},
      {-1.25e-7, "-1.25E-7"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value).toStdString(), c.text) << c.value;
}

// A negative value that rounds to zero loses its sign: -0.001 gives "0.00".
TEST(BoardText, FormatFixed2RoundsHalfAwayFromZeroOnTheExactValue) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.5, "1.50"},     {static_cast<double>(0.0125f), "0.01"},
      {0.125, "0.13"},                     // an exact tie
      {0.0, "0.00"},     {2.675, "2.67"},  // just below the tie in binary
      {0.005, "0.01"},                     // just above it
      {1.005, "1.00"},                     // just below it
      {9.999, "10.00"},  {1234.5, "1234.50"},
      {-0.125, "-0.13"}, {-0.001, "0.00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFixed2(c.value).toStdString(), c.text) << c.value;
}

// Surrounding spaces are accepted here, though StrToInt refuses them.
TEST(BoardText, StrToFloatReadsTheBoardsOwnTexts) {
  EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1.50")), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral(" 0.13 ")), 0.13);
  EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("0")), 0.0);
  EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("1E-6")), 1e-6);
  EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("-2.5")), -2.5);
  for (const char* text : {"", "abc", "1.5x", "1,5", "nan", "inf"}) {
    EXPECT_THROW(StrToFloat(QString::fromLatin1(text)), TConvertError) << text;
  }
}
