// A worksheet's drawing in a whole workbook: its shapes with their OBJ, text
// and NOTE records read and written back, and damaged drawings read with a
// clear error or kept as read while the rest of the book still reads.
#include <gtest/gtest.h>

#include <string>

#include "drawing/EscherDrawing2.h"
#include "drawing/EscherGroup2.h"
#include "drawing/EscherIds.h"
#include "drawing/ShapeClients2.h"
#include "escher_test_bytes.h"
#include "tests/support/BookStream.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::BookRecord;
using support::BookStreamRecords;
using support::ReadMemory;
using support::WriteToMemory;
using test::Bytes;
using test::Cat;
using test::Mso;
using test::MsoWithLength;
using test::U16;
using test::U32;

constexpr std::uint16_t kDraw = 0x00EC;
constexpr std::uint16_t kObj = 0x005D;
constexpr std::uint16_t kTxo = 0x01B6;
constexpr std::uint16_t kCont = 0x003C;
constexpr std::uint16_t kNote = 0x001C;
constexpr std::uint16_t kWindow2 = 0x023E;

Bytes Sp(std::uint16_t type, std::uint32_t spid, std::uint32_t flags) {
  return Mso(2, type, 0xF00A, Cat({U32(spid), U32(flags)}));
}

// FSP, a one-property FOPT, an anchor and the empty ClientData.
Bytes ShapeAtoms(std::uint16_t type, std::uint32_t spid) {
  return Cat({Sp(type, spid, 0x0A00), Mso(3, 1, 0xF00B, Cat({U16(0x007F), U32(0x01040104)})),
              Mso(0, 0, 0xF010, Bytes(18, 1)), Mso(0, 0, 0xF011)});
}

// A shape's SpContainer; a text shape counts the ClientTextbox that its
// client writes in a record of its own (8 bytes more than the result holds).
Bytes Shape(const Bytes& atoms, bool text) {
  return MsoWithLength(15, 0, 0xF004, static_cast<std::uint32_t>(atoms.size() + (text ? 8 : 0)),
                       atoms);
}

// The drawing header for top-level shapes of `shapes` bytes, then `first`.
Bytes FirstPiece(std::uint64_t shapes, const Bytes& first) {
  const Bytes root = Mso(15, 0, 0xF004, Cat({Mso(1, 0, 0xF009, Bytes(16, 0)), Sp(0, 1024, 5)}));
  return Cat({MsoWithLength(15, 0, 0xF002, static_cast<std::uint32_t>(72 + shapes)),
              Mso(0, 1, 0xF008, Cat({U32(3), U32(1026)})),
              MsoWithLength(15, 0, 0xF003, static_cast<std::uint32_t>(48 + shapes)), root, first});
}

Bytes ObjRecord(std::uint16_t type, std::uint16_t id, const Bytes& more = {}) {
  return Cat({U16(0x15), U16(18), U16(type), U16(id), U16(0x6011), Bytes(12, 0), more, U32(0)});
}

// The text records of an 8-bit text of one piece with one run.
std::vector<BookRecord> TextRecords(const std::string& text) {
  Bytes txo(18, 0);
  txo[0] = 0x12;
  txo[1] = 0x02;
  txo[10] = static_cast<std::uint8_t>(text.size());
  txo[12] = 16;
  Bytes piece{0};
  piece.insert(piece.end(), text.begin(), text.end());
  return {{kDraw, Mso(0, 0, 0xF00D)},
          {kTxo, txo},
          {kCont, piece},
          {kCont, Cat({U16(0), U16(0), U32(0), U16(static_cast<std::uint16_t>(text.size())), U16(0),
                       U32(0)})}};
}

