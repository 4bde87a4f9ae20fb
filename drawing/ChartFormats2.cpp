/*
 * Gives typed access to the formatting held in chart records: text, line, area and marker formats,
 * and data points. The objects keep no copy of the values; each getter decodes bytes at a fixed
 * offset of the attached record, and each setter changes those bytes in place. Attach must come
 * first, and an object without its record raises "Property has no data.". The ChartU and SetChartU
 * helpers and their double versions check the length before touching the data, so a short record
 * raises an exception.
 */
#include "drawing/ChartFormats2.h"

#include <cstring>
#include <string>

#include "biff/LittleEndian.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

// A record read from a file may be shorter than its published layout.
void CheckField(const TChartRecord& rec, std::size_t offset, std::size_t width) {
  // Testing the width first keeps the unsigned subtraction from wrapping. In a 12-byte record, a
  // 2-byte field at offset 10 passes and one at 11 raises.
  if (rec.Data().size() < width || offset > rec.Data().size() - width) {
    char id[8];
    std::snprintf(id, sizeof id, "%.4X", rec.Id());
    throw Exception(std::string("Chart record ") + id + " too short");
  }
}

void SetBit(TChartRecord& rec, std::size_t offset, std::uint16_t bit, bool on) {
  const std::uint16_t w = ChartU16(rec, offset);
  SetChartU16(rec, offset, on ? static_cast<std::uint16_t>(w | bit)
                              : static_cast<std::uint16_t>(w & ~bit));
}

// A colour index and the 4-byte colour beside it.
void SetColor(TChartRecord& rec, std::size_t indexAt, std::size_t rgbAt, TExcelColor color) {
  // Checked ahead of the index write, so a record too short for the colour is refused before its
  // index changes.
  CheckField(rec, rgbAt, 4);
  SetChartU16(rec, indexAt, static_cast<std::uint16_t>(color));
  SetChartU32(rec, rgbAt, ColorIndexToRGB(color));
}

}  // namespace

void ThrowNoData() { throw Exception("Property has no data."); }

std::uint8_t ChartU8(const TChartRecord& rec, std::size_t offset) {
  CheckField(rec, offset, 1);
  return rec.Data()[offset];
}
std::uint16_t ChartU16(const TChartRecord& rec, std::size_t offset) {
  CheckField(rec, offset, 2);
  return Le16(rec.Data().data() + offset);
}
std::uint32_t ChartU32(const TChartRecord& rec, std::size_t offset) {
  CheckField(rec, offset, 4);
  return Le32(rec.Data().data() + offset);
}
double ChartF64(const TChartRecord& rec, std::size_t offset) {
  CheckField(rec, offset, 8);
  double v;
  // Copied, since the offset need not be aligned for a double.
  std::memcpy(&v, rec.Data().data() + offset, 8);
  return v;
}
void SetChartU8(TChartRecord& rec, std::size_t offset, std::uint8_t v) {
  CheckField(rec, offset, 1);
  rec.Data()[offset] = v;
}
void SetChartU16(TChartRecord& rec, std::size_t offset, std::uint16_t v) {
  CheckField(rec, offset, 2);
  PutLe16(rec.Data().data() + offset, v);
}
void SetChartU32(TChartRecord& rec, std::size_t offset, std::uint32_t v) {
  CheckField(rec, offset, 4);
  PutLe32(rec.Data().data() + offset, v);
}
void SetChartF64(TChartRecord& rec, std::size_t offset, double v) {
  CheckField(rec, offset, 8);
  std::memcpy(rec.Data().data() + offset, &v, 8);
}

TChartRecord& TRecordObject::CheckData() const {
  if (record_ == nullptr) ThrowNoData();
  return *record_;
}

TChartRecord& TRecordObject::GetChild(std::size_t n) const {
  TChartRecord& rec = CheckData();
  // n counts from 0, so n equal to Count already raises.
  if (rec.Count() <= n) ThrowNoData();
  return rec.GetRecord(n);
}

// --- Texts ---------------------------------------------------------------------

void TChartText::Attach(TChartRecord* record) {
  TRecordObject::Attach(record);
  // Cleared before the search, so attaching a record without FONTX does not keep the previous
  // record's font. With several FONTX children the last one counts.
  font_ = nullptr;
  if (record == nullptr) return;
  for (std::size_t i = 0; i < record->Count(); ++i) {
    if (record->GetRecord(i).Id() == xls::Id(ChartRecordId::FontX))
      font_ = record->GetRecord(i).Font();
  }
}

