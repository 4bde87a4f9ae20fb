#include "biff/XLSWriter2.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "biff/BookRecords2.h"
#include "biff/CellRecords2.h"
#include "biff/ExtraObjects.h"
#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/RecordWriters2.h"
#include "biff/WorkbookCipher.h"
#include "drawing/EscherDrawing2.h"
#include "drawing/EscherGroup2.h"
#include "drawing/SheetDrawingRecords2.h"
#include "formula/SheetRules2.h"
#include "workbook/CellFormats2.h"
#include "workbook/Exception.h"
#include "workbook/NumberFormats2.h"
#include "workbook/SheetData2.h"
#include "workbook/SheetSettings2.h"
#include "workbook/WorkbookSettings2.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

bool HoldsRecord(const TBaseRecordStorage& records, RecordId id) {
  for (std::size_t i = 0; i < records.Count(); ++i) {
    if (records.GetRec(i).Id == Id(id)) return true;
  }
  return false;
}

// The default records are in their BIFF8 form; a never-read workbook written
// as BIFF5 gets the BIFF5 forms, or other readers take it for BIFF8 (BOF),
// read its 8-bit texts as UTF-16 (CODEPAGE) and its records at BIFF8 sizes.
void SetBiff5Bof(TStorageRecord& bof, std::uint16_t substream) {
  bof.Data = {0x00, 0x05, static_cast<std::uint8_t>(substream), 0x00, 0xAF, 0x18, 0xCD, 0x07};
}

void AdaptGlobalDefaultsToBiff5(TRecordStorageGlobals& globals) {
  SetBiff5Bof(globals.GetBOF(), kBofWorkbookGlobals);
  for (std::size_t i = 0; i < globals.Count(); ++i) {
    TStorageRecord& rec = globals.GetRec(i);
    if (rec.Id == Id(RecordId::CodePage)) {
      rec.Data.clear();
      AppendLe16(rec.Data, static_cast<std::uint16_t>(SystemCodePage()));
    }
  }
}

void AdaptSheetDefaultsToBiff5(TRecordStorageSheet& records) {
  SetBiff5Bof(records.GetBOF(), kBofWorksheet);
  // DIMENSIONS takes its 10-byte form from its length.
  records.GetDimensions().Data.resize(10);
  TStorageRecord& window2 = records.GetWindow2();
  if (window2.Data.size() > 10) window2.Data.resize(10);
}

// A workbook read from a file of another version keeps that file's BOF,
// DIMENSIONS and WINDOW2; written as they are, readers take a BIFF8 file for
// BIFF5 (or the reverse) by its BOF and read the other records at the wrong
// sizes. Records already in the written version's form stay as read.
void FitBofToVersion(TStorageRecord& bof, bool biff8) {
  const std::uint8_t substream = bof.Data.size() >= 3 ? bof.Data[2] : kBofWorksheet;
  const std::uint16_t version = bof.Data.size() >= 2 ? bof.Word(0) : 0;
  if (biff8 && version != 0x0600) {
    bof.Data = {0x00, 0x06, substream, 0x00, 0xAF, 0x18, 0xCD, 0x07,
                0xC9, 0x80, 0x00, 0x00, 0x06, 0x01, 0x00, 0x00};
  } else if (!biff8 && version != 0x0500) {
    SetBiff5Bof(bof, substream);
  }
}

