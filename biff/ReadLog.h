// The read log: the records a read kept as they were because their handler
// could not parse them. Only optional families (merged cells, page breaks and
// margins, the sheet rules, names and external references, and what is kept
// raw today: drawings, charts) may end up here; a damaged cell, format or
// string still fails the whole read. Each entry's record is written back
// unchanged, at its place.
//
// Owned by the component, emptied by every Read (and Clear) and filled by the
// reader; nothing here raises.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace xls {

struct TReadLogEntry {
  // 0-based number of the record in the book stream, as in the reading error.
  std::int32_t RecordNumber = 0;
  std::uint16_t Id = 0;
  // Position of the record's header in the book stream.
  std::uint32_t Offset = 0;
  // The message the handler raised.
  std::string Reason;

  // "Record # %d, %.4X Offs: %.8X kept as read: <reason>".
  std::string Text() const;
};

class TReadLog {
 public:
  void Add(TReadLogEntry entry) { entries_.push_back(std::move(entry)); }
  const std::vector<TReadLogEntry>& Entries() const { return entries_; }
  bool Empty() const { return entries_.empty(); }
  void Clear() { entries_.clear(); }

 private:
  std::vector<TReadLogEntry> entries_;
};

}  // namespace xls
