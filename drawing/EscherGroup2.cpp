/*
 * Loads, edits and writes the workbook's drawing group, with shape ids handed out in blocks of
 * 1024 tied to a cluster's place in the list. ReadMsoDrawingGroup passes the record to
 * TEscherGroup, whose Load sends each child record to the clusters, default properties, colours,
 * pictures or raw store. Sheet drawings then attach through RegisterDrawing or AddDrawing, and
 * their pointers in the clusters let TDGG recount shapes at save time. Saving works out the
 * container's full length before the first byte goes out, so the size sum and the write sequence
 * have to change together.
 */
#include "drawing/EscherGroup2.h"

#include <algorithm>
#include <string>

#include "biff/ReadLog.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "drawing/EscherBytes2.h"
#include "drawing/EscherDrawing2.h"
#include "drawing/EscherIds.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

constexpr char kOverrun[] = "Error while reading MSODRAWINGGROUP. Length < 0";

// Checks the count against the record length before allocating: 16 bytes hold at most 4 colours,
// so an instance of 5 throws. `what` is just the record's name for the error text.
std::vector<std::uint32_t> ReadColors(TEscherBytes& bytes, const TMsoHeader& h, const char* what) {
  if (h.Instance > h.Length / 4) {
    throw Exception(std::string(what) + " of " + std::to_string(h.Length) +
                    " bytes cannot hold its " + std::to_string(h.Instance) + " colours");
  }
  std::vector<std::uint32_t> colors(h.Instance);
  for (std::uint32_t& c : colors) c = bytes.U32();
  // Bytes past the last colour are skipped, so the caller finds the next record header right after
  // this record.
  bytes.Skip(h.Length - 4u * h.Instance);
  return colors;
}

// The header's instance carries the number of colours, which is where ReadColors takes it from. An
// empty list still produces an 8-byte header with length 0.
void WriteColors(TXLSStream& stream, MsoType type, const std::vector<std::uint32_t>& colors) {
  WriteMSOHeader(stream, 0, static_cast<std::uint16_t>(colors.size()), Type(type),
                 static_cast<std::uint32_t>(4 * colors.size()));
  for (std::uint32_t c : colors) stream.WriteDWord(c);
}

// The clusters of one drawing, in list order.
std::vector<std::size_t> ClustersOf(const std::vector<TDGGData>& clusters,
                                    const TEscherDrawing* drawing) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    if (clusters[i].Drawing == drawing) out.push_back(i);
  }
  return out;
}

}  // namespace

// --- TDGG ----------------------------------------------------------------------

void TDGG::LoadFromStream(TEscherBytes& bytes, std::uint32_t length) {
  // The fixed part is four 32-bit values, and the subtraction of 16 further down relies on this
  // check to keep from wrapping.
  if (length < 16) {
    throw Exception("DGG record of " + std::to_string(length) +
                    " bytes is shorter than its 16 fixed bytes");
  }
  SpidMax = bytes.U32();
  const std::uint32_t cidcl = bytes.U32();
  CspSaved = bytes.U32();
  CdgSaved = bytes.U32();
  // The stored number is one more than the clusters that follow, as SaveToStream writes it. A
  // stored 3 means two clusters; 0 and 1 both mean none, and the test keeps 0 from wrapping to a
  // huge count.
  const std::uint32_t count = cidcl > 1 ? cidcl - 1 : 0;
  // Each cluster takes 8 bytes, so a 32-byte atom has room for (32 - 16) / 8 = 2 of them.
  if (count > (length - 16) / 8) {
    throw Exception("DGG record of " + std::to_string(length) + " bytes cannot hold its " +
                    std::to_string(count) + " clusters");
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    // Drawing stays null here; RegisterDrawing fills it in when the sheet's drawing claims the id.
    TDGGData cluster;
    cluster.DrawingId = bytes.U32();
    cluster.ShapeCount = bytes.U32();
    clusters_.push_back(cluster);
  }
  bytes.Skip(length - 16 - 8ull * count);
}

