// New shapes of a sheet drawing: each factory's shape, its ids and the
// drawing's cluster in the drawing group, and deleting shapes again.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "drawing/EscherDrawing2.h"
#include "drawing/EscherGroup2.h"
#include "drawing/EscherIds.h"
#include "drawing/ShapeClients2.h"
#include "tests/support/BookStream.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::BookStreamRecords;
using support::WriteToMemory;

// The OBJ record's length as the shape writes it.
std::size_t ObjLength(const TShape& shape) {
  // Counts a 4-byte header for each sub-record but not the OBJ record's own header, so a lone 0x15
  // with its end mark gives 22 + 4 = 26.
  std::size_t n = 0;
  for (std::size_t i = 0; i < shape.ObjRecords().Count(); ++i)
    n += 4 + shape.ObjRecords().GetRec(i).Length();
  return n;
}

struct FactoryCase {
  const char* name;
  // Holds a pointer to a member function, which std::function calls with the drawing as the
  // object.
  std::function<TShapeClientAnchor&(TEscherDrawing&)> add;
  int type;
  std::array<int, 4> corners;  // first column, first row, last column, last row
  int properties;
  int objType;  // -1: the client writes the OBJ record
  std::size_t objLength;
};

TEST(NewShapes, EachFactoryBuildsItsShapeTypeCornersPropertiesAndObj) {
  // The lengths beyond 26 come from further sub-records: the note's 52 is 26 plus 4 + 22. In the
  // rows with object type -1 the length 0 is a filler that is not compared.
  const FactoryCase cases[] = {
      {"text", &TEscherDrawing::AddTextShape, 202, {1, 1, 3, 5}, 5, 6, 26},
      {"basic", &TEscherDrawing::AddBasicShape, 20, {1, 1, 3, 5}, 8, 1, 26},
      {"auto", &TEscherDrawing::AddAutoShape, 183, {1, 1, 2, 5}, 3, 0x1E, 26},
      {"picture", &TEscherDrawing::AddPictureShape, 75, {1, 1, 3, 7}, 2, 8, 38},
      {"note", &TEscherDrawing::AddNoteShape, 202, {1, 1, 3, 5}, 10, 25, 52},
      {"list box", &TEscherDrawing::AddListBoxShape, 201, {3, 1, 5, 5}, 4, -1, 0},
      {"combo box", &TEscherDrawing::AddComboBoxShape, 201, {3, 1, 5, 2}, 4, -1, 0},
      {"button", &TEscherDrawing::AddButtonShape, 201, {3, 1, 4, 2}, 10, -1, 0},
      {"chart", &TEscherDrawing::AddChartShape, 201, {2, 1, 8, 16}, 8, 5, 26},
  };
  for (const FactoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh workbook for each case, so that the new shape is the drawing's first.
    TXLSWorkbook book;
    TEscherDrawing& drawing = book.Sheets()[0].Drawing();
    TShapeClientAnchor& s = c.add(drawing);
    ASSERT_EQ(drawing.ShapeCount(), 1u);
    // The factory returns the shape held by the root itself, so changes made through the reference
    // reach the drawing.
    EXPECT_EQ(&drawing.Root().GetShape(0), &s);
    EXPECT_EQ(s.ShapeType(), c.type);
    EXPECT_EQ(s.Flags, 0x0A00u);
    // The odd words of the anchor are the cell corners: {1, 1, 3, 5} runs from column 1, row 1 to
    // column 3, row 5.
    EXPECT_EQ((std::array<int, 4>{s.Anchor[1], s.Anchor[3], s.Anchor[5], s.Anchor[7]}), c.corners);
    // The OR is zero just when all five remaining words are zero.
    EXPECT_EQ(s.Anchor[0] | s.Anchor[2] | s.Anchor[4] | s.Anchor[6] | s.Anchor[8], 0);
    EXPECT_EQ(s.Opt().Count(), static_cast<std::size_t>(c.properties));
    // The count kept for the table's header has to agree with the number of properties, or the
    // written table would be misread.
    EXPECT_EQ(s.Opt().InstanceCount(), c.properties);
    if (c.objType < 0) {
      // Such a shape holds no sub-records of its own, since its client supplies the whole OBJ
      // record.
      EXPECT_EQ(s.ObjRecords().Count(), 0u);
      ASSERT_NE(s.Client(), nullptr);
      EXPECT_TRUE(s.Client()->WritesObjRecord());
    } else {
      EXPECT_EQ(s.ObjRecords().GetRec(0).Id, 0x15);
      EXPECT_EQ(s.ObjRecords().GetRec(0).Word(0), c.objType);
      EXPECT_EQ(ObjLength(s), c.objLength);
    }
  }
}

