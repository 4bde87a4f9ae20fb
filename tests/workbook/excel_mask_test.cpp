/*
 * Checks the number format code in two parts: the length limit, and SetMask, which compiles a mask
 * text into up to four sections of token codes, flags and counts. Most tests run a table of texts
 * through a new TExcelMask and compare the first section. The others reuse one mask object, so
 * they also show that a SetMask call replaces the result of the call before it. Masks are given as
 * GBK bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "workbook/CodePage.h"
#include "workbook/ExcelMask2.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {
namespace {

std::vector<int> Codes(const TMaskSection& s) {
  std::vector<int> out;
  for (const auto& t : s.tokens) out.push_back(static_cast<int>(t.code));
  return out;
}

// Turns the outcome into a bool and checks the message on the way. An exception of another type is
// not caught here, so it fails the calling test.
bool Refused(std::u16string_view text) {
  try {
    CheckNumberFormat(text);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Format string more than 255 characthers");
    return true;
  }
  return false;
}

TEST(ExcelMask, LimitIsCountedInSystemCodePageBytes) {
  // The expected results rest on two bytes per CJK character, so under another system code page
  // the table would be meaningless and the test stops.
  ASSERT_EQ(SystemCodePage(), kCodePageGbk);
  const std::u16string cjk127(127, u'正');  // 254 GBK bytes, 381 in UTF-8
  struct Case {
    std::u16string text;
    bool refused;
  };
  const Case cases[] = {
      {std::u16string(255, u'0'), false},
      {std::u16string(256, u'0'), true},
      {cjk127, false},
      {cjk127 + u"0", false},  // 255 bytes
      {cjk127 + u"正", true},  // 128 characters, 256 bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refused(c.text), c.refused) << c.text.size();
  }
}

TEST(ExcelMask, CompilesTimeTokens) {
  struct Case {
    std::string text;
    std::vector<int> codes;
  };
  // The code for h depends on text that comes later: it is 19 here because AM/PM follows, but 17
  // in a mask without such a marker.
  const Case cases[] = {
      {"h:mm AM/PM", {19, 1, 23, 1, 28}},   {"mm:ss", {23, 1, 26}},
      {"hh:mm a/p", {20, 1, 23, 1, 30}},    {"[h]:mm:ss", {21, 1, 23, 1, 26}},
      {"d-mmm-yyyy", {13, 1, 10, 1, 7}},    {"#,##0.00", {33, 3, 3, 3, 5, 31, 5, 5}},
      {"0.0E+00", {33, 5, 31, 5, 0, 5, 5}},
  };
  for (const auto& c : cases) {
    TExcelMask m(kCodePageGbk);
    m.SetMask(c.text);
    ASSERT_NE(m.Section(0), nullptr) << c.text;
    EXPECT_EQ(Codes(*m.Section(0)), c.codes) << c.text;
  }
}

// One text per rule of the character table: tokens, flags and counts of the
// first section.
TEST(ExcelMask, CompilesEachCharacterByItsRule) {
  struct Case {
    std::string text;
    std::vector<int> codes;
    int flags;
    int decimals;
    int commas;
  };
  // Code 33 stands once, before the first digit placeholder or decimal point. A comma between
  // digits gives code 3 and no count, while commas after the last digit give no token and are
  // counted: "0,," has two. An @ leaves 0x01 as the sole flag, even in "0.0@", which still counts
  // one decimal.
  const Case cases[] = {
      {"*-0", {1, 33, 5}, 0, 0, 0},  // the character after * is an ordinary one
      {"_)0", {1, 33, 5}, 0, 0, 0},  // a space for the character after _
      {"0_", {33, 5}, 0, 0, 0},
      {"0E5", {33, 5, 1, 1}, 0, 0, 0},  // E without a sign is a literal
      {"0.0e-0", {33, 5, 31, 5, 0, 5}, 0x04 | 0x10, 2, 0},
      {"[mm]:ss", {24, 1, 26}, 0x20, 0, 0},
      {"[Green]0", {33, 5}, 0, 0, 0},
      {"[$-804]0", {33, 5}, 0, 0, 0},  // other bracket texts add nothing
      {"m:s", {22, 1, 25}, 0x20, 0, 0},
      {"h:m", {17, 1, 22}, 0x20, 0, 0},
      {"[h] m", {21, 1, 8}, 0x20, 0, 0},
      {"y", {6}, 0x20, 0, 0},
      {"yyy", {7}, 0x20, 0, 0},
      {"ddddd mmmmmm", {16, 1, 12}, 0x20, 0, 0},
      {"h am/pm", {19, 1, 29}, 0x20, 0, 0},
      {"h A/P", {17, 1, 1, 1, 1}, 0x20, 0, 0},  // only a/p, am/pm and AM/PM
      {"H:S", {1, 1, 1}, 0, 0, 0},
      {"0%", {33, 5, 32}, 0x08, 0, 0},
      {"#,##0", {33, 3, 3, 3, 5}, 0x02, 0, 0},
      {"0,,", {33, 5}, 0x02, 0, 2},
      {"0 d", {33, 5, 1, 13}, 0, 0, 0},  // a digit first: no date
      {"d .0", {13, 1, 33, 31, 5}, 0x20 | 0x04, 1, 0},
      {"0.0@", {33, 5, 31, 5, 0}, 0x01, 1, 0},
      {"?/?", {33, 4, 1, 4}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    TExcelMask m(kCodePageGbk);
    m.SetMask(c.text);
    ASSERT_NE(m.Section(0), nullptr) << c.text;
    const TMaskSection& s = *m.Section(0);
    EXPECT_EQ(Codes(s), c.codes) << c.text;
    EXPECT_EQ(s.flags, c.flags) << c.text;
    EXPECT_EQ(s.decimalCount, c.decimals) << c.text;
    EXPECT_EQ(s.commaCount, c.commas) << c.text;
  }
}

TEST(ExcelMask, SplitsIntoAtMostFourSections) {
  TExcelMask m(kCodePageGbk);
  m.SetMask("0.00;[Red]-0.00;0;@");
  for (int i = 0; i < 4; ++i) ASSERT_NE(m.Section(i), nullptr) << i;
  // Red is held in the low byte, so [Red] reads as 0x0000FF. A section without a colour text has
  // 0.
  EXPECT_EQ(m.Section(1)->color, 0x0000FFu);
  EXPECT_EQ(m.Section(0)->color, 0u);
  EXPECT_EQ(m.Section(3)->flags, kMaskFlagText);
  EXPECT_EQ(m.Section(2)->flags, kMaskFlagThirdSection);
  EXPECT_EQ(m.Section(0)->decimalCount, 2);

  // The fifth text is dropped, not joined to the fourth: section 3 holds just the x.
  m.SetMask("a;b;c;x;e");
  for (int i = 0; i < 4; ++i) ASSERT_NE(m.Section(i), nullptr) << i;
  EXPECT_EQ(m.Section(3)->tokens.size(), 1u);
  EXPECT_EQ(m.Section(3)->tokens[0].text, "x");

  // Empty section texts give null, which also shows that the four sections of the previous mask
  // are gone.
  m.SetMask(";;");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.Section(i), nullptr) << i;

  m.SetMask("\"a;b\";c");  // quotes protect the semicolon
  EXPECT_EQ(Codes(*m.Section(0)), std::vector<int>{2});
  EXPECT_NE(m.Section(1), nullptr);
  EXPECT_EQ(m.Section(2), nullptr);

  // The first text is a lone backslash, so its section exists but has no tokens, unlike the null
  // sections of empty texts above.
  m.SetMask("\\;x");  // a backslash does not
  EXPECT_EQ(m.Section(0)->tokens.size(), 0u);
  EXPECT_NE(m.Section(1), nullptr);
}

TEST(ExcelMask, GbkCharacterIsOneLiteralEvenWithBackslashTrailByte) {
  TExcelMask m(kCodePageGbk);
  // Read byte by byte, 5C would pass for a backslash and swallow the 0. The six commas also show
  // that the count stops at 4.
  m.SetMask(Utf16ToGbk(u"乗0,,,,,,"));  // 乗 is 81 5C in GBK
  const TMaskSection& s = *m.Section(0);
  EXPECT_EQ(Codes(s), (std::vector<int>{1, 33, 5}));
  EXPECT_EQ(s.tokens[0].text, "\x81\x5C");
  EXPECT_EQ(s.commaCount, 4);
}

TEST(ExcelMask, UnclosedQuoteOrBracketEndsTheSection) {
  TExcelMask m(kCodePageGbk);
  // What comes before the unclosed mark is kept and the rest is dropped, so both texts compile
  // like a plain "0".
  m.SetMask("0\"abc");
  EXPECT_EQ(Codes(*m.Section(0)), (std::vector<int>{33, 5}));
  m.SetMask("0[Red");
  EXPECT_EQ(Codes(*m.Section(0)), (std::vector<int>{33, 5}));
  m.SetMask("\\");
  EXPECT_TRUE(m.Section(0)->tokens.empty());
}

}  // namespace
}  // namespace xls
