#include "biff/RecordWriters2.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "biff/CellRecordWriter2.h"
#include "biff/RecordData.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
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

constexpr std::size_t kMaxText = 255;

using Data = TRecordData;

std::u16string_view Cut(std::u16string_view s, std::size_t max = kMaxText) {
  return s.substr(0, std::min(s.size(), max));
}

// The text in the system code page, whole characters only, at most Max bytes.
std::string EightBit(std::u16string_view s, std::size_t max = kMaxText) {
  std::string bytes = WideToSystem(Cut(s, max));
  for (std::size_t n = std::min(s.size(), max); bytes.size() > max && n > 0;) {
    bytes = WideToSystem(s.substr(0, --n));
  }
  return bytes;
}

void WriteWord(TXLSStream& stream, std::uint16_t id, std::uint16_t value) {
  Data d;
  d.U16(value);
  d.WriteTo(stream, id);
}

void WriteHeaderFooter(TXLSStream& stream, TExcelVersion version, std::uint16_t id,
                       std::u16string_view text, bool countAlways) {
  Data d;
  if (version == TExcelVersion::xvExcel97) {
    if (!text.empty()) {
      const auto t = Cut(text);
      d.U16(static_cast<std::uint16_t>(t.size()));
      d.U8(1);
      d.Wide(t);
    }
  } else if (!text.empty() || countAlways) {
    const std::string bytes = EightBit(text);
    d.U8(static_cast<std::uint8_t>(bytes.size()));
    d.Bytes(bytes);
  }
  d.WriteTo(stream, id);
}

std::uint16_t StyleBits(const TXFont& f) {
  return static_cast<std::uint16_t>((f.Style().Has(TXFontStyle::xfsItalic) ? 0x0002 : 0) |
                                    (f.Style().Has(TXFontStyle::xfsStrikeOut) ? 0x0008 : 0));
}

// BIFF3 and BIFF4 hold bold and underline as bits of the option word; a font
// read keeps its other bits (outline, shadow) and its colour word.
void WriteFontsBiff4(TXLSStream& stream, const TXFonts& fonts) {
  for (int i = 0; i < fonts.Count(); ++i) {
    if (i == 4) continue;
    const TXFont& f = fonts.GetItem(i);
    Data d;
    d.U16(static_cast<std::uint16_t>(f.Size20()));
    d.U16(static_cast<std::uint16_t>(
        StyleBits(f) | (f.Style().Has(TXFontStyle::xfsBold) ? 0x0001 : 0) |
        (f.Underline() != TXUnderline::xulNone ? 0x0004 : 0) | (f.FileOptions() & ~0x000F)));
    d.U16(f.FileColorWord() == TXFont::kNoColorWord ? std::uint16_t{0x7FFF} : f.ColorWord());
    const std::string name = EightBit(f.Name());
    d.U8(static_cast<std::uint8_t>(name.size()));
    d.Bytes(name);
    d.WriteTo(stream, Id(RecordId::Font3));
  }
}

// The option word of BIFF5 and BIFF8: italic and struck out from the model;
// the bits a read font had beside them back as read, the redundant bold and
// underline bits while the font still is bold or underlined.
std::uint16_t FileOptionBits(const TXFont& f) {
  std::uint16_t bits = f.FileOptions() & ~0x0005;
  if ((f.FileOptions() & 0x0001) && f.Style().Has(TXFontStyle::xfsBold)) bits |= 0x0001;
  if ((f.FileOptions() & 0x0004) && f.Underline() != TXUnderline::xulNone) bits |= 0x0004;
  return static_cast<std::uint16_t>(StyleBits(f) | bits);
}

