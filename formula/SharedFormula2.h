// Rewriting the tokens of a shared formula (SHRFMLA) for one cell of its range.
//
// The shared tokens hold relative references (tRefN, tAreaN) as offsets from
// the cell that uses them; a formula cell keeps plain references (tRef,
// tArea), so the reader resolves the offsets against each cell of the range.
// The relative bits stay set, so the cell's formula shows no "$" where the
// shared one was relative.
#pragma once

#include <cstdint>
#include <span>

namespace xls {

// Rewrites Tokens in place for the cell (Col, Row), 0-based: each tRefN
// becomes tRef and each tAreaN tArea of the same class, with the resolved
// addresses (columns wrap modulo 256, rows modulo 65536 in BIFF8 and 16384 in
// BIFF5), also inside the sub-expressions of the tMem* tokens. The other
// tokens are walked over unchanged; a token cut short by the end of Tokens
// ends the walk with the tokens before it converted.
// Raises xls::Exception "Unknown ptg[%.2X] in Shared Formula" for a token it
// cannot walk; the tokens before it stay rewritten.
void ConvertSharedFormula(bool isBiff8, std::span<std::uint8_t> tokens, int col, int row);

}  // namespace xls