void FitSheetRecordsToVersion(TRecordStorageSheet& records, bool biff8) {
  FitBofToVersion(records.GetBOF(), biff8);
  // The used range is stored afresh before the sheet is written, in the
  // layout its length gives.
  TStorageRecord& dimensions = records.GetDimensions();
  const std::size_t size = biff8 ? 14 : 10;
  if (dimensions.Data.size() != size) dimensions.Data.assign(size, 0);
  TStorageRecord* window2 = records.Slot(Id(RecordId::Window2));
  if (window2 == nullptr) return;
  if (biff8 && window2->Data.size() < 18) {
    // BIFF5 has an RGB grid colour where BIFF8 has a palette index and the
    // zooms: the default grid colour (64) and no zoom of its own.
    window2->Data.resize(6, 0);
    window2->Data.insert(window2->Data.end(), {0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  } else if (!biff8 && window2->Data.size() > 10) {
    window2->Data.resize(10);
  }
}

// CODEPAGE's value for UTF-16, which BIFF8 books name.
constexpr std::uint16_t kCodePageUtf16 = 1200;

// A read sheet without DEFCOLWIDTH has the width of 8 all the same; the
// default supplied for it is written only once it holds another width.
bool SuppliedDefaultWidth(const TStorageRecord& rec) {
  return rec.Id == Id(RecordId::DefColWidth) && rec.Supplied && rec.Data.size() == 2 &&
         rec.Data[0] == 8 && rec.Data[1] == 0;
}

bool IsGlobalsBof(const TStorageRecord& rec) {
  return rec.Id == Id(RecordId::Bof) && rec.Data.size() >= 4 &&
         rec.Data[2] == kBofWorkbookGlobals && rec.Data[3] == 0;
}

// Records of the BIFF8 defaults that BIFF5 does not have: a BIFF5 file holds
// them only when the default list gave them (DSF, TABID, PROT4REV, RECALCID).
bool Biff8OnlyDefault(std::uint16_t id) {
  return id == Id(RecordId::Dsf) || id == Id(RecordId::TabId) ||
         id == Id(RecordId::ProtectionRev4) || id == Id(RecordId::RecalcId);
}

}  // namespace

// ---------------------------------------------------------------------------
// TBoundsheetList

void TBoundsheetList::AddSheet(std::int32_t index, std::u16string name) {
  items_.push_back({0, index, -1, std::move(name)});
}

void TBoundsheetList::AddChart(std::int32_t index, std::u16string name) {
  items_.push_back({1, index, -1, std::move(name)});
}

TBoundsheetData* TBoundsheetList::FindSheet(std::int32_t index) {
  // Worksheets are listed in their order, so a book without charts finds its
  // entry at once rather than by a walk per sheet.
  if (index >= 0 && static_cast<std::size_t>(index) < items_.size()) {
    TBoundsheetData& at = items_[static_cast<std::size_t>(index)];
    if (at.Kind == 0 && at.Index == index) return &at;
  }
  for (auto& item : items_) {
    if (item.Kind == 0 && item.Index == index) return &item;
  }
  return nullptr;
}

TBoundsheetData* TBoundsheetList::FindChart(std::int32_t index) {
  for (auto& item : items_) {
    if (item.Kind == 1 && item.Index == index) return &item;
  }
  return nullptr;
}

void TBoundsheetList::PatchOffset(const TBoundsheetData& entry, TXLSStream& stream) {
  if (entry.OffsetPos < 0) throw Exception("[int] BOUNDSHEET of a sheet was not written");
  const std::uint32_t position = stream.Position();
  stream.Seek(entry.OffsetPos, 0);
  stream.WriteDWord(position);
  stream.Seek(0, 2);
}

// ---------------------------------------------------------------------------
// TXLSWriter

TXLSWriter::TXLSWriter(TXLSWorkbook& workbook) : workbook_(workbook) {}
TXLSWriter::~TXLSWriter() = default;

bool TXLSWriter::Biff8() const { return workbook_.Version() == TExcelVersion::xvExcel97; }

void TXLSWriter::WriteEmptyRec(std::uint16_t id) { stream_.WriteHeader(id, 0); }

void TXLSWriter::WriteWordRec(std::uint16_t id, std::uint16_t value) {
  stream_.WriteHeader(id, 2);
  stream_.WriteWord(value);
}

void TXLSWriter::WriteDataRec(std::uint16_t id, std::span<const std::uint8_t> data) {
  if (data.size() > stream_.MaxRecordData()) {
    throw Exception("[int] Record " + std::to_string(id) + " is longer than a record holds");
  }
  stream_.WriteHeader(id, static_cast<std::uint16_t>(data.size()));
  if (!data.empty()) stream_.Write(data.data(), static_cast<std::uint32_t>(data.size()));
}

namespace {

// The code page the CODEPAGE record read names, 0 for none: in the globals,
// or, in a BIFF2-BIFF4 book (one stream), among its worksheet's records.
int ReadCodePage(TXLSWorkbook& book) {
  const TStorageRecord* rec = book.Globals().Slot(Id(RecordId::CodePage));
  if (rec != nullptr && rec->Data.size() >= 2 && rec->Word(0) != kCodePageUtf16) return rec->Word(0);
  if (book.Version() >= TExcelVersion::xvExcel50 || book.Sheets().Count() == 0) return 0;
  const auto& records = book.Sheets()[0].Records();
  for (std::size_t i = 0; i < records.Count(); ++i) {
    const TStorageRecord& kept = records.GetRec(i);
    if (kept.Id == Id(RecordId::CodePage) && kept.Data.size() >= 2) return kept.Word(0);
  }
  return 0;
}

// 8-bit texts below BIFF8 are written in the code page the file's CODEPAGE
// record names, so a read file's texts go back as they came; the engine's
// setting is restored afterwards.
class TTextCodePageScope {
 public:
  explicit TTextCodePageScope(TXLSWorkbook& book) : saved_(SystemCodePage()) {
    const int codePage = ReadCodePage(book);
    if (codePage != 0 && codePage != kCodePageUtf16) SetSystemCodePage(codePage);
  }
  ~TTextCodePageScope() { SetSystemCodePage(saved_); }
  TTextCodePageScope(const TTextCodePageScope&) = delete;
  TTextCodePageScope& operator=(const TTextCodePageScope&) = delete;

 private:
  int saved_;
};

}  // namespace

void TXLSWriter::Write(RawStream* stream) {
  std::optional<TTextCodePageScope> codePage;
  if (workbook_.Version() < TExcelVersion::xvExcel97) codePage.emplace(workbook_);
  if (workbook_.Version() < TExcelVersion::xvExcel50) {
    WriteBIFF4(stream);
    return;
  }
  // Refused before anything is opened, so the target stays as it was: BIFF5
  // knows only the XOR obfuscation, which this writer does not produce.
  if (!workbook_.WritePassword.empty() && !Biff8()) {
    throw Exception("Can not write an encrypted workbook: encryption is not supported");
  }
  boundsheets_.Clear();
  try {
    BuildSheetOrder();
    KeepSelectedTabOnASheet();
    TExtraObjects& extra = workbook_.ExtraObjects();
    stream_.SetExtraObjects(extra.Empty() ? nullptr : &extra);
    stream_.SetPreserveMacros(workbook_.PreserveMacros);
    stream_.SetTargetStream(stream);
    stream_.OpenWrite(workbook_.FilenamePath(), workbook_.Version());
    WriteBook();
    if (workbook_.PreserveMacros && !extra.Empty()) stream_.WriteExtraStorages();
    if (!workbook_.WritePassword.empty()) stream_.PrepareWriteKey(workbook_.WritePassword);
    stream_.Close();
  } catch (...) {
    stream_.Abandon();
    boundsheets_.Clear();
    throw;
  }
  boundsheets_.Clear();
}

// Every sheet keeps its place among all sheets, chart sheets included: a
// chart sheet's SheetIndex is its position in the book it was read from, so
// the charts' references to other sheets still hold. Chart sheets whose place
// lies past the end follow the last worksheet, in the order they were read.
void TXLSWriter::BuildSheetOrder() {
  TSheets& sheets = workbook_.Sheets();
  TSheetCharts& charts = workbook_.SheetCharts();
  if (workbook_.IsNewWorkbook()) SelectActiveSheetAlone();
  ShowActiveSheetAlone();
  for (int tab : SheetTabs(sheets.Count(), charts)) {
    if (tab >= 0) {
      boundsheets_.AddSheet(tab, sheets[tab].GetName());
    } else if (ChartWritable(-1 - tab)) {
      boundsheets_.AddChart(-1 - tab, charts.GetItem(-1 - tab).Name);
    }
  }
}

// Several selected sheets open as a group, where typing edits them all: a
// new book selects its active sheet alone. A read book keeps the selection
// it was read with.
void TXLSWriter::SelectActiveSheetAlone() {
  TSheets& sheets = workbook_.Sheets();
  const int active = std::min<int>(workbook_.Workbook().GetSelectedTab(), sheets.Count() - 1);
  for (int s = 0; s < sheets.Count(); ++s) {
    TRecordStorageSheet& records = sheets[s].Records();
    const std::uint16_t options = records.GetWindow2Options();
    records.SetWindow2Options(s == active ? options | kWindow2Selected
                                          : options & ~kWindow2Selected);
  }
}

// A selected tab past the last sheet names no sheet, and readers report it
// as the active one: the last sheet takes its place, as it does for the
// selection of a new book.
void TXLSWriter::KeepSelectedTabOnASheet() {
  TWorkbookData& window = workbook_.Workbook();
  const int tabs = boundsheets_.Count();
  if (tabs > 0 && window.GetSelectedTab() >= tabs) {
    window.SetSelectedTab(static_cast<std::uint16_t>(tabs - 1));
  }
}

// The shown flag tells which sheet the book window displays; readers that
// open on the last sheet carrying it would pass over the active one when
// every sheet carries it (as a new sheet's defaults do), so it goes on the
// active tab's worksheet alone, in read books too.
void TXLSWriter::ShowActiveSheetAlone() {
  TSheets& sheets = workbook_.Sheets();
  const std::vector<int> tabs = SheetTabs(sheets.Count(), workbook_.SheetCharts());
  const std::size_t selected = workbook_.Workbook().GetSelectedTab();
  // A tab past the last is the last worksheet, as for the selection.
  const int active = selected < tabs.size() ? tabs[selected] : sheets.Count() - 1;
  for (int s = 0; s < sheets.Count(); ++s) {
    TRecordStorageSheet& records = sheets[s].Records();
    const std::uint16_t options = records.GetWindow2Options();
    records.SetWindow2Options(s == active ? options | kWindow2Shown : options & ~kWindow2Shown);
  }
}

// A chart sheet's records fit only a book of the version they were read in
// (a new one's, Excel 97): in a book of another version it is left out.
bool TXLSWriter::ChartWritable(int index) {
  const TSheetChart& chart = workbook_.SheetCharts().GetItem(index);
  return (chart.Tree() != nullptr || chart.RecordCount() > 0) &&
         chart.Version == workbook_.Version();
}

void TXLSWriter::WriteChartSheet(int index) {
  const TBoundsheetData* entry = boundsheets_.FindChart(index);
  if (entry == nullptr)
    throw Exception("[int] Chart sheet " + std::to_string(index) + " is not listed");
  boundsheets_.PatchOffset(*entry, stream_);
  workbook_.SheetCharts().SaveChartSheet(index, stream_);
}

// The sheets go out in the order of their BOUNDSHEET records.
void TXLSWriter::WriteBook() {
  TRecordStorageGlobals& globals = workbook_.Globals();
  if (globals.Count() == 0) {
    globals.FlushDefaults();
    if (!Biff8()) AdaptGlobalDefaultsToBiff5(globals);
  } else {
    globals.FrameWithBofAndEof();
    FitBofToVersion(globals.GetBOF(), Biff8());
  }
  // The drawing group written first counts the pictures the sheets show.
  if (Biff8()) {
    TSheets& sheets = workbook_.Sheets();
    for (int s = 0; s < sheets.Count(); ++s) sheets[s].Drawing().MarkUsedPictures();
  }
  WriteGlobals();
  for (int n = 0; n < boundsheets_.Count(); ++n) {
    const TBoundsheetData& entry = boundsheets_.GetItem(n);
    if (entry.Kind == 1) {
      WriteChartSheet(entry.Index);
    } else {
      WriteSheet(entry.Index);
    }
  }
}

void TXLSWriter::WriteGlobals() {
  TRecordStorageGlobals& globals = workbook_.Globals();
  passwordWritten_ = false;
  tabIdWritten_ = false;
  for (std::size_t i = 0; i < globals.Count(); ++i) {
    try {
      if (OnGlobalsRecord) OnGlobalsRecord(i, globals.GetRec(i).Id);
      WriteGlobalsRecord(i);
    } catch (const Exception& e) {
      throw Exception("Error on writing record # " + std::to_string(i) + "\r" + e.what());
    }
  }
}

void TXLSWriter::WriteGlobalsRecord(std::size_t position) {
  TRecordStorageGlobals& globals = workbook_.Globals();
  const TStorageRecord& rec = globals.GetRec(position);
  if (!Biff8() && Biff8OnlyDefault(rec.Id)) return;
  switch (rec.Id) {
    case Id(RecordId::Password):
      // The first one is the file's (or the default); its hash goes back as
      // read, so a protected structure keeps its password.
      if (!passwordWritten_) {
        passwordWritten_ = true;
        globals.WriteRec(position, stream_);
      }
      return;
    case Id(RecordId::ObProj):
      if (workbook_.PreserveMacros) WriteEmptyRec(Id(RecordId::ObProj));
      return;
    case Id(RecordId::TabId):
      // Generated anew, once: a read file's own TABID takes the default's
      // place, and its sheet list may have changed since.
      if (!tabIdWritten_) {
        tabIdWritten_ = true;
        WriteTabId();
      }
      return;
    case Id(RecordId::Continue):
      // The rest of a read file's TABID goes with it.
      if (ContinuesTabId(position)) return;
      globals.WriteRec(position, stream_);
      return;
    case Id(RecordId::WriteAccess):
      // The storage holds the BIFF8 form, also for a BIFF5 file read.
      WriteWriteAccess(stream_, globals, position);
      return;
    case Id(RecordId::CodePage):
      // 8-bit texts go out in the code page they were read in: a BIFF5 book
      // read without CODEPAGE (or naming UTF-16, which 8-bit texts never
      // are) names that one, not the BIFF8 default's UTF-16.
      if (!Biff8() && (rec.Supplied || rec.Word(0, 0) == kCodePageUtf16)) {
        WriteWordRec(Id(RecordId::CodePage), static_cast<std::uint16_t>(SystemCodePage()));
      } else {
        globals.WriteRec(position, stream_);
      }
      return;
    case IR_FORMATS: {
      const TExcelVersion v = workbook_.Version();
      xls::WriteFonts(stream_, v, workbook_.Fonts());
      xls::WriteFormats(stream_, v, workbook_.XFTable().NumberFormats());
      xls::WriteXFs(stream_, v, workbook_.XFTable());
      xls::WriteStyles(stream_, workbook_.IsNewWorkbook(), workbook_.Styles());
      if (NeedsPalette(v, workbook_.ReadVersion()) && !HoldsRecord(globals, RecordId::Palette)) {
        const std::vector<std::uint8_t> palette = PaletteBody(WorkbookPalette());
        WriteDataRec(Id(RecordId::Palette), palette);
      }
      return;
    }
    case IR_BOUNDSHEETS:
      WriteBoundsheets();
      return;
    case IR_NAMES:
      // Older versions keep their records of names as read.
      if (Biff8()) {
        // This workbook's SUPBOOK counts the tabs: chart sheets too.
        workbook_.FormulaHandler().SetSheetCount(boundsheets_.Count());
        workbook_.FormulaHandler().ExternalNames().WriteRecords(stream_);
        workbook_.FormulaHandler().InternalNames().WriteRecords(stream_);
      }
      return;
    case IR_DRAWINGGROUP:
      // Drawings are a BIFF8 feature.
      if (Biff8()) WriteMsoDrawingGroup(stream_, workbook_.MSOPictures());
      return;
    case IR_SST:
      // BIFF5 has no shared strings: its cells carry their texts (LABEL).
      if (Biff8()) workbook_.Sheets().WriteSST(stream_);
      return;
    default:
      globals.WriteRec(position, stream_);
      if (IsGlobalsBof(rec) && !workbook_.WritePassword.empty()) WriteFilePass();
      return;
  }
}

void TXLSWriter::WriteFilePass() {
  std::random_device random;
  std::array<std::uint8_t, 16> salt{};
  std::array<std::uint8_t, 16> verifier{};
  for (auto& b : salt) b = static_cast<std::uint8_t>(random());
  for (auto& b : verifier) b = static_cast<std::uint8_t>(random());
  const auto body = TWorkbookCipher::MakeFilePass(workbook_.WritePassword, salt, verifier);
  WriteDataRec(::xls::Id(RecordId::FilePass), body);
}

// Past 4,112 sheets the list goes on in CONTINUE records.
void TXLSWriter::WriteTabId() {
  const int count = workbook_.Sheets().Count();
  std::vector<std::uint8_t> data;
  for (int i = 1; i <= count; ++i) AppendLe16(data, static_cast<std::uint16_t>(i));
  stream_.WriteSplitRecord(Id(RecordId::TabId), data.data(),
                           static_cast<std::uint32_t>(data.size()));
}

bool TXLSWriter::ContinuesTabId(std::size_t position) const {
  const TRecordStorageGlobals& globals = workbook_.Globals();
  while (position > 0 && globals.GetRec(position - 1).Id == Id(RecordId::Continue)) --position;
  return position > 0 && globals.GetRec(position - 1).Id == Id(RecordId::TabId);
}

void TXLSWriter::WriteBoundsheets() {
  TSheets& sheets = workbook_.Sheets();
  for (int n = 0; n < boundsheets_.Count(); ++n) {
    TBoundsheetData& entry = boundsheets_.GetItem(n);
    const bool chart = entry.Kind == 1;
    const std::uint8_t visibility = chart ? workbook_.SheetCharts().GetItem(entry.Index).Visibility
                                          : sheets[entry.Index].Visibility;
    entry.OffsetPos = static_cast<std::int32_t>(WriteBoundsheet(
        stream_, workbook_.Version(), entry.Name,
        chart ? TBoundSheetKind::bsChart : TBoundSheetKind::bsWorksheet, visibility));
  }
}

void TXLSWriter::WriteSheet(int index) {
  TSheet& sheet = workbook_.Sheets()[index];
  TRecordStorageSheet& records = sheet.Records();
  if (records.Count() == 0) {
    records.FlushDefaults();
    if (!Biff8()) AdaptSheetDefaultsToBiff5(records);
  } else {
    records.FrameWithBofAndEof();
    FitSheetRecordsToVersion(records, Biff8());
  }
  currentSheet_ = index;
  const TBoundsheetData* entry = boundsheets_.FindSheet(index);
  if (entry == nullptr) throw Exception("[int] Sheet " + std::to_string(index) + " is not listed");
  boundsheets_.PatchOffset(*entry, stream_);
  sheet.CalcDimensions();
  WriteSheetRecords(sheet);
}

void TXLSWriter::WriteSheetRecords(TSheet& sheet) {
  TRecordStorageSheet& records = sheet.Records();
  bool paneWritten = false;
  // The pane goes behind the records that belong between WINDOW2 and PANE
  // (the page-layout view and the zoom): readers refuse a book whose sheet
  // has them after the pane.
  bool panePending = false;
  for (std::size_t i = 0; i < records.Count(); ++i) {
    const std::uint16_t id = records.GetRec(i).Id;
    if (panePending && id != Id(RecordId::Plv) && id != Id(RecordId::Scl) &&
        id != Id(RecordId::Pane)) {
      xls::WritePane(stream_, sheet.Pane());
      panePending = false;
    }
    switch (id) {
      case IR_PAGEBREAKS:
        WritePageBreaks(stream_, workbook_.Version(), sheet.PrintSettings());
        break;
      case IR_HEADERFOOTER:
        WritePageHeader(stream_, workbook_.Version(), sheet.PrintSettings().Header);
        WritePageFooter(stream_, workbook_.Version(), sheet.PrintSettings().Footer);
        break;
      case IR_MARGINS:
        xls::WriteMargins(stream_, sheet.PrintSettings());
        break;
      case IR_COLINFO:
        sheet.Columns().WriteColInfo(stream_);
        break;
      case IR_CELLS:
        WriteCells(sheet);
        break;
      case IR_SHEETOBJECTS:
        // Drawings are a BIFF8 feature.
        if (Biff8()) WriteSheetDrawing(stream_, sheet);
        break;
      case IR_SHEETRULES:
        xls::WriteSheetRules(stream_, sheet);
        break;
      case IR_CONDFMTS:
        sheet.ConditionalFormats().WriteRecords(stream_);
        break;
      case IR_HYPERLINKS:
        sheet.Hyperlinks().WriteRecords(stream_);
        break;
      case IR_VALIDATIONS:
        sheet.Validations().WriteRecords(stream_);
        break;
      case Id(RecordId::Window2):
        records.WriteRec(i, stream_);
        paneWritten = sheet.Pane().Records().has_value() ||
                      sheet.Pane().UnsplitSelections() != nullptr;
        panePending = true;
        break;
      case Id(RecordId::Selection):
        // The pane wrote its own selections.
        if (!paneWritten) records.WriteRec(i, stream_);
        break;
      case Id(RecordId::Pane):
        // A PANE kept before WINDOW2 is written after it, from the model.
        break;
      default:
        if (id >= 0x8000) break;  // a placeholder of a part not built here
        if (SuppliedDefaultWidth(records.GetRec(i))) break;
        records.WriteRec(i, stream_);
        break;
    }
  }
  if (panePending) xls::WritePane(stream_, sheet.Pane());
}

void TXLSWriter::WriteCells(TSheet& sheet) {
  TCellWriteSettings settings;
  settings.Version = workbook_.Version();
  settings.RecalcFormulas = sheet.RecalcFormulas;
  settings.SharedFormulas = &sheet.SharedFormulas();
  if (workbook_.OnProgress) settings.Progress = [this] { workbook_.ProgressStep(); };
  TSheetCellWriter writer(sheet.Cells(), &sheet.Rows(), std::move(settings));
  writer.WriteCells(stream_);
}

// ---------------------------------------------------------------------------
// BIFF4

// Excel 2.1 and 3.0 books are written as BIFF4 too: a file without its BOF
// and XF records, as those versions' record sequence would give, no reader
// opens.
TExcelVersion TXLSWriter::Biff4Version() const {
  return workbook_.Version() < TExcelVersion::xvExcel40 ? TExcelVersion::xvExcel40
                                                        : workbook_.Version();
}

void TXLSWriter::WriteBIFF4(RawStream* stream) {
  boundsheets_.Clear();
  try {
    stream_.SetExtraObjects(nullptr);
    stream_.SetTargetStream(stream);
    stream_.OpenWrite(workbook_.FilenamePath(), Biff4Version());
    currentSheet_ = 0;
    WriteBIFF4Records();
    stream_.Close();
  } catch (...) {
    stream_.Abandon();
    throw;
  }
}

void TXLSWriter::WriteBIFF4Records() {
  TSheet& sheet = workbook_.Sheets()[0];
  TRecordStorageSheet& records = sheet.Records();
  TSheetSettings& settings = sheet.Settings();
  const TSheetOptions options = settings.GetOptions();
  const TOptionsDialog& dialog = workbook_.OptionsDialog();
  const TStorageRecord& setup = records.GetSetup();

  TBIFF4Book book;
  book.Version = Biff4Version();
  book.UserName = workbook_.GetUserName();
  book.CalcMode = dialog.CalcMode == TCalcMode::cmManual      ? 0
                  : dialog.CalcMode == TCalcMode::cmAutomatic ? 1
                                                              : 0xFFFF;
  book.R1C1Mode = options.Has(TSheetOption::soR1C1Mode);
  book.Iteration = options.Has(TSheetOption::soIteration);
  book.PrecisionAsDisplayed = dialog.GetPrecisionAsDisplayed();
  book.PrintHeaders = records.GetPrintHeaders();
  book.PrintGridlines = records.GetPrintGridlines();
  book.HCenter = records.GetHCenter();
  book.VCenter = records.GetVCenter();
  book.DefaultRowHeight = settings.GetDefaultRowHeight();
  book.ShowObjects = static_cast<std::uint16_t>(dialog.GetShowObjects());
  book.WsBool = WsBoolFlags(settings.GetWorkspaceOptions());
  book.Fonts = &workbook_.Fonts();
  book.Formats = &workbook_.XFTable().NumberFormats();
  book.XFs = &workbook_.XFTable();
  book.NewWorkbook = workbook_.IsNewWorkbook();
  for (int i = 0; !book.NewWorkbook && i < workbook_.Styles().Count(); ++i)
    book.Styles.push_back(workbook_.Styles().GetItem(i));
  book.Header = sheet.PrintSettings().Header;
  book.Footer = sheet.PrintSettings().Footer;
  book.PaperSize = static_cast<std::uint8_t>(setup.Word(0, 9));
  book.Scaling = setup.Word(2, 100);
  book.StartingPage = setup.Word(4, 1);
  book.SetupOptions = setup.Word(10, 0x0002);
  book.HeaderMargin = setup.Double(16, 0.5);
  book.FooterMargin = setup.Double(24, 0.5);
  book.Copies = setup.Word(32, 1);
  book.Backup = workbook_.GetBackup();
  book.BookProtected = workbook_.GetBookProtected();
  book.DefaultColWidth = settings.GetDefaultColWidth();
  // A book read without DEFCOLWIDTH gets none while its width stays 8.
  if (const TStorageRecord* width = records.Slot(Id(RecordId::DefColWidth));
      !workbook_.IsNewWorkbook() && width != nullptr && book.DefaultColWidth == 8 &&
      (width->Supplied || width->ListIndex < 0)) {
    book.DefaultColWidth = 0;
  }
  book.Columns = &sheet.Columns();
  // A BIFF2 to BIFF4 book keeps its PALETTE among its sheet's records.
  for (std::size_t i = 0; i < records.Count(); ++i) {
    if (records.GetRec(i).Id == Id(RecordId::Palette)) book.Palette = records.GetRec(i).Data;
  }
  if (book.Palette.empty() && NeedsPalette(workbook_.Version(), workbook_.ReadVersion())) {
    book.Palette = PaletteBody(WorkbookPalette());
  }
  TWorkbookData& window = workbook_.Workbook();
  book.WindowLeft = window.GetLeft();
  book.WindowTop = window.GetTop();
  book.WindowWidth = window.GetWidth();
  book.WindowHeight = window.GetHeight();
  book.WindowFlags = WorkbookOptionsToFlags(window.GetOptions());
  book.SelectedTab = window.GetSelectedTab();
  book.Window2Flags = static_cast<std::uint16_t>(Window2Flags(options) & 0x001F);
  // A read book's sheet window goes back as read, its selection included; the
  // sheet options the model holds replace their bits.
  if (!workbook_.IsNewWorkbook()) {
    book.Window2Options =
        static_cast<std::uint16_t>((records.GetWindow2Options() & ~0x001F) | book.Window2Flags);
  }
  book.HasPane = sheet.Pane().PaneType != TPaneType::ptNone;

  TCellWriteSettings cellSettings;
  cellSettings.Version = book.Version;
  cellSettings.RecalcFormulas = sheet.RecalcFormulas;
  if (workbook_.OnProgress) cellSettings.Progress = [this] { workbook_.ProgressStep(); };
  TSheetCellWriter cells(sheet.Cells(), &sheet.Rows(), std::move(cellSettings));
  book.FirstRow = static_cast<std::uint16_t>(cells.FirstRow());
  book.LastRowPlus1 =
      static_cast<std::uint16_t>(std::min<std::uint32_t>(cells.LastRowPlus1(), 0xFFFF));
  sheet.Cells().CalcUsedRange();
  sheet.Cells().ResetIterator();
  TCellValue first;
  if (sheet.Cells().NextValue(first)) {
    book.FirstCol = static_cast<std::uint16_t>(sheet.Cells().FirstCol());
    book.LastColPlus1 = static_cast<std::uint16_t>(sheet.Cells().LastCol() + 1);
  }
  xls::WriteBIFF4(stream_, book, &cells);
}

}  // namespace xls
