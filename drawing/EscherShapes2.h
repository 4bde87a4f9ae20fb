// The shapes of a sheet drawing: TShape and its client-anchored,
// child-anchored and group forms, each measuring, writing and copying itself.
//
// A shape owns its property table, its OBJ sub-records (in file order, each
// entry with the sub-record type as id; the first is ftCmo, whose data words
// are the object type and the object id), the OfficeArt records it does not
// interpret (none until the first) and its client. A group owns its children
// and refers to the drawing it belongs to, which must outlive it. Whatever a
// shape read from a file holds stays as read unless a setter changes it.
//
// Layout of a shape's records (SaveToStream): an SpContainer holding FSP,
// FOPT, the other records, the anchor and an empty ClientData; then the OBJ
// record and the client's records. A text client's ClientTextbox header is
// counted in the SpContainer but written by the client in its own MSODRAWING
// record. A group writes its own records, then each child in an MSODRAWING
// record of its own. A shape larger than one record goes on in CONTINUE
// records up to its ClientData.
//
// Errors: xls::Exception with "Can not assign this interface", "ClientAnchor
// in ShapeGroup", "Dont know how to Copy this shape", and a clear text for an
// OBJ record too large for one record. A copy that fails keeps what was
// copied before the error.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "biff/RecordStorage2.h"
#include "drawing/EscherClient2.h"
#include "drawing/EscherOpt2.h"
#include "drawing/EscherRecords2.h"

namespace xls {

class TEscherDrawing;
class TXLSStream;

class TShape {
 public:
  TShape() = default;
  virtual ~TShape() = default;
  TShape(const TShape&) = delete;
  TShape& operator=(const TShape&) = delete;

  std::uint32_t ShapeId = 0;
  std::uint32_t Flags = 0;
  int ShapeType() const { return shapeType_; }
  // For the basic shapes also sets the object type of the first OBJ
  // sub-record: 1 (rectangle) gives 2, 3 (ellipse) 3, 13 and 20 (arrow,
  // line) 1.
  void SetShapeType(int type);

  TOPT& Opt() { return opt_; }
  const TOPT& Opt() const { return opt_; }
  // The OfficeArt records the shape does not interpret; null until the first.
  TMSORecords* OtherRecords() { return other_.get(); }
  const TMSORecords* OtherRecords() const { return other_.get(); }
  TMSORecords& EnsureOtherRecords();
  TBaseRecordStorage& ObjRecords() { return obj_; }
  const TBaseRecordStorage& ObjRecords() const { return obj_; }
  TShapeOutsideMso* Client() const { return client_.get(); }
  void SetClient(std::unique_ptr<TShapeOutsideMso> client) { client_ = std::move(client); }
  bool HasTextClient() const { return client_ != nullptr && client_->IsTextClient(); }
  // Bytes of the OBJ record after its end marker, written back as read;
  // after list data, the two bytes that close the record.
  std::vector<std::uint8_t> ObjTail;
  // The size field of the list data sub-record, which sizes nothing.
  std::uint16_t ObjListDataCb = 0x1FDE;

  // The bytes of the shape's SpContainer, its header included.
  virtual std::uint64_t GetSize() const;
  // Writes the shape; with `withHeader` it starts an MSODRAWING record of
  // its own (the first shape of a drawing goes into the drawing's first).
  virtual void SaveToStream(TXLSStream& stream, bool withHeader) const;
  // Copies this shape into `dest` (which gets shape id 0).
  virtual void Assign(TShape& dest) const;

 protected:
  // 40 + properties + other records (+ 8 for a text client's ClientTextbox).
  std::uint64_t BaseSize() const;
  // The MSODRAWING header of a piece of `size` OfficeArt bytes.
  void WriteDrawingRecordHeader(TXLSStream& stream, std::uint64_t size) const;
  // FSP, FOPT, the other records.
  void WriteCommonAtoms(TXLSStream& stream) const;
  virtual void WriteAnchor(TXLSStream& stream) const;
  static void WriteClientData(TXLSStream& stream);
  // The OBJ record from the sub-records, unless the client writes it; then
  // the client.
  void WriteObjAndClient(TXLSStream& stream, bool clientMayWriteObj) const;
  // The OBJ record's data as the shape writes it.
  std::size_t ObjLength() const;

 private:
  int shapeType_ = 0;
  TOPT opt_;
  std::unique_ptr<TMSORecords> other_;
  TBaseRecordStorage obj_;
  std::unique_ptr<TShapeOutsideMso> client_;
};

// A shape placed on the sheet grid by its 18-byte client anchor.
class TShapeClientAnchor : public TShape {
 public:
  // Flags, first column, its offset (1/1024 of the width), first row, its
  // offset (1/256 of the height), last column, offset, last row, offset.
  std::array<std::uint16_t, 9> Anchor{};

  bool GetFlipH() const { return (Flags & 0x40) != 0; }
  bool GetFlipV() const { return (Flags & 0x80) != 0; }
  void SetFlipH(bool on) { Flags = on ? Flags | 0x40u : Flags & ~0x40u; }
  void SetFlipV(bool on) { Flags = on ? Flags | 0x80u : Flags & ~0x80u; }

  std::uint64_t GetSize() const override { return BaseSize() + 26; }
  void Assign(TShape& dest) const override;

 protected:
  void WriteAnchor(TXLSStream& stream) const override;
};

// A shape inside a group, placed by a rectangle in the group's coordinates.
class TShapeChildAnchor : public TShape {
 public:
  std::array<std::int32_t, 4> Rect{};  // left, top, right, bottom

  std::uint64_t GetSize() const override { return BaseSize() + 24; }
  void Assign(TShape& dest) const override;

 protected:
  void WriteAnchor(TXLSStream& stream) const override;
};

// A group of shapes; the root of every drawing is one.
class TShapeGroup : public TShapeClientAnchor {
 public:
  explicit TShapeGroup(TEscherDrawing* drawing) : drawing_(drawing) {}
  ~TShapeGroup() override { Clear(); }

  TEscherDrawing* Drawing() const { return drawing_; }
  std::array<std::int32_t, 4> GroupRect{};  // the FSPGR rectangle
  // A group inside a group is placed by a child anchor instead.
  bool ChildAnchored = false;
  std::array<std::int32_t, 4> ChildRect{};  // left, top, right, bottom

  void AddShape(std::unique_ptr<TShape> shape) { children_.push_back(std::move(shape)); }
  std::size_t GetCount() const { return children_.size(); }
  TShape& GetShape(std::size_t index) const { return *children_.at(index); }
  void Delete(std::size_t index);
  // The first direct child with this id; nothing when none has it.
  void DeleteShapeById(std::uint32_t spid);
  // Frees every child, a child group's own children first.
  void Clear();

  // The group's own records, without its children.
  std::uint64_t GetOwnSize() const {
    return TShapeClientAnchor::GetSize() + 32 - (ChildAnchored ? 2 : 0);
  }
  std::uint64_t GetSize() const override;
  void SaveToStream(TXLSStream& stream, bool withHeader) const override;
  // The children get new shape ids from the destination group's drawing (or
  // this one's when it has none).
  void Assign(TShape& dest) const override;

 protected:
  void WriteAnchor(TXLSStream& stream) const override;

 private:
  TEscherDrawing* drawing_;
  std::vector<std::unique_ptr<TShape>> children_;
};

}  // namespace xls
