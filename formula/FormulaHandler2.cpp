#include "formula/FormulaHandler2.h"

#include "biff/LittleEndian.h"
#include "formula/DecodeFormula2.h"
#include "workbook/Cell2.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {
namespace {

// Where the token length and the tokens sit in an ARRAY record's body: after
// the range and the options (and from BIFF5 on four unused bytes).
constexpr std::size_t kArrayTokenLengthAt = 12;
constexpr std::size_t kArrayTokenLengthAtBiff4 = 8;

}  // namespace

TFormulaBytes FormulaCellTokens(const TFormulaCell& cell, TExcelVersion version) {
  if (const auto* array = dynamic_cast<const TArrayFormulaCell*>(&cell)) {
    const auto body = array->ArrayData();
    const std::size_t at =
        version >= TExcelVersion::xvExcel50 ? kArrayTokenLengthAt : kArrayTokenLengthAtBiff4;
    if (body.size() >= at + 2) return {body.subspan(at + 2), Le16At(body, at)};
  }
  const auto tokens = cell.Tokens();
  return {tokens, tokens.size() - cell.ExtraLength()};
}

TFormulaHandler::TFormulaHandler()
    : nameText_([this](std::uint8_t kind, std::int32_t index, std::int32_t nameIndex,
                       std::int32_t col, std::int32_t row, std::u16string& text) {
        GetNameText(kind, index, nameIndex, col, row, text);
      }) {
  encoder_.OnNameIndex = [](std::u16string_view, std::int32_t& index) { index = -1; };
  encoder_.OnExternSheet = [](std::u16string_view, std::u16string_view, std::u16string_view,
                              std::u16string_view, bool, std::int32_t& extSheetIndex,
                              std::int32_t& index) {
    extSheetIndex = -1;
    index = -1;
  };
}

std::u16string TFormulaHandler::DecodeFormula(std::span<const std::uint8_t> data,
                                              std::size_t length) const {
  return DecodeCellFormula(data, length, -1, -1, -1);
}

std::u16string TFormulaHandler::DecodeCellFormula(std::span<const std::uint8_t> data,
                                                  std::size_t length, std::int32_t sheetIndex,
                                                  std::int32_t col, std::int32_t row) const {
  const int codePage = codePage_ == 0 || codePage_ == 1200 ? SystemCodePage() : codePage_;
  return xls::DecodeFormula(version_, data, length, sheetIndex, col, row, nameText_, codePage);
}

std::u16string TFormulaHandler::DecodeCellFormula(const TFormulaCell& cell,
                                                  std::int32_t sheetIndex) const {
  const TFormulaBytes f = FormulaCellTokens(cell, version_);
  return DecodeCellFormula(f.Data, f.Length, sheetIndex, cell.Col(), cell.Row());
}

std::size_t TFormulaHandler::EncodeFormula(std::u16string_view text,
                                           std::span<std::uint8_t> buffer) {
  if (version_ != TExcelVersion::xvExcel97)
    throw Exception("Formulas can only be written into Excel 97 workbooks");
  return encoder_.Encode(text, buffer);
}

void TFormulaHandler::GetNameText(std::uint8_t kind, std::int32_t index, std::int32_t nameIndex,
                                  std::int32_t col, std::int32_t row, std::u16string& text) const {
  text.clear();
  switch (kind) {
    case 2:
      // No EXTERNSHEET list yet: neither the sheet nor the external name is known.
      text = nameIndex < 0 ? u"#REF!" : u"#NAME?";
      return;
    case 3:
      if (getSheetData_) getSheetData_(0, index, 0, 0, text);
      return;
    case 4:
      if (getSheetData_) getSheetData_(1, index, col, row, text);
      return;
    default:
      text = u"#NAME?";  // no defined names yet
      return;
  }
}

}  // namespace xls
