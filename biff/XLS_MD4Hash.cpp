/*
 * Computes an MD4 digest from bytes fed in pieces of whatever size. Incoming bytes gather in a
 * 64-byte buffer, and each time it fills, the block is mixed into a four-word running state.
 * Finishing sends the padding and the message length through that same path, so the state is
 * complete only once the buffer is empty again. The digest is then read from the state and
 * everything is cleared.
 */
#include "biff/XLS_MD4Hash.h"

#include <cstring>

#include "workbook/Exception.h"

namespace xls {
namespace {

std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

void TMD4Hash::Reset() {
  std::memset(state_, 0, sizeof state_);
  bitLength_ = 0;
  std::memset(buffer_, 0, sizeof buffer_);
  fill_ = 0;
  initialized_ = false;
}

void TMD4Hash::Init() {
  Reset();
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  initialized_ = true;
}

void TMD4Hash::Transform(const std::uint8_t block[64]) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    // Built byte by byte, so the host's byte order does not matter: 01 02 03 04 gives 0x04030201.
    x[i] = static_cast<std::uint32_t>(block[4 * i]) |
           (static_cast<std::uint32_t>(block[4 * i + 1]) << 8) |
           (static_cast<std::uint32_t>(block[4 * i + 2]) << 16) |
           (static_cast<std::uint32_t>(block[4 * i + 3]) << 24);
  }
  std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  auto f = [](std::uint32_t u, std::uint32_t v, std::uint32_t w) { return (u & v) | (~u & w); };
  auto g = [](std::uint32_t u, std::uint32_t v, std::uint32_t w) {
    return (u & v) | (u & w) | (v & w);
  };
  auto h = [](std::uint32_t u, std::uint32_t v, std::uint32_t w) { return u ^ v ^ w; };
  constexpr int kRound1[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t t = Rotl(a + f(b, c, d) + x[i], kRound1[i % 4]);
    a = d;
    d = c;
    c = b;
    b = t;
  }
  constexpr int kRound2[4] = {3, 5, 9, 13};
  for (int i = 0; i < 16; ++i) {
    // Walks the words by columns: i = 0 to 3 gives 0, 4, 8, 12, and i = 4 gives 1.
    const int k = (i % 4) * 4 + i / 4;
    const std::uint32_t t = Rotl(a + g(b, c, d) + x[k] + 0x5A827999, kRound2[i % 4]);
    a = d;
    d = c;
    c = b;
    b = t;
  }
  constexpr int kRound3[4] = {3, 9, 11, 15};
  constexpr int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t t = Rotl(a + h(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1, kRound3[i % 4]);
    a = d;
    d = c;
    c = b;
    b = t;
  }
  // Adding to the old state, not replacing it, chains this block to those before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void TMD4Hash::Update(std::span<const std::uint8_t> data) {
  if (!initialized_) throw Exception("Hash not initialized");
  bitLength_ += static_cast<std::uint64_t>(data.size()) << 3;
  for (std::uint8_t byte : data) {
    buffer_[fill_++] = byte;
    if (fill_ == 64) {
      Transform(buffer_);
      fill_ = 0;
    }
  }
}

void TMD4Hash::Final(std::array<std::uint8_t, 16>& digest) {
  if (!initialized_) throw Exception("Hash not initialized");
  // Saved first, because the Update calls below count the padding too.
  const std::uint64_t bits = bitLength_;
  std::uint8_t pad[72] = {0x80};
  // Fills up to byte 56 of a block, leaving 8 for the length: 3 pending bytes take 53, 55 take 1,
  // and 56 take 64, running into another block.
  const std::size_t padLength = (fill_ < 56 ? 56 : 120) - fill_;
  Update(std::span<const std::uint8_t>(pad, padLength));
  std::uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  Update(length);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<std::uint8_t>(state_[i] >> (8 * k));
  }
  Reset();
}

}  // namespace xls
