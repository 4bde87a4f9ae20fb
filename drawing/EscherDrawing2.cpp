/*
 * Converts between a tree of shapes held in memory and the OfficeArt records of a drawing in the
 * workbook stream, and keeps the counters that shape and object ids come from. Reading goes from
 * the drawing header to the shapes, recursing into groups, then to the trailing records; bytes
 * left in the enclosing containers are counted down on the way. At CLIENTDATA it leaves the
 * OfficeArt bytes for the plain stream, where the OBJ record and the client's records lie. Writing
 * needs the sizes of the whole tree first, because the containers' lengths precede their contents.
 * Counters noted at the end of a read decide later whether the old FDG values are still good.
 */
#include "drawing/EscherDrawing2.h"

#include <cstdio>

#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/XLSStream2.h"
#include "drawing/EscherBytes2.h"
#include "drawing/EscherGroup2.h"
#include "drawing/EscherIds.h"
#include "drawing/ShapeClients2.h"

namespace xls {

namespace {

// OBJ sub-record types the drawing reads.
constexpr std::uint16_t kFtEnd = 0x00;
// The length field of this sub-record is kept but not used to find its end; see ReadObjRecord.
constexpr std::uint16_t kFtLbsData = 0x13;
constexpr std::uint16_t kFtCmo = 0x15;

// ftCmo object types that choose a shape's client.
constexpr int kObjChart = 5;
constexpr int kObjText = 6;
constexpr int kObjButton = 7;
constexpr int kObjListBox = 18;
constexpr int kObjComboBox = 20;
constexpr int kObjNote = 25;

// At least two hex digits: 0x9 gives "09", 0xF00A gives "F00A".
std::string Hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%.2X", v);
  return b;
}

void ExpectType(const TMsoHeader& h, MsoType type, const char* name) {
  if (h.RecType != Type(type)) throw Exception(std::string("Expected record missing: ") + name);
}

// Visits a group before its children and does not visit the group passed in. The group is const
// but f gets a mutable shape, so callers may change shapes while they walk.
template <typename F>
void ForEachShape(const TShapeGroup& group, F&& f) {
  for (std::size_t i = 0; i < group.GetCount(); ++i) {
    TShape& s = group.GetShape(i);
    f(s);
    if (auto* g = dynamic_cast<TShapeGroup*>(&s)) ForEachShape(*g, f);
  }
}

// The first piece of a drawing as written: DgContainer and FDG headers and
// data, the root's SpgrContainer and SpContainer headers, FSPGR and FSP.
constexpr std::uint64_t kDrawingHeaderSize = 80;

// Starts an MSODRAWING record for a piece of `length` bytes. If the piece exceeds one record,
// splitting is turned on before the header is written, and the header gets length 0 in place of
// the real one. Whoever writes the last byte of the piece must then end the split.
void BeginPiece(TXLSStream& stream, std::uint64_t length) {
  if (length > stream.MaxRecordData()) {
    if (length > 0xFFFFFFFFu)
      throw Exception("Drawing piece of " + std::to_string(length) +
                      " bytes is too large to write");
    stream.BeginSplit(static_cast<std::int32_t>(stream.MaxRecordData()));
    stream.WriteHeader(kMsoDrawingRecord, 0);
  } else {
    stream.WriteHeader(kMsoDrawingRecord, static_cast<std::uint16_t>(length));
  }
}

}  // namespace

// An id of 0 means there is no cluster to give up, which is how Clear and AbandonRead keep the
// destructor from releasing one.
TEscherDrawing::~TEscherDrawing() {
  if (group_ != nullptr && drawingId_ != 0) group_->ReleaseDrawing(drawingId_);
}

std::size_t TEscherDrawing::TotalShapeCount() const {
  std::size_t n = 0;
  ForEachShape(root_, [&n](TShape&) { ++n; });
  return n;
}

// The block's end is exclusive: a first id of 1024 with a block of 1024 gives 2048, so 2047 is the
// last id handed out from it.
void TEscherDrawing::SetCluster(std::uint16_t drawingId, std::uint32_t firstShapeId) {
  drawingId_ = drawingId;
  spidCur_ = firstShapeId;
  blockEnd_ = static_cast<std::uint64_t>(firstShapeId) + kShapeIdBlock;
}

