// TEscherDrawing: one sheet's drawing (or the drawing inside a chart): the
// root group that owns the shapes, its drawing id (0 while it has no cluster
// in the drawing group), the FDG counts, the regroup items and the trailing
// OfficeArt records (the solver container) of a drawing read from a file,
// and the counters new shape ids and object ids come from.
//
// Reading (LoadFromStream) starts at the data of the drawing's first
// MSODRAWING record and takes every record of the drawing: the MSODRAWING
// pieces and the CONTINUE records that continue them (a shape may run over
// record boundaries), each shape's OBJ record and its client's records (text,
// chart sub-stream), and the MSODRAWING of the trailing records right after
// the shapes. Groups nest. The NOTE records of the sheet come later
// (SetNoteData).
//
// Writing (SaveToStream) gives the same records: the first piece with the
// drawing header and the first shape, one MSODRAWING per further shape (and
// per child of a group), each followed by its OBJ record and its client's
// records, the trailing records, then one NOTE per note that has one. A piece
// larger than one record goes on in CONTINUE records.
//
// Shape ids are handed out from the drawing's block of 1024; when a drawing
// has used its block up, the drawing group gives it a further cluster, so a
// new id never repeats one in use. A drawing read from a file goes on after
// the highest id it holds, or after the FDG's, whichever is higher.
//
// New shapes (NewShapes2.cpp): each factory builds a complete top-level
// shape of its kind (type, anchor, default properties, client and OBJ
// sub-records), registers the drawing with the drawing group first and
// appends the shape last (a drawing kept as read takes none: "The sheet's
// drawing could not be read and takes no new shapes"). The first new shape
// of a drawing without shapes gives it a cluster, a drawing id and a block of
// shape ids; DeleteShape of the last shape gives the cluster up again. While
// a drawing keeps its cluster, no shape or object id is handed out twice.
//
// The drawing refers to the drawing group, the fonts and the workbook's
// defined names (which button macros name), all of which must outlive it
// (the workbook frees its sheets first). Destruction gives its cluster up
// and never throws; Clear does the same through TEscherGroup::DeleteDrawing,
// whose error reaches the caller.
//
// Errors: xls::Exception with the texts of the shapes' reading ("Expected
// record missing: DGCONTAINER", unwrapped; every other one wrapped as "Error
// on reading shape #%d\r" + the message), "Can not find shape for note #%d",
// "Can not find Blip Id #%d", "Unassigned picture in file.", and the
// clients' errors (ShapeClients2.h). A failed read leaves the shapes read so
// far; AbandonRead frees them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drawing/EscherShapes2.h"

namespace xls {

class TEscherBytes;
class TEscherGroup;
class TInternalNames;
class TXFonts;
class TXLSStream;

class TEscherDrawing {
 public:
  explicit TEscherDrawing(TEscherGroup* group = nullptr, TXFonts* fonts = nullptr,
                          TInternalNames* names = nullptr)
      : group_(group), fonts_(fonts), names_(names), root_(this) {}
  ~TEscherDrawing();
  TEscherDrawing(const TEscherDrawing&) = delete;
  TEscherDrawing& operator=(const TEscherDrawing&) = delete;

  TEscherGroup* Group() const { return group_; }
  TXFonts* Fonts() const { return fonts_; }
  // Nullptr for a drawing of no workbook (a chart's own).
  TInternalNames* Names() const { return names_; }
  TShapeGroup& Root() { return root_; }
  const TShapeGroup& Root() const { return root_; }
  // Top-level shapes (children of the root).
  std::size_t ShapeCount() const { return root_.GetCount(); }
  // Every shape below the root, children of groups included.
  std::size_t TotalShapeCount() const;

  std::uint16_t DrawingId() const { return drawingId_; }
  // A cluster of the drawing group now stands for this drawing: its id and
  // the first shape id of the block it was given.
  void SetCluster(std::uint16_t drawingId, std::uint32_t firstShapeId);
  // A drawing read from a file: its id, as its FDG gives it.
  void SetDrawingId(std::uint16_t drawingId) { drawingId_ = drawingId; }

  // The next shape id, advanced by one. A registered drawing whose block is
  // used up first gets a further cluster from the drawing group.
  std::uint32_t NextShapeId();
  // The next shape id without advancing it.
  std::uint32_t GetSpidCur() const { return spidCur_; }
  // An id in use: new ids go on after it.
  void UseShapeId(std::uint32_t spid);
  // The highest object id + 1, which becomes the highest.
  std::uint32_t NextObjectId() { return ++highestObjId_; }
  std::uint32_t HighestObjectId() const { return highestObjId_; }

