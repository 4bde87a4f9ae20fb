/*
 * Resolves the offset references of a shared formula into the plain ones a single cell holds, and
 * keeps a shared record's bytes for writing back. The constructor parses the range and token
 * length once, and the accessors slice the stored body by that length. Conversion works in place,
 * so each cell needs its own copy of the tokens: after one pass no offsets are left to resolve.
 */
#include "formula/SharedFormula2.h"

#include <cstdio>
#include <utility>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "formula/FormulaTokens2.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

[[noreturn]] void Unknown(std::uint8_t token) {
  char text[48];
  std::snprintf(text, sizeof text, "Unknown ptg[%.2X] in Shared Formula", token);
  throw Exception(text);
}

// One corner of a relative reference, rewritten in place. Col and row fields
// sit at different places in the two layouts.
void ResolveBiff8(std::uint8_t* rowField, std::uint8_t* colField, int col, int row) {
  // Bits 14 and 15 of the column word mark a relative column and row. The column offset is a
  // signed byte: 0xFF at column 0 gives -1, masked to 255. A row offset of 0xFFFF at row 5 gives
  // 4.
  const std::uint16_t colWord = Le16(colField);
  std::uint16_t r = Le16(rowField);
  std::uint16_t c = colWord & 0xFF;
  if (colWord & 0x4000) c = static_cast<std::uint16_t>((static_cast<std::int8_t>(c) + col) & 0xFF);
  if (colWord & 0x8000) r = static_cast<std::uint16_t>(static_cast<std::int16_t>(r) + row);
  PutLe16(rowField, r);
  PutLe16(colField, static_cast<std::uint16_t>((colWord & 0xC000) | c));
}

void ResolveBiff5(std::uint8_t* rowField, std::uint8_t* colByte, int col, int row) {
  const std::uint16_t rowWord = Le16(rowField);
  int r = rowWord & 0x3FFF;
  int c = *colByte;
  if (rowWord & 0x4000) c = (static_cast<std::int8_t>(*colByte) + col) & 0xFF;
  if (rowWord & 0x8000) {
    // The row has only 14 bits, so its sign is bit 13 and is extended by hand: 0x3FFF becomes -1,
    // which at row 10 gives 9.
    const int offset = (r & 0x2000) ? r - 0x4000 : r;
    r = (offset + row) & 0x3FFF;
  }
  PutLe16(rowField, static_cast<std::uint16_t>((rowWord & 0xC000) | r));
  *colByte = static_cast<std::uint8_t>(c);
}

// The range (6 bytes), a reserved byte and the use count, then the token length.
constexpr std::size_t kSharedTokenLengthAt = 8;
constexpr std::size_t kSharedTokensAt = 10;

}  // namespace

TSharedFormula::TSharedFormula(std::uint16_t recordId, std::vector<std::uint8_t> body,
                               std::uint32_t masterKey)
    : RecordId(recordId), Body(std::move(body)), MasterKey(masterKey) {
  ByteReader r(Body);
  FirstRow = r.U16();
  LastRow = r.U16();
  FirstCol = r.U8();
  LastCol = r.U8();
  r.Seek(kSharedTokenLengthAt);
  TokenLength = r.U16();
  // Skipping the tokens proves that they lie within the body, which keeps the later slices in
  // range.
  r.Skip(TokenLength);
}

std::span<const std::uint8_t> TSharedFormula::Tokens() const {
  return std::span(Body).subspan(kSharedTokensAt, TokenLength);
}

std::span<const std::uint8_t> TSharedFormula::Extra() const {
  return std::span(Body).subspan(kSharedTokensAt + TokenLength);
}

void ConvertSharedFormula(bool isBiff8, std::span<std::uint8_t> tokens, int col, int row) {
  const TExcelVersion version = isBiff8 ? TExcelVersion::xvExcel97 : TExcelVersion::xvExcel50;
  TTokenWalker walker(version, tokens, tokens.size());
  TFormulaToken token;
  while (walker.Next(token)) {
    // Extended tokens belong to names and other formula kinds, never to a
    // cell's shared formula.
    if (token.Id == ptg::tExtended) Unknown(token.Id);
    if (token.Id < 0x20 || (token.Base != ptg::tRefN && token.Base != ptg::tAreaN)) continue;
    std::uint8_t* t = tokens.data() + token.Offset;
    *t = static_cast<std::uint8_t>(token.Id - (ptg::tRefN - ptg::tRef));
    if (token.Base == ptg::tRefN) {
      if (isBiff8)
        ResolveBiff8(t + 1, t + 3, col, row);
      else
        ResolveBiff5(t + 1, t + 3, col, row);
    } else if (isBiff8) {
      // An area stores both rows first, then both columns; BIFF5 columns take one byte each, hence
      // offset 6 below instead of 7.
      ResolveBiff8(t + 1, t + 5, col, row);
      ResolveBiff8(t + 3, t + 7, col, row);
    } else {
      ResolveBiff5(t + 1, t + 5, col, row);
      ResolveBiff5(t + 3, t + 6, col, row);
    }
  }
  // A cut token ends the walk quietly unless it is tExtended, which is refused even when
  // incomplete.
  const TTokenStop stop = walker.Stop();
  if (stop == TTokenStop::tsUnknown ||
      (stop == TTokenStop::tsCut && tokens[walker.Position()] == ptg::tExtended))
    Unknown(tokens[walker.Position()]);
}

}  // namespace xls
