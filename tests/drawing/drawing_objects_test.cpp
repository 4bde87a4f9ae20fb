// The drawing objects and form controls of a sheet: items over the shapes of
// its drawing, made new or read from a file, and removed with their shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>

#include "drawing/ControlObjects2.h"
#include "drawing/DrawingObjects2.h"
#include "drawing/DrwCharts2.h"
#include "drawing/EscherGroup2.h"
#include "drawing/EscherIds.h"
#include "drawing/ShapeClients2.h"
#include "formula/ExternalNames2.h"
#include "tests/support/BookStream.h"
#include "tests/support/Thrown.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::BookRecord;
using support::BookStreamRecords;
using support::ReadMemory;
using support::WriteToMemory;

// Record ids as BIFF8 stores them. MSODRAWING carries a sheet's shapes, so its absence from a
// written book proves that no sheet wrote a drawing; a TXO carries the text of a text box or a
// button caption.
constexpr std::uint16_t kMsoDrawing = 0x00EC;
constexpr std::uint16_t kTxo = 0x01B6;

// Looks through the records of the whole book stream, not of one sheet, so false means that no
// sheet wrote the record.
bool HasRecord(const support::Bytes& document, std::uint16_t id) {
  const std::vector<BookRecord> records = BookStreamRecords(document);
  return std::any_of(records.begin(), records.end(),
                     [id](const BookRecord& r) { return r.Id == id; });
}

// Each collection counts its own names from 0: the second text box is Text 1, while the first
// basic shape and the first combo box still get 0. A text box without text has an empty display
// name although its Name is set; the other two kinds show their numbered name at once.
TEST(DrawingObjects, TextsAddMakesTextBoxesNamedByTheirIds) {
  TXLSWorkbook book;
  TSheet& sheet = book.Sheets()[0];
  TDrwText& first = sheet.DrawingObjects().Texts().Add();
  // The first item added gives the sheet its drawing id; ids in use start at 1, since 0 marks a
  // free cluster.
  EXPECT_EQ(sheet.Drawing().DrawingId(), 1);
  EXPECT_EQ(first.Shape().ShapeType(), 202);
  EXPECT_EQ((std::array<int, 4>{first.Col1(), first.Row1(), first.Col2(), first.Row2()}),
            (std::array<int, 4>{1, 1, 3, 5}));
  EXPECT_EQ(first.Name(), u"Text 0");
  EXPECT_EQ(first.GetDisplayName(), u"");
  EXPECT_EQ(sheet.DrawingObjects().Texts().Add().Name(), u"Text 1");
  EXPECT_EQ(sheet.DrawingObjects().Basics().Add().GetDisplayName(), u"Basic 0");
  EXPECT_EQ(sheet.ControlsObjects().ComboBoxes().Add().GetDisplayName(), u"ComboBox 0");
  // Two text boxes exist, at indexes 0 and 1, so 2 is the first index past the end.
  EXPECT_THROW(sheet.DrawingObjects().Texts().GetItem(2), Exception);
}

// Column offsets are stored in 1024ths of a cell and row offsets in 256ths. Values outside 0 to 1
// are cut to that range before they are stored.
TEST(DrawingObjects, AnchorOffsetsAreFractionsOfACellLimitedAndRoundedToEven) {
  struct Case {
    double value;
    std::uint16_t colStored, rowStored;
  };
  // The last two cases fix the rounding of halves. 0.5 / 256 * 3 is 1.5 row units and goes up to
  // 2, while 0.5 / 1024 is half a column unit and goes down to 0. Rounding halves up would give 1
  // for the latter, and cutting them off would give 1 for the former.
  const Case cases[] = {{0.5, 512, 128},  {1.5, 1024, 256},      {-0.25, 0, 0},     {0.25, 256, 64},
                        {1.0, 1024, 256}, {0.5 / 256 * 3, 6, 2}, {0.5 / 1024, 0, 0}};
  TXLSWorkbook book;
  TDrwBasic& item = book.Sheets()[0].DrawingObjects().Basics().Add();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    item.SetCol1Offset(c.value);
    item.SetRow2Offset(c.value);
    // Anchor word 2 is the offset into the first column and word 8 the offset into the last row,
    // so one pass checks both units.
    EXPECT_EQ(item.Shape().Anchor[2], c.colStored);
    EXPECT_EQ(item.Shape().Anchor[8], c.rowStored);
    // The getter divides the stored number, so it returns the limited and rounded value: 1.5 reads
    // back as 1.0, and 0.5 / 1024 as 0.
    EXPECT_EQ(item.Col1Offset(), c.colStored / 1024.0);
  }
  // The two flips are separate bits, 0x40 for horizontal and 0x80 for vertical. Taking one back
  // must leave the other, hence 0x80 at the end.
  item.SetFlipHorizontal(true);
  item.SetFlipVertical(true);
  item.SetFlipHorizontal(false);
  EXPECT_EQ(item.Shape().Flags & 0xC0u, 0x80u);
  // A column is kept in 16 bits: 0x10007 loses its upper part and reads as 7, without an
  // exception.
  item.SetCol2(0x10007);
  EXPECT_EQ(item.Col2(), 7);
}

