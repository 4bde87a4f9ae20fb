/*
 * Turns numbers, zero-based cell positions and sheet names into formula text, and reads unsigned
 * number text back. The Append functions add to the end of the caller's string, so a formula can
 * be built up piece by piece. Sheet prefixes rest on one test of whether a name can stand bare,
 * and get apostrophes when it can't. The separators are the only state kept between calls; the
 * number functions don't consult them but take the decimal character from the caller.
 */
#include "formula/FormulaText2.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <system_error>

#include "workbook/XLSUtils2.h"

namespace xls {
namespace {

// A local static, so it is built on first use whatever the start-up order of other files.
// FormulaSeparators hands out a reference to this one object, so a reference kept by a caller
// shows later changes.
TFormulaSeparators& Separators() {
  static TFormulaSeparators separators;
  return separators;
}

// Longest positional text a number keeps before it is shown in scientific form.
constexpr std::size_t kMaxPositional = 20;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// Letters, then digits: the whole of Text.
bool LettersThenDigits(std::u16string_view text, std::size_t maxLetters) {
  std::size_t i = 0;
  while (i < text.size() && IsAsciiLetter(text[i])) ++i;
  if (i == 0 || i > maxLetters || i == text.size()) return false;
  for (std::size_t j = i; j < text.size(); ++j)
    if (!IsDigit(text[j])) return false;
  return true;
}

// R, C, R1, C1, RC, R1C1 ... (either case): a cell in the other reference style.
bool ReadsAsR1C1(std::u16string_view text) {
  std::size_t i = 0;
  // Takes one letter and any digits after it; on a mismatch it leaves i where it was, so "C5"
  // fails the R part and still matches the C part.
  auto part = [&](char16_t upper) {
    if (i >= text.size() || (text[i] != upper && text[i] != upper + 32)) return false;
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return true;
  };
  const bool row = part(u'R');
  const bool col = part(u'C');
  // The end check lets "Rate" through as a name: R is taken, but "ate" is left over.
  return (row || col) && i == text.size();
}

bool ReadsAsBoolean(std::u16string_view text) {
  const auto equal = [text](std::u16string_view upper) {
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (text[i] != upper[i] && text[i] != upper[i] + 32) return false;
    return true;
  };
  return equal(u"TRUE") || equal(u"FALSE");
}

// True when a name needs no apostrophes. Names that would read as something else are refused: "Q1"
// looks like a cell, "RC" like an R1C1 reference, "True" like a boolean. "Data2024" passes, as it
// has more than three letters before its digits.
bool PlainSheetName(std::u16string_view name) {
  if (name.empty()) return false;
  if (!(IsFormulaLetter(name[0]) || name[0] == u'_')) return false;
  for (char16_t c : name)
    if (!(IsFormulaLetter(c) || IsDigit(c) || c == u'_' || c == u'.')) return false;
  return !LettersThenDigits(name, 3) && !ReadsAsR1C1(name) && !ReadsAsBoolean(name);
}

void AppendDoubledApostrophes(std::u16string& out, std::u16string_view name) {
  for (char16_t c : name) {
    out += c;
    if (c == u'\'') out += c;
  }
}

}  // namespace

const TFormulaSeparators& FormulaSeparators() { return Separators(); }
void SetFormulaSeparators(const TFormulaSeparators& separators) { Separators() = separators; }

void AppendFormulaNumber(std::u16string& out, double value, char16_t decimal) {
  if (!std::isfinite(value)) {
    out += u"#NUM!";
    return;
  }
  // Minus zero also ends here; it would slip past the sign test below and put a '-' among the
  // digits.
  if (value == 0) {
    out += u'0';
    return;
  }
  if (value < 0) {
    out += u'-';
    value = -value;
  }
  // d.dddddddddddddde+XX: 15 significant digits, correctly rounded.
  char buf[40];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  const char* e = buf;
  while (e < res.ptr && *e != 'e') ++e;
  char digits[16];
  std::size_t count = 0;
  // Keeps the bare digits, then drops trailing zeros: 1234.5 gives "12345" with exponent 3.
  for (const char* p = buf; p < e; ++p)
    if (*p != '.') digits[count++] = *p;
  while (count > 1 && digits[count - 1] == '0') --count;
  int exponent = 0;
  // from_chars accepts a minus sign but no leading plus, so the plus is stepped over.
  std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), res.ptr, exponent);

  // The length of the plain form, without the sign: 1234.5 takes 6, 0.00012 takes 2 + 3 + 2 = 7.
  // 1E+19 takes 20 and stays plain; 1E+20 takes 21 and turns scientific.
  const std::size_t positional =
      exponent >= 0 ? std::max<std::size_t>(count, static_cast<std::size_t>(exponent) + 1) +
                          (count > static_cast<std::size_t>(exponent) + 1 ? 1 : 0)
                    : 2 + static_cast<std::size_t>(-exponent - 1) + count;
  if (positional <= kMaxPositional) {
    if (exponent < 0) {
      out += u'0';
      out += decimal;
      out.append(static_cast<std::size_t>(-exponent - 1), u'0');
      for (std::size_t i = 0; i < count; ++i) out += static_cast<char16_t>(digits[i]);
      return;
    }
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    // Zeros stand in for the trimmed digits: 1500 is held as "15" and needs four places.
    for (std::size_t i = 0; i < whole; ++i)
      out += i < count ? static_cast<char16_t>(digits[i]) : u'0';
    if (count > whole) {
      out += decimal;
      for (std::size_t i = whole; i < count; ++i) out += static_cast<char16_t>(digits[i]);
    }
    return;
  }
  out += static_cast<char16_t>(digits[0]);
  if (count > 1) {
    out += decimal;
    for (std::size_t i = 1; i < count; ++i) out += static_cast<char16_t>(digits[i]);
  }
  out += u'E';
  out += exponent < 0 ? u'-' : u'+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  // The exponent has at least two digits, as in 1.23456789012345E-09.
  if (magnitude < 10) out += u'0';
  char ebuf[8];
  const auto eres = std::to_chars(ebuf, ebuf + sizeof ebuf, magnitude);
  for (const char* p = ebuf; p < eres.ptr; ++p) out += static_cast<char16_t>(*p);
}

