/*
 * Gives typed access to the records of a chart series and of a chart text: names and formulas,
 * data points, bar geometry and label parts. Attach scans a record's children once and remembers
 * where the interesting ones are; the getters and setters then work on the tree directly through
 * those positions and pointers. They therefore hold only while the children stay in place, and
 * methods here that add or remove children correct them. Formulas pass through the handler given
 * to the series, which must be present to decode or encode one.
 */
#include "drawing/ChartSeries2.h"

#include <array>
#include <vector>

#include "biff/LittleEndian.h"
#include "drawing/DrawingObjects2.h"
#include "formula/FormulaHandler2.h"
#include "workbook/Exception.h"

namespace xls {

namespace {

// Offset of the formula tokens in an AI record; the 16-bit size of the tokens stands just before
// them, at byte 6.
constexpr std::size_t kAiTokens = 8;
constexpr std::size_t kMaxSeriesName = 255;

// The 3DDATAFORMAT word of each geometry, in the enumeration's order.
constexpr std::array<std::uint16_t, 6> kGeometryWords = {0x0000, 0x0001, 0x0100,
                                                         0x0200, 0x0101, 0x0201};

[[noreturn]] void ThrowNoAi() { throw Exception("Property has no data"); }

}  // namespace

void TChartSerie::Attach(TChartRecord* series) {
  series_ = series;
  // AI records are remembered by position, -1 for an absent one, so an insertion among the series'
  // children has to shift them.
  name_ = values_ = category_ = values2_ = -1;
  dataFormat3D_ = nullptr;
  defDataPoint_.Attach(nullptr);
  dataPoints_.Clear();
  if (series == nullptr) return;
  for (std::size_t i = 0; i < series->Count(); ++i) {
    TChartRecord& c = series->GetRecord(i);
    const int at = static_cast<int>(i);
    if (c.Id() == xls::Id(ChartId::Ai)) {
      if (c.Data().empty()) continue;
      // Byte 0 tells what the AI record describes. If two records share a value, the later one is
      // used; other values are ignored.
      switch (c.Data()[0]) {
        case 0:
          name_ = at;
          break;
        case 1:
          values_ = at;
          break;
        case 2:
          category_ = at;
          break;
        case 3:
          values2_ = at;
          break;
        default:
          break;
      }
    } else if (c.Id() == xls::Id(ChartId::DataFormat)) {
      // 0xFFFF in the first word marks the format that applies to the whole series; another number
      // makes it the format of a single point.
      if (ChartU16(c, 0) == 0xFFFF) {
        defDataPoint_.Attach(&c);
        if (c.GetRecord(0).Id() == xls::Id(ChartId::DataFormat3D)) dataFormat3D_ = &c.GetRecord(0);
      } else {
        dataPoints_.Add().Attach(&c);
      }
    }
  }
}

TChartRecord& TChartSerie::CheckData() const {
  if (series_ == nullptr) ThrowNoData();
  return *series_;
}

// Tells two failures apart: a view not bound to a series raises in CheckData, a bound series that
// lacks this AI record raises here.
TChartRecord& TChartSerie::Ai(int position) const {
  TChartRecord& series = CheckData();
  if (position < 0) ThrowNoAi();
  return series.GetRecord(static_cast<std::size_t>(position));
}

std::u16string TChartSerie::GetFormula(int position) const {
  const TChartRecord& ai = Ai(position);
  const std::uint16_t size = ChartU16(ai, 6);
  if (size == 0) return {};
  // Reading the size at byte 6 has already raised for a record under 8 bytes, so the subtraction
  // can not wrap around.
  if (ai.Data().size() - kAiTokens < size) throw Exception("Formula of a chart AI record is cut");
  if (handler_ == nullptr) throw Exception("[int] Chart series without a formula handler");
  const std::span<const std::uint8_t> tokens(ai.Data().data() + kAiTokens,
                                             ai.Data().size() - kAiTokens);
  return handler_->DecodeFormula(tokens, size);
}

void TChartSerie::SetFormula(int position, std::u16string_view text) {
  TChartRecord& ai = Ai(position);
  if (ai.Data().size() < kAiTokens) ChartU16(ai, 6);  // raises "too short"
  if (handler_ == nullptr) throw Exception("[int] Chart series without a formula handler");
  std::vector<std::uint8_t> buffer(8224);
  // Encoding comes before the record is touched, so text that makes the handler throw leaves the
  // old formula in place.
  const std::size_t n = handler_->EncodeFormula(text, buffer);
  // Resizes to the 8 leading bytes plus the new tokens: a record of 15 bytes given 11 bytes of
  // tokens grows by 19 - 15 = 4.
  ai.GrowData(static_cast<int>(kAiTokens + n) - static_cast<int>(ai.Data().size()));
  std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n),
            ai.Data().begin() + kAiTokens);
  SetChartU16(ai, 6, static_cast<std::uint16_t>(n));
  SetChartU8(ai, 1, n > 0 ? 2 : 1);
}

