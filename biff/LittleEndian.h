// The record format's byte order, spelled once: 16-, 32- and 64-bit fields
// and doubles, little-endian, read from and written to bytes whose bounds the
// caller has checked (ByteReader checks them for a parser; TRecordData for a
// record being built).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace xls {

inline std::uint16_t Le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline std::uint64_t Le64(const std::uint8_t* p) {
  return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
}

inline double LeF64(const std::uint8_t* p) { return std::bit_cast<double>(Le64(p)); }

inline void PutLe16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

inline void PutLe64(std::uint8_t* p, std::uint64_t v) {
  PutLe32(p, static_cast<std::uint32_t>(v));
  PutLe32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

inline void PutLeF64(std::uint8_t* p, double v) { PutLe64(p, std::bit_cast<std::uint64_t>(v)); }

// Appended to a growing body.
inline void AppendLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The same at an offset into a record body.
inline std::uint16_t Le16At(std::span<const std::uint8_t> body, std::size_t offset) {
  return Le16(body.data() + offset);
}

inline void PutLe16At(std::span<std::uint8_t> body, std::size_t offset, std::uint16_t v) {
  PutLe16(body.data() + offset, v);
}

}  // namespace xls