// 700 for bold and 400 for normal, or the weight read while it agrees.
std::uint16_t Weight(const TXFont& f) {
  const std::uint16_t read = f.FileWeight();
  if (f.Style().Has(TXFontStyle::xfsBold)) return read >= 700 ? read : 700;
  return read != 0 && read < 700 ? read : 400;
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
    d.U16(FileOptionBits(f));
    d.U16(f.ColorWord());
    d.U16(Weight(f));
    d.U16(static_cast<std::uint16_t>(f.SubSuperScript()));
    d.U8(kUnderline[std::min<std::size_t>(static_cast<std::size_t>(f.Underline()), 4)]);
    d.U8(f.Family());
    d.U8(f.Charset());
    d.U8(0);
    if (version == TExcelVersion::xvExcel97) {
      const auto name = Cut(f.Name());
      d.U8(static_cast<std::uint8_t>(name.size()));
      d.U8(1);
      d.Wide(name);
    } else {
      const std::string name = EightBit(f.Name());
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
      const auto text = Cut(f.Value());
      d.U16(static_cast<std::uint16_t>(f.Id()));
      d.U16(static_cast<std::uint16_t>(text.size()));
      d.U8(1);
      d.Wide(text);
    } else {
      const std::string text = EightBit(p == 0 && f.Value().empty() ? u"General" : f.Value());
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
    const auto n = Cut(name);
    d.U8(static_cast<std::uint8_t>(n.size()));
    d.U8(1);
    d.Wide(n);
  } else {
    const std::string n = EightBit(name);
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

void WritePageBreaks(TXLSStream& stream, TExcelVersion version, const TPrintSettings& print) {
  const bool biff8 = version == TExcelVersion::xvExcel97;
  const std::size_t each = biff8 ? 6 : 2;
  const std::size_t room = (MaxRecordSize(version) - 2) / each;
  const auto write = [&](std::uint16_t id, const auto& breaks) {
    if (breaks.Empty()) return;
    const std::size_t n = std::min(breaks.Count(), room);
    Data d;
    d.U16(static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
      const auto fields = breaks.GetItem(i).RecordFields();
      d.U16(fields[0]);
      if (biff8) {
        d.U16(fields[1]);
        d.U16(fields[2]);
      }
    }
    d.WriteTo(stream, id);
  };
  write(Id(RecordId::HorizontalPageBreaks), print.HorizPagebreaks());
  write(Id(RecordId::VerticalPageBreaks), print.VertPagebreaks());
}

void WritePageHeader(TXLSStream& stream, TExcelVersion version, std::u16string_view text) {
  WriteHeaderFooter(stream, version, Id(RecordId::Header), text, false);
}

void WritePageFooter(TXLSStream& stream, TExcelVersion version, std::u16string_view text) {
  WriteHeaderFooter(stream, version, Id(RecordId::Footer), text, true);
}

void WriteMargins(TXLSStream& stream, const TPrintSettings& print) {
  const std::pair<std::uint16_t, double> margins[] = {
      {Id(RecordId::LeftMargin), print.MarginLeft},
      {Id(RecordId::RightMargin), print.MarginRight},
      {Id(RecordId::TopMargin), print.MarginTop},
      {Id(RecordId::BottomMargin), print.MarginBottom}};
  for (const auto& [id, value] : margins) {
    if (!(value >= 0)) continue;
    Data d;
    d.F64(value);
    d.WriteTo(stream, id);
  }
}

void WriteSelection(TXLSStream& stream, std::uint8_t pane, std::uint16_t row, std::uint16_t col) {
  Data d;
  d.U8(pane);
  d.U16(row);
  d.U16(col);
  d.U16(0);
  d.U16(1);
  d.U16(row);
  d.U16(row);
  d.U8(static_cast<std::uint8_t>(col));
  d.U8(static_cast<std::uint8_t>(col));
  d.WriteTo(stream, Id(RecordId::Selection));
}

void WritePane(TXLSStream& stream, const TPane& pane) {
  const std::int32_t x = pane.SplitColX, y = pane.SplitRowY;
  if (pane.PaneType == TPaneType::ptNone || (x <= 0 && y <= 0)) return;
  const auto word = [](std::int32_t v) {
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(v, 0, 0xFFFF));
  };
  const std::uint16_t t = word(pane.TopRow), l = word(pane.LeftCol);
  const std::uint8_t active = x > 0 && y > 0 ? 0 : (x > 0 ? 1 : 2);
  Data d;
  d.U16(word(x));
  d.U16(word(y));
  d.U16(t);
  d.U16(l);
  d.U16(active);
  d.WriteTo(stream, Id(RecordId::Pane));

  const TBaseRecordStorage& kept = pane.Selections();
  const std::size_t wanted = x > 0 && y > 0 ? 4 : 2;
  if (kept.Count() == wanted) {
    kept.WriteAll(stream);
    return;
  }
  if (x > 0 && y > 0) {
    WriteSelection(stream, 3, 0, 0);
    WriteSelection(stream, 2, t, 0);
    WriteSelection(stream, 1, 0, l);
    WriteSelection(stream, 0, t, l);
  } else if (x > 0) {
    WriteSelection(stream, 3, t, 0);
    WriteSelection(stream, 1, 0, l);
  } else {
    WriteSelection(stream, 3, 0, 0);
    WriteSelection(stream, 2, t, 0);
  }
}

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
    const std::string name = EightBit(book.UserName, size - 1);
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
