// The worksheets of a workbook: TSheets, the ordered collection that owns the
// sheets and the shared string table, and TSheet, one worksheet with its
// cells, record storage, columns, rows and the collections of sheet objects.
//
// Ownership and lifetime:
// - TSheets is owned by its TXLSWorkbook and owns its sheets and the TSST2,
//   which outlives every sheet (string cells give their uses back to it).
//   Sheets live until the collection deletes them (ClearSheets, Reset).
// - A TSheet owns every member below. It refers to the workbook's XF table,
//   which must outlive it (the component frees the sheets first).
// - Cells handed out by GetCell stay valid until replaced or cleared.
//
// Names: a new sheet is named "Sheet" + (creation number + 1); a name some
// other sheet already holds (case-free) is skipped for the next number. A
// rename to a name another sheet holds shows the message
// `Sheet name "<new>" allready exists` and keeps the old name; the sheet's own
// name in another case is accepted.
//
// Errors (xls::Exception): a column outside 0..255 or a row outside 0..65535
// in any setter or adder (nothing is stored); "Invalid Formula cell type";
// "List index out of bounds (%d)" for a sheet index outside the collection;
// the string table's errors for a bad shared-string index.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "biff/RecordStorage2.h"
#include "biff/SST2.h"
#include "drawing/ControlObjects2.h"
#include "drawing/DrawingObjects2.h"
#include "drawing/DrwCharts2.h"
#include "drawing/Escher2.h"
#include "formula/CondFmt2.h"
#include "formula/Hyperlink2.h"
#include "formula/SharedFormula2.h"
#include "formula/Validate2.h"
#include "workbook/ApplyFormat.h"
#include "workbook/BIFFRecs2.h"
#include "workbook/Cell2.h"
#include "workbook/CellStorage2.h"
#include "workbook/Columns2.h"
#include "workbook/MergedCells2.h"
#include "workbook/Panes2.h"
#include "workbook/PrintSettings2.h"
#include "workbook/Rows2.h"
#include "workbook/SheetSettings2.h"

namespace xls {

class TCellFormat;
class TCellFormats;
class TSheets;
class TXLSStream;
class TXLSWorkbook;
struct TRecordHeader;

// The name and its uniqueness rule.
class TBasicSheet {
 public:
  TBasicSheet(TSheets& owner, std::int32_t creationNumber);
  // Gives its name free.
  virtual ~TBasicSheet();
  TBasicSheet(const TBasicSheet&) = delete;
  TBasicSheet& operator=(const TBasicSheet&) = delete;

  const std::u16string& GetName() const { return name_; }
  // Refused (message shown, name kept) when another sheet holds the name
  // without regard to case.
  void SetName(std::u16string_view name);
  // The same check without the message: false when refused. For the reader,
  // whose names come from the file.
  bool TrySetName(std::u16string_view name);
  // The collection item's display name.
  std::u16string GetDisplayName() const { return name_; }

  // 0 for the first sheet ever added to the collection, never reused.
  std::int32_t CreationNumber() const { return creationNumber_; }
  TSheets& Owner() const { return *owner_; }

 protected:
  // Sets the automatic name: "Sheet" + (n + 1), the first free from the
  // creation number on.
  void SetAutomaticName();

 private:
  TSheets* owner_;
  std::int32_t creationNumber_;
  std::u16string name_;
};

class TSheet : public TBasicSheet {
 public:
  static constexpr int kMaxCol = 255;
  static constexpr int kMaxRow = 65535;

  // Made by TSheets::Add only.
  // Named `name` when no other sheet holds it, else automatically.
  TSheet(TSheets& owner, std::int32_t creationNumber, std::u16string_view name = {});
  ~TSheet() override;

  TXLSWorkbook& Workbook() const;
  // Position in the collection.
  int Index() const;

  // --- For the application (columns and rows from 0) ---
  void SetAsInteger(int col, int row, std::int32_t value);
  void SetAsFloat(int col, int row, double value);
  void SetAsString(int col, int row, std::u16string_view value);
  // A formula cell of Text (as typed, without the leading "="), made into
  // tokens by the workbook's formula handler, with the format rules of the
  // setters above. Its cached result is the number 0 until a spreadsheet
  // recalculates it on load. Raises the encoder's errors, "Error in formula
  // \rInvalid symbol " for a blank text, and "Formulas can only be written
  // into Excel 97 workbooks" for an older book; nothing is stored then.
  void SetAsFormula(int col, int row, std::u16string_view text);
  // The cell there, or nullptr (also for an address off the sheet).
  TCell* GetCell(int col, int row);
  // The cell's value as text: "" with no cell or a blank; integers in decimal;
  // numbers with up to 15 significant digits; strings; StrTRUE/StrFALSE;
  // error texts; formulas their result, or their decoded text with the
  // workbook's ShowFormulas.
  void GetAsString(int col, int row, std::u16string& text);
  std::u16string GetAsString(int col, int row);
  void ClearCells() {
    cells_.Clear();
    sharedFormulas_.clear();
  }

