// A worksheet's panes: the split or frozen position, the first visible row
// and column of the other panes, and the SELECTION records that followed
// PANE in the file, kept as they were.
//
// Owned by its sheet, which never replaces it. The pane owns its selection
// list. SetActivePane raises "Value out of range" above 3.
#pragma once

#include <cstdint>

#include "biff/RecordStorage2.h"

namespace xls {

enum class TPaneType : std::uint8_t { ptNone, ptFrozen, ptSplit };

class TPane {
 public:
  // A new pane has every member 0, ActivePane included.
  TPane() = default;
  TPane(const TPane&) = delete;
  TPane& operator=(const TPane&) = delete;

  // Back to no panes, with ActivePane 3 (the single pane of an unsplit
  // window), and frees the kept selections.
  void Clear();

  std::uint8_t GetActivePane() const { return active_pane_; }
  void SetActivePane(std::uint8_t value);

  TBaseRecordStorage& Selections() { return selections_; }
  const TBaseRecordStorage& Selections() const { return selections_; }

  TPaneType PaneType = TPaneType::ptNone;
  // Column (frozen) or horizontal position (split) of the vertical split.
  std::int32_t SplitColX = 0;
  // Row (frozen) or vertical position (split) of the horizontal split.
  std::int32_t SplitRowY = 0;
  // First column of the right pane and first row of the bottom pane.
  std::int32_t LeftCol = 0;
  std::int32_t TopRow = 0;

 private:
  std::uint8_t active_pane_ = 0;
  TBaseRecordStorage selections_;
};

}  // namespace xls
