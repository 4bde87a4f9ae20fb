#include "workbook/XLSUtils2.h"

#include <locale.h>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <limits>

#include "biff/LittleEndian.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

int g_systemCodePage = kCodePageGbk;

[[noreturn]] void ShortBuffer(std::size_t wanted, std::size_t have) {
  throw Exception("Unexpected end of data: " + std::to_string(wanted) + " bytes wanted of " +
                  std::to_string(have));
}

void Need(std::span<const std::uint8_t> buf, std::size_t n) {
  if (n > buf.size()) ShortBuffer(n, buf.size());
}

std::u16string Utf16LeUnits(const std::uint8_t* p, std::size_t n) {
  std::u16string w(n, u'\0');
  for (std::size_t i = 0; i < n; ++i) {
    w[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
  }
  return w;
}

constexpr std::uint32_t Rgb(std::uint32_t rrggbb) {
  return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}

template <typename Ch>
bool IsUpperLetter(Ch c) {
  return c >= Ch('A') && c <= Ch('Z');
}

template <typename Ch>
bool ParseRef(std::basic_string_view<Ch> s, int& col, int& row, bool& absCol, bool& absRow) {
  absCol = false;
  absRow = false;
  std::size_t i = 0;
  const std::size_t n = s.size();
  if (n == 0) return false;
  if (s[i] == Ch('$')) {
    absCol = true;
    ++i;
  }
  if (i >= n || !IsUpperLetter(s[i])) return false;
  if (i + 1 < n && IsUpperLetter(s[i + 1])) {
    const int first = static_cast<int>(s[i]);
    const int second = static_cast<int>(s[i + 1]);
    if (first > 'I') return false;
    col = (first - 64) * 26 + (second - 65);
    if (col > 255) col = 255;
    i += 2;
  } else {
    col = static_cast<int>(s[i]) - 65;
    ++i;
  }
  if (i >= n) return false;
  if (s[i] == Ch('$')) {
    absRow = true;
    ++i;
  }
  if (i >= n) return false;
  std::int64_t number = 0;
  for (; i < n; ++i) {
    if (s[i] < Ch('0') || s[i] > Ch('9')) return false;
    number = number * 10 + (static_cast<int>(s[i]) - '0');
    if (number > std::numeric_limits<std::int32_t>::max()) return false;
  }
  // Row 0 and rows past the sheet would wrap into a real row; refuse them.
  if (number < 1 || number > 65536) return false;
  row = static_cast<int>(number - 1);
  return true;
}

template <typename Ch>
bool ParseArea(std::basic_string_view<Ch> s, int& col1, int& row1, int& col2, int& row2,
               bool& absCol1, bool& absRow1, bool& absCol2, bool& absRow2) {
  const std::size_t colon = s.find(Ch(':'));
  if (colon == std::basic_string_view<Ch>::npos) return false;
  return ParseRef(s.substr(0, colon), col1, row1, absCol1, absRow1) &&
         ParseRef(s.substr(colon + 1), col2, row2, absCol2, absRow2);
}

template <typename Ch>
int HexDigit(Ch c) {
  if (c >= Ch('0') && c <= Ch('9')) return static_cast<int>(c) - '0';
  if (c >= Ch('A') && c <= Ch('F')) return static_cast<int>(c) - 55;
  if (c >= Ch('a') && c <= Ch('f')) return static_cast<int>(c) - 87;
  throw Exception("Invalid character in hex string.");
}

template <typename Ch>
std::uint8_t HexPair(std::basic_string_view<Ch> s) {
  if (s.size() != 2) throw Exception("Length error in hex string.");
  return static_cast<std::uint8_t>(HexDigit(s[0]) * 16 + HexDigit(s[1]));
}

template <typename Ch>
std::vector<std::uint8_t> HexBytes(std::basic_string_view<Ch> s) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(s.size() / 2);
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) bytes.push_back(HexPair(s.substr(i, 2)));
  return bytes;
}

// Case mapping must not follow the process locale: one fixed UTF-8 locale.
locale_t CaseLocale() {
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (l == static_cast<locale_t>(nullptr)) {
      l = newlocale(LC_CTYPE_MASK, "C.utf8", static_cast<locale_t>(nullptr));
    }
    return l;
  }();
  return loc;
}

