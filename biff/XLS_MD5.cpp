#include "biff/XLS_MD5.h"

#include <cstring>
#include <vector>

namespace xls {
namespace {

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Transform(std::uint32_t state[4], const std::uint8_t block[64]) {
  std::uint32_t m[16];
  for (int i = 0; i < 16; ++i) {
    m[i] = static_cast<std::uint32_t>(block[4 * i]) |
           (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
           (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) |
           (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    const std::uint32_t next = d;
    d = c;
    c = b;
    b = b + Rotl(a + f + kSine[i] + m[g], kShift[i]);
    a = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void TMD5::Init(TMD5Context& context) {
  context = TMD5Context{};
  context.State[0] = 0x67452301;
  context.State[1] = 0xefcdab89;
  context.State[2] = 0x98badcfe;
  context.State[3] = 0x10325476;
}

void TMD5::Update(TMD5Context& context, std::span<const std::uint8_t> data) {
  std::size_t used = (context.BitCount[0] >> 3) & 63;
  const std::uint64_t bits =
      (static_cast<std::uint64_t>(context.BitCount[1]) << 32 | context.BitCount[0]) +
      (static_cast<std::uint64_t>(data.size()) << 3);
  context.BitCount[0] = static_cast<std::uint32_t>(bits);
  context.BitCount[1] = static_cast<std::uint32_t>(bits >> 32);
  std::size_t pos = 0;
  while (pos < data.size()) {
    const std::size_t take = std::min<std::size_t>(64 - used, data.size() - pos);
    std::memcpy(context.Buffer + used, data.data() + pos, take);
    used += take;
    pos += take;
    if (used == 64) {
      Transform(context.State, context.Buffer);
      used = 0;
    }
  }
}

void TMD5::GetDigest(TMD5Context& context) {
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k)
      context.Digest[4 * i + k] = static_cast<std::uint8_t>(context.State[i] >> (8 * k));
  }
}

std::array<std::uint8_t, 16> Md5Digest(std::span<const std::uint8_t> data) {
  TMD5Context context;
  TMD5::Init(context);
  TMD5::Update(context, data);
  const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) << 3;
  std::vector<std::uint8_t> padding(1, 0x80);
  padding.resize(((data.size() + 8) / 64 + 1) * 64 - data.size() - 8, 0);
  for (int i = 0; i < 8; ++i) padding.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  TMD5::Update(context, padding);
  TMD5::GetDigest(context);
  std::array<std::uint8_t, 16> digest;
  std::memcpy(digest.data(), context.Digest, 16);
  return digest;
}

}  // namespace xls
