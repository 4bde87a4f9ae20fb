// The user's view of a sheet's drawing: items that each stand for one
// top-level shape of the drawing, in collections by kind.
//
// - TDrwAnchor, the base of every item: the shape's place on the sheet grid
//   (columns and rows with offsets as fractions of a cell, 1/1024 of a width
//   and 1/256 of a height) and its flips.
// - TDrawingObjects: text boxes (Texts), notes (Notes), basic shapes
//   (Basics), auto shapes (AutoShapes) and pictures (Pictures).
//
// An item keeps nothing but its name and its shape: every property reads
// and writes the shape, its property table or its client. Adding an item
// makes its shape through the drawing's factory; the items of shapes read
// from a file are added by the sheet as the drawing reads them (basic and
// auto shapes read get none and stay in the drawing as read). Removing an
// item (Delete, Clear) deletes its shape from the drawing; Release frees the
// items alone, for shapes the drawing frees itself. Items never own shapes:
// the drawing does, and must outlive its items' use; a shape deleted through
// the drawing itself (DeleteShape, Clear) leaves its item behind, so the
// sheet removes items through their collections.
//
// Errors: xls::Exception with "Picture Id out of range.", "Can not find
// picture: " + name, "List index out of bounds (%d)", and those of the
// drawing and the drawing group.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/EscherDrawing2.h"

namespace xls {

class TShapeOutsideMsoBaseText;
class TShapeOutsideMsoNote;

class TDrwAnchor {
 public:
  TDrwAnchor(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id)
      : drawing_(&drawing), shape_(&shape), id_(id) {}
  virtual ~TDrwAnchor() = default;
  TDrwAnchor(const TDrwAnchor&) = delete;
  TDrwAnchor& operator=(const TDrwAnchor&) = delete;

  // The collection's running number of the item, from 0.
  int Id() const { return id_; }
  const std::u16string& GetDisplayName() const { return displayName_; }
  TShapeClientAnchor& Shape() const { return *shape_; }
  TEscherDrawing& Drawing() const { return *drawing_; }

  int Col1() const { return shape_->Anchor[1]; }
  void SetCol1(int col) { shape_->Anchor[1] = static_cast<std::uint16_t>(col); }
  double Col1Offset() const { return shape_->Anchor[2] / 1024.0; }
  void SetCol1Offset(double v) { shape_->Anchor[2] = Offset(v, 1024); }
  int Row1() const { return shape_->Anchor[3]; }
  void SetRow1(int row) { shape_->Anchor[3] = static_cast<std::uint16_t>(row); }
  double Row1Offset() const { return shape_->Anchor[4] / 256.0; }
  void SetRow1Offset(double v) { shape_->Anchor[4] = Offset(v, 256); }
  int Col2() const { return shape_->Anchor[5]; }
  void SetCol2(int col) { shape_->Anchor[5] = static_cast<std::uint16_t>(col); }
  double Col2Offset() const { return shape_->Anchor[6] / 1024.0; }
  void SetCol2Offset(double v) { shape_->Anchor[6] = Offset(v, 1024); }
  int Row2() const { return shape_->Anchor[7]; }
  void SetRow2(int row) { shape_->Anchor[7] = static_cast<std::uint16_t>(row); }
  double Row2Offset() const { return shape_->Anchor[8] / 256.0; }
  void SetRow2Offset(double v) { shape_->Anchor[8] = Offset(v, 256); }
  bool FlipHorizontal() const { return shape_->GetFlipH(); }
  void SetFlipHorizontal(bool on) { shape_->SetFlipH(on); }
  bool FlipVertical() const { return shape_->GetFlipV(); }
  void SetFlipVertical(bool on) { shape_->SetFlipV(on); }

 protected:
  // The kind's word, a space and the id.
  static std::u16string MakeName(std::u16string_view word, int id);
  std::u16string displayName_;

 private:
  // Limited to 0 ... 1, in `units` of a cell, halves to even.
  static std::uint16_t Offset(double v, int units);

  TEscherDrawing* drawing_;
  TShapeClientAnchor* shape_;
  int id_;
};

// A text box or note: its name lives in Name, the display name stays empty.
class TCustomDrwText : public TDrwAnchor {
 public:
  using TDrwAnchor::TDrwAnchor;
  const std::u16string& Name() const { return name_; }
  void SetName(std::u16string name) { name_ = std::move(name); }
  // The text of the shape's text client; a text of more than 32767
  // characters keeps its first 32767.
  std::u16string Text() const;
  void SetText(std::u16string_view text);

 protected:
  std::u16string name_;

 private:
  // The shape's text client, made for a text box read without text.
  TShapeOutsideMsoBaseText& TextClient();
};

class TDrwText : public TCustomDrwText {
 public:
  TDrwText(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id);
  static TShapeClientAnchor& NewShape(TEscherDrawing& drawing);
};

class TDrwNote : public TCustomDrwText {
 public:
  TDrwNote(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id);
  static TShapeClientAnchor& NewShape(TEscherDrawing& drawing);

  // The noted cell (column 0..255, row 0..65535) and the author, which the
  // NOTE record holds; a note read without one gets one once they are set.
  int CellCol() const;
  void SetCellCol(int col);
  int CellRow() const;
  void SetCellRow(int row);
  std::u16string Author() const;
  void SetAuthor(std::u16string author);

