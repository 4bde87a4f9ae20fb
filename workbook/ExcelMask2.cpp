/*
 * Compiles a number-format text, given as bytes of one code page, into tokens and flags. SetMask
 * checks the length, splits the text at unquoted semicolons and hands each piece to
 * CompileSection, which scans it once from left to right and fills the slot. Some tokens are
 * settled only by what follows: a month before seconds becomes minutes, and an AM/PM mark turns
 * the hour before it into a 12-hour one. CharLength steps over double-byte characters, so that a
 * trail byte is not read as a format character. CheckNumberFormat compiles into a temporary mask
 * and keeps nothing but the exception.
 */
#include "workbook/ExcelMask2.h"

#include <algorithm>

#include "workbook/Exception.h"
#include "workbook/XLSResourceStrings2.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

// Code page 932 has two ranges because the bytes between them include its one-byte katakana. Code
// pages not listed count as one byte per character.
bool IsLeadByte(int codePage, unsigned char c) {
  switch (codePage) {
    case 932:
      return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950:
      return c >= 0x81 && c <= 0xFE;
    default:
      return false;
  }
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDigitPlaceholder(TMaskToken t) {
  return t == TMaskToken::mtDigitHash || t == TMaskToken::mtDigitQuestion ||
         t == TMaskToken::mtDigitZero;
}

struct NamedColor {
  std::string_view name;
  std::uint32_t rgb;
};

// The names are in upper case because CompileSection raises the bracket text to upper case before
// comparing. BLACK is 0, the same value as a section that names no colour.
constexpr NamedColor kColors[] = {
    {"BLACK", 0x000000}, {"CYAN", 0xFFFF00},  {"MAGENTA", 0xFF00FF}, {"WHITE", 0xFFFFFF},
    {"BLUE", 0xFF0000},  {"GREEN", 0x00FF00}, {"RED", 0x0000FF},     {"YELLOW", 0x00FFFF},
};

}  // namespace

TExcelMask::TExcelMask(int codePage) : codePage_(codePage) {}

TExcelMask::~TExcelMask() = default;

void TExcelMask::Clear() {
  for (auto& s : sections_) s.reset();
}

const TMaskSection* TExcelMask::Section(int i) const {
  if (i < 0 || i >= kSectionCount) return nullptr;
  return sections_[static_cast<std::size_t>(i)].get();
}

// A lead byte at the very end of the text counts as one byte, so stepping by this length never
// passes the end.
std::size_t TExcelMask::CharLength(std::string_view text, std::size_t pos) const {
  if (pos + 1 < text.size() && IsLeadByte(codePage_, static_cast<unsigned char>(text[pos]))) {
    return 2;
  }
  return 1;
}

void TExcelMask::SetMask(std::string_view text) {
  // Thrown before anything is changed, so a refused text leaves the former text and sections in
  // place.
  if (text.size() > kMaxFormatStringBytes) throw Exception(sFormatStringTooLong);
  formatText_.assign(text);
  Clear();

  // Only double quotes protect a semicolon; a backslash does not.
  std::size_t start = 0;
  int slot = 0;
  bool quoted = false;
  std::size_t pos = 0;
  // Compiles up to three sections here. For "0;-0;;@" the loop ends just after the third semicolon
  // with slot 3; slot 2 got an empty piece and stays null, and "@" is left for the code below.
  while (pos < text.size() && slot < kSectionCount - 1) {
    const char c = text[pos];
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      CompileSection(slot++, text.substr(start, pos - start));
      start = pos + 1;
    }
    pos += CharLength(text, pos);
  }
  if (slot == kSectionCount - 1) {
    // The fourth section ends at the next unquoted semicolon; the rest is ignored.
    std::size_t end = pos;
    // The scan starts with quoted false, since only an unquoted semicolon could have brought slot
    // to 3.
    while (end < text.size()) {
      const char c = text[end];
      if (c == '"') quoted = !quoted;
      if (c == ';' && !quoted) break;
      end += CharLength(text, end);
    }
    CompileSection(slot, text.substr(start, std::min(end, text.size()) - start));
  } else {
    // With fewer than three separators the rest of the text is the last section; a text without a
    // semicolon goes whole into slot 0.
    CompileSection(slot, text.substr(start));
  }
}

