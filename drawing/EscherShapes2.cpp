/*
 * Measures, writes and copies the shapes of a sheet drawing. SaveToStream asks for the size first,
 * because container headers carry their length ahead of the data, and then writes header, common
 * atoms, anchor, client data and OBJ record in that fixed order; a size function and its matching
 * write function therefore have to change together. A split opened by WriteDrawingRecordHeader
 * stays open until WriteClientData ends it. Subclasses vary the anchor through WriteAnchor, and
 * their Assign runs the base class copy before adding their own fields.
 */
#include "drawing/EscherShapes2.h"

#include <string>

#include "biff/XLSStream2.h"
#include "drawing/EscherDrawing2.h"
#include "drawing/EscherIds.h"

namespace xls {

namespace {

// Sizes are summed in 64 bits; the OfficeArt length field has 32, so a larger size throws instead
// of being cut off.
std::uint32_t Checked32(std::uint64_t size) {
  if (size > 0xFFFFFFFFu) {
    throw Exception("Drawing of " + std::to_string(size) + " bytes is too large to write");
  }
  return static_cast<std::uint32_t>(size);
}

}  // namespace

void TShape::SetShapeType(int type) {
  shapeType_ = type;
  std::uint16_t objType = 0;
  switch (type) {
    case 1:
      objType = 2;
      break;
    case 3:
      objType = 3;
      break;
    case 13:
    case 20:
      objType = 1;
      break;
    default:
      return;
  }
  // NewShape calls this before any sub-record exists; then just shapeType_ changes, and
  // AddObjRecords supplies the object type.
  if (obj_.Count() > 0) obj_.GetRec(0).SetWord(0, objType);
}

TMSORecords& TShape::EnsureOtherRecords() {
  if (!other_) other_ = std::make_unique<TMSORecords>();
  return *other_;
}

std::uint64_t TShape::BaseSize() const {
  // The container header, FSP with its 8 data bytes and the empty ClientData make up 32 of the 40
  // bytes. The anchor is not counted here: subclasses add it, 8 header bytes plus 18 or 16 of
  // data.
  std::uint64_t size = 40 + opt_.GetDataSize();
  if (HasTextClient()) size += 8;
  if (other_) size += other_->GetDataSize();
  return size;
}

std::uint64_t TShape::GetSize() const { return BaseSize(); }

void TShape::WriteDrawingRecordHeader(TXLSStream& stream, std::uint64_t size) const {
  // The ClientTextbox header is counted in the size but written by the client.
  const std::uint64_t length = HasTextClient() ? size - 8 : size;
  if (length <= stream.MaxRecordData()) {
    stream.WriteHeader(kMsoDrawingRecord, static_cast<std::uint16_t>(length));
    return;
  }
  // A larger shape goes on in CONTINUE records, up to its CLIENTDATA.
  stream.BeginSplit(static_cast<std::int32_t>(stream.MaxRecordData()));
  stream.WriteHeader(kMsoDrawingRecord, 0);
}

void TShape::WriteCommonAtoms(TXLSStream& stream) const {
  WriteMSOHeader(stream, 2, static_cast<std::uint16_t>(shapeType_), Type(MsoType::Sp), 8);
  stream.WriteDWord(ShapeId);
  stream.WriteDWord(Flags);
  opt_.SaveToStream(stream);
  if (other_) other_->SaveToStream(stream);
}

void TShape::WriteAnchor(TXLSStream&) const {}

void TShape::WriteClientData(TXLSStream& stream) {
  WriteMSOHeader(stream, 0, 0, Type(MsoType::ClientData), 0);
  // The OBJ record and the client's records follow the piece.
  if (stream.Splitting()) stream.EndSplit();
}

namespace {

// List data runs to the end of its OBJ record: the end marker after it is
// the record's closing word only.
constexpr std::uint16_t kFtLbsData = 0x13;

bool EndClosesListData(const TBaseRecordStorage& obj, std::size_t i) {
  return obj.GetRec(i).Id == 0 && i > 0 && obj.GetRec(i - 1).Id == kFtLbsData;
}

}  // namespace

std::size_t TShape::ObjLength() const {
  std::size_t length = obj_.DataSize() + ObjTail.size();
  for (std::size_t i = 0; i < obj_.Count(); ++i) {
    // With no tail the 4-byte end marker shrinks to its closing word, so 2 bytes go. With a tail
    // WriteObjAndClient skips the marker and the tail supplies the closing bytes, so all 4 go.
    if (EndClosesListData(obj_, i)) length -= ObjTail.empty() ? 2 : 4;
  }
  return length;
}

void TShape::WriteObjAndClient(TXLSStream& stream, bool clientMayWriteObj) const {
  // A client that writes its own OBJ record replaces obj_ and ObjTail entirely. Groups pass false,
  // so their OBJ record comes from the sub-records.
  if (clientMayWriteObj && client_ && client_->WritesObjRecord()) {
    client_->SaveToStream(stream);
    return;
  }
  // The length goes out before the data, so ObjLength must count exactly what the loop below
  // writes.
  const std::size_t length = ObjLength();
  if (length > stream.MaxRecordData()) {
    throw Exception("OBJ record of shape " + std::to_string(ShapeId) + " takes " +
                    std::to_string(length) + " bytes, more than one record holds");
  }
  stream.WriteHeader(kObjRecord, static_cast<std::uint16_t>(length));
  for (std::size_t i = 0; i < obj_.Count(); ++i) {
    const TStorageRecord& r = obj_.GetRec(i);
    if (r.Id == kFtLbsData) {
      stream.WriteWord(kFtLbsData);
      stream.WriteWord(ObjListDataCb);
      if (!r.Data.empty()) stream.Write(r.Data.data(), r.Length());
    } else if (EndClosesListData(obj_, i)) {
      if (ObjTail.empty()) stream.WriteWord(0);
    } else {
      obj_.WriteRec(i, stream);
    }
  }
  if (!ObjTail.empty()) stream.Write(ObjTail.data(), static_cast<std::uint32_t>(ObjTail.size()));
  if (client_) client_->SaveToStream(stream);
}

void TShape::SaveToStream(TXLSStream& stream, bool withHeader) const {
  const std::uint64_t size = GetSize();
  if (withHeader) WriteDrawingRecordHeader(stream, size);
  // The length leaves out the container's own 8-byte header but still counts a text client's
  // ClientTextbox header, which follows later in another record.
  WriteMSOHeader(stream, kMsoContainer, 0, Type(MsoType::SpContainer), Checked32(size - 8));
  WriteCommonAtoms(stream);
  WriteAnchor(stream);
  WriteClientData(stream);
  WriteObjAndClient(stream, true);
}

void TShape::Assign(TShape& dest) const {
  // A copy must not repeat the source's id; for a copied child TShapeGroup::Assign sets a new one
  // after this call.
  dest.ShapeId = 0;
  dest.shapeType_ = shapeType_;
  dest.Flags = Flags;
  opt_.CopyTo(dest.opt_);
  if (other_) {
    dest.other_ = std::make_unique<TMSORecords>();
    other_->CopyTo(*dest.other_);
  }
  obj_.CopyTo(dest.obj_);
  dest.ObjTail = ObjTail;
  dest.ObjListDataCb = ObjListDataCb;
  if (!client_) return;
  dest.client_ = client_->NewCopy();
  // The copied text gets a text id of its own instead of sharing the source's.
  if (dest.opt_.IndexOf(kPropTextId) >= 0) dest.opt_.SetValue(kPropTextId, RandomTextId());
}

void TShapeClientAnchor::WriteAnchor(TXLSStream& stream) const {
  WriteMSOHeader(stream, 0, 0, Type(MsoType::ClientAnchor), 18);
  for (std::uint16_t v : Anchor) stream.WriteWord(v);
}

void TShapeClientAnchor::Assign(TShape& dest) const {
  TShape::Assign(dest);
  if (auto* d = dynamic_cast<TShapeClientAnchor*>(&dest)) d->Anchor = Anchor;
}

void TShapeChildAnchor::WriteAnchor(TXLSStream& stream) const {
  WriteMSOHeader(stream, 0, 0, Type(MsoType::ChildAnchor), 16);
  for (std::int32_t v : Rect) stream.WriteDWord(static_cast<std::uint32_t>(v));
}

void TShapeChildAnchor::Assign(TShape& dest) const {
  TShape::Assign(dest);
  if (auto* d = dynamic_cast<TShapeChildAnchor*>(&dest)) d->Rect = Rect;
}

void TShapeGroup::Delete(std::size_t index) {
  if (index >= children_.size())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(index));
}