// Setting an item's type changes two places that must agree: the shape type in the drawing, and
// the object type in the first word of the first OBJ subrecord.
TEST(DrawingObjects, ShapeTypesMapThroughTheirTablesAndSetTheObjType) {
  TXLSWorkbook book;
  TDrwBasic& basic = book.Sheets()[0].DrawingObjects().Basics().Add();
  const std::pair<TBasicShapeType, int> basics[] = {{TBasicShapeType::bstEllipse, 3},
                                                    {TBasicShapeType::bstRectangle, 2},
                                                    {TBasicShapeType::bstArrow, 1}};
  for (const auto& [type, objType] : basics) {
    basic.SetShapeType(type);
    EXPECT_EQ(basic.ShapeType(), type);
    EXPECT_EQ(basic.Shape().ObjRecords().GetRec(0).Word(0), objType);
  }
  // This sets the type on the shape itself and so bypasses the item. The getter has to cope with a
  // number that no setter call of the item chose, and answers bstLine instead of throwing.
  basic.Shape().SetShapeType(75);
  EXPECT_EQ(basic.ShapeType(), TBasicShapeType::bstLine);

  TDrwAutoShape& shape = book.Sheets()[0].DrawingObjects().AutoShapes().Add();
  // The loop casts each number from 0 up to the last enumerator, so it relies on the enum having
  // no gaps. All auto shapes share the object type 0x1E, and only the shape type tells them apart.
  for (int v = 0; v <= static_cast<int>(TAutoShapeType::astQuadArrowCallout); ++v) {
    shape.SetShapeType(static_cast<TAutoShapeType>(v));
    EXPECT_EQ(shape.ShapeType(), static_cast<TAutoShapeType>(v));
    EXPECT_EQ(shape.Shape().ObjRecords().GetRec(0).Word(0), 0x1E);
  }
  shape.SetShapeType(TAutoShapeType::astUpArrow);
  EXPECT_EQ(shape.Shape().ShapeType(), 68);
  // The cast tests the table by position: entry 40 must give shape type 183. An enumerator
  // inserted before it would shift the mapping, which the round trip in the loop above would not
  // notice.
  shape.SetShapeType(static_cast<TAutoShapeType>(40));
  EXPECT_EQ(shape.Shape().ShapeType(), 183);
  EXPECT_EQ(shape.FillColor(), 0x08000041);
  shape.SetLineColor(0x00FF0000);
  EXPECT_EQ(shape.LineColor(), 0x00FF0000);
  // With the property table empty, the colour setter adds no entry, and the getter answers -1 for
  // a missing property.
  shape.Shape().Opt().Clear();
  shape.SetFillColor(5);  // no such property: nothing
  EXPECT_EQ(shape.FillColor(), -1);
}

// The limit belongs to text boxes alone. They cut a longer text without an exception, while a
// button caption of 40000 characters is kept whole.
TEST(DrawingObjects, ATextKeepsItsFirst32767Characters) {
  TXLSWorkbook book;
  TDrwText& text = book.Sheets()[0].DrawingObjects().Texts().Add();
  text.SetText(std::u16string(40000, u'x'));
  EXPECT_EQ(text.Text().size(), 32767u);
  TControlButton& button = book.Sheets()[0].ControlsObjects().Buttons().Add();
  EXPECT_EQ(button.Text(), u"Button");
  button.SetText(std::u16string(40000, u'y'));
  EXPECT_EQ(button.Text().size(), 40000u);
}

// Picture ids count from 1 in the book's picture store, and 0 means no picture. The range is
// checked only once the store holds something, so a wrong id can stay unnoticed until the book is
// written.
TEST(DrawingObjects, PictureIdsFollowTheStoreAndNameThePicture) {
  TXLSWorkbook book;
  TDrwPicture& picture = book.Sheets()[0].DrawingObjects().Pictures().Add();
  EXPECT_EQ(picture.GetDisplayName(), u"Picture 0");
  // An empty store takes any id and leaves the name.
  picture.SetPictureId(5);
  EXPECT_EQ(picture.PictureId(), 5);
  EXPECT_EQ(picture.PictureName(), u"[???]");
  // The id 5 was accepted above, but writing needs a picture behind it and throws.
  EXPECT_THROW(WriteToMemory(book), Exception);  // "Unassigned picture in file."

  // The eight bytes of the PNG signature are enough for the store to take a picture. The two names
  // use different path separators, and PictureName must strip the folders from both.
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  book.MSOPictures().Add().LoadFromStream(png, u"/photos/Line A.png", 6);
  book.MSOPictures().Add().LoadFromStream(png, u"C:\\photos\\Belt.jpg", 5);
  try {
    // With two pictures in the store, 3 is the first id out of range.
    picture.SetPictureId(3);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Picture Id out of range.");
  }
  EXPECT_THROW(picture.SetPictureId(-1), Exception);
  picture.SetPictureId(2);
  EXPECT_EQ(picture.PictureId(), 2);
  EXPECT_EQ(picture.PictureName(), u"Belt.jpg");
  // Zero stays allowed with a filled store: it takes the picture away and empties the name.
  picture.SetPictureId(0);
  EXPECT_EQ(picture.PictureId(), 0);
  EXPECT_EQ(picture.PictureName(), u"");
  // The lookup ignores case but compares the whole path the picture was loaded under.
  // "/PHOTOS/line a.PNG" therefore finds picture 1, although PictureName gives only "Line A.png".
  picture.SetPictureName(u"/PHOTOS/line a.PNG");
  EXPECT_EQ(picture.PictureId(), 1);
  EXPECT_EQ(picture.PictureName(), u"Line A.png");
  try {
    // Belt.jpg is what PictureName returned for picture 2, yet it is not found, because that
    // picture was loaded with its folder. A value read from PictureName can't simply be passed
    // back to SetPictureName.
    picture.SetPictureName(u"Belt.jpg");
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not find picture: Belt.jpg");
  }
}

