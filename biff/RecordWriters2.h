// The plain BIFF4 file (also for Excel 2.1 and 3.0 books): every record of
// the file generated from the model, worksheet 0 alone. Each family's own
// writer (fonts, formats, XFs, styles, header and footer, the cells) writes
// its records in the BIFF4 layout; this file puts them in the BIFF4 order,
// with the settings records between them.
//
// The writer reads the model and owns nothing; what it is given must stay
// unchanged while it runs. Texts that the record's length field cannot hold
// are cut to 255 bytes. Errors of the stream pass through as xls::Exception;
// nothing is raised here of its own.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/BIFFRecs2.h"
#include "workbook/WorkbookSettings2.h"

namespace xls {

class TCellFormats;
class TNumberFormats;
class TSheetCellWriter;
class TXFonts;
class TXLSColumns;
class TXLSStream;

// What the BIFF4 sequence takes from the model, worksheet 0 being its sheet.
struct TBIFF4Book {
  TExcelVersion Version = TExcelVersion::xvExcel40;
  std::u16string UserName;
  std::uint16_t CalcMode = 1;  // 0 manual, 1 automatic, 0xFFFF automatic except tables
  bool R1C1Mode = false;
  bool Iteration = false;
  bool PrecisionAsDisplayed = true;  // the PRECISION record's value
  bool PrintHeaders = false;
  bool PrintGridlines = false;
  bool HCenter = false;
  bool VCenter = false;
  std::uint16_t DefaultRowHeight = 0;  // 0: the default height
  std::uint16_t ShowObjects = 0;       // HIDEOBJ
  std::uint16_t WsBool = 0;            // the WSBOOL flags
  const TXFonts* Fonts = nullptr;
  const TNumberFormats* Formats = nullptr;
  const TCellFormats* XFs = nullptr;
  std::vector<std::vector<std::uint8_t>> Styles;  // kept STYLE bodies (read workbooks)
  bool NewWorkbook = true;
  std::u16string Header;
  std::u16string Footer;
  std::uint8_t PaperSize = 9;
  std::uint16_t Scaling = 100;
  std::uint16_t StartingPage = 1;
  std::uint16_t SetupOptions = 0x0002;  // the SETUP option flags
  double HeaderMargin = 0.5;
  double FooterMargin = 0.5;
  std::uint16_t Copies = 1;
  bool Backup = false;
  bool BookProtected = false;
  std::uint16_t DefaultColWidth = 8;     // 0: no DEFCOLWIDTH
  const TXLSColumns* Columns = nullptr;  // their COLINFO records
  std::vector<std::uint8_t> Palette;     // the PALETTE body read (empty: none)
  // The sheet's used range; LastRow/LastCol one past the end (all 0 when empty).
  std::uint16_t FirstRow = 0, LastRowPlus1 = 0, FirstCol = 0, LastColPlus1 = 0;
  std::uint16_t WindowLeft = 0, WindowTop = 0, WindowWidth = 0, WindowHeight = 0;
  std::uint16_t WindowFlags = 0x0038;
  std::uint16_t SelectedTab = 0;
  std::uint16_t Window2Flags = 0;  // the sheet option bits 0x0001-0x0010
  // A read book's WINDOW2 option word, written as it is (0: from the bits above).
  std::uint16_t Window2Options = 0;
  bool HasPane = false;
};
// BOF (xvExcel40 only), the settings, fonts, formats, XFs (xvExcel40 only),
// styles, the palette, DEFCOLWIDTH, COLINFO, DIMENSIONS, the cells (when a cell writer is given),
// the windows, a SELECTION for a pane, EOF.
void WriteBIFF4(TXLSStream& stream, const TBIFF4Book& book, TSheetCellWriter* cells);

}  // namespace xls
