// The sheet rules' place in a worksheet's records, IR_SHEETRULES: the merged
// cells, then the conditional formats, hyperlinks and data validations that
// have no mark of their own (a sheet never read, or one whose file held none
// of that family). A read family is written at its mark instead, where the
// file had it. And what the three families' record files share.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace xls {

class TSheet;
class TXLSReader;
class TXLSStream;

// The writer's case for IR_SHEETRULES.
void WriteSheetRules(TXLSStream& stream, TSheet& sheet);

// For a rule record its handler takes: the current worksheet, with
// IR_SHEETRULES placed and, unless `marked` says it is there already, the
// family's mark appended (then `marked` is set).
TSheet& TakeRuleRecord(TXLSReader& r, std::uint16_t mark, bool& marked);

// Writes one record of a rule family; a body longer than the largest record
// raises "<what> record too long".
void WriteRuleRecord(TXLSStream& stream, std::uint16_t id, std::span<const std::uint8_t> body,
                     std::string_view what);

// The encoder's references made relative to the cell (Col, Row), as rule
// formulas hold them: each tRef becomes tRefN and each tArea tAreaN of the
// same class, their relative rows and columns now offsets from that cell
// (absolute ones stay), also inside the sub-expressions of the tMem* tokens.
// BIFF8 tokens; a token the walker cannot pass ends the rewrite there.
void MakeRelativeToCell(std::span<std::uint8_t> tokens, int col, int row);

// Little-endian appends for building record bodies.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v);
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);
void PutWide(std::vector<std::uint8_t>& out, std::u16string_view text);

}  // namespace xls