void TShapeGroup::DeleteShapeById(std::uint32_t spid) {
  for (std::size_t i = 0; i < children_.size(); ++i) {
    if (children_[i]->ShapeId == spid) return Delete(i);
  }
}

void TShapeGroup::Clear() {
  // Each child group empties itself as it goes.
  children_.clear();
}

void TShapeGroup::WriteAnchor(TXLSStream& stream) const {
  // A child anchor has 16 data bytes instead of 18, which is the 2 that GetOwnSize takes off.
  if (!ChildAnchored) return TShapeClientAnchor::WriteAnchor(stream);
  WriteMSOHeader(stream, 0, 0, Type(MsoType::ChildAnchor), 16);
  for (std::int32_t v : ChildRect) stream.WriteDWord(static_cast<std::uint32_t>(v));
}

std::uint64_t TShapeGroup::GetSize() const {
  std::uint64_t size = GetOwnSize();
  for (const auto& child : children_) size += child->GetSize();
  return size;
}

void TShapeGroup::SaveToStream(TXLSStream& stream, bool withHeader) const {
  const std::uint64_t own = GetOwnSize();
  if (withHeader) WriteDrawingRecordHeader(stream, own);
  // The group container's length spans the children although they sit in MSODRAWING records of
  // their own, while the record header above covers just the group's own part. The SpContainer
  // takes 16 off that part, for its own header and the group container's.
  WriteMSOHeader(stream, kMsoContainer, 0, Type(MsoType::SpgrContainer), Checked32(GetSize() - 8));
  WriteMSOHeader(stream, kMsoContainer, 0, Type(MsoType::SpContainer), Checked32(own - 16));
  WriteMSOHeader(stream, 1, 0, Type(MsoType::Spgr), 16);
  for (std::int32_t v : GroupRect) stream.WriteDWord(static_cast<std::uint32_t>(v));
  WriteCommonAtoms(stream);
  WriteAnchor(stream);
  WriteClientData(stream);
  WriteObjAndClient(stream, false);
  for (const auto& child : children_) child->SaveToStream(stream, true);
}

