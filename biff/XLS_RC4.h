// The RC4 stream cipher of encrypted workbooks.
#pragma once

#include <cstdint>
#include <span>

namespace xls {

struct TRC4State {
  std::uint8_t S[256] = {};
  std::uint8_t I = 0;
  std::uint8_t J = 0;
};

// The key schedule; i and j start at 0.
void RC4Init(std::span<const std::uint8_t> key, TRC4State& state);
// XORs the bytes with the keystream, keeping i and j in the state.
void RC4Crypt(std::span<std::uint8_t> buffer, TRC4State& state);

}  // namespace xls
