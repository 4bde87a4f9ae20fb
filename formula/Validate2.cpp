#include "formula/Validate2.h"

#include <algorithm>
#include <string>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "formula/FormulaText2.h"
#include "formula/SheetRules2.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

constexpr std::uint32_t kExplicitList = 0x80;
constexpr std::uint8_t kStrToken = 0x17;

constexpr std::uint32_t OptionBit(TValidationOption option) {
  switch (option) {
    case TValidationOption::voAllowEmptyCells:
      return 0x100;
    case TValidationOption::voSupressDropDown:
      return 0x200;
    case TValidationOption::voShowPromptBox:
      return 0x40000;
    case TValidationOption::voShowErrorBox:
      return 0x80000;
  }
  return 0;
}

constexpr TValidationOption kOptions[] = {
    TValidationOption::voAllowEmptyCells, TValidationOption::voSupressDropDown,
    TValidationOption::voShowPromptBox, TValidationOption::voShowErrorBox};

// Whether the tokens are one string constant and nothing else: the form an
// explicit list takes.
bool SingleString(std::span<const std::uint8_t> tokens) {
  if (tokens.size() < 3 || tokens[0] != kStrToken) return false;
  const std::size_t width = (tokens[2] & 1) != 0 ? 2 : 1;
  return tokens.size() == 3 + width * tokens[1];
}

// The list separator in a string constant's characters replaced by `to`,
// and `from` by the separator: between the text the user writes and the
// format's NUL-separated items.
void SwapSeparators(std::vector<std::uint8_t>& tokens, char16_t from, char16_t to) {
  const bool wide = (tokens[2] & 1) != 0;
  for (std::size_t at = 3; at < tokens.size(); at += wide ? 2 : 1) {
    const char16_t c = wide ? static_cast<char16_t>(Le16(&tokens[at])) : tokens[at];
    if (c != from) continue;
    if (wide) {
      PutLe16(&tokens[at], to);
    } else {
      tokens[at] = static_cast<std::uint8_t>(to);
    }
  }
}

// A text: a 16-bit character count, an option byte and the characters. An
// empty text is mostly a count of 1 and a NUL, which is dropped; a count of 0
// is followed by nothing more, or (`emptyHasOption`, as some writers leave it)
// by the option byte alone.
std::u16string ReadText(ByteReader& b, bool emptyHasOption) {
  const std::uint16_t count = b.U16();
  if (count == 0) {
    if (emptyHasOption && b.U8() > 1) throw Exception("Unhandled string in DV");
    return {};
  }
  const std::uint8_t option = b.U8();
  if (option > 1) throw Exception("Unhandled string in DV");
  std::u16string text;
  const std::span<const std::uint8_t> chars = b.Bytes(static_cast<std::size_t>(count) * (option + 1));
  for (std::size_t i = 0; i < count; ++i)
    text.push_back(option != 0 ? static_cast<char16_t>(Le16(&chars[2 * i])) : chars[i]);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

void PutText(std::vector<std::uint8_t>& out, std::u16string_view text) {
  if (text.empty()) {
    PutU16(out, 1);
    out.push_back(0);
    out.push_back(0);
    return;
  }
  PutU16(out, static_cast<std::uint16_t>(std::min<std::size_t>(text.size(), 0xFFFF)));
  out.push_back(1);
  PutWide(out, text.substr(0, 0xFFFF));
}

// The most characters readers take in a title, a prompt and an error text.
constexpr std::size_t kMaxTitle = 32;
constexpr std::size_t kMaxText = 255;
constexpr std::size_t kMaxErrorText = 225;

void SetText(std::u16string& field, std::u16string_view value, std::size_t most,
             std::string_view what) {
  if (value.size() > most) {
    throw Exception(std::string(what) + " longer than " + std::to_string(most) + " characters");
  }
  field.assign(value);
}

}  // namespace

// --- TDataValidation ---------------------------------------------------------

void TDataValidation::SetInputTitle(std::u16string_view value) {
  SetText(inputTitle_, value, kMaxTitle, "Validation title");
}
void TDataValidation::SetErrorTitle(std::u16string_view value) {
  SetText(errorTitle_, value, kMaxTitle, "Validation title");
}
void TDataValidation::SetInputMsg(std::u16string_view value) {
  SetText(inputMsg_, value, kMaxText, "Validation text");
}
void TDataValidation::SetErrorMsg(std::u16string_view value) {
  SetText(errorMsg_, value, kMaxErrorText, "Validation error text");
}