std::u16string TChartSerie::SerieName() const {
  const TChartRecord& ai = Ai(name_);
  // Byte 1 of 1 means literal text, held in a SERIESTEXT directly after the AI record. It is
  // returned in quotes, which is how SetSerieName tells it from a formula; a formula comes back
  // without that wrapping.
  if (ChartU8(ai, 1) != 1) return GetFormula(name_);
  const std::size_t next = static_cast<std::size_t>(name_) + 1;
  if (next >= series_->Count() || series_->GetRecord(next).Id() != xls::Id(ChartId::SeriesText))
    return {};
  const TChartRecord& st = series_->GetRecord(next);
  const std::size_t count = ChartU8(st, 2);
  if (count == 0) return {};
  const bool wide = (ChartU8(st, 3) & 1) != 0;
  // The count is in characters: 3 characters take 6 bytes when wide and 3 otherwise, after the 4
  // leading bytes.
  const std::size_t bytes = wide ? 2 * count : count;
  if (st.Data().size() - 4 < bytes) throw Exception("SERIESTEXT record is cut");
  std::u16string name = u"\"";
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = st.Data().data() + 4 + (wide ? 2 * i : i);
    name.push_back(wide ? static_cast<char16_t>(Le16(p)) : static_cast<char16_t>(*p));
  }
  name.push_back(u'"');
  return name;
}

void TChartSerie::SetSerieName(std::u16string_view value) {
  TChartRecord& ai = Ai(name_);
  if (value.empty() || value.front() != u'"') {
    SetFormula(name_, value);
    return;
  }
  // The closing quote is optional. A lone quote gives an empty text, which SerieName then reads
  // back as an empty string without quotes.
  std::u16string_view text = value.substr(1);
  if (!text.empty() && text.back() == u'"') text.remove_suffix(1);
  // The count is one byte.
  if (text.size() > kMaxSeriesName) throw Exception("Series name longer than 255 characters");
  const std::size_t next = static_cast<std::size_t>(name_) + 1;
  TChartRecord* st = nullptr;
  if (next < series_->Count() && series_->GetRecord(next).Id() == xls::Id(ChartId::SeriesText)) {
    st = &series_->GetRecord(next);
  } else {
    st = &series_->InsertRecord(static_cast<int>(next), xls::Id(ChartId::SeriesText), 3);
    // The new record moves what follows it by one: with the name at 0 and the values at 1, the
    // SERIESTEXT takes 1 and the values go to 2. Absent entries stay -1, because name_ is at least
    // 0 here.
    for (int* p : {&values_, &category_, &values2_})
      if (*p > name_) ++*p;
  }
  // The text is stored wide whatever the old record used, so "Sales" takes 4 + 2 * 5 = 14 bytes.
  st->GrowData(static_cast<int>(4 + 2 * text.size()) - static_cast<int>(st->Data().size()));
  PutLe16(st->Data().data(), 0);
  st->Data()[2] = static_cast<std::uint8_t>(text.size());
  st->Data()[3] = 1;
  for (std::size_t i = 0; i < text.size(); ++i)
    PutLe16(st->Data().data() + 4 + 2 * i, static_cast<std::uint16_t>(text[i]));
  SetChartU8(ai, 1, 1);
}

bool TChartSerie::HasDefDataPoint() const {
  CheckData();
  // The series' DATAFORMAT may be there just to hold the 3DDATAFORMAT, so its presence alone is
  // not enough; at least three children are required.
  return defDataPoint_.HasData() && defDataPoint_.Record()->Count() >= 3;
}