TExcelColor TChartText::Color() const { return ValidColorIndex(ChartU16(CheckData(), 26)); }

void TChartText::SetColor(TExcelColor color) {
  TChartRecord& rec = CheckData();
  SetChartU16(rec, 26, static_cast<std::uint16_t>(color));
  // Clears bits 0 and 5 of the flags and keeps the rest: the 0x00B1 of the default TEXT rows
  // becomes 0x0090.
  SetChartU16(rec, 24, static_cast<std::uint16_t>(ChartU16(rec, 24) & ~0x21u));
}

// --- Formats -------------------------------------------------------------------

TExcelColor TLineFormat::LineColor() const { return ValidColorIndex(ChartU16(CheckData(), 10)); }
void TLineFormat::SetLineColor(TExcelColor color) { SetColor(CheckData(), 10, 0, color); }
TChartLineStyle TLineFormat::LineStyle() const {
  // Reads the low byte alone, while the setter writes the whole 16-bit field and so zeroes the
  // high byte.
  return static_cast<TChartLineStyle>(ChartU8(CheckData(), 4));
}
void TLineFormat::SetLineStyle(TChartLineStyle style) {
  SetChartU16(CheckData(), 4, static_cast<std::uint16_t>(style));
}
bool TLineFormat::Automatic() const { return (ChartU16(CheckData(), 8) & 1) != 0; }
// Touches bit 0 alone: the default flags 9 become 8 when switched off.
void TLineFormat::SetAutomatic(bool on) { SetBit(CheckData(), 8, 1, on); }
// Writes all 12 bytes of the record, giving the same bytes as the LINEFORMAT row of the default
// group data point.
void TLineFormat::SetDefaults() {
  TChartRecord& rec = CheckData();
  SetChartU32(rec, 0, 0);
  SetChartU16(rec, 4, 0);
  SetChartU16(rec, 6, 0xFFFF);
  SetChartU16(rec, 8, 9);
  SetChartU16(rec, 10, 77);
}

TExcelColor TAreaFormat::ForegroundColor() const {
  return ValidColorIndex(ChartU16(CheckData(), 12));
}
void TAreaFormat::SetForegroundColor(TExcelColor color) { SetColor(CheckData(), 12, 0, color); }
TExcelColor TAreaFormat::BackgroundColor() const {
  return ValidColorIndex(ChartU16(CheckData(), 14));
}
void TAreaFormat::SetBackgroundColor(TExcelColor color) { SetColor(CheckData(), 14, 4, color); }
TExcelFillPattern TAreaFormat::Pattern() const {
  return static_cast<TExcelFillPattern>(ChartU8(CheckData(), 8));
}
void TAreaFormat::SetPattern(TExcelFillPattern pattern) {
  SetChartU16(CheckData(), 8, static_cast<std::uint16_t>(pattern));
}
bool TAreaFormat::Automatic() const { return (ChartU16(CheckData(), 10) & 1) != 0; }
void TAreaFormat::SetAutomatic(bool on) { SetBit(CheckData(), 10, 1, on); }
bool TAreaFormat::SwapColorWhenNeg() const { return (ChartU16(CheckData(), 10) & 2) != 0; }
// Shares its flags word with Automatic, which uses bit 0; SetBit reads the word first so that
// neither setter disturbs the other's bit.
void TAreaFormat::SetSwapColorWhenNeg(bool on) { SetBit(CheckData(), 10, 2, on); }
// Overwrites the first 16 bytes, whatever they held. The flags value 1 turns Automatic on and
// SwapColorWhenNeg off.
void TAreaFormat::SetDefaults() {
  TChartRecord& rec = CheckData();
  SetChartU32(rec, 0, 0x00FFFFFF);
  SetChartU32(rec, 4, 0);
  SetChartU16(rec, 8, 1);
  SetChartU16(rec, 10, 1);
  SetChartU16(rec, 12, 78);
  SetChartU16(rec, 14, 78);
}

