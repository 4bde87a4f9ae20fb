#include "biff/XLSReader2.h"

#include <cstdio>
#include <cstring>

#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/WorkbookCipher.h"
#include "drawing/DrawingObjChart2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSResourceStrings2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

const std::u16string kDefaultPassword = u"VelvetSweatshop";

// Largest record data the buffer takes; the widened WRITEACCESS fits too.
constexpr std::size_t kBufferSize = 8224;

bool IsBof(std::uint16_t id) { return (id & 0x00FF) == 0x09; }

// Records whose data stays in the stream for the code that handles them.
bool DataStaysInStream(std::uint16_t id) {
  return IsBof(id) || id == Id(RecordId::MsoDrawingGroup) || id == Id(RecordId::MsoDrawing) ||
         id == Id(RecordId::Sst);
}

// Records the reader never keeps: cell indexes and the user views, which
// would be stale once the workbook changes.
bool IsDropped(std::uint16_t id) {
  return id == Id(RecordId::DbCell) || id == Id(RecordId::Index) || id == Id(RecordId::UserBView) ||
         id == Id(RecordId::Excel9File);
}

TExcelVersion PlainVersion(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4 || bytes[0] != 0x09) return TExcelVersion::xvNone;
  switch (bytes[1]) {
    case 0x00:
      return TExcelVersion::xvExcel21;
    case 0x02:
      return TExcelVersion::xvExcel30;
    case 0x04:
      return TExcelVersion::xvExcel40;
    default:
      return TExcelVersion::xvNone;
  }
}

bool IsCompound(std::span<const std::uint8_t> bytes) {
  static constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

}  // namespace

TXLSReader::TXLSReader(TXLSWorkbook& workbook) : workbook_(workbook) {
  stream_.SetPreserveMacros(workbook.PreserveMacros);
}

TXLSReader::~TXLSReader() = default;

void TXLSReader::Reset() {
  sheetIndex_ = -1;
  bofCounter_ = -1;
  names_.clear();
  sheet_ = nullptr;
  cellsPlaced_ = nullptr;
  inWorksheet_ = false;
  done_ = false;
  recordNumber_ = 0;
  progressCount_ = 0;
  codePage_ = 0;
  lastKept_ = false;
  skippingView_ = false;
}

void TXLSReader::Open(RawStream* stream) {
  stream_.SetExtraObjects(&workbook_.ExtraObjects());
  TExcelVersion version = TExcelVersion::xvNone;
  if (stream != nullptr) {
    stream->Seek(0, 0);
    const std::uint64_t size = stream->Size();
    if (size > 0x7FFFFFFF) throw Exception("Workbook stream too large");
    // Held once: the document reads its streams from these bytes.
    auto source = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(size));
    source->resize(stream->Read(source->data(), source->size()));
    if (IsCompound(*source)) {
      stream_.SetSourceBytes(std::shared_ptr<const std::vector<std::uint8_t>>(source));
      version = stream_.OpenRead({});
    } else {
      version = PlainVersion(*source);
      if (version == TExcelVersion::xvNone) throw Exception(sNotExcelWorkbook);
      plain_ = std::make_unique<MemoryRawStream>(std::move(*source));
      stream_.OpenOn(*plain_, version);
    }
  } else {
    if (workbook_.Filename().empty()) throw Exception("Filename is missing");
    version = stream_.OpenRead(workbook_.FilenamePath());
  }
  if (version == TExcelVersion::xvNone) throw Exception(sNotExcelWorkbook);
  workbook_.SetVersion(version);
}

void TXLSReader::Read(RawStream* stream) {
  Reset();
  workbook_.SetNewWorkbook(false);
  struct Closer {
    TXLSStream& s;
    ~Closer() { s.Abandon(); }
  } closer{stream_};
  Open(stream);
  buffer_.assign(kBufferSize, 0);
  storage_ = &workbook_.Globals();
  if (workbook_.OnProgress) workbook_.OnProgress(workbook_, 0);
  Loop();
  if (workbook_.OnProgress) workbook_.OnProgress(workbook_, 100);
  stream_.Close();
  buffer_.clear();
  buffer_.shrink_to_fit();
}

