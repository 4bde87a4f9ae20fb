// TEscherGroup: the workbook's drawing group, the contents of its
// MSODRAWINGGROUP record (one DggContainer): the DGG atom with one cluster per
// sheet drawing, the picture store (TMSOPicture items, referred to by picture
// frames through their 1-based position), the default shape properties, the
// split-menu and recently used colours, and every other record of the
// container, kept byte for byte.
//
// Shape ids: cluster k of the DGG stands for the ids 1024 * (k + 1) to
// 1024 * (k + 2) - 1. A new cluster is appended at the end, so its index and
// its block stay together; a drawing given up keeps its place as a free
// cluster (drawing id 0) unless it is the last, and new drawing ids go on
// after the highest in use.
//
// Ownership: the workbook component owns the group and frees it after its
// sheets; the group owns its pictures, records and clusters. A cluster refers
// to the sheet drawing it belongs to, which gives it up when it goes
// (ReleaseDrawing never throws).
//
// Errors: xls::Exception with "Expected record missing: DGGContainer",
// "MSOHeader split in MSODRAWINGGROUP", "CLSID in MSODRAWINGGROUP", "Unknown
// FBT in MSODRAWINGGROUP to large", "Error while reading MSODRAWINGGROUP.
// Length < 0", "Can not update FIDCL for DgId #" + id, "Can not delete FIDCL
// for DgId #" + id, the pictures' errors (EscherPicture2.h), and clear texts
// for records whose counts do not fit their lengths. A failed read leaves what
// was read so far.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drawing/EscherOpt2.h"
#include "drawing/EscherPicture2.h"
#include "drawing/EscherRecords2.h"

namespace xls {

class TEscherBytes;
class TEscherDrawing;
class TXLSReader;
class TXLSStream;
struct TRecordHeader;

// One FIDCL entry: the drawing id (0: a free cluster) and the ids used.
struct TDGGData {
  std::uint32_t DrawingId = 0;
  std::uint32_t ShapeCount = 0;
  TEscherDrawing* Drawing = nullptr;  // none until a drawing registers
  bool Changed = false;
};

class TDGG {
 public:
  std::uint32_t SpidMax = 0;
  std::uint32_t CspSaved = 0;
  std::uint32_t CdgSaved = 0;

  std::size_t Count() const { return clusters_.size(); }
  TDGGData& GetItem(std::size_t index) { return clusters_.at(index); }
  const TDGGData& GetItem(std::size_t index) const { return clusters_.at(index); }
  std::vector<TDGGData>& Clusters() { return clusters_; }
  const std::vector<TDGGData>& Clusters() const { return clusters_; }

  // The DGG atom's data (`length` bytes).
  void LoadFromStream(TEscherBytes& bytes, std::uint32_t length);
  // Recounts the clusters of the drawings that changed, then writes the atom.
  void SaveToStream(TXLSStream& stream);
  void Clear();

 private:
  void Recount();
  std::vector<TDGGData> clusters_;
};

class TEscherGroup {
 public:
  TEscherGroup() = default;
  virtual ~TEscherGroup() = default;
  TEscherGroup(const TEscherGroup&) = delete;
  TEscherGroup& operator=(const TEscherGroup&) = delete;

  // Empties the clusters, default properties, colours, raw records and
  // pictures; the DGG counts go back to 0.
  void Clear();

  std::size_t Count() const { return pictures_.size(); }
  TMSOPicture& GetItem(std::size_t index) { return *pictures_.at(index); }
  const TMSOPicture& GetItem(std::size_t index) const { return *pictures_.at(index); }
  // The collection's add: an empty picture at the end, for SetFilename.
  TMSOPicture& Add();

  // Whether the writer writes MSODRAWINGGROUP: the group was read from a
  // file, or holds default properties, clusters or pictures.
  bool HasDrawings() const;

  // The reader's MSODRAWINGGROUP, whose header was just read: its data and
  // the CONTINUE and MSODRAWINGGROUP records that continue it. Leaves the
  // stream at the record after the last piece read.
  void LoadFromStream(TXLSStream& stream, const TRecordHeader& header);
  // The DggContainer from any source.
  void Load(TEscherBytes& bytes);
  // The whole MSODRAWINGGROUP record, its header with length 0: the writer
  // runs it in split mode, which sets the piece lengths.
  void SaveToStream(TXLSStream& stream);

  // A new drawing's cluster (a sheet drawing's first new shape).
  struct NewCluster {
    std::uint16_t DrawingId;
    std::uint32_t FirstShapeId;
  };
  NewCluster AddDrawing(TEscherDrawing& drawing);
  // A further cluster for a drawing that has used up its block: the first
  // shape id of the new block.
  std::uint32_t ExtendDrawing(TEscherDrawing& drawing);
  // A drawing read from a file attaches to the clusters of its id. One whose
  // id another drawing holds already takes the free cluster whose block
  // holds `lastShapeId` (its FDG's), or else a new id; either way its id
  // changes to that of its cluster.
  void RegisterDrawing(TEscherDrawing& drawing, std::uint32_t lastShapeId = 0);
  void MarkDrawingChanged(std::uint32_t drawingId);
  // Gives up the clusters of a drawing that was cleared or emptied.
  void DeleteDrawing(std::uint32_t drawingId);
  // The same on the destruction path: nothing when there is no such cluster.
  void ReleaseDrawing(std::uint32_t drawingId) noexcept;
  // The first id of the block a cluster appended now gets: past every
  // cluster, and past every id a registered drawing has handed out.
  std::uint32_t NextShapeIdBlock() const;

  // After a read: every picture's file position, in store order.
  void GetFileBlipIds(std::vector<std::int32_t>& list) const;
  std::uint64_t GetBStoreSize() const;
  std::uint64_t GetRawRecordsSize() const { return raw_.GetDataSize(); }

  TDGG& DGG() { return dgg_; }
  const TDGG& DGG() const { return dgg_; }
  TOPT& DefaultProperties() { return defaults_; }
  std::vector<std::uint32_t>& SplitMenuColors() { return splitColors_; }
  std::vector<std::uint32_t>& ColorMRU() { return mruColors_; }
  TMSORecords& RawRecords() { return raw_; }

 private:
  void ReadBStore(TEscherBytes& bytes, std::uint32_t length);
  // Detaches the drawing's clusters: the last one in the list goes, the
  // others become free. False when it has none.
  bool RemoveDrawing(std::uint32_t drawingId) noexcept;

  TDGG dgg_;
  TOPT defaults_;
  std::vector<std::uint32_t> splitColors_;
  std::vector<std::uint32_t> mruColors_;
  TMSORecords raw_;
  std::vector<std::unique_ptr<TMSOPicture>> pictures_;
  // The collection's running item id; like the platform collection's, it is
  // not reset by Clear.
  int nextId_ = 0;
  bool read_ = false;
};

// The workbook's picture store, as the component publishes it.
class TMSOPictures : public TEscherGroup {};

// The reader's MSODRAWINGGROUP handler: the workbook's drawing group, read
// with the records that continue it, and IR_DRAWINGGROUP placed where it
// stood. A group that cannot be read is kept as read instead, with the
// records that continue it, and the read log says why; so is any drawing
// group after the first, and one in a sheet.
void ReadMsoDrawingGroup(TXLSReader& reader);
// The writer's IR_DRAWINGGROUP: one MSODRAWINGGROUP record, cut into
// CONTINUE records, when the group has anything to write.
void WriteMsoDrawingGroup(TXLSStream& stream, TEscherGroup& group);

}  // namespace xls
