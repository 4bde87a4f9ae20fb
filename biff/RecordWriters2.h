// The generated records of the globals and of a worksheet: each writer builds
// one kind of record from the workbook model and writes it to the record
// stream, in the layout of the stream's version (BIFF8, BIFF5, or the BIFF4
// forms below xvExcel50). The whole BIFF4 sequence, where every record of the
// file is generated, is WriteBIFF4.
//
// The writers read the model and own nothing; what they are given must stay
// unchanged while they run. Texts that the record's length field cannot hold
// are cut (names and format texts to 255 characters, header and footer to
// 255). Errors of the stream pass through as xls::Exception; the writers
// raise nothing of their own.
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
class TPrintSettings;
class TSheetCellWriter;
class TXFonts;
class TXLSStream;

// --- Globals ------------------------------------------------------------------

// One FONT per font of the list, the font at index 4 left out so that the
// fonts after it keep their numbers in the file.
void WriteFonts(TXLSStream& stream, TExcelVersion version, const TXFonts& fonts);
// One FORMAT per format from list position 1 on, unused built-ins left out.
// BIFF8 carries the format id, BIFF5 the list position (as the BIFF5 XF
// bodies do). BIFF4 numbers formats by record order, so "General" (position
// 0) comes first there.
void WriteFormats(TXLSStream& stream, TExcelVersion version, const TNumberFormats& formats);
// One XF per cell format, in table order.
void WriteXFs(TXLSStream& stream, TExcelVersion version, const TCellFormats& xfs);
// The six built-in STYLE records for a never-read workbook, else each kept
// style body as it is.
void WriteStyles(TXLSStream& stream, bool newWorkbook,
                 std::span<const std::vector<std::uint8_t>> kept);
inline void WriteStyles(TXLSStream& stream, bool newWorkbook, const TStyles& styles) {
  std::vector<std::vector<std::uint8_t>> kept;
  for (int i = 0; !newWorkbook && i < styles.Count(); ++i) kept.push_back(styles.GetItem(i));
  WriteStyles(stream, newWorkbook, kept);
}

enum class TBoundSheetKind : std::uint8_t { bsWorksheet = 0x00, bsChart = 0x02 };
// Visibility byte of BOUNDSHEET: 0 visible, 1 hidden, 2 very hidden.
inline constexpr std::uint8_t kSheetVisible = 0;
inline constexpr std::uint8_t kSheetHidden = 1;
inline constexpr std::uint8_t kSheetVeryHidden = 2;
// Writes BOUNDSHEET with the stream offset 0 and returns the stream position
// of that offset field, to be patched with the sheet's BOF position.
std::uint32_t WriteBoundsheet(TXLSStream& stream, TExcelVersion version, std::u16string_view name,
                              TBoundSheetKind kind, std::uint8_t visibility);
// PASSWORD with the hash the workbook holds (0 for none).
void WritePasswordRec(TXLSStream& stream, std::uint16_t hash);
void WriteObProj(TXLSStream& stream);

// --- BIFF4 --------------------------------------------------------------------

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
  std::uint16_t DefaultColWidth = 8;  // 0: no DEFCOLWIDTH
  // The sheet's used range; LastRow/LastCol one past the end (all 0 when empty).
  std::uint16_t FirstRow = 0, LastRowPlus1 = 0, FirstCol = 0, LastColPlus1 = 0;
  std::uint16_t WindowLeft = 0, WindowTop = 0, WindowWidth = 0, WindowHeight = 0;
  std::uint16_t WindowFlags = 0x0038;
  std::uint16_t SelectedTab = 0;
  std::uint16_t Window2Flags = 0;  // the sheet option bits 0x0001-0x0010
  bool HasPane = false;
};
// BOF (xvExcel40 only), the settings, fonts, formats, XFs (xvExcel40 only),
// styles, DIMENSIONS, the cells (when a cell writer is given), the windows,
// a SELECTION for a pane, EOF.
void WriteBIFF4(TXLSStream& stream, const TBIFF4Book& book, TSheetCellWriter* cells);

}  // namespace xls