// With no known block end, the end is spidCur_ rounded up to a multiple of the block size: 1030
// gives (1030 + 1023) / 1024 * 1024 = 2048. A spidCur_ of exactly 2048 also gives 2048, which
// counts as used up, so a further cluster is fetched and no id is taken from a block that may
// belong to another drawing. Without a group or a drawing id the counter simply runs on.
std::uint32_t TEscherDrawing::NextShapeId() {
  if (group_ != nullptr && drawingId_ != 0) {
    const std::uint64_t end = blockEnd_ != 0
                                  ? blockEnd_
                                  : (static_cast<std::uint64_t>(spidCur_) + kShapeIdBlock - 1) /
                                        kShapeIdBlock * kShapeIdBlock;
    if (spidCur_ >= end) {
      const std::uint32_t first = group_->ExtendDrawing(*this);
      spidCur_ = first;
      blockEnd_ = static_cast<std::uint64_t>(first) + kShapeIdBlock;
    }
  }
  return spidCur_++;
}

// Lower ids are ignored, so the counter never moves back here. 0xFFFFFFFF is ignored because
// adding one would wrap to 0. The block end is forgotten because the id may lie in another block;
// NextShapeId then derives it from the new counter.
void TEscherDrawing::UseShapeId(std::uint32_t spid) {
  if (spid == 0xFFFFFFFFu || spid < spidCur_) return;
  spidCur_ = spid + 1;
  blockEnd_ = 0;
}

// The shape and object id counters keep their values here, unlike in AbandonRead.
void TEscherDrawing::Clear() {
  root_.Clear();
  trailing_.reset();
  regroup_.clear();
  loaded_ = false;
  KeptAsRead = false;
  if (group_ != nullptr && drawingId_ != 0) {
    const std::uint16_t id = drawingId_;
    // Zeroed before the call, so that if DeleteDrawing throws, the destructor does not release the
    // same cluster again.
    drawingId_ = 0;
    group_->DeleteDrawing(id);
  }
}

// Setting the id to 0 also cuts the drawing off from the group for later: neither the destructor
// nor NextShapeId will call it.
void TEscherDrawing::AbandonRead() {
  drawingId_ = 0;
  root_.Clear();
  trailing_.reset();
  regroup_.clear();
  loaded_ = false;
  spidCur_ = 0;
  blockEnd_ = 0;
  highestObjId_ = 0;
}

// --- Reading ------------------------------------------------------------------

void TEscherDrawing::LoadFromStream(TXLSStream& stream, std::uint16_t length) {
  // One byte reader serves the header and the shapes, and it may go on in MSODRAWING and CONTINUE
  // records alike, since a shape's data can cross either boundary.
  TEscherBytes bytes(stream, length, {kMsoDrawingRecord, Id(RecordId::Continue)});
  ExpectType(bytes.Header(), MsoType::DgContainer, "DGCONTAINER");
  highestObjId_ = 0;
  shapeNumber_ = 0;
  loaded_ = true;
  try {
    const std::int64_t shapes = ReadDrawingHeader(bytes);
    ReadShapes(bytes, stream, root_, shapes, 0);
    ReadTrailing(bytes, stream);
  } catch (const Exception& e) {
    throw Exception("Error on reading shape #" + std::to_string(shapeNumber_) + "\r" + e.what());
  }
  // This count and spidAfterRead_ are what WriteDrawingHeader compares with: a deleted shape
  // changes the count, and a newly issued id moves spidCur_ past the noted value. The latter must
  // be noted after the FDG's last id has been applied, or an unchanged drawing would look changed.
  shapesRead_ = TotalShapeCount();
  // Files store the last id handed out there; new ids go on after both.
  UseShapeId(fdgLastId_);
  spidAfterRead_ = spidCur_;
}