std::u16string FormulaNumberText(double value, char16_t decimal) {
  std::u16string out;
  AppendFormulaNumber(out, value, decimal);
  return out;
}

// Takes no sign, so "-5" is refused; ".5" and "5." are accepted. The whole text must be a number,
// and value is unchanged on failure.
bool ParseFormulaNumber(std::u16string_view text, char16_t decimal, double& value) {
  // Checked by hand first: from_chars would also take "inf", "nan" and hex.
  char buf[400];
  // Each character read writes at most one to buf, so this limit also keeps n within it.
  if (text.empty() || text.size() >= sizeof buf) return false;
  std::size_t i = 0, n = 0, mantissaDigits = 0;
  while (i < text.size() && IsDigit(text[i])) {
    buf[n++] = static_cast<char>(text[i++]);
    ++mantissaDigits;
  }
  if (i < text.size() && text[i] == decimal) {
    buf[n++] = '.';
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      buf[n++] = static_cast<char>(text[i++]);
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return false;
  if (i < text.size() && (text[i] == u'E' || text[i] == u'e')) {
    buf[n++] = 'e';
    ++i;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
      buf[n++] = static_cast<char>(text[i++]);
    std::size_t expDigits = 0;
    while (i < text.size() && IsDigit(text[i])) {
      buf[n++] = static_cast<char>(text[i++]);
      ++expDigits;
    }
    if (expDigits == 0) return false;
  }
  if (i != text.size()) return false;
  const auto res = std::from_chars(buf, buf + n, value, std::chars_format::general);
  // Text of the right form can still be out of range, such as "1E999", and is refused here.
  return res.ec == std::errc() && res.ptr == buf + n && std::isfinite(value);
}

void AppendCellText(std::u16string& out, int col, int row, bool absCol, bool absRow) {
  if (absCol) out += u'$';
  char16_t letters[8];
  int n = 0;
  // Columns have no zero digit, hence the - 1: column 27 gives 'B', then 27 / 26 - 1 = 0 gives
  // 'A', reversed to "AB". A negative column shows as A.
  for (int c = col < 0 ? 0 : col;; c = c / 26 - 1) {
    letters[n++] = static_cast<char16_t>(u'A' + c % 26);
    if (c < 26) break;
  }
  while (n > 0) out += letters[--n];
  if (absRow) out += u'$';
  char buf[16];
  // Widened before adding 1, so the largest int row can't overflow.
  const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(row) + 1);
  for (const char* p = buf; p < res.ptr; ++p) out += static_cast<char16_t>(*p);
}

bool IsFormulaLetter(char16_t c) { return WideIsLetter(c); }

std::u16string QuotedSheetName(std::u16string_view name) {
  if (PlainSheetName(name)) return std::u16string(name);
  std::u16string out(1, u'\'');
  AppendDoubledApostrophes(out, name);
  out += u'\'';
  return out;
}

std::u16string SheetPrefixText(std::u16string_view first, std::u16string_view last) {
  std::u16string out;
  if (first == last) {
    out = QuotedSheetName(first);
  } else if (PlainSheetName(first) && PlainSheetName(last)) {
    out.append(first).append(1, u':').append(last);
  } else {
    // One pair of apostrophes encloses both names, even if only one needs it: 'Jan:Mar 2'!
    out.push_back(u'\'');
    AppendDoubledApostrophes(out, first);
    out.push_back(u':');
    AppendDoubledApostrophes(out, last);
    out.push_back(u'\'');
  }
  out.push_back(u'!');
  return out;
}

}  // namespace xls
