#include "workbook/CodePage.h"

#include <gtest/gtest.h>

namespace xls {
namespace {

TEST(CodePage, GbkRoundTripsChineseText) {
  const std::u16string text = u"正常";
  const std::string bytes = Utf16ToGbk(text);
  EXPECT_EQ(bytes, std::string("\xD5\xFD\xB3\xA3"));
  EXPECT_EQ(GbkToUtf16(bytes), text);
}

TEST(CodePage, GbkMapsByte80ToEuroAsWindowsDoes) { EXPECT_EQ(GbkToUtf16("\x80"), u"\u20AC"); }

TEST(CodePage, UnconvertibleCharacterBecomesQuestionMark) {
  EXPECT_EQ(Utf16ToGbk(u"a\u0E01b"), "a?b");  // Thai has no GBK form
}

TEST(CodePage, InvalidAndTruncatedBytesNeverRaise) {
  EXPECT_EQ(GbkToUtf16("a\xFF"), u"a\uFFFD");
  EXPECT_EQ(GbkToUtf16("\xD5"), u"\uFFFD");  // lead byte with no trail byte
}

TEST(CodePage, Latin1WidensEachByte) {
  EXPECT_EQ(Latin1ToUtf16("\xE9\x80"), u"\u00E9\u0080");
  EXPECT_EQ(EncodeCodePage(u"\u00E9\u4E00", kCodePageLatin1), "\xE9?");
}

TEST(CodePage, Utf8BothWays) {
  const std::u16string text = u"A\u00E9\u6B63\U0001F600";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
}

}  // namespace
}  // namespace xls