  // --- For the reader: the cell gets XF, replacing any cell there ---
  // Inline: the reader stores most cells through these.
  void AddBlank(int col, int row, std::uint16_t xf) { cells_.SetBlank(NewKey(col, row), xf); }
  void AddBoolean(int col, int row, std::uint16_t xf, std::uint8_t value) {
    cells_.SetBoolean(NewKey(col, row), xf, value != 0);
  }
  void AddError(int col, int row, std::uint16_t xf, TCellError value) {
    cells_.SetError(NewKey(col, row), xf, value);
  }
  void AddFloat(int col, int row, std::uint16_t xf, double value) {
    cells_.SetFloat(NewKey(col, row), xf, value);
  }
  // A float cell of an RK number, handed over in its RK form.
  void AddRK(int col, int row, std::uint16_t xf, std::uint32_t rk) {
    cells_.SetRK(NewKey(col, row), xf, rk);
  }
  // One more use of entry Index of the string table.
  void AddSSTString(int col, int row, std::uint16_t xf, std::uint32_t index) {
    const std::uint32_t key = NewKey(col, row);
    TSSTEntry& entry = sst_->CellEntry(index);
    // The cell takes over a counted use (and gives it back should it fail).
    TSST2::AddRef(entry);
    cells_.SetString(key, xf, entry);
  }
  void AddString(int col, int row, std::uint16_t xf, std::u16string_view text);
  // A string cell whose text shows other fonts from character positions on
  // (an RSTRING read): a rich entry of its own in the string table, each
  // run's font counted once. For the reader: while a file is read, the
  // table appends every text without looking for an equal one.
  void AddRichString(int col, int row, std::uint16_t xf, std::u16string_view text,
                     std::span<const TSSTRun> runs);
  void AddNumberFormula(int col, int row, std::uint16_t xf, std::span<const std::uint8_t> tokens,
                        double value);
  void AddStringFormula(int col, int row, std::uint16_t xf, std::span<const std::uint8_t> tokens,
                        std::u16string_view text);
  void AddBooleanFormula(int col, int row, std::uint16_t xf, std::span<const std::uint8_t> tokens,
                         std::uint8_t value);
  // Value is a BIFF error code.
  void AddErrorFormula(int col, int row, std::uint16_t xf, std::span<const std::uint8_t> tokens,
                       std::uint8_t value);
  void AddArrayFormula(int col, int row, std::uint16_t xf, std::span<const std::uint8_t> tokens,
                       double value, std::span<const std::uint8_t> arrayData);
  // A formula cell of type 8 to 11 with a copy of the tokens, result unset;
  // other types raise "Invalid Formula cell type".
  std::unique_ptr<TCell> CreateFormulaCell(std::uint8_t cellType,
                                           std::span<const std::uint8_t> tokens, std::uint32_t key,
                                           std::uint16_t xf);

  // --- Used range (DIMENSIONS) ---
  // Stores the cells' used range: last row and column + 1 whenever the sheet
  // holds a cell, all 0 only for an empty sheet.
  void CalcDimensions();
  // The stored values; the last ones are stored - 1, 0 for a stored 0.
  std::uint32_t GetFirstRow();
  std::uint32_t GetLastRow();
  std::uint16_t GetFirstCol();
  std::uint16_t GetLastCol();
  // The last ones store value + 1.
  void SetFirstRow(std::uint32_t v);
  void SetLastRow(std::uint32_t v);
  void SetFirstCol(std::uint16_t v);
  void SetLastCol(std::uint16_t v);

  // --- Formats ---
  // The format of a new cell: the column's XF unless 15, else the row's XF
  // unless 15, else 15.
  std::uint16_t GetColRowXF(int col, int row) const;
  // Every cell of the column (row) takes Format.
  void ColumnFormatChanged(TCellFormat& format, int col);
  void RowFormatChanged(TCellFormat& format, int row);

  // After reading: rows in ascending order.
  void SortRows() { rows_.Sort(); }
  // Empties everything (the record storage gets its defaults again), then
  // frees the cells.
  void Clear();

