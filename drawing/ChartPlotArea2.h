// The plot area of a chart as views over its record tree (see
// ChartFormats2.h for what a view is): the AXISPARENT with its axes and their
// scaling, the chart group (CHARTFORMAT) as a chart style with its legend,
// 3-D view and default data point, and the frames with their line, area and
// fill effects (a GELFRAME's OfficeArt property table).
//
// A chart with a secondary axis has two AXISPARENT records; the plot area is
// bound to the last one, and to the last CHARTFORMAT inside it.
//
// The switches (ChartType, HasLegend, Is3D, HasDefDataPoint, HasFrame,
// HasFillEffects) add and remove whole records; the views are bound to the
// records that exist afterwards and never to a removed one. Records are
// added where the chart group's grammar puts them: type, CHARTFORMATLINK,
// SERIESLIST, CHART3D, LEGEND, then the rest.
//
// A gel frame rebuilds its GELFRAME's first property table when the record
// is written; the OfficeArt records after it (a second table, the tertiary
// one) are written back as read. Unbinding a gel frame writes the table back
// into the record, so the tree never depends on a freed view.
//
// Errors: xls::Exception with "Chart style record is missing", "Unknown chart
// style %.4X", "Unknown axis type %d", "First MSO record in Gelframe is not
// OPT", "Invalid chart type", "Invalid record", "Invalid value", "Value out
// of range", "Property has no data.", "Can not find chart root record", "Can
// not find insertion point for MSODRAWING".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drawing/ChartFormats2.h"
#include "drawing/EscherOpt2.h"

namespace xls {

enum class TXLSChartType : std::uint8_t {
  xctNone, xctArea, xctBubble, xctColumn, xctLine, xctPie, xctRadar, xctScatter, xctSurface
};

enum class TCatSerAxisScalingOption : std::uint8_t {
  csasoCrossesMidCategory, csasoValueCrossesRight, csasoReverseCategories
};
using TCatSerAxisScalingOptions = TEnumSet<TCatSerAxisScalingOption>;

// Bits 5 to 7 of the VALUERANGE options.
enum class TValueAxisScalingOption : std::uint8_t {
  vasoLogScale = 5, vasoReverse = 6, vasoCategoryAxisCrossing = 7
};
using TValueAxisScalingOptions = TEnumSet<TValueAxisScalingOption>;

enum class TChart3DOption : std::uint8_t {
  c3doPerspectiveTrans = 0, c3doClusterdCols = 1, c3doAutoScaling = 2, c3do2dWalls = 5
};
using TChart3DOptions = TEnumSet<TChart3DOption>;

// Stored as 0 to 4, and 7 for a legend that is not docked.
enum class TChartLegendType : std::uint8_t {
  cltBottom, cltCorner, cltTop, cltRight, cltLeft, cltNotDocked
};
enum class TChartLegendSpacing : std::uint8_t { clsClose, clsMedium, clsOpen };

class TTickFormat : public TRecordObject {};

// CATSERRANGE.
class TCatSerAxisScaling : public TRecordObject {
 public:
  int CrossingPoint() const;
  void SetCrossingPoint(int v);
  int LabelsFrequency() const;
  void SetLabelsFrequency(int v);
  int TickMarksFrequency() const;
  void SetTickMarksFrequency(int v);
  TCatSerAxisScalingOptions Options() const;
  void SetOptions(TCatSerAxisScalingOptions options);
};

// VALUERANGE: each value with its automatic flag, which a value of 0 sets
// (an explicit 0 can not be given).
class TValueAxisScaling : public TRecordObject {
 public:
  double MinValue() const { return Get(0); }
  void SetMinValue(double v) { Set(0, v); }
  double MaxValue() const { return Get(1); }
  void SetMaxValue(double v) { Set(1, v); }
  double MajorInc() const { return Get(2); }
  void SetMajorInc(double v) { Set(2, v); }
  double MinorInc() const { return Get(3); }
  void SetMinorInc(double v) { Set(3, v); }
  double CategoryAxisCrossing() const { return Get(4); }
  void SetCategoryAxisCrossing(double v) { Set(4, v); }
  TValueAxisScalingOptions Options() const;
  void SetOptions(TValueAxisScalingOptions options);

 private:
  double Get(int field) const;
  void Set(int field, double v);
};

class TChartAxis : public TRecordObject {
 public:
  void Attach(TChartRecord* axis) override;
  TTickFormat& Tick() { return tick_; }

 protected:
  // The scaling record's id and view.
  virtual std::uint16_t ScalingId() const = 0;
  virtual TRecordObject& Scaling() = 0;

 private:
  TTickFormat tick_;
};

class TCategoryAxis : public TChartAxis {
 public:
  TCatSerAxisScaling& CatSerAxisScaling() { return scaling_; }

 protected:
  std::uint16_t ScalingId() const override { return xls::Id(ChartId::CatSerRange); }
  TRecordObject& Scaling() override { return scaling_; }

 private:
  TCatSerAxisScaling scaling_;
};

class TSerieAxis : public TCategoryAxis {};

class TValueAxis : public TChartAxis {
 public:
  TValueAxisScaling& ValueAxisScaling() { return scaling_; }

 protected:
  std::uint16_t ScalingId() const override { return xls::Id(ChartId::ValueRange); }
  TRecordObject& Scaling() override { return scaling_; }

