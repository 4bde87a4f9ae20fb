// Record storages: the records of a workbook's globals and of each worksheet
// that the model does not interpret, kept byte for byte in file order, with
// the default records of a new workbook and the internal placeholder records
// (0x8001-0x8005 globals, 0x8101-0x8106 and 0x8108-0x810B sheet) at which the writer
// emits generated records. Placeholders never reach a file.
//
// Ownership: a storage owns its records and its pending defaults. A record
// handed out by an accessor stays valid until it is replaced (StoreDefault
// frees the default it replaces) or the storage is cleared: take a fresh one
// per use, never keep it.
//
// Errors: xls::Exception with "[int] Unknown default record %.4X",
// "[int] Unknown int. default record %.4X" and
// "[int] Unknown move default record %.4X"; records over 65535 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "biff/RecordIds.h"

namespace xls {

class TXLSStream;

// Placeholders of the globals storage.
inline constexpr std::uint16_t IR_FORMATS = 0x8001;       // FONT, FORMAT, XF, STYLE
inline constexpr std::uint16_t IR_BOUNDSHEETS = 0x8002;   // one BOUNDSHEET per sheet
inline constexpr std::uint16_t IR_NAMES = 0x8003;         // external references, then names
inline constexpr std::uint16_t IR_DRAWINGGROUP = 0x8004;  // MSODRAWINGGROUP
inline constexpr std::uint16_t IR_SST = 0x8005;           // SST and EXTSST
// Placeholders of a worksheet storage.
inline constexpr std::uint16_t IR_PAGEBREAKS = 0x8101;    // HORIZONTAL/VERTICALPAGEBREAKS
inline constexpr std::uint16_t IR_HEADERFOOTER = 0x8102;  // HEADER, FOOTER
inline constexpr std::uint16_t IR_MARGINS = 0x8103;       // the margin records that are set
inline constexpr std::uint16_t IR_COLINFO = 0x8104;       // COLINFO records
// ROW records, then the cell records. The reader places it at the sheet's
// first ROW or cell record, so the cells follow DIMENSIONS.
inline constexpr std::uint16_t IR_CELLS = 0x8105;
// The sheet drawing: MSODRAWING, OBJ, TXO and NOTE records. PANE and its
// SELECTION records are written right after WINDOW2 instead (other readers
// refuse a PANE before WINDOW2); the SELECTION record of the storage is then
// left out.
inline constexpr std::uint16_t IR_SHEETOBJECTS = 0x8106;
// MERGEDCELLS, CONDFMT with CF, HLINK, DVAL with DV: after the selections.
// The reader places it at the first of these records.
inline constexpr std::uint16_t IR_SHEETRULES = 0x8108;
// Where a read sheet had its conditional formats, hyperlinks and validations:
// marks the reader appends (they are no defaults) at the first record of each,
// so that what stood between them (PHONETIC, CFEX ...) keeps its place. A
// family without its mark is written at IR_SHEETRULES.
inline constexpr std::uint16_t IR_CONDFMTS = 0x8109;
inline constexpr std::uint16_t IR_HYPERLINKS = 0x810A;
inline constexpr std::uint16_t IR_VALIDATIONS = 0x810B;

// One stored record. Its length is the size of its data.
struct TStorageRecord {
  std::uint16_t Id = 0;
  // Index in its storage's record list when it was appended there; -1 while
  // pending or in a plain list.
  std::int32_t ListIndex = -1;
  // A default that a read file did not hold, moved in before the file's next
  // default record.
  bool Supplied = false;
  std::vector<std::uint8_t> Data;

