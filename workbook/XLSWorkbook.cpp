/*
 * Keeps one workbook's tables (sheets, chart sheets, fonts, cell formats, styles, pictures,
 * formulas) consistent while it is created, loaded, changed, saved and cleared. A load empties
 * them, lets TXLSReader fill them between BeginRead and EndRead, then settles tab order and
 * options. A save first refuses cases that would lose data, then pushes the options into the
 * sheets and runs TXLSWriter. The load leaves readVersion_, lastReadOk_ and failedReadPath_
 * behind, and the save's refusals rest on them. The formula handler calls back into the workbook
 * for sheet names, cell texts and formula cells, and lastTabs_ lets it renumber references when
 * tabs move.
 */
#include "workbook/XLSWorkbook.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "biff/RecordIds.h"
#include "biff/XLSReader2.h"
#include "biff/XLSWriter2.h"
#include "workbook/CodePage.h"
#include "workbook/EngineMessages.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

// Nearest integer, halves to the even neighbour.
std::int64_t RoundHalfEven(double v) {
  double floor = std::floor(v);
  double diff = v - floor;
  auto n = static_cast<std::int64_t>(floor);
  if (diff > 0.5) return n + 1;
  if (diff < 0.5) return n;
  // Exactly half: 2.5 has n = 2 and stays 2, 3.5 has n = 3 and becomes 4. The floor goes down for
  // negatives too, so -2.5 has n = -3, whose remainder is -1, and becomes -2.
  return (n % 2 == 0) ? n : n + 1;
}

// equivalent() sees through links but fails when neither file exists, so the resolved paths are
// compared next. If a path cannot be resolved, the two are compared as written.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
  auto ca = std::filesystem::weakly_canonical(a, ec);
  if (ec) return a == b;
  auto cb = std::filesystem::weakly_canonical(b, ec);
  if (ec) return a == b;
  return ca == cb;
}

}  // namespace

// The order of construction matters: the cell formats refer to the fonts, the chart sheets take
// raw pointers to fonts, pictures and formula handler, and the closing ReadCalcOptions and
// SetVersion go through sheets_. The callbacks capture this and look up sheets_ only when called,
// so they can be set before it exists.
TXLSWorkbook::TXLSWorkbook() {
  // The palette is one table for the whole program: every component resets it.
  ResetWorkbookPalette();
  defaultPaperSize_ = kDefaultPaperSize;
  globals_.SetDefaults();
  extraObjects_ = std::make_unique<TExtraObjects>();
  PreserveMacros = true;
  IsMac = false;
  newWorkbook_ = true;
  StrTRUE = u"TRUE";
  StrFALSE = u"FALSE";
  workbook_ = std::make_unique<TWorkbookData>(globals_);
  workbook_->SetOptions(
      {TWorkbookOption::woHScroll, TWorkbookOption::woVScroll, TWorkbookOption::woTabs});
  workbook_->SetTop(100);
  workbook_->SetLeft(100);
  workbook_->SetWidth(10000);
  workbook_->SetHeight(7000);
  optionsDialog_ = std::make_unique<TOptionsDialog>(globals_);
  fonts_ = std::make_unique<TXFonts>();
  xfTable_ = std::make_unique<TCellFormats>(*fonts_);
  formulaHandler_ = std::make_unique<TFormulaHandler>();
  formulaHandler_->SetCallbacks(
      [this](std::u16string_view name, std::int32_t& index, std::int32_t& count) {
        SheetNameToIndex(name, index, count);
      },
      [this](std::uint8_t kind, std::int32_t sheet, int col, int row, std::u16string& text) {
        GetSheetData(kind, sheet, col, row, text);
      });
  formulaHandler_->SetTabsCheck([this] { FollowSheetTabs(); });
  formulaHandler_->SetFormulaCellLookup(
      [this](std::int32_t sheet, int col, int row) -> const TFormulaCell* {
        // An index outside the worksheets, or a cell that is not a formula cell, gives null.
        if (sheet < 0 || sheet >= sheets_->Count()) return nullptr;
        return dynamic_cast<const TFormulaCell*>(sheets_->GetItem(sheet).GetCell(col, row));
      });
  msoPictures_ = std::make_unique<TMSOPictures>();
  styles_ = std::make_unique<TStyles>();
  sheets_ = std::make_unique<TSheets>(*this);
  sheets_->Add();
  sheetCharts_ = std::make_unique<TSheetCharts>(
      fonts_.get(), msoPictures_.get(), formulaHandler_.get(),
      [this] { return sheets_->Count() > 0 ? sheets_->GetItem(0).GetName() : u"Sheet1"; },
      [this](std::u16string_view name) { return sheets_->NameInUse(name, nullptr); });
  ReadCalcOptions();
  SetVersion(TExcelVersion::xvExcel97);
}

