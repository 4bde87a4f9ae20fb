// Shapes: their sizes, the bytes they write, how they copy, and the raw
// OfficeArt records they keep.
#include <gtest/gtest.h>

#include "drawing/EscherDrawing2.h"
#include "drawing/EscherIds.h"
#include "drawing/EscherShapes2.h"
#include "escher_test_bytes.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using namespace test;

// A client as the shape sees one: text or not, writing its own OBJ or not.
class FakeClient : public TShapeOutsideMso {
 public:
  FakeClient(bool text, bool ownObj, bool copyable)
      : text_(text), ownObj_(ownObj), copyable_(copyable) {}
  bool IsTextClient() const override { return text_; }
  bool WritesObjRecord() const override { return ownObj_; }
  // Six bytes in all, with a word that differs by kind of client, so a comparison of the written
  // bytes also shows at which point the shape called its client.
  void SaveToStream(TXLSStream& stream) const override {
    stream.WriteHeader(0x01B6, 2);  // a TXO stand-in
    stream.WriteWord(text_ ? 0x7474 : 0x6F6F);
  }
  std::unique_ptr<TShapeOutsideMso> NewCopy() const override {
    // The base version throws "Can not assign this interface", which lets a test make a copy fail
    // halfway through.
    if (!copyable_) return TShapeOutsideMso::NewCopy();
    return std::make_unique<FakeClient>(text_, ownObj_, copyable_);
  }

 private:
  bool text_, ownObj_, copyable_;
};

// Adds sub-record 0x15, 18 bytes with the object type at offset 0 and the object id at offset 2,
// then the empty sub-record 0x00 that ends the list. With their 4-byte headers they take 22 + 4 =
// 26 bytes. Sub-record 0x15 has to go in first, because the tests read the type from GetRec(0).
void AddCmo(TShape& shape, std::uint16_t objType, std::uint16_t objId) {
  Bytes cmo = Cat({U16(objType), U16(objId), Bytes(14, 0)});
  shape.ObjRecords().AddRec(0x15, cmo);
  shape.ObjRecords().AddRec(0x00, Bytes{});
}

// The text box of a new sheet: id 1025, type 202, five simple properties.
std::unique_ptr<TShapeClientAnchor> TextBox() {
  auto box = std::make_unique<TShapeClientAnchor>();
  box->ShapeId = 1025;
  box->SetShapeType(202);
  box->Flags = kSpNewShape;
  const std::uint16_t ids[] = {0x0080, 0x0085, 0x008B, 0x00BF, 0x03BF};
  // The values all differ, so a mix-up shows in the written bytes. Property 0x0080 gets 0x180, the
  // text id that the copy test looks for.
  for (std::uint16_t id : ids) box->Opt().Add(id, 0x100 + id);
  // The table's header carries this count when written, 5 << 4 | 3 = 0x53, so it is brought up to
  // date after the last Add.
  box->Opt().UpdateInstanceCount();
  box->Anchor = {0, 1, 0, 1, 0, 3, 0, 5, 0};
  AddCmo(*box, 6, 1);
  // A text client that leaves the OBJ record to the shape, so the sub-records added above are the
  // ones written.
  box->SetClient(std::make_unique<FakeClient>(true, false, true));
  return box;
}

TEST(Shape, TextBoxMeasuresAndWritesItsSpContainer) {
  const auto box = TextBox();
  // 40 fixed bytes, 5 * 6 = 30 for the properties, 26 for the anchor and 8 counted for the text
  // client.
  EXPECT_EQ(box->GetSize(), 104u);
  const Bytes out = Written([&](TXLSStream& s) { box->SaveToStream(s, true); });
  Bytes opt;
  const std::uint16_t ids[] = {0x0080, 0x0085, 0x008B, 0x00BF, 0x03BF};
  for (std::uint16_t id : ids) Append(opt, Cat({U16(id), U32(0x100 + id)}));
  // The container's length is 104 - 8 = 96. The record's length is 96 too, although it includes
  // the container's header, because the 8 bytes counted for the text client are not in this
  // record. The shape atom starts with 0x0CA2, which is type 202 << 4 with version 2 in the low
  // bits.
  const Bytes drawing = Cat({
      Bytes{0xEC, 0x00, 0x60, 0x00},
      Bytes{0x0F, 0x00, 0x04, 0xF0, 0x60, 0x00, 0x00, 0x00},
      Bytes{0xA2, 0x0C, 0x0A, 0xF0, 0x08, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x0A,
            0x00, 0x00},
      Bytes{0x53, 0x00, 0x0B, 0xF0, 0x1E, 0x00, 0x00, 0x00},
      opt,
      Bytes{0x00, 0x00, 0x10, 0xF0, 0x12, 0x00, 0x00, 0x00},
      Cat({U16(0), U16(1), U16(0), U16(1), U16(0), U16(3), U16(0), U16(5), U16(0)}),
      Bytes{0x00, 0x00, 0x11, 0xF0, 0x00, 0x00, 0x00, 0x00},
  });
  ASSERT_EQ(drawing.size(), 100u);  // 96 bytes after the record header
  // The length 26 covers both sub-records with their headers: 4 + 18 for 0x15 and 4 + 0 for the
  // closing one.
  const Bytes obj =
      Cat({U16(0x5D), U16(26), U16(0x15), U16(18), U16(6), U16(1), Bytes(14, 0), U16(0), U16(0)});
  const Bytes client = Cat({U16(0x01B6), U16(2), U16(0x7474)});
  // The order matters as much as the bytes: drawing data, then the OBJ record, then what the
  // client writes.
  EXPECT_EQ(SpacedHex(out), SpacedHex(Cat({drawing, obj, client})));
}

