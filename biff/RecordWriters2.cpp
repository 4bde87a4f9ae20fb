/*
 * Writes a workbook with a single sheet as one run of records, workbook settings and sheet
 * settings mixed, with no separate globals part. The values come from a filled TBIFF4Book; small
 * records are built in a TRecordData and sent to the stream at once, while fonts, formats, columns
 * and cells are left to their own writers. Nothing is buffered or reordered, so the order of the
 * statements is the order in the file.
 */
#include "biff/RecordWriters2.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "biff/CellRecords2.h"
#include "biff/RecordData.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/RecordText.h"
#include "biff/XLSStream2.h"
#include "workbook/CellFormats2.h"
#include "workbook/Columns2.h"
#include "workbook/NumberFormats2.h"
#include "workbook/Panes2.h"
#include "workbook/PrintSettings2.h"
#include "workbook/WorkbookSettings2.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

using Data = TRecordData;

// Writes a record whose whole body is one 16-bit value; flags are passed as exactly 1 or 0.
void WriteWord(TXLSStream& stream, std::uint16_t id, std::uint16_t value) {
  Data d;
  d.U16(value);
  d.WriteTo(stream, id);
}

}  // namespace

// The Fonts, Formats, XFs and Columns pointers and `cells` may be null: their records are then
// left out and the rest is still written.
void WriteBIFF4(TXLSStream& stream, const TBIFF4Book& book, TSheetCellWriter* cells) {
  const TExcelVersion v = book.Version;
  if (v == TExcelVersion::xvExcel40) {
    Data bof;
    bof.U16(0x0000);
    bof.U16(0x0010);
    bof.U16(0x18AF);
    bof.WriteTo(stream, Id(RecordId::Bof4));
  }
  {
    // One length byte and the name; 112 bytes in all (31 below BIFF4).
    const std::size_t size = v == TExcelVersion::xvExcel40 ? 112 : 31;
    // The length byte takes one of the bytes, leaving 111 or 30 for the name, so the count fits
    // its byte and the padding has nothing to cut.
    const std::string name = SystemTextUpTo(book.UserName, size - 1);
    Data d;
    d.U8(static_cast<std::uint8_t>(name.size()));
    d.Bytes(name);
    d.Pad(size, 0x20);
    d.WriteTo(stream, Id(RecordId::WriteAccess));
  }
  // The 8-bit texts are in the system code page: say which, or readers take
  // them for Latin-1.
  WriteWord(stream, Id(RecordId::CodePage), static_cast<std::uint16_t>(SystemCodePage()));
  WriteWord(stream, Id(RecordId::CalcMode), book.CalcMode);
  // The stored value is the reverse of the flag: 1 means A1 references, 0 means R1C1.
  WriteWord(stream, Id(RecordId::RefMode), book.R1C1Mode ? 0 : 1);
  WriteWord(stream, Id(RecordId::Iteration), book.Iteration ? 1 : 0);
  WriteWord(stream, Id(RecordId::Precision), book.PrecisionAsDisplayed ? 1 : 0);
  WriteWord(stream, Id(RecordId::PrintHeaders), book.PrintHeaders ? 1 : 0);
  WriteWord(stream, Id(RecordId::PrintGridlines), book.PrintGridlines ? 1 : 0);
  {
    Data d;
    // A height of 0 means none was set: the record then holds flag 0 and height 255.
    d.U16(book.DefaultRowHeight != 0 ? 1 : 0);
    d.U16(book.DefaultRowHeight != 0 ? book.DefaultRowHeight : 255);
    d.WriteTo(stream, Id(RecordId::DefaultRowHeight));
  }
  WriteWord(stream, Id(RecordId::HideObj), book.ShowObjects);
  WriteWord(stream, Id(RecordId::WsBool), book.WsBool);
  if (book.Fonts != nullptr) WriteFonts(stream, v, *book.Fonts);
  WritePageHeader(stream, v, book.Header);
  WritePageFooter(stream, v, book.Footer);
  WriteWord(stream, Id(RecordId::HCenter), book.HCenter ? 1 : 0);
  WriteWord(stream, Id(RecordId::VCenter), book.VCenter ? 1 : 0);
  {
    Data d;
    // Only the low seven bits are kept: 0x0109 is written as 9.
    d.U16(book.PaperSize & 0x7F);
    d.U16(book.Scaling);
    d.U16(book.StartingPage);
    d.U16(1);
    d.U16(1);
    d.U16(book.SetupOptions);
    d.U16(600);
    d.U16(600);
    d.F64(book.HeaderMargin);
    d.F64(book.FooterMargin);
    d.U16(book.Copies);
    d.WriteTo(stream, Id(RecordId::Setup));
  }
  WriteWord(stream, Id(RecordId::Backup), book.Backup ? 1 : 0);
  if (book.Formats != nullptr) WriteFormats(stream, v, *book.Formats);
  WriteWord(stream, Id(RecordId::WindowProtect), book.BookProtected ? 1 : 0);
  if (v == TExcelVersion::xvExcel40 && book.XFs != nullptr) WriteXFs(stream, v, *book.XFs);
  WriteStyles(stream, book.NewWorkbook, book.Styles);
  // The palette bytes go out as they are, so they must already form the record's body and fit a
  // 16-bit length.
  if (!book.Palette.empty()) {
    stream.WriteHeader(Id(RecordId::Palette), static_cast<std::uint16_t>(book.Palette.size()));
    stream.Write(book.Palette.data(), static_cast<std::uint32_t>(book.Palette.size()));
  }
  if (book.DefaultColWidth != 0) WriteWord(stream, Id(RecordId::DefColWidth), book.DefaultColWidth);
  if (book.Columns != nullptr) book.Columns->WriteColInfo(stream);
  {
    Data d;
    d.U16(book.FirstRow);
    d.U16(book.LastRowPlus1);
    d.U16(book.FirstCol);
    d.U16(book.LastColPlus1);
    d.U16(0);
    d.WriteTo(stream, Id(RecordId::Dimensions));
  }
  // The cells follow DIMENSIONS because readers take the used range from it first.
  if (cells != nullptr) cells->WriteCells(stream);
  {
    Data d;
    d.U16(book.WindowLeft);
    d.U16(book.WindowTop);
    d.U16(book.WindowWidth);
    d.U16(book.WindowHeight);
    d.U16(book.WindowFlags);
    d.U16(book.SelectedTab);
    d.U16(0);
    d.U16(1);
    d.U16(600);
    d.WriteTo(stream, Id(RecordId::Window1));
  }
  {
    Data d;
    // Nonzero options are written unchanged and Window2Flags is ignored. Otherwise the low five
    // flag bits join the fixed ones: flags 0x0006 give 0x06A6.
    d.U16(book.Window2Options != 0
              ? book.Window2Options
              : static_cast<std::uint16_t>(0x04A0 | (book.Window2Flags & 0x001F) | 0x0200));
    d.U16(0);
    d.U16(0);
    d.U32(0);
    d.WriteTo(stream, Id(RecordId::Window2));
  }
  if (book.HasPane) WriteSelection(stream, 3, 0, 0);
  // EOF has no body, so its header with length 0 is the complete record.
  stream.WriteHeader(Id(RecordId::Eof), 0);
}

}  // namespace xls