// The drawing and control collections put their shapes into one drawing, and clearing a collection
// may remove only its own. Of the five shapes here, clearing the two texts leaves three.
TEST(DrawingObjects, ClearingTheCollectionsDeletesTheirShapesAndTheCluster) {
  TXLSWorkbook book;
  TSheet& sheet = book.Sheets()[0];
  sheet.DrawingObjects().Texts().Add();
  sheet.DrawingObjects().Texts().Add();
  sheet.DrawingObjects().Notes().Add();
  sheet.ControlsObjects().ListBoxes().Add();
  sheet.ControlsObjects().Buttons().Add();
  sheet.DrawingObjects().Texts().Clear();
  EXPECT_EQ(sheet.Drawing().ShapeCount(), 3u);
  // Both owners must be cleared before the drawing is empty; with its last shape the sheet's
  // cluster leaves the drawing group too.
  sheet.DrawingObjects().Clear();
  sheet.ControlsObjects().Clear();
  EXPECT_EQ(sheet.ControlsObjects().ListBoxes().Count(), 0u);
  EXPECT_EQ(sheet.ControlsObjects().Buttons().Count(), 0u);
  EXPECT_EQ(sheet.Drawing().ShapeCount(), 0u);
  EXPECT_EQ(book.MSOPictures().DGG().Count(), 0u);
  EXPECT_FALSE(HasRecord(WriteToMemory(book), kMsoDrawing));
  // The running ids go on.
  EXPECT_EQ(sheet.DrawingObjects().Texts().Add().Name(), u"Text 2");
}

TEST(DrawingObjects, ClearingASheetLeavesNoDrawingWrittenAndNoCluster) {
  TXLSWorkbook book;
  book.Sheets().Add();
  TSheet& sheet = book.Sheets()[0];
  sheet.DrawingObjects().Pictures().Add();
  sheet.ControlsObjects().ComboBoxes().Add();
  sheet.Drawing().AddBasicShape();  // a shape without an item, as a file's
  book.Sheets()[1].DrawingObjects().Notes().Add();
  // Clearing the sheet also removes the shape that no collection knows, which clearing the
  // collections one by one would not reach.
  sheet.Clear();
  EXPECT_EQ(sheet.DrawingObjects().Pictures().Count(), 0u);
  EXPECT_EQ(sheet.ControlsObjects().ComboBoxes().Count(), 0u);
  EXPECT_EQ(sheet.Drawing().ShapeCount(), 0u);
  // The first sheet's cluster stays free while the second's follows it.
  ASSERT_EQ(book.MSOPictures().DGG().Count(), 2u);
  // The cluster is freed by setting its drawing id to 0 instead of being taken out, which would
  // move the second sheet's cluster to another position.
  EXPECT_EQ(book.MSOPictures().DGG().GetItem(0).DrawingId, 0u);
  book.Sheets()[1].Clear();
  // The loop accepts both outcomes, an empty list or one with only free clusters. A free cluster
  // must also drop its pointer to the drawing.
  for (const TDGGData& c : book.MSOPictures().DGG().Clusters()) {
    EXPECT_EQ(c.DrawingId, 0u);
    EXPECT_EQ(c.Drawing, nullptr);
  }
  const support::Bytes written = WriteToMemory(book);
  EXPECT_FALSE(HasRecord(written, kMsoDrawing));
  EXPECT_FALSE(HasRecord(written, 0x001C));  // NOTE
}

TEST(DrawingObjects, DeletingAnItemDeletesItsShapeSoItIsNotWrittenAgain) {
  TXLSWorkbook book;
  TSheet& sheet = book.Sheets()[0];
  sheet.DrawingObjects().Texts().Add().SetText(u"first");
  sheet.DrawingObjects().Texts().Add().SetText(u"second");
  // Deleting moves the later items down, so the second text is now at index 0. The shape count
  // shows that the shape went along with the item.
  sheet.DrawingObjects().Texts().Delete(0);
  EXPECT_EQ(sheet.DrawingObjects().Texts().GetItem(0).Text(), u"second");
  EXPECT_EQ(sheet.Drawing().ShapeCount(), 1u);

  // Reading the written book back proves that no record of the deleted text box was left, as it
  // would come back as an item.
  TXLSWorkbook again;
  ReadMemory(again, WriteToMemory(book));
  TDrwTexts& texts = again.Sheets()[0].DrawingObjects().Texts();
  ASSERT_EQ(texts.Count(), 1u);
  EXPECT_EQ(texts.GetItem(0).Text(), u"second");
}

