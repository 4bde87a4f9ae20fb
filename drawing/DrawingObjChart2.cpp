#include "drawing/DrawingObjChart2.h"

#include <algorithm>
#include <limits>
#include <string>

#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/XLSStream2.h"
#include "drawing/EscherGroup2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

// Inside a chart 0x1009 and its like are chart records: only these are BOFs.
bool IsRealBof(std::uint16_t id) {
  return id == Id(RecordId::Bof2) || id == Id(RecordId::Bof3) || id == Id(RecordId::Bof4) ||
         id == Id(RecordId::Bof);
}

}  // namespace

TSheetChart::TSheetChart(TXFonts* fonts, TEscherGroup* group, TFormulaHandler* handler)
    : TChartOwner(fonts, group, 1), TChartViews(handler) {}

// The views refer to the tree, and the tree to the drawing, which the base
// frees after it.
TSheetChart::~TSheetChart() {
  Unbind();
  tree_.reset();
}

void TSheetChart::NewDefaultTree(const std::u16string& dataSheet) {
  Unbind();
  auto tree = std::make_unique<TChartRecordUpdate>(nullptr, Id(ChartRecordId::Root));
  tree->SetOwner(this);
  AddDefaultChart(*tree, Handler(), dataSheet);
  // A sheet has its window settings; readers refuse a chart sheet without.
  // Shown neither selected nor with anything but its chart, in 10 bytes.
  tree->InsertRecord(static_cast<int>(tree->Count()) - 1, Id(RecordId::Window2), 10);
  ParseRecords(tree.get());
  tree_ = std::move(tree);
  Version = TExcelVersion::xvExcel97;
}

TSheetChart::Record TSheetChart::GetRecord(std::size_t index) const {
  const std::size_t at = starts_.at(index);
  const std::uint16_t id = Le16(bytes_.data() + at);
  const std::size_t length = Le16(bytes_.data() + at + 2);
  return {id, {bytes_.data() + at + 4, length}};
}

void TSheetChart::AddRecord(std::uint16_t id, std::span<const std::uint8_t> data) {
  if (data.size() > 0xFFFF) throw Exception("[int] Chart record longer than a record holds");
  starts_.push_back(bytes_.size());
  AppendLe16(bytes_, id);
  AppendLe16(bytes_, static_cast<std::uint16_t>(data.size()));
  bytes_.insert(bytes_.end(), data.begin(), data.end());
}

bool TSheetChart::BuildTree() {
  Unbind();
  tree_.reset();
  if (starts_.empty()) return false;
  TEscherGroup* group = DrawingGroup();
  std::vector<TDGGData> clusters;
  std::uint32_t drawingsSaved = 0;
  if (group != nullptr) {
    clusters = group->DGG().Clusters();
    drawingsSaved = group->DGG().CdgSaved;
  }
  auto tree = std::make_unique<TChartRecordUpdate>(nullptr, Id(ChartRecordId::Root));
  tree->SetOwner(this);
  const Record bof = GetRecord(0);
  tree->AddRecord(bof.Id, bof.Data);
  // The records after the BOF, as the book stream held them but deciphered.
  MemoryRawStream records(std::vector<std::uint8_t>(
      bytes_.begin() + static_cast<std::ptrdiff_t>(starts_.size() > 1 ? starts_[1] : bytes_.size()),
      bytes_.end()));
  TXLSStream stream;
  stream.OpenOn(records, Version);
  bool whole = false;
  try {
    tree->LoadFromStream(stream);
    TRecordHeader h;
    whole = stream.ReadHeader(h) < 4;
  } catch (const Exception&) {
  }
  if (whole) {
    tree_ = std::move(tree);
    TryParseRecords(tree_.get());
    return true;
  }
  tree.reset();
  DropOwnDrawing();
  if (group != nullptr) {
    group->DGG().Clusters() = clusters;
    group->DGG().CdgSaved = drawingsSaved;
  }
  return false;
}