void TDataValidation::CheckFormula(std::span<const std::uint8_t> tokens, TValidationType type,
                                   bool first) {
  CheckRuleFormula(tokens, first && type == TValidationType::vtList, "Validation");
}

void TDataValidation::SetValidationType(TValidationType value) {
  // A list's reference to another sheet does not fit another type.
  CheckFormula(formula1_, value, true);
  type_ = value;
  changed_ = true;
}

void TDataValidation::SetValidationStyle(TValidationStyle value) {
  style_ = value;
  changed_ = true;
}

void TDataValidation::SetValidationOperator(TValidationOperator value) {
  operator_ = value;
  changed_ = true;
}

void TDataValidation::SetOptions(TValidationOptions value) {
  options_ = value;
  changed_ = true;
}

void TDataValidation::SetFormula1(std::span<const std::uint8_t> tokens) {
  CheckFormula(tokens, type_, true);
  formula1_.assign(tokens.begin(), tokens.end());
  encoded1_ = false;
}

void TDataValidation::SetFormula2(std::span<const std::uint8_t> tokens) {
  CheckFormula(tokens, type_, false);
  formula2_.assign(tokens.begin(), tokens.end());
  encoded2_ = false;
}

std::u16string TDataValidation::Decode(const std::vector<std::uint8_t>& tokens, bool first) const {
  if (tokens.empty()) return {};
  const TFormulaHandler& handler = owner_.Sheet().Workbook().FormulaHandler();
  std::int32_t col = -1;
  std::int32_t row = -1;
  if (areas_.Count() > 0) {
    const TCellArea& a = areas_.GetItem(0);
    col = std::min(a.Col1, a.Col2);
    row = std::min(a.Row1, a.Row2);
  }
  if (first && SingleString(tokens) && (flags_ & kExplicitList) != 0) {
    std::vector<std::uint8_t> list = tokens;
    SwapSeparators(list, u'\0', FormulaSeparators().List);
    return handler.DecodeCellFormula(list, list.size(), owner_.Sheet().Index(), col, row);
  }
  return handler.DecodeCellFormula(tokens, tokens.size(), owner_.Sheet().Index(), col, row);
}

void TDataValidation::Encode(std::u16string_view text, std::vector<std::uint8_t>& tokens,
                             bool& encoded, bool first) {
  std::vector<std::uint8_t> buffer(512);
  const std::size_t size = owner_.Sheet().Workbook().FormulaHandler().EncodeFormula(
      text, buffer, owner_.Sheet().Index());
  CheckFormula(std::span(buffer).first(size), type_, first);
  tokens.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
  encoded = size > 0;
  changed_ = true;
}

std::u16string TDataValidation::Expression1() const { return Decode(formula1_, true); }
std::u16string TDataValidation::Expression2() const { return Decode(formula2_, false); }
void TDataValidation::SetExpression1(std::u16string_view text) {
  Encode(text, formula1_, encoded1_, true);
}
void TDataValidation::SetExpression2(std::u16string_view text) {
  Encode(text, formula2_, encoded2_, false);
}

void TDataValidation::Assign(const TDataValidation& source) {
  flags_ = source.flags_;
  inputTitle_ = source.inputTitle_;
  errorTitle_ = source.errorTitle_;
  inputMsg_ = source.inputMsg_;
  errorMsg_ = source.errorMsg_;
  formula1_ = source.formula1_;
  formula2_ = source.formula2_;
  encoded1_ = source.encoded1_;
  encoded2_ = source.encoded2_;
  type_ = source.type_;
  style_ = source.style_;
  operator_ = source.operator_;
  AssignAreas(source);
  changed_ = true;
}