// A text box and a note at C4 by "AB" with their records.
std::vector<BookRecord> DrawingRecords() {
  const Bytes box = Shape(ShapeAtoms(202, 1025), true);
  const Bytes note = Shape(ShapeAtoms(202, 1026), true);
  std::vector<BookRecord> out = {{kDraw, FirstPiece(box.size() + 8 + note.size() + 8, box)},
                                 {kObj, ObjRecord(6, 1)}};
  for (const BookRecord& r : TextRecords("Hello")) out.push_back(r);
  out.push_back({kDraw, note});
  out.push_back({kObj, ObjRecord(25, 2, Cat({U16(0x0D), U16(22), Bytes(22, 0)}))});
  for (const BookRecord& r : TextRecords("Note")) out.push_back(r);
  out.push_back({kNote, Cat({U16(3), U16(2), U16(0), U16(2), U16(2), Bytes{0, 'A', 'B'}})});
  return out;
}

// A book of two sheets, each with a number in A1; `drawing` goes into the
// first before its WINDOW2.
Bytes BookWith(const std::vector<BookRecord>& drawing) {
  TXLSWorkbook book;
  book.Sheets().Add();
  book.Sheets()[0].SetAsFloat(0, 0, 1.5);
  book.Sheets()[1].SetAsFloat(0, 0, 2.5);
  std::vector<BookRecord> records = BookStreamRecords(WriteToMemory(book));
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].Id == kWindow2) {
      records.insert(records.begin() + static_cast<std::ptrdiff_t>(i), drawing.begin(),
                     drawing.end());
      break;
    }
  }
  return support::BookDocument(records);
}

// The records of the first sheet from its first MSODRAWING to its WINDOW2.
std::vector<BookRecord> SheetDrawing(const Bytes& document) {
  const std::vector<BookRecord> records = BookStreamRecords(document);
  std::vector<BookRecord> out;
  bool in = false;
  for (const BookRecord& r : records) {
    if (r.Id == kDraw) in = true;
    if (r.Id == kWindow2 && in) break;
    if (in) out.push_back(r);
  }
  return out;
}

TEST(SheetDrawing, ReadsShapesTextsAndNotesAndWritesThemBack) {
  const std::vector<BookRecord> drawing = DrawingRecords();
  TXLSWorkbook book;
  ReadMemory(book, BookWith(drawing));
  ASSERT_TRUE(book.ReadLog().Empty()) << book.ReadLog().Entries()[0].Reason;
  const TEscherDrawing& d = book.Sheets()[0].Drawing();
  ASSERT_EQ(d.ShapeCount(), 2u);
  EXPECT_EQ(d.DrawingId(), 1);
  EXPECT_EQ(d.HighestObjectId(), 2u);
  // Files store the last id handed out: new ones go on after it.
  EXPECT_EQ(d.GetSpidCur(), 1027u);
  const auto* box = dynamic_cast<const TShapeOutsideMsoBaseText*>(d.Root().GetShape(0).Client());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Text(), u"Hello");
  const auto* note = dynamic_cast<const TShapeOutsideMsoNote*>(d.Root().GetShape(1).Client());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Text(), u"Note");
  EXPECT_EQ(note->Col, 2);
  EXPECT_EQ(note->Row, 3);
  EXPECT_EQ(note->Author, u"AB");

  // Texts and authors go back as UTF-16; everything else as read.
  std::vector<BookRecord> want = drawing;
  want[4].Data = Cat({Bytes{1}, U16('H'), U16('e'), U16('l'), U16('l'), U16('o')});
  want[10].Data = Cat({Bytes{1}, U16('N'), U16('o'), U16('t'), U16('e')});
  want[12].Data = support::ParseHex("03 00 02 00 00 00 02 00 02 00 01 41 00 42 00");
  const Bytes copy = WriteToMemory(book);
  EXPECT_EQ(SheetDrawing(copy), want);
  TXLSWorkbook again;
  ReadMemory(again, copy);
  EXPECT_TRUE(again.ReadLog().Empty());
  EXPECT_EQ(SheetDrawing(WriteToMemory(again)), want);
  EXPECT_EQ(again.Sheets()[1].GetAsString(0, 0), u"2.5");
}

