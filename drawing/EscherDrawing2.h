// TEscherDrawing: one sheet's drawing as the drawing group sees it: the root
// group that owns the drawing's shapes, its drawing id (0 while it has no
// cluster in the drawing group) and the counter its new shape ids come from.
//
// Shape ids are handed out from the drawing's block of 1024; when a drawing
// has used its block up, the drawing group gives it a further cluster, so a
// new id never repeats one in use. UseShapeId tells the drawing of an id read
// from a file, so that new ids go on after the highest.
//
// The drawing refers to the drawing group, which must outlive it (the
// workbook frees its sheets first). Destruction gives its cluster up and
// never throws; Clear does the same through TEscherGroup::DeleteDrawing,
// whose error reaches the caller.
#pragma once

#include <cstdint>

#include "drawing/EscherShapes2.h"

namespace xls {

class TEscherGroup;

class TEscherDrawing {
 public:
  explicit TEscherDrawing(TEscherGroup* group = nullptr) : group_(group), root_(this) {}
  ~TEscherDrawing();
  TEscherDrawing(const TEscherDrawing&) = delete;
  TEscherDrawing& operator=(const TEscherDrawing&) = delete;

  TEscherGroup* Group() const { return group_; }
  TShapeGroup& Root() { return root_; }
  const TShapeGroup& Root() const { return root_; }
  // Top-level shapes (children of the root).
  std::size_t ShapeCount() const { return root_.GetCount(); }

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

  // Frees the shapes and gives the cluster up.
  void Clear();

 private:
  TEscherGroup* group_;
  TShapeGroup root_;
  std::uint16_t drawingId_ = 0;
  std::uint32_t spidCur_ = 0;
  // End of the block spidCur_ lies in; 0: the block of 1024 it falls in.
  std::uint64_t blockEnd_ = 0;
};

}  // namespace xls
