#include "biff/RecordWriters2.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "biff/CellRecordWriter2.h"
#include "biff/RecordData.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/RecordText.h"
#include "biff/XLSStream2.h"
#include "workbook/CellFormats2.h"
#include "workbook/NumberFormats2.h"
#include "workbook/Panes2.h"
#include "workbook/PrintSettings2.h"
#include "workbook/WorkbookSettings2.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

using Data = TRecordData;

void WriteWord(TXLSStream& stream, std::uint16_t id, std::uint16_t value) {
  Data d;
  d.U16(value);
  d.WriteTo(stream, id);
}

void WriteFontsBiff4(TXLSStream& stream, const TXFonts& fonts) {
  for (int i = 0; i < fonts.Count(); ++i) {
    if (i == 4) continue;
    const TXFont& f = fonts.GetItem(i);
    Data d;
    d.U16(static_cast<std::uint16_t>(f.Size20()));
    d.U16(static_cast<std::uint16_t>((f.Style().Has(TXFontStyle::xfsItalic) ? 0x0002 : 0) |
                                     (f.Style().Has(TXFontStyle::xfsStrikeOut) ? 0x0008 : 0)));
    d.U16(0x7FFF);
    const std::string name = SystemTextUpTo(f.Name());
    d.U8(static_cast<std::uint8_t>(name.size()));
    d.Bytes(name);
    d.WriteTo(stream, Id(RecordId::Font3));
  }
}

}  // namespace

void WriteFonts(TXLSStream& stream, TExcelVersion version, const TXFonts& fonts) {
  if (version < TExcelVersion::xvExcel50) {
    WriteFontsBiff4(stream, fonts);
    return;
  }
  static constexpr std::uint8_t kUnderline[] = {0x00, 0x01, 0x02, 0x21, 0x22};
  for (int i = 0; i < fonts.Count(); ++i) {
    if (i == 4) continue;
    const TXFont& f = fonts.GetItem(i);
    Data d;
    d.U16(static_cast<std::uint16_t>(f.Size20()));
    d.U16(static_cast<std::uint16_t>((f.Style().Has(TXFontStyle::xfsItalic) ? 0x0002 : 0) |
                                     (f.Style().Has(TXFontStyle::xfsStrikeOut) ? 0x0008 : 0)));
    d.U16(f.Color() == TExcelColor::xcAutomatic ? std::uint16_t{0x7FFF}
                                                : static_cast<std::uint8_t>(f.Color()));
    d.U16(f.Style().Has(TXFontStyle::xfsBold) ? 700 : 400);
    d.U16(static_cast<std::uint16_t>(f.SubSuperScript()));
    d.U8(kUnderline[std::min<std::size_t>(static_cast<std::size_t>(f.Underline()), 4)]);
    d.U8(f.Family());
    d.U8(f.Charset());
    d.U8(0);
    if (version == TExcelVersion::xvExcel97) {
      const auto name = CutText(f.Name());
      d.U8(static_cast<std::uint8_t>(name.size()));
      d.U8(1);
      d.Wide(name);
    } else {
      const std::string name = SystemTextUpTo(f.Name());
      d.U8(static_cast<std::uint8_t>(name.size()));
      d.Bytes(name);
    }
    d.WriteTo(stream, Id(RecordId::Font));
  }
}

void WriteFormats(TXLSStream& stream, TExcelVersion version, const TNumberFormats& formats) {
  const bool biff4 = version < TExcelVersion::xvExcel50;
  for (int p = biff4 ? 0 : 1; p < formats.Count(); ++p) {
    if (p > 0 && !formats.IsWritten(p)) continue;
    const TNumberFormat& f = formats.GetItem(p);
    Data d;
    if (version == TExcelVersion::xvExcel97) {
      const auto text = CutText(f.Value());
      d.U16(static_cast<std::uint16_t>(f.Id()));
      d.U16(static_cast<std::uint16_t>(text.size()));
      d.U8(1);
      d.Wide(text);
    } else {
      const std::string text = SystemTextUpTo(p == 0 && f.Value().empty() ? u"General" : f.Value());
      d.U16(static_cast<std::uint16_t>(p));
      d.U8(static_cast<std::uint8_t>(text.size()));
      d.Bytes(text);
    }
    d.WriteTo(stream, Id(RecordId::Format));
  }
}

void WriteXFs(TXLSStream& stream, TExcelVersion version, const TCellFormats& xfs) {
  for (int i = 0; i < xfs.Count(); ++i) {
    const TCellFormat& xf = xfs.GetItem(i);
    if (version == TExcelVersion::xvExcel97) {
      const auto body = xf.WriteXF8();
      stream.WriteHeader(Id(RecordId::Xf), static_cast<std::uint16_t>(body.size()));
      stream.Write(body.data(), static_cast<std::uint32_t>(body.size()));
    } else if (version == TExcelVersion::xvExcel50) {
      const auto body = xf.WriteXF5();
      stream.WriteHeader(Id(RecordId::Xf), static_cast<std::uint16_t>(body.size()));
      stream.Write(body.data(), static_cast<std::uint32_t>(body.size()));
    } else {
      const auto body = xf.WriteXF4();
      stream.WriteHeader(Id(RecordId::Xf4), static_cast<std::uint16_t>(body.size()));
      stream.Write(body.data(), static_cast<std::uint32_t>(body.size()));
    }
  }
}

