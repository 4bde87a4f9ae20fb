// Worksheet records: rows, columns, merged cells, the pane with its
// selections, page setup and the window record.
#include <string>
#include <vector>

#include "biff/ByteReader.h"
#include "biff/RecordHandlers2.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"

namespace xls {

namespace {

constexpr std::uint16_t kSelection = 0x001D;
constexpr std::size_t kWindow2Size = 18;

// The worksheet of a consumed sheet record, with its placeholder placed.
TSheet& SheetFor(TXLSReader& r, std::uint16_t placeholder) {
  TSheet& sheet = r.NeedSheet();
  r.SetKeep(false);
  sheet.Records().PlaceInternal(placeholder);
  return sheet;
}

bool Biff8(const TXLSReader& r) { return r.Version() == TExcelVersion::xvExcel97; }

std::u16string HeaderFooterText(TXLSReader& r) {
  ByteReader body = r.Body();
  if (body.AtEnd()) return {};
  return ReadCountedText(body, Biff8(r) ? 2 : 1, r.Version(), r.FileCodePage());
}

}  // namespace

void ReadRow(TXLSReader& r) { SheetFor(r, IR_CELLS).Rows().AddRowRecord(r.Data()); }

void ReadColInfo(TXLSReader& r) { SheetFor(r, IR_COLINFO).Columns().SetColInfo(r.Data()); }

void ReadMergedCells(TXLSReader& r) {
  TSheet& sheet = SheetFor(r, IR_SHEETRULES);
  ByteReader body = r.Body();
  const std::size_t count = body.U16();
  if (count * 8 > body.Remaining()) {
    throw Exception("MERGEDCELLS announces " + std::to_string(count) + " areas but holds " +
                    std::to_string(body.Remaining() / 8));
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint16_t row1 = body.U16();
    const std::uint16_t row2 = body.U16();
    const std::uint16_t col1 = body.U16();
    const std::uint16_t col2 = body.U16();
    sheet.MergedCells().AddArea(col1, row1, col2, row2);
  }
}

void ReadSheetRule(TXLSReader& r) {
  // Kept as read, with the records that follow it; the place is marked so
  // that the rules the writer generates stand there too.
  if (TSheet* sheet = r.CurrentSheet()) sheet->Records().PlaceInternal(IR_SHEETRULES);
}

void ReadPane(TXLSReader& r) {
  TSheet& sheet = r.NeedSheet();
  r.SetKeep(false);
  sheet.Pane().ReadPane(r.Data());
  // The selections of the panes belong to the pane, not to the storage.
  while (r.NextRecordId() == kSelection) {
    const TReadRecord selection = r.ReadNextRecord();
    sheet.Pane().Selections().AddRec(kSelection, selection.Data);
  }
}

void ReadMargin(TXLSReader& r) {
  TPrintSettings& print = SheetFor(r, IR_MARGINS).PrintSettings();
  ByteReader body = r.Body();
  const double value = body.F64();
  switch (r.Header().Id) {
    case 0x0026:
      print.MarginLeft = value;
      break;
    case 0x0027:
      print.MarginRight = value;
      break;
    case 0x0028:
      print.MarginTop = value;
      break;
    default:
      print.MarginBottom = value;
      break;
  }
}

void ReadPageHeader(TXLSReader& r) {
  TPrintSettings& print = SheetFor(r, IR_HEADERFOOTER).PrintSettings();
  print.Header = HeaderFooterText(r);
}

void ReadPageFooter(TXLSReader& r) {
  TPrintSettings& print = SheetFor(r, IR_HEADERFOOTER).PrintSettings();
  print.Footer = HeaderFooterText(r);
}

void ReadHorizontalPageBreaks(TXLSReader& r) {
  SheetFor(r, IR_PAGEBREAKS).PrintSettings().HorizPagebreaks().ReadRecord(r.Data(), Biff8(r));
}

void ReadVerticalPageBreaks(TXLSReader& r) {
  SheetFor(r, IR_PAGEBREAKS).PrintSettings().VertPagebreaks().ReadRecord(r.Data(), Biff8(r));
}

void ReadWindow2(TXLSReader& r) {
  if (!Biff8(r) && r.Data().size() < kWindow2Size) {
    std::vector<std::uint8_t> wide(r.Data().begin(), r.Data().end());
    wide.resize(kWindow2Size, 0);
    r.SetData(wide);
  }
  StoreDefault(r);
}

}  // namespace xls
