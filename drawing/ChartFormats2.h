// The views of a chart record tree (ChartRecords2.h): each reads and writes
// fields inside the data of the records it is bound to, at once; the tree
// stays the one stored form. A view never owns records: they belong to the
// tree, whose owner must outlive the views' use, and a view whose record is
// removed is unbound first (Attach(nullptr)).
//
// This file holds the base (TRecordObject), the texts (TChartText), the line,
// area and marker formats and the data points that hold them.
//
// Errors: xls::Exception with "Property has no data." (an unbound view, a
// data point without its PIEFORMAT or ATTACHEDLABEL), "Point index out of
// range.", "Value out of range", "DATAFORMAT has no child records", and
// "Chart record %.4X too short" for a record read from a file that lacks the
// field asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "drawing/ChartRecords2.h"
#include "workbook/BIFFRecs2.h"
#include "workbook/EnumSet.h"

namespace xls {

class TXFont;

// Chart record ids the views bind to. Values written to disk: never change.
enum class ChartId : std::uint16_t {
  Series = 0x1003,
  DataFormat = 0x1006,
  LineFormat = 0x1007,
  MarkerFormat = 0x1009,
  AreaFormat = 0x100A,
  PieFormat = 0x100B,
  AttachedLabel = 0x100C,
  SeriesText = 0x100D,
  ChartFormat = 0x1014,
  Legend = 0x1015,
  Bar = 0x1017,
  Line = 0x1018,
  Pie = 0x1019,
  Area = 0x101A,
  Scatter = 0x101B,
  ChartLine = 0x101C,
  Axis = 0x101D,
  Tick = 0x101E,
  ValueRange = 0x101F,
  CatSerRange = 0x1020,
  ChartFormatLink = 0x1022,
  DefaultText = 0x1024,
  Text = 0x1025,
  ObjectLink = 0x1027,
  Frame = 0x1032,
  DropBar = 0x103D,
  Chart3D = 0x103A,
  Radar = 0x103E,
  Surface = 0x103F,
  RadarArea = 0x1040,
  AxisParent = 0x1041,
  SheetProps = 0x1044,
  SerToCrt = 0x1045,
  Pos = 0x104F,
  Ai = 0x1051,
  Chart = 0x1002,
  SeriesList = 0x1016,
  DataFormat3D = 0x105F,
  BopPop = 0x1061,
};
constexpr std::uint16_t Id(ChartId id) { return static_cast<std::uint16_t>(id); }

// Bounds-checked fields of a record's data.
std::uint8_t ChartU8(const TChartRecord& rec, std::size_t offset);
std::uint16_t ChartU16(const TChartRecord& rec, std::size_t offset);
std::uint32_t ChartU32(const TChartRecord& rec, std::size_t offset);
double ChartF64(const TChartRecord& rec, std::size_t offset);
void SetChartU8(TChartRecord& rec, std::size_t offset, std::uint8_t v);
void SetChartU16(TChartRecord& rec, std::size_t offset, std::uint16_t v);
void SetChartU32(TChartRecord& rec, std::size_t offset, std::uint32_t v);
void SetChartF64(TChartRecord& rec, std::size_t offset, double v);

// The base of every view: the record it is bound to, or none.
class TRecordObject {
 public:
  TRecordObject() = default;
  virtual ~TRecordObject() = default;
  TRecordObject(const TRecordObject&) = delete;
  TRecordObject& operator=(const TRecordObject&) = delete;

  // Binds the view (null: unbinds it); overrides bind their child views too.
  virtual void Attach(TChartRecord* record) { record_ = record; }
  bool HasData() const { return record_ != nullptr; }
  TChartRecord* Record() const { return record_; }

 protected:
  // The record; raises "Property has no data." when unbound.
  TChartRecord& CheckData() const;
  // Child `n` of the record, checked as CheckData.
  TChartRecord& GetChild(std::size_t n) const;

 private:
  TChartRecord* record_ = nullptr;
};

// A TEXT record: its colour and the font of its last FONTX child.
class TChartText : public TRecordObject {
 public:
  void Attach(TChartRecord* record) override;
  TExcelColor Color() const;
  // Clears the automatic colour bits.
  void SetColor(TExcelColor color);
  // Null when the TEXT has no FONTX (or the view is unbound).
  TXFont* Font() const { return font_; }