namespace {

// A DV body as read, before it is taken into the validation.
struct DVBody {
  std::uint32_t Flags = 0;
  std::array<std::u16string, 4> Texts;
  std::array<std::vector<std::uint8_t>, 4> TextBytes;
  std::uint16_t Reserved1 = 0, Reserved2 = 0;
  std::span<const std::uint8_t> Formula1, Formula2;
  std::vector<TCellAreaRect> Rects;
  bool WholeRead = false;  // the last range ends the record
};

DVBody ParseDVBody(std::span<const std::uint8_t> body, bool emptyHasOption) {
  DVBody d;
  ByteReader b(body);
  d.Flags = b.U32();
  for (std::size_t i = 0; i < d.Texts.size(); ++i) {
    const std::size_t from = b.Position();
    d.Texts[i] = ReadText(b, emptyHasOption);
    d.TextBytes[i].assign(body.begin() + static_cast<std::ptrdiff_t>(from),
                          body.begin() + static_cast<std::ptrdiff_t>(b.Position()));
  }
  const std::uint16_t length1 = b.U16();
  d.Reserved1 = b.U16();
  d.Formula1 = b.Bytes(length1);
  const std::uint16_t length2 = b.U16();
  d.Reserved2 = b.U16();
  d.Formula2 = b.Bytes(length2);
  const std::uint16_t count = b.U16();
  // A count this large is no list of ranges.
  const std::size_t ranges = count < 4096 ? count : 0;
  if (ranges * 8 > b.Remaining()) {
    throw Exception("DV announces " + std::to_string(count) + " ranges but holds " +
                    std::to_string(b.Remaining() / 8));
  }
  d.Rects.reserve(ranges);
  for (std::size_t i = 0; i < ranges; ++i) {
    TCellAreaRect rect;
    rect.FirstRow = b.U16();
    rect.LastRow = b.U16();
    rect.FirstCol = b.U16();
    rect.LastCol = b.U16();
    if (rect.FirstCol > 255 || rect.LastCol > 255)
      throw Exception("DV range past the last column: " + std::to_string(rect.LastCol));
    d.Rects.push_back(rect);
  }
  d.WholeRead = b.AtEnd();
  return d;
}

// The body read with an empty text as its count alone, else (when that does
// not end with the last range) with the count and an option byte; when
// neither reads whole, the first reading stands, with its errors.
DVBody ReadDVBody(std::span<const std::uint8_t> body) {
  try {
    DVBody d = ParseDVBody(body, false);
    if (d.WholeRead) return d;
  } catch (const Exception&) {
    // The other form may read it.
  }
  try {
    DVBody d = ParseDVBody(body, true);
    if (d.WholeRead) return d;
  } catch (const Exception&) {
    // Neither does: the first reading's outcome stands.
  }
  return ParseDVBody(body, false);
}

}  // namespace

void TDataValidation::ReadBody(std::span<const std::uint8_t> body) {
  DVBody d = ReadDVBody(body);
  for (const TCellAreaRect& rect : d.Rects) areas_.AddRect(rect);
  flags_ = d.Flags;
  type_ = static_cast<TValidationType>(d.Flags & 0x0F);
  style_ = static_cast<TValidationStyle>((d.Flags >> 4) & 0x07);
  operator_ = static_cast<TValidationOperator>((d.Flags >> 20) & 0x0F);
  options_ = {};
  for (TValidationOption option : kOptions)
    if ((d.Flags & OptionBit(option)) != 0) options_.Include(option);
  inputTitle_ = d.Texts[0];
  errorTitle_ = d.Texts[1];
  inputMsg_ = d.Texts[2];
  errorMsg_ = d.Texts[3];
  readTexts_ = std::move(d.Texts);
  readTextBytes_ = std::move(d.TextBytes);
  read_ = true;
  formula1_.assign(d.Formula1.begin(), d.Formula1.end());
  formula2_.assign(d.Formula2.begin(), d.Formula2.end());
  encoded1_ = encoded2_ = false;
  reserved1_ = d.Reserved1;
  reserved2_ = d.Reserved2;
}

std::uint32_t TDataValidation::BuildFlags() const {
  std::uint32_t flags = flags_ & ~0x00FC03FFu;
  flags |= static_cast<std::uint32_t>(type_) & 0x0F;
  flags |= (static_cast<std::uint32_t>(style_) & 0x07) << 4;
  flags |= (static_cast<std::uint32_t>(operator_) & 0x0F) << 20;
  for (TValidationOption option : kOptions)
    if (options_.Has(option)) flags |= OptionBit(option);
  // Bit 7 says the first formula is a list of items apart at NULs, which
  // only a list given as one string constant is.
  if (type_ == TValidationType::vtList && SingleString(formula1_)) flags |= kExplicitList;
  return flags;
}

