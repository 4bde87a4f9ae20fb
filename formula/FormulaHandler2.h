// The workbook's formula handler: formulas, defined names and references to
// other workbooks. For now it holds only what the component hands it (the
// version, the sheet callbacks, the base directory of external references);
// encoding, decoding and the name lists come with the formula code.
//
// Owned by the component; the callbacks are bound to it and must not be called
// after it is gone. Nothing here raises.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "workbook/BIFFRecs2.h"

namespace xls {

class TFormulaHandler {
 public:
  // Name -> (index, count): -1 and 0 when no sheet has the name.
  using SheetNameToIndexFn =
      std::function<void(std::u16string_view name, std::int32_t& index, std::int32_t& count)>;
  // Kind 0: name of sheet SheetIndex; kind 1: text of its cell (Col, Row).
  using GetSheetDataFn = std::function<void(std::uint8_t kind, std::int32_t sheetIndex, int col,
                                            int row, std::u16string& text)>;

  TFormulaHandler() = default;
  TFormulaHandler(const TFormulaHandler&) = delete;
  TFormulaHandler& operator=(const TFormulaHandler&) = delete;

  void SetCallbacks(SheetNameToIndexFn nameToIndex, GetSheetDataFn sheetData) {
    sheetNameToIndex_ = std::move(nameToIndex);
    getSheetData_ = std::move(sheetData);
  }
  const SheetNameToIndexFn& SheetNameToIndex() const { return sheetNameToIndex_; }
  const GetSheetDataFn& GetSheetData() const { return getSheetData_; }

  TExcelVersion Version() const { return version_; }
  void SetVersion(TExcelVersion v) { version_ = v; }

  // Directory (with its trailing separator) that relative references to other
  // workbooks start from.
  const std::u16string& BaseDirectory() const { return baseDirectory_; }
  void SetBaseDirectory(std::u16string dir) { baseDirectory_ = std::move(dir); }
  // The number of sheets the references to other workbooks are written for.
  void SetSheetCount(std::int32_t count) { sheetCount_ = count; }
  std::int32_t SheetCount() const { return sheetCount_; }

  // The text of a formula cell's tokens on sheet SheetIndex; empty until the
  // decoder exists.
  std::u16string DecodeFormula(std::span<const std::uint8_t> tokens,
                               std::int32_t sheetIndex) const {
    (void)tokens;
    (void)sheetIndex;
    return {};
  }

  // Forgets names and references; keeps the callbacks and the version.
  void Clear() {
    baseDirectory_.clear();
    sheetCount_ = 0;
  }

 private:
  SheetNameToIndexFn sheetNameToIndex_;
  GetSheetDataFn getSheetData_;
  TExcelVersion version_ = TExcelVersion::xvExcel97;
  std::u16string baseDirectory_;
  std::int32_t sheetCount_ = 0;
};

}  // namespace xls