TEST(Shape, SizesOfEachForm) {
  TShape plain;
  plain.Opt().Add(0x0181, 1);
  // The fixed 40 are four 8-byte headers (container, shape atom, property table, client data) plus
  // the shape atom's 8 data bytes. A simple property adds 6, a 16-bit id and a 32-bit value.
  EXPECT_EQ(plain.GetSize(), 40u + 6);
  plain.EnsureOtherRecords().AddRecord({0, 0, 0xF122, 4}, Bytes{1, 2, 3, 4});
  EXPECT_EQ(plain.GetSize(), 40u + 6 + 12);
  TShapeChildAnchor child;
  // The property table's header counts even when the table is empty. The child anchor adds 8 + 4 *
  // 4 = 24.
  EXPECT_EQ(child.GetSize(), 40u + 24);
  TShapeClientAnchor anchored;
  // Nine 16-bit words after an 8-byte header make 26.
  EXPECT_EQ(anchored.GetSize(), 40u + 26);
  TShapeGroup group(nullptr);
  // A group is client-anchored and adds 32: the 8-byte header of its outer container and an atom
  // of 8 + 16 bytes for the group rectangle. Its children are left out of this size.
  EXPECT_EQ(group.GetOwnSize(), 40u + 26 + 32);
  group.AddShape(std::make_unique<TShapeChildAnchor>());
  group.AddShape(std::make_unique<TShapeChildAnchor>());
  EXPECT_EQ(group.GetSize(), group.GetOwnSize() + 2 * 64);
}

// The group's MSODRAWING holds its own bytes; each child starts one of its own.
TEST(Shape, GroupWritesAPiecePerChild) {
  TShapeGroup group(nullptr);
  group.ShapeId = 1026;
  group.Flags = kSpGroup | kSpNewShape;
  AddCmo(group, 0, 2);
  for (std::uint32_t id : {1027u, 1028u}) {
    auto child = std::make_unique<TShapeChildAnchor>();
    child->ShapeId = id;
    child->Flags = kSpChild | kSpNewShape;
    AddCmo(*child, 2, static_cast<std::uint16_t>(id - 1024));
    group.AddShape(std::move(child));
  }
  const Walked w = Walk(Written([&](TXLSStream& s) { group.SaveToStream(s, true); }));
  using H = std::pair<std::uint16_t, std::uint16_t>;
  // With no text client the record lengths equal the sizes: 98 for the group itself, then 40 + 24
  // = 64 for either child, with an OBJ record after each piece.
  const std::vector<H> want = {H{0xEC, static_cast<std::uint16_t>(group.GetOwnSize())},
                               H{0x5D, 26},
                               H{0xEC, 64},
                               H{0x5D, 26},
                               H{0xEC, 64},
                               H{0x5D, 26}};
  EXPECT_EQ(w.Headers, want);
  // SpgrContainer over the whole group, SpContainer over the group's own atoms.
  TEscherBytes bytes(w.Data);
  const TMsoHeader spgr = bytes.Header();
  EXPECT_EQ(spgr.RecType, 0xF003);
  // 98 + 2 * 64 - 8 = 218, far more than the 98 bytes of the first record: the container's length
  // reaches over the children in the later records.
  EXPECT_EQ(spgr.Length, group.GetSize() - 8);
  const TMsoHeader sp = bytes.Header();
  EXPECT_EQ(sp.RecType, 0xF004);
  // 98 less the two container headers, so 82.
  EXPECT_EQ(sp.Length, group.GetOwnSize() - 16);
}

TEST(Shape, FlipsSetAndClearTheirBits) {
  TShapeClientAnchor shape;
  shape.Flags = kSpNewShape;
  shape.SetFlipH(true);
  shape.SetFlipV(true);
  EXPECT_EQ(shape.Flags, kSpNewShape | kSpFlipH | kSpFlipV);
  // Clearing one flip must leave the other flip and the unrelated flag bits alone.
  shape.SetFlipH(false);
  EXPECT_FALSE(shape.GetFlipH());
  EXPECT_TRUE(shape.GetFlipV());
  EXPECT_EQ(shape.Flags, kSpNewShape | kSpFlipV);
}