// Reads up to the end of the root's own SpContainer and returns how many bytes of child shapes
// remain in the root's SpgrContainer. The drawing is registered with the group here, before its
// shapes are read.
std::int64_t TEscherDrawing::ReadDrawingHeader(TEscherBytes& bytes) {
  TMsoHeader h = bytes.Header();
  ExpectType(h, MsoType::Dg, "DG");
  if (h.Length != 8) throw Exception("DG atom of " + std::to_string(h.Length) + " bytes");
  fdgCount_ = bytes.U32();
  fdgLastId_ = bytes.U32();
  drawingId_ = h.Instance;
  if (group_ != nullptr) group_->RegisterDrawing(*this, fdgLastId_);

  h = bytes.Header();
  regroup_.clear();
  // The regroup atom is optional. If it is present, its ids are taken, four bytes each (12 bytes
  // give 3), and the next header is fetched, so that h is the SpgrContainer's header on both
  // paths.
  if (h.RecType == Type(MsoType::RegroupItems)) {
    if (h.Length % 4 != 0 || h.Length > bytes.Left())
      throw Exception("Regroup items of " + std::to_string(h.Length) + " bytes");
    regroupInstance_ = h.Instance;
    for (std::uint32_t i = 0; i < h.Length / 4; ++i) regroup_.push_back(bytes.U32());
    h = bytes.Header();
  }
  ExpectType(h, MsoType::SpgrContainer, "SPGRCONTAINER");
  const std::int64_t g = h.Length;
  h = bytes.Header();
  ExpectType(h, MsoType::SpContainer, "SPCONTAINER");
  const std::int64_t s = h.Length;
  h = bytes.Header();
  ExpectType(h, MsoType::Spgr, "SPGR");
  if (h.Length != 16) throw Exception("SPGR atom of " + std::to_string(h.Length) + " bytes");
  for (std::int32_t& v : root_.GroupRect) v = bytes.I32();
  h = bytes.Header();
  ExpectType(h, MsoType::Sp, "SP");
  if (h.Length != 8) throw Exception("SP atom of " + std::to_string(h.Length) + " bytes");
  root_.ShapeId = bytes.U32();
  root_.Flags = bytes.U32();
  root_.SetShapeType(h.Instance);
  if ((root_.Flags & kSpPatriarch) == 0) throw Exception("SP is not root");
  UseShapeId(root_.ShapeId);
  // Records of the root beyond FSPGR and FSP stay with it.
  for (std::int64_t rest = s - 40; rest > 0;) {
    const TMsoHeader a = bytes.Header();
    if (a.Length > static_cast<std::uint64_t>(rest - 8))
      throw Exception("Error while reading Shape. Length <> 0");
    root_.EnsureOtherRecords().AddRecord(a, bytes.Take(a.Length));
    rest -= 8 + static_cast<std::int64_t>(a.Length);
  }
  // The 40 bytes are the FSPGR (8 + 16) and the FSP (8 + 8) with their headers; a smaller
  // container could not have held what was just read.
  if (s < 40) throw Exception("Error while reading Shape. Length <> 0");
  // The group's length covers the root's SpContainer with its 8-byte header, then the children: g
  // = 148 and s = 40 leave 100 bytes of shapes.
  return g - s - 8;
}