void TXLSReader::Loop() {
  const std::uint32_t maxData = static_cast<std::uint32_t>(stream_.MaxRecordData());
  while (!done_) {
    // Once a worksheet's cells are placed, its cell records need none of the
    // general path's steps.
    if (cellsPlaced_ != nullptr && cellsPlaced_ == sheet_ && inWorksheet_ && !skippingView_)
      ReadCellRun();
    recordPos_ = stream_.Position();
    // Most records are taken whole from the stream's view in one step.
    bool taken = false;
    if (const std::uint8_t* rec = stream_.PeekRecord(maxData)) {
      const auto id = static_cast<std::uint16_t>(rec[0] | (rec[1] << 8));
      if (!(id & 0x8000) && !DataStaysInStream(id)) {
        header_.Id = id;
        header_.Length = static_cast<std::uint16_t>(rec[2] | (rec[3] << 8));
        std::memcpy(buffer_.data(), rec + 4, header_.Length);
        stream_.TakeRecord();
        taken = true;
      }
    }
    if (!taken && stream_.ReadHeader(header_) < 4) {
      // A cut file would read as a smaller workbook, which a later write
      // would put over the whole one.
      if (recordNumber_ == 0) throw Exception("The workbook stream holds no records");
      throw Exception("The workbook stream ends before its last EOF (after record # " +
                      std::to_string(recordNumber_ - 1) + ")");
    }
    if (!taken && header_.Length > maxData) {
      // Too long for any record of this version: passed over uncounted.
      stream_.Seek(header_.Length, 1);
      lastKept_ = false;
      continue;
    }
    try {
      dataLoaded_ = taken;
      if (!taken) {
        if (header_.Id & 0x8000) throw Exception("Bad record in file");
        if (!DataStaysInStream(header_.Id)) {
          stream_.ReadData(header_, buffer_.data(), header_.Length);
          dataLoaded_ = true;
        } else if (IsBof(header_.Id)) {
          ReadUnencryptedData();
        }
      }
      Progress();
      keep_ = true;
      if (skippingView_) {
        keep_ = false;
        if (header_.Id == Id(RecordId::UsersViewEnd)) skippingView_ = false;
      } else {
        HandleRecord();
      }
      FinishData();
      if (keep_) KeepCurrent();
      lastKept_ = keep_;
    } catch (const Exception& e) {
      if (!KeepDamaged(e)) RaiseAtRecord(e);
    }
    ++recordNumber_;
  }
}

void TXLSReader::RaiseAtRecord(const Exception& e) {
  char head[80];
  std::snprintf(head, sizeof head, "Error on reading record # %d, %.4X Offs: %.8X\r",
                static_cast<int>(recordNumber_), static_cast<unsigned>(header_.Id),
                static_cast<unsigned>(SafePosition()));
  throw Exception(std::string(head) + e.what());
}

bool TXLSReader::KeepDamaged(const Exception& e) {
  if (!KeptWhenDamaged(header_.Id) || !dataLoaded_ || skippingView_) return false;
  if (SafePosition() != recordPos_ + 4u + header_.Length) return false;
  workbook_.ReadLog().Add({recordNumber_, header_.Id, recordPos_, e.what()});
  keep_ = true;
  KeepCurrent();
  lastKept_ = true;
  return true;
}

std::uint32_t TXLSReader::SafePosition() {
  try {
    return stream_.Position();
  } catch (const Exception&) {
    return recordPos_;
  }
}

void TXLSReader::ReadUnencryptedData() {
  const std::uint32_t got = stream_.ReadBofData(buffer_.data(), header_.Length);
  if (got != header_.Length) {
    throw Exception("BOF record at offset " + std::to_string(recordPos_) +
                    ": its data runs past the end of the stream");
  }
  dataLoaded_ = true;
}