template <bool Upper>
std::u16string MapCase(std::u16string_view w) {
  std::u16string out(w);
  const locale_t loc = CaseLocale();
  for (char16_t& c : out) {
    if (c < 0x80) {
      if (Upper && c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
      if (!Upper && c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (loc == static_cast<locale_t>(nullptr)) continue;
    const wint_t mapped =
        Upper ? towupper_l(static_cast<wint_t>(c), loc) : towlower_l(static_cast<wint_t>(c), loc);
    if (mapped <= 0xFFFF && !(mapped >= 0xD800 && mapped <= 0xDFFF)) {
      c = static_cast<char16_t>(mapped);
    }
  }
  return out;
}

bool SameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool FloatForm(double v, std::uint32_t& high) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  high = static_cast<std::uint32_t>(bits >> 32);
  return static_cast<std::uint32_t>(bits) == 0 && (high & 3u) == 0;
}

bool IntegerForm(double v, std::int32_t& i) {
  if (!(v >= -536870912.0 && v <= 536870911.0) || std::floor(v) != v) return false;
  i = static_cast<std::int32_t>(v);
  return true;
}

}  // namespace

// --- System code page -------------------------------------------------------

int SystemCodePage() { return g_systemCodePage; }
void SetSystemCodePage(int codePage) { g_systemCodePage = codePage; }
std::u16string SystemToWide(std::string_view bytes) {
  return DecodeCodePage(bytes, g_systemCodePage);
}
std::string WideToSystem(std::u16string_view text) {
  return EncodeCodePage(text, g_systemCodePage);
}
std::string WideToSystemExact(std::u16string_view text) {
  return EncodeCodePageExact(text, g_systemCodePage);
}

// --- Small helpers -----------------------------------------------------------

std::uint16_t HashBuffer(const void* data, std::size_t len) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::uint16_t h = 0;
  for (std::size_t i = 0; i < len; ++i) {
    h = static_cast<std::uint16_t>((h << 5) | (h >> 11));
    h = static_cast<std::uint16_t>(h ^ p[i]);
  }
  return h;
}

int CharPos(char ch, std::string_view s) {
  const std::size_t pos = s.find(ch);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos) + 1;
}

int WideCharPos(char16_t ch, std::u16string_view s) {
  const std::size_t pos = s.find(ch);
  return pos == std::u16string_view::npos ? -1 : static_cast<int>(pos) + 1;
}

// --- Record forms of strings ---------------------------------------------------

int ExcelStrLength(std::string_view s) {
  if (s.empty()) return 0;
  const int length = static_cast<int>(s.size());
  return s[0] == 0 ? length - 1 : (length - 1) / 2;
}

std::string MakeExcelStr(std::span<const std::uint8_t> buf, int count) {
  Need(buf, 1);
  const std::size_t n = count <= 0 ? 0 : static_cast<std::size_t>(count);
  const bool wide = buf[0] != 0;
  const std::size_t bytes = wide ? 2 * n : n;
  Need(buf, 1 + bytes);
  std::string s(1, wide ? '\1' : '\0');
  s.append(reinterpret_cast<const char*>(buf.data() + 1), bytes);
  return s;
}

std::u16string ExcelStrToWideString(std::string_view s) {
  if (s.empty()) return {};
  if (s[0] == 0) return SystemToWide(s.substr(1));
  if (s[0] == 1) {
    return Utf16LeUnits(reinterpret_cast<const std::uint8_t*>(s.data() + 1), (s.size() - 1) / 2);
  }
  throw Exception("Bad excel string id.");
}

std::u16string ExcelBytesToWideString(std::span<const std::uint8_t> src, int count) {
  if (count <= 0) return {};
  const std::size_t n = static_cast<std::size_t>(count);
  Need(src, 1);
  if (src[0] == 1) {
    Need(src, 1 + 2 * n);
    return Utf16LeUnits(src.data() + 1, n);
  }
  Need(src, 1 + n);
  std::u16string w(n, u'\0');
  for (std::size_t i = 0; i < n; ++i) w[i] = src[1 + i];
  return w;
}

std::vector<std::uint8_t> WideStringToExcelBytes(std::u16string_view w) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(1 + 2 * w.size());
  bytes.push_back(1);
  for (char16_t c : w) AppendLe16(bytes, c);
  return bytes;
}