void TSheetChart::SaveToStream(TXLSStream& stream) const {
  if (tree_) {
    tree_->SaveToStream(stream);
    return;
  }
  for (std::size_t i = 0; i < starts_.size(); ++i) {
    const Record rec = GetRecord(i);
    stream.WriteHeader(rec.Id, static_cast<std::uint16_t>(rec.Data.size()));
    if (!rec.Data.empty())
      stream.Write(rec.Data.data(), static_cast<std::uint32_t>(rec.Data.size()));
  }
}

TSheetChart& TSheetCharts::Add() {
  auto item = std::make_unique<TSheetChart>(fonts_, group_, handler_);
  // Sheet names are unique in a book: readers refuse or rename a second one.
  const auto taken = [this](const std::u16string& name) {
    if (worksheetHolds_ && worksheetHolds_(name)) return true;
    const std::u16string upper = WideUpper(name);
    return std::any_of(items_.begin(), items_.end(),
                       [&upper](const auto& c) { return WideUpper(c->Name) == upper; });
  };
  for (int n = 2; taken(item->Name); ++n) item->Name = u"Chart" + Utf8ToUtf16(std::to_string(n));
  item->SheetIndex = std::numeric_limits<std::int32_t>::max();
  // Counted among the tabs while its values are encoded.
  items_.push_back(std::move(item));
  try {
    items_.back()->NewDefaultTree(dataSheet_ ? dataSheet_() : u"Sheet1");
  } catch (...) {
    items_.pop_back();
    throw;
  }
  return *items_.back();
}

TSheetChart& TSheetCharts::LoadChartSheet(TXLSStream& stream, std::u16string name,
                                          std::uint16_t bofId,
                                          std::span<const std::uint8_t> bofData,
                                          std::int32_t sheetIndex) {
  auto item = std::make_unique<TSheetChart>(fonts_, group_, handler_);
  item->Name = std::move(name);
  item->SheetIndex = sheetIndex;
  item->Version = stream.Version();
  // The BOF goes back as read, in its own length: BIFF5 and BIFF8 BOFs differ.
  item->AddRecord(bofId, bofData);
  ReadChartSubstream(stream, [&item](std::uint16_t id, std::span<const std::uint8_t> data) {
    item->AddRecord(id, data);
  });
  item->BuildTree();
  items_.push_back(std::move(item));
  return *items_.back();
}

void ReadChartSubstream(TXLSStream& stream, const TChartRecordSink& onRecord) {
  const std::uint32_t maxData = static_cast<std::uint32_t>(stream.MaxRecordData());
  std::vector<std::uint8_t> data(maxData);
  // Every record uses up at least its header, so the walk ends with the stream.
  int depth = 1;
  bool afterOwnBof = true;
  while (depth > 0) {
    TRecordHeader h;
    if (stream.ReadHeader(h) < 4) throw Exception("Chart sub-stream without EOF");
    if (h.Length > maxData) throw Exception("Record too long in a chart sub-stream");
    if (IsRealBof(h.Id)) {
      if (stream.ReadBofData(data.data(), h.Length) != h.Length)
        throw Exception("Chart sub-stream without EOF");
      // A chart nested inside follows its OBJ record, never the BOF itself:
      // one writer repeats a chart sheet's BOF and closes both with one EOF.
      if (!afterOwnBof) ++depth;
    } else {
      stream.ReadData(h, data.data(), h.Length);
      if (h.Id == Id(RecordId::Eof)) --depth;
    }
    afterOwnBof = false;
    onRecord(h.Id, {data.data(), h.Length});
  }
}

std::vector<int> SheetTabs(int worksheets, const TSheetCharts& charts) {
  std::vector<int> tabs;
  tabs.reserve(static_cast<std::size_t>(worksheets + charts.Count()));
  int c = 0;
  const auto listCharts = [&](bool rest) {
    for (; c < charts.Count() &&
           (rest || charts.GetItem(c).SheetIndex <= static_cast<std::int32_t>(tabs.size()));
         ++c)
      tabs.push_back(-1 - c);
  };
  for (int s = 0; s < worksheets; ++s) {
    listCharts(false);
    tabs.push_back(s);
  }
  listCharts(true);
  return tabs;
}

}  // namespace xls