  std::uint16_t Length() const { return static_cast<std::uint16_t>(Data.size()); }
  // The 16-bit value at `offset`, or `fallback` when the record is too short.
  std::uint16_t Word(std::size_t offset, std::uint16_t fallback = 0) const;
  // Stores a 16-bit value at `offset`, first growing the record with zeros
  // when it is too short.
  void SetWord(std::size_t offset, std::uint16_t value);
  double Double(std::size_t offset, double fallback) const;
  void SetDouble(std::size_t offset, double value);
  // The data with at least `length` bytes, grown with zeros when shorter.
  std::span<std::uint8_t> AtLeast(std::size_t length);
};

// An ordered list of records that owns them.
class TBaseRecordStorage {
 public:
  TBaseRecordStorage() = default;
  virtual ~TBaseRecordStorage() = default;
  TBaseRecordStorage(const TBaseRecordStorage&) = delete;
  TBaseRecordStorage& operator=(const TBaseRecordStorage&) = delete;

  // Appends a copy of the record; its list index stays -1. Data over 65535
  // bytes raises.
  TStorageRecord& AddRec(std::uint16_t id, std::span<const std::uint8_t> data);
  TStorageRecord& AddRec(std::uint16_t id, const void* data, std::size_t length);
  std::size_t Count() const { return records_.size(); }
  TStorageRecord& GetRec(std::size_t index) { return *records_.at(index); }
  const TStorageRecord& GetRec(std::size_t index) const { return *records_.at(index); }
  // Writes the record's header and data.
  void WriteRec(std::size_t index, TXLSStream& stream) const;
  void WriteAll(TXLSStream& stream) const;
  // The bytes WriteAll writes: length + 4 per record.
  std::size_t DataSize() const;
  // Appends a copy of every record, in order, to `target`.
  void CopyTo(TBaseRecordStorage& target) const;
  virtual void Clear() { records_.clear(); }

  // The record ids in order.
  std::vector<std::uint16_t> Ids() const;

 protected:
  std::vector<std::unique_ptr<TStorageRecord>> records_;
};

// A storage with default records and placeholders. The defaults wait in a
// pending list in file order; reading a file merges the file's records into
// that order, and a never-read storage takes them all at once.
class TRecordStorageDefault : public TBaseRecordStorage {
 public:
  // Clears both lists and builds the defaults and placeholders as pending
  // records; the record list is then empty.
  virtual void SetDefaults() = 0;
  // Called by the component after reading; does nothing.
  virtual std::int32_t AfterLoad() = 0;
  // A record read from a file takes the place of its default: the defaults
  // pending before it are moved into the list first, the default is freed.
  // A slot already in the list is moved to the end (its follower with it),
  // unless it stands ahead of the body's placeholder once that is placed:
  // then it keeps its place.
  // Ids with low byte 0x09 go to the BOF slot and keep the id 0x0809.
  void StoreDefault(std::uint16_t id, std::span<const std::uint8_t> data);
  // Puts the placeholder here, once; placing it again does nothing.
  void PlaceInternal(std::uint16_t id);
  // Replaces the record list by every pending default, in order. Meant for a
  // storage that was never read: records already in the list are freed, and
  // their kinds lose their slots.
  void FlushDefaults();
  // For a storage that was read: its BOF first and its EOF in the list (with
  // the pending defaults and placeholders an EOF brings), as a sub-stream
  // must be written, though the file held records before its BOF or ended
  // the sub-stream without an EOF.
  void FrameWithBofAndEof();
  void Clear() override;

  // The record in force for a slot (pending or in the list), or nullptr for
  // an id without a slot.
  TStorageRecord* Slot(std::uint16_t id);
  const TStorageRecord* Slot(std::uint16_t id) const;
  // Ids of the pending defaults still waiting, in order.
  std::vector<std::uint16_t> PendingIds() const;

