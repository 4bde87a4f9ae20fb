// The settings that belong to the workbook as a whole: the calculation and
// display options (TOptionsDialog), the workbook window over WINDOW1
// (TWorkbookData) and the STYLE records kept from a file (TStyles).
//
// TOptionsDialog and TWorkbookData refer to the component's global record
// storage, which must outlive them; they own nothing. Record-backed accessors
// read or write their record field at once and nothing else. TStyles owns its
// record bodies. Nothing here raises except TStyles::GetItem (index error).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "workbook/EnumSet.h"

namespace xls {

class TRecordStorageGlobals;
class TXLSStream;

enum class TCalcMode : std::uint8_t { cmManual, cmAutomatic, cmAutoExTables };

// The enumerator is the HIDEOBJ value.
enum class TShowObjects : std::uint8_t { soShowAll, soPlaceholders, soHideAll };

class TOptionsDialog {
 public:
  // CalcMode starts as cmAutomatic.
  explicit TOptionsDialog(TRecordStorageGlobals& globals);
  TOptionsDialog(const TOptionsDialog&) = delete;
  TOptionsDialog& operator=(const TOptionsDialog&) = delete;

  // Held in the object; copied from sheet 0 after a read and into every sheet
  // before a write (TXLSWorkbook::ReadCalcOptions / WriteCalcOptions).
  TCalcMode CalcMode = TCalcMode::cmAutomatic;
  std::uint16_t CalcCount = 0;
  double Delta = 0;
  bool Iteration = false;
  bool R1C1Mode = false;
  bool SaveRecalc = false;
  // Kept for the application; no record.
  bool RecalcBeforeSave = false;
  bool Uncalced = false;

  // Over PRECISION: true is the record value 1. In the file format PRECISION
  // 1 means full precision, so "true" here is Excel's normal setting despite
  // the name; the mapping is kept as the application expects it.
  bool GetPrecisionAsDisplayed() const;
  void SetPrecisionAsDisplayed(bool v);
  // Over BOOKBOOL: true is 1, which the format reads as "do not save external
  // link values" (the name reads the other way round).
  bool GetSaveExtLinkVal() const;
  void SetSaveExtLinkVal(bool v);
  // Over HIDEOBJ; written masked to 7 bits.
  TShowObjects GetShowObjects() const;
  void SetShowObjects(TShowObjects v);

 private:
  TRecordStorageGlobals* globals_;
};

enum class TWorkbookOption : std::uint8_t { woHidden, woIconized, woHScroll, woVScroll, woTabs };
using TWorkbookOptions = TEnumSet<TWorkbookOption>;

// WINDOW1 flag word <-> option set.
std::uint16_t WorkbookOptionsToFlags(TWorkbookOptions options);
TWorkbookOptions FlagsToWorkbookOptions(std::uint16_t flags);

// A view over WINDOW1: 0 left, 2 top, 4 width, 6 height (twips), 8 flags,
// 10 selected tab. A short record reads 0 and grows when written.
class TWorkbookData {
 public:
  explicit TWorkbookData(TRecordStorageGlobals& globals);
  TWorkbookData(const TWorkbookData&) = delete;
  TWorkbookData& operator=(const TWorkbookData&) = delete;

  std::uint16_t GetLeft() const;
  void SetLeft(std::uint16_t v);
  std::uint16_t GetTop() const;
  void SetTop(std::uint16_t v);
  std::uint16_t GetWidth() const;
  void SetWidth(std::uint16_t v);
  std::uint16_t GetHeight() const;
  void SetHeight(std::uint16_t v);
  // A tab past the last sheet is brought back to the last one when the
  // workbook is written.
  std::uint16_t GetSelectedTab() const;
  void SetSelectedTab(std::uint16_t v);
  // Writing replaces the whole flag word.
  TWorkbookOptions GetOptions() const;
  void SetOptions(TWorkbookOptions v);

 private:
  std::uint16_t Field(std::size_t offset) const;
  void SetField(std::size_t offset, std::uint16_t v);
  TRecordStorageGlobals* globals_;
};

// STYLE record bodies in file order.
class TStyles {
 public:
  TStyles() = default;
  TStyles(const TStyles&) = delete;
  TStyles& operator=(const TStyles&) = delete;

  void Add(std::span<const std::uint8_t> body) { items_.emplace_back(body.begin(), body.end()); }
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises "List index out of bounds (%d)" outside 0..Count-1.
  const std::vector<std::uint8_t>& GetItem(int index) const;
  void Clear() { items_.clear(); }

 private:
  std::vector<std::vector<std::uint8_t>> items_;
};

// The six built-in STYLE records for a never-read workbook, else each kept
// style body as it is.
void WriteStyles(TXLSStream& stream, bool newWorkbook,
                 std::span<const std::vector<std::uint8_t>> kept);
inline void WriteStyles(TXLSStream& stream, bool newWorkbook, const TStyles& styles) {
  std::vector<std::vector<std::uint8_t>> kept;
  for (int i = 0; !newWorkbook && i < styles.Count(); ++i) kept.push_back(styles.GetItem(i));
  WriteStyles(stream, newWorkbook, kept);
}

}  // namespace xls