// Reads sibling shapes until `length`, the bytes left in the parent container, is used up. Each
// turn reads one SpContainer, which for a group is the first item of its SpgrContainer, and then
// recurses for the group's children. The depth limit bounds that recursion, so a file cannot nest
// groups until the call stack runs out.
void TEscherDrawing::ReadShapes(TEscherBytes& bytes, TXLSStream& stream, TShapeGroup& parent,
                                std::int64_t length, int depth) {
  if (depth > static_cast<int>(kMaxShapeNesting))
    throw Exception("Groups nested deeper than " + std::to_string(kMaxShapeNesting));
  while (length > 0) {
    ++shapeNumber_;
    TMsoHeader h = bytes.Header();
    bool isGroup = false;
    std::int64_t childBytes = 0;
    if (h.RecType == Type(MsoType::SpgrContainer)) {
      isGroup = true;
      const std::int64_t g = h.Length;
      h = bytes.Header();
      // What the group container holds after the group's own SpContainer. With g = 300 and an own
      // container of 92 bytes, 300 - (92 + 8) = 200 bytes are children.
      childBytes = g - (static_cast<std::int64_t>(h.Length) + 8);
      if (childBytes < 0) throw Exception("Error while reading Shape. Group Length <> 0");
    }
    ExpectType(h, MsoType::SpContainer, "SPCONTAINER");
    std::int64_t rest = h.Length;
    length -= rest + 8;

    std::unique_ptr<TShape> shape;
    TShapeGroup* group = nullptr;
    // The SPGR comes before the SP that decides the shape's class, so its rectangle waits here
    // until the group object exists.
    std::array<std::int32_t, 4> spgr{};
    bool anchored = false, hasOpt = false, hasClientData = false;
    // The object is created only at the SP, so an atom that needs it earlier is an error, not a
    // null access.
    auto need = [&shape](const std::string& atom) -> TShape& {
      if (!shape) throw Exception(atom + " before the shape's SP");
      return *shape;
    };
    while (rest > 0) {
      const TMsoHeader a = bytes.Header();
      // The comparison is signed, so fewer than 8 bytes left also fails here, and rest cannot
      // become negative below.
      if (static_cast<std::int64_t>(a.Length) > rest - 8)
        throw Exception("Atom " + Hex2(a.RecType) + " of " + std::to_string(a.Length) +
                        " bytes runs past its shape");
      rest -= 8 + static_cast<std::int64_t>(a.Length);
      switch (static_cast<MsoType>(a.RecType)) {
        case MsoType::Spgr:
          if (a.Length != 16)
            throw Exception("SPGR atom of " + std::to_string(a.Length) + " bytes");
          for (std::int32_t& v : spgr) v = bytes.I32();
          break;
        case MsoType::Sp: {
          if (shape) throw Exception("A second SP in one shape");
          if (a.Length != 8) throw Exception("SP atom of " + std::to_string(a.Length) + " bytes");
          const std::uint32_t id = bytes.U32();
          const std::uint32_t flags = bytes.U32();
          // The group flag is tested first: a nested group that also carries the child flag must
          // still become a group, and its child anchor is stored in ChildRect.
          if (flags & kSpGroup) {
            auto g = std::make_unique<TShapeGroup>(this);
            g->GroupRect = spgr;
            group = g.get();
            shape = std::move(g);
          } else if (flags & kSpChild) {
            shape = std::make_unique<TShapeChildAnchor>();
          } else {
            shape = std::make_unique<TShapeClientAnchor>();
          }
          shape->ShapeId = id;
          shape->Flags = flags;
          shape->SetShapeType(a.Instance);
          // Keeps ids issued later above those in the file.
          UseShapeId(id);
          break;
        }
        case MsoType::Opt:
          if (hasOpt) throw Exception("A second OPT in one shape");
          need("OPT").Opt().LoadFromStream(bytes, a.Length, a.Instance);
          hasOpt = true;
          break;
        case MsoType::ChildAnchor: {
          TShape& s = need("CHILDANCHOR");
          auto* child = dynamic_cast<TShapeChildAnchor*>(&s);
          // Accepted for child shapes and for groups. The shared anchored flag refuses a second
          // anchor of either kind.
          if ((child == nullptr && group == nullptr) || anchored)
            throw Exception("CHILDANCHOR when shape not is ChildAnchor");
          if (a.Length != 16)
            throw Exception("CHILDANCHOR atom of " + std::to_string(a.Length) + " bytes");
          std::array<std::int32_t, 4> rect{};
          for (std::int32_t& v : rect) v = bytes.I32();
          if (child != nullptr) {
            child->Rect = rect;
          } else {
            group->ChildAnchored = true;
            group->ChildRect = rect;
          }
          anchored = true;
          break;
        }
        case MsoType::ClientAnchor: {
          auto* client = dynamic_cast<TShapeClientAnchor*>(&need("CLIENTANCHOR"));
          if (client == nullptr || anchored)
            throw Exception("CLIENTANCHOR when shape not is ClientAnchor");
          if (a.Length != 18)
            throw Exception("CLIENTANCHOR atom of " + std::to_string(a.Length) + " bytes");
          for (std::uint16_t& v : client->Anchor) v = bytes.U16();
          anchored = true;
          break;
        }
        case MsoType::ClientData:
          // The atom is empty; it marks the place where the OBJ record interrupts the drawing
          // data. rest goes by reference because a text client uses up 8 more bytes of this
          // shape's container.
          if (a.Length != 0) throw Exception("Size of CLIENTDATA > 0");
          if (!anchored || !hasOpt)
            throw Exception("CLIENTDATA of a shape without its OPT or anchor");
          hasClientData = true;
          ReadObjAndClient(bytes, stream, need("CLIENTDATA"), rest);
          break;
        default:
          need("Atom " + Hex2(a.RecType)).EnsureOtherRecords().AddRecord(a, bytes.Take(a.Length));
          break;
      }
    }
    if (!shape) throw Exception("Shape without SP");
    if (rest != 0) throw Exception("Error while reading Shape. Length <> 0");
    if (!hasClientData) throw Exception("Shape without CLIENTDATA");
    TShape& added = *shape;
    // Only ownership moves, not the object, so `added` and `group` stay valid. Adding the shape
    // before its children are read means that shapes already read remain in the tree if a later
    // one fails.
    parent.AddShape(std::move(shape));
    if (OnShapeRead) OnShapeRead(*this, added);
    if (isGroup) {
      if (group == nullptr) throw Exception("Group container around a shape that is no group");
      // Completes the parent's count: in the example above, 92 + 8 were taken off earlier and 200
      // + 8 are now, together the 300 bytes of the container and its 8-byte header.
      length -= childBytes + 8;
      ReadShapes(bytes, stream, *group, childBytes, depth + 1);
    }
  }
  // A negative remainder means the last shape claimed more bytes than its parent container had.
  if (length < 0) throw Exception("Error while reading Shape. Group Length <> 0");
}

