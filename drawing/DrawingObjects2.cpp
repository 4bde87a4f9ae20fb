/*
 * Implements the items that stand for texts, notes, basic shapes, auto shapes and pictures on a
 * sheet's drawing. An item keeps little beyond its name: its properties are read from and written
 * to the shape's type, its property table or its client object, so a change takes effect on the
 * shape at once. Pictures also consult the drawing's group, whose entries they refer to by number.
 * When shapes come from a file, the type and client decide which collection takes them, and the
 * accessors depend on that sorting.
 */
#include "drawing/DrawingObjects2.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "drawing/EscherGroup2.h"
#include "drawing/EscherIds.h"
#include "drawing/ShapeClients2.h"
#include "workbook/CodePage.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

// The longest text SetText stores, counted in UTF-16 units; the rest of a longer one is cut off
// without an error.
constexpr std::size_t kMaxTextChars = 32767;
constexpr int kPictureFrame = 75;
constexpr int kTextBox = 202;

// The shape type of each TBasicShapeType and TAutoShapeType, in their order.
constexpr std::array<int, 4> kBasicTypes = {20, 13, 3, 1};
// The position is the enumeration value, so moving an entry changes the meaning of existing
// values: 66 stands at position 2 and belongs to the value 2.
constexpr std::array<int, 15> kAutoTypes = {183, 184, 66, 67, 68, 69, 70, 76,
                                            77,  78,  79, 80, 81, 82, 83};

// The enumeration value of a shape type: its position in the table, 0 for a
// type the table lacks.
template <class E, std::size_t N>
E TypeFromTable(const std::array<int, N>& table, int type) {
  // With the basic types, type 3 is found at position 2 and gives the value 2. A type the table
  // lacks gives 0, so it reads the same as type 20, the first entry.
  const auto* at = std::find(table.begin(), table.end(), type);
  return static_cast<E>(at == table.end() ? 0 : at - table.begin());
}

// The shape type of an enumeration value; the table's first for one past it.
template <class E, std::size_t N>
int TypeOfValue(const std::array<int, N>& table, E value) {
  // The bound keeps the lookup inside the table: a value of 4 against the four basic types picks
  // entry 0, which is type 20.
  const auto i = static_cast<std::size_t>(value);
  return table[i < N ? i : 0];
}

