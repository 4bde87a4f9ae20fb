// The drawing group: the bytes of a new workbook's group, reading and writing
// back over records of any size, clusters and shape-id blocks, and the
// lifetimes of drawings and the group.
#include <gtest/gtest.h>

#include "biff/XLS_MD4Hash.h"
#include "drawing/Escher2.h"
#include "drawing/EscherIds.h"
#include "escher_test_bytes.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using namespace test;

// Reads a group from BIFF records (MSODRAWINGGROUP first); the stream must be
// left at the record after them.
void ReadGroup(TEscherGroup& group, const Bytes& records) {
  Bytes s = records;
  Append(s, Record(0x000A, {}));
  MemoryRawStream mem(s);
  TXLSStream stream;
  stream.OpenOn(mem, TExcelVersion::xvExcel97);
  TRecordHeader h;
  ASSERT_EQ(stream.ReadHeader(h), 4u);
  group.LoadFromStream(stream, h);
  EXPECT_EQ(stream.PeekRecId(), 0x000A);
}

std::array<std::uint8_t, 16> Md4(const Bytes& data) {
  TMD4Hash md4;
  md4.Init();
  md4.Update(data);
  std::array<std::uint8_t, 16> d{};
  md4.Final(d);
  return d;
}

Bytes UidBytes(const Bytes& data) {
  const auto d = Md4(data);
  return Bytes(d.begin(), d.end());
}

// A sheet drawing of a new workbook with one picture frame that refers to
// picture 1, as the shape factories build it.
void AddPictureFrame(TEscherGroup& group, TEscherDrawing& drawing) {
  const auto cluster = group.AddDrawing(drawing);
  drawing.SetCluster(cluster.DrawingId, cluster.FirstShapeId);
  drawing.Root().ShapeId = drawing.NextShapeId();
  drawing.Root().Flags = kSpGroup | kSpPatriarch;
  auto frame = std::make_unique<TShapeClientAnchor>();
  frame->SetShapeType(75);
  frame->ShapeId = drawing.NextShapeId();
  frame->Opt().Add(kPropPib, 1, true);
  frame->Opt().UpdateInstanceCount();
  drawing.Root().AddShape(std::move(frame));
}

TEST(DrawingGroup, NewWorkbookWithOnePictureWritesTheseBytes) {
  TMSOPictures group;
  TEscherDrawing drawing(&group);
  const Bytes jpeg = Filled(300, 0xD8);
  TMSOPicture& picture = group.Add();
  picture.LoadFromStream(jpeg, u"photo.jpg", kBlipJpeg);
  AddPictureFrame(group, drawing);
  picture.RefCount = 1;  // a frame refers to it
  EXPECT_TRUE(group.HasDrawings());

  const std::size_t n = jpeg.size();
  const Bytes uid = UidBytes(jpeg);
  const Bytes fbse = Cat({Bytes{5, 5}, uid, U16(0x00FF), U32(static_cast<std::uint32_t>(n + 25)),
                          U32(1), U32(0), Bytes{0, 0, 0x88, 0x02}});
  const Bytes blip = Mso(0, 0x46A, 0xF01D, Cat({uid, Bytes{0xFF}, jpeg}));
  const Bytes container = Cat({
      Mso(0, 0, 0xF006, Cat({U32(1026), U32(2), U32(2), U32(1), U32(1), U32(2)})),
      Mso(0x0F, 1, 0xF001, Mso(2, 5, 0xF007, Cat({fbse, blip}))),
      Mso(3, 3, 0xF00B,
          Cat({U16(0x00BF), U32(0x00080008), U16(0x0181), U32(0x08000041), U16(0x01C0),
               U32(0x08000040)})),
      Mso(0, 4, 0xF11E, Cat({U32(0x0800000D), U32(0x0800000C), U32(0x08000017), U32(0x100000F7)})),
  });
  ASSERT_EQ(container.size(), 159 + n);
  ASSERT_EQ(blip.size(), 8 + n + 17);
  const Bytes want = Record(0x00EB, Mso(0x0F, 0, 0xF000, container));
  EXPECT_EQ(SpacedHex(WrittenGroup(group)), SpacedHex(want));
}

