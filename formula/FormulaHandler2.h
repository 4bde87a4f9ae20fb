// The workbook's formula handler: the one way from formula tokens to text and
// from text to tokens for everything of a workbook (cells, names, and later
// validations, conditional formats and chart series). It owns the encoder,
// the external references and the defined names, holds the version whose
// token layouts the decoder reads, the code page of 8-bit texts before BIFF8,
// the sheet callbacks of the component and the base directory of external
// references.
//
// Names and the sheets of 3D references are answered from those lists and
// the component's sheets: what a token points at that is not there decodes
// as "#NAME?" (a name) or "#REF!" (a sheet). Encoding looks names, sheets and
// other books up without changing anything, and adds the EXTERNSHEET entries
// (and this workbook's SUPBOOK) a formula needs only once it is encoded
// whole; a reference to a sheet, book or name that is not there is refused
// (error 7) with every list unchanged.
//
// Owned by the component; the callbacks are bound to it and must not be called
// after it is gone. Decoding never raises; EncodeFormula raises the encoder's
// errors, and refuses any workbook older than Excel 97, whose files the BIFF8
// tokens do not fit.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formula/DecodeFormula2.h"
#include "formula/EncodeFormula2.h"
#include "formula/ExternalNames2.h"
#include "formula/InternalNames2.h"
#include "workbook/BIFFRecs2.h"

namespace xls {

class TFormulaCell;

// The bytes of a formula: Length token bytes at the start of Data, then the
// data behind them.
struct TFormulaBytes {
  std::span<const std::uint8_t> Data;
  std::size_t Length = 0;
};
// What a formula cell decodes from: its own tokens, or for an array formula
// those its ARRAY record holds (the cell itself only points at them).
TFormulaBytes FormulaCellTokens(const TFormulaCell& cell, TExcelVersion version);

class TFormulaHandler {
 public:
  // Name -> (index, count): -1 and 0 when no sheet has the name.
  using SheetNameToIndexFn =
      std::function<void(std::u16string_view name, std::int32_t& index, std::int32_t& count)>;
  // Kind 0: name of sheet SheetIndex; kind 1: text of its cell (Col, Row).
  using GetSheetDataFn = std::function<void(std::uint8_t kind, std::int32_t sheetIndex, int col,
                                            int row, std::u16string& text)>;

  TFormulaHandler();
  TFormulaHandler(const TFormulaHandler&) = delete;
  TFormulaHandler& operator=(const TFormulaHandler&) = delete;

  void SetCallbacks(SheetNameToIndexFn nameToIndex, GetSheetDataFn sheetData) {
    sheetNameToIndex_ = std::move(nameToIndex);
    getSheetData_ = std::move(sheetData);
  }
  const SheetNameToIndexFn& SheetNameToIndex() const { return sheetNameToIndex_; }
  const GetSheetDataFn& GetSheetData() const { return getSheetData_; }
  // Sheet, column, row -> the formula cell there, null for none. The cells of
  // an array formula's range other than its first only point at that one.
  using FormulaCellAtFn =
      std::function<const TFormulaCell*(std::int32_t sheetIndex, int col, int row)>;
  void SetFormulaCellLookup(FormulaCellAtFn lookup) { formulaCellAt_ = std::move(lookup); }
  // Called before each formula is encoded or decoded: the owner brings the
  // tabs the lists hold up to date (MoveSheetTabs) while nothing reads them.
  void SetTabsCheck(std::function<void()> check) { tabsCheck_ = std::move(check); }

  TExcelVersion Version() const { return version_; }
  void SetVersion(TExcelVersion v) {
    version_ = v;
    encoder_.Version = v;
  }
  // The code page of the book's 8-bit texts (its CODEPAGE record), which
  // formulas before BIFF8 hold their strings in; 0 (or 1200) for none: the
  // system code page then.
  int CodePage() const { return codePage_; }
  void SetCodePage(int codePage) { codePage_ = codePage; }

  // Directory (with its trailing separator) that relative references to other
  // workbooks start from.
  const std::u16string& BaseDirectory() const { return baseDirectory_; }
  void SetBaseDirectory(std::u16string dir) { baseDirectory_ = std::move(dir); }
  // The number of sheets this workbook's SUPBOOK is written with.
  void SetSheetCount(std::int32_t count) {
    sheetCount_ = count;
    externalNames_.SetSheetCount(static_cast<std::uint16_t>(count));
  }
  std::int32_t SheetCount() const { return sheetCount_; }

