// The workbook reader: made by TXLSWorkbook::LoadFromStream for one call, it
// reads a workbook file into the component (sheets, cells, formats, records
// kept in the storages), sets the component's Version and clears its
// new-workbook flag.
//
// The reader walks the records once. The loop itself handles BOF and EOF
// (sub-stream nesting, sheet naming, embedded charts kept raw, chart sheets
// handed whole to the component's chart-sheet list), FILEPASS (standard RC4
// only; XOR and CryptoAPI are refused), custom views (USERSVIEWBEGIN...
// USERSVIEWEND dropped), the records it drops (DBCELL, INDEX, USERBVIEW,
// 0x01C0) and CONTINUE records, kept only behind a kept record. Every other
// id goes to the handler that FindRecordHandler names; an id without one is
// kept raw in the current storage, in file order (in its default's place when
// its kind has one). Reading ends at the EOF of the last BOUNDSHEET's sheet
// (the globals EOF without BOUNDSHEET records); a stream that ends before it
// raises, and so does a globals EOF with BOUNDSHEET records or sheets behind
// it. Inside a worksheet a BOF of another kind than a chart's or the next
// worksheet's begins a sub-stream that is kept raw up to its EOF (and said in
// the read log); a sheet whose EOF never came ends at the next sheet's BOF.
// BOF data that an encrypted file enciphers anyway is read deciphered.
//
// A handler sees the record through the reader: Header(), Data() (the record
// data, already in the buffer except for MSODRAWINGGROUP, MSODRAWING and SST,
// whose data is still in the stream: LoadData() reads it into the buffer) and
// Body() (a bounds-checked view). A handler that consumes the record calls
// SetKeep(false); one that leaves the keep flag set has the record kept raw.
// A handler may read the records that belong to its own (SHRFMLA, STRING,
// SELECTION, CRN ...) with NextRecordId and ReadNextRecord; the loop goes on
// after the last one read. Data the handler leaves in the stream is read (and
// kept) or skipped by the loop, so the stream never loses its place.
//
// Once a worksheet's first cell is read, its plain cell records (and ROW,
// DBCELL) are decoded where they lie in the stream's read window, without
// the buffer, the table or the loop's bookkeeping per record; the sheet gets
// the same calls, the counts, progress and errors are the loop's. Anything
// else, and every record of a stream that deciphers, takes the general path.
//
// The reader refers to the component, which must outlive it; it owns what it
// opens. Errors pass to the caller as xls::Exception; an error raised while a
// record is handled is re-raised as "Error on reading record # %d, %.4X
// Offs: %.8X\r" followed by the original message.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "biff/ByteReader.h"
#include "biff/XLSStream2.h"
#include "workbook/BIFFRecs2.h"

namespace xls {

class Exception;
class RawStream;
class TRecordStorageDefault;
class TSheet;
class TXLSWorkbook;
class TXLSReader;

// A record handler: interprets the reader's current record.
using TRecordHandler = void (*)(TXLSReader& reader);

// The handler of a record id, or nullptr for an id that is kept raw. Defined
// with the record handlers.
TRecordHandler FindRecordHandler(std::uint16_t id);
// Whether a record of this id whose handler raises is kept as read and logged
// (an optional family) instead of failing the read.
bool KeptWhenDamaged(std::uint16_t id);

// A record read by ReadNextRecord.
struct TReadRecord {
  TRecordHeader Header;
  std::vector<std::uint8_t> Data;
};

class TXLSReader {
 public:
  explicit TXLSReader(TXLSWorkbook& workbook);
  ~TXLSReader();
  TXLSReader(const TXLSReader&) = delete;
  TXLSReader& operator=(const TXLSReader&) = delete;

  // Reads Stream (the bytes of a compound document or of a plain BIFF2-4
  // file, whose one worksheet is named "Sheet1") or, when null, the file
  // named by the component's Filename. A file that cannot be opened, holds no
  // book stream or is no workbook raises; so do sheet names that clash
  // without regard to case and a worksheet or chart sheet without a
  // BOUNDSHEET entry.
  void Read(RawStream* stream);

  // --- For the record handlers ---
  TXLSWorkbook& Workbook() { return workbook_; }
  TXLSStream& Stream() { return stream_; }
  TExcelVersion Version() const { return stream_.Version(); }
  const TRecordHeader& Header() const { return header_; }
  // The current record's data: Header().Length bytes once loaded; empty while
  // a stream-read record (MSODRAWINGGROUP, MSODRAWING, SST) is not loaded.
  std::span<std::uint8_t> Data() { return {buffer_.data(), dataLoaded_ ? header_.Length : 0u}; }
  ByteReader Body() const {
    return ByteReader({buffer_.data(), dataLoaded_ ? header_.Length : 0u});
  }
  // Reads the current record's data into the buffer when it is still in the
  // stream; does nothing once loaded.
  void LoadData();
  bool DataLoaded() const { return dataLoaded_; }
  // Replaces the current record's data (a handler that widens a record);
  // the loop keeps this form when the keep flag stays set.
  void SetData(std::span<const std::uint8_t> data);