 protected:
  TStorageRecord& AddDefault(std::uint16_t id, std::size_t size);
  TStorageRecord& AddDefault(std::uint16_t id, std::initializer_list<std::uint8_t> data);
  TStorageRecord& AddDefaultWord(std::uint16_t id, std::uint16_t value);
  virtual bool IsPlaceholder(std::uint16_t id) const = 0;
  // The placeholder of the storage's body (0: none). The records ahead of it
  // form the head, which other readers need before the body.
  virtual std::uint16_t BodyPlaceholder() const { return 0; }
  // The slot that must stand right after slot `id` (0: none).
  virtual std::uint16_t FollowerOf(std::uint16_t /*id*/) const { return 0; }
  // Boolean records hold exactly 1 for true; setters store 1 or 0.
  bool GetBool(std::uint16_t id) const;
  void SetBool(std::uint16_t id, bool value);
  std::uint16_t GetWord(std::uint16_t id, std::uint16_t fallback) const;
  void SetWord(std::uint16_t id, std::uint16_t value);
  TStorageRecord& Need(std::uint16_t id);

 private:
  bool StaysInHead(std::ptrdiff_t at) const;
  void BringFollower(std::uint16_t id);
  void MoveRunBefore(std::size_t n);
  void MoveDefault(TStorageRecord* record);
  std::ptrdiff_t PendingPos(const TStorageRecord* rec) const;
  std::ptrdiff_t ListPos(const TStorageRecord* rec) const;
  void Append(std::unique_ptr<TStorageRecord> rec);

  std::vector<std::unique_ptr<TStorageRecord>> pending_;
  std::vector<std::pair<std::uint16_t, TStorageRecord*>> slots_;
};

class TRecordStorageGlobals : public TRecordStorageDefault {
 public:
  TRecordStorageGlobals() = default;
  void SetDefaults() override;
  std::int32_t AfterLoad() override { return 0; }

  TStorageRecord& GetBOF() { return Need(Id(RecordId::Bof)); }
  TStorageRecord& GetWindow1() { return Need(Id(RecordId::Window1)); }
  TStorageRecord& GetCountry() { return Need(Id(RecordId::Country)); }
  TStorageRecord& GetRecalcId() { return Need(Id(RecordId::RecalcId)); }
  bool GetBackup() const { return GetBool(Id(RecordId::Backup)); }
  void SetBackup(bool v) { SetBool(Id(RecordId::Backup), v); }
  bool GetBookBool() const { return GetBool(Id(RecordId::BookBool)); }
  void SetBookBool(bool v) { SetBool(Id(RecordId::BookBool), v); }
  std::uint16_t GetHideObj() const { return GetWord(Id(RecordId::HideObj), 0); }
  void SetHideObj(std::uint16_t v) { SetWord(Id(RecordId::HideObj), v); }
  bool GetPrecision() const { return GetBool(Id(RecordId::Precision)); }
  void SetPrecision(bool v) { SetBool(Id(RecordId::Precision), v); }
  bool GetRefreshAll() const { return GetBool(Id(RecordId::RefreshAll)); }
  void SetRefreshAll(bool v) { SetBool(Id(RecordId::RefreshAll), v); }
  bool GetWindowProtect() const { return GetBool(Id(RecordId::WindowProtect)); }
  void SetWindowProtect(bool v) { SetBool(Id(RecordId::WindowProtect), v); }
  // WRITEACCESS: 16-bit count, option byte 0, up to 109 8-bit characters,
  // padded with spaces to 112 bytes.
  std::string GetUserName() const;
  void SetUserName(const std::string& name);

 protected:
  bool IsPlaceholder(std::uint16_t id) const override { return id >= 0x8001 && id <= 0x8005; }
};

class TRecordStorageSheet : public TRecordStorageDefault {
 public:
  TRecordStorageSheet() = default;
  void SetDefaults() override;
  std::int32_t AfterLoad() override { return -1; }

