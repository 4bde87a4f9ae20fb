// Bytes for tests and the test tools: record data built field by field
// (little-endian), and hex texts read and written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace xls::support {

using Bytes = std::vector<std::uint8_t>;

// The low 16 bits of v.
inline void Put16(Bytes& b, std::uint32_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A whole record: id, data length, data.
inline void PutRecord(Bytes& out, std::uint16_t id, const Bytes& data) {
  Put16(out, id);
  Put16(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// Bytes from hex pairs separated by white space: "0A 1b 2C".
inline Bytes ParseHex(std::string_view text) {
  Bytes out;
  std::istringstream in{std::string(text)};
  std::string pair;
  while (in >> pair) out.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
  return out;
}

// "0A 1B 2C".
inline std::string SpacedHex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char pair[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : " %02X", bytes[i]);
    out += pair;
  }
  return out;
}

// "0a1b2c".
inline std::string CompactHex(std::span<const std::uint8_t> bytes) {
  std::string out;
  char pair[3];
  for (std::uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02x", b);
    out += pair;
  }
  return out;
}

}  // namespace xls::support
