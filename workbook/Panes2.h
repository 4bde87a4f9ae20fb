// A worksheet's panes: the split or frozen position, the first visible row
// and column of the other panes, and the SELECTION records that followed
// PANE in the file, kept as they were.
//
// Owned by its sheet, which never replaces it. The pane owns its selection
// list. SetActivePane and ReadPane raise "Value out of range" for an active
// pane above 3; ReadPane raises "Unexpected end of data ..." for a record
// too short to hold its fields.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "biff/RecordStorage2.h"

namespace xls {

class TXLSReader;
class TXLSStream;

enum class TPaneType : std::uint8_t { ptNone, ptFrozen, ptSplit };

// The record bodies written for a pane, in order: PANE, then its SELECTIONs.
struct TPaneRecords {
  std::vector<std::uint8_t> Pane;
  std::vector<std::vector<std::uint8_t>> Selections;
};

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

  // Takes a PANE body read from a file: the split position, the first row
  // and column of the other panes and the active pane; no panes becomes a
  // split. Nothing changes when it raises.
  void ReadPane(std::span<const std::uint8_t> data);
  // The records to write: none without panes or without a split position
  // above 0. PANE carries the active pane the split implies, not the one
  // read. The kept selections are written when there are as many as the
  // split has panes, else one generated selection per pane.
  std::optional<TPaneRecords> Records() const;
  // The kept selections of a window that is not split (no records above),
  // when every one of them is for its only pane (3): they are the sheet's
  // selection and are written in its place. Null otherwise.
  const TBaseRecordStorage* UnsplitSelections() const;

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

// The PANE handler: the pane from the body, then every SELECTION record right
// after it into the pane's selections.
void ReadPane(TXLSReader& r);
// PANE with its SELECTION records; nothing without a split.
void WritePane(TXLSStream& stream, const TPane& pane);
// One SELECTION: the cell is the active cell and the one range.
void WriteSelection(TXLSStream& stream, std::uint8_t pane, std::uint16_t row, std::uint16_t col);

}  // namespace xls
