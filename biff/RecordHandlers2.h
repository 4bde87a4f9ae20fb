// The reader's record handlers: each interprets the reader's current record
// (and the records that belong to it), hands what the model holds to its
// owner and places the storage placeholders where generated records belong.
// FindRecordHandler (RecordHandlerTable2.cpp) maps record ids to them.
//
// Every handler reads the record through a bounds-checked view: a record too
// short for its fields or counts raises xls::Exception before anything is
// allocated or stored, and the reader's loop wraps the message with the
// record number and offset. Cell handlers need a current worksheet.
//
// 8-bit texts: one-byte characters of BIFF8 strings are Latin-1; the 8-bit
// texts of older versions use the file's CODEPAGE, or the system code page
// when the file names none.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "workbook/BIFFRecs2.h"

namespace xls {

class ByteReader;
class TXFont;
class TXLSReader;

// --- Cells (CellRecordReaders2.cpp) ---
void ReadBlank(TXLSReader& r);
void ReadMulBlank(TXLSReader& r);
void ReadNumber(TXLSReader& r);
void ReadRK(TXLSReader& r);
void ReadMulRK(TXLSReader& r);
void ReadLabelSST(TXLSReader& r);
void ReadLabel(TXLSReader& r);
void ReadRString(TXLSReader& r);
void ReadBoolErr(TXLSReader& r);
void ReadBlank2(TXLSReader& r);
void ReadInteger2(TXLSReader& r);
void ReadNumber2(TXLSReader& r);
void ReadLabel2(TXLSReader& r);
void ReadBoolErr2(TXLSReader& r);
// FORMULA with the SHRFMLA, ARRAY or STRING record after it; BIFF2 form
// below BIFF3.
void ReadFormula(TXLSReader& r);
// FORMULA of BIFF3 and BIFF4.
void ReadFormula34(TXLSReader& r);

// --- Workbook globals (BookRecordReaders2.cpp) ---
void ReadFont(TXLSReader& r);
// FONTCOLOR of BIFF2: the colour of the font before it.
void ReadFontColor2(TXLSReader& r);
void ReadFormat(TXLSReader& r);
void ReadXF(TXLSReader& r);
void ReadPalette(TXLSReader& r);
void ReadBoundsheet(TXLSReader& r);
void ReadSST(TXLSReader& r);
void ReadBookBool(TXLSReader& r);
void ReadCodepage(TXLSReader& r);
void ReadWriteAccess(TXLSReader& r);

// --- Sheet records (SheetRecordReaders2.cpp) ---
void ReadRow(TXLSReader& r);
void ReadColInfo(TXLSReader& r);
void ReadMergedCells(TXLSReader& r);
// CONDFMT, DVAL, HLINK: kept as read, at the sheet-rules place.
void ReadSheetRule(TXLSReader& r);
void ReadPane(TXLSReader& r);
void ReadMargin(TXLSReader& r);
void ReadPageHeader(TXLSReader& r);
void ReadPageFooter(TXLSReader& r);
void ReadHorizontalPageBreaks(TXLSReader& r);
void ReadVerticalPageBreaks(TXLSReader& r);
void ReadWindow2(TXLSReader& r);

// --- Shared by the handlers (RecordHandlerTable2.cpp) ---
// The record takes the place of its default in the current storage. A record
// whose default is already taken, or that has no default there, is kept as
// read instead, so a second copy is never lost and never doubled.
void StoreDefault(TXLSReader& r);
// Clears the keep flag only.
void DropRecord(TXLSReader& r);

// The font fields of a FONT body (BIFF5/BIFF8 layout; Id 0x0231 of BIFF3
// and BIFF4 has its own shorter layout). Raises for a body too short.
void ReadFontBody(std::span<const std::uint8_t> body, std::uint16_t id, TExcelVersion version,
                  int codePage, TXFont& font);

// 8-bit characters of a version-dependent text: Latin-1 in BIFF8, else the
// given CODEPAGE value (0 for none: the system code page).
std::u16string Text8(std::span<const std::uint8_t> bytes, TExcelVersion version, int codePage);
// A BIFF8 string body of Count characters at the reader: the option byte
// (bit 0: UTF-16), then the characters.
std::u16string ReadBiff8Chars(ByteReader& body, std::size_t count);
// A text with its count in CountBytes (1 or 2) bytes: BIFF8 string body, or
// 8-bit characters before BIFF8.
std::u16string ReadCountedText(ByteReader& body, int countBytes, TExcelVersion version,
                               int codePage);

}  // namespace xls
