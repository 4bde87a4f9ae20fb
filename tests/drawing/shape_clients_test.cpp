// The records that follow a shape's OBJ: texts in as many CONTINUE records as
// they need, written as UTF-16 and read back whatever their pieces.
#include <gtest/gtest.h>

#include <string>

#include "biff/XLSStream2.h"
#include "drawing/ShapeClients2.h"
#include "escher_test_bytes.h"

namespace xls {
namespace {

using namespace test;

constexpr std::uint16_t kDraw = 0x00EC;
constexpr std::uint16_t kTxo = 0x01B6;
constexpr std::uint16_t kCont = 0x003C;

using Headers = std::vector<std::pair<std::uint16_t, std::uint16_t>>;

std::u16string Letters(std::size_t n) {
  std::u16string text;
  for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char16_t>(0x4E00 + i % 500));
  return text;
}

void ReadText(const Bytes& records, TShapeOutsideMsoBaseText& client) {
  MemoryRawStream mem(records);
  TXLSStream stream;
  stream.OpenOn(mem, TExcelVersion::xvExcel97);
  client.LoadFromStream(stream);
  EXPECT_EQ(stream.PeekRecId(), 0x000A);  // every text record taken, nothing more
}

TEST(TextClient, TextsTakeTheContinueRecordsTheyNeedAndReadBack) {
  struct Case {
    std::size_t chars;
    Headers headers;
  };
  const Case cases[] = {
      {0, {{kDraw, 8}, {kTxo, 18}}},
      {4111, {{kDraw, 8}, {kTxo, 18}, {kCont, 8223}, {kCont, 16}}},
      {4112, {{kDraw, 8}, {kTxo, 18}, {kCont, 8223}, {kCont, 3}, {kCont, 16}}},
      {12334,
       {{kDraw, 8},
        {kTxo, 18},
        {kCont, 8223},
        {kCont, 8223},
        {kCont, 8223},
        {kCont, 3},
        {kCont, 16}}},
  };
  for (const Case& c : cases) {
    TShapeOutsideMsoBaseText client;
    client.InitNew();
    client.SetText(Letters(c.chars));
    Bytes written = Written([&](TXLSStream& s) { client.SaveToStream(s); });
    EXPECT_EQ(Walk(written).Headers, c.headers) << c.chars;
    Append(written, Record(0x000A, {}));
    TShapeOutsideMsoBaseText read;
    ReadText(written, read);
    EXPECT_EQ(read.Text(), Letters(c.chars)) << c.chars;
    EXPECT_EQ(read.Runs().size(), c.chars == 0 ? 0u : 2u) << c.chars;
  }
}

// An 8-bit text as another writer stores it, in one record of 8223
// characters, then a piece that goes on in UTF-16.
TEST(TextClient, EightBitAndMixedPiecesReadAndAreWrittenAsUtf16) {
  Bytes txo(18, 0);
  txo[10] = 0x21;  // 8225 characters
  txo[11] = 0x20;
  txo[12] = 16;
  Bytes eight{0};
  eight.insert(eight.end(), 8223, 'x');
  const Bytes records =
      Cat({Record(kDraw, Mso(0, 0, 0xF00D)), Record(kTxo, txo), Record(kCont, eight),
           Record(kCont, Cat({Bytes{1}, U16(0x263A), U16('y')})), Record(kCont, Bytes(16, 0)),
           Record(0x000A, {})});
  TShapeOutsideMsoBaseText client;
  ReadText(records, client);
  ASSERT_EQ(client.Text().size(), 8225u);
  EXPECT_EQ(client.Text().substr(8222), u"x\u263Ay");
  const Bytes written = Written([&](TXLSStream& s) { client.SaveToStream(s); });
  EXPECT_EQ(
      Walk(written).Headers,
      (Headers{{kDraw, 8}, {kTxo, 18}, {kCont, 8223}, {kCont, 8223}, {kCont, 7}, {kCont, 16}}));
}

TEST(TextClient, TextRecordsThatRunOutGiveClearErrors) {
  Bytes txo(18, 0);
  txo[10] = 5;
  txo[12] = 16;
  struct Case {
    const char* name;
    Bytes records;
    std::string error;
  };
  const Case cases[] = {
      {"no ClientTextbox", Record(kTxo, txo), "Excpected record missing: MSODRAWING"},
      {"no TXO", Cat({Record(kDraw, Mso(0, 0, 0xF00D)), Record(kCont, Bytes{0, 'a'})}),
       "Excpected record missing: TXO"},
      {"a short TXO", Cat({Record(kDraw, Mso(0, 0, 0xF00D)), Record(kTxo, Bytes(10, 0))}),
       "TXO record of 10 bytes, 18 expected"},
      {"text cut short",
       Cat({Record(kDraw, Mso(0, 0, 0xF00D)), Record(kTxo, txo), Record(kCont, Bytes{0, 'a'})}),
       "Text of a TXO record ends after 1 of 5 characters"},
      {"an odd UTF-16 piece",
       Cat({Record(kDraw, Mso(0, 0, 0xF00D)), Record(kTxo, txo), Record(kCont, Bytes{1, 'a'})}),
       "Unicode error in TXO"},
  };
  for (const Case& c : cases) {
    Bytes records = c.records;
    Append(records, Record(0x000A, {}));
    MemoryRawStream mem(records);
    TXLSStream stream;
    stream.OpenOn(mem, TExcelVersion::xvExcel97);
    TShapeOutsideMsoBaseText client;
    try {
      client.LoadFromStream(stream);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace xls