// Rebuilds CspSaved from the attached drawings and the counts of clusters marked Changed, while
// unchanged clusters keep the count they were read with. The number of clusters stays the same, so
// a container length computed before this call still holds.
void TDGG::Recount() {
  // While no drawing has claimed a cluster (a file whose sheet drawings are
  // kept as read), the file's count stands.
  if (std::none_of(clusters_.begin(), clusters_.end(),
                   [](const TDGGData& c) { return c.Drawing != nullptr; })) {
    return;
  }
  CspSaved = 0;
  std::uint32_t next = 0;
  for (std::size_t i = 0; i < clusters_.size(); ++i) {
    TDGGData& c = clusters_[i];
    if (c.Drawing == nullptr) continue;
    // List order matters: the first index decides where the drawing is counted, the last which
    // cluster may be partly used.
    const std::vector<std::size_t> own = ClustersOf(clusters_, c.Drawing);
    const auto shapes = static_cast<std::uint32_t>(c.Drawing->ShapeCount()) + 1;
    // A drawing spread over several clusters counts once.
    if (own.front() == i) CspSaved += shapes;
    if (!c.Changed) continue;
    // With a single cluster the count comes from the drawing's shapes; with several, the earlier
    // ones count as full and the last is measured by the ids handed out.
    if (own.size() == 1) {
      c.ShapeCount = shapes;
    } else if (i != own.back()) {
      c.ShapeCount = kShapeIdBlock;
    } else {
      // Cluster index 1 starts at id 2048, so a current id of 2060 gives 12 used. A current id at
      // or below the start gives 0, and one beyond the block is capped at 1024.
      const std::uint64_t start = kShapeIdBlock * (static_cast<std::uint64_t>(i) + 1);
      const std::uint64_t cur = c.Drawing->GetSpidCur();
      c.ShapeCount = static_cast<std::uint32_t>(
          cur <= start ? 0 : std::min<std::uint64_t>(cur - start, kShapeIdBlock));
    }
    next = std::max(next, c.Drawing->GetSpidCur());
  }
  // The stored maximum can rise here but not fall, so ids given out earlier stay below it even
  // after their drawing is gone.
  SpidMax = std::max(SpidMax, next);
}

void TDGG::SaveToStream(TXLSStream& stream) {
  Recount();
  WriteMSOHeader(stream, 0, 0, Type(MsoType::Dgg),
                 static_cast<std::uint32_t>(16 + 8 * clusters_.size()));
  stream.WriteDWord(SpidMax);
  // Written one higher than the real number, to match the subtraction in LoadFromStream.
  stream.WriteDWord(static_cast<std::uint32_t>(clusters_.size() + 1));
  stream.WriteDWord(CspSaved);
  stream.WriteDWord(CdgSaved);
  for (const TDGGData& c : clusters_) {
    stream.WriteDWord(c.DrawingId);
    stream.WriteDWord(c.ShapeCount);
  }
}

void TDGG::Clear() {
  clusters_.clear();
  SpidMax = CspSaved = CdgSaved = 0;
}

// --- TEscherGroup -------------------------------------------------------------

void TEscherGroup::Clear() {
  dgg_.Clear();
  defaults_.Clear();
  // The OPT header is written from a stored count and not from the list's size, so the count has
  // to be refreshed after the list is emptied.
  defaults_.UpdateInstanceCount();
  splitColors_.clear();
  mruColors_.clear();
  raw_.Clear();
  pictures_.clear();
  read_ = false;
}

// Pictures are held by pointer, so the returned reference survives later growth of the list.
TMSOPicture& TEscherGroup::Add() {
  pictures_.push_back(std::make_unique<TMSOPicture>(*this, nextId_++));
  return *pictures_.back();
}

bool TEscherGroup::HasDrawings() const {
  return read_ || defaults_.Count() > 0 || dgg_.Count() > 0 || !pictures_.empty();
}

void TEscherGroup::LoadFromStream(TXLSStream& stream, const TRecordHeader& header) {
  // The two record ids let the byte source run on from one piece to the next, since a container
  // can be longer than a single record.
  TEscherBytes bytes(stream, header.Length,
                     {Id(RecordId::Continue), Id(RecordId::MsoDrawingGroup)});
  Load(bytes);
  // Bytes after the container in its last piece are passed over.
  bytes.FinishPiece();
}