TEST(DrawingGroup, ReadsAndWritesBackIdenticallyOverRecordsOfAnySize) {
  TMSOPictures group;
  TEscherDrawing drawing(&group);
  group.Add().LoadFromStream(Filled(12000, 3), u"big.png", kBlipPng);
  group.Add().LoadFromStream(Filled(500, 4), u"small.jpeg", kBlipJpeg);
  group.ColorMRU() = {0x08000001, 0x00FF0000};
  AddPictureFrame(group, drawing);
  const Bytes written = WrittenGroup(group);
  const Walked w = Walk(written);
  using H = std::pair<std::uint16_t, std::uint16_t>;
  ASSERT_EQ(w.Headers.size(), 2u);  // split over two records
  EXPECT_EQ(w.Headers[0], (H{0x00EB, 8224}));
  EXPECT_EQ(w.Headers[1].first, 0x003C);

  // The same data as this writer cuts it, and as others do: further
  // MSODRAWINGGROUP records, pieces of other sizes.
  const Bytes ways[] = {
      written,
      Pieces(0x00EB, 0x00EB, w.Data, {8224}),
      Pieces(0x00EB, 0x003C, w.Data, {100, 0, 5000, 7000}),
  };
  for (const Bytes& records : ways) {
    TMSOPictures again;
    ReadGroup(again, records);
    ASSERT_EQ(again.Count(), 2u);
    EXPECT_EQ(again.GetItem(0).Data(), Filled(12000, 3));
    EXPECT_EQ(again.GetItem(1).Data(), Filled(500, 4));
    EXPECT_EQ(again.GetItem(1).FilePosition, 1);
    EXPECT_EQ(again.ColorMRU(), group.ColorMRU());
    EXPECT_EQ(WrittenGroup(again), written);
  }
}

TEST(DrawingGroup, ClearStartsTheClustersAgainAtDrawingOneAndBlock1024) {
  TMSOPictures group;
  {
    TEscherDrawing a(&group), b(&group);
    AddPictureFrame(group, a);
    AddPictureFrame(group, b);
    EXPECT_EQ(b.DrawingId(), 2);
    EXPECT_EQ(b.Root().ShapeId, 2048u);
    group.Clear();
  }  // the drawings go after the group forgot them: nothing to give up
  EXPECT_FALSE(group.HasDrawings());
  TEscherDrawing c(&group);
  const auto cluster = group.AddDrawing(c);
  EXPECT_EQ(cluster.DrawingId, 1);
  EXPECT_EQ(cluster.FirstShapeId, 1024u);
}

// A cluster given up in the middle stays as a free one, so the clusters after
// it keep their blocks; the last one goes; new drawing ids go on after the
// highest.
TEST(DrawingGroup, GivingUpDrawingsKeepsTheOtherClustersOnTheirBlocks) {
  TMSOPictures group;
  auto a = std::make_unique<TEscherDrawing>(&group);
  auto b = std::make_unique<TEscherDrawing>(&group);
  auto c = std::make_unique<TEscherDrawing>(&group);
  AddPictureFrame(group, *a);
  AddPictureFrame(group, *b);
  AddPictureFrame(group, *c);
  EXPECT_EQ(group.DGG().CdgSaved, 3u);
  b->Clear();  // a sheet cleared: its cluster becomes free
  EXPECT_EQ(b->DrawingId(), 0);
  ASSERT_EQ(group.DGG().Count(), 3u);
  EXPECT_EQ(group.DGG().GetItem(1).DrawingId, 0u);
  EXPECT_EQ(group.DGG().CdgSaved, 2u);
  TEscherDrawing d(&group);
  const auto cluster = group.AddDrawing(d);
  EXPECT_EQ(cluster.DrawingId, 4);  // not 3 + 1 = an id in use
  EXPECT_EQ(cluster.FirstShapeId, 4096u);
  d.SetCluster(cluster.DrawingId, cluster.FirstShapeId);
  c.reset();  // a sheet deleted: the destructor gives the cluster up
  ASSERT_EQ(group.DGG().Count(), 4u);
  EXPECT_EQ(group.DGG().GetItem(2).DrawingId, 0u);
  group.DeleteDrawing(4);  // the last cluster goes
  EXPECT_EQ(group.DGG().Count(), 3u);
  d.SetDrawingId(0);

  for (auto [call, text] : {std::pair{0, "Can not update FIDCL for DgId #7"},
                            std::pair{1, "Can not delete FIDCL for DgId #7"}}) {
    try {
      call == 0 ? group.MarkDrawingChanged(7) : group.DeleteDrawing(7);
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), text);
    }
  }
  group.ReleaseDrawing(7);  // the destruction path never raises
}