// The OBJ records a new workbook with the controls holds, by object type.
TEST(NewShapes, ControlsWriteTheirObjRecordsAtTheirLengths) {
  TXLSWorkbook book;
  TEscherDrawing& drawing = book.Sheets()[0].Drawing();
  drawing.AddListBoxShape();
  drawing.AddComboBoxShape();
  drawing.AddButtonShape();
  std::vector<std::pair<int, std::size_t>> objs;
  for (const auto& r : BookStreamRecords(WriteToMemory(book))) {
    // The object type follows the first sub-record's 4-byte header, low byte first, so bytes 4 and
    // 5 hold it. Data excludes the record header, and so do the lengths compared below.
    if (r.Id == 0x005D) objs.emplace_back(r.Data[4] | r.Data[5] << 8, r.Data.size());
  }
  EXPECT_EQ(objs, (std::vector<std::pair<int, std::size_t>>{{0x12, 91}, {0x14, 101}, {7, 26}}));
}

TEST(NewShapes, FirstShapesOfTwoSheetsGetTheirDrawingIdsAndBlocks) {
  TXLSWorkbook book;
  book.Sheets().Add();
  TEscherDrawing& first = book.Sheets()[0].Drawing();
  TEscherDrawing& second = book.Sheets()[1].Drawing();
  const TShape& a = first.AddBasicShape();
  const TShape& b = second.AddTextShape();
  EXPECT_EQ(first.DrawingId(), 1);
  // The root takes the first id of the drawing's block, drawing id * 1024, and the shapes follow:
  // 1024 then 1025 here, 2048 then 2049 on the second sheet.
  EXPECT_EQ(first.Root().ShapeId, 1024u);
  EXPECT_EQ(first.Root().Flags, 0x0005u);
  EXPECT_EQ(a.ShapeId, 1025u);
  EXPECT_EQ(second.DrawingId(), 2);
  EXPECT_EQ(second.Root().ShapeId, 2048u);
  EXPECT_EQ(b.ShapeId, 2049u);
  // The first drawing goes on in its own block although the second has registered since, and the
  // group still has two clusters afterwards.
  EXPECT_EQ(first.AddAutoShape().ShapeId, 1026u);
  EXPECT_EQ(book.MSOPictures().DGG().Count(), 2u);
}

TEST(NewShapes, TextBoxesNotesAndChartsTakeTwoObjectIdsTheClientsFirst) {
  TXLSWorkbook book;
  TEscherDrawing& drawing = book.Sheets()[0].Drawing();
  const TShape& text = drawing.AddTextShape();
  const TShape& basic = drawing.AddBasicShape();
  const TShape& list = drawing.AddListBoxShape();
  const TShape& note = drawing.AddNoteShape();
  // Ids run through the drawing in order of creation: text box 1 and 2, basic shape 3, list box 4,
  // note 5 and 6. The list box takes a single id, as its client writes the OBJ record.
  EXPECT_EQ(text.Client()->ObjId, 1);
  EXPECT_EQ(text.ObjRecords().GetRec(0).Word(2), 2);
  EXPECT_EQ(basic.ObjRecords().GetRec(0).Word(2), 3);
  EXPECT_EQ(list.Client()->ObjId, 4);
  EXPECT_EQ(note.Client()->ObjId, 5);
  EXPECT_EQ(note.ObjRecords().GetRec(0).Word(2), 6);
}

