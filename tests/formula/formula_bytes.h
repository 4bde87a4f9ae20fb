// Formula bytes for the formula tests: tokens written as hex text come from
// tests/support/Bytes.h; these build the rest.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "tests/support/Bytes.h"

namespace xls::test {

using support::Bytes;
using support::ParseHex;
using support::SpacedHex;

// A tStr token of UTF-16 characters.
inline Bytes Utf16String(std::u16string_view text) {
  Bytes out{0x17, static_cast<std::uint8_t>(text.size()), 1};
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

// Size pseudo-random bytes, the same for the same seed, which moves on.
inline Bytes RandomBytes(std::uint32_t& seed, std::size_t size) {
  Bytes out(size);
  for (auto& b : out) {
    seed = seed * 1103515245 + 12345;
    b = static_cast<std::uint8_t>(seed >> 16);
  }
  return out;
}

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace xls::test
