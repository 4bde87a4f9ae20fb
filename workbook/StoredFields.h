// Reading and changing one field of a stored record. A record read from an
// older file can be shorter than the current form (a BIFF5 WINDOW2 ends
// before the zoom fields): a field the record does not hold reads as 0, and
// a write to it leaves the record as it is, since growing the record would
// make it malformed in its own version.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "biff/RecordStorage2.h"
#include "workbook/Exception.h"

namespace xls {

// The record in force for `id`; raises as the storage does for a kind it
// holds no record of.
inline TStorageRecord& HeldRecord(TRecordStorageDefault& records, std::uint16_t id) {
  if (TStorageRecord* rec = records.Slot(id)) return *rec;
  char text[48];
  std::snprintf(text, sizeof text, "[int] Unknown default record %.4X", static_cast<unsigned>(id));
  throw Exception(text);
}

inline bool HoldsField(const TStorageRecord* rec, std::size_t offset, std::size_t size) {
  return rec != nullptr && rec->Data.size() >= offset + size;
}

inline std::uint16_t StoredWord(const TStorageRecord* rec, std::size_t offset) {
  return HoldsField(rec, offset, 2) ? rec->Word(offset) : 0;
}

inline void StoreWord(TStorageRecord& rec, std::size_t offset, std::uint16_t value) {
  if (HoldsField(&rec, offset, 2)) rec.SetWord(offset, value);
}

inline double StoredDouble(const TStorageRecord* rec, std::size_t offset) {
  return HoldsField(rec, offset, 8) ? rec->Double(offset, 0.0) : 0.0;
}

inline void StoreDouble(TStorageRecord& rec, std::size_t offset, double value) {
  if (HoldsField(&rec, offset, 8)) rec.SetDouble(offset, value);
}

}  // namespace xls
