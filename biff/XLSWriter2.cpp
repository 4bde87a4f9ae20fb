#include "biff/XLSWriter2.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "biff/CellRecordWriter2.h"
#include "biff/ExtraObjects.h"
#include "biff/RecordStorage2.h"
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

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kPassword = 0x0013;
constexpr std::uint16_t kObProj = 0x00D3;
constexpr std::uint16_t kTabId = 0x013D;
constexpr std::uint16_t kFont = 0x0031;
constexpr std::uint16_t kFormat = 0x041E;
constexpr std::uint16_t kXF = 0x00E0;
constexpr std::uint16_t kStyle = 0x0293;
constexpr std::uint16_t kBoundsheet = 0x0085;
constexpr std::uint16_t kHorizontalPageBreaks = 0x001B;
constexpr std::uint16_t kVerticalPageBreaks = 0x001A;
constexpr std::uint16_t kHeader = 0x0014;
constexpr std::uint16_t kFooter = 0x0015;
constexpr std::uint16_t kLeftMargin = 0x0026;
constexpr std::uint16_t kWindow2 = 0x023E;
constexpr std::uint16_t kSelection = 0x001D;
constexpr std::uint16_t kPane = 0x0041;
constexpr std::uint16_t kMergedCells = 0x00E5;
constexpr std::uint16_t kSubstreamGlobals = 0x0005;
// A text of an 8-bit length field.
constexpr std::size_t kMaxShortText = 255;

// The built-in styles of a new workbook: XF index with the built-in flag,
// style number, level.
constexpr std::uint8_t kNewBookStyles[6][4] = {
    {0x10, 0x80, 0x03, 0xFF}, {0x11, 0x80, 0x06, 0xFF}, {0x12, 0x80, 0x04, 0xFF},
    {0x13, 0x80, 0x07, 0xFF}, {0x00, 0x80, 0x00, 0xFF}, {0x14, 0x80, 0x05, 0xFF},
};