  // How deep this drawing lies in charts: 0 for a sheet's.
  int NestLevel() const { return nestLevel_; }
  void SetNestLevel(int level) { nestLevel_ = level; }
  // Whether the drawing was read from a file.
  bool Loaded() const { return loaded_; }
  // Whether the writer writes the drawing: it has shapes, or it is an empty
  // drawing as read.
  bool HasRecordsToWrite() const { return ShapeCount() > 0 || (loaded_ && shapesRead_ == 0); }
  const std::vector<std::uint32_t>& RegroupItems() const { return regroup_; }
  const TMSORecords* TrailingRecords() const { return trailing_.get(); }
  // The sheet's drawing records could not be read and stay as read.
  bool KeptAsRead = false;
  // Asked before every new top-level shape; false refuses it ("Drawing
  // objects can only be added to Excel 97 workbooks"). Unset: every shape is
  // taken.
  std::function<bool()> TakesNewShapes;

  // Told of every shape read, children of groups included, once the shape
  // and its client are read (a group before its children).
  std::function<void(TEscherDrawing& sender, TShape& shape)> OnShapeRead;

  // The stream stands at the data (`length` bytes) of the drawing's first
  // MSODRAWING record.
  void LoadFromStream(TXLSStream& stream, std::uint16_t length);
  void SaveToStream(TXLSStream& stream) const;
  // A NOTE record's fields for the top-level note whose ftCmo holds `objId`.
  void SetNoteData(std::uint16_t col, std::uint16_t row, std::uint16_t options, std::uint16_t objId,
                   std::u16string author);
  // After a read: picture references follow the store's positions, `fileIds`
  // holding each kept picture's position in the file's store.
  void RemapBlipIds(const std::vector<std::int32_t>& fileIds);
  // Before a write: each picture a picture frame shows is counted in use.
  void MarkUsedPictures();

  // The factories of new top-level shapes; the drawing owns the result.
  TShapeClientAnchor& AddTextShape();
  TShapeClientAnchor& AddBasicShape();
  TShapeClientAnchor& AddAutoShape();
  TShapeClientAnchor& AddPictureShape();
  TShapeClientAnchor& AddNoteShape();
  TShapeClientAnchor& AddListBoxShape() { return AddListShape(false); }
  TShapeClientAnchor& AddComboBoxShape() { return AddListShape(true); }
  TShapeClientAnchor& AddButtonShape();
  TShapeClientAnchor& AddChartShape();
  // Registration alone (a chart's own drawing): a drawing with a cluster has
  // it flagged as changed, one without gets a new cluster.
  void EnsureInGroup() { EnsureRegistered(); }
  // Frees the top-level shape with this id (none: only the cluster is
  // flagged); the last shape gone, the cluster is given up and the drawing
  // starts afresh.
  void DeleteShape(std::uint32_t spid);

  // Frees the shapes and gives the cluster up.
  void Clear();
  // After a failed read: frees what was read, without touching the drawing
  // group (whose clusters the caller restores).
  void AbandonRead();

 private:
  void EnsureRegistered();
  // A registered shape of `type`, anchored from (col1, row1) to (col2, row2),
  // not yet appended.
  std::unique_ptr<TShapeClientAnchor> NewShape(int type, int col1, int row1, int col2, int row2);
  // The ftCmo with a further object id, then ftEnd after `more`.
  void AddObjRecords(TShape& shape, int objType, std::uint16_t options,
                     const std::vector<std::pair<std::uint16_t, std::vector<std::uint8_t>>>& more);
  TShapeClientAnchor& Append(std::unique_ptr<TShapeClientAnchor> shape);
  TShapeClientAnchor& AddListShape(bool combo);

  std::int64_t ReadDrawingHeader(TEscherBytes& bytes);
  void ReadShapes(TEscherBytes& bytes, TXLSStream& stream, TShapeGroup& parent, std::int64_t length,
                  int depth);
  void ReadObjAndClient(TEscherBytes& bytes, TXLSStream& stream, TShape& shape, std::int64_t& rest);
  void ReadObjRecord(TXLSStream& stream, TShape& shape);
  void ReadTrailing(TEscherBytes& bytes, TXLSStream& stream);
  void WriteDrawingHeader(TXLSStream& stream) const;
  void WriteNotes(TXLSStream& stream) const;

  TEscherGroup* group_;
  TXFonts* fonts_;
  TInternalNames* names_;
  TShapeGroup root_;
  std::uint16_t drawingId_ = 0;
  std::uint32_t spidCur_ = 0;
  // End of the block spidCur_ lies in; 0: the block of 1024 it falls in.
  std::uint64_t blockEnd_ = 0;
  std::uint32_t highestObjId_ = 0;
  int nestLevel_ = 0;
  bool loaded_ = false;
  // The FDG as read: written back while the shapes are those read.
  std::uint32_t fdgCount_ = 0;
  std::uint32_t fdgLastId_ = 0;
  std::size_t shapesRead_ = 0;
  std::uint32_t spidAfterRead_ = 0;
  std::uint16_t regroupInstance_ = 0;
  std::vector<std::uint32_t> regroup_;
  std::unique_ptr<TMSORecords> trailing_;
  int shapeNumber_ = 0;
};

}  // namespace xls