// One object of each kind, written and read back: the items of the kinds a
// file names come back with the values set; basic and auto shapes stay as
// shapes without items.
TEST(DrawingObjects, ANewObjectOfEachKindReadsBackWithItsValues) {
  TXLSWorkbook book;
  TSheet& sheet = book.Sheets()[0];
  TDrawingObjects& objects = sheet.DrawingObjects();
  TControlObjects& controls = sheet.ControlsObjects();
  TDrwText& text = objects.Texts().Add();
  text.SetText(u"Line A");
  text.SetCol1(4);
  text.SetRow1Offset(0.5);
  TDrwNote& note = objects.Notes().Add();
  note.SetText(u"Check the belt");
  note.SetAuthor(u"Shift lead");
  note.SetCellCol(1);
  note.SetCellRow(2);
  // Columns run from 0 to 255 and rows start at 0. A refused value leaves the cell as it was,
  // which the values 1 and 2 read back below confirm.
  EXPECT_THROW(note.SetCellCol(256), Exception);
  EXPECT_THROW(note.SetCellRow(-1), Exception);
  objects.Basics().Add().SetShapeType(TBasicShapeType::bstEllipse);
  objects.AutoShapes().Add().SetShapeType(TAutoShapeType::astMoon);
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
  // The store gets its picture before the write, where id 1 must point to an existing picture.
  book.MSOPictures().Add().LoadFromStream(png, u"logo.png", 6);
  objects.Pictures().Add().SetPictureId(1);
  TControlListBox& list = controls.ListBoxes().Add();
  list.SetSourceArea("A1:A10");
  TControlComboBox& combo = controls.ComboBoxes().Add();
  combo.SetDestCell("$d$7");
  // The name has to be defined before the button can refer to it. The button stores a reference to
  // the name, not the text given, so "startrun" reads back as StartRun.
  book.InternalNames().Add().SetName(u"StartRun");
  TControlButton& button = controls.Buttons().Add();
  button.SetText(u"Start run");
  button.SetMacroName(u"startrun");

  TXLSWorkbook read;
  ReadMemory(read, WriteToMemory(book));
  TSheet& back = read.Sheets()[0];
  // All eight shapes return, but only six get an item: the ellipse and the moon are counted here
  // and missing from their collections below.
  ASSERT_EQ(back.Drawing().ShapeCount(), 8u);
  TDrawingObjects& o = back.DrawingObjects();
  TControlObjects& c = back.ControlsObjects();
  ASSERT_EQ(o.Texts().Count(), 1u);
  EXPECT_EQ(o.Texts().GetItem(0).Text(), u"Line A");
  EXPECT_EQ(o.Texts().GetItem(0).Col1(), 4);
  // Half a row is stored as 128 of 256 units, so the value comes back exactly and can be compared
  // without a tolerance.
  EXPECT_EQ(o.Texts().GetItem(0).Row1Offset(), 0.5);
  ASSERT_EQ(o.Notes().Count(), 1u);
  EXPECT_EQ(o.Notes().GetItem(0).Text(), u"Check the belt");
  EXPECT_EQ(o.Notes().GetItem(0).Author(), u"Shift lead");
  EXPECT_EQ(o.Notes().GetItem(0).CellCol(), 1);
  EXPECT_EQ(o.Notes().GetItem(0).CellRow(), 2);
  EXPECT_EQ(o.Basics().Count(), 0u);
  EXPECT_EQ(o.AutoShapes().Count(), 0u);
  ASSERT_EQ(o.Pictures().Count(), 1u);
  EXPECT_EQ(o.Pictures().GetItem(0).PictureId(), 1);
  EXPECT_EQ(o.Pictures().GetItem(0).PictureName(), u"logo.png");
  ASSERT_EQ(c.ListBoxes().Count(), 1u);
  // The list box never had its linked cell set and the combo box never its source range, so these
  // two checks show that the defaults are written as well.
  EXPECT_EQ(c.ListBoxes().GetItem(0).DestCell(), "$B$2");
  EXPECT_EQ(c.ListBoxes().GetItem(0).SourceArea(), "$A$1:$A$10");
  ASSERT_EQ(c.ComboBoxes().Count(), 1u);
  EXPECT_EQ(c.ComboBoxes().GetItem(0).DestCell(), "$D$7");
  EXPECT_EQ(c.ComboBoxes().GetItem(0).SourceArea(), "$A$1:$A$6");
  ASSERT_EQ(c.Buttons().Count(), 1u);
  EXPECT_EQ(c.Buttons().GetItem(0).Text(), u"Start run");
  EXPECT_EQ(c.Buttons().GetItem(0).MacroName(), u"StartRun");
}