TEST(NewShapes, ANewNoteIsHiddenWithItsFontAndAFullNoteSubRecord) {
  TXLSWorkbook book;
  const int fonts = book.Fonts().Count();
  TEscherDrawing& drawing = book.Sheets()[0].Drawing();
  const TShape& note = drawing.AddNoteShape();
  EXPECT_EQ(note.Opt().GetValue(0x03BF), 0x00020002);
  ASSERT_EQ(book.Fonts().Count(), fonts + 1);
  const TXFont& font = book.Fonts().GetItem(fonts);
  // A new workbook has five fonts, so the note's font lands at index 5, the value its text run
  // must hold.
  EXPECT_EQ(fonts, 5);
  // Twentieths of a point: 160 / 20 = 8 points.
  EXPECT_EQ(font.Size20(), 160);
  // A use keeps the font, and the index the run holds, in place.
  EXPECT_EQ(font.UsageCount(), 1);
  // A cast to a reference throws on a client of another type, which fails the test without a null
  // check.
  const auto& client = dynamic_cast<const TShapeOutsideMsoNote&>(*note.Client());
  EXPECT_EQ(client.Runs()[0][2], fonts);
  EXPECT_TRUE(client.HasNoteRecord);
  EXPECT_EQ(note.ObjRecords().GetRec(1).Id, 0x0D);
  // With its 4-byte header this adds 26 bytes to the usual 26, the 52 of the factory table.
  EXPECT_EQ(note.ObjRecords().GetRec(1).Length(), 22u);
  // A second note finds the same font.
  drawing.AddNoteShape();
  EXPECT_EQ(book.Fonts().Count(), fonts + 1);
}

TEST(NewShapes, ANewPictureFrameShowsNoPictureUnderAPlaceholderName) {
  TXLSWorkbook book;
  const TShape& s = book.Sheets()[0].Drawing().AddPictureShape();
  // Blip ids count from 1, so 0 refers to no entry of the picture store.
  EXPECT_EQ(s.Opt().GetBlipId(), 0);
  EXPECT_EQ(s.Opt().GetString(kPropPibName), u"[???]");
}

TEST(NewShapes, DeletingEveryShapeGivesTheClusterUpWithTheLast) {
  TXLSWorkbook book;
  TEscherDrawing& drawing = book.Sheets()[0].Drawing();
  // The ids are copied out because the shapes are destroyed further down, and references to them
  // would dangle.
  const std::uint32_t a = drawing.AddBasicShape().ShapeId;
  const std::uint32_t b = drawing.AddTextShape().ShapeId;
  TDGG& dgg = book.MSOPictures().DGG();
  // Cleared by hand so that the next call can be seen to set it.
  dgg.GetItem(0).Changed = false;
  drawing.DeleteShape(9999);  // no such shape: only the flag
  EXPECT_EQ(drawing.ShapeCount(), 2u);
  EXPECT_TRUE(dgg.GetItem(0).Changed);
  drawing.DeleteShape(a);
  EXPECT_EQ(drawing.ShapeCount(), 1u);
  // One shape is left, so the drawing keeps its id and its cluster.
  EXPECT_EQ(drawing.DrawingId(), 1);
  drawing.DeleteShape(b);
  EXPECT_EQ(drawing.ShapeCount(), 0u);
  // Id 0 means not registered: removing the last shape also takes the cluster out of the drawing
  // group and leaves the drawing with nothing to write.
  EXPECT_EQ(drawing.DrawingId(), 0);
  EXPECT_EQ(dgg.Count(), 0u);
  EXPECT_FALSE(drawing.HasRecordsToWrite());
  // The next shape registers anew, in the block of its new cluster.
  EXPECT_EQ(drawing.AddBasicShape().ShapeId, 1025u);
  EXPECT_EQ(drawing.DrawingId(), 1);
  EXPECT_EQ(dgg.Count(), 1u);
}

}  // namespace
}  // namespace xls
