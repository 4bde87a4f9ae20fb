// MD5 message digest (RFC 1321), used to derive the keys of encrypted workbooks.
//
// TMD5 works on a context the caller holds. Update transforms each full
// 64-byte block; GetDigest only stores the state as 16 bytes: the caller
// appends the padding of RFC 1321 first. Md5Digest does the whole digest.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace xls {

struct TMD5Context {
  std::uint32_t BitCount[2] = {0, 0};  // low word first
  std::uint32_t State[4] = {0, 0, 0, 0};
  std::uint8_t Buffer[64] = {};
  std::uint8_t Digest[16] = {};
};

class TMD5 {
 public:
  static void Init(TMD5Context& context);
  static void Update(TMD5Context& context, std::span<const std::uint8_t> data);
  static void GetDigest(TMD5Context& context);
};

// The padded digest of a whole message.
std::array<std::uint8_t, 16> Md5Digest(std::span<const std::uint8_t> data);

}  // namespace xls