 private:
  TValueAxisScaling scaling_;
};

// CHART3D.
class TChart3D : public TRecordObject {
 public:
  int Rotation() const;
  void SetRotation(int v);  // 0 to 360
  int Elevation() const;
  void SetElevation(int v);  // -90 to 90
  int Distance() const;
  void SetDistance(int v);  // 0 to 100
  int RelHeight() const;
  void SetRelHeight(int v);
  int RelDepth() const;
  void SetRelDepth(int v);
  int SeriesSpace() const;
  void SetSeriesSpace(int v);
  TChart3DOptions Options() const;
  void SetOptions(TChart3DOptions options);
};

// The fill effects of a frame: the property table of its GELFRAME.
class TGelFrame : public TRecordObject {
 public:
  ~TGelFrame() override;
  // Reads the record's first property table; raises "First MSO record in
  // Gelframe is not OPT".
  void Attach(TChartRecord* gelFrame) override;
  TOPT& Properties() { return opt_; }
  // A two-colour gradient fill; gives the chart its own drawing when it has
  // none yet.
  void SetDefaults();
  // The record's data from the table and the records kept after it.
  void UpdateRecord();
  // The fill picture's kind (0: none).
  int PictureType() const;

 private:
  TOPT opt_;
  // The OfficeArt records after the first table, as read.
  std::vector<std::uint8_t> rest_;
};

// FRAME.
class TPaintFrame : public TRecordObject {
 public:
  void Attach(TChartRecord* frame) override;
  TLineFormat& LineFormat() { return line_; }
  TAreaFormat& AreaFormat() { return area_; }
  TGelFrame& FillEffects() { return gel_; }
  bool HasFillEffects() const { return gel_.HasData(); }
  void SetHasFillEffects(bool on);
  // A FRAME with a default LINEFORMAT and AREAFORMAT appended to `parent`,
  // this view bound to it.
  void CreateRecords(TChartRecord& parent);

 private:
  TLineFormat line_;
  TAreaFormat area_;
  TGelFrame gel_;
};

// LEGEND.
class TChartLegend : public TRecordObject {
 public:
  void Attach(TChartRecord* legend) override;
  TChartLegendType LegendType() const;
  void SetLegendType(TChartLegendType type);
  TChartLegendSpacing LegendSpacing() const;
  void SetLegendSpacing(TChartLegendSpacing spacing);
  bool Vertical() const;
  void SetVertical(bool on);
  TPaintFrame& Frame() { return frame_; }
  bool HasFrame() const { return frame_.HasData(); }
  void SetHasFrame(bool on);

 private:
  TPaintFrame frame_;
};

// A chart group (CHARTFORMAT), of the kind its first child (the type record)
// names.
class TChartStyle : public TRecordObject {
 public:
  void Attach(TChartRecord* chartFormat) override;
  virtual TXLSChartType GetChartType() const { return TXLSChartType::xctNone; }

  TChart3D& Chart3D() { return chart3D_; }
  TChartLegend& Legend() { return legend_; }
  TDataPoint& DefDatapoint() { return defDataPoint_; }
  bool VaryColors() const;
  void SetVaryColors(bool on);
  bool HasDefDataPoint() const { return defDataPoint_.HasData(); }
  // True appends a default DATAFORMAT with its formats; false removes it.
  void SetHasDefDataPoint(bool on);

 private:
  TChart3D chart3D_;
  TChartLegend legend_;
  TDataPoint defDataPoint_;
};

class TChartStyleBarColumn : public TChartStyle {
 public:
  TXLSChartType GetChartType() const override { return TXLSChartType::xctColumn; }
  void SetHorizontal(bool on);
};
class TChartStyleLine : public TChartStyle {
 public:
  TXLSChartType GetChartType() const override { return TXLSChartType::xctLine; }
};
class TChartStylePie : public TChartStyle {
 public:
  TXLSChartType GetChartType() const override { return TXLSChartType::xctPie; }
};
class TChartStyleArea : public TChartStyle {
 public:
  TXLSChartType GetChartType() const override { return TXLSChartType::xctArea; }
};
// Scatter, or bubble by the SCATTER record's bubble flag.
class TChartStyleScatter : public TChartStyle {
 public:
  TXLSChartType GetChartType() const override;
};
class TChartStyleRadar : public TChartStyle {
 public:
  TXLSChartType GetChartType() const override { return TXLSChartType::xctRadar; }
};
class TChartStyleSurface : public TChartStyle {
 public:
  TXLSChartType GetChartType() const override { return TXLSChartType::xctSurface; }
};
class TChartStyleRadarArea : public TChartStyle {};
class TChartStyleBopPop : public TChartStyle {};

// AXISPARENT.
class TChartPlotArea : public TRecordObject {
 public:
  void Attach(TChartRecord* axisParent) override;

  // The chart style; null while there is none.
  TChartStyle* ChartStyle() const { return style_.get(); }
  TXLSChartType ChartType() const;
  // Rebuilds the chart group for another type; its legend, 3-D view and
  // default data point go with the old one.
  void SetChartType(TXLSChartType type);
  bool Is3D() const;
  void SetIs3D(bool on);
  bool HasLegend() const;
  void SetHasLegend(bool on);
  TCategoryAxis& CategoryAxis() { return categoryAxis_; }
  TSerieAxis& SerieAxis() { return serieAxis_; }
  TValueAxis& ValueAxis() { return valueAxis_; }
  TPaintFrame& Frame() { return frame_; }

 private:
  TChartStyle& Style() const;

  TCategoryAxis categoryAxis_;
  TSerieAxis serieAxis_;
  TValueAxis valueAxis_;
  TPaintFrame frame_;
  std::unique_ptr<TChartStyle> style_;
};

}  // namespace xls