// The chart sheets go before the worksheets because their name callbacks reach into sheets_, and
// before the tables because they hold raw pointers to them.
TXLSWorkbook::~TXLSWorkbook() {
  // Cells hold uses of XF records and the string table refers to the fonts:
  // the sheets go before the tables. The tables die with them, so the values'
  // uses are not given back one by one.
  sheetCharts_.reset();
  sheets_->DiscardCells();
  sheets_.reset();
}

void TXLSWorkbook::ClearContents() {
  formulaHandler_->Clear();
  // These are bare addresses of sheets about to go. If kept, a new sheet placed at an old address
  // would pass for the old one in FollowSheetTabs.
  lastTabs_.clear();
  globals_.SetDefaults();
  newWorkbook_ = true;
  sheets_->Reset();
  // Charts refer to fonts and the drawing group.
  sheetCharts_->Clear();
  // The formats are emptied after the sheets, whose cells hold uses of them, and get their
  // defaults back only after the fonts they refer to.
  xfTable_->Clear();
  fonts_->Clear();
  fonts_->AddDefaults();
  xfTable_->AddDefaults();
  styles_->Clear();
  msoPictures_->Clear();
  extraObjects_->Clear();
}

// Forgets the last load as well as the contents, so SaveToStream no longer refuses on account of a
// file that failed to read or of the version it had.
void TXLSWorkbook::Clear() {
  ClearContents();
  readVersion_ = TExcelVersion::xvNone;
  readLog_.Clear();
  lastReadOk_ = true;
  failedReadPath_.clear();
}

// A null stream stands for the file named by filename_, both here and in Write.
void TXLSWorkbook::Read() { LoadFromStream(nullptr); }

void TXLSWorkbook::LoadFromStream(RawStream* stream) {
  Clear();
  sheets_->ClearSheets();
  xfTable_->BeginRead();
  // Clear has just put the default fonts back. They are dropped again so that the file's own fonts
  // start from an empty table.
  fonts_->Clear();
  BeginRead();
  // A file's references name its tabs as they come; the sheets read so far
  // are no order to follow.
  followTabs_ = false;
  lastTabs_.clear();
  try {
    TXLSReader reader(*this);
    reader.Read(stream);
    // The directory keeps its trailing slash: "/data/a.xls" gives "/data/". A name without a slash
    // gives an empty base directory.
    std::u16string::size_type sep = filename_.rfind(u'/');
    formulaHandler_->SetBaseDirectory(sep == std::u16string::npos ? std::u16string()
                                                                  : filename_.substr(0, sep + 1));
  } catch (...) {
    // The same closing steps as after a good load: BeginRead must be matched by EndRead and tab
    // following switched on again, or the partly read workbook could not be used further.
    fonts_->FillToPlaceholder();
    EndRead();
    followTabs_ = true;
    // What was read so far stays, but it must never silently replace the
    // file it came from.
    lastReadOk_ = false;
    if (stream == nullptr) failedReadPath_ = FilenamePath();
    RethrowInOwnWords("read");
  }
  fonts_->FillToPlaceholder();
  EndRead();
  followTabs_ = true;
  // lastTabs_ is empty here, so this only records the order of the loaded tabs as the starting
  // point for later moves; no reference is renumbered.
  FollowSheetTabs();
  // Remembers the form the formula tokens came in. version_ may be changed before the next save,
  // and SaveToStream compares the two.
  readVersion_ = version_;
  xfTable_->FixDefaultCount();
  fonts_->FixDefaultCount();
  ReadCalcOptions();
  for (int i = 0; i < sheets_->Count(); ++i) sheets_->GetItem(i).SortRows();
}

void TXLSWorkbook::Write() { SaveToStream(nullptr); }