  // The text of a formula of no cell (validations, conditional formats, chart
  // series): Data holds the Length token bytes, then the data behind them.
  std::u16string DecodeFormula(std::span<const std::uint8_t> data, std::size_t length) const;
  // The text of a formula of the cell (Col, Row) of sheet SheetIndex.
  std::u16string DecodeCellFormula(std::span<const std::uint8_t> data, std::size_t length,
                                   std::int32_t sheetIndex, std::int32_t col,
                                   std::int32_t row) const;
  // The text of a formula cell; every cell of an array formula's range shows
  // the formula the ARRAY record of the range's first cell holds.
  std::u16string DecodeCellFormula(const TFormulaCell& cell, std::int32_t sheetIndex) const;

  // Encodes Text into Buffer (its size is the capacity) and returns the
  // number of bytes written; raises the encoder's errors, and
  // "Formulas can only be written into Excel 97 workbooks" for an older
  // version. A failure leaves Buffer and every list unchanged. SheetIndex is
  // the sheet the formula belongs to (-1 for none): a name it uses means that
  // sheet's own name before a global one of the same text.
  std::size_t EncodeFormula(std::u16string_view text, std::span<std::uint8_t> buffer,
                            std::int32_t sheetIndex = -1);
  TEncodeFormula& Encoder() { return encoder_; }

  // The sheets have new tabs (see TExternalNames::MoveInternalSheets): the
  // references into this workbook and the names local to a sheet follow
  // their sheets.
  void MoveSheetTabs(const std::vector<std::int32_t>& newTab);

  TExternalNames& ExternalNames() { return externalNames_; }
  const TExternalNames& ExternalNames() const { return externalNames_; }
  TInternalNames& InternalNames() { return internalNames_; }
  const TInternalNames& InternalNames() const { return internalNames_; }
  // A book older than Excel 97 keeps its NAME records as read; their texts,
  // in record order (empty for one that could not be read), are what its
  // formulas' name tokens show.
  void AddKeptName(std::u16string text) { keptNames_.push_back(std::move(text)); }
  // Its EXTERNSHEET records, which each substream has of its own (Sheet -1:
  // the globals), each with the texts of the EXTERNNAME records after it:
  // what a BIFF5 external name token of that sheet's formulas shows.
  void AddKeptExternSheet(std::int32_t sheet) { keptExternSheets_[sheet].emplace_back(); }
  void AddKeptExternName(std::int32_t sheet, std::u16string text);

  // The decoder's questions (TDecodeNameEvent), and that callback.
  void GetNameText(std::uint8_t kind, std::int32_t index, std::int32_t nameIndex, std::int32_t col,
                   std::int32_t row, std::u16string& text) const;
  const TDecodeNameEvent& NameText() const { return nameText_; }

  // The encoder's questions.
  void GetNameIndex(std::u16string_view name, std::int32_t& index) const;
  void GetExternSheet(std::u16string_view path, std::u16string_view fileName,
                      std::u16string_view sheetName, std::u16string_view name, bool add,
                      std::int32_t& extSheetIndex, std::int32_t& index);

  // Forgets names, references and the code page; keeps the callbacks, the
  // encoder and the version.
  void Clear() {
    baseDirectory_.clear();
    sheetCount_ = 0;
    codePage_ = 0;
    externalNames_.Clear();
    internalNames_.Clear();
    keptNames_.clear();
    keptExternSheets_.clear();
  }

 private:
  SheetNameToIndexFn sheetNameToIndex_;
  GetSheetDataFn getSheetData_;
  FormulaCellAtFn formulaCellAt_;
  std::function<void()> tabsCheck_;
  TExcelVersion version_ = TExcelVersion::xvExcel97;
  int codePage_ = 0;
  std::u16string baseDirectory_;
  std::int32_t sheetCount_ = 0;
  std::int32_t encodingSheet_ = -1;  // of the EncodeFormula call under way
  TEncodeFormula encoder_;
  TDecodeNameEvent nameText_;  // GetNameText, for the decoder
  TExternalNames externalNames_;
  TInternalNames internalNames_;
  std::vector<std::u16string> keptNames_;
  std::map<std::int32_t, std::vector<std::vector<std::u16string>>> keptExternSheets_;
  // The sheet of the formula being decoded (-1 for none): its own EXTERNSHEET
  // records are the ones a BIFF5 external name token counts.
  mutable std::int32_t decodingSheet_ = -1;
};

}  // namespace xls
