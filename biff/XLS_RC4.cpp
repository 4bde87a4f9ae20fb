/*
 * Shuffles a 256-byte table by the key and XORs data with the bytes drawn from it, so one routine
 * both encrypts and decrypts.
 */
#include "biff/XLS_RC4.h"

#include <utility>

namespace xls {

void RC4Init(std::span<const std::uint8_t> key, TRC4State& state) {
  for (int i = 0; i < 256; ++i) state.S[i] = static_cast<std::uint8_t>(i);
  std::uint8_t j = 0;
  // An empty key leaves the table in order and avoids a modulo by zero.
  for (int i = 0; i < 256 && !key.empty(); ++i) {
    j = static_cast<std::uint8_t>(j + state.S[i] + key[i % key.size()]);
    std::swap(state.S[i], state.S[j]);
  }
  state.I = 0;
  state.J = 0;
}

void RC4Crypt(std::span<std::uint8_t> buffer, TRC4State& state) {
  std::uint8_t i = state.I, j = state.J;
  for (std::uint8_t& byte : buffer) {
    i = static_cast<std::uint8_t>(i + 1);
    j = static_cast<std::uint8_t>(j + state.S[i]);
    std::swap(state.S[i], state.S[j]);
    byte ^= state.S[static_cast<std::uint8_t>(state.S[i] + state.S[j])];
  }
  // Lets the next buffer continue the keystream.
  state.I = i;
  state.J = j;
}

}  // namespace xls