class Bytes {
 public:
  void U8(std::uint8_t v) { data_.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void F64(double v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
  }
  void Raw(std::span<const std::uint8_t> b) { data_.insert(data_.end(), b.begin(), b.end()); }
  void Raw(std::string_view s) { data_.insert(data_.end(), s.begin(), s.end()); }
  void Wide(std::u16string_view text) {
    for (char16_t c : text) U16(static_cast<std::uint16_t>(c));
  }
  const std::vector<std::uint8_t>& Data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

// A text cut to what an 8-bit length field counts.
std::u16string_view Short(std::u16string_view text) { return text.substr(0, kMaxShortText); }

std::string ShortSystem(std::u16string_view text) {
  std::string bytes = WideToSystem(text);
  if (bytes.size() > kMaxShortText) bytes.resize(kMaxShortText);
  return bytes;
}

// The default records are in their BIFF8 form; a never-read workbook written
// as BIFF5 gets the BIFF5 forms, or other readers take it for BIFF8 (BOF),
// read its 8-bit texts as UTF-16 (CODEPAGE) and its records at BIFF8 sizes.
void SetBiff5Bof(TStorageRecord& bof, std::uint16_t substream) {
  bof.Data = {0x00, 0x05, static_cast<std::uint8_t>(substream), 0x00, 0xAF, 0x18, 0xCD, 0x07};
}

void AdaptGlobalDefaultsToBiff5(TRecordStorageGlobals& globals) {
  SetBiff5Bof(globals.GetBOF(), kSubstreamGlobals);
  const std::string name = globals.GetUserName();
  for (std::size_t i = 0; i < globals.Count(); ++i) {
    TStorageRecord& rec = globals.GetRec(i);
    if (rec.Id == 0x0042) {
      rec.Data = {static_cast<std::uint8_t>(SystemCodePage()),
                  static_cast<std::uint8_t>(SystemCodePage() >> 8)};
    } else if (rec.Id == 0x005C) {
      // A length byte and the name, padded with spaces to 32 bytes.
      const std::size_t n = std::min<std::size_t>(name.size(), 31);
      rec.Data.assign(32, 0x20);
      rec.Data[0] = static_cast<std::uint8_t>(n);
      std::memcpy(rec.Data.data() + 1, name.data(), n);
    }
  }
}

void AdaptSheetDefaultsToBiff5(TRecordStorageSheet& records) {
  SetBiff5Bof(records.GetBOF(), 0x0010);
  // DIMENSIONS takes its 10-byte form from its length.
  records.GetDimensions().Data.resize(10);
  TStorageRecord& window2 = records.GetWindow2();
  if (window2.Data.size() > 10) window2.Data.resize(10);
}

// Records of the BIFF8 defaults that BIFF5 does not have.
bool Biff8OnlyDefault(std::uint16_t id) {
  return id == 0x0161 || id == kTabId || id == 0x01AF || id == 0x01B7 || id == 0x01C1;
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

void TXLSWriter::Write(RawStream* stream) {
  if (workbook_.Version() < TExcelVersion::xvExcel50) {
    WriteBIFF4(stream);
    return;
  }
  // Refused before anything is opened, so the target stays as it was.
  if (!workbook_.WritePassword.empty()) {
    throw Exception("Can not write an encrypted workbook: encryption is not supported");
  }
  boundsheets_.Clear();
  try {
    BuildSheetOrder();
    TExtraObjects& extra = workbook_.ExtraObjects();
    stream_.SetExtraObjects(extra.Empty() ? nullptr : &extra);
    stream_.SetPreserveMacros(workbook_.PreserveMacros);
    stream_.SetTargetStream(stream);
    stream_.OpenWrite(workbook_.FilenamePath(), workbook_.Version());
    WriteBook();
    if (workbook_.PreserveMacros && !extra.Empty()) stream_.WriteExtraStorages();
    stream_.Close();
  } catch (...) {
    stream_.Abandon();
    boundsheets_.Clear();
    throw;
  }
  boundsheets_.Clear();
}

void TXLSWriter::BuildSheetOrder() {
  // Chart sheets are kept as raw records of their sheets until the chart
  // code reads them, so every entry here is a worksheet.
  TSheets& sheets = workbook_.Sheets();
  for (int s = 0; s < sheets.Count(); ++s) {
    TSheet& sheet = sheets[s];
    if (s == 0) {
      TRecordStorageSheet& records = sheet.Records();
      records.SetWindow2Options(records.GetWindow2Options() | kWindow2Selected);
    }
    boundsheets_.AddSheet(s, sheet.GetName());
  }
}

void TXLSWriter::WriteBook() {
  TRecordStorageGlobals& globals = workbook_.Globals();
  if (globals.Count() == 0) {
    globals.FlushDefaults();
    if (!Biff8()) AdaptGlobalDefaultsToBiff5(globals);
  }
  WriteGlobals();
  TSheets& sheets = workbook_.Sheets();
  for (int s = 0; s < sheets.Count(); ++s) WriteSheet(s);
}

void TXLSWriter::WriteGlobals() {
  TRecordStorageGlobals& globals = workbook_.Globals();
  passwordWritten_ = false;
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
  if (!Biff8() && workbook_.IsNewWorkbook() && Biff8OnlyDefault(rec.Id)) return;
  switch (rec.Id) {
    case kPassword:
      // The first one is the file's (or the default); its hash goes back as
      // read, so a protected structure keeps its password.
      if (!passwordWritten_) {
        passwordWritten_ = true;
        globals.WriteRec(position, stream_);
      }
      return;
    case kObProj:
      if (workbook_.PreserveMacros) WriteEmptyRec(kObProj);
      return;
    case kTabId:
      if (rec.Length() == 0) WriteTabId();
      return;
    case IR_FORMATS:
      WriteFonts();
      WriteFormats();
      WriteXFs();
      WriteStyles();
      return;
    case IR_BOUNDSHEETS:
      WriteBoundsheets();
      return;
    case IR_NAMES:
      // Names and external references are kept as read until the formula
      // code owns them.
      return;
    case IR_DRAWINGGROUP:
      // Likewise the drawing group.
      return;
    case IR_SST:
      workbook_.Sheets().WriteSST(stream_);
      return;
    default:
      globals.WriteRec(position, stream_);
      return;
  }
}

void TXLSWriter::WriteTabId() {
  const int count = workbook_.Sheets().Count();
  Bytes b;
  for (int i = 1; i <= count; ++i) b.U16(static_cast<std::uint16_t>(i));
  WriteDataRec(kTabId, b.Data());
}

void TXLSWriter::WriteFonts() {
  const TXFonts& fonts = workbook_.Fonts();
  for (int i = 0; i < fonts.Count(); ++i) {
    // There is no font 4 in a file: the written fonts keep their indices.
    if (i == 4) continue;
    const TXFont& font = fonts.GetItem(i);
    Bytes b;
    b.U16(static_cast<std::uint16_t>(font.Size20()));
    std::uint16_t options = 0;
    if (font.Style().Has(TXFontStyle::xfsItalic)) options |= 0x0002;
    if (font.Style().Has(TXFontStyle::xfsStrikeOut)) options |= 0x0008;
    b.U16(options);
    b.U16(static_cast<std::uint8_t>(font.Color()));
    b.U16(font.Style().Has(TXFontStyle::xfsBold) ? 700 : 400);
    b.U16(static_cast<std::uint16_t>(font.SubSuperScript()));
    static constexpr std::uint8_t kUnderline[] = {0x00, 0x01, 0x02, 0x21, 0x22};
    b.U8(kUnderline[static_cast<int>(font.Underline()) % 5]);
    b.U8(font.Family());
    b.U8(font.Charset());
    b.U8(0);
    if (Biff8()) {
      const std::u16string_view name = Short(font.Name());
      b.U8(static_cast<std::uint8_t>(name.size()));
      b.U8(1);
      b.Wide(name);
    } else {
      const std::string name = ShortSystem(font.Name());
      b.U8(static_cast<std::uint8_t>(name.size()));
      b.Raw(name);
    }
    WriteDataRec(kFont, b.Data());
  }
}

void TXLSWriter::WriteFormats() {
  const TNumberFormats& formats = workbook_.XFTable().NumberFormats();
  for (int p = 1; p < formats.Count(); ++p) {
    if (!formats.IsWritten(p)) continue;
    const TNumberFormat& format = formats.GetItem(p);
    Bytes b;
    if (Biff8()) {
      // 8224 bytes hold 4109 characters.
      const std::u16string_view text = std::u16string_view(format.Value()).substr(0, 4109);
      b.U16(static_cast<std::uint16_t>(format.Id()));
      b.U16(static_cast<std::uint16_t>(text.size()));
      b.U8(1);
      b.Wide(text);
    } else {
      const std::string text = ShortSystem(format.Value());
      b.U16(static_cast<std::uint16_t>(p));
      b.U8(static_cast<std::uint8_t>(text.size()));
      b.Raw(text);
    }
    WriteDataRec(kFormat, b.Data());
  }
}

void TXLSWriter::WriteXFs() {
  const TCellFormats& table = workbook_.XFTable();
  for (int i = 0; i < table.Count(); ++i) {
    const TCellFormat& format = table.GetItem(i);
    if (Biff8()) {
      const auto body = format.WriteXF8();
      WriteDataRec(kXF, body);
    } else {
      const auto body = format.WriteXF5();
      WriteDataRec(kXF, body);
    }
  }
}

void TXLSWriter::WriteStyles() {
  if (workbook_.IsNewWorkbook()) {
    for (const auto& style : kNewBookStyles) WriteDataRec(kStyle, style);
    return;
  }
  const TStyles& styles = workbook_.Styles();
  for (int i = 0; i < styles.Count(); ++i) WriteDataRec(kStyle, styles.GetItem(i));
}

void TXLSWriter::WriteBoundsheets() {
  for (int n = 0; n < boundsheets_.Count(); ++n) {
    TBoundsheetData& entry = boundsheets_.GetItem(n);
    Bytes b;
    b.U32(0);  // patched when the sheet is written
    b.U16(entry.Kind == 1 ? 0x0200 : 0x0000);
    if (Biff8()) {
      const std::u16string_view name = Short(entry.Name);
      b.U8(static_cast<std::uint8_t>(name.size()));
      b.U8(1);
      b.Wide(name);
    } else {
      const std::string name = ShortSystem(entry.Name);
      b.U8(static_cast<std::uint8_t>(name.size()));
      b.Raw(name);
    }
    stream_.WriteHeader(kBoundsheet, static_cast<std::uint16_t>(b.Data().size()));
    entry.OffsetPos = static_cast<std::int32_t>(stream_.Position());
    stream_.Write(b.Data().data(), static_cast<std::uint32_t>(b.Data().size()));
  }
}

void TXLSWriter::WriteSheet(int index) {
  TSheet& sheet = workbook_.Sheets()[index];
  TRecordStorageSheet& records = sheet.Records();
  if (records.Count() == 0) {
    records.FlushDefaults();
    if (!Biff8()) AdaptSheetDefaultsToBiff5(records);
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
  for (std::size_t i = 0; i < records.Count(); ++i) {
    const std::uint16_t id = records.GetRec(i).Id;
    switch (id) {
      case IR_PAGEBREAKS:
        WritePagebreaks(sheet);
        break;
      case IR_HEADERFOOTER:
        WriteHeaderFooter(sheet);
        break;
      case IR_MARGINS:
        WriteMargins(sheet);
        break;
      case IR_COLINFO:
        sheet.Columns().WriteColInfo(stream_);
        break;
      case IR_CELLS:
        WriteCells(sheet);
        break;
      case IR_SHEETOBJECTS:
        // The drawing is kept as read until the drawing code owns it.
        break;
      case IR_SHEETRULES:
        WriteSheetRules(sheet);
        break;
      case kWindow2:
        records.WriteRec(i, stream_);
        paneWritten = WritePane(sheet);
        break;
      case kSelection:
        // The pane wrote its own selections.
        if (!paneWritten) records.WriteRec(i, stream_);
        break;
      case kPane:
        // A PANE kept before WINDOW2 is written after it, from the model.
        break;
      default:
        if (id >= 0x8000) break;  // a placeholder of a part not built here
        records.WriteRec(i, stream_);
        break;
    }
  }
}

void TXLSWriter::WritePagebreaks(TSheet& sheet) {
  const TPrintSettings& print = sheet.PrintSettings();
  if (print.HorizPagebreaks().Count() > 0) {
    WriteDataRec(kHorizontalPageBreaks, print.HorizPagebreaks().RecordData(Biff8()));
  }
  if (print.VertPagebreaks().Count() > 0) {
    WriteDataRec(kVerticalPageBreaks, print.VertPagebreaks().RecordData(Biff8()));
  }
}

void TXLSWriter::WriteHeaderFooter(TSheet& sheet) {
  const TPrintSettings& print = sheet.PrintSettings();
  const auto write = [this](std::uint16_t id, std::u16string_view text, bool emptyHasCount) {
    Bytes b;
    if (Biff8()) {
      text = Short(text);
      if (!text.empty()) {
        b.U16(static_cast<std::uint16_t>(text.size()));
        b.U8(1);
        b.Wide(text);
      }
    } else {
      const std::string bytes = ShortSystem(text);
      if (!bytes.empty() || emptyHasCount) {
        b.U8(static_cast<std::uint8_t>(bytes.size()));
        b.Raw(bytes);
      }
    }
    WriteDataRec(id, b.Data());
  };
  write(kHeader, print.Header, false);
  write(kFooter, print.Footer, true);
}

void TXLSWriter::WriteMargins(TSheet& sheet) {
  const TPrintSettings& print = sheet.PrintSettings();
  const double margins[4] = {print.MarginLeft, print.MarginRight, print.MarginTop,
                             print.MarginBottom};
  for (int i = 0; i < 4; ++i) {
    if (margins[i] < 0) continue;
    Bytes b;
    b.F64(margins[i]);
    WriteDataRec(static_cast<std::uint16_t>(kLeftMargin + i), b.Data());
  }
}

bool TXLSWriter::WritePane(TSheet& sheet) {
  const auto records = sheet.Pane().Records();
  if (!records) return false;
  WriteDataRec(kPane, records->Pane);
  for (const auto& selection : records->Selections) WriteDataRec(kSelection, selection);
  return true;
}

void TXLSWriter::WriteSheetRules(TSheet& sheet) {
  // Validations, conditional formats and hyperlinks are kept as read until
  // their code owns them; merged cells are the model's.
  WriteMergedCells(stream_, workbook_.Version(), sheet.MergedCells());
}

void TXLSWriter::WriteCells(TSheet& sheet) {
  TCellWriteSettings settings;
  settings.Version = workbook_.Version();
  settings.RecalcFormulas = sheet.RecalcFormulas;
  if (workbook_.OnProgress) settings.Progress = [this] { workbook_.ProgressStep(); };
  TSheetCellWriter writer(sheet.Cells(), &sheet.Rows(), std::move(settings));
  writer.WriteCells(stream_);
}

// ---------------------------------------------------------------------------
// BIFF4

void TXLSWriter::WriteBIFF4(RawStream* stream) {
  boundsheets_.Clear();
  try {
    stream_.SetExtraObjects(nullptr);
    stream_.SetTargetStream(stream);
    stream_.OpenWrite(workbook_.FilenamePath(), workbook_.Version());
    currentSheet_ = 0;
    WriteBIFF4Records();
    stream_.Close();
  } catch (...) {
    stream_.Abandon();
    throw;
  }
}

void TXLSWriter::WriteBIFF4Records() {
  const bool biff4 = workbook_.Version() == TExcelVersion::xvExcel40;
  TSheet& sheet = workbook_.Sheets()[0];
  TRecordStorageSheet& records = sheet.Records();
  TSheetSettings& settings = sheet.Settings();
  const TSheetOptions options = settings.GetOptions();

  if (biff4) {
    const std::uint8_t bof[] = {0x00, 0x00, 0x10, 0x00, 0xAF, 0x18};
    WriteDataRec(0x0409, bof);
  }
  {
    // A length byte and the name, padded with spaces to the record's size.
    const std::size_t size = biff4 ? 112 : 31;
    std::string name = WideToSystem(workbook_.GetUserName());
    if (name.size() > size - 1) name.resize(size - 1);
    Bytes b;
    b.U8(static_cast<std::uint8_t>(name.size()));
    b.Raw(name);
    while (b.Data().size() < size) b.U8(0x20);
    WriteDataRec(0x005C, b.Data());
  }
  // The 8-bit texts are in the system code page: say which, or readers take
  // them for Latin-1.
  WriteWordRec(0x0042, static_cast<std::uint16_t>(SystemCodePage()));
  const TOptionsDialog& dialog = workbook_.OptionsDialog();
  WriteWordRec(0x000D, dialog.CalcMode == TCalcMode::cmManual      ? 0
                       : dialog.CalcMode == TCalcMode::cmAutomatic ? 1
                                                                   : 0xFFFF);
  WriteBoolRec(0x000F, !options.Has(TSheetOption::soR1C1Mode));
  WriteBoolRec(0x0011, options.Has(TSheetOption::soIteration));
  WriteBoolRec(0x000E, dialog.GetPrecisionAsDisplayed());
  WriteBoolRec(0x002A, records.GetPrintHeaders());
  WriteBoolRec(0x002B, records.GetPrintGridlines());
  {
    const std::uint16_t height = settings.GetDefaultRowHeight();
    Bytes b;
    b.U16(height != 0 ? 1 : 0);
    b.U16(height != 0 ? height : 255);
    WriteDataRec(0x0225, b.Data());
  }
  WriteWordRec(0x008D, static_cast<std::uint16_t>(dialog.GetShowObjects()));
  WriteWordRec(0x0081, WsBoolFlags(settings.GetWorkspaceOptions()));
  const TXFonts& fonts = workbook_.Fonts();
  for (int i = 0; i < fonts.Count(); ++i) {
    if (i == 4) continue;
    const TXFont& font = fonts.GetItem(i);
    std::uint16_t fontOptions = 0;
    if (font.Style().Has(TXFontStyle::xfsItalic)) fontOptions |= 0x0002;
    if (font.Style().Has(TXFontStyle::xfsStrikeOut)) fontOptions |= 0x0008;
    const std::string name = ShortSystem(font.Name());
    Bytes b;
    b.U16(static_cast<std::uint16_t>(font.Size20()));
    b.U16(fontOptions);
    b.U16(0x7FFF);
    b.U8(static_cast<std::uint8_t>(name.size()));
    b.Raw(name);
    WriteDataRec(kFont, b.Data());
  }
  WriteHeaderFooter(sheet);
  WriteBoolRec(0x0083, records.GetHCenter());
  WriteBoolRec(0x0084, records.GetVCenter());
  WriteDataRec(0x00A1, records.GetSetup().AtLeast(34).first(34));
  WriteBoolRec(0x0040, workbook_.GetBackup());
  {
    // BIFF4 numbers its FORMAT records by their order, "General" first.
    const TNumberFormats& formats = workbook_.XFTable().NumberFormats();
    const auto writeFormat = [this](std::string_view text) {
      Bytes b;
      b.U16(0);
      b.U8(static_cast<std::uint8_t>(text.size()));
      b.Raw(text);
      WriteDataRec(kFormat, b.Data());
    };
    writeFormat("General");
    for (int p = 1; p < formats.Count(); ++p) {
      if (formats.IsWritten(p)) writeFormat(ShortSystem(formats.GetItem(p).Value()));
    }
  }
  WriteBoolRec(0x0019, workbook_.GetBookProtected());
  if (biff4) {
    const TCellFormats& table = workbook_.XFTable();
    for (int i = 0; i < table.Count(); ++i) {
      const auto body = table.GetItem(i).WriteXF4();
      WriteDataRec(0x0443, body);
    }
  }
  WriteStyles();
  if (settings.GetDefaultColWidth() != 0) WriteWordRec(0x0055, settings.GetDefaultColWidth());
  {
    TCellStorage& cells = sheet.Cells();
    cells.CalcUsedRange();
    cells.ResetIterator();
    const bool any = cells.Next() != nullptr;
    Bytes b;
    b.U16(any ? static_cast<std::uint16_t>(cells.FirstRow()) : 0);
    b.U16(any ? static_cast<std::uint16_t>(cells.LastRow() + 1) : 0);
    b.U16(any ? static_cast<std::uint16_t>(cells.FirstCol()) : 0);
    b.U16(any ? static_cast<std::uint16_t>(cells.LastCol() + 1) : 0);
    b.U16(0);
    WriteDataRec(0x0200, b.Data());
  }
  WriteCells(sheet);
  {
    TWorkbookData& book = workbook_.Workbook();
    Bytes b;
    b.U16(book.GetLeft());
    b.U16(book.GetTop());
    b.U16(book.GetWidth());
    b.U16(book.GetHeight());
    b.U16(WorkbookOptionsToFlags(book.GetOptions()));
    b.U16(book.GetSelectedTab());
    b.U16(0);
    b.U16(1);
    b.U16(600);
    WriteDataRec(0x003D, b.Data());
  }
  {
    Bytes b;
    b.U16(static_cast<std::uint16_t>((Window2Flags(options) & 0x001F) | 0x04A0 | kWindow2Selected));
    b.U16(0);
    b.U16(0);
    b.U32(0);
    WriteDataRec(kWindow2, b.Data());
  }
  if (sheet.Pane().PaneType != TPaneType::ptNone) {
    const std::uint8_t selection[15] = {3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    WriteDataRec(kSelection, selection);
  }
  WriteEmptyRec(kEof);
}

}  // namespace xls
