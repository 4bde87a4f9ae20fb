/*
 * Connects a sheet's drawing to the reader and writer of its records. The first drawing record
 * hands the stream to TEscherDrawing, which reads on by itself; NOTE records are accepted only
 * once that has succeeded, since they fill in notes the drawing already holds. A failed read
 * undoes what it did to the sheet and the shared drawing group before rewinding the stream.
 */
#include "drawing/SheetDrawingRecords2.h"

#include "biff/ByteReader.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "drawing/EscherDrawing2.h"
#include "drawing/EscherGroup2.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

void ReadMsoDrawing(TXLSReader& reader) {
  TSheet* sheet = reader.CurrentSheet();
  if (reader.Version() != TExcelVersion::xvExcel97 || sheet == nullptr || reader.InGlobals())
    return;
  TEscherDrawing& drawing = sheet->Drawing();
  if (drawing.Loaded() || drawing.KeptAsRead) return;
  TXLSStream& stream = reader.Stream();
  TEscherGroup& group = reader.Workbook().MSOPictures();
  // Taken by value, because loading can change the group's clusters and saved-drawing count, which
  // belong to the workbook; the catch block puts both back.
  const std::vector<TDGGData> clusters = group.DGG().Clusters();
  const std::uint32_t drawingsSaved = group.DGG().CdgSaved;
  // Start of the record's body. The header before it is 4 bytes, so data - 4 in the log entries is
  // where the record begins.
  const std::uint32_t data = stream.Position();
  try {
    drawing.LoadFromStream(stream, reader.Header().Length);
    std::vector<std::int32_t> fileIds;
    group.GetFileBlipIds(fileIds);
    drawing.RemapBlipIds(fileIds);
  } catch (const Exception& e) {
    // A template's drawing survives whatever it holds: back to the first
    // record, which the reader keeps as read with all that follows it.
    sheet->ReleaseDrawingItems();
    drawing.AbandonRead();
    drawing.KeptAsRead = true;
    group.DGG().Clusters() = clusters;
    group.DGG().CdgSaved = drawingsSaved;
    reader.Workbook().ReadLog().Add(
        {reader.RecordNumber(), reader.Header().Id, data - 4, e.what()});
    stream.Seek(static_cast<std::int32_t>(data), 0);
    return;
  }
  // A chart its views can not take is kept as read, its views unbound.
  TDrwCharts& charts = sheet->Charts();
  for (std::size_t c = 0; c < charts.Count(); ++c) {
    if (!charts.GetItem(c).BindError().empty())
      reader.Workbook().ReadLog().Add(
          {reader.RecordNumber(), reader.Header().Id, data - 4, charts.GetItem(c).BindError()});
  }
  reader.TakeSheetRecord(IR_SHEETOBJECTS);
}

void ReadNote(TXLSReader& reader) {
  TSheet* sheet = reader.CurrentSheet();
  if (reader.Version() != TExcelVersion::xvExcel97 || sheet == nullptr || reader.InGlobals() ||
      !sheet->Drawing().Loaded())
    return;
  ByteReader body = reader.Body();
  const std::uint16_t row = body.U16();
  const std::uint16_t col = body.U16();
  const std::uint16_t options = body.U16();
  const std::uint16_t objId = body.U16();
  const std::uint16_t length = body.U16();
  std::u16string author;
  // An empty author has no option byte either, so nothing more may be read from the body.
  // Otherwise bit 0 of that byte selects two bytes per character over one.
  if (length > 0) {
    const bool wide = (body.U8() & 1) != 0;
    for (std::uint16_t i = 0; i < length; ++i)
      author.push_back(wide ? static_cast<char16_t>(body.U16()) : body.U8());
  }
  sheet->Drawing().SetNoteData(col, row, options, objId, std::move(author));
  reader.TakeSheetRecord(IR_SHEETOBJECTS);
}

void WriteSheetDrawing(TXLSStream& stream, TSheet& sheet) {
  if (!sheet.Drawing().HasRecordsToWrite()) return;
  sheet.Drawing().SaveToStream(stream);
}

}  // namespace xls