// The seven shapes read have no items, so the next id must come from the drawing and not from the
// collections. A number already taken would give two objects of the sheet the same id.
TEST(DrawingObjects, NewShapesOfAReadSheetGoOnAfterItsHighestObjectId) {
  TXLSWorkbook book;
  for (int i = 0; i < 7; ++i) book.Sheets()[0].DrawingObjects().Basics().Add();
  TXLSWorkbook read;
  ReadMemory(read, WriteToMemory(book));
  TSheet& sheet = read.Sheets()[0];
  const TShape& text = sheet.DrawingObjects().Texts().Add().Shape();
  // The OBJ record holds the client's id plus one: 8 is stored as 9, and the next shape stores 10,
  // whichever collection makes it.
  EXPECT_EQ(text.Client()->ObjId, 8);
  EXPECT_EQ(text.ObjRecords().GetRec(0).Word(2), 9);
  EXPECT_EQ(sheet.DrawingObjects().Basics().Add().Shape().ObjRecords().GetRec(0).Word(2), 10);
  EXPECT_EQ(sheet.Drawing().ShapeCount(), 9u);
}

// The older versions' sheets are written without drawing records: a new
// object there would vanish from the file without a word.
TEST(DrawingObjects, OlderBooksTakeNoNewObjects) {
  TXLSWorkbook book;
  book.SetVersion(TExcelVersion::xvExcel50);
  TSheet& sheet = book.Sheets()[0];
  const std::function<void()> adds[] = {
      [&] { sheet.DrawingObjects().Texts().Add(); },
      [&] { sheet.DrawingObjects().Notes().Add(); },
      [&] { sheet.DrawingObjects().Basics().Add(); },
      [&] { sheet.DrawingObjects().AutoShapes().Add(); },
      [&] { sheet.DrawingObjects().Pictures().Add(); },
      [&] { sheet.ControlsObjects().ListBoxes().Add(); },
      [&] { sheet.ControlsObjects().Buttons().Add(); },
      [&] { sheet.Charts().Add(); },
  };
  // Every call goes to the same sheet, so an Add that did leave something behind would show in the
  // counts below.
  for (const auto& add : adds)
    EXPECT_EQ(support::MessageOf(add), "Drawing objects can only be added to Excel 97 workbooks");
  // The version must be checked before a shape is made; otherwise the refused calls would leave
  // shapes without items.
  EXPECT_EQ(sheet.Drawing().ShapeCount(), 0u);
  EXPECT_EQ(sheet.DrawingObjects().Texts().Count() + sheet.Charts().Count(), 0u);
  // Back at BIFF8 the same sheet takes them.
  book.SetVersion(TExcelVersion::xvExcel97);
  sheet.DrawingObjects().Notes().Add().SetText(u"now");
  EXPECT_EQ(sheet.Drawing().ShapeCount(), 1u);
}

TEST(DrawingObjects, ADrawingThatFailsToReadLeavesNoItems) {
  TXLSWorkbook book;
  book.Sheets()[0].DrawingObjects().Texts().Add().SetText(u"kept");
  book.Sheets()[0].DrawingObjects().Texts().Add().SetText(u"cut");
  // The book is taken apart into records so that one can be removed, then joined again into a
  // document that can be read.
  std::vector<BookRecord> records = BookStreamRecords(WriteToMemory(book));
  // The second text box loses its TXO record.
  const auto last = std::find_if(records.rbegin(), records.rend(),
                                 [](const BookRecord& r) { return r.Id == kTxo; });
  // A reverse iterator's base() points one element past its own, so the step by one comes first.
  // With records A, TXO, B, last.base() is B and std::next(last).base() is the TXO itself.
  records.erase(std::next(last).base());
  TXLSWorkbook read;
  ReadMemory(read, support::BookDocument(records));
  TSheet& sheet = read.Sheets()[0];
  // One damaged text box affects the whole drawing: the first box was intact, yet it gets no item
  // either. The failure is logged once, and reading the book goes on without an exception.
  EXPECT_TRUE(sheet.Drawing().KeptAsRead);
  EXPECT_EQ(sheet.DrawingObjects().Texts().Count(), 0u);
  EXPECT_EQ(read.ReadLog().Entries().size(), 1u);
  // Its records are written as read: a new shape beside them is refused.
  try {
    sheet.DrawingObjects().Texts().Add();
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "The sheet's drawing could not be read and takes no new shapes");
  }
  // The refused Add must leave neither an item nor a shape.
  EXPECT_EQ(sheet.DrawingObjects().Texts().Count(), 0u);
  EXPECT_EQ(sheet.Drawing().ShapeCount(), 0u);
}

