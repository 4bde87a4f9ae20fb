/*
 * Writes the sheet rules that have no mark of their own and supplies what the rule families share:
 * taking and writing records, checking formulas and building record bodies. A data validation
 * checks its formulas when they are set, and relates encoder output to its first cell on a copy at
 * writing, so the stored tokens keep their plain references. Area edits on a TAreaRule go straight
 * to its TCellAreas.
 */
#include "formula/SheetRules2.h"

#include <string>

#include "biff/LittleEndian.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "formula/FormulaTokens2.h"
#include "workbook/Exception.h"
#include "workbook/MergedCells2.h"
#include "workbook/SheetData2.h"

namespace xls {

void WriteSheetRules(TXLSStream& stream, TSheet& sheet) {
  WriteMergedCells(stream, stream.Version(), sheet.MergedCells());
  // A marked family is written where its mark stands; writing it here too would put its records in
  // the file twice.
  if (!sheet.ConditionalFormats().Marked()) sheet.ConditionalFormats().WriteRecords(stream);
  if (!sheet.Hyperlinks().Marked()) sheet.Hyperlinks().WriteRecords(stream);
  if (!sheet.Validations().Marked()) sheet.Validations().WriteRecords(stream);
}

TSheet& TakeRuleRecord(TXLSReader& r, std::uint16_t mark, bool& marked) {
  TSheet& sheet = r.TakeSheetRecord(IR_SHEETRULES);
  // The flag is the family's own, passed by reference, so later records of that family add no
  // second mark.
  if (!marked) {
    sheet.Records().AddRec(mark, nullptr, 0);
    marked = true;
  }
  return sheet;
}

void WriteRuleRecord(TXLSStream& stream, std::uint16_t id, std::span<const std::uint8_t> body,
                     std::string_view what) {
  // Checked before the cast to 16 bits, which would turn a length of 65546 into 10.
  if (body.size() > stream.MaxRecordData()) throw Exception(std::string(what) + " record too long");
  stream.WriteRecord(id, body.data(), static_cast<std::uint16_t>(body.size()));
}

namespace {

// One corner: a relative row or column becomes its offset from the cell.
void Relate(std::uint8_t* rowField, std::uint8_t* colField, int col, int row) {
  const std::uint16_t colWord = Le16(colField);
  std::uint16_t r = Le16(rowField);
  std::uint16_t c = colWord & 0xFF;
  // The reverse of ResolveBiff8 for the same cell: column 1 seen from column 3 is stored as 0xFE,
  // and row 8 seen from row 10 as 0xFFFE.
  if (colWord & 0x4000) c = static_cast<std::uint16_t>((c - col) & 0xFF);
  if (colWord & 0x8000) r = static_cast<std::uint16_t>(r - row);
  PutLe16(rowField, r);
  PutLe16(colField, static_cast<std::uint16_t>((colWord & 0xC000) | c));
}

}  // namespace

void MakeRelativeToCell(std::span<std::uint8_t> tokens, int col, int row) {
  TTokenWalker walker(TExcelVersion::xvExcel97, tokens, tokens.size());
  TFormulaToken token;
  while (walker.Next(token)) {
    // Rewritten tokens no longer match this test, so a second pass would leave them as they are.
    if (token.Id < 0x20 || (token.Base != ptg::tRef && token.Base != ptg::tArea)) continue;
    std::uint8_t* t = tokens.data() + token.Offset;
    *t = static_cast<std::uint8_t>(token.Id + (ptg::tRefN - ptg::tRef));
    if (token.Base == ptg::tRef) {
      Relate(t + 1, t + 3, col, row);
    } else {
      Relate(t + 1, t + 5, col, row);
      Relate(t + 3, t + 7, col, row);
    }
  }
}

void CheckRuleFormula(std::span<const std::uint8_t> tokens, bool listSource,
                      std::string_view what) {
  TTokenWalker walker(TExcelVersion::xvExcel97, tokens, tokens.size());
  TFormulaToken token;
  while (walker.Next(token)) {
    if (token.Id < 0x20) continue;
    switch (token.Base) {
      case ptg::tRef3d:
      case ptg::tArea3d:
        // The reference must start at 0 and span all the tokens; one inside a larger expression
        // falls through to the error.
        if (listSource && token.Offset == 0 && token.Bytes.size() == tokens.size()) break;
        [[fallthrough]];
      case ptg::tRefErr3d:
      case ptg::tAreaErr3d:
        throw Exception(std::string(what) + " formula takes no 3D reference");
      case ptg::tNameX:
        throw Exception(std::string(what) + " formula takes no external name");
      default:
        break;
    }
  }
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) { AppendLe16(out, v); }

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // The low half goes first: 0x00040100 is stored as 00 01 04 00.
  AppendLe16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  AppendLe16(out, static_cast<std::uint16_t>(v >> 16));
}

void PutBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  // The bytes must not lie in `out` itself, since growing it can invalidate them.
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutWide(std::vector<std::uint8_t>& out, std::u16string_view text) {
  for (char16_t c : text) AppendLe16(out, c);
}

bool TAreaRule::IntersectsArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                               std::uint16_t row2) {
  return areas_.IntersectsArea(col1, row1, col2, row2);
}
void TAreaRule::CopyArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                         std::uint16_t row2, std::int32_t dCol, std::int32_t dRow) {
  areas_.CopyArea(col1, row1, col2, row2, dCol, dRow);
}
void TAreaRule::DeleteArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                           std::uint16_t row2) {
  areas_.DeleteArea(col1, row1, col2, row2);
}
void TAreaRule::ClipToArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                           std::uint16_t row2) {
  areas_.ClipToArea(col1, row1, col2, row2);
}
void TAreaRule::OffsetAreas(std::int32_t dCol, std::int32_t dRow) {
  areas_.OffsetAreas(dCol, dRow);
}
void TAreaRule::MoveArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                         std::uint16_t row2, std::int32_t dCol, std::int32_t dRow) {
  areas_.MoveArea(col1, row1, col2, row2, dCol, dRow);
}

void TAreaRule::AssignAreas(const TAreaRule& source) {
  // The source must be another rule, as this clear would otherwise empty the list about to be
  // copied.
  areas_.Clear();
  AppendAreas(source.areas_, areas_);
}

void AppendAreas(const TCellAreas& from, TCellAreas& to) {
  // The order matters, because a validation takes its base cell from the first area. The two lists
  // must differ: Count is read again on each pass.
  for (int i = 0; i < from.Count(); ++i) to.AddRect(from.GetItem(i).GetRect());
}

}  // namespace xls