void TXLSReader::ReportProgress() {
  progressCount_ = 0;
  if (!workbook_.OnProgress) return;
  const std::uint64_t size = stream_.BookStreamSize();
  // A plain file has no size to measure against: it reports only 0 and 100.
  if (size == 0) return;
  const std::uint64_t pos = stream_.Position();
  const auto percent =
      static_cast<std::int32_t>(std::min<std::uint64_t>(100, (pos * 100 + size / 2) / size));
  workbook_.OnProgress(workbook_, percent);
}

void TXLSReader::HandleRecord() {
  const std::uint16_t id = header_.Id;
  // None of the ids below has a handler.
  if (TRecordHandler handler = FindRecordHandler(id)) return handler(*this);
  if (id == Id(RecordId::Eof)) return ReadEOF();
  if (IsBof(id)) return ReadBOF();
  if (id == Id(RecordId::FilePass)) return ReadFilePass();
  if (id == Id(RecordId::UsersViewBegin)) {
    keep_ = false;
    skippingView_ = true;
    return;
  }
  if (IsDropped(id)) {
    keep_ = false;
    return;
  }
  if (id == Id(RecordId::Continue)) {
    // A CONTINUE belongs to the record before it: kept behind a kept record,
    // never behind one a handler consumed.
    keep_ = lastKept_;
  }
}

void TXLSReader::ReadBOF() {
  keep_ = false;
  if (header_.Length < 4) throw Exception("Invalid BOF size");
  const std::uint16_t type = static_cast<std::uint16_t>(buffer_[2] | (buffer_[3] << 8));
  // Where a worksheet goes on, a sub-stream of another kind than a chart or
  // the next worksheet (whose EOF this one lacks) ends nothing: its records
  // stay with the sheet as read, and the sheet's own records go on after it.
  if (inWorksheet_ && type != kBofWorksheet && type != kBofChart && type != kBofVbModule &&
      type != kBofMacroSheet && type != kBofWorkspace) {
    return KeepForeignSubstream(type);
  }
  switch (type) {
    case kBofWorkbookGlobals:
      if (header_.Length > 256) throw Exception("Invalid BOF size");
      storage_ = &workbook_.Globals();
      sheet_ = nullptr;
      inWorksheet_ = false;
      storage_->StoreDefault(header_.Id, Data());
      break;
    case kBofWorksheet:
      StartWorksheet();
      break;
    case kBofChart:
      if (inWorksheet_) {
        KeepEmbeddedChart();
      } else {
        ++bofCounter_;
        LoadChartSheet();
        // Its EOF was read with it: the last sheet may have ended here.
        if (bofCounter_ >= static_cast<std::int32_t>(names_.size()) - 1) done_ = true;
      }
      break;
    case kBofVbModule:
      throw Exception("VB module unhandled");
    case kBofMacroSheet:
      throw Exception("BIFF4 Macro unhandled");
    case kBofWorkspace:
      throw Exception("BIFF4 Workbook unhandled");
    default:
      break;
  }
}

void TXLSReader::StartWorksheet() {
  EndWithoutEof();
  ++bofCounter_;
  ++sheetIndex_;
  TSheets& sheets = workbook_.Sheets();
  const bool plain = Version() < TExcelVersion::xvExcel50 && names_.empty();
  if (!plain && static_cast<std::size_t>(bofCounter_) >= names_.size()) {
    throw Exception("Worksheet " + std::to_string(bofCounter_ + 1) + " has no BOUNDSHEET record");
  }
  // A plain BIFF2-4 file is one worksheet without a name.
  const std::u16string& name =
      plain ? std::u16string(u"Sheet1") : names_[static_cast<std::size_t>(bofCounter_)].Name;
  TSheet& sheet = sheets.Add(name);
  if (!plain) {
    if (sheet.GetName() != name && !sheet.TrySetName(name)) {
      throw Exception("Sheet name \"" + Utf16ToUtf8(name) + "\" allready exists");
    }
    sheet.Visibility = names_[static_cast<std::size_t>(bofCounter_)].Visibility;
  }
  sheet_ = &sheet;
  cellsPlaced_ = nullptr;
  inWorksheet_ = true;
  storage_ = &sheet.Records();
  storage_->StoreDefault(header_.Id, Data());
}

