// The workbook's number formats: the format texts of FORMAT records by id.
// Ids 0-49 are built in; user formats get ids from 50 up.
//
// TNumberFormats owns its formats, kept in ascending id order; a format lives
// until it is released to a count of 0, the table is cleared or destroyed.
// References to formats stay valid while others are added or removed.
// Errors are xls::Exception: "Can not find number format# %d" (AddRef,
// Release) and "List index out of bounds (%d)" (GetById, GetItem).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/BIFFRecs2.h"

namespace xls {

class TXLSReader;
class TXLSStream;

inline constexpr int kBuiltInNumberFormatCount = 50;

// The built-in format texts by id; ids 0 and 23-36 are empty.
const std::array<std::u16string_view, kBuiltInNumberFormatCount>& BuiltInNumberFormats();

class TNumberFormat {
 public:
  TNumberFormat(std::u16string_view value, std::int32_t id, std::int32_t usageCount);

  const std::u16string& Value() const { return value_; }
  void SetValue(std::u16string_view value);
  std::int32_t Id() const { return id_; }
  // -1 for a built-in format that nothing uses; otherwise the uses counted.
  std::int32_t UsageCount() const { return usageCount_; }
  void SetUsageCount(std::int32_t count) { usageCount_ = count; }
  // HashBuffer over the UTF-16LE bytes of Value; 0 for an empty Value.
  std::uint16_t Hash() const { return hash_; }
  void CalcHash();
  bool IsUnusedBuiltIn() const { return usageCount_ < 0; }
  // Stands in for a format an XF of a read book names but the book does not
  // hold (one of the locale's own built-in formats): written no FORMAT
  // record, so that readers still take the id as their built-in one.
  bool Supplied() const { return supplied_; }
  void SetSupplied(bool v) { supplied_ = v; }

 private:
  std::u16string value_;
  std::int32_t id_;
  std::int32_t usageCount_;
  bool supplied_ = false;
  std::uint16_t hash_ = 0;
};

class TNumberFormats {
 public:
  TNumberFormats();  // empty
  TNumberFormats(const TNumberFormats&) = delete;
  TNumberFormats& operator=(const TNumberFormats&) = delete;
  ~TNumberFormats();

  // The 50 built-ins with count -1; LastId starts from the highest id left
  // in the table (0 when empty).
  void AddDefaults();
  // The format with this text, counted once more; else a new format with id
  // LastId + 1 and count 1. Ids are never given out twice; past id 65535
  // raises "Can not add number format: no free id".
  TNumberFormat& FindOrAdd(std::u16string_view text);
  // A FORMAT record: a new format at its place in id order, or the existing
  // one with its text replaced and Count added (set when it was below 0).
  TNumberFormat& AddWithId(std::u16string_view text, std::int32_t id, std::int32_t count);
  // One use more of a user format; built-in ids are not counted.
  void AddRef(std::int32_t id);
  // One use less of a user format, removed at 0; built-ins and counts below 0
  // are left alone.
  void Release(std::int32_t id);
  // Position of the id, -1 when absent.
  int IndexOfId(std::int32_t id) const;
  // Position of the text (case counts); an empty text is position 0.
  int IndexOfText(std::u16string_view text) const;
  TNumberFormat& GetById(std::int32_t id);
  const TNumberFormat& GetById(std::int32_t id) const;
  TNumberFormat& GetItem(int position);
  const TNumberFormat& GetItem(int position) const;
  int Count() const { return static_cast<int>(items_.size()); }
  std::int32_t LastId() const { return lastId_; }
  // Whether the writer emits a FORMAT record for position P: every format from
  // position 1 on that is neither an unused built-in nor supplied.
  bool IsWritten(int position) const;
  // The number a BIFF4 reader gives the format with this id: BIFF4 FORMAT
  // records are numbered by their order, "General" (position 0) first, then
  // the written formats. -1 when the id is absent or not written.
  int Biff4FormatIndex(std::int32_t id) const;
  // BIFF3 and BIFF4 XFs name a format by its place among the FORMAT records
  // read: the id each place was given, 0 (General) for a place not read.
  void NoteReadPlace(std::int32_t id) { readPlaces_.push_back(id); }
  std::int32_t IdOfReadPlace(std::size_t place) const {
    return place < readPlaces_.size() ? readPlaces_[place] : 0;
  }
  void Clear();

 private:
  std::vector<std::unique_ptr<TNumberFormat>> items_;
  std::vector<std::int32_t> readPlaces_;
  std::int32_t lastId_ = 0;
};

// The FORMAT handler: the format text under its id.
void ReadFormat(TXLSReader& r);
// One FORMAT per format from list position 1 on, unused built-ins left out.
// BIFF8 carries the format id, BIFF5 the list position (as the BIFF5 XF
// bodies do). BIFF4 numbers formats by record order, so "General" (position
// 0) comes first there.
void WriteFormats(TXLSStream& stream, TExcelVersion version, const TNumberFormats& formats);

}  // namespace xls