// Call it only from inside a catch block: the bare throw needs an exception in flight and ends the
// program without one. It never returns; exceptions other than bad_alloc pass through unchanged.
void TXLSWorkbook::RethrowInOwnWords(const char* doing) const {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    // The library's own text ("std::bad_alloc") says nothing to a user.
    throw Exception(std::string("Not enough memory to ") + doing + " \"" + Utf16ToUtf8(filename_) +
                    "\"");
  }
}

namespace {

std::string VersionName(TExcelVersion v) {
  switch (v) {
    case TExcelVersion::xvExcel21:
      return "Excel 2.1";
    case TExcelVersion::xvExcel30:
      return "Excel 3.0";
    case TExcelVersion::xvExcel40:
      return "Excel 4.0";
    case TExcelVersion::xvExcel50:
      return "Excel 5.0";
    default:
      return "Excel 97";
  }
}

}  // namespace

// Looks in three places, cheapest first: the internal names, the global records for names and
// external references, and finally the cells of each sheet. One hit is enough for SaveToStream to
// refuse a change of token form.
bool TXLSWorkbook::HoldsFormulaTokens() const {
  if (formulaHandler_->InternalNames().Count() > 0) return true;
  for (std::size_t i = 0; i < globals_.Count(); ++i) {
    switch (static_cast<RecordId>(globals_.GetRec(i).Id)) {
      case RecordId::Name:
      case RecordId::ExternSheet:
      case RecordId::ExternName2:
      case RecordId::ExternName:
      case RecordId::SupBook:
        return true;
      default:
        break;
    }
  }
  for (int s = 0; s < sheets_->Count(); ++s) {
    bool formula = false;
    sheets_->GetItem(s).Cells().ForEachValue([&formula](const TCellValue& v) {
      // The test takes a whole range of type numbers, so a new cell type numbered between these
      // two would count as a formula. The callback returns nothing, so the flag has to stay set
      // once a formula was seen.
      formula = formula || (v.Type >= kCellTypeNumberFormula && v.Type <= kCellTypeArrayFormula);
    });
    if (formula) return true;
  }
  return false;
}

void TXLSWorkbook::SaveToStream(RawStream* stream) {
  // Only writing back over the very file that failed to load is refused; the partial workbook can
  // still go to a stream or under another name. This and the next two checks come before the
  // writer is created, so a refusal leaves the target untouched.
  if (stream == nullptr && !lastReadOk_ && !failedReadPath_.empty() &&
      SameFile(FilenamePath(), failedReadPath_)) {
    throw Exception("Can not write \"" + Utf16ToUtf8(filename_) +
                    "\": the last read of this file failed, so the workbook is incomplete");
  }
  // A plain BIFF2-4 file holds one worksheet, and is written back as one: a
  // damaged one read as several would lose all but the first without a word.
  const auto plain = [](TExcelVersion v) {
    return v != TExcelVersion::xvNone && v < TExcelVersion::xvExcel50;
  };
  // Both versions must be plain: two sheets read as Excel 4.0 are refused as Excel 3.0 but pass
  // here as Excel 97. After Clear readVersion_ is xvNone, which does not count as plain.
  if (plain(readVersion_) && plain(version_) && sheets_->Count() > 1) {
    const std::string target = stream != nullptr || filename_.empty()
                                   ? std::string("the workbook")
                                   : "\"" + Utf16ToUtf8(filename_) + "\"";
    throw Exception("Can not write " + target +
                    " as a BIFF4 file: it holds one worksheet, and the workbook has " +
                    std::to_string(sheets_->Count()));
  }
  // Formulas, names and references to sheets are kept as the tokens of the
  // file they were read from, and each version lays its tokens out in its
  // own way: written into another version's file they would read as other
  // formulas, or not at all. (A BIFF4 file holds formula values only.)
  const auto tokenFamily = [](TExcelVersion v) {
    return v == TExcelVersion::xvExcel97 ? 8 : v == TExcelVersion::xvExcel50 ? 5 : 4;
  };
  // An Excel 5.0 file (family 5) saved as Excel 97 (family 8) is refused if it holds a formula or
  // name, and goes through if it holds plain values only. HoldsFormulaTokens may walk every cell,
  // so it is asked last.
  if (readVersion_ > TExcelVersion::xvExcelUnknown && version_ >= TExcelVersion::xvExcel50 &&
      tokenFamily(readVersion_) != tokenFamily(version_) && HoldsFormulaTokens()) {
    const std::string target = stream != nullptr || filename_.empty()
                                   ? std::string("the workbook")
                                   : "\"" + Utf16ToUtf8(filename_) + "\"";
    throw Exception("Can not write " + target + " as " + VersionName(version_) +
                    ": its formulas and names are kept in the form of the " +
                    VersionName(readVersion_) + " file they were read from");
  }
  if (version_ == TExcelVersion::xvExcel21 || version_ == TExcelVersion::xvExcel30)
    ShowEngineMessage(kMsgCannotWriteExcel21);
  if (OnProgress) {
    OnProgress(*this, 0);
    progressCount_ = 0;
    std::int64_t total = 0;
    for (int i = 0; i < sheets_->Count(); ++i)
      total += static_cast<std::int64_t>(sheets_->GetItem(i).Records().Count());
    // Summed in 64 bits and capped, since progressTotal_ is a 32-bit count. A total of 0 makes
    // ProgressStep do nothing.
    progressTotal_ = static_cast<std::int32_t>(std::min<std::int64_t>(total, INT32_MAX));
  }
  // The options live in the dialog object until now; they must be in the sheets' records before
  // the writer runs. The tab check follows so that references match the present tab order.
  WriteCalcOptions();
  FollowSheetTabs();
  formulaHandler_->SetSheetCount(sheets_->Count());
  try {
    TXLSWriter writer(*this);
    writer.Write(stream);
  } catch (...) {
    RethrowInOwnWords("write");
  }
  // Reached only after a successful write, because the handler above always leaves by an
  // exception.
  if (OnProgress) OnProgress(*this, 100);
}