void TEscherGroup::Load(TEscherBytes& bytes) {
  const TMsoHeader container = bytes.Header();
  if (container.RecType != Type(MsoType::DggContainer)) {
    throw Exception("Expected record missing: DGGContainer");
  }
  // Set before any child is read, so even an empty container makes HasDrawings true and is written
  // back.
  read_ = true;
  // Counts down the container's bytes, 8 for each child header and then its data. A container of
  // 32 holding one DGG of 24 goes 32, 24, 0.
  std::int64_t remaining = container.Length;
  while (remaining > 0) {
    if (remaining < 8) throw Exception("MSOHeader split in MSODRAWINGGROUP");
    const TMsoHeader h = bytes.Header();
    remaining -= 8;
    // Checked before the data is touched, so a child cannot read past the end of its container.
    if (h.Length > remaining) throw Exception(kOverrun);
    switch (static_cast<MsoType>(h.RecType)) {
      case MsoType::Dgg:
        dgg_.LoadFromStream(bytes, h.Length);
        break;
      case MsoType::Clsid:
        throw Exception("CLSID in MSODRAWINGGROUP");
      case MsoType::Opt:
        defaults_.LoadFromStream(bytes, h.Length, h.Instance);
        break;
      case MsoType::ColorMru:
        mruColors_ = ReadColors(bytes, h, "ColorMRU");
        break;
      case MsoType::SplitMenuColors:
        // A second colour record replaces the first one's list, whereas clusters and pictures from
        // repeated records add up.
        splitColors_ = ReadColors(bytes, h, "SplitMenuColors");
        break;
      case MsoType::BStoreContainer:
        ReadBStore(bytes, h.Length);
        break;
      default:
        // Uninterpreted records are held in memory whole, so their size is bounded before Take.
        if (h.Length > kMaxRawGroupRecord)
          throw Exception("Unknown FBT in MSODRAWINGGROUP to large");
        raw_.AddRecord(h, bytes.Take(h.Length));
        break;
    }
    remaining -= h.Length;
  }
}

void TEscherGroup::ReadBStore(TEscherBytes& bytes, std::uint32_t length) {
  std::int64_t left = length;
  std::int32_t position = 0;
  while (left > 0) {
    TMSOPicture& picture = Add();
    picture.FilePosition = position++;
    // `left` is what ends the loop: LoadFromBse has to lower it by what it reads. The picture
    // joins the store before it is loaded, so one that fails midway remains until Clear.
    picture.LoadFromBse(bytes, left);
  }
}

std::uint64_t TEscherGroup::GetBStoreSize() const {
  std::uint64_t size = 0;
  for (const auto& p : pictures_) size += p->BseSize();
  return size;
}

void TEscherGroup::SaveToStream(TXLSStream& stream) {
  // The picture count travels in the header's 12-bit instance, which ends at 0xFFF.
  if (pictures_.size() > 0xFFF) {
    throw Exception("The picture store holds " + std::to_string(pictures_.size()) +
                    " pictures, more than the 4095 a workbook can hold");
  }
  const std::uint64_t store = GetBStoreSize();
  // The 40 covers the DGG header and its fixed part (8 + 16), the OPT header (8) and the
  // split-menu header (8), which are written even when their lists are empty. One cluster, three
  // plain default properties and four split colours give 40 + 8 + 18 + 16 = 82, before pictures,
  // recent colours and raw records.
  std::uint64_t length = 40 + defaults_.GetDataSize() + 8 * dgg_.Count() + store +
                         4 * splitColors_.size() + GetRawRecordsSize();
  // These two headers are conditional, and the tests must match the ones that guard the writes
  // below.
  if (!pictures_.empty()) length += 8;
  if (!mruColors_.empty()) length += 8 + 4 * mruColors_.size();
  if (length > 0xFFFFFFFFu) {
    throw Exception("Drawing group of " + std::to_string(length) + " bytes is too large to write");
  }
  stream.WriteHeader(Id(RecordId::MsoDrawingGroup), 0);
  WriteMSOHeader(stream, kMsoContainer, 0, Type(MsoType::DggContainer),
                 static_cast<std::uint32_t>(length));
  dgg_.SaveToStream(stream);
  if (!pictures_.empty()) {
    WriteMSOHeader(stream, kMsoContainer, static_cast<std::uint16_t>(pictures_.size()),
                   Type(MsoType::BStoreContainer), static_cast<std::uint32_t>(store));
    for (const auto& p : pictures_) p->SaveToBse(stream);
  }
  defaults_.SaveToStream(stream);
  raw_.SaveToStream(stream);
  if (!mruColors_.empty()) WriteColors(stream, MsoType::ColorMru, mruColors_);
  WriteColors(stream, MsoType::SplitMenuColors, splitColors_);
}

// Starts from the block after the last cluster, then moves past the ids of attached drawings,
// rounding up to a multiple of 1024. Two clusters give 3072; a drawing whose current id is 3073
// pushes that to 4096, while exactly 3072 leaves it.
std::uint32_t TEscherGroup::NextShapeIdBlock() const {
  std::uint64_t block = kShapeIdBlock * (static_cast<std::uint64_t>(dgg_.Count()) + 1);
  for (const TDGGData& c : dgg_.Clusters()) {
    if (c.Drawing == nullptr) continue;
    const std::uint64_t cur = c.Drawing->GetSpidCur();
    block = std::max(block, (cur + kShapeIdBlock - 1) / kShapeIdBlock * kShapeIdBlock);
  }
  // The last id of the block must still fit in 32 bits.
  if (block > 0xFFFFFFFFu - kShapeIdBlock)
    throw Exception("The drawing group has no shape ids left");
  return static_cast<std::uint32_t>(block);
}

