/*
 * Turns a password and salt into a digest, and that digest with a block number into the RC4 key of
 * one block. DeriveKey or CheckPassword has to run before Apply, which rekeys through KeyBlock and
 * skips through Discard until the keystream matches the stream position. block_ and blockOffset_
 * record where the keystream stands, so code drawing on rc4_ must update or invalidate them.
 */
#include "biff/WorkbookCipher.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

std::array<std::uint8_t, 16> DeriveH1(std::span<const std::uint8_t> salt,
                                      const std::u16string& password) {
  // Passwords that agree in their first 31 UTF-16 units give the same key; an empty one is hashed
  // as zero bytes.
  const std::u16string cut = password.substr(0, 31);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(cut.size() * 2);
  for (char16_t c : cut) AppendLe16(bytes, c);
  const std::array<std::uint8_t, 16> h0 = Md5Digest(bytes);
  std::vector<std::uint8_t> intermediate;
  intermediate.reserve(16 * 21);
  // Sixteen rounds of 5 hash bytes and 16 salt bytes make 336 bytes; the salt must hold at least
  // 16.
  for (int i = 0; i < 16; ++i) {
    intermediate.insert(intermediate.end(), h0.begin(), h0.begin() + 5);
    intermediate.insert(intermediate.end(), salt.begin(), salt.begin() + 16);
  }
  return Md5Digest(intermediate);
}

}  // namespace

void TWorkbookCipher::KeyBlock(std::uint32_t block) {
  std::uint8_t material[9];
  std::memcpy(material, h1_.data(), 5);
  // The block number goes in low byte first: block 258 gives 2, 1, 0, 0.
  for (int i = 0; i < 4; ++i) material[5 + i] = static_cast<std::uint8_t>(block >> (8 * i));
  const std::array<std::uint8_t, 16> key = Md5Digest(material);
  RC4Init(key, rc4_);
  block_ = block;
  blockOffset_ = 0;
}

void TWorkbookCipher::Discard(std::size_t count) {
  std::uint8_t scratch[kRc4BlockSize];
  while (count > 0) {
    const std::size_t n = std::min(count, sizeof scratch);
    RC4Crypt(std::span<std::uint8_t>(scratch, n), rc4_);
    blockOffset_ += n;
    count -= n;
  }
}

void TWorkbookCipher::DeriveKey(std::span<const std::uint8_t, 16> salt,
                                const std::u16string& password) {
  h1_ = DeriveH1(salt, password);
  KeyBlock(0);
}

bool RecordDataStaysClear(std::uint16_t id) {
  switch (id) {
    case Id(RecordId::Bof):
    case Id(RecordId::FilePass):
    case Id(RecordId::InterfaceHdr):
    case Id(RecordId::RrdHead):
    case Id(RecordId::UsrExcl):
    case Id(RecordId::FileLock):
    case Id(RecordId::RrdInfo):
      return true;
    default:
      return false;
  }
}

std::size_t ClearDataBytes(std::uint16_t id) {
  // The largest 16-bit record length, so the whole data counts as clear.
  if (RecordDataStaysClear(id)) return 0xFFFF;
  // BOUNDSHEET: its sheet's stream position.
  return id == Id(RecordId::BoundSheet) ? 4 : 0;
}

bool TWorkbookCipher::CheckPassword(std::span<const std::uint8_t> filePass,
                                    const std::u16string& password) {
  if (filePass.size() < kFilePassSize) {
    throw Exception("FILEPASS record too short: " + std::to_string(filePass.size()) + " bytes");
  }
  h1_ = DeriveH1(filePass.subspan(6, 16), password);
  KeyBlock(0);
  std::uint8_t verifier[32];
  std::memcpy(verifier, filePass.data() + 22, 32);
  RC4Crypt(verifier, rc4_);
  const std::array<std::uint8_t, 16> hash = Md5Digest(std::span<const std::uint8_t>(verifier, 16));
  // The test drew 32 keystream bytes that blockOffset_ does not count; -1 matches no block, so the
  // next Apply keys afresh.
  block_ = -1;
  return std::memcmp(hash.data(), verifier + 16, 16) == 0;
}

void TWorkbookCipher::Apply(std::uint64_t streamPosition, std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const std::uint64_t block = streamPosition / kRc4BlockSize;
    const std::size_t offset = static_cast<std::size_t>(streamPosition % kRc4BlockSize);
    // RC4 runs only forwards, so going back within a block means keying it again from its start.
    if (static_cast<std::int64_t>(block) != block_ || offset < blockOffset_) {
      KeyBlock(static_cast<std::uint32_t>(block));
    }
    Discard(offset - blockOffset_);
    // A run stops at the block's edge: 100 bytes at position 1000 take 24 from block 0, then 76
    // from block 1.
    const std::size_t n = std::min(bytes.size(), kRc4BlockSize - offset);
    RC4Crypt(bytes.first(n), rc4_);
    blockOffset_ += n;
    bytes = bytes.subspan(n);
    streamPosition += n;
  }
}

std::array<std::uint8_t, kFilePassSize> TWorkbookCipher::MakeFilePass(
    const std::u16string& password, std::span<const std::uint8_t, 16> salt,
    std::span<const std::uint8_t, 16> verifier) {
  std::array<std::uint8_t, kFilePassSize> body{};
  body[0] = 1;  // RC4
  body[2] = 1;  // version 1.1
  body[4] = 1;
  std::memcpy(body.data() + 6, salt.data(), 16);
  TWorkbookCipher cipher;
  cipher.DeriveKey(salt, password);
  std::uint8_t secret[32];
  std::memcpy(secret, verifier.data(), 16);
  const std::array<std::uint8_t, 16> hash = Md5Digest(verifier);
  std::memcpy(secret + 16, hash.data(), 16);
  // One run over both halves puts the hash under keystream bytes 16 to 31, as CheckPassword
  // deciphers it.
  RC4Crypt(secret, cipher.rc4_);
  std::memcpy(body.data() + 22, secret, 32);
  return body;
}

}  // namespace xls
