// The texts inside records, read and written: BIFF8 string bodies (option
// byte, then 8-bit or UTF-16 characters), counted texts, and the 8-bit texts
// of older versions, which use the file's CODEPAGE (or the system code page).
//
// Readers go through a ByteReader and raise its "Unexpected end of data ..."
// for a text longer than its record; the writers' helpers raise nothing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "workbook/BIFFRecs2.h"

namespace xls {

class ByteReader;

// 8-bit characters of a version-dependent text: Latin-1 in BIFF8, else the
// given CODEPAGE value (0 for none: the system code page).
std::u16string Text8(std::span<const std::uint8_t> bytes, TExcelVersion version, int codePage);
// A BIFF8 string body of Count characters at the reader: the option byte
// (bit 0: UTF-16), then the characters.
std::u16string ReadBiff8Chars(ByteReader& body, std::size_t count);
// A text with its count in CountBytes (1 or 2) bytes: BIFF8 string body, or
// 8-bit characters before BIFF8.
std::u16string ReadCountedText(ByteReader& body, int countBytes, TExcelVersion version,
                               int codePage);

// The first UTF-16 unit of a character outside the 16-bit range.
inline bool FirstHalfOfPair(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
// How many of the `n` UTF-16 units from `at` on go into a record piece that
// ends there: one fewer when the last would be the first half of a surrogate
// pair whose second half follows (readers that decode each piece alone, as
// xlrd does, refuse a pair cut in two), unless that leaves the piece none.
inline std::size_t UnitsBeforeCut(std::u16string_view text, std::size_t at, std::size_t n) {
  if (n < 2 || at + n >= text.size()) return n;
  return FirstHalfOfPair(text[at + n - 1]) ? n - 1 : n;
}

// The longest text a record's 8-bit count holds.
inline constexpr std::size_t kMaxRecordText = 255;
// The first `max` units of `s`, one fewer when the cut would part a surrogate
// pair: a lone first half is no character, and readers show it as garbage.
inline std::u16string_view CutText(std::u16string_view s, std::size_t max = kMaxRecordText) {
  return s.substr(0, UnitsBeforeCut(s, 0, std::min(s.size(), max)));
}
// The text in the system code page, whole characters only, at most `max` bytes.
std::string SystemTextUpTo(std::u16string_view s, std::size_t max = kMaxRecordText);

}  // namespace xls
