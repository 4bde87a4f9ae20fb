/*
 * Binds the chart views to a tree of chart records and keeps a sheet's embedded charts in step
 * with the shapes that hold those trees. Binding walks one level of records and attaches each view
 * to its record, so the views point into a tree that the shape's client owns. A new chart needs a
 * shape, then default records in its tree, then binding; a failure on the way takes the shape out
 * of the drawing again. A chart read from a file keeps its item even when binding fails.
 */
#include "drawing/DrwCharts2.h"

#include "drawing/ShapeClients2.h"
#include "workbook/Exception.h"

namespace xls {

TChartViews::~TChartViews() = default;

// Leaves bindError_ alone; ParseRecords empties it when a new binding starts.
void TChartViews::Unbind() {
  defaultTextA_.Attach(nullptr);
  defaultTextB_.Attach(nullptr);
  labels_.Clear();
  series_.Clear();
  plotArea_.Attach(nullptr);
  frame_.Attach(nullptr);
  chart_ = sheetProps_ = nullptr;
}

void TChartViews::ParseRecords(TChartRecord* root) {
  Unbind();
  bindError_.clear();
  if (root == nullptr) throw Exception("Can not find CHART record.");
  try {
    TChartRecord* level = root;
    // A tree that starts with a BOF is a whole sub-stream, with the records to bind one level down
    // under CHART. Without a BOF the tree's own top level is walked and ChartRecord() stays null.
    if (root->Count() > 0 && IsSubstreamBof(root->GetRecord(0).Id())) {
      const int at = root->IndexOfRecId(xls::Id(ChartId::Chart));
      if (at >= 0) {
        chart_ = &root->GetRecord(static_cast<std::size_t>(at));
        level = chart_;
      }
    }
    for (std::size_t i = 0; i < level->Count(); ++i) {
      TChartRecord& c = level->GetRecord(i);
      switch (c.Id()) {
        case xls::Id(ChartId::Series):
          series_.Add().Attach(&c);
          break;
        case xls::Id(ChartId::DefaultText): {
          if (i + 1 >= level->Count() || level->GetRecord(i + 1).Id() != xls::Id(ChartId::Text))
            throw Exception("Excpected Chart record missing: TEXT");
          // Moving the index on to the TEXT keeps the next turn from binding it as a label as
          // well. Only the values 2 and 3 have a view; after another value the TEXT is passed
          // over.
          TChartRecord& text = level->GetRecord(++i);
          const std::uint16_t which = ChartU16(c, 0);
          if (which == 2) defaultTextA_.Attach(&text);
          if (which == 3) defaultTextB_.Attach(&text);
          break;
        }
        case xls::Id(ChartId::Text):
          labels_.Add().Attach(&c);
          break;
        case xls::Id(ChartRecordId::FontX):
          ++i;
          break;
        case xls::Id(ChartId::Frame):
          frame_.Attach(&c);
          break;
        case xls::Id(ChartId::AxisParent):
          plotArea_.Attach(&c);
          break;
        case xls::Id(ChartId::SheetProps):
          sheetProps_ = &c;
          break;
        default:
          break;
      }
    }
  } catch (...) {
    // Views attached before the error would otherwise remain as a half-bound chart.
    Unbind();
    throw;
  }
}

bool TChartViews::TryParseRecords(TChartRecord* root) {
  try {
    ParseRecords(root);
    return true;
  } catch (const Exception& e) {
    // Written only now, since ParseRecords empties the text at its start.
    bindError_ = e.what();
  } catch (const std::out_of_range& e) {
    bindError_ = e.what();
  }
  return false;
}

TChartSheetOptions TChartViews::SheetOptions() const {
  if (sheetProps_ == nullptr) throw Exception("Property has no data");
  return TChartSheetOptions::FromBits(ChartU16(*sheetProps_, 0) & 0x6u);
}

void TChartViews::SetSheetOptions(TChartSheetOptions options) {
  if (sheetProps_ == nullptr) throw Exception("Property has no data");
  const std::uint16_t w = ChartU16(*sheetProps_, 0);
  // Only bits 1 and 2 (mask 0x6) change: a word of 0x000B with options of 0x4 becomes 0x9 | 0x4 =
  // 0x000D.
  SetChartU16(*sheetProps_, 0, static_cast<std::uint16_t>((w & ~0x6u) | (options.Bits() & 0x6u)));
}

void TChartViews::AddDefaultChart(TChartRecord& root, TFormulaHandler* handler,
                                  const std::u16string& dataSheet) {
  if (root.Count() == 0) root.AddDefaultRecords(0);
  if (handler == nullptr) return;
  // The table's values name the first EXTERNSHEET entry; a reference of this
  // book's own makes the entry it needs.
  std::u16string quoted = u"'";
  // A quote inside the name is doubled: Bob's gives 'Bob''s'!$A$1:$A$10.
  for (char16_t ch : dataSheet) {
    quoted.push_back(ch);
    if (ch == u'\'') quoted.push_back(ch);
  }
  quoted += u"'!$A$1:$A$10";
  // These views serve only to set the values and end with the function, so the caller has to bind
  // its own, as Add does.
  TChartViews views(handler);
  views.ParseRecords(&root);
  views.Series().GetItem(0).SetValues(quoted);
}

TDrwChart::TDrwChart(TEscherDrawing& drawing, TShapeClientAnchor& shape, int id,
                     TFormulaHandler* handler)
    : TDrwAnchor(drawing, shape, id), TChartViews(handler) {
  displayName_ = MakeName(u"Chart ", id);
}

TChartRecord& TDrwChart::Root() const {
  auto* client = dynamic_cast<TShapeOutsideMsoChart*>(Shape().Client());
  if (client == nullptr) throw Exception("Can not find CHART record.");
  return client->Root();
}

TDrwChart& TDrwCharts::GetItem(std::size_t index) const {
  if (index >= items_.size()) ThrowItemIndex(index);
  return *items_[index];
}

bool TDrwCharts::IsChartShape(const TShapeClientAnchor& shape) {
  return dynamic_cast<const TShapeOutsideMsoChart*>(shape.Client()) != nullptr;
}

TDrwChart& TDrwCharts::Add() {
  TShapeClientAnchor& shape = drawing_->AddChartShape();
  try {
    auto item = std::make_unique<TDrwChart>(*drawing_, shape, nextId_, handler_);
    TChartViews::AddDefaultChart(item->Root(), handler_, sheetName_ ? sheetName_() : u"Sheet1");
    item->ParseRecords(&item->Root());
    ++nextId_;
    items_.push_back(std::move(item));
  } catch (...) {
    // The item is already destroyed here, so no view points into the tree when the shape goes.
    drawing_->DeleteShape(shape.ShapeId);
    throw;
  }
  return *items_.back();
}

TDrwChart& TDrwCharts::AddFromShape(TShapeClientAnchor& shape) {
  auto item = std::make_unique<TDrwChart>(*drawing_, shape, nextId_++, handler_);
  item->TryParseRecords(&item->Root());
  items_.push_back(std::move(item));
  return *items_.back();
}

void TDrwCharts::Delete(std::size_t index) {
  TDrwChart& item = GetItem(index);
  // Read before the erase, which destroys the item that the reference names.
  const std::uint32_t spid = item.Shape().ShapeId;
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  drawing_->DeleteShape(spid);
}

void TDrwCharts::Clear() {
  while (!items_.empty()) Delete(0);
}

}  // namespace xls
