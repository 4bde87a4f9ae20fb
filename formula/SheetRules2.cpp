#include "formula/SheetRules2.h"

#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "workbook/MergedCells2.h"
#include "workbook/SheetData2.h"

namespace xls {

void ReadSheetRule(TXLSReader& r) {
  if (TSheet* sheet = r.CurrentSheet()) sheet->Records().PlaceInternal(IR_SHEETRULES);
}

void WriteSheetRules(TXLSStream& stream, TSheet& sheet) {
  WriteMergedCells(stream, stream.Version(), sheet.MergedCells());
}

}  // namespace xls