TEST(Shape, BasicShapeTypesSetTheObjectType) {
  // Pairs of shape type and expected object type. The sub-record starts out with 9, so the first
  // four cases show a change, while 202 must still read 9.
  const std::pair<int, std::uint16_t> cases[] = {{1, 2}, {3, 3}, {13, 1}, {20, 1}, {202, 9}};
  for (const auto& [type, objType] : cases) {
    TShape shape;
    AddCmo(shape, 9, 1);
    shape.SetShapeType(type);
    EXPECT_EQ(shape.ShapeType(), type);
    EXPECT_EQ(shape.ObjRecords().GetRec(0).Word(0), objType) << type;
  }
}

TEST(Shape, TextBoxCopyGetsANewTextIdAndKeepsTheRest) {
  const auto box = TextBox();
  box->EnsureOtherRecords().AddRecord({0, 0, 0xF122, 2}, Bytes{7, 7});
  TShapeClientAnchor copy;
  copy.ShapeId = 99;
  // Assign copies from the object it is called on into its argument. The destination's id was set
  // to 99 beforehand so that its reset to 0 can be seen.
  box->Assign(copy);
  EXPECT_EQ(copy.ShapeId, 0u);
  EXPECT_EQ(copy.ShapeType(), 202);
  EXPECT_EQ(copy.Flags, kSpNewShape);
  EXPECT_EQ(copy.Anchor, box->Anchor);
  EXPECT_EQ(copy.Opt().Count(), 5u);
  EXPECT_EQ(copy.Opt().InstanceCount(), 5);
  ASSERT_NE(copy.OtherRecords(), nullptr);
  EXPECT_EQ(copy.OtherRecords()->GetDataSize(), 10u);
  EXPECT_EQ(copy.ObjRecords().Count(), 2u);
  ASSERT_NE(copy.Client(), nullptr);
  EXPECT_TRUE(copy.HasTextClient());
  EXPECT_EQ(box->Opt().GetTextId(), 0x180u);
  // Two shapes with clients must not share a text id, so the copy's differs from the source's
  // 0x100 + 0x80.
  EXPECT_NE(copy.Opt().GetTextId(), 0x180u);

  // Without a client the text id stays.
  TShapeClientAnchor plain;
  plain.Opt().Add(0x0080, 0x180);
  TShapeClientAnchor plainCopy;
  plain.Assign(plainCopy);
  EXPECT_EQ(plainCopy.Opt().GetTextId(), 0x180u);
}

TEST(Shape, CopyErrorsKeepWhatWasCopiedBefore) {
  // A list box: the properties and OBJ sub-records are copied, then it fails.
  TShapeClientAnchor listBox;
  listBox.Opt().Add(0x007F, 0x01040104);
  AddCmo(listBox, 18, 3);
  // Not copyable, so Assign throws when it comes to the client.
  listBox.SetClient(std::make_unique<FakeClient>(false, true, false));
  TShapeClientAnchor dest;
  try {
    listBox.Assign(dest);
    // FAIL returns from the test function and does not throw, so the handler below cannot swallow
    // it.
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not assign this interface");
  }
  EXPECT_EQ(dest.Opt().Count(), 1u);
  EXPECT_EQ(dest.ObjRecords().Count(), 2u);
  EXPECT_EQ(dest.Client(), nullptr);

  struct Case {
    const char* name;
    // A factory, because the group takes ownership of a child and the table cannot hold a
    // ready-made unique_ptr.
    std::function<std::unique_ptr<TShape>()> child;
    const char* error;
  };
  const Case cases[] = {
      {"client-anchored child", [] { return std::make_unique<TShapeClientAnchor>(); },
       "ClientAnchor in ShapeGroup"},
      {"plain shape child", [] { return std::make_unique<TShape>(); },
       "Dont know how to Copy this shape"},
  };
  for (const Case& c : cases) {
    TShapeGroup group(nullptr);
    // A child that can be copied comes first, so the count of 1 below proves that it was kept and
    // that the failing second child was not added.
    group.AddShape(std::make_unique<TShapeChildAnchor>());
    group.AddShape(c.child());
    TShapeGroup copy(nullptr);
    try {
      group.Assign(copy);
      FAIL() << c.name << ": no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.error) << c.name;
    }
    EXPECT_EQ(copy.GetCount(), 1u) << c.name;
  }
}

