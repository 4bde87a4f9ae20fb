// Formula tokens to formula text, the way a user would type it (no leading
// "=").
//
// The decoder runs a stack of texts over the tokens; defined names, external
// names, sheet names and label cells are asked of a callback. It never raises
// and never reads past the bytes it is given: what it cannot decode it reports
// inside its result text ("Unknown ptg[%.2X]", "Unknown eptg[%.2X]",
// "<Val missing>", "[ERROR]", "Bad element ID#%d in array", "?<%d>?(...)").
// Only std::bad_alloc passes out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "workbook/BIFFRecs2.h"

namespace xls {

// The decoder's questions, by Kind:
//   0  tName (all versions): NameIndex is the token's 1-based NAME index; the defined name
//   1  tNameX (BIFF5): Index the EXTERNSHEET index, NameIndex the name index; the name
//   2  BIFF8 tNameX: Index the EXTERNSHEET index, NameIndex the 1-based name index; the
//      name with its book or sheet prefix where it has one.
//      BIFF8 3D references: Index the EXTERNSHEET index, NameIndex -1; the sheet prefix,
//      quoted where needed and ending in "!" (SheetPrefixText). BIFF5 3D references to
//      other books: the book part.
//   3  a sheet of a BIFF5 3D reference: Index the sheet index; the sheet's plain name
//   4  a label cell (extended tokens 0x06, 0x07): Index the context's sheet, Col and Row
//      the cell; its text
// Indexes come from the file: an index that names nothing should be answered
// with "#NAME?" (kinds 0, 1) or "#REF!" (kinds 2, 3) rather than by raising;
// an xls::Exception raised anyway is taken as such an answer.
using TDecodeNameEvent =
    std::function<void(std::uint8_t kind, std::int32_t index, std::int32_t nameIndex,
                       std::int32_t col, std::int32_t row, std::u16string& text)>;

// Decodes the first Length bytes of Data as the tokens of a formula of that
// file version (xvExcel97: BIFF8 layouts; xvExcel50: BIFF5; older: their
// forms); the bytes of Data after them are the data of its array constants.
// SheetIndex, Col and Row are the cell that holds the formula (the relative
// forms tRefN and tAreaN are resolved against it): 0 each for defined names,
// -1 each for a formula of no cell. CodePage is that of 8-bit texts before
// BIFF8 (0: each byte is the character of its code). An empty OnName gives
// fixed texts: "[EXTERNNAME]", "[EXTERNNAME X]", "[ExternSheet]".
// Separators: FormulaSeparators().
std::u16string DecodeFormula(TExcelVersion version, std::span<const std::uint8_t> data,
                             std::size_t length, std::int32_t sheetIndex, std::int32_t col,
                             std::int32_t row, const TDecodeNameEvent& onName, int codePage = 0);

}  // namespace xls
