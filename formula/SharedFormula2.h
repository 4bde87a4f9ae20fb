// Rewriting the tokens of a shared formula (SHRFMLA) for one cell of its range.
//
// The shared tokens hold relative references (tRefN, tAreaN) as offsets from
// the cell that uses them; a formula cell keeps plain references (tRef,
// tArea), so the reader resolves the offsets against each cell of the range.
// The relative bits stay set, so the cell's formula shows no "$" where the
// shared one was relative.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace xls {

// A SHRFMLA record as read, kept by its sheet so that the formulas sharing it
// are written back shared: the record's data unchanged, its range, and the
// cell the others point at (whose FORMULA record it follows).
struct TSharedFormula {
  // Reads the record's data; raises xls::Exception when it is cut short.
  TSharedFormula(std::uint16_t recordId, std::vector<std::uint8_t> body, std::uint32_t masterKey);

  bool Holds(int col, int row) const {
    return row >= FirstRow && row <= LastRow && col >= FirstCol && col <= LastCol;
  }
  // The shared tokens (relative forms), and the data behind them.
  std::span<const std::uint8_t> Tokens() const;
  std::span<const std::uint8_t> Extra() const;

  std::uint16_t RecordId;
  std::vector<std::uint8_t> Body;
  std::uint32_t MasterKey;
  std::uint16_t FirstRow = 0, LastRow = 0;
  std::uint8_t FirstCol = 0, LastCol = 0;
  std::size_t TokenLength = 0;
};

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
