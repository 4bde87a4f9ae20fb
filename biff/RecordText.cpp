#include "biff/RecordText.h"

#include <algorithm>

#include "biff/ByteReader.h"
#include "workbook/CodePage.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

std::u16string Utf16Le(std::span<const std::uint8_t> bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return text;
}

}  // namespace

std::u16string Text8(std::span<const std::uint8_t> bytes, TExcelVersion version, int codePage) {
  const std::string_view chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (version == TExcelVersion::xvExcel97) return Latin1ToUtf16(chars);
  // 1200 names UTF-16, which 8-bit texts never are.
  if (codePage == 0 || codePage == 1200) codePage = SystemCodePage();
  // Bytes that are no text of the code page stay in the text, so that a
  // write gives them back.
  return DecodeCodePageLossless(chars, codePage);
}

std::u16string ReadBiff8Chars(ByteReader& body, std::size_t count) {
  // These strings carry no formatting runs or phonetic data: only the
  // option byte's lowest bit (UTF-16 characters) counts.
  const bool wide = body.U8() & 0x01;
  const auto bytes = body.Bytes(count * (wide ? 2 : 1));
  return wide ? Utf16Le(bytes)
              : Latin1ToUtf16({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::u16string ReadCountedText(ByteReader& body, int countBytes, TExcelVersion version,
                               int codePage) {
  const std::size_t count = countBytes == 1 ? body.U8() : body.U16();
  if (version == TExcelVersion::xvExcel97) {
    // An empty text may come without its option byte.
    if (count == 0 && body.AtEnd()) return {};
    return ReadBiff8Chars(body, count);
  }
  return Text8(body.Bytes(count), version, codePage);
}

std::string SystemTextUpTo(std::u16string_view s, std::size_t max) {
  std::string bytes = WideToSystemExact(CutText(s, max));
  for (std::size_t n = std::min(s.size(), max); bytes.size() > max && n > 0;) {
    bytes = WideToSystemExact(s.substr(0, --n));
  }
  return bytes;
}

}  // namespace xls