void TEscherDrawing::ReadObjAndClient(TEscherBytes& bytes, TXLSStream& stream, TShape& shape,
                                      std::int64_t& rest) {
  // The OBJ record is read straight from the stream, so no drawing bytes may be left pending in
  // the current record.
  if (!bytes.PieceDone()) throw Exception("Drawing data between CLIENTDATA and its OBJ record");
  ReadObjRecord(stream, shape);
  const TBaseRecordStorage& obj = shape.ObjRecords();
  // The object type counts only if ftCmo is the first sub-record; otherwise -1 leads to the
  // default case. Word takes a byte offset: type at 0, object id at 2, options at 4.
  const bool hasCmo = obj.Count() > 0 && obj.GetRec(0).Id == kFtCmo;
  const int type = hasCmo ? obj.GetRec(0).Word(0) : -1;
  // A ClientTextbox header, the text's, is all that may still follow.
  const bool textFollows = rest == static_cast<std::int64_t>(TMsoHeader::kSize);

  std::unique_ptr<TShapeOutsideMso> client;
  bool text = false;
  switch (type) {
    case kObjChart:
      // A chart can hold a drawing of its own, so it is given a level one deeper than this
      // drawing's.
      client = std::make_unique<TShapeOutsideMsoChart>(fonts_, group_, nestLevel_ + 1);
      break;
    case kObjText:
      // A text box without text has no ClientTextbox, and nothing follows.
      if (!textFollows) break;
      client = std::make_unique<TShapeOutsideMsoBaseText>();
      text = true;
      break;
    case kObjButton: {
      // A button without caption may have no ClientTextbox, and then no
      // text records follow its OBJ.
      auto button = std::make_unique<TShapeControlButton>(this);
      if (!textFollows) button->SetWithoutText();
      client = std::move(button);
      text = textFollows;
      break;
    }
    case kObjListBox:
      client = std::make_unique<TShapeControlListBox>();
      break;
    case kObjComboBox:
      client = std::make_unique<TShapeControlComboBox>();
      break;
    case kObjNote:
      client = std::make_unique<TShapeOutsideMsoNote>();
      // Set even when no text header follows, so that a note without one fails the check below.
      text = true;
      break;
    default:
      if (textFollows) {
        client = std::make_unique<TShapeOutsideMsoBaseText>();
        text = true;
      }
      break;
  }
  // Catches a note with rest = 0, and a chart, list box or combo box with rest = 8. The other
  // cases set text to agree with textFollows.
  if (text != textFollows) {
    throw Exception(text ? "Text shape of object type " + std::to_string(type) +
                               " without its CLIENTTEXTBOX"
                         : "CLIENTTEXTBOX after a shape of object type " + std::to_string(type));
  }
  if (!client) return;
  if (hasCmo) {
    client->ObjId = obj.GetRec(0).Word(2);
    client->Options = obj.GetRec(0).Word(4);
  }
  // The client sees the OBJ sub-records before it reads its own records from the stream.
  client->ParseObjData(obj);
  client->LoadFromStream(stream);
  // The client has read the ClientTextbox header in its own MSODRAWING record. Without this
  // deduction ReadShapes would look for another atom in the shape.
  if (text) rest -= TMsoHeader::kSize;
  shape.SetClient(std::move(client));
}