  TStorageRecord& GetBOF() { return Need(Id(RecordId::Bof)); }
  std::uint16_t GetCalcMode() const { return GetWord(Id(RecordId::CalcMode), 1); }
  void SetCalcMode(std::uint16_t v) { SetWord(Id(RecordId::CalcMode), v); }
  std::uint16_t GetCalcCount() const { return GetWord(Id(RecordId::CalcCount), 100); }
  void SetCalcCount(std::uint16_t v) { SetWord(Id(RecordId::CalcCount), v); }
  std::uint16_t GetRefMode() const { return GetWord(Id(RecordId::RefMode), 1); }
  void SetRefMode(std::uint16_t v) { SetWord(Id(RecordId::RefMode), v); }
  bool GetIteration() const { return GetBool(Id(RecordId::Iteration)); }
  void SetIteration(bool v) { SetBool(Id(RecordId::Iteration), v); }
  double GetDelta() const;
  void SetDelta(double v);
  bool GetSaveRecalc() const { return GetBool(Id(RecordId::SaveRecalc)); }
  void SetSaveRecalc(bool v) { SetBool(Id(RecordId::SaveRecalc), v); }
  bool GetPrintGridlines() const { return GetBool(Id(RecordId::PrintGridlines)); }
  void SetPrintGridlines(bool v) { SetBool(Id(RecordId::PrintGridlines), v); }
  bool GetPrintHeaders() const { return GetBool(Id(RecordId::PrintHeaders)); }
  void SetPrintHeaders(bool v) { SetBool(Id(RecordId::PrintHeaders), v); }
  bool GetHCenter() const { return GetBool(Id(RecordId::HCenter)); }
  void SetHCenter(bool v) { SetBool(Id(RecordId::HCenter), v); }
  bool GetVCenter() const { return GetBool(Id(RecordId::VCenter)); }
  void SetVCenter(bool v) { SetBool(Id(RecordId::VCenter), v); }
  TStorageRecord& GetSetup() { return Need(Id(RecordId::Setup)); }
  TStorageRecord& GetGuts() { return Need(Id(RecordId::Guts)); }
  TStorageRecord& GetDefaultRowHeight() { return Need(Id(RecordId::DefaultRowHeight)); }
  std::uint16_t GetWsBool() const { return GetWord(Id(RecordId::WsBool), 0x04C1); }
  void SetWsBool(std::uint16_t v) { SetWord(Id(RecordId::WsBool), v); }
  std::uint16_t GetDefColWidth() const { return GetWord(Id(RecordId::DefColWidth), 8); }
  void SetDefColWidth(std::uint16_t v) { SetWord(Id(RecordId::DefColWidth), v); }
  TStorageRecord& GetDimensions() { return Need(Id(RecordId::Dimensions)); }
  // Stores the used range (last row and column one past the end) in the form
  // the DIMENSIONS record has: 10 bytes with 16-bit rows (BIFF5), else 14
  // bytes with 32-bit rows.
  void SetDimensions(std::uint32_t firstRow, std::uint32_t lastRowPlus1, std::uint16_t firstCol,
                     std::uint16_t lastColPlus1);
  TStorageRecord& GetWindow2() { return Need(Id(RecordId::Window2)); }
  // The WINDOW2 options word (0 when the record is empty).
  std::uint16_t GetWindow2Options() const { return GetWord(Id(RecordId::Window2), 0); }
  void SetWindow2Options(std::uint16_t v) { SetWord(Id(RecordId::Window2), v); }
  TStorageRecord& GetSelection() { return Need(Id(RecordId::Selection)); }

 protected:
  bool IsPlaceholder(std::uint16_t id) const override {
    return (id >= 0x8101 && id <= 0x8106) || id == IR_SHEETRULES;
  }
  // DIMENSIONS and the rest of the head stay ahead of the rows and cells
  // whatever order the file had: readers take the used range from a
  // DIMENSIONS before the cells and refuse or empty the sheet otherwise.
  std::uint16_t BodyPlaceholder() const override { return IR_CELLS; }
  // SELECTION stays right after WINDOW2 when a sheet rule of the file placed
  // both early and WINDOW2 then moved on: other readers refuse a SELECTION
  // among the cells.
  std::uint16_t FollowerOf(std::uint16_t id) const override {
    return id == Id(RecordId::Window2) ? Id(RecordId::Selection) : 0;
  }
};

}  // namespace xls