// Links are accepted in relative, absolute or mixed form and in either case, but always read as
// absolute capitals. A single cell is no area and an area is no cell, so each setter refuses the
// other's form.
TEST(ControlObjects, ListLinksReadAsAbsoluteReferencesAndRefuseOtherTexts) {
  TXLSWorkbook book;
  TControlListBox& list = book.Sheets()[0].ControlsObjects().ListBoxes().Add();
  EXPECT_EQ(list.GetDisplayName(), u"ListBox 0");
  EXPECT_EQ((std::array<int, 4>{list.Col1(), list.Row1(), list.Col2(), list.Row2()}),
            (std::array<int, 4>{3, 1, 5, 5}));
  EXPECT_EQ(list.DestCell(), "$B$2");
  EXPECT_EQ(list.SourceArea(), "$A$1:$A$6");
  // Each link set from `in` reads `out`, or raises `error` and keeps its
  // value from before.
  struct Case {
    bool area;
    const char* in;
    const char* out;
    const char* error;
  };
  const Case cases[] = {
      {false, "C5", "$C$5", nullptr},
      {false, "$c$5", "$C$5", nullptr},
      {false, "C$2", "$C$2", nullptr},
      {false, "x", nullptr, "Invalid cell reference"},
      {false, "A1:B2", nullptr, "Invalid cell reference"},
      {true, "A1:A10", "$A$1:$A$10", nullptr},
      {true, "b2:$C$9", "$B$2:$C$9", nullptr},
      {true, "A1", nullptr, "Invalid area reference"},
      {true, "A1:", nullptr, "Invalid area reference"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Both setters share one table: area picks the source range or the linked cell, for writing
    // and for reading.
    auto set = [&](const char* v) { c.area ? list.SetSourceArea(v) : list.SetDestCell(v); };
    auto get = [&] { return c.area ? list.SourceArea() : list.DestCell(); };
    set(c.area ? "A1:A6" : "B2");
    // Each case starts from a known link, so the value to be kept does not depend on the case
    // before.
    const std::string before = get();
    try {
      set(c.in);
      EXPECT_EQ(c.error, nullptr);
      EXPECT_EQ(get(), c.out);
    } catch (const Exception& e) {
      // An exception in a case that should pass stops the test here and prints its message.
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.error);
      EXPECT_EQ(get(), before);
    }
  }
}

// The macro formula is one ptgNameX at its true length, 7 bytes, through the
// entry of the book's own SUPBOOK that stands for the book (0xFFFE), made
// once, after the entries formulas already use.
TEST(ControlObjects, AButtonsMacroNamesADefinedNameThroughTheBooksOwnEntry) {
  TXLSWorkbook book;
  TSheet& sheet = book.Sheets()[0];
  sheet.SetAsFormula(0, 0, u"Sheet1!B2");  // entry 0: {this book, sheet 0}
  book.InternalNames().Add().SetName(u"Other1");
  book.InternalNames().Add().SetName(u"StartRun");
  TControlButtons& buttons = sheet.ControlsObjects().Buttons();
  TControlButton& button = buttons.Add();
  // The raw macro bytes are reached through the shape's client. The cast to a reference throws if
  // the client is of another kind.
  const auto& client = dynamic_cast<const TShapeControlButton&>(*button.Shape().Client());
  EXPECT_EQ(button.MacroName(), u"");

  // A refused name must change nothing: the macro bytes stay, and no EXTERNSHEET entry is added.
  // The book has one entry from the formula, and a second once a macro has been set, which is why
  // empty bytes mean 1.
  const auto refused = [&](const char16_t* name, const char* message) {
    const std::vector<std::uint8_t> before = client.Macro();
    try {
      button.SetMacroName(name);
      ADD_FAILURE() << message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), message);
    }
    EXPECT_EQ(client.Macro(), before);
    EXPECT_EQ(book.FormulaHandler().ExternalNames().ExtSheets().size(), before.empty() ? 1u : 2u);
  };
  // Start is only the beginning of StartRun; the lookup needs the whole name.
  refused(u"Start", "Can not find Name Start");

  button.SetMacroName(u"STARTRUN");
  // 7, 0 is the token length, followed by four unused bytes. Then comes the token: 0x39 for
  // ptgNameX, entry 1 because the formula took entry 0, name 2 because names count from 1 and
  // StartRun was defined second, and two closing zero bytes.
  EXPECT_EQ(client.Macro(), (std::vector<std::uint8_t>{7, 0, 0, 0, 0, 0, 0x39, 1, 0, 2, 0, 0, 0}));
  EXPECT_EQ(button.MacroName(), u"StartRun");
  const TExternalNames& ext = book.FormulaHandler().ExternalNames();
  ASSERT_EQ(ext.SupBooks().size(), 1u);
  EXPECT_EQ(ext.SupBooks()[0]->BookKind, kSupBookSelf);
  ASSERT_EQ(ext.ExtSheets().size(), 2u);
  EXPECT_EQ(ext.ExtSheets()[1].First, kSheetOfBook);
  EXPECT_EQ(ext.ExtSheets()[1].Last, kSheetOfBook);
  refused(u"Stop run", "Can not find Name Stop run");
  EXPECT_EQ(button.MacroName(), u"StartRun");

  // The second button finds the book's entry already there and uses it, so the list stays at two.
  TControlButton& other = buttons.Add();
  other.SetMacroName(u"Other1");
  EXPECT_EQ(ext.ExtSheets().size(), 2u);

  std::size_t obj = 0;
  for (const BookRecord& r : BookStreamRecords(WriteToMemory(book))) {
    // Only the size of the first OBJ record is kept, which is that of the button running StartRun.
    if (r.Id == 0x005D && obj == 0) obj = r.Data.size();
  }
  // The 30 bytes are the common object data with its header (22), the header of the macro
  // subrecord (4) and the end subrecord (4). The macro adds 13, and a pad byte would make it 44.
  EXPECT_EQ(obj, 30u + 13u);
  TXLSWorkbook read;
  ReadMemory(read, WriteToMemory(book));
  TControlButtons& back = read.Sheets()[0].ControlsObjects().Buttons();
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_EQ(back.GetItem(0).MacroName(), u"StartRun");
  EXPECT_EQ(back.GetItem(1).MacroName(), u"Other1");
  // Reading keeps the two entries in their order, on which the entry index inside the macro bytes
  // depends.
  const std::vector<TExtSheet>& entries = read.FormulaHandler().ExternalNames().ExtSheets();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].First, kSheetOfBook);
}