void TChartSerie::SetHasDefDataPoint(bool on) {
  // Without a DATAFORMAT for the whole series the request is silently ignored.
  if (on == HasDefDataPoint() || !defDataPoint_.HasData()) return;
  TChartRecord& df = *defDataPoint_.Record();
  // Unbound while the children change, so that the view holds no pointer to a freed record; it is
  // bound again below.
  defDataPoint_.Attach(nullptr);
  if (on) {
    const std::size_t before = df.Count();
    df.AddDefaultRecords(3);
    // The set brings a 3DDATAFORMAT of its own: one is enough.
    for (std::size_t i = before; i < df.Count(); ++i) {
      // With a 3DDATAFORMAT already at 0, the set's copy lies at a higher i and is deleted. If
      // there was none before, the first match is i itself and the copy stays.
      if (df.GetRecord(i).Id() == xls::Id(ChartId::DataFormat3D) &&
          df.IndexOfRecId(xls::Id(ChartId::DataFormat3D)) < static_cast<int>(i)) {
        df.DeleteRecord(i);
        break;
      }
    }
  } else {
    // Runs backwards so that a deletion does not shift children still to be visited. The
    // 3DDATAFORMAT stays because it carries the geometry, which is independent of the default data
    // point.
    for (std::size_t i = df.Count(); i-- > 0;)
      if (df.GetRecord(i).Id() != xls::Id(ChartId::DataFormat3D)) df.DeleteRecord(i);
  }
  if (df.Count() > 0) defDataPoint_.Attach(&df);
  dataFormat3D_ = df.Count() > 0 && df.GetRecord(0).Id() == xls::Id(ChartId::DataFormat3D)
                      ? &df.GetRecord(0)
                      : nullptr;
}

TSerieItemGeomtery TChartSerie::Geomtery() const {
  CheckData();
  if (dataFormat3D_ == nullptr) return TSerieItemGeomtery::sigDefault;
  const std::uint16_t word = ChartU16(*dataFormat3D_, 0);
  // The row number is the enumeration value, so the word 0x0101 gives 4. A word not in the table
  // reads as sigDefault.
  for (std::size_t i = 0; i < kGeometryWords.size(); ++i)
    if (kGeometryWords[i] == word) return static_cast<TSerieItemGeomtery>(i);
  return TSerieItemGeomtery::sigDefault;
}

void TChartSerie::SetGeomtery(TSerieItemGeomtery value) {
  CheckData();
  // The low seven bits choose the row: 5 writes 0x0201, while 6 and above leave the record
  // unchanged, as does a series without a 3DDATAFORMAT.
  const std::size_t row = static_cast<std::size_t>(value) & 0x7F;
  if (dataFormat3D_ == nullptr || row >= kGeometryWords.size()) return;
  SetChartU16(*dataFormat3D_, 0, kGeometryWords[row]);
}

TChartSerie& TChartSeries::GetItem(std::size_t index) const {
  if (index >= items_.size()) ThrowItemIndex(index);
  return *items_[index];
}

TChartSerie& TChartSeries::Add() {
  // The new item shares the collection's formula handler and is not bound to a record until its
  // Attach is called. References to earlier items survive, as the list holds pointers.
  items_.push_back(std::make_unique<TChartSerie>(handler_));
  return *items_.back();
}

void TChartLabel::Attach(TChartRecord* text) {
  text_ = text;
  // Cleared first, so a part the new text lacks reads as null instead of pointing into the
  // previous one. Where a child id occurs twice, the last one is kept.
  seriesText_ = objectLink_ = pos_ = ai_ = nullptr;
  if (text == nullptr) return;
  for (std::size_t i = 0; i < text->Count(); ++i) {
    TChartRecord& c = text->GetRecord(i);
    switch (c.Id()) {
      case xls::Id(ChartId::SeriesText):
        seriesText_ = &c;
        break;
      case xls::Id(ChartId::ObjectLink):
        objectLink_ = &c;
        break;
      case xls::Id(ChartId::Pos):
        pos_ = &c;
        break;
      case xls::Id(ChartId::Ai):
        ai_ = &c;
        break;
      default:
        break;
    }
  }
}

TChartLabel& TChartLabels::GetItem(std::size_t index) const {
  if (index >= items_.size()) ThrowItemIndex(index);
  return *items_[index];
}

}  // namespace xls
