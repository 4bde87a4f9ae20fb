#include "formula/FormulaHandler2.h"

#include "biff/LittleEndian.h"
#include "formula/DecodeFormula2.h"
#include "formula/FormulaText2.h"
#include "formula/FormulaTokens2.h"
#include "workbook/Cell2.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {
namespace {

// The sheet a formula under way belongs to, set for one call and put back
// however the call ends.
class SheetForCall {
 public:
  SheetForCall(std::int32_t& slot, std::int32_t sheet) : slot_(slot), outer_(slot) { slot = sheet; }
  ~SheetForCall() { slot_ = outer_; }
  SheetForCall(const SheetForCall&) = delete;
  SheetForCall& operator=(const SheetForCall&) = delete;

 private:
  std::int32_t& slot_;
  std::int32_t outer_;
};

// Where the token length and the tokens sit in an ARRAY record's body: after
// the range and the options (and from BIFF5 on four unused bytes).
constexpr std::size_t kArrayTokenLengthAt = 12;
constexpr std::size_t kArrayTokenLengthAtBiff4 = 8;

// A tExp and where it points: the first cell of a shared or array formula.
constexpr std::size_t kExpLength = 5;

// The ARRAY record's range: first and last row (16-bit), first and last
// column (8-bit).
bool ArrayHolds(std::span<const std::uint8_t> body, int col, int row) {
  if (body.size() < 6) return false;
  return row >= Le16At(body, 0) && row <= Le16At(body, 2) && col >= body[4] && col <= body[5];
}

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
      }),
      internalNames_(*this) {
  encoder_.OnNameIndex = [this](std::u16string_view name, std::int32_t& index) {
    GetNameIndex(name, index);
  };
  encoder_.OnExternSheet = [this](std::u16string_view path, std::u16string_view file,
                                  std::u16string_view sheet, std::u16string_view name, bool add,
                                  std::int32_t& extSheetIndex, std::int32_t& index) {
    GetExternSheet(path, file, sheet, name, add, extSheetIndex, index);
  };
}

std::u16string TFormulaHandler::DecodeFormula(std::span<const std::uint8_t> data,
                                              std::size_t length) const {
  return DecodeCellFormula(data, length, -1, -1, -1);
}

std::u16string TFormulaHandler::DecodeCellFormula(std::span<const std::uint8_t> data,
                                                  std::size_t length, std::int32_t sheetIndex,
                                                  std::int32_t col, std::int32_t row) const {
  if (tabsCheck_) tabsCheck_();
  const int codePage = codePage_ == 0 || codePage_ == 1200 ? SystemCodePage() : codePage_;
  const SheetForCall decoding(decodingSheet_, sheetIndex);
  return xls::DecodeFormula(version_, data, length, sheetIndex, col, row, nameText_, codePage);
}

void TFormulaHandler::MoveSheetTabs(const std::vector<std::int32_t>& newTab) {
  externalNames_.MoveInternalSheets(newTab);
  for (std::size_t i = 0; i < internalNames_.Count(); ++i) {
    TInternalName& name = internalNames_.GetItem(static_cast<std::int32_t>(i));
    const std::uint16_t local = name.SheetIndex();
    // A name that could not be read goes back as read.
    if (name.Damaged() || local == 0 || local > newTab.size()) continue;
    const std::int32_t tab = newTab[local - 1u];
    if (tab >= 0 && tab + 1 != local) name.SetSheetIndex(static_cast<std::uint16_t>(tab + 1));
  }
}

void TFormulaHandler::AddKeptExternName(std::int32_t sheet, std::u16string text) {
  auto& sheets = keptExternSheets_[sheet];
  // One before any EXTERNSHEET belongs to none a token can count.
  if (!sheets.empty()) sheets.back().push_back(std::move(text));
}

