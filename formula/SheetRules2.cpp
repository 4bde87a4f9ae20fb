#include "formula/SheetRules2.h"

#include <string>

#include "biff/LittleEndian.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"
#include "workbook/MergedCells2.h"
#include "workbook/SheetData2.h"

namespace xls {

void ReadSheetRule(TXLSReader& r) {
  if (TSheet* sheet = r.CurrentSheet()) sheet->Records().PlaceInternal(IR_SHEETRULES);
}

void WriteSheetRules(TXLSStream& stream, TSheet& sheet) {
  WriteMergedCells(stream, stream.Version(), sheet.MergedCells());
  if (!sheet.Hyperlinks().Marked()) sheet.Hyperlinks().WriteRecords(stream);
  if (!sheet.Validations().Marked()) sheet.Validations().WriteRecords(stream);
}

TSheet& TakeRuleRecord(TXLSReader& r, std::uint16_t mark, bool& marked) {
  TSheet& sheet = r.TakeSheetRecord(IR_SHEETRULES);
  if (!marked) {
    sheet.Records().AddRec(mark, nullptr, 0);
    marked = true;
  }
  return sheet;
}

void WriteRuleRecord(TXLSStream& stream, std::uint16_t id, std::span<const std::uint8_t> body,
                     std::string_view what) {
  if (body.size() > stream.MaxRecordData()) throw Exception(std::string(what) + " record too long");
  stream.WriteRecord(id, body.data(), static_cast<std::uint16_t>(body.size()));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) { AppendLe16(out, v); }

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  AppendLe16(out, static_cast<std::uint16_t>(v & 0xFFFF));
  AppendLe16(out, static_cast<std::uint16_t>(v >> 16));
}

void PutBytes(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

void PutWide(std::vector<std::uint8_t>& out, std::u16string_view text) {
  for (char16_t c : text) AppendLe16(out, c);
}

}  // namespace xls
