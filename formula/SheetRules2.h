// The sheet rules' place in a worksheet's records, IR_SHEETRULES: the merged
// cells, then the conditional formats, hyperlinks and data validations that
// have no mark of their own (a sheet never read, or one whose file held none
// of that family). A read family is written at its mark instead, where the
// file had it. And what the three families' record files share, among it the
// base of the rules that cover cell areas.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "workbook/CellAreas2.h"
#include "workbook/MoveCopy2.h"

namespace xls {

class TSheet;
class TXLSReader;
class TXLSStream;

// A rule over cell areas (a conditional format, a data validation). It owns
// its areas, which live as long as the rule; the sheet edits pass to them
// unchanged, so that every such rule follows an edit the same way.
class TAreaRule : public TCollectionItemMoveCopy {
 public:
  TCellAreas& Areas() { return areas_; }
  const TCellAreas& Areas() const { return areas_; }

  bool IntersectsArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                      std::uint16_t row2) override;
  void CopyArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2,
                std::int32_t dCol, std::int32_t dRow) override;
  void DeleteArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                  std::uint16_t row2) override;
  void ClipToArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                  std::uint16_t row2) override;
  void OffsetAreas(std::int32_t dCol, std::int32_t dRow) override;
  void MoveArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2,
                std::int32_t dCol, std::int32_t dRow) override;

 protected:
  TAreaRule() = default;
  // The areas become a copy of the source's, in its order.
  void AssignAreas(const TAreaRule& source);

  TCellAreas areas_{this};
};

// Appends a copy of each of `from`'s areas to `to`, in order.
void AppendAreas(const TCellAreas& from, TCellAreas& to);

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

// Raises "<what> formula takes no 3D reference" for a tRef3d, tArea3d,
// tRefErr3d or tAreaErr3d among the tokens and "<what> formula takes no
// external name" for a tNameX: a rule is evaluated on its own sheet, and
// readers reject rule formulas that reach elsewhere. With `listSource` one
// tRef3d or tArea3d that is the whole formula passes, the form in which a
// list validation takes its items from another sheet. BIFF8 tokens.
void CheckRuleFormula(std::span<const std::uint8_t> tokens, bool listSource,
                      std::string_view what);

// Little-endian appends for building record bodies.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v);
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes);
void PutWide(std::vector<std::uint8_t>& out, std::u16string_view text);

}  // namespace xls
