// libFuzzer target: formula bytes through the token walker, the decoder and
// the shared-formula conversion, and formula text through the encoder.
// Input: a mode byte (bits 0-1 the version, bit 7 text for the encoder), the
// token length (16 bits), then the bytes: tokens and the data behind them, or
// UTF-16LE text. Errors of the conversion and the encoder are expected;
// crashes, reads past a buffer and runaway allocations are not.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formula/DecodeFormula2.h"
#include "formula/EncodeFormula2.h"
#include "formula/FormulaTokens2.h"
#include "formula/SharedFormula2.h"
#include "workbook/Exception.h"

namespace {

void Names(std::uint8_t kind, std::int32_t index, std::int32_t nameIndex, std::int32_t,
           std::int32_t, std::u16string& text) {
  if (index > 1000 || nameIndex > 1000) throw xls::Exception("List index out of bounds");
  text = kind == 2 ? u"Sheet2!" : u"Name";
}

void Decode(xls::TExcelVersion version, std::span<const std::uint8_t> data, std::size_t length) {
  const std::u16string text = xls::DecodeFormula(version, data, length, 0, 3, 7, Names);
  xls::TTokenWalker walker(version, data, length);
  xls::TFormulaToken token;
  std::size_t walked = 0;
  while (walker.Next(token)) walked += token.Bytes.size();
  if (walked > length ||
      walker.ExtraUsed() > data.size() - (length < data.size() ? length : data.size()))
    __builtin_trap();
  (void)text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  static const xls::TExcelVersion versions[] = {
      xls::TExcelVersion::xvExcel97, xls::TExcelVersion::xvExcel50, xls::TExcelVersion::xvExcel40,
      xls::TExcelVersion::xvExcel21};
  const xls::TExcelVersion version = versions[data[0] & 3];
  const std::size_t length = data[1] | (data[2] << 8);
  const std::span<const std::uint8_t> rest(data + 3, size - 3);

  if (data[0] & 0x80) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < rest.size(); i += 2)
      text += static_cast<char16_t>(rest[i] | (rest[i + 1] << 8));
    xls::TEncodeFormula encoder;
    encoder.OnNameIndex = [](std::u16string_view name, std::int32_t& index) {
      index = name.size() < 4 ? 0 : -1;
    };
    encoder.OnExternSheet = [](std::u16string_view, std::u16string_view, std::u16string_view sheet,
                               std::u16string_view, bool, std::int32_t& ext,
                               std::int32_t& index) { ext = index = sheet.size() < 4 ? 0 : -1; };
    std::vector<std::uint8_t> buffer(512);
    try {
      const std::size_t n = encoder.Encode(text, buffer);
      Decode(xls::TExcelVersion::xvExcel97, std::span(buffer).first(n), n);
    } catch (const xls::Exception&) {
    }
    return 0;
  }

  Decode(version, rest, length);
  std::vector<std::uint8_t> tokens(rest.begin(),
                                   rest.begin() + (length < rest.size() ? length : rest.size()));
  try {
    xls::ConvertSharedFormula(version == xls::TExcelVersion::xvExcel97, tokens, data[0] >> 2, 7);
  } catch (const xls::Exception&) {
  }
  Decode(version, tokens, tokens.size());
  return 0;
}
