// The drawing byte source: memory and record-stream reads, pieces followed by
// their own lengths, and lengths refused before anything is allocated.
#include <gtest/gtest.h>

#include "drawing/EscherBytes2.h"
#include "escher_test_bytes.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using namespace test;

// Exercises TEscherBytes over its two sources, a block of memory and BIFF records behind a
// TXLSStream. For records, a test opens the stream, reads the first header itself and passes its
// length on with the ids of records that may carry further data; the byte source reads the later
// headers. Both share the stream's position, so that order must be kept.
constexpr std::uint16_t kGroup = 0x00EB;
constexpr std::uint16_t kCont = 0x003C;

TEST(EscherBytes, HeaderSplitsVersionInstanceTypeAndLength) {
  // Version and instance share the first 16-bit word: 0x123 shifted left by 4, plus 0x0F, gives
  // 0x123F. Only the 8 header bytes exist here, so Header() must not hold the length against the
  // input.
  const Bytes b = MsoWithLength(0x0F, 0x123, 0xF000, 0x01020304);
  TEscherBytes bytes(b);
  const TMsoHeader h = bytes.Header();
  EXPECT_EQ(h.Version, 0x0F);
  EXPECT_EQ(h.Instance, 0x123);
  EXPECT_EQ(h.RecType, 0xF000);
  EXPECT_EQ(h.Length, 0x01020304u);
  EXPECT_TRUE(h.IsContainer());
  std::uint8_t out[8];
  h.Put(out);
  EXPECT_EQ(Bytes(out, out + 8), b);
}

TEST(EscherBytes, ReadsFollowThePiecesByTheirOwnLengths) {
  const Bytes data = Filled(9000);
  struct Case {
    const char* name;
    Bytes stream;
  };
  const Case cases[] = {
      {"8224 and a CONTINUE", Pieces(kGroup, kCont, data, {8224})},
      {"a further MSODRAWINGGROUP", Pieces(kGroup, kGroup, data, {8224})},
      {"short pieces and an empty one", Pieces(kGroup, kCont, data, {100, 0, 4000})},
  };
  for (const Case& c : cases) {
    MemoryRawStream mem(c.stream);
    TXLSStream stream;
    stream.OpenOn(mem, TExcelVersion::xvExcel97);
    TRecordHeader first;
    ASSERT_EQ(stream.ReadHeader(first), 4u);
    TEscherBytes bytes(stream, first.Length, {kCont, kGroup});
    // Taking 8999 bytes crosses every piece border and leaves one byte for U8(). Consumed() then
    // gives 9000, so the record headers in between are not counted.
    EXPECT_EQ(bytes.Take(8999), Bytes(data.begin(), data.end() - 1)) << c.name;
    EXPECT_EQ(bytes.U8(), data.back()) << c.name;
    EXPECT_EQ(bytes.Consumed(), 9000u) << c.name;
  }
}

TEST(EscherBytes, FinishPieceLeavesTheStreamAtTheNextRecord) {
  Bytes s = Pieces(kGroup, kCont, Filled(300), {200});
  Append(s, Record(0x000A, {}));
  MemoryRawStream mem(s);
  TXLSStream stream;
  stream.OpenOn(mem, TExcelVersion::xvExcel97);
  TRecordHeader first;
  stream.ReadHeader(first);
  TEscherBytes bytes(stream, first.Length, {kCont});
  // The pieces hold 200 and 100 bytes, so 50 are left for FinishPiece() to pass over.
  bytes.Skip(250);  // into the CONTINUE
  bytes.FinishPiece();
  EXPECT_EQ(stream.PeekRecId(), 0x000A);
}

TEST(EscherBytes, AnotherRecordWhereDataGoesOnIsAnError) {
  Bytes s = Record(kGroup, Filled(10));
  Append(s, Record(0x0200, Filled(10)));
  MemoryRawStream mem(s);
  TXLSStream stream;
  stream.OpenOn(mem, TExcelVersion::xvExcel97);
  TRecordHeader first;
  stream.ReadHeader(first);
  TEscherBytes bytes(stream, first.Length, {kCont, kGroup});
  // Using up the record exactly raises nothing; the next record's id matters only once U8() needs
  // another byte.
  bytes.Skip(10);
  try {
    bytes.U8();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "CONTINUE record is missing");
  }
}

// A length the input cannot hold is refused before the block is allocated:
// a claim of 4 GiB over a few bytes must not try to allocate 4 GiB.
TEST(EscherBytes, TakeRefusesALengthBeyondTheInput) {
  const Bytes few = Filled(16);
  TEscherBytes memory(few);
  EXPECT_THROW(memory.Take(0xFFFFFFF0u), Exception);
  EXPECT_THROW(memory.Skip(17), Exception);
  // All 16 bytes still come back, so a refused Take() or Skip() leaves the position where it was.
  EXPECT_EQ(memory.Take(16), few);

  MemoryRawStream mem(Record(kGroup, few));
  TXLSStream stream;
  stream.OpenOn(mem, TExcelVersion::xvExcel97);
  TRecordHeader first;
  stream.ReadHeader(first);
  TEscherBytes records(stream, first.Length, {kCont});
  try {
    records.Take(0xFFFFFFF0u);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Unexpected end of drawing data: 4294967280 bytes wanted after 0");
  }
}

}  // namespace
}  // namespace xls
