// Conversions between UTF-16 and 8-bit code pages.
//
// The engine's texts are UTF-16; the board's texts and the settings file are
// GBK bytes. Every conversion names its code page: nothing here consults the
// process locale. A character the target code page cannot hold becomes '?',
// and a byte sequence that is not valid in the source code page becomes
// U+FFFD; neither ever raises.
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

// GBK, the system code page of the machines the board runs on.
inline std::u16string GbkToUtf16(std::string_view bytes) { return DecodeCodePage(bytes, kCodePageGbk); }
inline std::string Utf16ToGbk(std::u16string_view text) { return EncodeCodePage(text, kCodePageGbk); }

// Each byte is the character of the same code (BIFF8 compressed strings).
std::u16string Latin1ToUtf16(std::string_view bytes);

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace xls