std::u16string BytesToWideString(std::span<const std::uint8_t> p, int byteCount) {
  if (byteCount <= 0) return {};
  Need(p, static_cast<std::size_t>(byteCount));
  const int n = byteCount / 2 - 1;
  if (n <= 0) return {};
  return Utf16LeUnits(p.data(), static_cast<std::size_t>(n));
}

// --- Error codes ---------------------------------------------------------------

TCellError ErrorCodeToCellError(std::uint8_t code) {
  switch (code) {
    case 0x00:
      return TCellError::ceNull;
    case 0x07:
      return TCellError::ceDiv0;
    case 0x0F:
      return TCellError::ceValue;
    case 0x17:
      return TCellError::ceRef;
    case 0x1D:
      return TCellError::ceName;
    case 0x24:
      return TCellError::ceNum;
    case 0x2A:
      return TCellError::ceNA;
    default:
      return TCellError::ceNone;
  }
}

TCellError ErrorCodeToCellErrorKept(std::uint8_t code) {
  const TCellError e = ErrorCodeToCellError(code);
  return e != TCellError::ceNone ? e : static_cast<TCellError>(kKeptErrorCode | code);
}

std::u16string ErrorCodeToText(std::uint8_t code) {
  const TCellError e = ErrorCodeToCellError(code);
  if (e == TCellError::ceNone) return u"#???";
  return std::u16string(ErrorTexts[static_cast<std::size_t>(e)]);
}

std::uint8_t CellErrorToErrorCode(TCellError e) {
  const auto value = static_cast<std::uint16_t>(e);
  if ((value & 0xFF00) == kKeptErrorCode) return static_cast<std::uint8_t>(value);
  switch (e) {
    case TCellError::ceNull:
      return 0x00;
    case TCellError::ceDiv0:
      return 0x07;
    case TCellError::ceValue:
      return 0x0F;
    case TCellError::ceRef:
      return 0x17;
    case TCellError::ceName:
      return 0x1D;
    case TCellError::ceNum:
      return 0x24;
    default:
      return 0x2A;
  }
}

// --- A1 reference texts --------------------------------------------------------

std::string ColRowToRefStr(int col, int row, bool absCol, bool absRow) {
  std::string s;
  if (absCol) s += '$';
  if (col < 26) {
    s += static_cast<char>(65 + col);
  } else {
    s += static_cast<char>(64 + col / 26);
    s += static_cast<char>(65 + col % 26);
  }
  if (absRow) s += '$';
  s += std::to_string(static_cast<std::int64_t>(row) + 1);
  return s;
}

std::string AreaToRefStr(int col1, int row1, int col2, int row2, bool absCol1, bool absRow1,
                         bool absCol2, bool absRow2) {
  return ColRowToRefStr(col1, row1, absCol1, absRow1) + ":" +
         ColRowToRefStr(col2, row2, absCol2, absRow2);
}

bool RefStrToColRow(std::string_view s, int& col, int& row, bool& absCol, bool& absRow) {
  return ParseRef(s, col, row, absCol, absRow);
}
bool RefStrToColRow(std::u16string_view s, int& col, int& row, bool& absCol, bool& absRow) {
  return ParseRef(s, col, row, absCol, absRow);
}
bool AreaStrToColRow(std::string_view s, int& col1, int& row1, int& col2, int& row2, bool& absCol1,
                     bool& absRow1, bool& absCol2, bool& absRow2) {
  return ParseArea(s, col1, row1, col2, row2, absCol1, absRow1, absCol2, absRow2);
}
bool AreaStrToColRow(std::u16string_view s, int& col1, int& row1, int& col2, int& row2,
                     bool& absCol1, bool& absRow1, bool& absCol2, bool& absRow2) {
  return ParseArea(s, col1, row1, col2, row2, absCol1, absRow1, absCol2, absRow2);
}

// --- RK numbers ------------------------------------------------------------------

bool DoubleToRK(double value, std::uint32_t& rk) {
  // Each candidate is kept only when it decodes to the very same double: the
  // factor-100 forms would otherwise turn 0.7000000000000001 into 0.7.
  std::uint32_t candidate;
  std::int32_t i;
  if (FloatForm(value, candidate) && SameBits(DecodeRK(candidate), value)) {
    rk = candidate;
    return true;
  }
  if (IntegerForm(value, i)) {
    candidate = static_cast<std::uint32_t>(i) * 4u + 2u;
    if (SameBits(DecodeRK(candidate), value)) {
      rk = candidate;
      return true;
    }
  }
  const double y = value * 100.0;
  if (FloatForm(y, candidate) && SameBits(DecodeRK(candidate + 1u), value)) {
    rk = candidate + 1u;
    return true;
  }
  if (IntegerForm(y, i)) {
    candidate = static_cast<std::uint32_t>(i) * 4u + 3u;
    if (SameBits(DecodeRK(candidate), value)) {
      rk = candidate;
      return true;
    }
  }
  return false;
}