TExcelColor TMarkerFormat::ForegroundColor() const {
  return ValidColorIndex(ChartU16(CheckData(), 12));
}
void TMarkerFormat::SetForegroundColor(TExcelColor color) { SetColor(CheckData(), 12, 0, color); }
TExcelColor TMarkerFormat::BackgroundColor() const {
  return ValidColorIndex(ChartU16(CheckData(), 14));
}
void TMarkerFormat::SetBackgroundColor(TExcelColor color) { SetColor(CheckData(), 14, 4, color); }
TChartMarkerStyle TMarkerFormat::MarkerStyle() const {
  return static_cast<TChartMarkerStyle>(ChartU8(CheckData(), 8));
}
void TMarkerFormat::SetMarkerStyle(TChartMarkerStyle style) {
  TChartRecord& rec = CheckData();
  SetChartU16(rec, 8, static_cast<std::uint16_t>(style));
  // Zeroes the whole flags word, so choosing a style also ends Automatic. To have both, call
  // SetAutomatic(true) after this.
  SetChartU16(rec, 10, 0);
}
bool TMarkerFormat::Automatic() const { return (ChartU16(CheckData(), 10) & 1) != 0; }
void TMarkerFormat::SetAutomatic(bool on) { SetBit(CheckData(), 10, 1, on); }
// The field ends at byte 20, so a record that is long enough for the colours and flags can still
// raise here.
std::uint32_t TMarkerFormat::Size() const { return ChartU32(CheckData(), 16); }
void TMarkerFormat::SetSize(std::uint32_t size) { SetChartU32(CheckData(), 16, size); }

// --- Data points ---------------------------------------------------------------

void TDataPoint::Attach(TChartRecord* dataFormat) {
  // Everything is detached before the checks, so a null or childless DATAFORMAT leaves this data
  // point empty, not tied to the old records.
  record_ = pie_ = label_ = nullptr;
  line_.Attach(nullptr);
  area_.Attach(nullptr);
  marker_.Attach(nullptr);
  if (dataFormat == nullptr) return;
  if (dataFormat->Count() == 0) throw Exception("DATAFORMAT has no child records");
  record_ = dataFormat;
  // Looks at direct children only. A format that is absent stays detached and raises when used, a
  // repeated one is taken from its last record, and other ids are skipped.
  for (std::size_t i = 0; i < dataFormat->Count(); ++i) {
    TChartRecord& c = dataFormat->GetRecord(i);
    switch (c.Id()) {
      case xls::Id(ChartId::LineFormat):
        line_.Attach(&c);
        break;
      case xls::Id(ChartId::MarkerFormat):
        marker_.Attach(&c);
        break;
      case xls::Id(ChartId::AreaFormat):
        area_.Attach(&c);
        break;
      case xls::Id(ChartId::PieFormat):
        pie_ = &c;
        break;
      case xls::Id(ChartId::AttachedLabel):
        label_ = &c;
        break;
      default:
        break;
    }
  }
}

TChartRecord& TDataPoint::CheckData() const {
  if (record_ == nullptr) ThrowNoData();
  return *record_;
}

int TDataPoint::PointIndex() const { return ChartU16(CheckData(), 0); }

void TDataPoint::SetPointIndex(int index) {
  TChartRecord& rec = CheckData();
  // The index is stored in 16 bits, so a larger one would be cut: 65,536 would become 0. 65,535 is
  // accepted and is what the default series' DATAFORMAT row holds.
  if (index < 0 || index > 0xFFFF) throw Exception("Point index out of range.");
  SetChartU16(rec, 0, static_cast<std::uint16_t>(index));
}

int TDataPoint::PieSliceDist() const {
  CheckData();
  if (pie_ == nullptr) ThrowNoData();
  // Returned as stored; the 0 to 100 limit applies only when setting, so a record read from a file
  // can give more.
  return ChartU16(*pie_, 0);
}

void TDataPoint::SetPieSliceDist(int dist) {
  CheckData();
  // The PIEFORMAT must already exist among the children, as no setter here adds one.
  if (pie_ == nullptr) ThrowNoData();
  if (dist < 0 || dist > 100) throw Exception("Value out of range");
  SetChartU16(*pie_, 0, static_cast<std::uint16_t>(dist));
}

TChartDataLabels TDataPoint::DataLablel() const {
  CheckData();
  if (label_ == nullptr) ThrowNoData();
  // Only the low five bits are labels: a stored 0x23 reads as 0x03.
  return TChartDataLabels::FromBits(ChartU8(*label_, 0) & 0x1Fu);
}

void TDataPoint::SetDataLablel(TChartDataLabels labels) {
  CheckData();
  if (label_ == nullptr) ThrowNoData();
  // Replaces the whole 16-bit field, so bits above the five label bits are cleared even if the
  // record had them set.
  SetChartU16(*label_, 0, static_cast<std::uint16_t>(labels.Bits() & 0x1Fu));
}

}  // namespace xls
