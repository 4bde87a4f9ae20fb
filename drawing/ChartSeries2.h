// The series of a chart and its labels, as views over the chart record tree
// (see ChartFormats2.h for what a view is).
//
// A series is bound to a SERIES record; its name, values, categories and
// second values are the AI children with ids 0 to 3, read and written as
// formula texts through the workbook's formula handler (a 3D reference such
// as "Sheet1!$A$1:$A$10"); a name stored as text reads in double quotes and
// is written as text when given in them.
//
// Errors: xls::Exception with "Property has no data" (a series without the
// AI asked for), "Property has no data." (an unbound series), "Series name
// longer than 255 characters", and the formula handler's errors, which leave
// the records unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/ChartFormats2.h"

namespace xls {

class TFormulaHandler;

enum class TSerieItemGeomtery : std::uint8_t {
  sigDefault, sigCylinder, sigPyramid, sigChoppedPyramid, sigCone, sigChoppedCone, sigLast
};

class TChartSerie {
 public:
  explicit TChartSerie(TFormulaHandler* handler) : handler_(handler) {}
  TChartSerie(const TChartSerie&) = delete;
  TChartSerie& operator=(const TChartSerie&) = delete;

  // Binds the series to a SERIES record and its AI and DATAFORMAT children.
  void Attach(TChartRecord* series);
  TChartRecord* Record() const { return series_; }

  std::u16string Values() const { return GetFormula(values_); }
  void SetValues(std::u16string_view text) { SetFormula(values_, text); }
  std::u16string Values2() const { return GetFormula(values2_); }
  void SetValues2(std::u16string_view text) { SetFormula(values2_, text); }
  std::u16string Category() const { return GetFormula(category_); }
  void SetCategory(std::u16string_view text) { SetFormula(category_, text); }
  std::u16string SerieName() const;
  // "\"text\"" stores the text (at most 255 characters); anything else is a
  // formula.
  void SetSerieName(std::u16string_view value);

  TDataPoint& DefDataPoint() { return defDataPoint_; }
  TDataPoints& DataPoints() { return dataPoints_; }
  // The default data point carries its formats (three records or more).
  bool HasDefDataPoint() const;
  // True adds the default formats to the default DATAFORMAT; false removes
  // them again, keeping its 3DDATAFORMAT. A series without a default
  // DATAFORMAT changes nothing.
  void SetHasDefDataPoint(bool on);
  TSerieItemGeomtery Geomtery() const;
  void SetGeomtery(TSerieItemGeomtery value);

 private:
  TChartRecord& CheckData() const;
  TChartRecord& Ai(int position) const;
  std::u16string GetFormula(int position) const;
  void SetFormula(int position, std::u16string_view text);

  TFormulaHandler* handler_;
  TChartRecord* series_ = nullptr;
  int name_ = -1;
  int values_ = -1;
  int category_ = -1;
  int values2_ = -1;
  TChartRecord* dataFormat3D_ = nullptr;
  TDataPoint defDataPoint_;
  TDataPoints dataPoints_;
};

class TChartSeries {
 public:
  explicit TChartSeries(TFormulaHandler* handler) : handler_(handler) {}
  TChartSeries(const TChartSeries&) = delete;
  TChartSeries& operator=(const TChartSeries&) = delete;

  std::size_t Count() const { return items_.size(); }
  // Raises "List index out of bounds (%d)".
  TChartSerie& GetItem(std::size_t index) const;
  TChartSerie& Add();
  void Clear() { items_.clear(); }

 private:
  TFormulaHandler* handler_;
  std::vector<std::unique_ptr<TChartSerie>> items_;
};

// A TEXT of the chart with the records that say where it stands and what it
// shows.
class TChartLabel {
 public:
  void Attach(TChartRecord* text);
  TChartRecord* Text() const { return text_; }
  TChartRecord* SeriesText() const { return seriesText_; }
  TChartRecord* ObjectLink() const { return objectLink_; }
  TChartRecord* Pos() const { return pos_; }
  TChartRecord* Ai() const { return ai_; }

 private:
  TChartRecord* text_ = nullptr;
  TChartRecord* seriesText_ = nullptr;
  TChartRecord* objectLink_ = nullptr;
  TChartRecord* pos_ = nullptr;
  TChartRecord* ai_ = nullptr;
};

class TChartLabels {
 public:
  std::size_t Count() const { return items_.size(); }
  TChartLabel& GetItem(std::size_t index) const;
  TChartLabel& Add() {
    items_.push_back(std::make_unique<TChartLabel>());
    return *items_.back();
  }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TChartLabel>> items_;
};

}  // namespace xls
