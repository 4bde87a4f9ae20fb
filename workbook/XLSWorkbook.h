// The workbook component: the one object through which the application
// reaches a workbook, and the root that owns every object of it.
//
// Ownership: the component creates every member in its constructor and frees
// them in its destructor (the sheets before the XF and font tables, since
// cells hold uses of formats); Clear and Read empty and refill them but never
// replace them, so references to members stay valid for the component's life.
//
// Read replaces the whole workbook with a file through a reader made for that
// one call; Write writes it through a writer made for that call. A Read that
// raises leaves the workbook partly replaced and remembers the failure: a
// later Write to that same file raises instead of overwriting it, until a Read
// succeeds or Clear is called.
//
// Not thread-safe: one GUI thread. The engine shows no windows; its few
// messages go through the message sink (EngineMessages.h).
//
// Errors (xls::Exception): the reader's and writer's errors pass through, a
// shortage of memory as "Not enough memory to read (write) "<file>"";
// "Can not write "<file>" as a BIFF4 file: it holds one worksheet, and the
// workbook has <n>" for a plain BIFF2-4 file read as several sheets and
// written as one again (a workbook of another origin writes its first sheet);
// "Can not write "<file>": the last read of this file failed, so the workbook
// is incomplete" for the guarded Write; the sheets' errors (SheetData2.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "biff/ExtraObjects.h"
#include "biff/ReadLog.h"
#include "biff/RecordStorage2.h"
#include "drawing/DrawingObjChart2.h"
#include "drawing/Escher2.h"
#include "formula/FormulaHandler2.h"
#include "workbook/BIFFRecs2.h"
#include "workbook/CellFormats2.h"
#include "workbook/SheetData2.h"
#include "workbook/WorkbookSettings2.h"
#include "workbook/XLSFonts2.h"

namespace xls {

class RawStream;

inline constexpr std::u16string_view kComponentVersion = u"2.00.14";
// Paper size of new sheets: there is no printer service, so A4.
inline constexpr std::uint8_t kDefaultPaperSize = 9;

class TXLSWorkbook {
 public:
  using ProgressEvent = std::function<void(TXLSWorkbook& sender, std::int32_t value)>;
  // Asked for the password of an encrypted file; sets Password.
  using PasswordEvent = std::function<void(TXLSWorkbook& sender, std::u16string& password)>;

  TXLSWorkbook();
  ~TXLSWorkbook();
  TXLSWorkbook(const TXLSWorkbook&) = delete;
  TXLSWorkbook& operator=(const TXLSWorkbook&) = delete;

  // Back to a new workbook with one empty sheet. Keeps Version, Filename,
  // OptionsDialog's own fields and the Boolean properties; forgets a failed
  // read.
  void Clear();
  // LoadFromStream with no stream: the file named by Filename.
  void Read();
  // Replaces the workbook with the one read from Stream (a compound document)
  // or, when null, from Filename.
  void LoadFromStream(RawStream* stream);
  // SaveToStream with no stream: to Filename.
  void Write();
  void SaveToStream(RawStream* stream);

  // --- Properties ---
  const std::u16string& Filename() const { return filename_; }
  void SetFilename(std::u16string_view name) { filename_ = std::u16string(name); }
  std::filesystem::path FilenamePath() const;

  TExcelVersion Version() const { return version_; }
  // Sets the version, the largest record (2080 below xvExcel97, else 8224),
  // hands it to the string table and the version to the formula handler.
  void SetVersion(TExcelVersion v);
  std::uint16_t MaxRecSize() const { return maxRecSize_; }

  bool PreserveMacros = true;
  bool IsMac = false;
  bool ShowFormulas = false;
  std::u16string StrTRUE = u"TRUE";
  std::u16string StrFALSE = u"FALSE";
  std::u16string WritePassword;
  ProgressEvent OnProgress;
  PasswordEvent OnPassword;

  // True while the workbook was not read from a file.
  bool IsNewWorkbook() const { return newWorkbook_; }
  // The version of the file the last Read took, xvNone for a new workbook.
  TExcelVersion ReadVersion() const { return readVersion_; }
  void SetNewWorkbook(bool v) { newWorkbook_ = v; }
  // False after a Read that raised, until a Read succeeds or Clear.
  bool LastReadOk() const { return lastReadOk_; }
  // What the last Read kept as read because it could not parse it (empty
  // after Clear); filled by the reader.
  const TReadLog& ReadLog() const { return readLog_; }
  TReadLog& ReadLog() { return readLog_; }

  std::uint8_t DefaultPaperSize() const { return defaultPaperSize_; }

  // Over the global records.
  std::u16string GetUserName() const;
  void SetUserName(std::u16string_view name);
  bool GetBookProtected() const { return globals_.GetWindowProtect(); }
  void SetBookProtected(bool v) { globals_.SetWindowProtect(v); }
  bool GetBackup() const { return globals_.GetBackup(); }
  void SetBackup(bool v) { globals_.SetBackup(v); }
  bool GetRefreshAll() const { return globals_.GetRefreshAll(); }
  void SetRefreshAll(bool v) { globals_.SetRefreshAll(v); }
  // Font 0. With no fonts both show "No Fonts"; the getter then gives null.
  TXFont* GetFont();
  void SetFont(const TXFont& font);
  std::u16string ComponentVersion() const { return std::u16string(kComponentVersion); }
  void SetComponentVersion(std::u16string_view) {}