// Damage the model does not understand keeps the drawing as read: each of
// its records goes back byte for byte, the read log says why, and the
// records after the drawing (the second sheet) still read.
TEST(SheetDrawing, DamagedDrawingsAreKeptAsReadOrReadWithTheirError) {
  const Bytes box = Shape(ShapeAtoms(202, 1025), true);
  const Bytes plain = Shape(ShapeAtoms(1, 1025), false);
  const Bytes optFirst =
      Shape(Cat({Mso(3, 1, 0xF00B, Cat({U16(0x007F), U32(1)})), Sp(1, 1025, 0x0A00),
                 Mso(0, 0, 0xF010, Bytes(18, 1)), Mso(0, 0, 0xF011)}),
            false);
  Bytes longAtom = plain;
  longAtom[8 + 16 + 5] = 0xF0;  // the FOPT claims more than its shape holds
  auto one = [&box](const Bytes& shape, const Bytes& obj, std::vector<BookRecord> more = {}) {
    const std::size_t size = shape.size() + (shape == box ? 8 : 0);
    std::vector<BookRecord> out = {{kDraw, FirstPiece(size, shape)}, {kObj, obj}};
    out.insert(out.end(), more.begin(), more.end());
    return out;
  };
  std::vector<BookRecord> noteForNobody = one(plain, ObjRecord(1, 1));
  noteForNobody.push_back({kNote, Cat({U16(0), U16(0), U16(0), U16(7), U16(0), Bytes{0}})});
  const Bytes chart = Shape(ShapeAtoms(201, 1025), false);
  const Bytes chartBof = Cat({U16(0x0600), U16(0x0020), Bytes(12, 0)});
  const std::vector<BookRecord> extraEnd = one(chart, ObjRecord(5, 1),
                                               {{0x0809, chartBof},
                                                {0x1002, Bytes(16, 3)},
                                                {0x1033, {}},
                                                {0x1034, {}},
                                                {0x1034, {}},
                                                {0x000A, {}}});
  struct Case {
    const char* name;
    std::vector<BookRecord> records;
    std::uint16_t loggedId;  // 0: read without an entry
    std::string reason;
  };
  const Case cases[] = {
      {"an OBJ without sub-records", one(plain, {}), 0, ""},
      {"atoms before their shape's FSP", one(optFirst, ObjRecord(1, 1)), kDraw,
       "Error on reading shape #1\rOPT before the shape's SP"},
      {"an atom longer than its shape", one(longAtom, ObjRecord(1, 1)), kDraw,
       "Error on reading shape #1\rAtom F00B of 61446 bytes runs past its shape"},
      {"an OBJ sub-record of an unknown type", one(plain, Cat({U16(2), U16(0), U32(0)})), kDraw,
       "Error on reading shape #1\rUnknown OBJ record 02"},
      {"a text shape without its text", one(box, ObjRecord(6, 1)), kDraw,
       "Error on reading shape #1\rExcpected record missing: MSODRAWING"},
      {"a NOTE for no shape", noteForNobody, kNote, "Can not find shape for note #7"},
      {"an embedded chart with an END too many", extraEnd, kDraw,
       "Error on reading shape #1\rEND without BEGIN in a chart sub-stream"},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    ReadMemory(book, BookWith(c.records));
    if (c.loggedId == 0) {
      EXPECT_TRUE(book.ReadLog().Empty()) << c.name;
    } else {
      ASSERT_EQ(book.ReadLog().Entries().size(), 1u) << c.name;
      EXPECT_EQ(book.ReadLog().Entries()[0].Id, c.loggedId) << c.name;
      EXPECT_EQ(book.ReadLog().Entries()[0].Reason, c.reason) << c.name;
    }
    EXPECT_EQ(book.Sheets()[1].GetAsString(0, 0), u"2.5") << c.name;
    EXPECT_EQ(SheetDrawing(WriteToMemory(book)), c.records) << c.name;
  }
}