void TXLSReader::ReadEOF() {
  keep_ = false;
  // A book without BOUNDSHEET records ends with its globals; but an EOF with
  // BOUNDSHEET records or sheets behind it ends them early, and reading on
  // to the end of the stream would leave out every sheet.
  if (names_.empty() && sheet_ == nullptr && storage_ == &workbook_.Globals() && SheetsFollow()) {
    throw Exception("The workbook globals end before their BOUNDSHEET records");
  }
  storage_->StoreDefault(header_.Id, Data());
  inWorksheet_ = false;
  if (names_.empty() || bofCounter_ >= static_cast<std::int32_t>(names_.size()) - 1) done_ = true;
}

void TXLSReader::EndWithoutEof() {
  if (storage_ == nullptr) return;
  const TStorageRecord* eof = storage_->Slot(Id(RecordId::Eof));
  if (eof == nullptr || eof->ListIndex >= 0) return;
  storage_->StoreDefault(Id(RecordId::Eof), {});
  inWorksheet_ = false;
}

bool TXLSReader::SheetsFollow() {
  const std::uint32_t start = stream_.Position();
  bool found = false;
  TRecordHeader h;
  // Every header takes 4 bytes: the walk ends with the stream.
  while (!found && stream_.ReadHeader(h) == 4) {
    found = h.Id == Id(RecordId::BoundSheet) || IsBof(h.Id);
    if (h.Length > 0) stream_.Seek(h.Length, 1);
  }
  stream_.Seek(static_cast<std::int32_t>(start), 0);
  return found;
}

// Not a sub-stream a worksheet holds: kept whole in the sheet's records, up
// to the EOF that closes it, and said in the read log.
void TXLSReader::KeepForeignSubstream(std::uint16_t type) {
  char reason[96];
  std::snprintf(reason, sizeof reason,
                "a sub-stream of type %.4X inside a worksheet, kept as read up to its EOF",
                static_cast<unsigned>(type));
  workbook_.ReadLog().Add({recordNumber_, header_.Id, recordPos_, reason});
  KeepEmbeddedChart();
}

// A chart inside a worksheet's drawing: its sub-stream stays with the sheet's
// records, byte for byte, up to the EOF that closes it.
void TXLSReader::KeepEmbeddedChart() {
  storage_->AddRec(header_.Id, Data());
  ReadSubstreamTo(storage_);
}

// A chart sheet takes the name and visibility of the BOUNDSHEET entry at its
// position; its records, up to its EOF, are kept by the chart-sheet list.
void TXLSReader::LoadChartSheet() {
  const auto at = static_cast<std::size_t>(bofCounter_);
  if (at >= names_.size()) {
    throw Exception("Chart sheet " + std::to_string(bofCounter_ + 1) + " has no BOUNDSHEET record");
  }
  const std::int32_t bofNumber = recordNumber_;
  const std::uint32_t bofOffset = recordPos_;
  TSheetChart& chart = workbook_.SheetCharts().LoadChartSheet(stream_, names_[at].Name, header_.Id,
                                                              Data(), bofCounter_);
  chart.Visibility = names_[at].Visibility;
  // Its records stay as read, its views unbound: the book reads on.
  if (!chart.BindError().empty())
    workbook_.ReadLog().Add({bofNumber, header_.Id, bofOffset, chart.BindError()});
}

void TXLSReader::ReadSubstreamTo(TRecordStorageDefault* target) {
  ReadChartSubstream(stream_, [target](std::uint16_t id, std::span<const std::uint8_t> data) {
    target->AddRec(id, data);
  });
}