 private:
  TXFont* font_ = nullptr;
};

enum class TChartLineStyle : std::uint8_t {
  clsSolid, clsDash, clsDot, clsDashDot, clsDashDotDot, clsNone, clsDarkGray, clsMediumGray,
  clsLightGray
};

enum class TChartMarkerStyle : std::uint8_t {
  cmsNone, cmsSquare, cmsDiamond, cmsTriangle, cmsX, cmsStar, cmsDowJones,
  cmsStandardDeviation, cmsCircle, cmsPlus
};

// LINEFORMAT.
class TLineFormat : public TRecordObject {
 public:
  TExcelColor LineColor() const;
  void SetLineColor(TExcelColor color);
  TChartLineStyle LineStyle() const;
  void SetLineStyle(TChartLineStyle style);
  bool Automatic() const;
  void SetAutomatic(bool on);
  // Colour 0, solid, hairline weight 0xFFFF, options 9, colour index 77.
  void SetDefaults();
};

// AREAFORMAT.
class TAreaFormat : public TRecordObject {
 public:
  TExcelColor ForegroundColor() const;
  void SetForegroundColor(TExcelColor color);
  TExcelColor BackgroundColor() const;
  void SetBackgroundColor(TExcelColor color);
  TExcelFillPattern Pattern() const;
  void SetPattern(TExcelFillPattern pattern);
  bool Automatic() const;
  void SetAutomatic(bool on);
  bool SwapColorWhenNeg() const;
  void SetSwapColorWhenNeg(bool on);
  // White on black, pattern 1, automatic, both indexes 78.
  void SetDefaults();
};

// MARKERFORMAT.
class TMarkerFormat : public TRecordObject {
 public:
  TExcelColor ForegroundColor() const;
  void SetForegroundColor(TExcelColor color);
  TExcelColor BackgroundColor() const;
  void SetBackgroundColor(TExcelColor color);
  TChartMarkerStyle MarkerStyle() const;
  // Clears the options word (the automatic flag with it).
  void SetMarkerStyle(TChartMarkerStyle style);
  bool Automatic() const;
  void SetAutomatic(bool on);
  std::uint32_t Size() const;
  void SetSize(std::uint32_t size);
};

enum class TChartDataLabel : std::uint8_t {
  cdlValue, cdlValuePercent, cdlSmoothedLine, cdlCategory, cdlBubbleSize
};
using TChartDataLabels = TEnumSet<TChartDataLabel>;

// A DATAFORMAT with its formats.
class TDataPoint {
 public:
  TDataPoint() = default;
  TDataPoint(const TDataPoint&) = delete;
  TDataPoint& operator=(const TDataPoint&) = delete;

  // Raises "DATAFORMAT has no child records" for one without children (the
  // point then stays unbound); null unbinds.
  void Attach(TChartRecord* dataFormat);
  bool HasData() const { return record_ != nullptr; }
  TChartRecord* Record() const { return record_; }

  int PointIndex() const;
  void SetPointIndex(int index);
  int PieSliceDist() const;
  void SetPieSliceDist(int dist);
  TChartDataLabels DataLablel() const;
  void SetDataLablel(TChartDataLabels labels);

  TLineFormat& LineFormat() { return line_; }
  TAreaFormat& AreaFormat() { return area_; }
  TMarkerFormat& MarkerFormat() { return marker_; }

 private:
  TChartRecord& CheckData() const;

  TChartRecord* record_ = nullptr;
  TChartRecord* pie_ = nullptr;
  TChartRecord* label_ = nullptr;
  TLineFormat line_;
  TAreaFormat area_;
  TMarkerFormat marker_;
};

// The data points of a series, owned.
class TDataPoints {
 public:
  std::size_t Count() const { return items_.size(); }
  TDataPoint& GetItem(std::size_t index) const { return *items_.at(index); }
  TDataPoint& Add() {
    items_.push_back(std::make_unique<TDataPoint>());
    return *items_.back();
  }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TDataPoint>> items_;
};

[[noreturn]] void ThrowNoData();

}  // namespace xls