std::filesystem::path TXLSWorkbook::FilenamePath() const {
  std::string utf8 = Utf16ToUtf8(filename_);
  // Going through char8_t makes the path read the bytes as UTF-8. From a plain std::string,
  // Windows would take them as text in its own code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The record size limit and the formula handler follow the version, so a change has to go through
// here rather than to version_ alone.
void TXLSWorkbook::SetVersion(TExcelVersion v) {
  version_ = v;
  maxRecSize_ = MaxRecordSize(v);
  sheets_->SetMaxRecSize(maxRecSize_);
  formulaHandler_->SetVersion(v);
}

std::u16string TXLSWorkbook::GetUserName() const { return SystemToWide(globals_.GetUserName()); }

void TXLSWorkbook::SetUserName(std::u16string_view name) {
  // Characters the system code page cannot hold become '?', so GetUserName may not give back the
  // same name.
  globals_.SetUserName(WideToSystem(name));
}

// Gives font 0 of the shared table, not a copy, so changes through the pointer reach the table.
// Callers must expect null when there are no fonts.
TXFont* TXLSWorkbook::GetFont() {
  if (fonts_->Count() == 0) {
    ShowEngineMessage(kMsgNoFonts);
    return nullptr;
  }
  return &fonts_->GetItem(0);
}

void TXLSWorkbook::SetFont(const TXFont& font) {
  if (fonts_->Count() == 0) {
    ShowEngineMessage(kMsgNoFonts);
    return;
  }
  fonts_->GetItem(0).Assign(font);
}

// Takes the options from the first sheet alone, while WriteCalcOptions puts them into every sheet.
// Settings that differ on later sheets are thus replaced by the first sheet's at the next save.
void TXLSWorkbook::ReadCalcOptions() {
  if (sheets_->Count() == 0) return;
  TRecordStorageSheet& rec = sheets_->GetItem(0).Records();
  TOptionsDialog& o = *optionsDialog_;
  switch (rec.GetCalcMode()) {
    case 0:
      o.CalcMode = TCalcMode::cmManual;
      break;
    case 1:
      o.CalcMode = TCalcMode::cmAutomatic;
      break;
    case 0xFFFF:
      o.CalcMode = TCalcMode::cmAutoExTables;
      break;
    // An unknown mode leaves the dialog's earlier setting in place.
    default:
      break;
  }
  o.CalcCount = rec.GetCalcCount();
  o.Delta = rec.GetDelta();
  o.R1C1Mode = rec.GetRefMode() == 0;
  o.Iteration = rec.GetIteration();
  o.SaveRecalc = rec.GetSaveRecalc();
}

void TXLSWorkbook::WriteCalcOptions() {
  const TOptionsDialog& o = *optionsDialog_;
  std::uint16_t mode = o.CalcMode == TCalcMode::cmManual      ? 0
                       : o.CalcMode == TCalcMode::cmAutomatic ? 1
                                                              : 0xFFFF;
  for (int i = 0; i < sheets_->Count(); ++i) {
    TRecordStorageSheet& rec = sheets_->GetItem(i).Records();
    rec.SetCalcMode(mode);
    rec.SetCalcCount(o.CalcCount);
    // Reference mode 0 means R1C1 and 1 means A1, the reverse of the flag; ReadCalcOptions turns
    // it back.
    rec.SetRefMode(o.R1C1Mode ? 0 : 1);
    rec.SetIteration(o.Iteration);
    rec.SetSaveRecalc(o.SaveRecalc);
    rec.SetDelta(o.Delta);
  }
}

void TXLSWorkbook::AddNumberFormat(std::string_view text, std::int32_t id) {
  // The bytes are converted with the code page in force at this moment; changing it later does not
  // alter formats already added.
  xfTable_->NumberFormats().AddWithId(SystemToWide(text), id, 0);
}

void TXLSWorkbook::BeginRead() { sheets_->SST().BeginRead(); }
void TXLSWorkbook::EndRead() { sheets_->SST().EndRead(); }

// One call stands for 100 cells and reports only when the rounded percentage changes. With a total
// of 400, the calls report 25, 50, 75 and 100; a fifth would reach 125, is held at 100 and reports
// nothing.
void TXLSWorkbook::ProgressStep() {
  if (progressTotal_ > 0 && OnProgress) {
    double f = 100.0 / progressTotal_;
    // The total counts stored records while the steps count cells, so the
    // figure is kept within 100.
    auto before = std::min<std::int64_t>(100, RoundHalfEven(progressCount_ * f));
    progressCount_ += 100;
    auto after = std::min<std::int64_t>(100, RoundHalfEven(progressCount_ * f));
    if (after != before) OnProgress(*this, static_cast<std::int32_t>(after));
  }
}

void TXLSWorkbook::FollowSheetTabs() const {
  // Worksheets alone keep their tabs: they are only ever added at the end. A
  // new chart sheet comes after them, so the first look with one is before
  // any move.
  if (!followTabs_ || sheetCharts_->Count() == 0) return;
  std::vector<const void*> tabs;
  // SheetTabs lists worksheets by their index and chart sheets as -1 minus theirs, so 0, -1, 1
  // means first worksheet, first chart sheet, second worksheet.
  for (int tab : SheetTabs(sheets_->Count(), *sheetCharts_)) {
    tabs.push_back(tab >= 0 ? static_cast<const void*>(&sheets_->GetItem(tab))
                            : static_cast<const void*>(&sheetCharts_->GetItem(-1 - tab)));
  }
  if (tabs == lastTabs_) return;
  // Sheets are only ever added, or all go with a Clear (which forgets the
  // tabs), so every sheet of the last look is still there.
  std::vector<std::int32_t> newTab(lastTabs_.size(), -1);
  bool moved = false;
  for (std::size_t t = 0; t < lastTabs_.size(); ++t) {
    const auto at = std::find(tabs.begin(), tabs.end(), lastTabs_[t]);
    if (at != tabs.end()) newTab[t] = static_cast<std::int32_t>(at - tabs.begin());
    // If the order goes from A, B to A, C, B, newTab becomes 0, 2 and B's references must move. A
    // sheet added at the end leaves 0, 1, and nothing is renumbered.
    moved = moved || newTab[t] != static_cast<std::int32_t>(t);
  }
  // Stored before the handler is called: should it come back through its tabs check, the order
  // already matches and the nested call returns at once.
  lastTabs_ = std::move(tabs);
  if (moved) formulaHandler_->MoveSheetTabs(newTab);
}

void TXLSWorkbook::SheetNameToIndex(std::u16string_view name, std::int32_t& index,
                                    std::int32_t& count) const {
  const TSheet* sheet = sheets_->SheetByName(name);
  if (sheet == nullptr) {
    index = -1;
    count = 0;
    return;
  }
  index = sheets_->IndexOf(*sheet);
  count = sheets_->Count();
  if (sheetCharts_->Count() == 0) return;
  const std::vector<int> tabs = SheetTabs(sheets_->Count(), *sheetCharts_);
  // With chart sheets present, the worksheet number is turned into its tab position. For tabs 0,
  // -1, 1 the second worksheet gets index 2 and count 3.
  index = static_cast<std::int32_t>(std::find(tabs.begin(), tabs.end(), index) - tabs.begin());
  count = static_cast<std::int32_t>(tabs.size());
}

void TXLSWorkbook::GetSheetData(std::uint8_t kind, std::int32_t sheetIndex, int col, int row,
                                std::u16string& text) {
  // Kind 0 asks for a sheet's name and kind 1 for a cell's text; any other kind leaves text as it
  // was.
  if (kind == 0) {
    if (sheetCharts_->Count() == 0) {
      text = sheets_->GetItem(sheetIndex).GetName();
      return;
    }
    const std::vector<int> tabs = SheetTabs(sheets_->Count(), *sheetCharts_);
    if (sheetIndex < 0 || static_cast<std::size_t>(sheetIndex) >= tabs.size())
      throw Exception("List index out of bounds (" + std::to_string(sheetIndex) + ")");
    const int tab = tabs[static_cast<std::size_t>(sheetIndex)];
    // A negative entry is decoded back to a chart sheet: -1 gives chart 0, -2 gives chart 1.
    text = tab >= 0 ? sheets_->GetItem(tab).GetName() : sheetCharts_->GetItem(-1 - tab).Name;
  } else if (kind == 1) {
    sheets_->GetItem(sheetIndex).GetAsString(col, row, text);
  }
}

// Puts the settings of the workbook, the options dialog and the first sheet to fixed values.
// Further sheets keep theirs, and cell values are not touched.
void TXLSWorkbook::ApplyFormSettings() {
  SetVersion(TExcelVersion::xvExcel97);
  if (sheets_->Count() > 0) {
    TSheet& sheet = sheets_->GetItem(0);
    sheet.SetName(u"Sheet1");
    TSheetSettings& view = sheet.Settings();
    view.SetDefaultColWidth(8);
    view.SetDefaultRowHeight(255);
    view.SetOptions(
        {TSheetOption::soGridlines, TSheetOption::soRowColHeadings, TSheetOption::soShowZeros});
    view.SetWorkspaceOptions({TWorkspaceOption::woShowAutoBreaks, TWorkspaceOption::woRowSumsBelow,
                              TWorkspaceOption::woColSumsRight,
                              TWorkspaceOption::woOutlineSymbols});
    view.SetZoom(0);
    view.SetZoomPreview(0);
    sheet.RecalcFormulas = true;
    TPrintSettings& print = sheet.PrintSettings();
    print.SetCopies(0);
    print.SetHeaderMargin(0.5);
    print.SetFooterMargin(0.5);
    // Portrait from page 1 with no margins and no breaks; the page number
    // is left to follow on, as the form's sheet always printed.
    print.Clear();
    print.SetPaperSize(TPaperSize::psA4);
    print.SetScalingFactor(100);
    print.SetResolution(0);
    sheet.MergedCells().Clear();
  }
  workbook_->SetLeft(100);
  workbook_->SetTop(100);
  workbook_->SetWidth(10000);
  workbook_->SetHeight(7000);
  workbook_->SetSelectedTab(0);
  workbook_->SetOptions(
      {TWorkbookOption::woHScroll, TWorkbookOption::woVScroll, TWorkbookOption::woTabs});
  TOptionsDialog& o = *optionsDialog_;
  o.SetSaveExtLinkVal(false);
  // These calculation options reach the sheets only through WriteCalcOptions at the next save. A
  // ReadCalcOptions before that would overwrite them with the first sheet's stored values.
  o.CalcCount = 100;
  o.CalcMode = TCalcMode::cmAutomatic;
  o.Delta = 0.001;
  o.SetShowObjects(TShowObjects::soShowAll);
  o.Iteration = false;
  o.SetPrecisionAsDisplayed(true);
  o.R1C1Mode = false;
  o.RecalcBeforeSave = false;
  o.Uncalced = false;
  o.SaveRecalc = true;
  SetBookProtected(false);
  SetBackup(false);
  SetRefreshAll(false);
  ShowFormulas = false;
  IsMac = false;
  StrTRUE = u"TRUE";
  StrFALSE = u"FALSE";
  PreserveMacros = true;
}

}  // namespace xls