  // --- Members ---
  bool RecalcFormulas = true;
  // The BOUNDSHEET visibility: 0 visible, 1 hidden, 2 very hidden.
  std::uint8_t Visibility = 0;
  TRecordStorageSheet& Records() { return records_; }
  TCellStorage& Cells() { return cells_; }
  // The SHRFMLA records read with the sheet; formula cells name theirs by
  // position (TFormulaCell::SharedFormula). Cleared with the cells.
  std::vector<TSharedFormula>& SharedFormulas() { return sharedFormulas_; }
  TXLSColumns& Columns() { return columns_; }
  TXLSRows& Rows() { return rows_; }
  TMergedCells& MergedCells() { return mergedCells_; }
  TConditionalFormats& ConditionalFormats() { return conditionalFormats_; }
  THyperlinks& Hyperlinks() { return hyperlinks_; }
  TDataValidations& Validations() { return validations_; }
  // View settings over the records (DefaultRowHeight, Options, Zoom ...).
  TSheetSettings& Settings() { return settings_; }
  TPane& Pane() { return pane_; }
  TPrintSettings& PrintSettings() { return printSettings_; }
  TEscherDrawing& Drawing() { return drawing_; }
  TDrawingObjects& DrawingObjects() { return drawingObjects_; }
  TControlObjects& ControlsObjects() { return controlsObjects_; }
  // The sheet's embedded charts, one per chart shape of its drawing.
  TDrwCharts& Charts() { return charts_; }
  // The drawing's report of a shape read from a file: a top-level shape
  // becomes an item of the collection of its kind.
  void AssignDrawingObject(TEscherDrawing& drawing, TShape& shape);
  // After a drawing read that failed: the items go, the drawing frees the
  // shapes.
  void ReleaseDrawingItems();
  TApplyFormat& FormatApplier() { return applyFormat_; }
  TCellFormats& XFTable() const { return *xfTable_; }

 private:
  void Store(std::unique_ptr<TCell> cell);
  std::uint32_t NewKey(int col, int row) const { return CheckedCellKey(col, row); }

  TCellFormats* xfTable_;
  // The owner's string table, which outlives the sheet.
  TSST2* sst_;
  TRecordStorageSheet records_;
  TCellStorage cells_;
  std::vector<TSharedFormula> sharedFormulas_;
  TXLSColumns columns_;
  TXLSRows rows_;
  TMergedCells mergedCells_;
  TConditionalFormats conditionalFormats_{*this};
  THyperlinks hyperlinks_{*this};
  TDataValidations validations_{*this};
  TEscherDrawing drawing_;
  // After drawing_, so freed first; their items refer to its shapes.
  TDrawingObjects drawingObjects_{drawing_};
  TControlObjects controlsObjects_{drawing_};
  TDrwCharts charts_;
  TApplyFormat applyFormat_;
  // After records_: they refer to it.
  TSheetSettings settings_{records_};
  TPane pane_;
  TPrintSettings printSettings_{records_};
};

class TSheets {
 public:
  explicit TSheets(TXLSWorkbook& workbook);
  ~TSheets();
  TSheets(const TSheets&) = delete;
  TSheets& operator=(const TSheets&) = delete;

  TXLSWorkbook& Workbook() const { return *workbook_; }
  TSST2& SST() { return *sst_; }

  // Appends a new sheet and returns it.
  TSheet& Add();
  // The same, the sheet named `name` when no other sheet holds that name
  // (without regard to case), else named as Add names it.
  TSheet& Add(std::u16string_view name);
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises "List index out of bounds (%d)" outside 0..Count-1.
  TSheet& GetItem(int index) const;
  TSheet& operator[](int index) const { return GetItem(index); }
  int IndexOf(const TSheet& sheet) const;
  // The first sheet whose name equals Name without regard to case, or nullptr.
  TSheet* SheetByName(std::u16string_view name) const;
  // Clears and deletes every sheet, then clears the string table.
  void ClearSheets();
  // Frees every sheet's cells without their values giving uses back, for a
  // workbook going away: the XF table and the string table must be destroyed
  // next (the sheets stay, empty).
  void DiscardCells();
  // ClearSheets, then one new sheet.
  void Reset();

  void SetMaxRecSize(std::uint16_t size) { sst_->SetMaxRecSize(size); }
  std::uint16_t GetMaxRecSize() const { return sst_->MaxRecSize(); }
  void ReadSST(TXLSStream& stream, const TRecordHeader& header) { sst_->Read(stream, header); }
  void WriteSST(TXLSStream& stream) { sst_->Write(stream); }

  // Whether a sheet other than Except holds Name without regard to case.
  bool NameInUse(std::u16string_view name, const TBasicSheet* except) const;

 private:
  friend class TBasicSheet;
  // Moves Sheet's entry in the name index from its old name to New; false,
  // with nothing changed, when another sheet holds New.
  bool TakeName(const TBasicSheet& sheet, std::u16string_view old, std::u16string_view name);
  void ReleaseName(const TBasicSheet& sheet, std::u16string_view name) noexcept;
  void DeleteSheets() noexcept;

  TXLSWorkbook* workbook_;
  std::unique_ptr<TSST2> sst_;
  // Every sheet's name, upper-cased as names compare, with its sheet: a new
  // or renamed sheet is checked in one look-up, not against every other.
  // Before items_, so that the sheets leave it while it still stands.
  std::unordered_map<std::u16string, const TBasicSheet*> names_;
  // While every sheet goes at once.
  bool deleting_ = false;
  std::vector<std::unique_ptr<TSheet>> items_;
  std::int32_t nextCreationNumber_ = 0;
};

}  // namespace xls
