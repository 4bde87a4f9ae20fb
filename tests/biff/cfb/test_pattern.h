// Reproducible pseudo-random stream contents for compound-document tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testcfb {

// n bytes from a xorshift generator: the same seed gives the same bytes.
inline std::vector<std::uint8_t> Pattern(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return v;
}

}  // namespace testcfb