TEST(Shape, GroupCopyGivesItsChildrenIdsOfTheDestinationDrawing) {
  TEscherDrawing source;
  // The lambda hands the group over to the source's root and returns a raw pointer taken before
  // the move, so the reference is good for as long as source lives.
  TShapeGroup& group = *[&] {
    auto g = std::make_unique<TShapeGroup>(&source);
    g->GroupRect = {1, 2, 3, 4};
    auto inner = std::make_unique<TShapeGroup>(&source);
    inner->AddShape(std::make_unique<TShapeChildAnchor>());
    g->AddShape(std::move(inner));
    auto leaf = std::make_unique<TShapeChildAnchor>();
    leaf->Rect = {5, 6, 7, 8};
    g->AddShape(std::move(leaf));
    TShapeGroup* raw = g.get();
    source.Root().AddShape(std::move(g));
    return raw;
  }();
  TEscherDrawing target;
  // Marks 2047 as used, which makes 2048 the next id the target gives out.
  target.UseShapeId(2047);
  TShapeGroup copy(&target);
  group.Assign(copy);
  EXPECT_EQ(copy.GroupRect, group.GroupRect);
  ASSERT_EQ(copy.GetCount(), 2u);
  auto* inner = dynamic_cast<TShapeGroup*>(&copy.GetShape(0));
  ASSERT_NE(inner, nullptr);
  // A copied inner group belongs to the drawing of the group it is copied into, which is where its
  // children's ids come from.
  EXPECT_EQ(inner->Drawing(), &target);
  EXPECT_EQ(inner->GetCount(), 1u);
  auto* leaf = dynamic_cast<TShapeChildAnchor*>(&copy.GetShape(1));
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->Rect, (std::array<std::int32_t, 4>{5, 6, 7, 8}));
  // The inner group's child takes its id while the inner group is copied.
  EXPECT_EQ(inner->GetShape(0).ShapeId, 2048u);
  EXPECT_EQ(inner->ShapeId, 2049u);
  EXPECT_EQ(leaf->ShapeId, 2050u);
  // The copy must draw no ids from the source drawing.
  EXPECT_EQ(source.GetSpidCur(), 0u);
}

TEST(Shape, DeletingChildrenById) {
  TShapeGroup group(nullptr);
  for (std::uint32_t id : {5u, 6u, 5u}) {
    auto s = std::make_unique<TShapeChildAnchor>();
    s->ShapeId = id;
    group.AddShape(std::move(s));
  }
  // The id 5 occurs twice and just the first match goes, leaving 6 and then the second 5.
  group.DeleteShapeById(5);
  ASSERT_EQ(group.GetCount(), 2u);
  EXPECT_EQ(group.GetShape(0).ShapeId, 6u);
  group.DeleteShapeById(42);
  EXPECT_EQ(group.GetCount(), 2u);
  // Takes an index, not an id: this removes the remaining shape 5 at position 1.
  group.Delete(1);
  EXPECT_EQ(group.GetCount(), 1u);
  group.Clear();
  EXPECT_EQ(group.GetCount(), 0u);
}

// Raw records go back as read: an opaque container with all its bytes, a
// header-only container whose children are entries of their own.
TEST(MsoRecords, KeepContainersWholeOrAsTheirHeaderAlone) {
  const Bytes inner = Mso(0, 1, 0xF119, Bytes{1, 2, 3, 4});
  TMSORecords records;
  records.AddRecord({0x0F, 0, 0xF120, static_cast<std::uint32_t>(inner.size())}, inner);
  // The length 24 is that of children to be added separately. It is written as given, while the
  // entry itself counts for its 8 header bytes.
  records.AddHeader({0x0F, 0, 0xF005, 24});
  records.AddRecord({0, 2, 0xF11F, 3}, Bytes{9, 8, 7});
  EXPECT_EQ(records.Count(), 3u);
  // 8 + 12 for the opaque container, 8 for the bare header and 8 + 3 for the last record, 39 in
  // all.
  EXPECT_EQ(records.GetDataSize(), 8u + inner.size() + 8 + 11);
  EXPECT_TRUE(records.IsHeaderOnly(1));
  EXPECT_EQ(records.GetInstance(2), 2);
  const Bytes out = Written([&](TXLSStream& s) { records.SaveToStream(s); });
  EXPECT_EQ(out, Cat({Mso(0x0F, 0, 0xF120, inner), MsoWithLength(0x0F, 0, 0xF005, 24),
                      Mso(0, 2, 0xF11F, Bytes{9, 8, 7})}));
  TMSORecords copy;
  records.CopyTo(copy);
  EXPECT_EQ(Written([&](TXLSStream& s) { copy.SaveToStream(s); }), out);
  // The header's length must match the data handed over: 5 against a single byte is refused.
  EXPECT_THROW(records.AddRecord({0, 0, 0xF11F, 5}, Bytes{1}), Exception);
}

}  // namespace
}  // namespace xls