void TXLSReader::ReadFilePass() {
  keep_ = false;
  ByteReader body = Body();
  // BIFF5 knows only the XOR obfuscation, which has no type word.
  const std::uint16_t type = Version() == TExcelVersion::xvExcel97 ? body.U16() : 0;
  if (type == 0) throw Exception("File encrypted with non-standard key. French?");
  if (type != 1) throw Exception("Can not read file, unknown type of encryption.");
  const std::uint16_t major = body.U16();
  if (major >= 2 && major <= 4) {
    throw Exception("Can not read file: CryptoAPI encryption is not supported.");
  }
  // Any other version is no RC4 header this reader knows how to key.
  if (major != 1) throw Exception("Can not read file, unknown type of encryption.");
  // Books protected only against writing are encrypted with the password
  // spreadsheets use when none is set: such a book opens without asking. A
  // damaged header is left to the checks below.
  if (Data().size() >= kFilePassSize && stream_.SetReadPassword(Data(), kDefaultPassword)) return;
  if (!workbook_.OnPassword) throw Exception("File is encrypted. Password required.");
  std::u16string password;
  workbook_.OnPassword(workbook_, password);
  if (password.empty()) throw Exception("Password is missing.");
  if (!stream_.SetReadPassword(Data(), password)) throw Exception("Invalid password");
}

void TXLSReader::FinishData() {
  if (dataLoaded_) return;
  const std::uint32_t end = recordPos_ + 4 + header_.Length;
  const std::uint32_t pos = stream_.Position();
  if (pos > recordPos_ + 4) return;  // the handler read the record itself
  if (keep_) {
    LoadData();
  } else if (pos < end) {
    stream_.Seek(static_cast<std::int32_t>(end - pos), 1);
  }
}

void TXLSReader::LoadData() {
  if (dataLoaded_) return;
  if (stream_.Position() != recordPos_ + 4)
    throw Exception("[int] Record data already read from the stream");
  stream_.ReadData(header_, buffer_.data(), header_.Length);
  dataLoaded_ = true;
}

void TXLSReader::SetData(std::span<const std::uint8_t> data) {
  if (data.size() > buffer_.size()) throw Exception("[int] Record data too long");
  std::memmove(buffer_.data(), data.data(), data.size());
  header_.Length = static_cast<std::uint16_t>(data.size());
  dataLoaded_ = true;
}

void TXLSReader::KeepCurrent() {
  LoadData();
  // A record whose kind has a default (TABID ...) takes that default's place
  // the first time, so it is not written twice.
  const TStorageRecord* slot = IsBof(header_.Id) ? nullptr : storage_->Slot(header_.Id);
  if (slot != nullptr && slot->ListIndex < 0) {
    storage_->StoreDefault(header_.Id, Data());
  } else {
    storage_->AddRec(header_.Id, Data());
  }
}

bool TXLSReader::InGlobals() const { return storage_ == &workbook_.Globals(); }

TSheet& TXLSReader::NeedSheet() {
  if (sheet_ == nullptr || !inWorksheet_) throw Exception("Cell record outside a worksheet");
  return *sheet_;
}

TSheet& TXLSReader::NeedCellSheet() {
  TSheet& sheet = NeedSheet();
  if (cellsPlaced_ != &sheet) {
    sheet.Records().PlaceInternal(IR_CELLS);
    cellsPlaced_ = &sheet;
  }
  return sheet;
}

TSheet& TXLSReader::TakeSheetRecord(std::uint16_t placeholder) {
  TSheet& sheet = NeedSheet();
  keep_ = false;
  sheet.Records().PlaceInternal(placeholder);
  return sheet;
}

TReadRecord TXLSReader::ReadNextRecord() {
  TReadRecord rec;
  if (stream_.ReadHeader(rec.Header) < 4) throw Exception("Unexpected end of the workbook stream");
  if (rec.Header.Length > stream_.MaxRecordData()) {
    throw Exception("Record " + std::to_string(rec.Header.Id) + " longer than the largest record");
  }
  rec.Data.resize(rec.Header.Length);
  stream_.ReadData(rec.Header, rec.Data.data(), rec.Header.Length);
  return rec;
}

void TXLSReader::AddSheetName(std::u16string name, std::uint8_t visibility) {
  names_.push_back({std::move(name), visibility});
}

}  // namespace xls
