// Enumerations whose values are stored in BIFF records, and the cell error
// texts. The numeric values are written to disk and never change.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace xls {

// clang-format off
// A colour index into the 65-entry palette; 64 is "automatic".
enum class TExcelColor : std::uint8_t {
  xc0, xc1, xc2, xc3, xc4, xc5, xc6, xc7,
  xcBlack, xcWhite, xcRed, xcBrightGreen, xcBlue, xcYellow, xcPink, xcTurquoise,
  xcDarkRed, xcGreen, xcDarkBlue, xcBrownGreen, xcViolet, xcBlueGreen, xcGray25, xcGray50,
  xc24, xc25, xc26, xc27, xc28, xc29, xc30, xc31,
  xc32, xc33, xc34, xc35, xc36, xc37, xc38, xc39,
  xcSky, xcPaleTurquois, xcPaleGreen, xcLightYellow, xcPaleSky, xcRose, xcLilac, xcLightBrown,
  xcDarkSky, xcDarkTurquois, xcGrass, xcGold, xcLightOrange, xcOrange, xcDarkBlueGray, xcGray40,
  xcDarkGreenGray, xcEmerald, xcDarkGreen, xcOlive, xcBrown, xcCherry, xcIndigo, xcGray80,
  xcAutomatic,
};
inline constexpr int kPaletteSize = 65;

// Cell fill patterns; the ordinal is the stored value.
enum class TExcelFillPattern : std::uint8_t {
  fpNone, fpPattern1, fpPattern2, fpPattern3, fpPattern4, fpPattern5, fpPattern6,
  fpPattern7, fpPattern8, fpPattern9, fpPattern10, fpPattern11, fpPattern12, fpPattern13,
  fpPattern14, fpPattern15, fpPattern16, fpPattern17, fpPattern18,
};

// clang-format on

// File version of a workbook; decides record layouts and the largest record.
enum class TExcelVersion : std::uint8_t {
  xvNone,
  xvExcelUnknown,
  xvExcel21,
  xvExcel30,
  xvExcel40,
  xvExcel50,
  xvExcel97,
};

// Largest record data size of a version: 8224 for BIFF8, 2080 before.
constexpr std::uint16_t MaxRecordSize(TExcelVersion v) {
  return v == TExcelVersion::xvExcel97 ? 8224 : 2080;
}

// Error value of error cells and error formula results: ceNone or one of the
// seven errors, or a BIFF error code no error of the format names, kept as
// read (kKeptErrorCode plus the code) so that a write gives it back.
enum class TCellError : std::uint16_t {
  ceNone = 0,
  ceNull = 1,
  ceDiv0 = 2,
  ceValue = 3,
  ceRef = 4,
  ceName = 5,
  ceNum = 6,
  ceNA = 7,
};

inline constexpr std::uint16_t kKeptErrorCode = 0x100;

// Texts of the cell errors, indexed by TCellError.
inline constexpr std::array<std::u16string_view, 8> ErrorTexts = {
    u"[int] No error value",
    u"#NULL!",
    u"#DIV/0!",
    u"#VALUE!",
    u"#REF!",
    u"#NAME?",
    u"#NUM!",
    u"#N/A",
};

}  // namespace xls
