// MD4 message digest (RFC 1320): the picture store's picture identifiers.
//
// Update and Final before Init raise "Hash not initialized"; Final pads,
// writes the digest and resets, so each digest needs its own Init.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace xls {

class TMD4Hash {
 public:
  void Init();
  void Update(std::span<const std::uint8_t> data);
  void Final(std::array<std::uint8_t, 16>& digest);
  void Reset();

 private:
  void Transform(const std::uint8_t block[64]);

  std::uint32_t state_[4] = {};
  std::uint64_t bitLength_ = 0;
  std::uint8_t buffer_[64] = {};
  std::size_t fill_ = 0;
  bool initialized_ = false;
};

}  // namespace xls
