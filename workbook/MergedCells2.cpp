#include "workbook/MergedCells2.h"

#include <algorithm>
#include <string>

#include "biff/ByteReader.h"
#include "biff/RecordData.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"

namespace xls {

// MERGEDCELLS, at IR_SHEETRULES.

void ReadMergedCells(TXLSReader& r) {
  TSheet& sheet = r.TakeSheetRecord(IR_SHEETRULES);
  ByteReader body = r.Body();
  const std::size_t count = body.U16();
  if (count * 8 > body.Remaining()) {
    throw Exception("MERGEDCELLS announces " + std::to_string(count) + " areas but holds " +
                    std::to_string(body.Remaining() / 8));
  }
  // Checked whole before the sheet gets any: a record refused is kept as
  // read, and its areas must not be written twice.
  TMergedCells areas;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t row1 = body.U16();
    const std::uint16_t row2 = body.U16();
    const std::uint16_t col1 = body.U16();
    const std::uint16_t col2 = body.U16();
    areas.AddArea(col1, row1, col2, row2);
  }
  for (int i = 0; i < areas.Count(); ++i) {
    const TCellArea& a = areas.GetItem(i);
    sheet.MergedCells().AddArea(a.Col1, a.Row1, a.Col2, a.Row2);
  }
}

void WriteMergedCells(TXLSStream& stream, TExcelVersion version, const TMergedCells& merged) {
  // BIFF5 books hold them too; BIFF4 has no such record.
  if (version < TExcelVersion::xvExcel50 || merged.Count() == 0) return;
  const int limit = std::min((MaxRecordSize(version) - 2) / 8, merged.Count());
  TRecordData rec;
  for (int first = 0; first < merged.Count(); first += limit) {
    const int n = std::min(limit, merged.Count() - first);
    rec.Clear();
    rec.U16(static_cast<std::uint16_t>(n));
    for (int i = first; i < first + n; ++i) {
      const TCellAreaRect r = merged.GetItem(i).GetRect();
      rec.U16(r.FirstRow);
      rec.U16(r.LastRow);
      rec.U16(r.FirstCol);
      rec.U16(r.LastCol);
    }
    rec.WriteTo(stream, Id(RecordId::MergedCells));
  }
}

}  // namespace xls