std::u16string TFormulaHandler::DecodeCellFormula(const TFormulaCell& cell,
                                                  std::int32_t sheetIndex) const {
  const auto tokens = cell.Tokens();
  if (formulaCellAt_ && tokens.size() == kExpLength && tokens[0] == ptg::tExp &&
      dynamic_cast<const TArrayFormulaCell*>(&cell) == nullptr) {
    // Only the range's first cell keeps the ARRAY record; the others would
    // otherwise show nothing of the formula they hold.
    const int row = Le16At(tokens, 1);
    const int col = Le16At(tokens, 3);
    const auto* first =
        dynamic_cast<const TArrayFormulaCell*>(formulaCellAt_(sheetIndex, col, row));
    if (first != nullptr && ArrayHolds(first->ArrayData(), cell.Col(), cell.Row())) {
      const TFormulaBytes f = FormulaCellTokens(*first, version_);
      return DecodeCellFormula(f.Data, f.Length, sheetIndex, col, row);
    }
  }
  const TFormulaBytes f = FormulaCellTokens(cell, version_);
  return DecodeCellFormula(f.Data, f.Length, sheetIndex, cell.Col(), cell.Row());
}

std::size_t TFormulaHandler::EncodeFormula(std::u16string_view text, std::span<std::uint8_t> buffer,
                                           std::int32_t sheetIndex) {
  if (tabsCheck_) tabsCheck_();
  if (version_ != TExcelVersion::xvExcel97)
    throw Exception("Formulas can only be written into Excel 97 workbooks");
  const SheetForCall encoding(encodingSheet_, sheetIndex);
  return encoder_.Encode(text, buffer);
}

void TFormulaHandler::GetNameIndex(std::u16string_view name, std::int32_t& index) const {
  index = internalNames_.FindNameFor(name, encodingSheet_);
}

void TFormulaHandler::GetExternSheet(std::u16string_view path, std::u16string_view fileName,
                                     std::u16string_view sheetName, std::u16string_view name,
                                     bool add, std::int32_t& extSheetIndex, std::int32_t& index) {
  extSheetIndex = -1;
  index = -1;
  // "First:Last" names a range of sheets.
  const std::size_t colon = sheetName.find(u':');
  const std::u16string_view first = sheetName.substr(0, colon);
  const std::u16string_view last =
      colon == std::u16string_view::npos ? first : sheetName.substr(colon + 1);
  if (path.empty() && fileName.empty()) {
    std::int32_t f = -1, l = -1, count = 0, lastCount = 0;
    if (sheetNameToIndex_) {
      sheetNameToIndex_(first, f, count);
      sheetNameToIndex_(last, l, lastCount);
    }
    if (f >= 0 && l >= 0) {
      // "Sheet!Name": the name local to that sheet, through the book's own
      // EXTERNSHEET entry of the sheet.
      if (!name.empty()) {
        const std::int32_t position = internalNames_.FindNameFor(name, f);
        if (f != l || position < 0 ||
            internalNames_.GetItem(position).SheetIndex() != static_cast<std::uint32_t>(f) + 1)
          return;
        index = position;
        extSheetIndex = add ? externalNames_.AddInternalSheets(f, f, count)
                            : externalNames_.FindInternalSheets(f, f);
        return;
      }
      if (f > l) std::swap(f, l);
      index = f;
      extSheetIndex = add ? externalNames_.AddInternalSheets(f, l, count)
                          : externalNames_.FindInternalSheets(f, l);
      return;
    }
    // "Book.xls!Name": a name of another book, its file name in place of a sheet.
    if (name.empty()) return;
    fileName = sheetName;
  }
  const std::u16string book = std::u16string(path) + std::u16string(fileName);
  std::int32_t ext = -1;
  if (!name.empty()) {
    std::int32_t position = -1;
    if (!externalNames_.FindExternName(book, name, ext, position)) return;
    index = position;
    if (ext < 0 && add)
      ext = externalNames_.AddEntry(static_cast<std::uint16_t>(externalNames_.FindBook(book)),
                                    kSheetOfBook, kSheetOfBook);
    extSheetIndex = ext;
    return;
  }
  std::int32_t f = -1, l = -1;
  if (!externalNames_.FindExternSheets(book, first, last, ext, f, l)) return;
  index = f;
  if (ext < 0 && add)
    ext = externalNames_.AddEntry(static_cast<std::uint16_t>(externalNames_.FindBook(book)),
                                  static_cast<std::uint16_t>(f), static_cast<std::uint16_t>(l));
  extSheetIndex = ext;
}

