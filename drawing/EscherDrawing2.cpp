#include "drawing/EscherDrawing2.h"

#include "drawing/EscherGroup2.h"
#include "drawing/EscherIds.h"

namespace xls {

TEscherDrawing::~TEscherDrawing() {
  if (group_ != nullptr && drawingId_ != 0) group_->ReleaseDrawing(drawingId_);
}

void TEscherDrawing::SetCluster(std::uint16_t drawingId, std::uint32_t firstShapeId) {
  drawingId_ = drawingId;
  spidCur_ = firstShapeId;
  blockEnd_ = static_cast<std::uint64_t>(firstShapeId) + kShapeIdBlock;
}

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

void TEscherDrawing::UseShapeId(std::uint32_t spid) {
  if (spid == 0xFFFFFFFFu || spid < spidCur_) return;
  spidCur_ = spid + 1;
  blockEnd_ = 0;
}

void TEscherDrawing::Clear() {
  root_.Clear();
  if (group_ != nullptr && drawingId_ != 0) {
    const std::uint16_t id = drawingId_;
    drawingId_ = 0;
    group_->DeleteDrawing(id);
  }
}

}  // namespace xls
