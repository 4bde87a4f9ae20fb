// The number-format mask: a format text compiled into up to four sections of
// tokens. The engine uses it only to check a format text before storing it;
// nothing reads the compiled sections except the tests.
//
// A TExcelMask owns its sections; they live until the next SetMask, Clear or
// the mask's destruction. SetMask raises xls::Exception with "Format string
// more than 255 characthers" for a text longer than 255 bytes; every other
// text is accepted (unknown characters become literals, unknown bracket texts
// are ignored, an unclosed quote or bracket ends the section).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// Longest format text, in bytes of the system code page.
inline constexpr std::size_t kMaxFormatStringBytes = 255;

// Token codes of a compiled section.
enum class TMaskToken : std::uint8_t {
  mtText = 0,  // @, also the sign after the E of scientific notation
  mtChar = 1,
  mtQuoted = 2,
  mtDigitHash = 3,
  mtDigitQuestion = 4,
  mtDigitZero = 5,
  mtYear2 = 6,
  mtYear4 = 7,
  mtMonth = 8,
  mtMonth2 = 9,
  mtMonth3 = 10,
  mtMonth4 = 11,
  mtMonth5 = 12,
  mtDay = 13,
  mtDay2 = 14,
  mtWeekday3 = 15,
  mtWeekday4 = 16,
  mtHour = 17,
  mtHour2 = 18,
  mtHour12 = 19,
  mtHour2_12 = 20,
  mtElapsedHours = 21,
  mtMinute = 22,
  mtMinute2 = 23,
  mtElapsedMinutes = 24,
  mtSecond = 25,
  mtSecond2 = 26,
  mtElapsedSeconds = 27,
  mtAmPmUpper = 28,
  mtAmPmLower = 29,
  mtAP = 30,
  mtDecimalPoint = 31,
  mtPercent = 32,
  mtNumberStart = 33,
};

// Section flags.
inline constexpr std::uint8_t kMaskFlagText = 0x01;
inline constexpr std::uint8_t kMaskFlagThousands = 0x02;
inline constexpr std::uint8_t kMaskFlagDecimal = 0x04;
inline constexpr std::uint8_t kMaskFlagPercent = 0x08;
inline constexpr std::uint8_t kMaskFlagScientific = 0x10;
inline constexpr std::uint8_t kMaskFlagDateTime = 0x20;
inline constexpr std::uint8_t kMaskFlagThirdSection = 0x40;

struct TMaskItem {
  TMaskToken code;
  std::string text;  // the character or quoted text (codes 1, 2) in the mask's bytes
};

struct TMaskSection {
  std::vector<TMaskItem> tokens;
  std::uint32_t color = 0;  // RGB, red in the low byte; 0 when no colour is named
  std::uint8_t flags = 0;
  int decimalPosition = -1;  // tokens up to and including the decimal point
  int decimalCount = 0;
  int commaCount = 0;  // at most 4
};

class TExcelMask {
 public:
  static constexpr int kSectionCount = 4;

  // CodePage is that of the bytes given to SetMask; in a double-byte code
  // page (GBK) a lead byte and its trail byte form one literal character.
  explicit TExcelMask(int codePage);
  TExcelMask(const TExcelMask&) = delete;
  TExcelMask& operator=(const TExcelMask&) = delete;
  ~TExcelMask();

  // Checks and compiles Text (bytes in the mask's code page).
  void SetMask(std::string_view text);
  void Clear();

  const std::string& FormatText() const { return formatText_; }
  // The compiled section in slot I (0-3), nullptr when the slot is empty.
  const TMaskSection* Section(int i) const;

 private:
  void CompileSection(int slot, std::string_view text);
  std::size_t CharLength(std::string_view text, std::size_t pos) const;

  int codePage_;
  std::string formatText_;
  std::array<std::unique_ptr<TMaskSection>, kSectionCount> sections_;
};

// Converts Text to the system code page and runs it through a temporary
// mask; raises what SetMask raises.
void CheckNumberFormat(std::u16string_view text);

}  // namespace xls
