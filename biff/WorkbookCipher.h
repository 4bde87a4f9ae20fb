// The RC4 encryption of BIFF8 book streams.
//
// The key H1 comes from the password and the FILEPASS salt through MD5; the
// RC4 state is keyed anew for every 1024-byte block of the book stream, so
// the byte at stream position p is enciphered with byte p mod 1024 of block
// p div 1024's keystream. Apply takes the stream position of the bytes it is
// given and keeps the keystream in step by itself: bytes passed over (record
// headers, BOF data, a skipped record) need no separate call.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "biff/XLS_MD5.h"
#include "biff/XLS_RC4.h"

namespace xls {

// FILEPASS record body for RC4 encryption.
inline constexpr std::size_t kFilePassSize = 54;
inline constexpr std::size_t kRc4BlockSize = 1024;

// Records whose data an encrypted book stream holds in clear: BOF, FILEPASS,
// INTERFACEHDR and the sharing records (USREXCL, FILELOCK, RRDINFO, RRDHEAD).
// Other readers need them before, or without, the password.
bool RecordDataStaysClear(std::uint16_t id);
// The leading data bytes of a record kept in clear: the stream position of a
// sheet at the start of BOUNDSHEET, so the sheets can be found unkeyed.
std::size_t ClearDataBytes(std::uint16_t id);

class TWorkbookCipher {
 public:
  // Derives H1 from the password (its first 31 characters) and the salt at
  // offset 6 of `filePass`, then tests the verifier. Throws when the
  // FILEPASS body is shorter than 54 bytes.
  bool CheckPassword(std::span<const std::uint8_t> filePass, const std::u16string& password);

  // Derives H1 without a test (writing with a known password).
  void DeriveKey(std::span<const std::uint8_t, 16> salt, const std::u16string& password);

  // Enciphers or deciphers `bytes`, which lie at `streamPosition` onwards.
  void Apply(std::uint64_t streamPosition, std::span<std::uint8_t> bytes);

  // A FILEPASS body for `password` with the given salt and verifier.
  static std::array<std::uint8_t, kFilePassSize> MakeFilePass(
      const std::u16string& password, std::span<const std::uint8_t, 16> salt,
      std::span<const std::uint8_t, 16> verifier);

 private:
  void KeyBlock(std::uint32_t block);
  void Discard(std::size_t count);

  std::array<std::uint8_t, 16> h1_{};
  TRC4State rc4_;
  std::int64_t block_ = -1;      // the block the RC4 state is keyed for
  std::size_t blockOffset_ = 0;  // keystream bytes used in that block
};

}  // namespace xls