 private:
  TShapeOutsideMsoNote& Note() const;
};

enum class TBasicShapeType { bstLine, bstArrow, bstEllipse, bstRectangle };

enum class TAutoShapeType {
  astSun,
  astMoon,
  astLeftArrow,
  astDownArrow,
  astUpArrow,
  astLeftRightArrow,
  astUpDownArrow,
  astQuadArrow,
  astLeftArrowCallout,
  astRightArrowCallout,
  astUpArrowCallout,
  astDownArrowCallout,
  astLeftRightArrowCallout,
  astUpDownArrowCallout,
  astQuadArrowCallout
};

// The line and fill colours of a shape's property table: -1 when the table
// has none; setting one it lacks does nothing.
class TDrwColoredShape : public TDrwAnchor {
 public:
  using TDrwAnchor::TDrwAnchor;
  std::int64_t LineColor() const;
  void SetLineColor(std::uint32_t color);
  std::int64_t FillColor() const;
  void SetFillColor(std::uint32_t color);
};

class TDrwBasic : public TDrwColoredShape {
 public:
  TDrwBasic(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id);
  static TShapeClientAnchor& NewShape(TEscherDrawing& drawing);
  // A shape type of no basic shape reads as bstLine.
  TBasicShapeType ShapeType() const;
  // Sets the OBJ object type with it.
  void SetShapeType(TBasicShapeType type);
};

class TDrwAutoShape : public TDrwColoredShape {
 public:
  TDrwAutoShape(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id);
  static TShapeClientAnchor& NewShape(TEscherDrawing& drawing);
  // A shape type of no auto shape reads as astSun; a value outside the
  // enumeration sets the sun's.
  TAutoShapeType ShapeType() const;
  void SetShapeType(TAutoShapeType type);
};

class TDrwPicture : public TDrwAnchor {
 public:
  TDrwPicture(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id);
  static TShapeClientAnchor& NewShape(TEscherDrawing& drawing);
  // The 1-based position in the workbook's picture store, 0 for none, -1
  // when the shape has no picture reference.
  std::int64_t PictureId() const;
  // With pictures in the store, a value outside 0 ... their count raises
  // "Picture Id out of range." and the picture's file name (without its
  // folders) becomes the picture name. An empty store takes any value: the
  // next write raises "Unassigned picture in file." for one it lacks.
  void SetPictureId(std::int64_t id);
  std::u16string PictureName() const;
  // The first picture whose file name equals `name` in any letter case.
  void SetPictureName(std::u16string_view name);
};

// One collection of items over the drawing's shapes.
template <class Item>
class TDrwItems {
 public:
  explicit TDrwItems(TEscherDrawing& drawing) : drawing_(&drawing) {}
  TDrwItems(const TDrwItems&) = delete;
  TDrwItems& operator=(const TDrwItems&) = delete;

  std::size_t Count() const { return items_.size(); }
  Item& GetItem(std::size_t index) const;
  // A new item with a new shape.
  Item& Add() { return Append(Item::NewShape(*drawing_)); }
  // A new item for a shape read from the file.
  Item& AddFromShape(TShapeClientAnchor& shape) { return Append(shape); }
  // Removes the item and deletes its shape.
  void Delete(std::size_t index);
  // Every item and its shape, in order.
  void Clear();
  // Every item; the shapes stay with the drawing.
  void Release() { items_.clear(); }

 private:
  Item& Append(TShapeClientAnchor& shape) {
    items_.push_back(std::make_unique<Item>(*drawing_, shape, nextId_++));
    return *items_.back();
  }

  TEscherDrawing* drawing_;
  std::vector<std::unique_ptr<Item>> items_;
  // Like the platform collection's, the running id is never reset.
  int nextId_ = 0;
};

using TDrwTexts = TDrwItems<TDrwText>;
using TDrwNotes = TDrwItems<TDrwNote>;
using TDrwBasics = TDrwItems<TDrwBasic>;
using TDrwAutoShapes = TDrwItems<TDrwAutoShape>;
using TDrwPictures = TDrwItems<TDrwPicture>;

class TDrawingObjects {
 public:
  explicit TDrawingObjects(TEscherDrawing& drawing)
      : texts_(drawing),
        notes_(drawing),
        basics_(drawing),
        autoShapes_(drawing),
        pictures_(drawing) {}

  TDrwTexts& Texts() { return texts_; }
  TDrwNotes& Notes() { return notes_; }
  TDrwBasics& Basics() { return basics_; }
  TDrwAutoShapes& AutoShapes() { return autoShapes_; }
  TDrwPictures& Pictures() { return pictures_; }

  // Every item with its shape: texts, notes, basic shapes, auto shapes,
  // pictures.
  void Clear();
  // Every item; the shapes stay with the drawing.
  void Release();
  // Takes a top-level shape read from a file: pictures (type 75), notes and
  // text boxes (202); false for a shape no collection here takes.
  bool AssignShape(TShapeClientAnchor& shape);

 private:
  TDrwTexts texts_;
  TDrwNotes notes_;
  TDrwBasics basics_;
  TDrwAutoShapes autoShapes_;
  TDrwPictures pictures_;
};

// "List index out of bounds (%d)".
[[noreturn]] void ThrowItemIndex(std::size_t index);

template <class Item>
Item& TDrwItems<Item>::GetItem(std::size_t index) const {
  if (index >= items_.size()) ThrowItemIndex(index);
  return *items_[index];
}

template <class Item>
void TDrwItems<Item>::Delete(std::size_t index) {
  Item& item = GetItem(index);
  const std::uint32_t spid = item.Shape().ShapeId;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  drawing_->DeleteShape(spid);
}

template <class Item>
void TDrwItems<Item>::Clear() {
  // One by one: an error of the drawing group leaves no item whose shape is
  // gone.
  while (!items_.empty()) Delete(0);
}

}  // namespace xls