// A group inside a group is placed by a child anchor; both levels read and
// go back as they were.
TEST(SheetDrawing, NestedGroupsReadAndGoBackAsRead) {
  const Bytes child = Shape(Cat({Sp(1, 1027, 0x0A02), Mso(3, 1, 0xF00B, Cat({U16(0x7F), U32(1)})),
                                 Mso(0, 0, 0xF00F, Bytes(16, 2)), Mso(0, 0, 0xF011)}),
                            false);
  const Bytes innerOwn = Mso(15, 0, 0xF004,
                             Cat({Mso(1, 0, 0xF009, Bytes(16, 3)), Sp(0, 1026, 0x0203),
                                  Mso(3, 1, 0xF00B, Cat({U16(0x7F), U32(1)})),
                                  Mso(0, 0, 0xF00F, Bytes(16, 4)), Mso(0, 0, 0xF011)}));
  const Bytes inner = MsoWithLength(
      15, 0, 0xF003, static_cast<std::uint32_t>(innerOwn.size() + child.size()), innerOwn);
  const Bytes outerOwn = Mso(15, 0, 0xF004,
                             Cat({Mso(1, 0, 0xF009, Bytes(16, 5)), Sp(0, 1025, 0x0201),
                                  Mso(3, 1, 0xF00B, Cat({U16(0x7F), U32(1)})),
                                  Mso(0, 0, 0xF010, Bytes(18, 6)), Mso(0, 0, 0xF011)}));
  const std::uint64_t all = 8 + outerOwn.size() + inner.size() + child.size();
  const Bytes outer = MsoWithLength(15, 0, 0xF003, static_cast<std::uint32_t>(all - 8), outerOwn);
  const std::vector<BookRecord> records = {
      {kDraw, FirstPiece(all, outer)}, {kObj, ObjRecord(0, 1)}, {kDraw, inner},
      {kObj, ObjRecord(0, 2)},         {kDraw, child},          {kObj, ObjRecord(1, 3)}};
  TXLSWorkbook book;
  ReadMemory(book, BookWith(records));
  EXPECT_TRUE(book.ReadLog().Empty());
  const TEscherDrawing& d = book.Sheets()[0].Drawing();
  ASSERT_EQ(d.ShapeCount(), 1u);
  EXPECT_EQ(d.TotalShapeCount(), 3u);
  EXPECT_EQ(SheetDrawing(WriteToMemory(book)), records);

  // Every shape is told, a group before its children.
  Bytes stream;
  for (const BookRecord& r : records) test::Append(stream, test::Record(r.Id, r.Data));
  test::Append(stream, test::Record(kWindow2, {}));
  MemoryRawStream mem(stream);
  TXLSStream in;
  in.OpenOn(mem, TExcelVersion::xvExcel97);
  TRecordHeader first;
  ASSERT_EQ(in.ReadHeader(first), 4u);
  TEscherDrawing alone;
  std::vector<std::uint32_t> told;
  alone.OnShapeRead = [&told](TEscherDrawing&, TShape& shape) { told.push_back(shape.ShapeId); };
  alone.LoadFromStream(in, first.Length);
  EXPECT_EQ(told, (std::vector<std::uint32_t>{1025, 1026, 1027}));
  EXPECT_EQ(in.PeekRecId(), kWindow2);
}