TEscherGroup::NewCluster TEscherGroup::AddDrawing(TEscherDrawing& drawing) {
  std::vector<TDGGData>& clusters = dgg_.Clusters();
  if (clusters.empty()) {
    // A group that already has its defaults (read from a file, or whose
    // drawings were all given up) keeps them.
    if (defaults_.Count() == 0) {
      defaults_.Add(0x00BF, 0x00080008);
      defaults_.Add(0x0181, 0x08000041);
      defaults_.Add(0x01C0, 0x08000040);
      defaults_.UpdateInstanceCount();
    }
    if (splitColors_.empty()) splitColors_ = {0x0800000D, 0x0800000C, 0x08000017, 0x100000F7};
    dgg_.CspSaved = 1;
  }
  std::uint32_t highest = 0;
  for (const TDGGData& c : clusters) highest = std::max(highest, c.DrawingId);
  // The FDG carries the drawing id in its 12-bit instance.
  if (highest >= 0xFFF) throw Exception("The drawing group has no drawing ids left");
  // Taken before the cluster is appended, because the block depends on the cluster count;
  // afterwards it would come out one block too far. The first drawing of an empty group gets id 1
  // and shape ids from 1024.
  const std::uint32_t first = NextShapeIdBlock();
  const auto id = static_cast<std::uint16_t>(highest + 1);
  // The count of 0 is a placeholder: Changed makes Recount fill it in at save time.
  clusters.push_back({id, 0, &drawing, true});
  ++dgg_.CdgSaved;
  return {id, first};
}

// The new cluster repeats the drawing's id, which is how one drawing comes to own several.
// CdgSaved stays as it is, since no drawing was added.
std::uint32_t TEscherGroup::ExtendDrawing(TEscherDrawing& drawing) {
  const std::uint32_t first = NextShapeIdBlock();
  dgg_.Clusters().push_back({drawing.DrawingId(), 0, &drawing, true});
  return first;
}

void TEscherGroup::RegisterDrawing(TEscherDrawing& drawing, std::uint32_t lastShapeId) {
  std::vector<TDGGData>& clusters = dgg_.Clusters();
  // Attaches each unowned cluster with this id and reports whether there was one. Id 0 marks a
  // free cluster and is refused. Changed is cleared so that the counts from the file stand until
  // the drawing is edited.
  const auto claim = [&clusters, &drawing](std::uint32_t id) {
    bool found = false;
    for (TDGGData& c : clusters) {
      if (c.DrawingId != 0 && c.DrawingId == id && c.Drawing == nullptr) {
        c.Drawing = &drawing;
        c.Changed = false;
        found = true;
      }
    }
    return found;
  };
  const auto held = [&clusters](std::uint32_t id) {
    return std::any_of(clusters.begin(), clusters.end(), [id](const TDGGData& c) {
      return c.DrawingId == id && c.Drawing != nullptr;
    });
  };
  if (claim(drawing.DrawingId())) return;
  if (drawing.DrawingId() != 0 && held(drawing.DrawingId())) {
    // Some writers give every sheet's drawing the same id. Written back so,
    // the drawings would share their clusters, and each read would add one
    // more; the cluster whose block holds the drawing's shape ids is its own.
    const std::uint32_t block = lastShapeId / kShapeIdBlock;
    if (block >= 1 && block <= clusters.size()) {
      const std::uint32_t id = clusters[block - 1].DrawingId;
      // The cluster's id must also be unowned elsewhere, or the drawing would end up sharing an id
      // again.
      if (id != 0 && id <= 0xFFF && clusters[block - 1].Drawing == nullptr && !held(id)) {
        drawing.SetDrawingId(static_cast<std::uint16_t>(id));
        claim(id);
        return;
      }
    }
    std::uint32_t highest = 0;
    for (const TDGGData& c : clusters) highest = std::max(highest, c.DrawingId);
    if (highest >= 0xFFF) throw Exception("The drawing group has no drawing ids left");
    drawing.SetDrawingId(static_cast<std::uint16_t>(highest + 1));
  }
  // Reached when the id had no cluster at all, or after a new id was given. ShapeCount is filled
  // in now because Changed is false and Recount would leave it.
  clusters.push_back(
      {drawing.DrawingId(), static_cast<std::uint32_t>(drawing.ShapeCount()), &drawing, false});
  dgg_.CdgSaved =
      std::max<std::uint32_t>(dgg_.CdgSaved, static_cast<std::uint32_t>(clusters.size()));
}