  // --- Members ---
  TSheets& Sheets() { return *sheets_; }
  const TSheets& Sheets() const { return *sheets_; }
  TWorkbookData& Workbook() { return *workbook_; }
  TOptionsDialog& OptionsDialog() { return *optionsDialog_; }
  TCellFormats& XFTable() { return *xfTable_; }
  TXFonts& Fonts() { return *fonts_; }
  TStyles& Styles() { return *styles_; }
  TRecordStorageGlobals& Globals() { return globals_; }
  TExtraObjects& ExtraObjects() { return *extraObjects_; }
  TFormulaHandler& FormulaHandler() { return *formulaHandler_; }
  // The defined names (the formula handler's list).
  TInternalNames& InternalNames() { return formulaHandler_->InternalNames(); }
  TMSOPictures& MSOPictures() { return *msoPictures_; }
  TSheetCharts& SheetCharts() { return *sheetCharts_; }

  // --- For subsystem 3 ---
  // Sheet 0's calculation records -> OptionsDialog, and OptionsDialog -> every
  // sheet's calculation records.
  void ReadCalcOptions();
  void WriteCalcOptions();
  // The reader's FORMAT record: Text in the system code page.
  void AddNumberFormat(std::string_view text, std::int32_t id);
  // The string table's loading mode.
  void BeginRead();
  void EndRead();
  // One step of 100 written cells; reports the changed percentage (at most
  // 100) through OnProgress.
  void ProgressStep();
  std::int32_t ProgressTotal() const { return progressTotal_; }
  void SetProgressTotal(std::int32_t total) { progressTotal_ = total; }
  std::int32_t ProgressCount() const { return progressCount_; }

  // Formula-handler callbacks. Sheets of 3D references are tabs, counted
  // with the chart sheets among the worksheets: SheetNameToIndex gives a
  // worksheet's tab and the number of tabs. GetSheetData: kind 0 the name of
  // tab SheetIndex, kind 1 the text of the cell (Col, Row) of worksheet
  // SheetIndex, any other kind leaves Text as it is; an index outside them
  // raises the index error.
  void SheetNameToIndex(std::u16string_view name, std::int32_t& index, std::int32_t& count) const;
  void GetSheetData(std::uint8_t kind, std::int32_t sheetIndex, int col, int row,
                    std::u16string& text);

  // The settings the board's main window gives its component.
  void ApplyFormSettings();

  // References into this workbook and names local to a sheet hold tabs. When
  // the tabs have moved since they were last looked at (a chart sheet placed
  // at another SheetIndex, a worksheet added before the chart sheets that
  // follow the last one), they are carried along with their sheets first.
  // Every formula encoded or decoded and Write call it first.
  void FollowSheetTabs() const;

 private:
  // Whether formula cells, names or references to sheets hold tokens.
  bool HoldsFormulaTokens() const;
  void ClearContents();
  // Inside a catch: raises the exception in flight again, a shortage of
  // memory as the engine's message "Not enough memory to <doing> "<file>"".
  [[noreturn]] void RethrowInOwnWords(const char* doing) const;

  std::uint8_t defaultPaperSize_ = kDefaultPaperSize;
  TRecordStorageGlobals globals_;
  std::unique_ptr<TExtraObjects> extraObjects_;
  std::unique_ptr<TWorkbookData> workbook_;
  std::unique_ptr<TOptionsDialog> optionsDialog_;
  std::unique_ptr<TXFonts> fonts_;
  std::unique_ptr<TCellFormats> xfTable_;
  std::unique_ptr<TFormulaHandler> formulaHandler_;
  std::unique_ptr<TMSOPictures> msoPictures_;
  std::unique_ptr<TStyles> styles_;
  std::unique_ptr<TSheets> sheets_;
  std::unique_ptr<TSheetCharts> sheetCharts_;

  std::u16string filename_;
  TExcelVersion version_ = TExcelVersion::xvExcel97;
  // The version of the file last read in whole; xvNone for a new workbook.
  TExcelVersion readVersion_ = TExcelVersion::xvNone;
  std::uint16_t maxRecSize_ = 8224;
  bool newWorkbook_ = true;
  bool lastReadOk_ = true;
  TReadLog readLog_;
  std::filesystem::path failedReadPath_;
  // Each tab's sheet (a TSheet or a TSheetChart) when the tabs were last
  // looked at; empty before. Not followed while a file is read.
  mutable std::vector<const void*> lastTabs_;
  bool followTabs_ = true;
  std::int32_t progressTotal_ = 0;
  std::int32_t progressCount_ = 0;
};

}  // namespace xls
