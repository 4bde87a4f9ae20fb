// The sheet drawing as a record family: a worksheet's MSODRAWING records with
// the OBJ, TXO, CONTINUE and chart records that belong to them, and its NOTE
// records (BIFF8). The reader hands the sheet's first MSODRAWING to its
// drawing, which reads them all, and places IR_SHEETOBJECTS there; the
// writer writes the drawing and its NOTEs at that placeholder.
//
// A drawing that cannot be read is kept as read instead: the drawing group is
// as it was before, the stream goes back to the first MSODRAWING, the reader
// keeps that record and every record after it byte for byte, and the read log
// says why. So do later MSODRAWING records of the sheet, and its NOTEs. BIFF5
// drawings are always kept as read.
#pragma once

namespace xls {

class TSheet;
class TXLSReader;
class TXLSStream;

void ReadMsoDrawing(TXLSReader& reader);
void ReadNote(TXLSReader& reader);
// The writer's IR_SHEETOBJECTS of a BIFF8 sheet.
void WriteSheetDrawing(TXLSStream& stream, TSheet& sheet);

}  // namespace xls
