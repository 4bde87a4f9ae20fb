/*
 * Checks the text pieces formulas are built from: numbers in both directions, cell addresses and
 * sheet prefixes. Each test runs a table of inputs against exact texts, mostly at the borders
 * where the form changes. The decimal separator is an argument, so number text and number parsing
 * must be given the same one to agree.
 */
#include "formula/FormulaText2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "workbook/CodePage.h"

namespace xls {
namespace {

std::string Utf8(const std::u16string& s) { return Utf16ToUtf8(s); }

// Values are rounded to 15 digits first, so 999999999999999.9 becomes 1000000000000000. The
// positional form is kept up to 20 characters: 5e19 has 20 digits and stays, 1e20 would need 21
// and turns to E. Likewise 1e-18 fits with its leading 0. while 1e-19 does not. The exponent has
// at least two digits, as in E-05.
TEST(FormulaNumberText, ShowsFifteenDigitsPositionalUpToTwentyCharacters) {
  struct Case {
    double value;
    const char* text;
  };
  // As spreadsheets show numbers in formulas.
  const Case cases[] = {
      {0, "0"},
      {1.5, "1.5"},
      {70000, "70000"},
      {0.1, "0.1"},
      {-2.25, "-2.25"},
      {1e20, "1E+20"},
      {1e21, "1E+21"},
      {1.5e20, "1.5E+20"},
      {5e19, "50000000000000000000"},
      {12345678901234567890.0, "12345678901234600000"},
      {1234567890123456.0, "1234567890123460"},
      {1.0 / 3, "0.333333333333333"},
      {3.14159265358979, "3.14159265358979"},
      {1e-18, "0.000000000000000001"},
      {1e-19, "1E-19"},
      {1e-5, "0.00001"},
      {1.23456789e-8, "0.0000000123456789"},
      {1.23456789012345e-5, "1.23456789012345E-05"},
      {2.5e-300, "2.5E-300"},
      {1e300, "1E+300"},
      {99999999999999.9, "99999999999999.9"},
      {999999999999999.9, "1000000000000000"},
      {INFINITY, "#NUM!"},
      {NAN, "#NUM!"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(FormulaNumberText(c.value, u'.')), c.text) << c.text;
  EXPECT_EQ(Utf8(FormulaNumberText(0.5, u',')), "0,5");
  EXPECT_EQ(Utf8(FormulaNumberText(1.5e-20, u',')), "1,5E-20");
}

TEST(ParseFormulaNumber, TakesDigitsAPointAndASignedExponentOnly) {
  struct Case {
    std::u16string_view text;
    bool ok;
    double value;
  };
  // A sign in front is refused, as is anything left over after the number, even a space. 1E400 is
  // beyond the range of a double and fails instead of giving infinity.
  const Case cases[] = {
      {u"1", true, 1},       {u"1.5", true, 1.5},    {u".5", true, 0.5},   {u"1.", true, 1},
      {u"1E-5", true, 1e-5}, {u"1e+20", true, 1e20}, {u"2E3", true, 2000}, {u"", false, 0},
      {u".", false, 0},      {u"1E", false, 0},      {u"1E+", false, 0},   {u"1.2.3", false, 0},
      {u"-1", false, 0},     {u"+1", false, 0},      {u"inf", false, 0},   {u"nan", false, 0},
      {u"0x10", false, 0},   {u"1 ", false, 0},      {u"1E400", false, 0}, {u"1,5", false, 0},
  };
  for (const Case& c : cases) {
    double value = -1;
    EXPECT_EQ(ParseFormulaNumber(c.text, u'.', value), c.ok) << Utf8(std::u16string(c.text));
    // The value is compared only on success; what a failed parse leaves in it is not fixed here.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << Utf8(std::u16string(c.text));
    }
  }
  double value = 0;
  EXPECT_TRUE(ParseFormulaNumber(u"1,5", u',', value));
  EXPECT_EQ(value, 1.5);
  // With a comma as separator, the point is no longer accepted.
  EXPECT_FALSE(ParseFormulaNumber(u"1.5", u',', value));
}

TEST(AppendCellText, WritesColumnLettersRowsAndDollars) {
  struct Case {
    int col, row;
    bool absCol, absRow;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, false, false, "A1"},   {25, 0, false, false, "Z1"},
      {26, 0, false, false, "AA1"}, {51, 9, false, false, "AZ10"},
      {52, 0, false, false, "BA1"}, {255, 65535, false, false, "IV65536"},
      {3, 6, true, true, "$D$7"},   {3, 6, false, true, "D$7"},
      {3, 6, true, false, "$D7"},   {16383, 0, false, false, "XFD1"},
  };
  for (const Case& c : cases) {
    std::u16string out;
    AppendCellText(out, c.col, c.row, c.absCol, c.absRow);
    EXPECT_EQ(Utf8(out), c.text);
  }
}

TEST(SheetPrefixText, QuotesNamesThatAreNoPlainName) {
  struct Case {
    std::u16string_view first, last;
    const char* text;
  };
  // Quotes are needed for spaces, hyphens, a leading digit, an empty name, and names that read as
  // a cell, an R1C1 reference or a Boolean. An apostrophe inside is doubled. For a range, one pair
  // of quotes encloses both names as soon as either needs it.
  const Case cases[] = {
      {u"Sheet1", u"Sheet1", "Sheet1!"},
      {u"Data_2.x", u"Data_2.x", "Data_2.x!"},
      {u"生产", u"生产", "生产!"},
      {u"My Sheet", u"My Sheet", "'My Sheet'!"},
      {u"Sheet-1", u"Sheet-1", "'Sheet-1'!"},
      {u"2019", u"2019", "'2019'!"},
      {u"O'Brien", u"O'Brien", "'O''Brien'!"},
      {u"A1", u"A1", "'A1'!"},
      {u"IV65536", u"IV65536", "'IV65536'!"},
      {u"R1C1", u"R1C1", "'R1C1'!"},
      {u"RC", u"RC", "'RC'!"},
      {u"Rates", u"Rates", "Rates!"},
      {u"TRUE", u"TRUE", "'TRUE'!"},
      {u"false", u"Sheet1", "'false:Sheet1'!"},
      {u"", u"", "''!"},
      {u"Jan", u"Mar", "Jan:Mar!"},
      {u"Jan", u"Mar 2", "'Jan:Mar 2'!"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(SheetPrefixText(c.first, c.last)), c.text);
}

}  // namespace
}  // namespace xls