void TFormulaHandler::GetNameText(std::uint8_t kind, std::int32_t index, std::int32_t nameIndex,
                                  std::int32_t col, std::int32_t row, std::u16string& text) const {
  text.clear();
  const auto sheetName = [this](std::int32_t sheet) {
    std::u16string name;
    try {
      if (getSheetData_) getSheetData_(0, sheet, 0, 0, name);
    } catch (const Exception&) {
      name.clear();
    }
    return name;
  };
  const auto definedName = [this](std::int32_t position) -> std::u16string {
    if (!IsBiff8(version_)) {
      if (position < 1 || static_cast<std::size_t>(position) > keptNames_.size() ||
          keptNames_[static_cast<std::size_t>(position) - 1].empty())
        return u"#NAME?";
      return keptNames_[static_cast<std::size_t>(position) - 1];
    }
    if (position < 1 || static_cast<std::size_t>(position) > internalNames_.Count())
      return u"#NAME?";
    const TInternalName& n = internalNames_.GetItem(position - 1);
    if (n.BuiltInName() != TBuiltInName::bnNone)
      return std::u16string(BuiltInNameText(n.BuiltInName()));
    std::u16string name = n.Name();
    return name.empty() ? u"#NAME?" : name;
  };
  // A sheet's own name reached from elsewhere (tNameX) shows its sheet: the
  // bare text would name the global name or the formula's own sheet's.
  const auto reachedName = [&](std::int32_t position) {
    std::u16string name = definedName(position);
    if (name == u"#NAME?") return name;
    const std::uint16_t local = internalNames_.GetItem(position - 1).SheetIndex();
    const std::u16string sheet = local == 0 ? std::u16string() : sheetName(local - 1);
    return sheet.empty() ? name : SheetPrefixText(sheet, sheet) + name;
  };
  switch (kind) {
    case 2: {
      if (externalNames_.InternalSheetIndex(index) < 0) {
        text = externalNames_.GetExternText(index, nameIndex);
        return;
      }
      if (nameIndex >= 0) {
        text = reachedName(nameIndex);
        return;
      }
      const TExtSheet& e = *externalNames_.Entry(index);
      const std::u16string first = sheetName(e.First);
      const std::u16string last = e.Last == e.First ? first : sheetName(e.Last);
      text = first.empty() || last.empty() ? u"#REF!" : SheetPrefixText(first, last);
      return;
    }
    case 3:
      if (getSheetData_) getSheetData_(0, index, 0, 0, text);
      return;
    case 4:
      if (getSheetData_) getSheetData_(1, index, col, row, text);
      return;
    case 1: {
      // A BIFF5 external name: the EXTERNNAME record NameIndex after the
      // EXTERNSHEET record Index (1-based) of the formula's sheet, or of the
      // globals for a sheet without them. A negative Index (this book) names
      // no EXTERNNAME record.
      text = u"#NAME?";
      auto sheets = keptExternSheets_.find(decodingSheet_);
      if (sheets == keptExternSheets_.end()) sheets = keptExternSheets_.find(-1);
      if (sheets == keptExternSheets_.end() || index < 1 ||
          static_cast<std::size_t>(index) > sheets->second.size())
        return;
      const auto& names = sheets->second[static_cast<std::size_t>(index) - 1];
      if (nameIndex >= 1 && static_cast<std::size_t>(nameIndex) <= names.size() &&
          !names[static_cast<std::size_t>(nameIndex) - 1].empty())
        text = names[static_cast<std::size_t>(nameIndex) - 1];
      return;
    }
    default:
      text = definedName(nameIndex);
      return;
  }
}

}  // namespace xls