void WriteStyles(TXLSStream& stream, bool newWorkbook,
                 std::span<const std::vector<std::uint8_t>> kept) {
  if (newWorkbook) {
    static constexpr std::uint8_t kBuiltIn[6][4] = {
        {0x10, 0x80, 0x03, 0xFF}, {0x11, 0x80, 0x06, 0xFF}, {0x12, 0x80, 0x04, 0xFF},
        {0x13, 0x80, 0x07, 0xFF}, {0x00, 0x80, 0x00, 0xFF}, {0x14, 0x80, 0x05, 0xFF}};
    for (const auto& body : kBuiltIn) {
      stream.WriteHeader(Id(RecordId::Style), 4);
      stream.Write(body, 4);
    }
    return;
  }
  for (const auto& body : kept) {
    stream.WriteHeader(Id(RecordId::Style), static_cast<std::uint16_t>(body.size()));
    if (!body.empty()) stream.Write(body.data(), static_cast<std::uint32_t>(body.size()));
  }
}

std::uint32_t WriteBoundsheet(TXLSStream& stream, TExcelVersion version, std::u16string_view name,
                              TBoundSheetKind kind, std::uint8_t visibility) {
  Data d;
  d.U32(0);
  d.U8(visibility & 3);
  d.U8(static_cast<std::uint8_t>(kind));
  if (version == TExcelVersion::xvExcel97) {
    const auto n = CutText(name);
    d.U8(static_cast<std::uint8_t>(n.size()));
    d.U8(1);
    d.Wide(n);
  } else {
    const std::string n = SystemTextUpTo(name);
    d.U8(static_cast<std::uint8_t>(n.size()));
    d.Bytes(n);
  }
  const std::uint32_t field = stream.Position() + 4;
  d.WriteTo(stream, Id(RecordId::BoundSheet));
  return field;
}

void WritePasswordRec(TXLSStream& stream, std::uint16_t hash) {
  WriteWord(stream, Id(RecordId::Password), hash);
}

void WriteObProj(TXLSStream& stream) { stream.WriteHeader(Id(RecordId::ObProj), 0); }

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
  WriteWord(stream, Id(RecordId::RefMode), book.R1C1Mode ? 0 : 1);
  WriteWord(stream, Id(RecordId::Iteration), book.Iteration ? 1 : 0);
  WriteWord(stream, Id(RecordId::Precision), book.PrecisionAsDisplayed ? 1 : 0);
  WriteWord(stream, Id(RecordId::PrintHeaders), book.PrintHeaders ? 1 : 0);
  WriteWord(stream, Id(RecordId::PrintGridlines), book.PrintGridlines ? 1 : 0);
  {
    Data d;
    d.U16(book.DefaultRowHeight != 0 ? 1 : 0);
    d.U16(book.DefaultRowHeight != 0 ? book.DefaultRowHeight : 255);
    d.WriteTo(stream, Id(RecordId::DefaultRowHeight));
  }
  WriteWord(stream, Id(RecordId::HideObj), book.ShowObjects);
  WriteWord(stream, Id(RecordId::WsBool), book.WsBool);
  if (book.Fonts != nullptr) WriteFontsBiff4(stream, *book.Fonts);
  WritePageHeader(stream, v, book.Header);
  WritePageFooter(stream, v, book.Footer);
  WriteWord(stream, Id(RecordId::HCenter), book.HCenter ? 1 : 0);
  WriteWord(stream, Id(RecordId::VCenter), book.VCenter ? 1 : 0);
  {
    Data d;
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
  if (book.DefaultColWidth != 0) WriteWord(stream, Id(RecordId::DefColWidth), book.DefaultColWidth);
  {
    Data d;
    d.U16(book.FirstRow);
    d.U16(book.LastRowPlus1);
    d.U16(book.FirstCol);
    d.U16(book.LastColPlus1);
    d.U16(0);
    d.WriteTo(stream, Id(RecordId::Dimensions));
  }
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
    d.U16(static_cast<std::uint16_t>(0x04A0 | (book.Window2Flags & 0x001F) | 0x0200));
    d.U16(0);
    d.U16(0);
    d.U32(0);
    d.WriteTo(stream, Id(RecordId::Window2));
  }
  if (book.HasPane) WriteSelection(stream, 3, 0, 0);
  stream.WriteHeader(Id(RecordId::Eof), 0);
}

}  // namespace xls