// An embedded chart's sub-stream is the chart client's, BOF to EOF, also
// in an encrypted book (whose BOF records stay in clear).
TEST(SheetDrawing, AnEmbeddedChartReadsInAnEncryptedBookAndGoesBackAsRead) {
  const Bytes chart = Shape(ShapeAtoms(201, 1025), false);
  const Bytes bof = Cat({U16(0x0600), U16(0x0020), Bytes(12, 0)});
  const std::vector<BookRecord> records = {{kDraw, FirstPiece(chart.size(), chart)},
                                           {kObj, ObjRecord(5, 1)},
                                           {0x0809, bof},
                                           {0x1002, Bytes(16, 3)},
                                           {0x1033, {}},
                                           {0x1041, Bytes(18, 4)},
                                           {0x1034, {}},
                                           {0x000A, {}}};
  TXLSWorkbook book;
  ReadMemory(book, BookWith(records));
  ASSERT_TRUE(book.ReadLog().Empty()) << book.ReadLog().Entries()[0].Reason;
  const auto* client = dynamic_cast<const TShapeOutsideMsoChart*>(
      book.Sheets()[0].Drawing().Root().GetShape(0).Client());
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->Root().Count(), 3u);  // BOF, CHART (with its child), EOF
  EXPECT_EQ(book.Sheets()[1].GetAsString(0, 0), u"2.5");

  book.WritePassword = u"pw";
  const Bytes encrypted = WriteToMemory(book);
  TXLSWorkbook deciphered;
  deciphered.OnPassword = [](TXLSWorkbook&, std::u16string& pw) { pw = u"pw"; };
  ReadMemory(deciphered, encrypted);
  EXPECT_TRUE(deciphered.ReadLog().Empty());
  EXPECT_EQ(deciphered.Sheets()[1].GetAsString(0, 0), u"2.5");
  EXPECT_EQ(SheetDrawing(WriteToMemory(deciphered)), records);
}

// Picture references follow the store's positions once empty entries went;
// before a write each picture a picture frame shows counts as used.
TEST(SheetDrawing, PictureReferencesFollowTheStoreAndMarkTheirPictures) {
  TMSOPictures store;
  for (int i = 0; i < 2; ++i) store.Add().LoadFromStream(test::Filled(40, 1), u"p.png", kBlipPng);
  TEscherDrawing drawing(&store);
  auto frameIn = [](TEscherDrawing& drawing, std::uint32_t picture) -> TShape& {
    auto shape = std::make_unique<TShapeClientAnchor>();
    shape->SetShapeType(75);
    shape->Opt().Add(kPropPib, picture, true);
    TShape& added = *shape;
    drawing.Root().AddShape(std::move(shape));
    return added;
  };
  auto frame = [&](std::uint32_t picture) -> TShape& { return frameIn(drawing, picture); };
  TShape& third = frame(3);
  TShape& none = frame(0);
  // The file's store held an empty entry first: its pictures 2 and 3 are kept.
  drawing.RemapBlipIds({1, 2});
  EXPECT_EQ(third.Opt().GetBlipId(), 2);
  EXPECT_EQ(none.Opt().GetBlipId(), 0);
  TEscherDrawing other(&store);
  frameIn(other, 1);
  try {
    other.RemapBlipIds({1, 2});
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not find Blip Id #1");
  }

  other.Root().Clear();
  drawing.MarkUsedPictures();
  EXPECT_EQ(store.GetItem(0).RefCount, 0u);
  EXPECT_EQ(store.GetItem(1).RefCount, 1u);
  frame(3);
  EXPECT_THROW(drawing.MarkUsedPictures(), Exception);  // "Unassigned picture in file."
}

// A shape larger than one record is written on in CONTINUE records and read
// back whole.
TEST(SheetDrawing, AShapeLargerThanARecordGoesOnInContinueRecords) {
  const Bytes name(20000, 'a');
  const Bytes atoms =
      Cat({Sp(1, 1025, 0x0A00), Mso(3, 1, 0xF00B, Cat({U16(0x8380), U32(20000), name})),
           Mso(0, 0, 0xF010, Bytes(18, 1)), Mso(0, 0, 0xF011)});
  const Bytes shape = Shape(atoms, false);
  const Bytes first = FirstPiece(shape.size(), shape);
  const std::vector<BookRecord> records = {
      {kDraw, Bytes(first.begin(), first.begin() + 8224)},
      {kCont, Bytes(first.begin() + 8224, first.begin() + 16448)},
      {kCont, Bytes(first.begin() + 16448, first.end())},
      {kObj, ObjRecord(1, 1)}};
  TXLSWorkbook book;
  ReadMemory(book, BookWith(records));
  EXPECT_TRUE(book.ReadLog().Empty());
  ASSERT_EQ(book.Sheets()[0].Drawing().ShapeCount(), 1u);
  EXPECT_EQ(SheetDrawing(WriteToMemory(book)), records);
}

}  // namespace
}  // namespace xls