// A drawing that has used up its 1024 ids gets a further cluster, so its next
// id is no id of another drawing.
TEST(DrawingGroup, ADrawingPastItsBlockGetsAFurtherCluster) {
  TMSOPictures group;
  TEscherDrawing a(&group), b(&group);
  AddPictureFrame(group, a);  // ids 1024, 1025
  AddPictureFrame(group, b);  // ids 2048, 2049
  for (int i = 0; i < 1022; ++i) a.NextShapeId();
  EXPECT_EQ(a.GetSpidCur(), 2048u);
  EXPECT_EQ(a.NextShapeId(), 3072u);
  ASSERT_EQ(group.DGG().Count(), 3u);
  EXPECT_EQ(group.DGG().GetItem(2).DrawingId, 1u);
  EXPECT_EQ(group.DGG().CdgSaved, 2u);

  const Walked w = Walk(WrittenGroup(group));
  TEscherBytes bytes(w.Data);
  bytes.Header();
  EXPECT_EQ(bytes.Header().RecType, 0xF006);
  const std::uint32_t want[] = {3073, 4, 4, 2, 1, 1024, 2, 2, 1, 1};
  for (std::uint32_t v : want) EXPECT_EQ(bytes.U32(), v);
}

// Clusters read from a file keep their counts until their drawing changes;
// cspSaved and spidMax follow the drawings.
TEST(DrawingGroup, ReadClustersAreRecountedOnlyWhenTheirDrawingChanged) {
  const Bytes file =
      Mso(0x0F, 0, 0xF000,
          Cat({Mso(0, 0, 0xF006,
                   Cat({U32(3073), U32(3), U32(9), U32(2), U32(2), U32(7), U32(1), U32(5)})),
               Mso(0, 0, 0xF11E)}));
  TMSOPictures group;
  TEscherBytes bytes(file);
  group.Load(bytes);
  TEscherDrawing one(&group), two(&group);
  one.SetDrawingId(1);
  one.UseShapeId(2052);
  two.SetDrawingId(2);
  two.UseShapeId(1030);
  group.RegisterDrawing(one);
  group.RegisterDrawing(two);
  for (int i = 0; i < 3; ++i) one.Root().AddShape(std::make_unique<TShapeClientAnchor>());
  group.MarkDrawingChanged(1);
  const Walked w = Walk(WrittenGroup(group));
  TEscherBytes out(w.Data);
  out.Header();
  out.Header();
  const std::uint32_t want[] = {3073, 3, 4 + 1, 2, 2, 7, 1, 4};
  for (std::uint32_t v : want) EXPECT_EQ(out.U32(), v);
}

TEST(DrawingGroup, ColourListGoesBeforeTheSplitMenuColoursWhichAreAlwaysWritten) {
  struct Case {
    std::vector<std::uint32_t> mru;
    std::vector<std::uint16_t> types;
  };
  const Case cases[] = {{{}, {0xF006, 0xF00B, 0xF11E}}, {{1, 2}, {0xF006, 0xF00B, 0xF11A, 0xF11E}}};
  for (const Case& c : cases) {
    TMSOPictures group;
    group.ColorMRU() = c.mru;
    group.DefaultProperties().Add(0x00BF, 1);
    const Walked w = Walk(WrittenGroup(group));
    TEscherBytes bytes(w.Data);
    const TMsoHeader container = bytes.Header();
    std::vector<std::uint16_t> types;
    while (bytes.Consumed() < 8 + container.Length) {
      const TMsoHeader h = bytes.Header();
      types.push_back(h.RecType);
      bytes.Skip(h.Length);
    }
    EXPECT_EQ(types, c.types);
  }
}

TEST(DrawingGroup, HasDrawingsOnceReadOrHoldingAnything) {
  TMSOPictures group;
  EXPECT_FALSE(group.HasDrawings());
  // A file's group without default properties is still written.
  const Bytes bare = Mso(0x0F, 0, 0xF000, Mso(0, 0, 0xF006, Cat({U32(0), U32(1), U32(0), U32(0)})));
  TEscherBytes bytes(bare);
  group.Load(bytes);
  EXPECT_TRUE(group.HasDrawings());
  group.Clear();
  group.Add();
  EXPECT_TRUE(group.HasDrawings());
}

}  // namespace
}  // namespace xls