// A button read from a file names a macro only through one ptgNameX, of any
// class, into this book's own SUPBOOK and onto a name the book has.
TEST(ControlObjects, AReadButtonsMacroOtherThanOneNameTokenNamesNothing) {
  using Bytes = std::vector<std::uint8_t>;
  TXLSWorkbook book;
  book.InternalNames().Add().SetName(u"StartRun");
  TExternalNames& ext = book.FormulaHandler().ExternalNames();
  ext.AddInternalSheets(kSheetOfBook, kSheetOfBook, 1);  // entry 0
  // Another book, Book.xls with Sheet1, and an entry for it (1).
  ext.AddSupBook({{{1,   0,   8, 0, 0, 'B', 'o', 'o', 'k', '.', 'x',
                    'l', 's', 6, 0, 0, 'S', 'h', 'e', 'e', 't', '1'}}});
  // This entry points to the other book, so a token through entry 1 must name nothing, even though
  // its name index 1 would fit a name of this book.
  ext.AddEntry(1, kSheetOfBook, kSheetOfBook);
  struct Case {
    const char* what;
    Bytes macro;
    const char16_t* name;
  };
  // The good formula is changed in one respect per case. The book has one name and two entries, so
  // name 2 and entry 2 are the first past their lists. In the count of 5 the token is whole, but
  // the stated length contradicts it.
  const Case cases[] = {
      {"one ptgNameX", {7, 0, 0, 0, 0, 0, 0x39, 0, 0, 1, 0, 0, 0}, u"StartRun"},
      {"of the value class", {7, 0, 0, 0, 0, 0, 0x59, 0, 0, 1, 0, 0, 0}, u"StartRun"},
      {"no macro", {}, u""},
      {"a ptgName", {5, 0, 0, 0, 0, 0, 0x23, 1, 0, 0, 0}, u""},
      {"a count of 5", {5, 0, 0, 0, 0, 0, 0x39, 0, 0, 1, 0, 0, 0}, u""},
      {"a second token", {8, 0, 0, 0, 0, 0, 0x39, 0, 0, 1, 0, 0, 0, 0x03}, u""},
      {"cut short", {7, 0, 0, 0, 0, 0, 0x39, 0, 0, 1}, u""},
      {"another book's name", {7, 0, 0, 0, 0, 0, 0x39, 1, 0, 1, 0, 0, 0}, u""},
      {"an entry past the list", {7, 0, 0, 0, 0, 0, 0x39, 2, 0, 1, 0, 0, 0}, u""},
      {"name 0", {7, 0, 0, 0, 0, 0, 0x39, 0, 0, 0, 0, 0, 0}, u""},
      {"a name past the list", {7, 0, 0, 0, 0, 0, 0x39, 0, 0, 2, 0, 0, 0}, u""},
  };
  // The common object data of a button: 18 bytes starting with object type 7 and object id 1.
  const Bytes cmo = {7, 0, 1, 0, 0x11, 0x60, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const Case& c : cases) {
    TBaseRecordStorage obj;
    obj.AddRec(0x15, cmo);
    // A button without a macro has no macro subrecord at all, so the empty case leaves it out
    // instead of adding one of length 0.
    if (!c.macro.empty()) obj.AddRec(0x04, c.macro);
    obj.AddRec(0x00, Bytes{});
    TShapeControlButton client(&book.Sheets()[0].Drawing());
    // The client parses the OBJ data directly, without a file around it. Bad macro bytes must lead
    // to an empty name and not to an exception.
    client.ParseObjData(obj);
    EXPECT_EQ(client.GetMacroName(), c.name) << c.what;
  }
}

