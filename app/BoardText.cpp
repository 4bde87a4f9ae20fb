/*
 * Converts between numbers and text without consulting a locale. Integers are parsed digit by
 * digit; floats go through std::to_chars and std::from_chars, and the digits are then arranged or
 * rounded as text. The StrTo functions throw TConvertError on bad input, while IsWholeNumber
 * answers false instead.
 */
#include "app/BoardText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "app/GbkText.h"

namespace {

[[noreturn]] void ThrowNotInteger(const QString& text) {
  throw TConvertError("'" + text.toStdString() + "' is not a valid integer value");
}

}  // namespace

int StrToInt(const QString& text) {
  const std::string s = text.toStdString();
  std::size_t pos = 0;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    negative = s[pos] == '-';
    ++pos;
  }
  // Refuses an empty text and a lone sign, which the digit loop would otherwise read as 0.
  if (pos == s.size()) ThrowNotInteger(text);
  std::int64_t value = 0;
  for (; pos < s.size(); ++pos) {
    if (s[pos] < '0' || s[pos] > '9') ThrowNotInteger(text);
    value = value * 10 + (s[pos] - '0');
    // Allows one above the maximum, 2147483648, because the sign is applied later and -2147483648
    // is valid; stopping here also keeps the 64-bit value from overflowing.
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) ThrowNotInteger(text);
  }
  if (negative) value = -value;
  // Catches 2147483648 without a minus sign, the one value the loop let through too far.
  if (value > std::numeric_limits<std::int32_t>::max()) ThrowNotInteger(text);
  return static_cast<int>(value);
}

int StrToGbkInt(const std::string& gbk) { return StrToInt(FromGbk(gbk)); }

bool IsWholeNumber(const QString& text) {
  // Ten digits are enough for 2147483647 and cannot overflow 64 bits; longer texts are refused
  // even if they only have leading zeros.
  if (text.isEmpty() || text.size() > 10) return false;
  std::int64_t value = 0;
  for (const QChar c : text) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c.unicode() - u'0');
  }
  return value <= std::numeric_limits<std::int32_t>::max();
}

QString FloatToStr(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  // Also catches negative zero, which would otherwise come out as "-0".
  if (value == 0) return QStringLiteral("0");
  char buf[64];
  // One digit before the point and 14 after it make the 15 significant digits.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string sci(buf, res.ptr);
  std::string out;
  std::size_t pos = 0;
  if (sci[0] == '-') {
    out = "-";
    pos = 1;
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t i = pos; i < e; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  const int exponent = std::stoi(sci.substr(e + 1));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int n = static_cast<int>(digits.size());
  if (exponent >= 15 || exponent < -5) {
    out += digits[0];
    if (n > 1) out.append(".").append(digits, 1);
    out.append("E").append(std::to_string(exponent));
  } else if (exponent >= 0) {
    // The digits end at or before the decimal point: 1500 has digits "15" and exponent 3, so two
    // zeros are appended.
    if (n <= exponent + 1) {
      out += digits + std::string(exponent + 1 - n, '0');
    } else {
      out += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    }
  } else {
    // 0.05 has digit "5" and exponent -2, so one zero goes between the point and the digit.
    out += "0." + std::string(-exponent - 1, '0') + digits;
  }
  return QString::fromLatin1(out);
}

QString FormatFixed2(double value) {
  if (std::isnan(value)) return QStringLiteral("NAN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
  // Enough digits for the exact expansion of any double, so the third decimal
  // is exact and a tie is seen as one.
  std::string buf(1500, '\0');
  // At most 309 digits precede the point, so with 1100 decimals the text fits the buffer.
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                 std::chars_format::fixed, 1100);
  std::string exact(buf.data(), res.ptr);
  const std::size_t dot = exact.find('.');
  // The point is dropped so that a carry can run through all digits: 0.125 becomes "012", then
  // "013".
  std::string digits = exact.substr(0, dot) + exact.substr(dot + 1, 2);
  const bool roundUp = exact[dot + 3] >= '5';
  if (roundUp) {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    // Every digit was a 9: 9.999 goes from "999" to "000" and then "1000", giving "10.00".
    if (i < 0) {
      digits.insert(digits.begin(), '1');
    } else {
      ++digits[i];
    }
  }
  std::string out;
  // A negative value that rounds to zero loses its sign: -0.001 gives "0.00".
  if (value < 0 && digits.find_first_not_of('0') != std::string::npos) out = "-";
  out.append(digits, 0, digits.size() - 2).append(".").append(digits, digits.size() - 2);
  return QString::fromLatin1(out);
}

double StrToFloat(const QString& text) {
  const std::string s = text.trimmed().toStdString();
  double value = 0;
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // std::from_chars does not accept a leading plus sign.
  if (first != last && *first == '+') ++first;
  const auto res = std::from_chars(first, last, value);
  // The pointer check refuses trailing text such as "12a"; the finite check refuses "INF" and
  // "NAN", which std::from_chars would accept.
  if (s.empty() || res.ec != std::errc() || res.ptr != last || !std::isfinite(value)) {
    throw TConvertError("'" + text.toStdString() + "' is not a valid floating point value");
  }
  return value;
}