// Splits the OBJ record into sub-records, each a 2-byte type, a 2-byte length and the data. What
// is not a sub-record is kept in ObjTail. Earlier OBJ contents of the shape are dropped first.
void TEscherDrawing::ReadObjRecord(TXLSStream& stream, TShape& shape) {
  TRecordHeader h;
  if (stream.ReadHeader(h) < 4 || h.Id != kObjRecord)
    throw Exception("Expected record missing: OBJ");
  if (h.Length > stream.MaxRecordData()) throw Exception("OBJ record longer than one record holds");
  std::vector<std::uint8_t> data(h.Length);
  stream.ReadData(h, data.data(), h.Length);
  TBaseRecordStorage& obj = shape.ObjRecords();
  obj.Clear();
  shape.ObjTail.clear();
  const std::size_t end = data.size();
  std::size_t pos = 0;
  // pos never passes end, since each length is checked before it is added, so the unsigned
  // difference cannot wrap.
  while (end - pos >= 4) {
    const std::uint16_t ft = Le16(data.data() + pos);
    const std::uint16_t cb = Le16(data.data() + pos + 2);
    pos += 4;
    if (ft == kFtLbsData) {
      // The list data runs to the record's end, less the first half of ftEnd.
      if (end - pos < 2) throw Exception("OBJ list data runs past its record");
      // With 30 bytes left after the type and length, 28 become list data and the last 2 go to
      // ObjTail. The end marker is added by hand because the loop stops here and will not meet it.
      obj.AddRec(ft, data.data() + pos, end - pos - 2);
      obj.AddRec(kFtEnd, nullptr, 0);
      // The length field as stored; it is not used to measure the data, so it is kept separately.
      shape.ObjListDataCb = cb;
      shape.ObjTail.assign(data.end() - 2, data.end());
      pos = end;
      break;
    }
    if (ft != kFtEnd && (ft < 4 || ft > 0x15)) throw Exception("Unknown OBJ record " + Hex2(ft));
    if (ft == kFtEnd) {
      obj.AddRec(kFtEnd, nullptr, 0);
      // Bytes after the end marker (padding) go back as read.
      shape.ObjTail.assign(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
      pos = end;
      break;
    }
    if (cb > end - pos)
      throw Exception("OBJ sub-record " + Hex2(ft) + " of " + std::to_string(cb) +
                      " bytes runs past its record");
    obj.AddRec(ft, data.data() + pos, cb);
    // The object id is the second word, so at least 4 bytes are needed. Keeping the maximum makes
    // NextObjectId go on above the ids read.
    if (ft == kFtCmo && cb >= 4)
      highestObjId_ = std::max<std::uint32_t>(highestObjId_, Le16(data.data() + pos + 2));
    pos += cb;
  }
  // Reached with bytes left only if there was no end marker and fewer than 4 bytes remained.
  if (pos < end) shape.ObjTail.assign(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end());
}

// The trailing record is optional: a next record of another type is left in the stream for the
// caller.
void TEscherDrawing::ReadTrailing(TEscherBytes& bytes, TXLSStream& stream) {
  if (!bytes.PieceDone()) throw Exception("Drawing data after the last shape in its record");
  if (stream.PeekRecId() != kMsoDrawingRecord) return;
  TRecordHeader h;
  stream.ReadHeader(h);
  trailing_ = std::make_unique<TMSORecords>();
  // Only CONTINUE records may extend this piece; a further MSODRAWING is not taken as part of it.
  TEscherBytes rec(stream, h.Length, {Id(RecordId::Continue)});
  for (std::int64_t rest = h.Length; rest > 0;) {
    const TMsoHeader a = rec.Header();
    // A container is stored as a bare header and its contents follow as items of the same flat
    // list, so only 8 bytes come off. A container around one 24-byte atom goes 40, 32, 0.
    if (a.IsContainer()) {
      trailing_->AddHeader(a);
      rest -= 8;
      continue;
    }
    if (static_cast<std::int64_t>(a.Length) > rest - 8)
      throw Exception("Atom " + Hex2(a.RecType) + " of " + std::to_string(a.Length) +
                      " bytes runs past its record");
    trailing_->AddRecord(a, rec.Take(a.Length));
    rest -= 8 + static_cast<std::int64_t>(a.Length);
  }
  rec.FinishPiece();
}

// --- Notes and pictures -------------------------------------------------------

void TEscherDrawing::SetNoteData(std::uint16_t col, std::uint16_t row, std::uint16_t options,
                                 std::uint16_t objId, std::u16string author) {
  // Matches the object id in the shape's own ftCmo, not the client's copy. Only the root's direct
  // children are searched, so a note inside a group is not found. The author is moved only once a
  // match is certain.
  for (std::size_t i = 0; i < root_.GetCount(); ++i) {
    TShape& s = root_.GetShape(i);
    auto* note = dynamic_cast<TShapeOutsideMsoNote*>(s.Client());
    if (note == nullptr || s.ObjRecords().Count() == 0 || s.ObjRecords().GetRec(0).Word(2) != objId)
      continue;
    note->Col = col;
    note->Row = row;
    note->NoteOptions = options;
    note->Author = std::move(author);
    // Makes WriteNotes write a NOTE record for this shape.
    note->HasNoteRecord = true;
    return;
  }
  throw Exception("Can not find shape for note #" + std::to_string(objId));
}

// Blip ids count from 1 and the entries of fileIds from 0. With fileIds {0, 2}, id 3 looks for 2,
// finds it at index 1 and becomes 2, while id 1 stays as it is. Run it once per read: a second
// pass would take the new ids for file positions, and here id 2 would look for 1 and throw.
void TEscherDrawing::RemapBlipIds(const std::vector<std::int32_t>& fileIds) {
  ForEachShape(root_, [&fileIds](TShape& s) {
    if (dynamic_cast<TShapeGroup*>(&s) != nullptr) return;
    const std::int64_t b = s.Opt().GetBlipId();
    if (b <= 0) return;
    std::int64_t p = -1;
    for (std::size_t i = 0; i < fileIds.size(); ++i) {
      if (fileIds[i] == b - 1) {
        p = static_cast<std::int64_t>(i);
        break;
      }
    }
    if (p < 0) throw Exception("Can not find Blip Id #" + std::to_string(b));
    if (p + 1 != b) s.Opt().SetBlipId(static_cast<std::uint32_t>(p + 1));
  });
}

// Only raises a reference count of 0 to 1, so repeated calls or several shapes showing one picture
// do not add up.
void TEscherDrawing::MarkUsedPictures() {
  if (group_ == nullptr) return;
  ForEachShape(root_, [this](TShape& s) {
    if (dynamic_cast<TShapeGroup*>(&s) != nullptr || s.ShapeType() != 75) return;
    const std::int64_t p = s.Opt().GetValue(kPropPib);
    // The reference counts from 1, so a value equal to the count is the last picture; the test
    // must come before GetItem(p - 1).
    if (p > static_cast<std::int64_t>(group_->Count()))
      throw Exception("Unassigned picture in file.");
    if (p > 0) {
      TMSOPicture& picture = group_->GetItem(static_cast<std::size_t>(p - 1));
      if (picture.RefCount == 0) picture.RefCount = 1;
    }
  });
}

// --- Writing ------------------------------------------------------------------

void TEscherDrawing::WriteDrawingHeader(TXLSStream& stream) const {
  // The lengths are worked out before the first byte goes out. Take shapes of 100 and 120 bytes,
  // the first with text, and nothing optional: the first piece is 80 + 100 - 8 = 172, the
  // DgContainer holds 80 + 220 - 8 = 292, and the SpgrContainer 48 + 220 = 268.
  std::uint64_t shapes = 0;
  for (std::size_t i = 0; i < root_.GetCount(); ++i) shapes += root_.GetShape(i).GetSize();
  const std::uint64_t regroup = regroup_.empty() ? 0 : 8 + 4 * regroup_.size();
  const std::uint64_t rootOthers = root_.OtherRecords() ? root_.OtherRecords()->GetDataSize() : 0;
  const std::uint64_t trailing = trailing_ ? trailing_->GetDataSize() : 0;
  const std::uint64_t head = kDrawingHeaderSize + regroup + rootOthers;

  std::uint64_t first = head;
  if (root_.GetCount() > 0) {
    const TShape& s = root_.GetShape(0);
    const auto* g = dynamic_cast<const TShapeGroup*>(&s);
    // For a group only its own part belongs to the first piece, since its children get records of
    // their own.
    first += g != nullptr ? g->GetOwnSize() : s.GetSize();
    // The ClientTextbox header goes into a separate record after the OBJ, so it is not part of
    // this piece, though the container lengths still include it.
    if (s.HasTextClient()) first -= 8;
  }
  // The 8 taken off are the DgContainer's own header, which its length does not count.
  const std::uint64_t dgLength = head + shapes - 8 + trailing;
  if (dgLength > 0xFFFFFFFFu)
    throw Exception("Drawing of " + std::to_string(dgLength) + " bytes is too large to write");

  // The FDG as read while the shapes are those read; counted anew after.
  const bool asRead = loaded_ && spidCur_ == spidAfterRead_ && TotalShapeCount() == shapesRead_;
  // TotalShapeCount leaves the root out, hence the + 1.
  const std::uint32_t count =
      asRead ? fdgCount_ : static_cast<std::uint32_t>(TotalShapeCount() + 1);
  const std::uint32_t lastId = asRead ? fdgLastId_ : spidCur_;

  BeginPiece(stream, first);
  WriteMSOHeader(stream, kMsoContainer, 0, Type(MsoType::DgContainer),
                 static_cast<std::uint32_t>(dgLength));
  // The drawing id travels in the instance field of the DG header, where ReadDrawingHeader takes
  // it from.
  WriteMSOHeader(stream, 0, drawingId_, Type(MsoType::Dg), 8);
  stream.WriteDWord(count);
  stream.WriteDWord(lastId);
  if (!regroup_.empty()) {
    WriteMSOHeader(stream, 0, regroupInstance_, Type(MsoType::RegroupItems),
                   static_cast<std::uint32_t>(4 * regroup_.size()));
    for (std::uint32_t v : regroup_) stream.WriteDWord(v);
  }
  // The 48 are the root's SpContainer header and the 40 bytes of FSPGR and FSP.
  WriteMSOHeader(stream, kMsoContainer, 0, Type(MsoType::SpgrContainer),
                 static_cast<std::uint32_t>(48 + rootOthers + shapes));
  WriteMSOHeader(stream, kMsoContainer, 0, Type(MsoType::SpContainer),
                 static_cast<std::uint32_t>(40 + rootOthers));
  WriteMSOHeader(stream, 1, 0, Type(MsoType::Spgr), 16);
  for (std::int32_t v : root_.GroupRect) stream.WriteDWord(static_cast<std::uint32_t>(v));
  WriteMSOHeader(stream, 2, static_cast<std::uint16_t>(root_.ShapeType()), Type(MsoType::Sp), 8);
  stream.WriteDWord(root_.ShapeId);
  stream.WriteDWord(root_.Flags);
  if (root_.OtherRecords()) root_.OtherRecords()->SaveToStream(stream);
  // With shapes present the split stays open, because the first shape belongs to the same piece;
  // with none, nothing after this would close it.
  if (root_.GetCount() == 0 && stream.Splitting()) stream.EndSplit();
}

void TEscherDrawing::SaveToStream(TXLSStream& stream) const {
  WriteDrawingHeader(stream);
  // The first shape is told apart because its record header was already written by
  // WriteDrawingHeader.
  for (std::size_t i = 0; i < root_.GetCount(); ++i) root_.GetShape(i).SaveToStream(stream, i > 0);
  if (trailing_) {
    BeginPiece(stream, trailing_->GetDataSize());
    trailing_->SaveToStream(stream);
    if (stream.Splitting()) stream.EndSplit();
  }
  WriteNotes(stream);
}

// Writes row before column, although SetNoteData takes them the other way round. Notes that never
// got a NOTE record are skipped.
void TEscherDrawing::WriteNotes(TXLSStream& stream) const {
  for (std::size_t i = 0; i < root_.GetCount(); ++i) {
    const TShape& s = root_.GetShape(i);
    const auto* note = dynamic_cast<const TShapeOutsideMsoNote*>(s.Client());
    if (note == nullptr || !note->HasNoteRecord) continue;
    std::vector<std::uint8_t> body;
    AppendLe16(body, note->Row);
    AppendLe16(body, note->Col);
    AppendLe16(body, note->NoteOptions);
    // The id in the OBJ record is preferred, as it is the one SetNoteData matches when the file is
    // read again.
    AppendLe16(body, s.ObjRecords().Count() > 0 ? s.ObjRecords().GetRec(0).Word(2) : note->ObjId);
    AppendLe16(body, static_cast<std::uint16_t>(note->Author.size()));
    // An empty author is a length of 0 and a single zero byte, 11 bytes in all. Otherwise a 1
    // marks 16-bit characters: a three-letter name makes 10 + 1 + 6 = 17 bytes.
    if (note->Author.empty()) {
      body.push_back(0);
    } else {
      body.push_back(1);
      for (char16_t c : note->Author) AppendLe16(body, c);
    }
    // Checked before the size is narrowed to 16 bits, since a NOTE is written as one record and is
    // not split.
    if (body.size() > stream.MaxRecordData())
      throw Exception("Note author too long for its record");
    stream.WriteRecord(Id(RecordId::Note), body.data(), static_cast<std::uint16_t>(body.size()));
  }
}

}  // namespace xls