  bool Keep() const { return keep_; }
  void SetKeep(bool keep) { keep_ = keep; }

  // The storage of the current sub-stream: the globals or the worksheet's.
  TRecordStorageDefault& Storage() { return *storage_; }
  // Whether the current storage is the globals storage.
  bool InGlobals() const;
  // The worksheet being read, or nullptr in the globals.
  TSheet* CurrentSheet() { return sheet_; }
  // The current worksheet, or raises "Cell record outside a worksheet".
  TSheet& NeedSheet();
  // NeedSheet, with IR_CELLS placed in its storage (asked by every cell
  // record; placed by the first).
  TSheet& NeedCellSheet();
  // The current worksheet for a sheet record its handler takes: the keep
  // flag cleared and the family's placeholder placed in the sheet's storage.
  TSheet& TakeSheetRecord(std::uint16_t placeholder);

  // The id of the next record in the stream (0 at the end), not consumed.
  std::uint16_t NextRecordId() { return stream_.PeekRecId(); }
  // Reads the next record whole (header and data, deciphered); data longer
  // than the version's largest record raises.
  TReadRecord ReadNextRecord();

  // BOUNDSHEET: notes the next sheet's name (the handler decodes the text)
  // and its visibility byte (0 visible, 1 hidden, 2 very hidden).
  void AddSheetName(std::u16string name, std::uint8_t visibility);
  std::size_t SheetNameCount() const { return names_.size(); }

  // The file's CODEPAGE value for 8-bit texts below BIFF8 (0 until read).
  std::uint16_t FileCodePage() const { return codePage_; }
  void SetFileCodePage(std::uint16_t codePage) { codePage_ = codePage; }

  // Records handled so far (0-based number of the current record).
  std::int32_t RecordNumber() const { return recordNumber_; }

 private:
  struct SheetName {
    std::u16string Name;
    std::uint8_t Visibility = 0;
  };

  void Reset();
  void Open(RawStream* stream);
  void Loop();
  void HandleRecord();
  void ReadBOF();
  void ReadEOF();
  void ReadFilePass();
  void StartWorksheet();
  void KeepEmbeddedChart();
  void KeepForeignSubstream(std::uint16_t type);
  // A sub-stream whose EOF never came ends as if it had (at the next sheet's
  // BOF), so that its storage holds what an EOF brings.
  void EndWithoutEof();
  // Whether BOUNDSHEET or BOF records follow in the stream; the position is
  // left as it was.
  bool SheetsFollow();
  void LoadChartSheet();
  void ReadSubstreamTo(TRecordStorageDefault* target);
  void ReadUnencryptedData();
  void FinishData();
  void KeepCurrent();
  // Records are counted for OnProgress, which hears of every hundredth.
  void Progress() {
    if (++progressCount_ >= 100) ReportProgress();
  }
  void ReportProgress();
  // The worksheet's cell records (and ROW, DBCELL) decoded where they lie in
  // the stream's read window, as their handlers would; stops at the first
  // record it leaves to the general loop: any other id, one not whole in the
  // window, of a length the handler would refuse or treat apart, or any
  // record once the stream deciphers. Defined with the cell handlers.
  void ReadCellRun();
  // The error of the current record, wrapped with its number, id and offset.
  [[noreturn]] void RaiseAtRecord(const Exception& e);
  // A record of an optional family whose handler raised: kept as read and
  // logged, when its data is all there is and nothing after it was read;
  // false when the read must fail instead.
  bool KeepDamaged(const Exception& e);
  std::uint32_t SafePosition();

  TXLSWorkbook& workbook_;
  TXLSStream stream_;
  std::unique_ptr<MemoryRawStream> plain_;
  std::vector<std::uint8_t> buffer_;
  TRecordHeader header_;
  bool dataLoaded_ = false;
  bool keep_ = false;
  bool lastKept_ = false;
  bool done_ = false;
  bool inWorksheet_ = false;
  bool skippingView_ = false;
  TRecordStorageDefault* storage_ = nullptr;
  TSheet* sheet_ = nullptr;
  // The sheet whose IR_CELLS is placed.
  TSheet* cellsPlaced_ = nullptr;
  std::vector<SheetName> names_;
  std::int32_t bofCounter_ = -1;
  std::int32_t sheetIndex_ = -1;
  std::uint16_t codePage_ = 0;
  std::int32_t recordNumber_ = 0;
  std::int32_t progressCount_ = 0;
  std::uint32_t recordPos_ = 0;
};

}  // namespace xls