// Another program's button: its macro formula has a pad byte after the
// token and bytes in its unused field, and its entry is the book's own.
TEST(ControlObjects, AButtonOfAnotherProgramNamesItsMacro) {
  TXLSWorkbook book;
  book.SetFilename(
      (std::filesystem::path(KANBAN_TEST_DATA) / "reader" / "xlrd" / "poi__50939.xls").u16string());
  book.Read();
  std::vector<std::u16string> names;
  for (int i = 0; i < book.Sheets().Count(); ++i) {
    TControlButtons& buttons = book.Sheets()[i].ControlsObjects().Buttons();
    for (std::size_t b = 0; b < buttons.Count(); ++b)
      names.push_back(buttons.GetItem(b).MacroName());
  }
  // The buttons of all sheets are gathered, so this also shows that the book has exactly one and
  // that it sits on some sheet with its macro resolved.
  EXPECT_EQ(names, std::vector<std::u16string>{u"Repair_Result_Formula"});
}

// Another program's book whose list and combo box name their linked cell and
// source range with references through the book's EXTERNSHEET entry: the
// items refuse them, and the book is written with every control's OBJ record
// as read (check boxes, option buttons, a scroll bar and a spinner among
// them, which no item stands for).
TEST(ControlObjects, ListsLinkedInAnotherFormRefuseTheirLinksAndGoBackAsRead) {
  TXLSWorkbook book;
  book.SetFilename(
      (std::filesystem::path(KANBAN_TEST_DATA) / "drawing" / "gnumeric_form_controls.xls")
          .u16string());
  book.Read();
  TControlObjects& controls = book.Sheets()[0].ControlsObjects();
  ASSERT_EQ(controls.ListBoxes().Count(), 1u);
  ASSERT_EQ(controls.ComboBoxes().Count(), 1u);
  // Both kinds are handled through their common base, as the linked cell and the source range are
  // read the same way.
  for (TControlList* list : {static_cast<TControlList*>(&controls.ListBoxes().GetItem(0)),
                             static_cast<TControlList*>(&controls.ComboBoxes().GetItem(0))}) {
    // The getters throw instead of returning an empty text, so a caller can tell a link in an
    // unknown form from no link. Code that lists the controls of foreign books must expect this.
    EXPECT_EQ(support::MessageOf([&] { (void)list->DestCell(); }), "Unknown SBS formula.");
    EXPECT_EQ(support::MessageOf([&] { (void)list->SourceArea(); }), "Unknown LBS formula.");
  }
  const auto objs = [](const support::Bytes& document) {
    std::vector<BookRecord> found;
    for (const BookRecord& r : BookStreamRecords(document))
      if (r.Id == 0x005D) found.push_back(r);
    return found;
  };
  // The file is read again from disk as the measure, because the book in memory holds only what
  // the reader made of it.
  std::ifstream in(book.FilenamePath(), std::ios::binary);
  const support::Bytes original((std::istreambuf_iterator<char>(in)), {});
  const std::vector<BookRecord> read = objs(original);
  // The count makes sure that the comparison below does not pass on two empty lists.
  EXPECT_EQ(read.size(), 14u);
  EXPECT_EQ(objs(WriteToMemory(book)), read);
}

// A button without caption has no text records after its OBJ; the sheet's
// drawing is read with it, and the button takes a caption when given one.
TEST(ControlObjects, AButtonWithoutTextRecordsIsReadAndTakesACaption) {
  TXLSWorkbook book;
  book.SetFilename(
      (std::filesystem::path(KANBAN_TEST_DATA) / "drawing" / "gnumeric_form_controls.xls")
          .u16string());
  book.Read();
  // An empty log shows that the missing text records did not make the reader give up the drawing.
  EXPECT_TRUE(book.ReadLog().Entries().empty());
  TControlButtons& buttons = book.Sheets()[1].ControlsObjects().Buttons();
  ASSERT_EQ(buttons.Count(), 1u);
  EXPECT_EQ(buttons.GetItem(0).Text(), u"");
  EXPECT_EQ(buttons.GetItem(0).Col1(), 3);
  // Written back, it stays without text records (the texts themselves are
  // written as UTF-16, the drawings in the writer's own forms).
  const auto records = [](const support::Bytes& document) {
    // Only the record ids are compared, in file order: a text record added for the button would
    // appear as an extra 0x01B6.
    std::vector<std::uint16_t> found;
    for (const BookRecord& r : BookStreamRecords(document))
      if (r.Id == 0x00EC || r.Id == 0x005D || r.Id == 0x01B6 || r.Id == 0x003C)
        found.push_back(r.Id);
    return found;
  };
  std::ifstream in(book.FilenamePath(), std::ios::binary);
  const support::Bytes original((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(records(WriteToMemory(book)), records(original));

  // Giving a caption has to create the text records that the button was read without.
  buttons.GetItem(0).SetText(u"Stop line");
  TXLSWorkbook again;
  ReadMemory(again, WriteToMemory(book));
  EXPECT_TRUE(again.ReadLog().Entries().empty());
  ASSERT_EQ(again.Sheets()[1].ControlsObjects().Buttons().Count(), 1u);
  EXPECT_EQ(again.Sheets()[1].ControlsObjects().Buttons().GetItem(0).Text(), u"Stop line");
  // The button on the first sheet keeps its own caption, so the new text went to the right shape.
  EXPECT_EQ(again.Sheets()[0].ControlsObjects().Buttons().GetItem(0).Text(), u"Push me");
}

}  // namespace
}  // namespace xls
