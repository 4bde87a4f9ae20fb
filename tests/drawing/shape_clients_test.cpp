// The records that follow a shape's OBJ: texts in as many CONTINUE records as
// they need, written as UTF-16 and read back whatever their pieces; the OBJ
// of a list box its client rebuilds once changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "biff/RecordStorage2.h"
#include "biff/XLSStream2.h"
#include "drawing/ShapeClients2.h"
#include "escher_test_bytes.h"
#include "tests/support/Thrown.h"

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
    std::u16string text;
    Headers headers;
  };
  const Case cases[] = {
      {Letters(0), {{kDraw, 8}, {kTxo, 18}}},
      {Letters(4111), {{kDraw, 8}, {kTxo, 18}, {kCont, 8223}, {kCont, 16}}},
      {Letters(4112), {{kDraw, 8}, {kTxo, 18}, {kCont, 8223}, {kCont, 3}, {kCont, 16}}},
      // A surrogate pair across the piece's end goes on whole in the next.
      {Letters(4110) + u"\U0001F600" + Letters(10),
       {{kDraw, 8}, {kTxo, 18}, {kCont, 8221}, {kCont, 25}, {kCont, 16}}},
      {Letters(12334),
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
    client.SetText(c.text);
    Bytes written = Written([&](TXLSStream& s) { client.SaveToStream(s); });
    EXPECT_EQ(Walk(written).Headers, c.headers) << c.text.size();
    Append(written, Record(0x000A, {}));
    TShapeOutsideMsoBaseText read;
    ReadText(written, read);
    EXPECT_EQ(read.Text(), c.text) << c.text.size();
    EXPECT_EQ(read.Runs().size(), c.text.empty() ? 0u : 2u) << c.text.size();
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

// Some writers count fewer runs in the TXO than its runs record holds: the
// runs are those the record holds, so a label keeps the run its text starts
// with and goes back with both, counted. A shorter record gives what it has;
// a text with one run, its first, goes back with its end after it.
TEST(TextClient, RunsAreThoseTheirRecordHolds) {
  const Bytes first = Cat({U16(0), U16(3), U32(0)});
  const Bytes end = Cat({U16(4), U16(0), U32(0)});
  struct Case {
    std::uint8_t counted;
    Bytes runs;
    std::size_t read;
  };
  const Case cases[] = {{8, Cat({first, end}), 2},
                        {24, Cat({first, end}), 2},
                        {16, first, 1},
                        {8, first, 1}};
  for (const Case& c : cases) {
    Bytes txo(18, 0);
    txo[10] = 4;
    txo[12] = c.counted;
    const Bytes records = Cat({Record(kDraw, Mso(0, 0, 0xF00D)), Record(kTxo, txo),
                               Record(kCont, Bytes{0, 'T', 'e', 'x', 't'}), Record(kCont, c.runs),
                               Record(0x000A, {})});
    TShapeOutsideMsoBaseText client;
    ReadText(records, client);
    ASSERT_EQ(client.Runs().size(), c.read) << int{c.counted};
    const Walked w = Walk(Written([&](TXLSStream& s) { client.SaveToStream(s); }));
    ASSERT_EQ(w.Headers, (Headers{{kDraw, 8}, {kTxo, 18}, {kCont, 9}, {kCont, 16}}));
    EXPECT_EQ(w.Data[8 + 12], 16) << int{c.counted};
    EXPECT_EQ(Bytes(w.Data.end() - 16, w.Data.end()), Cat({first, end})) << int{c.counted};
  }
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

// A list box read from a file goes back as read until a setter changes it;
// then its client writes the whole OBJ, the selected item set to 2.
TEST(ListBoxClient, ChangedListsRebuildTheirObjRecord) {
  const Bytes sbs(20, 0);
  const Bytes link = Cat({U16(5), U32(0), Bytes{0x44}, U16(3), U16(0xC001)});  // B4, relative
  const Bytes lbs = Cat({U16(16), U16(9), U32(0), Bytes{0x25}, U16(0), U16(5), U16(2), U16(2),
                         Bytes{0}, U16(6), U16(0), U16(8)});
  for (const bool combo : {false, true}) {
    TBaseRecordStorage obj;
    obj.AddRec(0x15, Cat({U16(combo ? 0x14 : 0x12), U16(9), U16(0x2011), Bytes(12, 0)}));
    obj.AddRec(0x0C, sbs);
    obj.AddRec(0x0E, link);
    obj.AddRec(0x13, lbs);
    obj.AddRec(0x00, {});
    std::unique_ptr<TShapeControlListBox> box = combo ? std::make_unique<TShapeControlComboBox>()
                                                      : std::make_unique<TShapeControlListBox>();
    box->ParseObjData(obj);
    EXPECT_FALSE(box->WritesObjRecord());
    EXPECT_TRUE(Written([&](TXLSStream& s) { box->SaveToStream(s); }).empty());
    int col = 0, row = 0, c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    box->GetDestCell(col, row);
    EXPECT_EQ(std::make_pair(col, row), std::make_pair(1, 3));
    box->GetSourceArea(c1, r1, c2, r2);
    EXPECT_EQ((std::vector<int>{c1, r1, c2, r2}), (std::vector<int>{2, 0, 2, 5}));
    box->SetSourceArea(2, 0, 2, 5);  // the same area changes nothing
    EXPECT_FALSE(box->WritesObjRecord());

    box->SetSourceArea(0, 1, 0, 9);
    ASSERT_TRUE(box->WritesObjRecord());
    const Walked written = Walk(Written([&](TXLSStream& s) { box->SaveToStream(s); }));
    ASSERT_EQ(written.Headers.size(), 1u);
    EXPECT_EQ(written.Headers[0].first, 0x005D);
    EXPECT_EQ(written.Headers[0].second, combo ? 101 : 91);
    const Bytes& d = written.Data;
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 10),
              Cat({U16(0x15), U16(0x12), U16(combo ? 0x14 : 0x12), U16(9), U16(0x2011)}));
    // ftLbsData after ftCmo, ftSbs and ftSbsFmla: the area, then pad, lines,
    // the selected item and the flags.
    const std::size_t lbsAt = 22 + 24 + 15;
    EXPECT_EQ(Bytes(d.begin() + lbsAt, d.begin() + lbsAt + 4), Cat({U16(0x13), U16(0x1FDE)}));
    EXPECT_EQ(Bytes(d.begin() + lbsAt + 12, d.begin() + lbsAt + 28),
              Cat({Bytes{0x25}, U16(1), U16(9), U16(0), U16(0), Bytes{0}, U16(6), U16(2), U16(8)}));
  }
}

// A list box whose file links it with references of another form (a sheet's
// own cells named through its EXTERNSHEET entry, as some programs write them)
// shows no link it lacks: the accessors refuse what they cannot read, and a
// change to the part they can read keeps the other part as read.
TEST(ListBoxClient, ReferencesOfAnotherFormAreRefusedNotReadAsTheNewBoxDefaults) {
  const Bytes sbs(20, 0);
  const Bytes link3d = Cat({U16(7), U32(0), Bytes{0x3A}, U16(0), U16(4), U16(4)});  // E5
  const Bytes area3d = Cat({U16(18), U16(11), U32(0), Bytes{0x3B}, U16(0), U16(0), U16(2),
                            U16(0), U16(0), Bytes{0}, U16(3), U16(1), U16(0)});  // A1:A3
  const Bytes link = Cat({U16(5), U32(0), Bytes{0x24}, U16(3), U16(1)});           // B4
  const Bytes area = Cat({U16(16), U16(9), U32(0), Bytes{0x25}, U16(0), U16(5), U16(2), U16(2),
                          Bytes{0}, U16(6), U16(0), U16(8)});                        // C1:C6
  struct Case {
    const char* what;
    const Bytes* link;  // nullptr: the file has no linked cell
    const Bytes* area;
  };
  for (const Case& c : {Case{"both other", &link3d, &area3d}, Case{"no link", nullptr, &area3d},
                        Case{"link other", &link3d, &area}, Case{"area other", &link, &area3d}}) {
    SCOPED_TRACE(c.what);
    TBaseRecordStorage obj;
    obj.AddRec(0x15, Cat({U16(0x12), U16(5), U16(0x2011), Bytes(12, 0)}));
    obj.AddRec(0x0C, sbs);
    if (c.link) obj.AddRec(0x0E, *c.link);
    obj.AddRec(0x13, *c.area);
    obj.AddRec(0x00, {});
    TShapeControlListBox box;
    box.ParseObjData(obj);
    int col = 0, row = 0, c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    if (c.link != &link) {
      EXPECT_EQ(support::MessageOf([&] { box.GetDestCell(col, row); }), "Unknown SBS formula.");
      EXPECT_EQ(support::MessageOf([&] { box.SetDestCell(2, 2); }), "Unknown SBS formula.");
    }
    if (c.area != &area) {
      EXPECT_EQ(support::MessageOf([&] { box.GetSourceArea(c1, r1, c2, r2); }), "Unknown LBS formula.");
      EXPECT_EQ(support::MessageOf([&] { box.SetSourceArea(0, 0, 0, 9); }), "Unknown LBS formula.");
    }
    EXPECT_FALSE(box.WritesObjRecord());
    if (c.link == &link) box.SetDestCell(2, 3);
    if (c.area == &area) box.SetSourceArea(0, 1, 0, 9);
    if (!box.WritesObjRecord()) continue;
    // The part that was not changed goes out as read, no new box's default.
    const Walked written = Walk(Written([&](TXLSStream& s) { box.SaveToStream(s); }));
    const Bytes& d = written.Data;
    const Bytes& kept = c.link == &link ? *c.area : *c.link;
    const Bytes ft = Cat({U16(c.link == &link ? 0x13 : 0x0E)});
    const auto at = std::search(d.begin(), d.end(), kept.begin(), kept.end());
    ASSERT_NE(at, d.end());
    EXPECT_EQ(Bytes(at - 4, at - 2), ft);
  }
}

}  // namespace
}  // namespace xls
