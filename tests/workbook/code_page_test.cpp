#include "workbook/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "workbook/Exception.h"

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
      all += Utf8ToUtf16(EncodeCodePage(u"ab\u20AC", 99999) == "ab\x80" ? "ok" : "no");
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

// Bytes of a code page and the text they stand for.
struct CodePageText {
  int codePage;
  std::string bytes;
  std::u16string text;
};

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// The one-byte Mac OS code pages read and write as Apple's tables give them,
// every one of their 256 bytes a character of its own.
TEST(CodePage, MacCodePagesConvertAsSuch) {
  const CodePageText cases[] = {
      {10000, "\x80\xDB", u"\u00C4\u20AC"},
      {32768, "\x80\xDB", u"\u00C4\u20AC"},
      {10006, "\xA1\xC1\xE1", u"\u0393\u039D\u03B1"},
      {10007, "\x80\xE0\xFF", u"\u0410\u0430\u20AC"},
      {10010, "\xAE\xDF", u"\u0102\u021B"},
      {10017, "\x80\xE0", u"\u0410\u0430"},
      {10029, "\x81\x84\xBB", u"\u0100\u0104\u013D"},
      {10079, "\xA0\xDC", u"\u00DD\u00D0"},
      {10081, "\xDA\xDC\xDF", u"\u011E\u0130\u015F"},
      {10082, "\xA9\xB9", u"\u0160\u0161"},
  };
  for (const CodePageText& c : cases) {
    EXPECT_EQ(DecodeCodePage("a" + c.bytes, c.codePage), u"a" + c.text) << c.codePage;
    EXPECT_EQ(DecodeCodePageLossless(c.bytes, c.codePage), c.text) << c.codePage;
    EXPECT_EQ(EncodeCodePageExact(u"a" + c.text, c.codePage), "a" + c.bytes) << c.codePage;
    const std::u16string all = DecodeCodePage(AllBytes(), c.codePage);
    EXPECT_EQ(std::set<char16_t>(all.begin(), all.end()).size(), 256u) << c.codePage;
    EXPECT_EQ(EncodeCodePageExact(all, c.codePage), AllBytes()) << c.codePage;
  }
}

// A code page nobody knows (a number no code page has, or one with no table
// here) reads as Windows 1252 and writes back each byte as it came.
TEST(CodePage, AnUnknownCodePageKeepsEveryByte) {
  for (const int codePage : {99999, 0x4142, 10004, 7}) {
    for (const bool lossless : {false, true}) {
      const std::u16string all = lossless ? DecodeCodePageLossless(AllBytes(), codePage)
                                          : DecodeCodePage(AllBytes(), codePage);
      EXPECT_EQ(all[0x80], u'\u20AC') << codePage;
      EXPECT_EQ(all[0x81], u'\u0081') << codePage;
      EXPECT_EQ(all[0xE9], u'\u00E9') << codePage;
      EXPECT_EQ(std::set<char16_t>(all.begin(), all.end()).size(), 256u) << codePage;
      EXPECT_EQ(EncodeCodePage(all, codePage), AllBytes()) << codePage;
      EXPECT_EQ(EncodeCodePageExact(all, codePage), AllBytes()) << codePage;
    }
  }
}

// Bytes that are no character of their code page (a bad byte, a lead byte
// with no trail byte) stay in a book's text and go back as they came; any
// byte string at all comes back whole.
TEST(CodePage, LosslessDecodingGivesBackEveryByteString) {
  const CodePageText cases[] = {
      {936, "a\xFF", u"a\xDCFF"},
      {936, "\xD5", u"\xDCD5"},
      {936, "\xD5\xFD\xB3", u"\u6B63\xDCB3"},
      {65001, "\xE6\xAD!", u"\xDCE6\xDCAD!"},
      {1252, "\x81\x80", u"\xDC81\u20AC"},
      {367, "A\x80", u"A\xDC80"},
  };
  for (const CodePageText& c : cases) {
    EXPECT_EQ(DecodeCodePageLossless(c.bytes, c.codePage), c.text) << c.codePage;
    EXPECT_EQ(EncodeCodePageExact(c.text, c.codePage), c.bytes) << c.codePage;
    EXPECT_EQ(EncodeCodePage(c.text, c.codePage), c.bytes) << c.codePage;
  }
  std::mt19937 random(21);
  for (const int codePage : {936, 932, 949, 950, 1252, 1251, 65001, 10001, 10029, 55555}) {
    for (int i = 0; i < 300; ++i) {
      std::string bytes(random() % 12, '\0');
      for (char& b : bytes) b = static_cast<char>(random() % 3 == 0 ? random() % 128 : random());
      EXPECT_EQ(EncodeCodePageExact(DecodeCodePageLossless(bytes, codePage), codePage), bytes)
          << codePage;
    }
  }
}

// A character the code page cannot hold is an error for a book's text, and a
// '?' only where a text is shown. So is a kept byte where it would not read
// back as kept: in a code page where it is a character, or where it would
// join the byte after it into one.
TEST(CodePage, ExactEncodingRefusesACharacterTheCodePageCannotHold) {
  struct Case {
    int codePage;
    std::u16string text;
    const char* error;
  };
  const Case cases[] = {
      {936, u"a\u0E01b", "Character U+0E01 of \"a\u0E01b\" cannot be written in code page 936"},
      {10029, u"\u4E00", "Character U+4E00 of \"\u4E00\" cannot be written in code page 10029"},
      {1252, u"x\U0001F600",
       "Character U+1F600 of \"x\U0001F600\" cannot be written in code page 1252"},
      {99999, u"\u0100", "Character U+0100 of \"\u0100\" cannot be written in code page 99999"},
      {kCodePageLatin1, u"\u0100",
       "Character U+0100 of \"\u0100\" cannot be written in code page 28591"},
      {55555, u"a\xDCFF", "Character U+DCFF of \"a\uFFFD\" cannot be written in code page 55555"},
      {1252, u"\xDCE9", "Character U+DCE9 of \"\uFFFD\" cannot be written in code page 1252"},
      {936, u"\xDCD5" u"A", "Character U+DCD5 of \"\uFFFDA\" cannot be written in code page 936"},
  };
  for (const Case& c : cases) {
    try {
      EncodeCodePageExact(c.text, c.codePage);
      ADD_FAILURE() << "no error for code page " << c.codePage;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    // A kept byte is shown as it came; a character the code page lacks as '?'.
    const bool kept = std::any_of(c.text.begin(), c.text.end(),
                                  [](char16_t u) { return (u & 0xFF00) == 0xDC00; });
    if (!kept) {
      EXPECT_NE(EncodeCodePage(c.text, c.codePage).find('?'), std::string::npos) << c.codePage;
    }
  }
}

}  // namespace
}  // namespace xls