// Accepts both separators, so "pics\a.png" and "pics/a.png" both give "a.png". A path without a
// separator comes back whole, and one that ends in a separator gives an empty name.
std::u16string FileNamePart(const std::u16string& path) {
  const std::size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ThrowItemIndex(std::size_t index) {
  throw Exception("List index out of bounds (" + std::to_string(index) + ")");
}

// --- TDrwAnchor -----------------------------------------------------------------

std::u16string TDrwAnchor::MakeName(std::u16string_view word, int id) {
  // Decimal digits are ASCII, so each char widens directly to UTF-16: the word "Note " with id 12
  // gives "Note 12".
  std::u16string name(word);
  for (char c : std::to_string(id)) name.push_back(static_cast<char16_t>(c));
  return name;
}

std::uint16_t TDrwAnchor::Offset(double v, int units) {
  if (!(v > 0)) return 0;  // NaN too
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<std::uint16_t>(std::nearbyint(std::min(v, 1.0) * units));
}

// --- Texts and notes ---------------------------------------------------------------

TShapeOutsideMsoBaseText& TCustomDrwText::TextClient() {
  // A client of another class raises an exception instead of being replaced, because its data
  // would be lost. Only a shape with no client at all gets a new text client.
  if (auto* text = dynamic_cast<TShapeOutsideMsoBaseText*>(Shape().Client())) return *text;
  if (Shape().Client() != nullptr) throw Exception("The shape's client data holds no text");
  auto client = std::make_unique<TShapeOutsideMsoBaseText>();
  client->InitNew();
  // The reference is taken before the move, since the pointer is null afterwards and the shape
  // owns the object.
  TShapeOutsideMsoBaseText& made = *client;
  Shape().SetClient(std::move(client));
  return made;
}

// Reading does not create a client: a shape without one, or with one that holds no text, simply
// reads as empty, while SetText creates the client or raises.
std::u16string TCustomDrwText::Text() const {
  const auto* text = dynamic_cast<const TShapeOutsideMsoBaseText*>(Shape().Client());
  return text != nullptr ? text->Text() : std::u16string();
}

void TCustomDrwText::SetText(std::u16string_view text) {
  TextClient().SetText(std::u16string(text.substr(0, kMaxTextChars)));
}

TDrwText::TDrwText(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id)
    : TCustomDrwText(drawing, shape, id) {
  name_ = MakeName(u"Text ", id);
}

TShapeClientAnchor& TDrwText::NewShape(TEscherDrawing& drawing) { return drawing.AddTextShape(); }

TDrwNote::TDrwNote(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id)
    : TCustomDrwText(drawing, shape, id) {
  name_ = MakeName(u"Note ", id);
}

TShapeClientAnchor& TDrwNote::NewShape(TEscherDrawing& drawing) { return drawing.AddNoteShape(); }

TShapeOutsideMsoNote& TDrwNote::Note() const {
  // The notes collection takes only shapes with a note client.
  return dynamic_cast<TShapeOutsideMsoNote&>(*Shape().Client());
}

int TDrwNote::CellCol() const { return Note().Col; }

// The range check comes first, so the cast to 16 bits loses nothing and a refused column leaves
// the note unchanged.
void TDrwNote::SetCellCol(int col) {
  if (col < 0 || col > 255) throw Exception("Column " + std::to_string(col) + " out of range");
  Note().Col = static_cast<std::uint16_t>(col);
  // Each setter of the column, row or author also sets this flag, so a note changed through any of
  // them counts as having its record.
  Note().HasNoteRecord = true;
}

int TDrwNote::CellRow() const { return Note().Row; }

void TDrwNote::SetCellRow(int row) {
  if (row < 0 || row > 65535) throw Exception("Row " + std::to_string(row) + " out of range");
  Note().Row = static_cast<std::uint16_t>(row);
  Note().HasNoteRecord = true;
}

std::u16string TDrwNote::Author() const { return Note().Author; }

void TDrwNote::SetAuthor(std::u16string author) {
  Note().Author = std::move(author);
  Note().HasNoteRecord = true;
}

// --- Basic and auto shapes ---------------------------------------------------------

std::int64_t TDrwColoredShape::LineColor() const { return Shape().Opt().GetValue(kPropLineColor); }

void TDrwColoredShape::SetLineColor(std::uint32_t color) {
  Shape().Opt().SetValue(kPropLineColor, color);
}

std::int64_t TDrwColoredShape::FillColor() const { return Shape().Opt().GetValue(kPropFillColor); }

void TDrwColoredShape::SetFillColor(std::uint32_t color) {
  Shape().Opt().SetValue(kPropFillColor, color);
}

TDrwBasic::TDrwBasic(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id)
    : TDrwColoredShape(drawing, shape, id) {
  displayName_ = MakeName(u"Basic ", id);
}

TShapeClientAnchor& TDrwBasic::NewShape(TEscherDrawing& drawing) { return drawing.AddBasicShape(); }

TBasicShapeType TDrwBasic::ShapeType() const {
  return TypeFromTable<TBasicShapeType>(kBasicTypes, Shape().ShapeType());
}

// Goes through the same table as the getter, so a listed value reads back unchanged: 2 stores type
// 3, which reads as 2 again.
void TDrwBasic::SetShapeType(TBasicShapeType type) {
  Shape().SetShapeType(TypeOfValue(kBasicTypes, type));
}

TDrwAutoShape::TDrwAutoShape(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id)
    : TDrwColoredShape(drawing, shape, id) {
  displayName_ = MakeName(u"AutoShape ", id);
}

TShapeClientAnchor& TDrwAutoShape::NewShape(TEscherDrawing& drawing) {
  return drawing.AddAutoShape();
}

TAutoShapeType TDrwAutoShape::ShapeType() const {
  return TypeFromTable<TAutoShapeType>(kAutoTypes, Shape().ShapeType());
}

void TDrwAutoShape::SetShapeType(TAutoShapeType type) {
  Shape().SetShapeType(TypeOfValue(kAutoTypes, type));
}

// --- Pictures -------------------------------------------------------------------

TDrwPicture::TDrwPicture(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id)
    : TDrwAnchor(drawing, shape, id) {
  displayName_ = MakeName(u"Picture ", id);
}

TShapeClientAnchor& TDrwPicture::NewShape(TEscherDrawing& drawing) {
  return drawing.AddPictureShape();
}

std::int64_t TDrwPicture::PictureId() const { return Shape().Opt().GetValue(kPropPib); }

// Ids count from 1 and 0 means no picture, so with three pictures in the group 0 to 3 are
// accepted. The check precedes both writes, so a refused id changes neither the id nor the name.
// Without a group, or with an empty one, only the id is written.
void TDrwPicture::SetPictureId(std::int64_t id) {
  const TEscherGroup* store = Drawing().Group();
  const std::int64_t count = store != nullptr ? static_cast<std::int64_t>(store->Count()) : 0;
  if (count > 0) {
    if (id < 0 || id > count) throw Exception("Picture Id out of range.");
    // The name is kept in step with the id: id 3 takes the file name of entry 2 without its
    // folders, and id 0 clears it.
    Shape().Opt().SetString(
        kPropPibName,
        id == 0 ? u"" : FileNamePart(store->GetItem(static_cast<std::size_t>(id - 1)).Filename()));
  }
  Shape().Opt().SetValue(kPropPib, static_cast<std::uint32_t>(id));
}

std::u16string TDrwPicture::PictureName() const { return Shape().Opt().GetString(kPropPibName); }

// Compares the whole stored file name, ignoring case, and the first match wins when several
// entries share a name. SetPictureId then writes both id and name.
void TDrwPicture::SetPictureName(std::u16string_view name) {
  const TEscherGroup* store = Drawing().Group();
  const std::u16string wanted = WideUpper(name);
  // The null test sits in the loop condition, so a drawing without a group goes straight to the
  // exception below.
  for (std::size_t i = 0; store != nullptr && i < store->Count(); ++i) {
    if (WideUpper(store->GetItem(i).Filename()) == wanted) {
      SetPictureId(static_cast<std::int64_t>(i) + 1);
      return;
    }
  }
  throw Exception("Can not find picture: " + Utf16ToUtf8(name));
}

// --- TDrawingObjects -------------------------------------------------------------

void TDrawingObjects::Clear() {
  texts_.Clear();
  notes_.Clear();
  basics_.Clear();
  autoShapes_.Clear();
  pictures_.Clear();
}

// Gives up the items only and leaves their shapes in the drawing, whereas Clear removes the shapes
// as well.
void TDrawingObjects::Release() {
  texts_.Release();
  notes_.Release();
  basics_.Release();
  autoShapes_.Release();
  pictures_.Release();
}

// Takes picture frames and text boxes only; other types, those of basic and auto shapes included,
// return false and stay unassigned.
bool TDrawingObjects::AssignShape(TShapeClientAnchor& shape) {
  if (shape.ShapeType() == kPictureFrame) {
    pictures_.AddFromShape(shape);
    return true;
  }
  if (shape.ShapeType() != kTextBox) return false;
  // Notes and texts share one shape type, so the client's class decides. This test is what lets
  // Note() cast without checking; a text box with no client becomes a text.
  if (dynamic_cast<TShapeOutsideMsoNote*>(shape.Client()) != nullptr) {
    notes_.AddFromShape(shape);
  } else {
    texts_.AddFromShape(shape);
  }
  return true;
}

}  // namespace xls
