// The chart object model: the views of one chart record tree
// (TChartViews: default texts, labels, series, plot area, the chart's frame
// and sheet options), the embedded charts of a sheet (TDrwChart, one per
// chart shape of the sheet's drawing, in TDrwCharts), and the base the chart
// sheets share (DrawingObjChart2.h).
//
// Binding (ParseRecords) walks the children of the tree's CHART record. A
// tree whose views can not be bound keeps its records as they are, to be
// written back as read, and its views stay unbound (BindError tells why);
// a read never fails for it.
//
// A new chart gets a complete chart sub-stream (a column chart of one series
// over A1:A10 of `dataSheet`) and is bound to it, so that a chart is never
// written without one.
//
// Items never own records or shapes: the chart client of the shape owns the
// tree, the sheet's drawing owns the shape, and both must outlive the items
// (the sheet frees its items first).
//
// Errors: xls::Exception with "Excpected Chart record missing: TEXT", "Can not
// find CHART record.", "Property has no data", "List index out of bounds
// (%d)", and those of the views.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drawing/ChartPlotArea2.h"
#include "drawing/ChartSeries2.h"
#include "drawing/DrawingObjects2.h"

namespace xls {

class TFormulaHandler;
class TXFonts;

enum class TChartSheetOption : std::uint8_t { csoOnlyVisibleCells = 1, csoDoNotSize = 2 };
using TChartSheetOptions = TEnumSet<TChartSheetOption>;

class TChartViews {
 public:
  explicit TChartViews(TFormulaHandler* handler) : handler_(handler), series_(handler) {}
  virtual ~TChartViews();
  TChartViews(const TChartViews&) = delete;
  TChartViews& operator=(const TChartViews&) = delete;

  // Binds the views to the records of `root` (unbinding them first); raises
  // the views' errors, leaving them unbound.
  void ParseRecords(TChartRecord* root);
  // ParseRecords, with an error kept in BindError instead of raised.
  bool TryParseRecords(TChartRecord* root);
  // Every view unbound; the records stay.
  void Unbind();
  // Why the last binding failed; empty when it did not.
  const std::string& BindError() const { return bindError_; }

  TChartText& DefaultTextA() { return defaultTextA_; }
  TChartText& DefaultTextB() { return defaultTextB_; }
  TChartLabels& Labels() { return labels_; }
  TChartSeries& Series() { return series_; }
  TChartPlotArea& PlotArea() { return plotArea_; }
  TPaintFrame& ChartFrame() { return frame_; }
  TChartRecord* ChartRecord() const { return chart_; }
  // The SHTPROPS options; "Property has no data" without one.
  TChartSheetOptions SheetOptions() const;
  void SetSheetOptions(TChartSheetOptions options);

  // Fills an empty tree with the default chart, its values over A1:A10 of
  // sheet `dataSheet` (its name quoted as formulas quote it), and binds it.
  static void AddDefaultChart(TChartRecord& root, TFormulaHandler* handler,
                              const std::u16string& dataSheet);

 protected:
  TFormulaHandler* Handler() const { return handler_; }

 private:
  TFormulaHandler* handler_;
  TChartText defaultTextA_;
  TChartText defaultTextB_;
  TChartLabels labels_;
  TChartSeries series_;
  TChartPlotArea plotArea_;
  TPaintFrame frame_;
  TChartRecord* chart_ = nullptr;
  TChartRecord* sheetProps_ = nullptr;
  std::string bindError_;
};

// A chart on a sheet: its shape's place and its views.
class TDrwChart : public TDrwAnchor, public TChartViews {
 public:
  TDrwChart(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id, TFormulaHandler* handler);
  // The tree of the shape's chart client.
  TChartRecord& Root() const;
};

class TDrwCharts {
 public:
  // The sheet's drawing, the workbook's formula handler and the name of the
  // sheet, for the values of a new chart.
  TDrwCharts(TEscherDrawing& drawing, TFormulaHandler* handler,
             std::function<std::u16string()> sheetName)
      : drawing_(&drawing), handler_(handler), sheetName_(std::move(sheetName)) {}
  TDrwCharts(const TDrwCharts&) = delete;
  TDrwCharts& operator=(const TDrwCharts&) = delete;

  std::size_t Count() const { return items_.size(); }
  TDrwChart& GetItem(std::size_t index) const;
  // A new chart shape with the default chart, bound.
  TDrwChart& Add();
  // An item for a chart shape read from a file, bound when it can be.
  TDrwChart& AddFromShape(TShapeClientAnchor& shape);
  // Whether the shape is a chart's.
  static bool IsChartShape(const TShapeClientAnchor& shape);
  // Removes the item and deletes its shape.
  void Delete(std::size_t index);
  void Clear();
  // Every item; the shapes stay with the drawing.
  void Release() { items_.clear(); }

 private:
  TEscherDrawing* drawing_;
  TFormulaHandler* handler_;
  std::function<std::u16string()> sheetName_;
  std::vector<std::unique_ptr<TDrwChart>> items_;
  int nextId_ = 0;
};

}  // namespace xls
