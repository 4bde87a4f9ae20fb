// Conversions between UTF-16 and 8-bit code pages.
//
// The engine's texts are UTF-16; the board's texts and the settings file are
// GBK bytes, and the 8-bit texts of BIFF5 books are in the code page their
// CODEPAGE record names. Every conversion names its code page: nothing here
// consults the process locale.
//
// Code pages: those iconv knows; the one-byte Mac OS code pages from the
// engine's own tables (MacCodePages.h); and any other number as Windows 1252
// with each of its 256 bytes a character of its own (the five bytes 1252
// leaves unassigned read as the control characters of the same code), so
// that a book in a code page nobody knows still reads and writes back its
// bytes.
//
// Two pairs of conversions:
// - DecodeCodePage / EncodeCodePage, for texts shown and typed: a byte
//   sequence that is not valid in the code page becomes U+FFFD, a character
//   the code page cannot hold becomes '?'; neither ever raises.
// - DecodeCodePageLossless / EncodeCodePageExact, for a book's texts: every
//   byte string decodes to a text that encodes back to the same bytes (a byte
//   that is no character of the code page becomes the unit U+DC80 to U+DCFF
//   of its value), and a character the code page cannot hold raises
//   xls::Exception instead of turning into '?'; so does such a kept byte
//   where, in the code page it is written in, it would read back as another
//   text.
#pragma once

#include <string>
#include <string_view>

namespace xls {

// Windows code page numbers the engine meets in files and settings.
inline constexpr int kCodePageGbk = 936;
inline constexpr int kCodePageLatin1 = 28591;
inline constexpr int kCodePageWindows1252 = 1252;
inline constexpr int kCodePageUtf8 = 65001;

std::u16string DecodeCodePage(std::string_view bytes, int codePage);
std::string EncodeCodePage(std::u16string_view text, int codePage);

std::u16string DecodeCodePageLossless(std::string_view bytes, int codePage);
// Raises "Character U+XXXX of "<text>" cannot be written in code page <n>".
std::string EncodeCodePageExact(std::u16string_view text, int codePage);

// GBK, the system code page of the machines the board runs on.
inline std::u16string GbkToUtf16(std::string_view bytes) {
  return DecodeCodePage(bytes, kCodePageGbk);
}
inline std::string Utf16ToGbk(std::u16string_view text) {
  return EncodeCodePage(text, kCodePageGbk);
}

// Each byte is the character of the same code (BIFF8 compressed strings).
std::u16string Latin1ToUtf16(std::string_view bytes);

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace xls
