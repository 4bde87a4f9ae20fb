// Conversion routines shared by the record, formula and drawing code: cell
// keys, A1 reference texts, BIFF string forms, error codes, RK numbers, the
// 16-bit buffer hash, colour indexes and the palette, clipping, hexadecimal
// text and upper-casing.
//
// Byte strings (std::string) hold raw bytes: the record form of a string
// (flag byte, then characters) or text in the system code page. Every routine
// that reads from a buffer takes a span and raises xls::Exception instead of
// reading past it. Only the system code page setting and the working palette
// are shared state; both belong to the GUI thread.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/BIFFRecs2.h"

namespace xls {

// --- System code page -------------------------------------------------------

// The code page of 8-bit texts that are not BIFF8 strings (BIFF5 and older
// texts, LABEL, FORMAT, sheet names). 936 (GBK) unless changed. BIFF8 one-byte
// strings are Latin-1 and never go through it.
int SystemCodePage();
void SetSystemCodePage(int codePage);
std::u16string SystemToWide(std::string_view bytes);
std::string WideToSystem(std::u16string_view text);
// For a book's 8-bit texts, which go back byte for byte: a character the code
// page cannot hold raises (EncodeCodePageExact) instead of becoming '?'.
std::string WideToSystemExact(std::u16string_view text);

// --- Small helpers -----------------------------------------------------------

// Rotate-left-5 / xor-low-byte hash of Len bytes; 0 for no bytes.
std::uint16_t HashBuffer(const void* data, std::size_t len);
inline std::uint16_t HashBuffer(std::span<const std::uint8_t> data) {
  return HashBuffer(data.data(), data.size());
}

// 1-based position of the first Ch in S, -1 when absent.
int CharPos(char ch, std::string_view s);
int WideCharPos(char16_t ch, std::u16string_view s);

// Row * 256 + (Col and 255); the row is not masked.
constexpr std::int32_t MakeCellKey(int col, int row) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(row) * 256u +
                                   (static_cast<std::uint32_t>(col) & 255u));
}

// --- Record forms of strings ---------------------------------------------------
// Record form: flag byte (0 = one byte per character, 1 = UTF-16LE), then the
// character bytes; the length is the byte string's own.

int ExcelStrLength(std::string_view s);
// Buf starts with an option byte; Count characters follow it. Raises when Buf
// is shorter than the characters named.
std::string MakeExcelStr(std::span<const std::uint8_t> buf, int count);
// Flag 0: system code page; flag 1: UTF-16LE (an odd last byte is ignored).
// Raises "Bad excel string id." for any other flag.
std::u16string ExcelStrToWideString(std::string_view s);
// Src: option byte (1 = UTF-16LE), then Count characters; any other option
// widens each byte (Latin-1). Count <= 0 reads nothing. Raises when Src is short.
std::u16string ExcelBytesToWideString(std::span<const std::uint8_t> src, int count);
// Option byte 1 followed by the UTF-16LE characters (1 + 2 * length bytes).
std::vector<std::uint8_t> WideStringToExcelBytes(std::u16string_view w);
// ByteCount bytes of NUL-terminated UTF-16LE: the ByteCount / 2 - 1
// characters before the terminator; ByteCount <= 0 gives "". Raises when P is
// shorter than ByteCount.
std::u16string BytesToWideString(std::span<const std::uint8_t> p, int byteCount);

// --- Error codes ---------------------------------------------------------------

// ErrorTexts entry of a BIFF error code, "#???" for an unknown code.
std::u16string ErrorCodeToText(std::uint8_t code);
TCellError ErrorCodeToCellError(std::uint8_t code);
// The same for a cell read from a file: an unknown code is kept (its
// TCellError is kKeptErrorCode plus the code), not taken for ceNone.
TCellError ErrorCodeToCellErrorKept(std::uint8_t code);
// 0, 7, 15, 23, 29, 36; a kept code as it was read; 42 for ceNA and anything
// else (ceNone included).
std::uint8_t CellErrorToErrorCode(TCellError e);

// --- A1 reference texts --------------------------------------------------------

std::string ColRowToRefStr(int col, int row, bool absCol, bool absRow);
std::string AreaToRefStr(int col1, int row1, int col2, int row2, bool absCol1, bool absRow1,
                         bool absCol2, bool absRow2);
// Parses "A1", "$A$1" ... (upper-case letters only). Rows outside 1..65536
// are refused. False on failure; the outputs are then unspecified.
bool RefStrToColRow(std::string_view s, int& col, int& row, bool& absCol, bool& absRow);
bool RefStrToColRow(std::u16string_view s, int& col, int& row, bool& absCol, bool& absRow);
// Two corners joined by the first ":"; the corners are not put in order.
bool AreaStrToColRow(std::string_view s, int& col1, int& row1, int& col2, int& row2, bool& absCol1,
                     bool& absRow1, bool& absCol2, bool& absRow2);
bool AreaStrToColRow(std::u16string_view s, int& col1, int& row1, int& col2, int& row2,
                     bool& absCol1, bool& absRow1, bool& absCol2, bool& absRow2);

// --- RK numbers ------------------------------------------------------------------

// Inline: the reader decodes every RK and MULRK cell with it.
inline double DecodeRK(std::uint32_t rk) {
  double v;
  if (rk & 2u) {
    v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    v = std::bit_cast<double>(static_cast<std::uint64_t>(rk & ~3u) << 32);
  }
  return (rk & 1u) ? v / 100.0 : v;
}
// The RK form of Value, only when DecodeRK gives back exactly the same double
// (bit for bit); false when it has none.
bool DoubleToRK(double value, std::uint32_t& rk);

// --- Colours ---------------------------------------------------------------------

// Colours are 32-bit with red in the lowest byte, then green, blue, 0.
using TPalette = std::array<std::uint32_t, kPaletteSize>;
extern const TPalette DefaultPalette;

// The process-wide working palette: reset from DefaultPalette by every
// workbook construction (ResetWorkbookPalette), changed by PALETTE records.
TPalette& WorkbookPalette();
void ResetWorkbookPalette();

// V when V <= 64, else xcAutomatic.
TExcelColor ValidColorIndex(std::uint16_t v);
// WorkbookPalette()[Index]; an index above 64 gives the automatic colour.
std::uint32_t PaletteColor(TExcelColor index);
// The 4-byte colour field kept beside a colour index: red, green, blue, 0.
std::uint32_t ColorIndexToRGB(TExcelColor index);

// --- Areas, hex, case ------------------------------------------------------------

// Clips to columns 0..255 and rows 0..65535; false (nothing changed) when the
// area lies wholly outside.
bool ClipArea(int& col1, int& row1, int& col2, int& row2);

// Two hexadecimal digits (either case). Raises "Length error in hex string."
// for another length and "Invalid character in hex string." for a non-digit.
std::uint8_t HexToByte(std::u16string_view s);
std::uint8_t HexToByte(std::string_view s);
// Length / 2 bytes from the digit pairs; an odd last character is ignored.
std::vector<std::uint8_t> HexStrToBytes(std::u16string_view s);
std::vector<std::uint8_t> HexStrToBytes(std::string_view s);

// Unicode upper/lower case, each UTF-16 unit mapped on its own (surrogates
// and units without a single-unit mapping stay as they are).
std::u16string WideUpper(std::u16string_view w);
std::u16string WideLower(std::u16string_view w);
// A letter of any script (Unicode's classification, never the process locale).
bool WideIsLetter(char16_t c);

}  // namespace xls
