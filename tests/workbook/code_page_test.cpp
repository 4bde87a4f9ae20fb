#include "workbook/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <thread>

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

// The whole input through a fresh converter; nullopt-like "" marks a failure.
std::string IconvAll(const char* to, const char* from, const std::string& in, bool& ok) {
  iconv_t cd = iconv_open(to, from);
  ok = cd != reinterpret_cast<iconv_t>(-1);
  if (!ok) return "";
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return out;
}

std::string Utf16Bytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

TEST(CodePage, TextsConvertedWithoutIconvReadAsIconvReadsThem) {
  std::string ascii;
  for (int b = 0; b < 0x80; ++b) ascii += static_cast<char>(b);
  const std::u16string wideAscii(ascii.begin(), ascii.end());
  struct Case {
    int codePage;
    const char* name;
  };
  for (const Case& c : {Case{kCodePageGbk, "CP936"}, Case{kCodePageUtf8, "UTF-8"},
                        Case{kCodePageWindows1252, "CP1252"}, Case{32769, "CP1252"},
                        Case{367, "ASCII"}, Case{10000, "MACINTOSH"}, Case{32768, "MACINTOSH"}}) {
    bool ok = false;
    EXPECT_EQ(IconvAll("UTF-16LE", c.name, ascii, ok), Utf16Bytes(wideAscii)) << c.name;
    EXPECT_TRUE(ok) << c.name;
    EXPECT_EQ(IconvAll(c.name, "UTF-16LE", Utf16Bytes(wideAscii), ok), ascii) << c.name;
    EXPECT_TRUE(ok) << c.name;
    EXPECT_EQ(DecodeCodePage(ascii, c.codePage), wideAscii) << c.name;
    EXPECT_EQ(EncodeCodePage(wideAscii, c.codePage), ascii) << c.name;
  }

  // UTF-16 without surrogates (a byte-order mark and non-characters too).
  std::u16string bmp;
  for (char32_t u = 0; u < 0x10000; ++u) {
    if (u < 0xD800 || u >= 0xE000) bmp += static_cast<char16_t>(u);
  }
  bool ok = false;
  EXPECT_EQ(IconvAll("UTF-16LE", "UTF-16LE", Utf16Bytes(bmp), ok), Utf16Bytes(bmp));
  EXPECT_TRUE(ok);
  EXPECT_EQ(DecodeCodePage(Utf16Bytes(bmp), 1200), bmp);
  EXPECT_EQ(EncodeCodePage(bmp, 1200), Utf16Bytes(bmp));
  // Pairs, lone surrogates and an odd byte go through iconv.
  EXPECT_EQ(DecodeCodePage(Utf16Bytes(u"a\U0001F600"), 1200), u"a\U0001F600");
  EXPECT_EQ(DecodeCodePage(std::string("a\0\0\xDC", 4), 1200), u"a\uFFFD\uFFFD");
  EXPECT_EQ(DecodeCodePage(std::string("a\0b", 3), 1200), u"a\uFFFD");
}

TEST(CodePage, ConvertersKeptForLaterTextsStartEachTextAfresh) {
  const auto run = [] {
    std::u16string all;
    for (int i = 0; i < 3; ++i) {
      all += GbkToUtf16("\xD5");          // leaves the converter inside a character
      all += GbkToUtf16("\xFD\xB3\xA3");  // an invalid pair, then a character
      all += Utf8ToUtf16("\xE6\xAD");
      all += Utf8ToUtf16("\xA3\xE5\xB8\xB8x");
      all += DecodeCodePage("\x80", 99999);  // unknown: read as Windows 1252
      all += Utf8ToUtf16(Utf16ToUtf8(EncodeCodePage(u"ab", 99999) == "??" ? u"ok" : u"no"));
      all += GbkToUtf16(Utf16ToGbk(u"A\u6B63"));
    }
    return all;
  };
  const std::u16string once = u"\uFFFD\uFFFD\u5E38\uFFFD\uFFFD\uFFFD\u5E38x\u20ACokA\u6B63";
  EXPECT_EQ(run(), once + once + once);
  std::u16string other;
  std::thread([&] { other = run(); }).join();
  EXPECT_EQ(other, once + once + once);
}

}  // namespace
}  // namespace xls
