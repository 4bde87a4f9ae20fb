// Chart sheets: sheets of the workbook that hold only a chart. Each one's
// sub-stream, from its BOF to the EOF that closes it, is kept as the flat list
// of records read (deciphered, in file order, BEGIN/END and the BOF/EOF pairs
// of charts nested inside included) and, read from that list, as a chart
// record tree (ChartRecords2.h) with the chart's own drawing, whose owner the
// chart sheet is. The tree is what is written at the chart sheet's place
// among the sheets; a sub-stream the tree cannot take whole (damaged, or
// holding what the tree does not model) is written back as its flat list,
// byte for byte, and the drawing group stays as it was before.
//
// A chart sheet's tree has the views of every chart (TChartViews), bound when
// it is read (a tree they can not be bound to is kept as it is, unbound) and
// when it is made: a new chart sheet is the default column chart over A1:A10
// of the book's first worksheet, placed after the sheets there are.
//
// TSheetCharts is owned by the workbook component and owns its items; they
// live until the component's Clear (or the next Read), and the fonts and the
// drawing group given to it must outlive them. LoadChartSheet and
// ReadChartSubstream raise xls::Exception for a cut or damaged sub-stream
// ("Chart sub-stream without EOF", "Record too long in a chart sub-stream");
// SaveToStream raises what the stream raises.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "drawing/ChartRecords2.h"
#include "drawing/DrwCharts2.h"
#include "workbook/BIFFRecs2.h"

namespace xls {

class TEscherGroup;
class TXFonts;
class TXLSStream;

class TSheetChart : public TChartOwner, public TChartViews {
 public:
  struct Record {
    std::uint16_t Id = 0;
    std::span<const std::uint8_t> Data;
  };

  explicit TSheetChart(TXFonts* fonts = nullptr, TEscherGroup* group = nullptr,
                       TFormulaHandler* handler = nullptr);
  ~TSheetChart() override;
  TSheetChart(const TSheetChart&) = delete;
  TSheetChart& operator=(const TSheetChart&) = delete;

  // The sheet name; "Chart" for an item not read from a file.
  std::u16string Name = u"Chart";
  // Position among all sheets of the book as read: the number of sheet
  // sub-streams (worksheets and chart sheets) before it, from 0.
  std::int32_t SheetIndex = 0;
  // The BOUNDSHEET visibility byte: 0 visible, 1 hidden, 2 very hidden.
  std::uint8_t Visibility = 0;
  // The file version its records are in; xvNone until records are read. The
  // records only fit a book of that version.
  TExcelVersion Version = TExcelVersion::xvNone;

  // The records as read.
  std::size_t RecordCount() const { return starts_.size(); }
  // Record `index` (< RecordCount()); the span lives as long as the item and
  // its record list is not added to.
  Record GetRecord(std::size_t index) const;
  void AddRecord(std::uint16_t id, std::span<const std::uint8_t> data);

  // Reads the tree from the records as read and binds the views; false (and
  // no tree) when it cannot take them whole.
  bool BuildTree();
  // A tree of the default chart in place of whatever the item held; its
  // values are A1:A10 of `dataSheet`.
  void NewDefaultTree(const std::u16string& dataSheet);
  // The tree; null while the chart sheet has none.
  TChartRecordUpdate* Tree() const { return tree_.get(); }

  // Writes the tree, or else the records as read, each with its own id and
  // length.
  void SaveToStream(TXLSStream& stream) const;

 private:
  // Each record as id (2 bytes), length (2 bytes), data; starts_ indexes them.
  std::vector<std::uint8_t> bytes_;
  std::vector<std::size_t> starts_;
  std::unique_ptr<TChartRecordUpdate> tree_;
};

class TSheetCharts {
 public:
  // The fonts and the drawing group the charts' records refer to, the
  // formula handler of their series, the name of the sheet a new chart
  // takes its values from and whether a worksheet holds a name (without
  // regard to case).
  explicit TSheetCharts(TXFonts* fonts = nullptr, TEscherGroup* group = nullptr,
                        TFormulaHandler* handler = nullptr,
                        std::function<std::u16string()> dataSheet = {},
                        std::function<bool(std::u16string_view)> worksheetHolds = {})
      : fonts_(fonts),
        group_(group),
        handler_(handler),
        dataSheet_(std::move(dataSheet)),
        worksheetHolds_(std::move(worksheetHolds)) {}
  TSheetCharts(const TSheetCharts&) = delete;
  TSheetCharts& operator=(const TSheetCharts&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // A new chart sheet after every sheet there is, holding the default chart
  // (the records of a book of Excel 97), named "Chart", or "Chart2",
  // "Chart3" ... when a sheet holds that name already.
  TSheetChart& Add();
  // Raises std::out_of_range for an index outside the collection.
  TSheetChart& GetItem(int index) { return *items_.at(static_cast<std::size_t>(index)); }
  const TSheetChart& GetItem(int index) const {
    return *items_.at(static_cast<std::size_t>(index));
  }
  void Clear() { items_.clear(); }

  // The reader has read a chart sheet's BOF (bofId, bofData: its data as
  // read): adds an item named `name` at `sheetIndex` holding that BOF and the
  // records after it in `stream`, up to and including the chart sheet's EOF,
  // and their tree. On an error the item is not added.
  TSheetChart& LoadChartSheet(TXLSStream& stream, std::u16string name, std::uint16_t bofId,
                              std::span<const std::uint8_t> bofData, std::int32_t sheetIndex);
  // Writes item `index`'s sub-stream, BOF to EOF.
  void SaveChartSheet(int index, TXLSStream& stream) const { GetItem(index).SaveToStream(stream); }

 private:
  TXFonts* fonts_;
  TEscherGroup* group_;
  TFormulaHandler* handler_;
  std::function<std::u16string()> dataSheet_;
  std::function<bool(std::u16string_view)> worksheetHolds_;
  std::vector<std::unique_ptr<TSheetChart>> items_;
};

// The tabs of a book of Worksheets worksheets and these chart sheets, in
// order: every sheet keeps its place among all sheets, a chart sheet's being
// its SheetIndex (its position as read); chart sheets whose place lies past
// the end follow the last worksheet, in the order they were read. A worksheet
// is its index, a chart sheet -1 - its index.
std::vector<int> SheetTabs(int worksheets, const TSheetCharts& charts);

// Reads the records after a chart's BOF up to and including the EOF that
// closes it, counting the BOF/EOF pairs of charts nested inside (a BOF right
// after the chart's own BOF repeats it and opens none), and hands
// each to `onRecord` with its data deciphered (BOF data is never enciphered).
using TChartRecordSink = std::function<void(std::uint16_t id, std::span<const std::uint8_t> data)>;
void ReadChartSubstream(TXLSStream& stream, const TChartRecordSink& onRecord);

}  // namespace xls
