// The one-byte code pages of Mac OS that BIFF5 books from a Mac name in their
// CODEPAGE record, by Windows code page number. iconv knows few of them, and
// those under other tables, so the engine carries its own.
#pragma once

#include <array>

namespace xls {

// The characters of bytes 0x80 to 0xFF; every table maps the 128 bytes to 128
// different characters, none of them ASCII.
using TUpperHalf = std::array<char16_t, 128>;

// The table of a Mac code page (10000, 10006, 10007, 10010, 10017, 10029,
// 10079, 10081, 10082, and 32768 for Mac Roman), or nullptr.
const TUpperHalf* MacUpperHalf(int codePage);

}  // namespace xls
