/*
 * Holds a sheet's page setup and moves it between records and memory. Paper, scaling, page number,
 * copies, resolution and options are views on the sheet's stored records, changed in place, while
 * page margins, header and footer texts and breaks are members that the Write functions turn into
 * records. Each Read function gets the settings to fill through TakeSheetRecord. Defaults can be
 * written only once the SETUP record exists, so the constructor may leave that to a later Clear.
 */
#include "workbook/PrintSettings2.h"

#include <algorithm>
#include <string>
#include <utility>

#include "biff/ByteReader.h"
#include "biff/RecordData.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/RecordText.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/StoredFields.h"

namespace xls {

namespace {

constexpr double kCmPerInch = 2.54;

// SETUP field offsets.
constexpr std::size_t kPaperAt = 0;
constexpr std::size_t kScaleAt = 2;
constexpr std::size_t kStartPageAt = 4;
constexpr std::size_t kOptionsAt = 10;
constexpr std::size_t kResolutionAt = 12;
constexpr std::size_t kHeaderMarginAt = 16;
constexpr std::size_t kFooterMarginAt = 24;
constexpr std::size_t kCopiesAt = 32;

// The SETUP flag that makes the first page number count: without it readers
// number pages on from the previous sheet and ignore the field.
constexpr std::uint16_t kUsePageFlag = 0x0080;

// Only options kept as SETUP flags belong here. The other four have records of their own, so
// SetupFlags passes over them and GetOptions adds them separately.
constexpr std::array<std::pair<TPrintSetupOption, std::uint16_t>, 5> kSetupBits{{
    {TPrintSetupOption::psoLeftToRight, 0x0001},
    {TPrintSetupOption::psoPortrait, 0x0002},
    {TPrintSetupOption::psoNoColor, 0x0008},
    {TPrintSetupOption::psoDraftQuality, 0x0010},
    {TPrintSetupOption::psoNotes, 0x0020},
}};

// A break field as the record holds it. A value that does not fit is refused:
// clamped, breaks past the sheet's end would pile up on its last row.
std::uint16_t Field(std::int64_t value, std::int64_t shown, const char* what) {
  // The message names the caller's number, not the stored one: a Row of 65535 would be stored as
  // 65536, and the error says row 65535.
  if (value < 0 || value > 0xFFFF) {
    throw Exception(std::string("Page break ") + what + " " + std::to_string(shown) +
                    " out of range");
  }
  return static_cast<std::uint16_t>(value);
}

}  // namespace

// Portrait with notes gives 0x0002 | 0x0020 = 0x0022; SetupOptionsOf turns that back into the same
// two and ignores bits missing from the table.
std::uint16_t SetupFlags(TPrintSetupOptions options) {
  std::uint16_t flags = 0;
  for (const auto& [option, bit] : kSetupBits) {
    if (options.Has(option)) flags |= bit;
  }
  return flags;
}

TPrintSetupOptions SetupOptionsOf(std::uint16_t flags) {
  TPrintSetupOptions options;
  for (const auto& [option, bit] : kSetupBits) {
    if (flags & bit) options.Include(option);
  }
  return options;
}

// ---------------------------------------------------------------------------
// Page breaks. Only the break position is stored less 1: the record's row or
// column is the first one after the break. The span is taken as it stands so
// that a new break and a break read from a file mean the same thing.

std::array<std::uint16_t, 3> THorizPagebreak::RecordFields() const {
  // Row 9 is written as 10. Widening to 64 bits before adding 1 keeps the largest Row from
  // overflowing, so Field can refuse it.
  return {Field(std::int64_t{Row} + 1, Row, "row"), Field(Col1, Col1, "first column"),
          Field(Col2, Col2, "last column")};
}

void THorizPagebreak::SetFromRecord(std::uint16_t row, std::uint16_t col1, std::uint16_t col2) {
  // A stored row 0 becomes -1, which RecordFields turns into 0 again, so reading and writing keeps
  // the value.
  Row = std::int32_t{row} - 1;
  Col1 = col1;
  Col2 = col2;
}

std::array<std::uint16_t, 3> TVertPagebreak::RecordFields() const {
  return {Field(std::int64_t{Col} + 1, Col, "column"), Field(Row1, Row1, "first row"),
          Field(Row2, Row2, "last row")};
}

void TVertPagebreak::SetFromRecord(std::uint16_t col, std::uint16_t row1, std::uint16_t row2) {
  Col = std::int32_t{col} - 1;
  Row1 = row1;
  Row2 = row2;
}

void CheckPagebreakCount(std::size_t count, std::size_t entrySize, std::size_t bytesLeft) {
  // The division rounds down, so a partial entry does not count: 17 bytes hold two 6-byte entries
  // and a count of 3 raises. Spare bytes are accepted. ReadRecord calls this before adding a
  // break, so a refused record leaves its collection as it was.
  if (count > bytesLeft / entrySize) {
    throw Exception("Page break record holds " + std::to_string(bytesLeft) +
                    " bytes of entries, too few for " + std::to_string(count) + " breaks");
  }
}

std::uint16_t PagebreakCount(std::size_t count, bool biff8) {
  // The 2 taken off is the count field at the start of the body. If the limit were 100 bytes, 98 /
  // 6 = 16 breaks would fit in BIFF8 and 98 / 2 = 49 before.
  const std::size_t room =
      (MaxRecordSize(biff8 ? TExcelVersion::xvExcel97 : TExcelVersion::xvExcel50) - 2) /
      (biff8 ? 6 : 2);
  if (count > room) throw Exception("Too many page breaks: " + std::to_string(count));
  return static_cast<std::uint16_t>(count);
}

// ---------------------------------------------------------------------------
// TPrintSettings

TPrintSettings::TPrintSettings(TRecordStorageSheet& records) : records_(records) {
  if (records_.Slot(Id(RecordId::Setup)) != nullptr) Clear();
}

void TPrintSettings::Clear() {
  // Stored directly, since SetStartingPage would also set kUsePageFlag and put the number in
  // force.
  SetSetupWord(kStartPageAt, 1);
  // SetOptions keeps kUsePageFlag from the old word, so the word is zeroed first; otherwise the
  // flag of an earlier SetStartingPage would outlive the reset. The word ends as 0x0002.
  SetSetupWord(kOptionsAt, 0);
  SetOptions({TPrintSetupOption::psoPortrait});
  MarginLeft = MarginRight = MarginTop = MarginBottom = -1.0;
  horiz_.Clear();
  vert_.Clear();
}

double TPrintSettings::GetMarginLeftCm() const { return MarginLeft * kCmPerInch; }
// Inches are what is stored: 5.08 cm becomes 2.0. A negative value stays negative and so still
// means not set.
void TPrintSettings::SetMarginLeftCm(double cm) { MarginLeft = cm / kCmPerInch; }
double TPrintSettings::GetMarginRightCm() const { return MarginRight * kCmPerInch; }
void TPrintSettings::SetMarginRightCm(double cm) { MarginRight = cm / kCmPerInch; }
double TPrintSettings::GetMarginTopCm() const { return MarginTop * kCmPerInch; }
void TPrintSettings::SetMarginTopCm(double cm) { MarginTop = cm / kCmPerInch; }
double TPrintSettings::GetMarginBottomCm() const { return MarginBottom * kCmPerInch; }
void TPrintSettings::SetMarginBottomCm(double cm) { MarginBottom = cm / kCmPerInch; }

std::uint16_t TPrintSettings::SetupWord(std::size_t offset) const {
  return StoredWord(records_.Slot(Id(RecordId::Setup)), offset);
}

void TPrintSettings::SetSetupWord(std::size_t offset, std::uint16_t value) {
  StoreWord(records_.GetSetup(), offset, value);
}

TPaperSize TPrintSettings::GetPaperSize() const {
  // A paper word of 0x0109 reads as 9, psA4; the high byte is dropped because TPaperSize has only
  // 8 bits.
  return static_cast<TPaperSize>(SetupWord(kPaperAt) & 0xFF);
}

void TPrintSettings::SetPaperSize(TPaperSize size) {
  SetSetupWord(kPaperAt, static_cast<std::uint8_t>(size));
}

std::uint16_t TPrintSettings::GetScalingFactor() const { return SetupWord(kScaleAt); }
void TPrintSettings::SetScalingFactor(std::uint16_t percent) { SetSetupWord(kScaleAt, percent); }
std::uint16_t TPrintSettings::GetStartingPage() const { return SetupWord(kStartPageAt); }
void TPrintSettings::SetStartingPage(std::uint16_t page) {
  SetSetupWord(kStartPageAt, page);
  // The flag is merged into the word so the print options stay: 0x0002 becomes 0x0082.
  SetSetupWord(kOptionsAt, SetupWord(kOptionsAt) | kUsePageFlag);
}
std::uint16_t TPrintSettings::GetCopies() const { return SetupWord(kCopiesAt); }
void TPrintSettings::SetCopies(std::uint16_t copies) { SetSetupWord(kCopiesAt, copies); }

double TPrintSettings::GetHeaderMargin() const {
  return StoredDouble(records_.Slot(Id(RecordId::Setup)), kHeaderMarginAt);
}

void TPrintSettings::SetHeaderMargin(double inches) {
  StoreDouble(records_.GetSetup(), kHeaderMarginAt, inches);
}

double TPrintSettings::GetFooterMargin() const {
  return StoredDouble(records_.Slot(Id(RecordId::Setup)), kFooterMarginAt);
}

void TPrintSettings::SetFooterMargin(double inches) {
  StoreDouble(records_.GetSetup(), kFooterMarginAt, inches);
}

std::int32_t TPrintSettings::GetResolution() const { return SetupWord(kResolutionAt); }

void TPrintSettings::SetResolution(std::int32_t dpi) {
  // The cast wraps instead of clamping: 66136 is stored as 600, and -1 reads back as 65535.
  SetSetupWord(kResolutionAt, static_cast<std::uint16_t>(dpi));
}

TPrintSetupOptions TPrintSettings::GetOptions() const {
  TPrintSetupOptions options = SetupOptionsOf(SetupWord(kOptionsAt));
  if (records_.GetPrintHeaders()) options.Include(TPrintSetupOption::psoRowColHeading);
  if (records_.GetPrintGridlines()) options.Include(TPrintSetupOption::psoGridlines);
  if (records_.GetHCenter()) options.Include(TPrintSetupOption::psoHorizCenter);
  if (records_.GetVCenter()) options.Include(TPrintSetupOption::psoVertCenter);
  return options;
}

// Replaces the whole set: an option left out is switched off, so adding one means starting from
// GetOptions. With the word at 0x0082, setting psoNotes alone gives 0x0020 | 0x0080 = 0x00A0.
void TPrintSettings::SetOptions(TPrintSetupOptions options) {
  records_.SetPrintHeaders(options.Has(TPrintSetupOption::psoRowColHeading));
  records_.SetPrintGridlines(options.Has(TPrintSetupOption::psoGridlines));
  records_.SetHCenter(options.Has(TPrintSetupOption::psoHorizCenter));
  records_.SetVCenter(options.Has(TPrintSetupOption::psoVertCenter));
  // The first-page flag belongs to StartingPage, not to the options.
  SetSetupWord(kOptionsAt, SetupFlags(options) | (SetupWord(kOptionsAt) & kUsePageFlag));
}

// ---------------------------------------------------------------------------
// The records: LEFTMARGIN to BOTTOMMARGIN at IR_MARGINS, HEADER and FOOTER at
// IR_HEADERFOOTER, HORIZONTALPAGEBREAKS and VERTICALPAGEBREAKS at
// IR_PAGEBREAKS.

void ReadMargin(TXLSReader& r) {
  TPrintSettings& print = r.TakeSheetRecord(IR_MARGINS).PrintSettings();
  ByteReader body = r.Body();
  const double value = body.F64();
  switch (static_cast<RecordId>(r.Header().Id)) {
    case RecordId::LeftMargin:
      print.MarginLeft = value;
      break;
    case RecordId::RightMargin:
      print.MarginRight = value;
      break;
    case RecordId::TopMargin:
      print.MarginTop = value;
      break;
    default:
      // Any id but the three above lands here, so this handler must be called for the four margin
      // records only.
      print.MarginBottom = value;
      break;
  }
}

void WriteMargins(TXLSStream& stream, const TPrintSettings& print) {
  const std::pair<std::uint16_t, double> margins[] = {
      {Id(RecordId::LeftMargin), print.MarginLeft},
      {Id(RecordId::RightMargin), print.MarginRight},
      {Id(RecordId::TopMargin), print.MarginTop},
      {Id(RecordId::BottomMargin), print.MarginBottom}};
  for (const auto& [id, value] : margins) {
    // Written this way round, the test also skips NaN, which value < 0 would let through; a margin
    // of 0 is written.
    if (!(value >= 0)) continue;
    TRecordData d;
    d.F64(value);
    d.WriteTo(stream, id);
  }
}

namespace {

std::u16string HeaderFooterText(TXLSReader& r) {
  ByteReader body = r.Body();
  if (body.AtEnd()) return {};
  const bool biff8 = r.Version() == TExcelVersion::xvExcel97;
  // The length before the text takes two bytes in xvExcel97 and one in other versions, matching
  // WriteHeaderFooter.
  return ReadCountedText(body, biff8 ? 2 : 1, r.Version(), r.FileCodePage());
}

// Writes a record even for empty text. In xvExcel97 its body is then empty; in other versions
// countAlways chooses between an empty body and a single zero count byte.
void WriteHeaderFooter(TXLSStream& stream, TExcelVersion version, std::uint16_t id,
                       std::u16string_view text, bool countAlways) {
  TRecordData d;
  if (version == TExcelVersion::xvExcel97) {
    if (!text.empty()) {
      const auto t = CutText(text);
      d.U16(static_cast<std::uint16_t>(t.size()));
      // Marks the characters as 16-bit: the text &P gives 02 00 01 and then four bytes.
      d.U8(1);
      d.Wide(t);
    }
  } else if (!text.empty() || countAlways) {
    const std::string bytes = SystemTextUpTo(text);
    d.U8(static_cast<std::uint8_t>(bytes.size()));
    d.Bytes(bytes);
  }
  d.WriteTo(stream, id);
}

}  // namespace

void ReadPageHeader(TXLSReader& r) {
  TPrintSettings& print = r.TakeSheetRecord(IR_HEADERFOOTER).PrintSettings();
  print.Header = HeaderFooterText(r);
}

void ReadPageFooter(TXLSReader& r) {
  TPrintSettings& print = r.TakeSheetRecord(IR_HEADERFOOTER).PrintSettings();
  print.Footer = HeaderFooterText(r);
}

void WritePageHeader(TXLSStream& stream, TExcelVersion version, std::u16string_view text) {
  WriteHeaderFooter(stream, version, Id(RecordId::Header), text, false);
}

void WritePageFooter(TXLSStream& stream, TExcelVersion version, std::u16string_view text) {
  WriteHeaderFooter(stream, version, Id(RecordId::Footer), text, true);
}

void ReadHorizontalPageBreaks(TXLSReader& r) {
  const bool biff8 = r.Version() == TExcelVersion::xvExcel97;
  // ReadRecord appends, so a second record adds its breaks to those already there.
  r.TakeSheetRecord(IR_PAGEBREAKS).PrintSettings().HorizPagebreaks().ReadRecord(r.Data(), biff8);
}

void ReadVerticalPageBreaks(TXLSReader& r) {
  const bool biff8 = r.Version() == TExcelVersion::xvExcel97;
  r.TakeSheetRecord(IR_PAGEBREAKS).PrintSettings().VertPagebreaks().ReadRecord(r.Data(), biff8);
}

void WritePageBreaks(TXLSStream& stream, TExcelVersion version, const TPrintSettings& print) {
  const bool biff8 = version == TExcelVersion::xvExcel97;
  const auto write = [&](std::uint16_t id, const auto& breaks) {
    // The body is built in full before anything is written, so a break that does not fit raises
    // without leaving part of a record. Horizontal breaks may already be in the stream when a
    // vertical one raises.
    const std::vector<std::uint8_t> body = breaks.RecordData(biff8);
    // One break gives 2 + 6 = 8 bytes in BIFF8 and 2 + 2 = 4 before; an empty body means no
    // breaks, not a zero count.
    if (body.empty()) return;
    TRecordData d;
    d.Bytes(body.data(), body.size());
    d.WriteTo(stream, id);
  };
  write(Id(RecordId::HorizontalPageBreaks), print.HorizPagebreaks());
  write(Id(RecordId::VerticalPageBreaks), print.VertPagebreaks());
}

}  // namespace xls
