// The records of the workbook globals that belong to no model object of their
// own: the sheet list (BOUNDSHEET), the palette, BOOKBOOL, CODEPAGE, the
// user name (WRITEACCESS) and the generated PASSWORD and OBPROJ.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "workbook/BIFFRecs2.h"
#include "workbook/XLSUtils2.h"

namespace xls {

class TRecordStorageGlobals;
class TXLSReader;
class TXLSStream;

// PALETTE: its colours into the workbook palette from entry 8 on; the record
// is also kept as read.
void ReadPalette(TXLSReader& r);
// The PALETTE body of `palette`'s colours 8 to 63.
std::vector<std::uint8_t> PaletteBody(const TPalette& palette);
// Whether a book written as `version` must name its colours in a PALETTE it
// does not hold: BIFF5 and BIFF4 readers take other default colours from
// entry 24 on, and the model's are BIFF8's unless the book was read from an
// older file (`read_version`, xvNone for a new book).
bool NeedsPalette(TExcelVersion version, TExcelVersion read_version);

// BOUNDSHEET: places IR_BOUNDSHEETS and notes the sheet's name and
// visibility; the writer generates the records.
void ReadBoundsheet(TXLSReader& r);
enum class TBoundSheetKind : std::uint8_t { bsWorksheet = 0x00, bsChart = 0x02 };
// Visibility byte of BOUNDSHEET: 0 visible, 1 hidden, 2 very hidden.
inline constexpr std::uint8_t kSheetVisible = 0;
inline constexpr std::uint8_t kSheetHidden = 1;
inline constexpr std::uint8_t kSheetVeryHidden = 2;
// Writes BOUNDSHEET with the stream offset 0 and returns the stream position
// of that offset field, to be patched with the sheet's BOF position.
std::uint32_t WriteBoundsheet(TXLSStream& stream, TExcelVersion version, std::u16string_view name,
                              TBoundSheetKind kind, std::uint8_t visibility);

// BOOKBOOL: stored in its default's place, then places IR_FORMATS.
void ReadBookBool(TXLSReader& r);
// CODEPAGE: notes the file's code page, stored in its default's place.
void ReadCodepage(TXLSReader& r);

// WRITEACCESS: below BIFF8 widened to the BIFF8 form, padded with spaces to
// 112 bytes, stored in its default's place.
void ReadWriteAccess(TXLSReader& r);
// The globals' WRITEACCESS at `position`: as stored in BIFF8; below, the
// user name behind a length byte, padded with spaces to 32 bytes.
void WriteWriteAccess(TXLSStream& stream, const TRecordStorageGlobals& globals,
                      std::size_t position);

// PASSWORD with the hash the workbook holds (0 for none).
void WritePasswordRec(TXLSStream& stream, std::uint16_t hash);
void WriteObProj(TXLSStream& stream);

}  // namespace xls