// Marks each cluster of the drawing, so Recount refreshes them all on saving. Id 0 matches nothing
// and therefore throws.
void TEscherGroup::MarkDrawingChanged(std::uint32_t drawingId) {
  bool found = false;
  for (TDGGData& c : dgg_.Clusters()) {
    if (drawingId != 0 && c.DrawingId == drawingId) {
      c.Changed = true;
      found = true;
    }
  }
  if (!found) throw Exception("Can not update FIDCL for DgId #" + std::to_string(drawingId));
}

bool TEscherGroup::RemoveDrawing(std::uint32_t drawingId) noexcept {
  std::vector<TDGGData>& clusters = dgg_.Clusters();
  // Must be determined before the loop, which sets the matching ids to 0. Removing drawing 2 from
  // the ids 1, 2, 2 leaves 1, 0.
  const bool lastWasIt =
      !clusters.empty() && drawingId != 0 && clusters.back().DrawingId == drawingId;
  bool found = false;
  for (TDGGData& c : clusters) {
    if (drawingId != 0 && c.DrawingId == drawingId) {
      c = TDGGData{0, c.ShapeCount, nullptr, false};
      found = true;
    }
  }
  if (!found) return false;
  // Its last cluster goes when it ends the list; one before others stays as
  // a free cluster, so the clusters after it keep their blocks.
  if (lastWasIt) clusters.pop_back();
  // One drawing fewer, however many clusters it had; the test keeps an inconsistent count from the
  // file from wrapping below 0.
  if (dgg_.CdgSaved > 0) --dgg_.CdgSaved;
  return true;
}

void TEscherGroup::DeleteDrawing(std::uint32_t drawingId) {
  if (!RemoveDrawing(drawingId)) {
    throw Exception("Can not delete FIDCL for DgId #" + std::to_string(drawingId));
  }
}

void TEscherGroup::ReleaseDrawing(std::uint32_t drawingId) noexcept { RemoveDrawing(drawingId); }

// Appends to `list` without emptying it first.
void TEscherGroup::GetFileBlipIds(std::vector<std::int32_t>& list) const {
  for (const auto& p : pictures_) list.push_back(p->FilePosition);
}

// --- The record family --------------------------------------------------------

void ReadMsoDrawingGroup(TXLSReader& reader) {
  TEscherGroup& group = reader.Workbook().MSOPictures();
  TRecordStorageDefault& storage = reader.Storage();
  // A drawing group after the first, the rest of one kept as read, or one
  // out of the globals stays as read.
  if (&storage != &reader.Workbook().Globals()) return;
  const std::vector<std::uint16_t> ids = storage.Ids();
  // HasDrawings catches a group that was read successfully. After a failed read the group is empty
  // again, so the second test looks for the record that was kept.
  if (group.HasDrawings() ||
      std::find(ids.begin(), ids.end(), Id(RecordId::MsoDrawingGroup)) != ids.end()) {
    return;
  }
  TXLSStream& stream = reader.Stream();
  const std::uint32_t data = stream.Position();
  try {
    group.LoadFromStream(stream, reader.Header());
  } catch (const Exception& e) {
    // Its data may run on into the records after it: back to its own, which
    // the reader keeps as read, and the records that continue it with it.
    group.Clear();
    // The logged offset is that of the record itself, whose 4-byte header lies just before the
    // data.
    reader.Workbook().ReadLog().Add(
        {reader.RecordNumber(), reader.Header().Id, data - 4, e.what()});
    stream.Seek(static_cast<std::int32_t>(data), 0);
    return;
  }
  // The placeholder holds the group's position among the globals, and the raw record is dropped
  // because the parsed group now stands for it.
  storage.PlaceInternal(IR_DRAWINGGROUP);
  reader.SetKeep(false);
}

void WriteMsoDrawingGroup(TXLSStream& stream, TEscherGroup& group) {
  if (!group.HasDrawings()) return;
  // SaveToStream writes a record header of length 0, so it depends on the split mode opened here
  // to cut the data into pieces and set their lengths.
  stream.BeginSplit(static_cast<std::int32_t>(kMaxRecordDataBiff8));
  group.SaveToStream(stream);
  stream.EndSplit();
}

}  // namespace xls