void TExcelMask::CompileSection(int slot, std::string_view s) {
  // SetMask has cleared the slots, so an empty piece leaves its slot null.
  if (s.empty()) return;
  auto section = std::make_unique<TMaskSection>();
  if (slot == 2) section->flags = kMaskFlagThirdSection;
  auto& tokens = section->tokens;
  // An index rather than a pointer, since the vector may reallocate as tokens are added. It stays
  // valid throughout the scan because tokens are only appended; the one insertion comes after the
  // loop.
  int lastDateTime = -1;  // position of the last date or time token
  bool afterPoint = false;

  auto add = [&tokens](TMaskToken code, std::string text = {}) {
    tokens.push_back({code, std::move(text)});
  };
  auto lastDateCode = [&]() {
    return lastDateTime < 0 ? TMaskToken::mtChar
                            : tokens[static_cast<std::size_t>(lastDateTime)].code;
  };

  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const std::size_t len = CharLength(s, i);
    // Handled before the switch: a trail byte can equal a backslash (0x5C) or "@" (0x40) and would
    // be taken for a format character.
    if (len == 2) {
      add(TMaskToken::mtChar, std::string(s.substr(i, 2)));
      i += 2;
      continue;
    }
    switch (c) {
      case '"': {
        // A plain byte search is enough, as trail bytes in these code pages are never as low as
        // the quote, 0x22. Without a closing quote the rest of the section is dropped and yields
        // no token.
        const std::size_t close = s.find('"', i + 1);
        if (close == std::string_view::npos) {
          i = s.size();
        } else {
          add(TMaskToken::mtQuoted, std::string(s.substr(i + 1, close - i - 1)));
          i = close + 1;
        }
        continue;
      }
      case '#':
      case '0':
        add(c == '#' ? TMaskToken::mtDigitHash : TMaskToken::mtDigitZero);
        if (afterPoint) ++section->decimalCount;
        // Each digit resets the count, so only commas after the last digit remain: "#,##0" ends
        // with 0, "0,," with 2. Commas themselves make no token.
        section->commaCount = 0;
        break;
      case '?':
        add(TMaskToken::mtDigitQuestion);
        section->commaCount = 0;
        break;
      case '%':
        add(TMaskToken::mtPercent);
        section->flags |= kMaskFlagPercent;
        break;
      case ',':
        section->flags |= kMaskFlagThousands;
        ++section->commaCount;
        break;
      case '.':
        add(TMaskToken::mtDecimalPoint);
        section->flags |= kMaskFlagDecimal;
        // Taken after the token is added, so "#.0" gives 2. The mtNumberStart inserted after the
        // scan is not counted here; it lands before the point, so 2 is then the point's index in
        // the vector.
        section->decimalPosition = static_cast<int>(tokens.size());
        afterPoint = true;
        break;
      case '@':
        add(TMaskToken::mtText);
        section->flags = kMaskFlagText;
        break;
      case '*':
      case '\\': {
        // Both characters make the next one a literal, whatever it means elsewhere; with nothing
        // after them they add no token.
        if (i + 1 < s.size()) {
          const std::size_t n = CharLength(s, i + 1);
          add(TMaskToken::mtChar, std::string(s.substr(i + 1, n)));
          i += 1 + n;
        } else {
          i = s.size();
        }
        continue;
      }
      case '_':
        // The character after the underscore is skipped whole, both bytes if it has two, and a
        // single space stands in its place.
        if (i + 1 < s.size()) {
          add(TMaskToken::mtChar, " ");
          i += 1 + CharLength(s, i + 1);
        } else {
          i = s.size();
        }
        continue;
      case 'E':
      case 'e':
        // The sign is kept as the token's text, which tells it from the mtText of "@", whose text
        // is empty. An E without a sign is a literal.
        if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
          add(TMaskToken::mtText, std::string(1, s[i + 1]));
          section->flags |= kMaskFlagScientific;
          i += 2;
          continue;
        }
        add(TMaskToken::mtChar, std::string(1, c));
        break;
      case '[': {
        // Stepped by character, because 0x5D, the closing bracket, can also be a trail byte.
        std::size_t close = i + 1;
        while (close < s.size() && s[close] != ']') close += CharLength(s, close);
        std::string inner;
        for (std::size_t k = i + 1; k < std::min(close, s.size()); ++k) inner += AsciiUpper(s[k]);
        i = close < s.size() ? close + 1 : s.size();
        if (inner == "H" || inner == "HH") {
          add(TMaskToken::mtElapsedHours);
        } else if (inner == "M" || inner == "MM") {
          add(TMaskToken::mtElapsedMinutes);
        } else if (inner == "S" || inner == "SS") {
          add(TMaskToken::mtElapsedSeconds);
        } else {
          for (const auto& color : kColors) {
            if (inner == color.name) section->color = color.rgb;
          }
        }
        // After a colour or an unknown bracket the last token is an older one; if that is an
        // elapsed token, its flag is set already and nothing changes.
        if (!tokens.empty()) {
          const TMaskToken last = tokens.back().code;
          if (last == TMaskToken::mtElapsedHours || last == TMaskToken::mtElapsedMinutes ||
              last == TMaskToken::mtElapsedSeconds) {
            section->flags |= kMaskFlagDateTime;
          }
        }
        continue;
      }
      case 'd':
      case 'D':
      case 'm':
      case 'M':
      case 'y':
      case 'Y':
      case 'h':
      case 's': {
        const char letter = AsciiUpper(c);
        std::size_t n = 0;
        while (i + n < s.size() && AsciiUpper(s[i + n]) == letter) ++n;
        i += n;
        section->flags |= kMaskFlagDateTime;
        TMaskToken code = TMaskToken::mtChar;
        switch (letter) {
          case 'D':
            code = n == 1   ? TMaskToken::mtDay
                   : n == 2 ? TMaskToken::mtDay2
                   : n == 3 ? TMaskToken::mtWeekday3
                            : TMaskToken::mtWeekday4;
            break;
          case 'H':
            code = n == 1 ? TMaskToken::mtHour : TMaskToken::mtHour2;
            break;
          case 'M': {
            // Literals do not move lastDateTime, so in "hh:mm" the colon is passed over and "mm"
            // is read as minutes, while in "yyyy-mm" it is a month.
            const TMaskToken last = lastDateCode();
            if (last == TMaskToken::mtHour || last == TMaskToken::mtHour2) {
              code = n == 1 ? TMaskToken::mtMinute : TMaskToken::mtMinute2;
            } else {
              code = n == 1   ? TMaskToken::mtMonth
                     : n == 2 ? TMaskToken::mtMonth2
                     : n == 3 ? TMaskToken::mtMonth3
                     : n == 4 ? TMaskToken::mtMonth4
                              : TMaskToken::mtMonth5;
            }
            break;
          }
          case 'S': {
            // In "mm:ss" the "mm" was first taken for a month, as no hour came before it; the
            // seconds now turn it into minutes. Longer month forms stay months.
            if (lastDateTime >= 0) {
              auto& prev = tokens[static_cast<std::size_t>(lastDateTime)].code;
              if (prev == TMaskToken::mtMonth) prev = TMaskToken::mtMinute;
              if (prev == TMaskToken::mtMonth2) prev = TMaskToken::mtMinute2;
            }
            code = n == 1 ? TMaskToken::mtSecond : TMaskToken::mtSecond2;
            break;
          }
          default:  // 'Y'
            code = n <= 2 ? TMaskToken::mtYear2 : TMaskToken::mtYear4;
            break;
        }
        add(code);
        lastDateTime = static_cast<int>(tokens.size()) - 1;
        continue;
      }
      default: {
        const std::string_view rest = s.substr(i);
        TMaskToken ampm = TMaskToken::mtChar;
        std::size_t taken = 1;
        if (c == 'A' || c == 'a') {
          if (rest.starts_with("AM/PM")) {
            ampm = TMaskToken::mtAmPmUpper;
            taken = 5;
          } else if (rest.starts_with("am/pm")) {
            ampm = TMaskToken::mtAmPmLower;
            taken = 5;
          } else if (rest.starts_with("a/p")) {
            ampm = TMaskToken::mtAP;
            taken = 3;
          }
        }
        if (ampm == TMaskToken::mtChar) {
          add(TMaskToken::mtChar, std::string(1, c));
          break;
        }
        add(ampm);
        // Walks back from the token before the mark to the nearest hour and changes that one only:
        // in "h:mm AM/PM" the mtHour becomes mtHour12. The test before the decrement ends the loop
        // at 0 without wrapping the unsigned index.
        for (std::size_t k = tokens.size() - 1; k-- > 0;) {
          auto& code = tokens[k].code;
          if (code == TMaskToken::mtHour || code == TMaskToken::mtHour2) {
            code = code == TMaskToken::mtHour ? TMaskToken::mtHour12 : TMaskToken::mtHour2_12;
            break;
          }
        }
        i += taken;
        continue;
      }
    }
    ++i;
  }

  const auto first = std::find_if(tokens.begin(), tokens.end(), [](const TMaskItem& t) {
    return IsDigitPlaceholder(t.code) || t.code == TMaskToken::mtDecimalPoint;
  });
  if (first != tokens.end()) {
    // A digit placeholder as the first number token makes the section a number format. If the
    // decimal point comes first, as in "ss.00", the date flag stays, since the digits there follow
    // a time.
    if (IsDigitPlaceholder(first->code)) section->flags &= ~kMaskFlagDateTime;
    tokens.insert(first, TMaskItem{TMaskToken::mtNumberStart, {}});
  }
  section->commaCount = std::min(section->commaCount, 4);
  sections_[static_cast<std::size_t>(slot)] = std::move(section);
}

// The limit applies to the converted bytes: in a double-byte code page 128 two-byte characters
// make 256 bytes and are refused.
void CheckNumberFormat(std::u16string_view text) {
  TExcelMask mask(SystemCodePage());
  mask.SetMask(WideToSystem(text));
}

}  // namespace xls