// --- Colours ---------------------------------------------------------------------

const TPalette DefaultPalette = {
    Rgb(0x000000), Rgb(0x000000), Rgb(0x000000), Rgb(0x000000), Rgb(0x000000), Rgb(0x000000),
    Rgb(0x000000), Rgb(0x000000), Rgb(0x000000), Rgb(0xFFFFFF), Rgb(0xFF0000), Rgb(0x00FF00),
    Rgb(0x0000FF), Rgb(0xFFFF00), Rgb(0xFF00FF), Rgb(0x00FFFF), Rgb(0x800000), Rgb(0x008000),
    Rgb(0x000080), Rgb(0x808000), Rgb(0x800080), Rgb(0x008080), Rgb(0xC0C0C0), Rgb(0x808080),
    Rgb(0x9999FF), Rgb(0x993366), Rgb(0xFFFFCC), Rgb(0xCCFFFF), Rgb(0x660066), Rgb(0xFF8080),
    Rgb(0x0066CC), Rgb(0xCCCCFF), Rgb(0x000080), Rgb(0xFF00FF), Rgb(0xFFFF00), Rgb(0x00FFFF),
    Rgb(0x800080), Rgb(0x800000), Rgb(0x008080), Rgb(0x0000FF), Rgb(0x00CCFF), Rgb(0xCCFFFF),
    Rgb(0xCCFFCC), Rgb(0xFFFF99), Rgb(0x99CCFF), Rgb(0xFF99CC), Rgb(0xCC99FF), Rgb(0xFFCC99),
    Rgb(0x3366FF), Rgb(0x33CCCC), Rgb(0x99CC00), Rgb(0xFFCC00), Rgb(0xFF9900), Rgb(0xFF6600),
    Rgb(0x666699), Rgb(0x969696), Rgb(0x003366), Rgb(0x339966), Rgb(0x003300), Rgb(0x333300),
    Rgb(0x993300), Rgb(0x993366), Rgb(0x333399), Rgb(0x333333), Rgb(0xFFFFFF),
};

TPalette& WorkbookPalette() {
  static TPalette palette = DefaultPalette;
  return palette;
}

void ResetWorkbookPalette() { WorkbookPalette() = DefaultPalette; }

TExcelColor ValidColorIndex(std::uint16_t v) { return static_cast<TExcelColor>(v <= 64 ? v : 64); }

std::uint32_t PaletteColor(TExcelColor index) {
  const auto i = static_cast<std::size_t>(index);
  return WorkbookPalette()[i < WorkbookPalette().size() ? i : kPaletteSize - 1];
}

std::uint32_t ColorIndexToRGB(TExcelColor index) { return PaletteColor(index) & 0x00FFFFFFu; }

// --- Areas, hex, case ------------------------------------------------------------

bool ClipArea(int& col1, int& row1, int& col2, int& row2) {
  if (col1 > 255 || row1 > 65535 || col2 < 0 || row2 < 0) return false;
  if (col1 < 0) col1 = 0;
  if (row1 < 0) row1 = 0;
  if (col2 > 255) col2 = 255;
  if (row2 > 65535) row2 = 65535;
  return true;
}

std::uint8_t HexToByte(std::u16string_view s) { return HexPair(s); }
std::uint8_t HexToByte(std::string_view s) { return HexPair(s); }
std::vector<std::uint8_t> HexStrToBytes(std::u16string_view s) { return HexBytes(s); }
std::vector<std::uint8_t> HexStrToBytes(std::string_view s) { return HexBytes(s); }

std::u16string WideUpper(std::u16string_view w) { return MapCase<true>(w); }
std::u16string WideLower(std::u16string_view w) { return MapCase<false>(w); }

bool WideIsLetter(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  const locale_t loc = CaseLocale();
  return loc != static_cast<locale_t>(nullptr) && iswalpha_l(static_cast<wint_t>(c), loc) != 0;
}

}  // namespace xls