void TShapeGroup::Assign(TShape& dest) const {
  TShapeClientAnchor::Assign(dest);
  auto* group = dynamic_cast<TShapeGroup*>(&dest);
  if (group == nullptr) return;
  group->GroupRect = GroupRect;
  group->ChildAnchored = ChildAnchored;
  group->ChildRect = ChildRect;
  TEscherDrawing* drawing = group->drawing_ != nullptr ? group->drawing_ : drawing_;
  for (const auto& child : children_) {
    std::unique_ptr<TShape> copy;
    // A group is also a TShapeClientAnchor, so it has to be tested first, or it would be refused
    // as a client-anchored child.
    if (dynamic_cast<const TShapeGroup*>(child.get()) != nullptr) {
      copy = std::make_unique<TShapeGroup>(drawing);
    } else if (dynamic_cast<const TShapeClientAnchor*>(child.get()) != nullptr) {
      throw Exception("ClientAnchor in ShapeGroup");
    } else if (dynamic_cast<const TShapeChildAnchor*>(child.get()) != nullptr) {
      copy = std::make_unique<TShapeChildAnchor>();
    } else {
      throw Exception("Dont know how to Copy this shape");
    }
    // Assign resets the id to 0, so the new id is set after it; a nested group's children take
    // their ids before the group does. The copy joins the group last, so an error drops this child
    // and leaves its finished siblings in place.
    child->Assign(*copy);
    if (drawing != nullptr) copy->ShapeId = drawing->NextShapeId();
    group->AddShape(std::move(copy));
  }
}

}  // namespace xls
