/*
 * Checks the MD5, MD4 and RC4 primitives against published vectors, then the workbook cipher on
 * passwords, on stream positions and on a real encrypted workbook. The cipher tests share one
 * order of calls: a key is set first, by DeriveKey or by a CheckPassword that succeeds, and Apply
 * then works in place on bytes whose absolute position in the stream is passed along. The position
 * matters because record headers stay in clear yet still count, so the data of a record at pos is
 * applied at pos + 4.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "biff/WorkbookCipher.h"
#include "biff/XLS_MD4Hash.h"
#include "biff/XLS_MD5.h"
#include "biff/XLS_RC4.h"
#include "tests/support/Bytes.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using support::CompactHex;

// The string's terminator is not included, so "" becomes an empty message.
std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The digests are lower-case hex without separators, since they are compared as text with what
// CompactHex returns.
struct DigestCase {
  std::string message;
  std::string md5;
  std::string md4;
};

// The test suites of RFC 1321 and RFC 1320.
const DigestCase kDigestCases[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e", "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {"a", "0cc175b9c0f1b6a831c399e269772661", "bde52cb31de33e46245e05fbdbd6fb24"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72", "a448017aaf21d8525fc10ae87aa6729d"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "d9130a8164549fe818874806e1c7014b"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b",
     "d79e1c308aa5bbcdeea8ed63df412da9"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f", "043f8582f241db351ce627e153e7f0e4"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a", "e33b4ddc9c38f2199c3e7b164fcc0536"},
};

TEST(Digests, Md5AndMd4MatchTheirRfcTestSuites) {
  for (const DigestCase& c : kDigestCases) {
    const std::vector<std::uint8_t> message = Bytes(c.message);
    EXPECT_EQ(CompactHex(Md5Digest(message)), c.md5) << c.message;
    TMD4Hash md4;
    // Init must come before the first Update. An odd length splits unevenly: "abc" is fed as 1 and
    // 2 bytes, "a" as 0 and 1. The 80-byte message goes in as 40 and 40, so the second piece
    // completes the 64-byte block with 24 bytes and leaves 16 over.
    md4.Init();
    // Fed in two pieces, so the block buffer is carried between updates.
    const std::size_t half = message.size() / 2;
    md4.Update(std::span<const std::uint8_t>(message).first(half));
    md4.Update(std::span<const std::uint8_t>(message).subspan(half));
    std::array<std::uint8_t, 16> digest;
    md4.Final(digest);
    EXPECT_EQ(CompactHex(digest), c.md4) << c.message;
  }
}

// Final uses up the state that Init set up, so every digest needs an Init of its own; Update is
// held to the same rule.
TEST(Digests, Md4BeforeInitAndAfterFinalRaises) {
  TMD4Hash md4;
  std::array<std::uint8_t, 16> digest;
  EXPECT_THROW(md4.Final(digest), Exception);
  md4.Init();
  md4.Final(digest);
  try {
    md4.Final(digest);
    FAIL() << "a second Final without Init must raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Hash not initialized");
  }
  EXPECT_THROW(md4.Update(Bytes("x")), Exception);
}

TEST(Rc4, MatchesPublishedVectors) {
  struct Case {
    std::string key, plain, cipher;
  } cases[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  // RC4Crypt works in place and moves the state on, so each case sets up a fresh state from its
  // own key.
  for (const Case& c : cases) {
    TRC4State state;
    RC4Init(Bytes(c.key), state);
    std::vector<std::uint8_t> data = Bytes(c.plain);
    RC4Crypt(data, state);
    EXPECT_EQ(CompactHex(data), c.cipher) << c.key;
  }
  // RFC 6229, 40-bit key 0102030405, keystream bytes 0 to 15, taken in two calls.
  TRC4State state;
  const std::uint8_t key[] = {1, 2, 3, 4, 5};
  RC4Init(key, state);
  // Enciphering zeros yields the keystream itself, which is what the published vector lists.
  std::vector<std::uint8_t> stream(16, 0);
  // The second call has to go on at keystream byte 7, where the first stopped; a state that
  // restarted would repeat the first bytes.
  RC4Crypt(std::span<std::uint8_t>(stream).first(7), state);
  RC4Crypt(std::span<std::uint8_t>(stream).subspan(7), state);
  EXPECT_EQ(CompactHex(stream), "b2396305f03dc027ccc3524a0a1118a8");
}

// A file that cannot be opened gives an empty vector, not an error, so callers check the size.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(WorkbookCipher, FilePassBuiltForAPasswordVerifiesOnlyWithIt) {
  const std::uint8_t salt[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 11, 12, 13, 14, 15, 16};
  const std::uint8_t verifier[16] = {'v', 'e', 'r', 'i', 'f', 'i', 'e', 'r',
                                     0,   1,   2,   3,   4,   5,   6,   7};
  const std::u16string password = u"twenty characters!!!";
  const auto filePass = TWorkbookCipher::MakeFilePass(password, salt, verifier);
  TWorkbookCipher cipher;
  EXPECT_TRUE(cipher.CheckPassword(filePass, password));
  // The same password without its last character: 19 instead of 20.
  EXPECT_FALSE(cipher.CheckPassword(filePass, u"twenty characters!!"));
  // Only the first 31 characters count.
  const std::u16string longer = u"0123456789012345678901234567890";
  // The file is made with exactly 31 characters and checked with 39, of which the last 8 must be
  // ignored.
  const auto longFilePass = TWorkbookCipher::MakeFilePass(longer, salt, verifier);
  EXPECT_TRUE(cipher.CheckPassword(longFilePass, longer + u"and more"));
}

TEST(WorkbookCipher, ShortFilePassRaises) {
  TWorkbookCipher cipher;
  // One byte short of the 54 that a FILEPASS body holds here.
  std::vector<std::uint8_t> body(53, 0);
  EXPECT_THROW(cipher.CheckPassword(body, u"x"), Exception);
}

TEST(WorkbookCipher, KeystreamDependsOnlyOnStreamPosition) {
  const std::uint8_t salt[16] = {1};
  TWorkbookCipher whole;
  whole.DeriveKey(salt, u"abc");
  std::vector<std::uint8_t> reference(5000, 0);
  // Zeros again, so the reference is the bare keystream. Its 5000 bytes reach into block 4 of 1024
  // bytes, beyond the end of the furthest piece at 4024.
  whole.Apply(0, reference);

  // A record of 3000 bytes at position 1000 spans blocks 0 to 3; pieces read
  // with gaps between them (headers, skipped records) or backwards still get
  // the keystream of their own positions.
  struct Piece {
    // {1020, 8} crosses the block boundary at 1024, {1023, 2} puts one byte on each side of it,
    // and {2048, 1} is the first byte of block 2.
    std::size_t position, size;
  } pieces[] = {{1000, 3000}, {4004, 20}, {1020, 8}, {1023, 2}, {2048, 1}, {0, 4}};
  for (const Piece& piece : pieces) {
    TWorkbookCipher cipher;
    cipher.DeriveKey(salt, u"abc");
    // Position 0 is tried on a cipher that has just got its key. The others first use one byte at
    // half the position: 1020 stays within block 0 (from 510), while 4004 jumps from block 1
    // (2002) to block 3.
    if (piece.position > 0) {
      std::vector<std::uint8_t> before(1, 0);
      cipher.Apply(piece.position / 2, before);  // the state was used elsewhere first
    }
    std::vector<std::uint8_t> data(piece.size, 0);
    cipher.Apply(piece.position, data);
    EXPECT_EQ(data, std::vector<std::uint8_t>(reference.begin() + piece.position,
                                              reference.begin() + piece.position + piece.size))
        << piece.position;
  }
}

// A workbook encrypted by another program with the password "password".
TEST(WorkbookCipher, DecryptsAWorkbookOfAnotherProgram) {
  std::vector<std::uint8_t> stream =
      ReadFile(std::string(KANBAN_TEST_DATA) + "/crypto/password_2002_40_972000.workbook.bin");
  // Also stops the test when the file could not be read, before u16 indexes into it.
  ASSERT_GT(stream.size(), 100u);
  auto u16 = [&](std::size_t at) {
    return static_cast<std::uint16_t>(stream[at] | (stream[at + 1] << 8));
  };
  std::size_t pos = 0;
  std::size_t filePassAt = 0;
  // Headers are in clear, so the records can be walked without a key. 0 can stand for "not found"
  // because the stream's first record is its BOF.
  while (pos + 4 <= stream.size() && filePassAt == 0) {
    if (u16(pos) == 0x002F) filePassAt = pos;
    pos += 4 + u16(pos + 2);
  }
  ASSERT_NE(filePassAt, 0u);
  const std::span<const std::uint8_t> filePass(stream.data() + filePassAt + 4, 54);
  TWorkbookCipher cipher;
  EXPECT_FALSE(cipher.CheckPassword(filePass, u"Password"));
  // The successful check also leaves the key in the cipher: the loop below calls Apply without
  // DeriveKey.
  ASSERT_TRUE(cipher.CheckPassword(filePass, u"password"));

  // Decrypt every record body after FILEPASS up to the globals' EOF; the
  // sheet names of BOUNDSHEET must come out as text.
  std::vector<std::string> sheetNames;
  pos = filePassAt + 4 + 54;
  while (pos + 4 <= stream.size()) {
    const std::uint16_t id = u16(pos), size = u16(pos + 2);
    ASSERT_LE(pos + 4 + size, stream.size());
    std::span<std::uint8_t> body(stream.data() + pos + 4, size);
    // Records stored in clear are garbled by this too, which does no harm: ids and sizes come from
    // the headers, and only bytes from 6 on of BOUNDSHEET are looked at.
    cipher.Apply(pos + 4, body);
    if (id == 0x0085) {
      // Byte 6 is the name's length in characters, byte 7 its flags, where 0 means one byte a
      // character, and the text starts at byte 8.
      const std::size_t length = body[6];
      ASSERT_EQ(body[7], 0) << "compressed name expected";
      sheetNames.emplace_back(reinterpret_cast<const char*>(body.data() + 8), length);
    }
    pos += 4 + size;
    if (id == 0x000A) break;
  }
  // Without a name the loop below would check nothing and pass.
  ASSERT_FALSE(sheetNames.empty());
  for (const std::string& name : sheetNames) {
    for (char c : name) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << name;
  }
}

}  // namespace
}  // namespace xls
