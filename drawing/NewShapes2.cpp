// The factories of new top-level shapes and their deletion.
#include <cstring>

#include "biff/LittleEndian.h"
#include "drawing/EscherDrawing2.h"
#include "drawing/EscherGroup2.h"
#include "drawing/EscherIds.h"
#include "drawing/ShapeClients2.h"
#include "workbook/XLSFonts2.h"

namespace xls {

namespace {

// OBJ sub-record ids. AddObjRecords puts kFtCmo first and kFtEnd last, with the others between
// them in the order the caller gives.
constexpr std::uint16_t kFtEnd = 0x00;
constexpr std::uint16_t kFtCf = 0x07;
constexpr std::uint16_t kFtPioGrbit = 0x08;
constexpr std::uint16_t kFtNts = 0x0D;
constexpr std::uint16_t kFtCmo = 0x15;

// The shape flags of every new shape: it has an anchor and a shape type.
constexpr std::uint32_t kNewShapeFlags = 0x0A00;

using Props = std::initializer_list<std::pair<std::uint16_t, std::uint32_t>>;

void AddProps(TOPT& opt, Props props) {
  for (const auto& [id, value] : props) opt.Add(id, value);
}

// A note's ftNts: its 16-byte identifier, fSharedNote 0 and 4 unused bytes.
std::vector<std::uint8_t> NewNoteData() {
  // 16 + 2 + 4 bytes make 22. Four random 32-bit words fill offsets 0 to 15, and the last six
  // bytes stay zero.
  std::vector<std::uint8_t> data(22, 0);
  for (int i = 0; i < 4; ++i) PutLe32(data.data() + 4 * i, RandomTextId());
  return data;
}

}  // namespace

void TEscherDrawing::EnsureRegistered() {
  // The sheet writes such a drawing's records as read: a second drawing
  // beside them would make a sheet no reader takes.
  if (KeptAsRead) throw Exception("The sheet's drawing could not be read and takes no new shapes");
  // An unset TakesNewShapes callback allows the shape; one that is set and returns false refuses
  // it.
  if (TakesNewShapes && !TakesNewShapes())
    throw Exception("Drawing objects can only be added to Excel 97 workbooks");
  if (group_ == nullptr) return;
  // An empty drawing read from a file still has its cluster.
  if (drawingId_ != 0) {
    group_->MarkDrawingChanged(drawingId_);
    return;
  }
  const TEscherGroup::NewCluster c = group_->AddDrawing(*this);
  // The root's id is to come from the new cluster, so the cluster is set before NextShapeId is
  // called.
  SetCluster(c.DrawingId, c.FirstShapeId);
  root_.Flags = kSpGroup | kSpPatriarch;
  root_.ShapeId = NextShapeId();
}

std::unique_ptr<TShapeClientAnchor> TEscherDrawing::NewShape(int type, int col1, int row1, int col2,
                                                             int row2) {
  // Registration runs first: it may throw, and the shape id taken below needs the drawing's
  // cluster.
  EnsureRegistered();
  auto shape = std::make_unique<TShapeClientAnchor>();
  shape->SetShapeType(type);
  shape->ShapeId = NextShapeId();
  shape->Flags = kNewShapeFlags;
  // The offset after each column and row is 0, so the edges lie on cell borders: 1, 1, 3, 5 gives
  // {0, 1, 0, 1, 0, 3, 0, 5, 0}. Values are cut to 16 bits without a check, so callers must pass
  // columns and rows that fit.
  shape->Anchor = {0, static_cast<std::uint16_t>(col1), 0, static_cast<std::uint16_t>(row1),
                   0, static_cast<std::uint16_t>(col2), 0, static_cast<std::uint16_t>(row2),
                   0};
  return shape;
}

// Builds the sub-records that TShape::WriteObjAndClient later writes as the OBJ record. The 18
// data bytes of kFtCmo hold the object type at 0, the object id at 2 and the options at 4, with
// zeros behind them.
void TEscherDrawing::AddObjRecords(
    TShape& shape, int objType, std::uint16_t options,
    const std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>>& more) {
  std::uint8_t cmo[18] = {};
  PutLe16(cmo, static_cast<std::uint16_t>(objType));
  PutLe16(cmo + 2, static_cast<std::uint16_t>(NextObjectId()));
  PutLe16(cmo + 4, options);
  TBaseRecordStorage& obj = shape.ObjRecords();
  obj.AddRec(kFtCmo, cmo, sizeof cmo);
  for (const auto& [ft, data] : more) obj.AddRec(ft, data.data(), data.size());
  obj.AddRec(kFtEnd, nullptr, 0);
}

TShapeClientAnchor& TEscherDrawing::Append(std::unique_ptr<TShapeClientAnchor> shape) {
  // The instance count follows the properties added.
  shape->Opt().UpdateInstanceCount();
  // The reference is taken before the pointer moves into the root. The shape itself stays where it
  // is in memory, so callers may use the reference until the shape is deleted.
  TShapeClientAnchor& added = *shape;
  root_.AddShape(std::move(shape));
  return added;
}

TShapeClientAnchor& TEscherDrawing::AddTextShape() {
  auto shape = NewShape(202, 1, 1, 3, 5);
  auto client = std::make_unique<TShapeOutsideMsoBaseText>();
  client->ObjId = static_cast<std::uint16_t>(NextObjectId());
  client->InitNew();
  shape->SetClient(std::move(client));
  AddProps(shape->Opt(), {{kPropTextId, RandomTextId()},
                          {0x008B, 2},
                          {kPropTextBooleans, 0x00080008},
                          {kPropFillColor, 0x08000041},
                          {kPropLineColor, 0x08000040}});
  TShapeClientAnchor& added = Append(std::move(shape));
  AddObjRecords(added, 6, 0x6011, {});
  return added;
}

TShapeClientAnchor& TEscherDrawing::AddBasicShape() {
  // Type 20 goes with object type 1, as in SetShapeType. Once the sub-records exist, a later
  // SetShapeType(1) or SetShapeType(3) changes the object type to 2 or 3 as well.
  auto shape = NewShape(20, 1, 1, 3, 5);
  AddProps(shape->Opt(), {{kPropTextBooleans, 0x00080008},
                          {0x0144, 4},
                          {0x017F, 0x00010000},
                          {0x01BF, 0x00100000},
                          {kPropLineColor, 0x08000040},
                          {kPropFillColor, 0x08000041},
                          {0x01D1, 1},
                          {0x01FF, 0x00100010}});
  TShapeClientAnchor& added = Append(std::move(shape));
  AddObjRecords(added, 1, 0x6011, {});
  return added;
}

TShapeClientAnchor& TEscherDrawing::AddAutoShape() {
  // SetShapeType does not map 183, so the object type is the one given to AddObjRecords, 0x1E.
  auto shape = NewShape(183, 1, 1, 2, 5);
  AddProps(shape->Opt(), {{kPropTextBooleans, 0x00080008},
                          {kPropFillColor, 0x08000041},
                          {kPropLineColor, 0x08000040}});
  TShapeClientAnchor& added = Append(std::move(shape));
  AddObjRecords(added, 0x1E, 0x6011, {});
  return added;
}

TShapeClientAnchor& TEscherDrawing::AddPictureShape() {
  auto shape = NewShape(75, 1, 1, 3, 7);
  shape->Opt().Add(kPropPib, 0, true);
  shape->Opt().AddString(kPropPibName, u"[???]");
  TShapeClientAnchor& added = Append(std::move(shape));
  // The two picture sub-records have to lie between kFtCmo and the end marker, which AddObjRecords
  // sees to.
  AddObjRecords(added, 8, 0x6011, {{kFtCf, {0xFF, 0xFF}}, {kFtPioGrbit, {0, 0}}});
  return added;
}

TShapeClientAnchor& TEscherDrawing::AddNoteShape() {
  auto shape = NewShape(202, 1, 1, 3, 5);
  auto client = std::make_unique<TShapeOutsideMsoNote>();
  client->ObjId = static_cast<std::uint16_t>(NextObjectId());
  // InitNew comes before SetRunFont because it creates run 0; SetRunFont ignores a run that does
  // not exist.
  client->InitNew();
  client->HasNoteRecord = true;
  if (fonts_ != nullptr) {
    TXFont font;
    // 160 twentieths of a point are 8 points.
    font.SetSize20(160);
    TXFont& used = fonts_->FindOrAdd(font);
    // The run holds the font's position: a use keeps the font from being
    // given up, and the fonts after it from moving, while the note needs it.
    used.AddUse();
    client->SetRunFont(0, static_cast<std::uint16_t>(used.Index()));
  }
  shape->SetClient(std::move(client));
  AddProps(shape->Opt(), {{kPropTextId, RandomTextId()},
                          {0x008B, 2},
                          {kPropTextBooleans, 0x00080008},
                          {0x0158, 0},
                          {kPropFillColor, 0x08000050},
                          {0x0183, 0x08000050},
                          {0x01BF, 0x00100010},
                          {0x0201, 0},
                          {0x023F, 0x00030003},
                          {0x03BF, 0x00020002}});
  TShapeClientAnchor& added = Append(std::move(shape));
  AddObjRecords(added, 25, 0x4011, {{kFtNts, NewNoteData()}});
  return added;
}

// No AddObjRecords here: TShapeControlListBox::SaveToStream builds the whole OBJ record from the
// client's fields, and the client's constructor sets the default link cell and source range.
TShapeClientAnchor& TEscherDrawing::AddListShape(bool combo) {
  // A combo box is one row high.
  auto shape = NewShape(201, 3, 1, 5, combo ? 2 : 5);
  std::unique_ptr<TShapeControlListBox> client;
  if (combo) {
    client = std::make_unique<TShapeControlComboBox>();
  } else {
    client = std::make_unique<TShapeControlListBox>();
  }
  client->ObjId = static_cast<std::uint16_t>(NextObjectId());
  shape->SetClient(std::move(client));
  AddProps(shape->Opt(), {{0x007F, 0x01040104},
                          {kPropTextBooleans, 0x00080008},
                          {kPropLineColor, 0x08000040},
                          {0x01FF, 0x00100010}});
  return Append(std::move(shape));
}

TShapeClientAnchor& TEscherDrawing::AddButtonShape() {
  auto shape = NewShape(201, 3, 1, 4, 2);
  // The client looks up macro names through the drawing it is given, so the drawing must outlive
  // it.
  auto client = std::make_unique<TShapeControlButton>(this);
  client->ObjId = static_cast<std::uint16_t>(NextObjectId());
  // InitNew clears the text, so the caption has to be set after it.
  client->InitNew();
  client->SetText(u"Button");
  shape->SetClient(std::move(client));
  AddProps(shape->Opt(), {{0x007F, 0x01040104},
                          {kPropTextId, RandomTextId()},
                          {0x0085, 1},
                          {0x008B, 2},
                          {kPropTextBooleans, 0x001A0008},
                          {kPropFillColor, 0x08000043},
                          {0x0183, 0x08000043},
                          {0x01BF, 0x00110011},
                          {kPropLineColor, 0x08000040},
                          {0x03BF, 0x00080008}});
  return Append(std::move(shape));
}

TShapeClientAnchor& TEscherDrawing::AddChartShape() {
  auto shape = NewShape(201, 2, 1, 8, 16);
  // The chart sits one nesting level below its drawing; TShapeOutsideMsoChart::LoadFromStream
  // compares that level with kMaxDrawingNesting.
  auto client = std::make_unique<TShapeOutsideMsoChart>(fonts_, group_, nestLevel_ + 1);
  client->ObjId = static_cast<std::uint16_t>(NextObjectId());
  // An OBJ of a chart with no sub-stream after it is a broken file: a new
  // chart starts as a whole column chart (its fonts join the book's table).
  if (fonts_ != nullptr) client->Root().AddDefaultRecords(0);
  // Without a font table no default records are added, and SaveToStream throws for a chart that
  // has no records at all.
  shape->SetClient(std::move(client));
  AddProps(shape->Opt(), {{0x007F, 0x01040104},
                          {kPropTextBooleans, 0x00080008},
                          {kPropFillColor, 0x0800004E},
                          {0x0183, 0x0800004D},
                          {0x01BF, 0x00100010},
                          {kPropLineColor, 0x0800004D},
                          {0x01FF, 0x00100010},
                          {0x023F, 0x00020000}});
  TShapeClientAnchor& added = Append(std::move(shape));
  AddObjRecords(added, 5, 0x6011, {});
  return added;
}

// Removes a direct child of the root; an id inside a nested group is not found. While shapes
// remain, the drawing is just marked as changed. When none remains, its entry in the drawing group
// is given up too.
void TEscherDrawing::DeleteShape(std::uint32_t spid) {
  root_.DeleteShapeById(spid);
  if (ShapeCount() > 0) {
    if (group_ != nullptr && drawingId_ != 0) group_->MarkDrawingChanged(drawingId_);
    return;
  }
  // Nothing is left to write: what a file's drawing kept besides its shapes
  // goes with them, and the next new shape registers the drawing anew.
  trailing_.reset();
  regroup_.clear();
  loaded_ = false;
  if (group_ != nullptr && drawingId_ != 0) {
    // The local copy carries the id because drawingId_ is cleared before DeleteDrawing runs. A
    // zero id is what sends EnsureRegistered to AddDrawing instead of marking the old drawing as
    // changed.
    const std::uint16_t id = drawingId_;
    drawingId_ = 0;
    group_->DeleteDrawing(id);
  }
}

}  // namespace xls
