// The workbook writer: made by TXLSWorkbook::SaveToStream for one call, it
// writes the whole component as BIFF8 (xvExcel97), BIFF5 (xvExcel50) or BIFF4
// (every lower version).
//
// BIFF5/BIFF8: the globals storage and each sheet's storage are walked in
// order; kept records go out as they were read, each placeholder is expanded
// into records generated from the model. Chart sheets go back as read, each
// at its place among all sheets. BIFF4 holds the first worksheet alone. A
// never-read workbook or sheet takes its default records first, and keeps
// them for later writes; a read one is written with its BOF first and an EOF
// at its end, whatever the file held. A TABID of more than 4,112 sheets goes
// on in CONTINUE records.
//
// Nothing reaches the target before the whole file is built: the record
// stream delivers it at Close, a named file through a temporary file beside
// it that is flushed and renamed over it. A write that fails leaves the target
// as it was.
//
// The writer refers to the component, which must outlive it. Errors pass to
// the caller as xls::Exception; one raised while a globals record is handled
// becomes "Error on writing record # %d\r" + its message, %d the record's
// position in the globals storage. With a write password a BIFF8 book is
// RC4-encrypted (FILEPASS after the globals BOF, random salt); for BIFF5 a
// write password raises, as only its XOR obfuscation exists.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "biff/XLSStream2.h"

namespace xls {

class RawStream;
class TSheet;
class TXLSWorkbook;

// One BOUNDSHEET entry of one write.
struct TBoundsheetData {
  std::uint8_t Kind = 0;  // 0 worksheet, 1 chart sheet
  std::int32_t Index = 0;
  // Stream position of the BOUNDSHEET's offset field; -1 until written.
  std::int32_t OffsetPos = -1;
  std::u16string Name;
};

// The sheets in file order. Owns its entries.
class TBoundsheetList {
 public:
  void AddSheet(std::int32_t index, std::u16string name);
  void AddChart(std::int32_t index, std::u16string name);
  int Count() const { return static_cast<int>(items_.size()); }
  TBoundsheetData& GetItem(int position) { return items_.at(static_cast<std::size_t>(position)); }
  TBoundsheetData* FindSheet(std::int32_t index);
  TBoundsheetData* FindChart(std::int32_t index);
  // Stores the stream's position in the entry's offset field, then moves back
  // to the end. Raises "[int] ..." for an entry whose BOUNDSHEET was never
  // written.
  void PatchOffset(const TBoundsheetData& entry, TXLSStream& stream);
  void Clear() { items_.clear(); }

 private:
  std::vector<TBoundsheetData> items_;
};

class TXLSWriter {
 public:
  // Called before each globals record is handled, with its storage position
  // and id; what it raises is handled like an error of that record. For
  // tests that make a write fail part-way.
  using RecordHook = std::function<void(std::size_t position, std::uint16_t id)>;

  explicit TXLSWriter(TXLSWorkbook& workbook);
  ~TXLSWriter();
  TXLSWriter(const TXLSWriter&) = delete;
  TXLSWriter& operator=(const TXLSWriter&) = delete;

  // BIFF5/BIFF8. Writes to Stream (at its position) or, when null, to the
  // file named by the component's Filename.
  void Write(RawStream* stream);
  // The first worksheet alone as a plain BIFF4 file.
  void WriteBIFF4(RawStream* stream);

  // Small records through the writer's stream.
  void WriteEmptyRec(std::uint16_t id);
  void WriteWordRec(std::uint16_t id, std::uint16_t value);
  void WriteBoolRec(std::uint16_t id, bool value) { WriteWordRec(id, value ? 1 : 0); }
  void WriteDataRec(std::uint16_t id, std::span<const std::uint8_t> data);

  // The worksheet the per-sheet writers work on.
  std::int32_t CurrentSheet() const { return currentSheet_; }
  TXLSStream& Stream() { return stream_; }
  TBoundsheetList& Boundsheets() { return boundsheets_; }

  RecordHook OnGlobalsRecord;

 private:
  void WriteBook();
  void BuildSheetOrder();
  void SelectActiveSheetAlone();
  void KeepSelectedTabOnASheet();
  void ShowActiveSheetAlone();
  bool ChartWritable(int index);
  void WriteChartSheet(int index);
  void WriteGlobals();
  void WriteGlobalsRecord(std::size_t position);
  void WriteSheet(int index);
  void WriteSheetRecords(TSheet& sheet);
  bool Biff8() const;
  TExcelVersion Biff4Version() const;

  // Generated records.
  void WriteTabId();
  // Whether the globals record at `position` is a CONTINUE of a TABID.
  bool ContinuesTabId(std::size_t position) const;
  void WriteFilePass();
  void WriteBoundsheets();
  void WriteCells(TSheet& sheet);

  // BIFF4 sequence.
  void WriteBIFF4Records();

  TXLSWorkbook& workbook_;
  TXLSStream stream_;
  TBoundsheetList boundsheets_;
  std::int32_t currentSheet_ = 0;
  bool passwordWritten_ = false;
  bool tabIdWritten_ = false;
};

}  // namespace xls