void TDataValidation::WriteRecord(TXLSStream& stream) const {
  const std::uint32_t flags = changed_ ? BuildFlags() : flags_;
  std::vector<std::uint8_t> out;
  PutU32(out, flags);
  const std::u16string* texts[] = {&inputTitle_, &errorTitle_, &inputMsg_, &errorMsg_};
  for (std::size_t i = 0; i < 4; ++i) {
    if (read_ && *texts[i] == readTexts_[i])
      PutBytes(out, readTextBytes_[i]);
    else
      PutText(out, *texts[i]);
  }
  int col = 0;
  int row = 0;
  if (areas_.Count() > 0) {
    const TCellArea& a = areas_.GetItem(0);
    col = std::min(a.Col1, a.Col2);
    row = std::min(a.Row1, a.Row2);
  }
  std::vector<std::uint8_t> first = formula1_;
  if (changed_ && (flags & kExplicitList) != 0) SwapSeparators(first, FormulaSeparators().List, 0);
  if (encoded1_) MakeRelativeToCell(first, col, row);
  std::vector<std::uint8_t> second = formula2_;
  if (encoded2_) MakeRelativeToCell(second, col, row);
  PutU16(out, static_cast<std::uint16_t>(first.size()));
  PutU16(out, reserved1_);
  PutBytes(out, first);
  PutU16(out, static_cast<std::uint16_t>(second.size()));
  PutU16(out, reserved2_);
  PutBytes(out, second);
  PutU16(out, static_cast<std::uint16_t>(areas_.Count()));
  for (int i = 0; i < areas_.Count(); ++i) {
    // An area given corner to corner the other way round is still the same
    // cells; readers refuse the whole book over a range whose last row or
    // column comes before its first.
    TCellArea area;
    area.Assign(areas_.GetItem(i));
    area.Normalize();
    const TCellAreaRect r = area.GetRect();
    PutU16(out, r.FirstRow);
    PutU16(out, r.LastRow);
    PutU16(out, r.FirstCol);
    PutU16(out, r.LastCol);
  }
  WriteRuleRecord(stream, Id(RecordId::Dv), out, "Validation");
}

// --- TDataValidations --------------------------------------------------------

TDataValidation& TDataValidations::Add() {
  if (sheet_.Workbook().Version() != TExcelVersion::xvExcel97)
    throw Exception("Data validations can only be added to Excel 97 workbooks");
  if (keptAsRead_) throw Exception("Data validations kept as read take no new validation");
  return Adopt(std::make_unique<TDataValidation>(*this));
}

TDataValidation& TDataValidations::Adopt(std::unique_ptr<TDataValidation> item) {
  return static_cast<TDataValidation&>(AddItem(std::move(item)));
}

void TDataValidations::SetHead(std::span<const std::uint8_t> body) {
  std::copy_n(body.begin(), std::min(body.size(), head_.size()), head_.begin());
  headRead_ = true;
}

void TDataValidations::WriteRecords(TXLSStream& stream) const {
  if (stream.Version() != TExcelVersion::xvExcel97 || (Count() == 0 && !headRead_)) return;
  std::array<std::uint8_t, 18> head = head_;
  PutLe32(&head[14], static_cast<std::uint32_t>(Count()));
  WriteRuleRecord(stream, Id(RecordId::DVal), head, "Validation");
  for (int i = 0; i < Count(); ++i) GetItem(i).WriteRecord(stream);
}

void ReadDataValidations(TXLSReader& r) {
  TSheet* current = r.CurrentSheet();
  if (r.Version() != TExcelVersion::xvExcel97 || current == nullptr || r.InGlobals()) return;
  TDataValidations& list = current->Validations();
  // A second DVAL of a sheet stays as read, with its DV records.
  if (list.HeadRead()) return;
  TXLSStream& stream = r.Stream();
  const std::uint32_t after = stream.Position();
  std::vector<std::unique_ptr<TDataValidation>> read;
  try {
    ByteReader head = r.Body();
    head.Skip(14);
    const std::uint32_t count = head.U32();
    for (std::uint32_t i = 0; i < count; ++i) {
      if (r.NextRecordId() != Id(RecordId::Dv)) throw Exception("Excpected record missing: DV");
      const TReadRecord dv = r.ReadNextRecord();
      auto item = std::make_unique<TDataValidation>(list);
      item->ReadBody(dv.Data);
      read.push_back(std::move(item));
    }
  } catch (const Exception&) {
    // Back to the end of the DVAL, which the reader keeps as read with the
    // DV records after it.
    stream.Seek(static_cast<std::int32_t>(after), 0);
    list.SetKeptAsRead();
    throw;
  }
  TakeRuleRecord(r, IR_VALIDATIONS, list.Marked());
  list.SetHead(r.Data());
  for (auto& item : read) list.Adopt(std::move(item));
}

}  // namespace xls
