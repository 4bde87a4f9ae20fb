/*
 * Edits a chart's axes, 3-D view, gel fill, frames, legend and chart group in place, through views
 * bound to records of the chart tree. Attach runs top down: it unbinds the child views, walks the
 * record's children and binds a view to each recognised id, so a missing child leaves its view
 * unbound. Turning a part on inserts its record and then binds the view; turning it off unbinds
 * first and then deletes. The order matters because a gel frame keeps its table outside the record
 * and writes it back when unbound. Views must therefore let go while their records still exist.
 */
#include "drawing/ChartPlotArea2.h"

#include <cstdio>
#include <string>

#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "drawing/EscherBytes2.h"
#include "drawing/EscherDrawing2.h"
#include "drawing/EscherIds.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

// Compares addresses, not ids, so siblings with the same id are told apart. The result is -1 for a
// record that is not a direct child; callers that delete by this index pass a record their view
// bound from the same parent.
int IndexOf(const TChartRecord& parent, const TChartRecord* child) {
  for (std::size_t i = 0; i < parent.Count(); ++i)
    if (&parent.GetRecord(i) == child) return static_cast<int>(i);
  return -1;
}

// Checks before it writes, so a rejected value leaves the record as it was. Negative values are
// stored in two's complement: -90 becomes 0xFFA6, which a getter must read back through int16_t.
void SetRange(TChartRecord& rec, std::size_t offset, int v, int low, int high,
              const char* message) {
  if (v < low || v > high) throw Exception(message);
  SetChartU16(rec, offset, static_cast<std::uint16_t>(v));
}

// Replaces just the bits under the mask and keeps the rest of the word. With 0x001F stored, mask
// 0x10 and bits 0 the result is 0x000F. Bits outside the mask are dropped from the argument, so
// callers may pass 0xFFFF to mean "set".
void SetMaskedBits(TChartRecord& rec, std::size_t offset, std::uint16_t mask,
                   std::uint32_t bits) {
  const std::uint16_t w = ChartU16(rec, offset);
  SetChartU16(rec, offset, static_cast<std::uint16_t>((w & ~mask) | (bits & mask)));
}

// Where a record of the chart group goes that follows the type record and
// every record of `before`.
int GrammarPosition(const TChartRecord& chartFormat, std::initializer_list<ChartId> before) {
  // Child 0 is the type record and is skipped unseen; an empty group gives position 0. For
  // children Bar, ChartFormatLink, Legend and a list holding ChartFormatLink the scan stops at
  // Legend and returns 2, so the new record lands in front of the legend.
  std::size_t i = chartFormat.Count() > 0 ? 1 : 0;
  for (; i < chartFormat.Count(); ++i) {
    bool passes = false;
    for (ChartId id : before) passes = passes || chartFormat.GetRecord(i).Id() == xls::Id(id);
    // The first record not in the list ends the scan, even if a listed one follows later.
    if (!passes) break;
  }
  return static_cast<int>(i);
}

// Picks the view class from the id of the group's first child. An id without a case raises, with
// the id in hex: 0x103D gives "Unknown chart style 103D".
std::unique_ptr<TChartStyle> NewStyle(std::uint16_t typeId) {
  switch (typeId) {
    case xls::Id(ChartId::Bar):
      return std::make_unique<TChartStyleBarColumn>();
    case xls::Id(ChartId::Line):
      return std::make_unique<TChartStyleLine>();
    case xls::Id(ChartId::Pie):
      return std::make_unique<TChartStylePie>();
    case xls::Id(ChartId::Area):
      return std::make_unique<TChartStyleArea>();
    case xls::Id(ChartId::Scatter):
      return std::make_unique<TChartStyleScatter>();
    case xls::Id(ChartId::Radar):
      return std::make_unique<TChartStyleRadar>();
    case xls::Id(ChartId::Surface):
      return std::make_unique<TChartStyleSurface>();
    case xls::Id(ChartId::RadarArea):
      return std::make_unique<TChartStyleRadarArea>();
    case xls::Id(ChartId::BopPop):
      return std::make_unique<TChartStyleBopPop>();
    default: {
      char text[40];
      std::snprintf(text, sizeof text, "Unknown chart style %.4X", typeId);
      throw Exception(text);
    }
  }
}

}  // namespace

// --- Axes ----------------------------------------------------------------------

int TCatSerAxisScaling::CrossingPoint() const { return ChartU16(CheckData(), 0); }
// Zero is refused here and in the two frequency setters below; 1 to 65535 fits the unsigned word
// exactly.
void TCatSerAxisScaling::SetCrossingPoint(int v) {
  SetRange(CheckData(), 0, v, 1, 0xFFFF, "Value out of range");
}
int TCatSerAxisScaling::LabelsFrequency() const { return ChartU16(CheckData(), 2); }
void TCatSerAxisScaling::SetLabelsFrequency(int v) {
  SetRange(CheckData(), 2, v, 1, 0xFFFF, "Value out of range");
}
int TCatSerAxisScaling::TickMarksFrequency() const { return ChartU16(CheckData(), 4); }
void TCatSerAxisScaling::SetTickMarksFrequency(int v) {
  SetRange(CheckData(), 4, v, 1, 0xFFFF, "Value out of range");
}
// The low three bits of the word at 6 are the option set; SetOptions leaves the other thirteen as
// they are.
TCatSerAxisScalingOptions TCatSerAxisScaling::Options() const {
  return TCatSerAxisScalingOptions::FromBits(ChartU16(CheckData(), 6) & 0x07u);
}
void TCatSerAxisScaling::SetOptions(TCatSerAxisScalingOptions options) {
  SetMaskedBits(CheckData(), 6, 0x07, options.Bits());
}

// The values are 8-byte doubles laid end to end, so field 3 starts at byte 24. Fields 0 to 4 fill
// the 40 bytes before the flag word.
double TValueAxisScaling::Get(int field) const {
  return ChartF64(CheckData(), static_cast<std::size_t>(field) * 8);
}
// Each value has a flag at its own bit number in the word at 40, and the two are kept in step: a
// zero sets the flag, any other value clears it. Storing 2.5 in field 1 writes bytes 8 to 15 and
// clears bit 1.
void TValueAxisScaling::Set(int field, double v) {
  TChartRecord& rec = CheckData();
  ChartU16(rec, 40);  // the whole record is there before anything changes
  SetChartF64(rec, static_cast<std::size_t>(field) * 8, v);
  SetMaskedBits(rec, 40, static_cast<std::uint16_t>(1u << field), v == 0 ? 0xFFFFu : 0u);
}
// Bits 5 to 7 are the options, passed on unshifted. The lower five belong to Set, so the mask
// keeps SetOptions from disturbing the per-value flags.
TValueAxisScalingOptions TValueAxisScaling::Options() const {
  return TValueAxisScalingOptions::FromBits(ChartU16(CheckData(), 40) & 0xE0u);
}
void TValueAxisScaling::SetOptions(TValueAxisScalingOptions options) {
  SetMaskedBits(CheckData(), 40, 0xE0, options.Bits());
}

// The derived axis supplies both the scaling view and the record id it binds to, through Scaling
// and ScalingId. Should an id occur twice, the later child wins.
void TChartAxis::Attach(TChartRecord* axis) {
  TRecordObject::Attach(axis);
  tick_.Attach(nullptr);
  Scaling().Attach(nullptr);
  if (axis == nullptr) return;
  for (std::size_t i = 0; i < axis->Count(); ++i) {
    TChartRecord& c = axis->GetRecord(i);
    if (c.Id() == xls::Id(ChartId::Tick)) tick_.Attach(&c);
    if (c.Id() == ScalingId()) Scaling().Attach(&c);
  }
}

// --- 3-D view ------------------------------------------------------------------

int TChart3D::Rotation() const { return ChartU16(CheckData(), 0); }
void TChart3D::SetRotation(int v) { SetRange(CheckData(), 0, v, 0, 360, "Invalid value"); }
// The cast to int16_t restores the sign of a negative angle: 0xFFA6 reads as -90, not 65446.
int TChart3D::Elevation() const { return static_cast<std::int16_t>(ChartU16(CheckData(), 2)); }
void TChart3D::SetElevation(int v) { SetRange(CheckData(), 2, v, -90, 90, "Invalid value"); }
int TChart3D::Distance() const { return ChartU16(CheckData(), 4); }
void TChart3D::SetDistance(int v) { SetRange(CheckData(), 4, v, 0, 100, "Invalid value"); }
int TChart3D::RelHeight() const { return ChartU16(CheckData(), 6); }
void TChart3D::SetRelHeight(int v) {
  SetChartU16(CheckData(), 6, static_cast<std::uint16_t>(v));
}
int TChart3D::RelDepth() const { return ChartU16(CheckData(), 8); }
void TChart3D::SetRelDepth(int v) { SetChartU16(CheckData(), 8, static_cast<std::uint16_t>(v)); }
int TChart3D::SeriesSpace() const { return ChartU16(CheckData(), 10); }
void TChart3D::SetSeriesSpace(int v) {
  SetChartU16(CheckData(), 10, static_cast<std::uint16_t>(v));
}
// Mask 0x27 covers bits 0, 1, 2 and 5. The word 0x16 that SetIs3D stores has bits 1, 2 and 4, so
// it reads here as 0x06, and bit 4 survives SetOptions.
TChart3DOptions TChart3D::Options() const {
  return TChart3DOptions::FromBits(ChartU16(CheckData(), 12) & 0x27u);
}
void TChart3D::SetOptions(TChart3DOptions options) {
  SetMaskedBits(CheckData(), 12, 0x27, options.Bits());
}

// --- Gel frame -----------------------------------------------------------------

TGelFrame::~TGelFrame() {
  // Unbinding here writes the table back and removes the callback that captures this object. The
  // bound record must still exist at this point, and an exception may not leave a destructor.
  try {
    Attach(nullptr);
  } catch (...) {
    // A table too large for its record keeps the record as it was.
  }
}

// Moves the property table between record and view. While bound, opt_ and rest_ hold the current
// content and the record's bytes are refreshed only by UpdateRecord or by unbinding. Binding the
// same record again is sound, since the old content is saved before it is parsed.
void TGelFrame::Attach(TChartRecord* gelFrame) {
  if (TChartRecord* old = Record()) {
    // The binding and the callback go before SaveToBuffer, which can raise; afterwards nothing
    // calls into this view even if the save failed.
    TRecordObject::Attach(nullptr);
    if (auto* update = dynamic_cast<TChartRecordUpdate*>(old)) update->OnUpdate = nullptr;
    // The record holds the table again, for a write without this view.
    std::vector<std::uint8_t> data = opt_.SaveToBuffer(true);
    data.insert(data.end(), rest_.begin(), rest_.end());
    old->Data() = std::move(data);
  }
  opt_.Clear();
  rest_.clear();
  // Every check below comes before the binding, so a malformed record leaves the view unbound and
  // its tables empty.
  if (gelFrame == nullptr) return;
  const std::vector<std::uint8_t>& data = gelFrame->Data();
  if (data.size() < TMsoHeader::kSize) throw Exception("First MSO record in Gelframe is not OPT");
  const TMsoHeader h = TMsoHeader::Parse(data.data());
  if (h.RecType != Type(MsoType::Opt)) throw Exception("First MSO record in Gelframe is not OPT");
  // The subtraction cannot wrap, because the size was compared with kSize above. Data of kSize +
  // 10 bytes accepts a Length of at most 10.
  if (h.Length > data.size() - TMsoHeader::kSize) throw Exception("GELFRAME record is cut");
  opt_.LoadFromBuffer({data.data() + TMsoHeader::kSize, h.Length}, h.Instance);
  // Whatever follows the first table is kept byte for byte and appended again on each save, so it
  // survives editing.
  rest_.assign(data.begin() + static_cast<std::ptrdiff_t>(TMsoHeader::kSize + h.Length), data.end());
  TRecordObject::Attach(gelFrame);
  if (auto* update = dynamic_cast<TChartRecordUpdate*>(gelFrame))
    update->OnUpdate = [this](TChartRecord&) { UpdateRecord(); };
}

// Rebuilds the record's whole data from the table and the kept tail; edits made through opt_ do
// not reach the record before this runs.
void TGelFrame::UpdateRecord() {
  TChartRecord& rec = CheckData();
  std::vector<std::uint8_t> data = opt_.SaveToBuffer(true);
  data.insert(data.end(), rest_.begin(), rest_.end());
  rec.Data() = std::move(data);
}

// Fills the table with a default gradient of properties and makes sure the chart has a drawing. It
// needs a bound record within a tree that has a root; what can be looked up is looked up first, so
// those errors leave table and tree unchanged.
void TGelFrame::SetDefaults() {
  TChartRecord& rec = CheckData();
  TChartRecord* root = rec.GetRoot();
  if (root == nullptr) throw Exception("Can not find chart root record");
  TChartOwner* owner = root->Owner();
  // A root without an owner needs no drawing, and then a missing Protect record is no error
  // either.
  const bool needsDrawing = owner != nullptr && owner->OwnDrawing() == nullptr;
  const int protect = root->IndexOfRecId(xls::Id(RecordId::Protect));
  if (needsDrawing && protect < 0) throw Exception("Can not find insertion point for MSODRAWING");

  opt_.Clear();
  rest_.clear();
  // Properties go in by ascending id, 30 in all: 0x180 to 0x19C without a gap, then 0x1BF.
  opt_.Add(0x180, 7);
  opt_.Add(0x181, 0x08000009);
  opt_.Add(0x182, 0x10000);
  opt_.Add(0x183, 0x08000016);
  opt_.Add(0x184, 0x10000);
  opt_.Add(0x185, 0x100000F4);
  opt_.AddComplex(0x186, 0, true);
  opt_.AddComplex(0x187, 0);
  for (std::uint16_t id = 0x188; id <= 0x18B; ++id) opt_.Add(id, 0);
  opt_.Add(0x18C, 100);
  for (std::uint16_t id = 0x18D; id <= 0x196; ++id) opt_.Add(id, 0);
  opt_.AddComplex(0x197, 0);
  for (std::uint16_t id = 0x198; id <= 0x19B; ++id) opt_.Add(id, 0);
  opt_.Add(0x19C, 0x40000003);
  opt_.Add(0x1BF, 0x001F001C);
  // Must follow the last Add, as the count goes into the table's header and the loader relies on
  // it to parse the entries.
  opt_.UpdateInstanceCount();
  // Set here as well as in Attach, because SetHasFillEffects binds through the base class and so
  // skips the override.
  if (auto* update = dynamic_cast<TChartRecordUpdate*>(&rec))
    update->OnUpdate = [this](TChartRecord&) { UpdateRecord(); };
  UpdateRecord();

  if (needsDrawing) {
    owner->NewOwnDrawing().EnsureInGroup();
    // The index found at the start still holds, since nothing was inserted under the root in
    // between; the new record goes directly behind Protect.
    root->InsertRecord(protect + 1, xls::Id(RecordId::MsoDrawing), 0);
  }
}

int TGelFrame::PictureType() const {
  // Called for its exception alone: the table is a member, so an unbound view would otherwise
  // answer 0.
  CheckData();
  const int at = opt_.IndexOf(0x186);
  if (at < 0) return 0;
  // No such property gives 0; data too short for a header word, or an unlisted signature, gives 1.
  const std::span<const std::uint8_t> blip = opt_.GetComplexData(static_cast<std::size_t>(at));
  if (blip.size() < 2) return 1;
  // The shift drops the low four bits of the header word and leaves the signature. Bytes 00 6E
  // read as 0x6E00, become 0x6E0 and give 6.
  switch (Le16(blip.data()) >> 4) {
    case 0x216:
      return 3;
    case 0x3D4:
      return 2;
    case 0x542:
      return 4;
    case 0x46A:
      return 5;
    case 0x6E0:
      return 6;
    case 0x7A8:
      return 7;
    default:
      return 1;
  }
}

// --- Frames and legend ---------------------------------------------------------

void TPaintFrame::Attach(TChartRecord* frame) {
  TRecordObject::Attach(frame);
  line_.Attach(nullptr);
  area_.Attach(nullptr);
  // Saves the previous gel table into its record, so the frame bound before must still be alive
  // when the view moves to another.
  gel_.Attach(nullptr);
  if (frame == nullptr) return;
  for (std::size_t i = 0; i < frame->Count(); ++i) {
    TChartRecord& c = frame->GetRecord(i);
    if (c.Id() == xls::Id(ChartId::LineFormat)) line_.Attach(&c);
    if (c.Id() == xls::Id(ChartId::AreaFormat)) area_.Attach(&c);
    if (c.Id() == xls::Id(ChartRecordId::GelFrame)) gel_.Attach(&c);
  }
}

void TPaintFrame::SetHasFillEffects(bool on) {
  TChartRecord& frame = CheckData();
  if (on == HasFillEffects()) return;
  if (on) {
    // Appended as the last child, which is why the handler below can delete it by Count() - 1.
    TChartRecord& gel = frame.InsertRecord(-1, xls::Id(ChartRecordId::GelFrame), 0, true);
    try {
      // Bound to a record without a table yet: the defaults give it one.
      gel_.TRecordObject::Attach(&gel);
      gel_.SetDefaults();
    } catch (...) {
      // The base version only drops the pointer. The override would first save a table into a
      // record that is about to be deleted, and could raise again.
      gel_.TRecordObject::Attach(nullptr);
      frame.DeleteRecord(frame.Count() - 1);
      throw;
    }
  } else {
    // The pointer is taken first because unbinding clears it, and the record is deleted last
    // because unbinding still writes to it.
    TChartRecord* gel = gel_.Record();
    gel_.Attach(nullptr);
    frame.DeleteRecord(static_cast<std::size_t>(IndexOf(frame, gel)));
  }
}

void TPaintFrame::CreateRecords(TChartRecord& parent) {
  TChartRecord& frame = parent.InsertRecord(-1, xls::Id(ChartId::Frame), 4);
  SetChartU16(frame, 2, 3);
  // Runs before the children exist and leaves their views unbound; each is then bound by hand as
  // its record is added, since SetDefaults needs a bound view.
  Attach(&frame);
  line_.Attach(&frame.InsertRecord(-1, xls::Id(ChartId::LineFormat), 12));
  line_.SetDefaults();
  area_.Attach(&frame.InsertRecord(-1, xls::Id(ChartId::AreaFormat), 16));
  area_.SetDefaults();
}

void TChartLegend::Attach(TChartRecord* legend) {
  TRecordObject::Attach(legend);
  frame_.Attach(nullptr);
  if (legend == nullptr) return;
  for (std::size_t i = 0; i < legend->Count(); ++i)
    if (legend->GetRecord(i).Id() == xls::Id(ChartId::Frame)) frame_.Attach(&legend->GetRecord(i));
}

// Values 0 to 4 map straight to the enum and all others read as cltNotDocked. A stored 9 thus
// reads as not docked, and setting that type again stores 7.
TChartLegendType TChartLegend::LegendType() const {
  const std::uint8_t v = ChartU8(CheckData(), 16);
  return v <= 4 ? static_cast<TChartLegendType>(v) : TChartLegendType::cltNotDocked;
}

void TChartLegend::SetLegendType(TChartLegendType type) {
  const std::uint8_t v = type == TChartLegendType::cltNotDocked ? 7 : static_cast<std::uint8_t>(type);
  SetChartU8(CheckData(), 16, v);
}

TChartLegendSpacing TChartLegend::LegendSpacing() const {
  return static_cast<TChartLegendSpacing>(ChartU8(CheckData(), 17));
}
void TChartLegend::SetLegendSpacing(TChartLegendSpacing spacing) {
  SetChartU8(CheckData(), 17, static_cast<std::uint8_t>(spacing));
}
bool TChartLegend::Vertical() const { return (ChartU16(CheckData(), 18) & 0x10) != 0; }
void TChartLegend::SetVertical(bool on) {
  SetMaskedBits(CheckData(), 18, 0x10, on ? 0x10u : 0u);
}

void TChartLegend::SetHasFrame(bool on) {
  TChartRecord& legend = CheckData();
  if (on == HasFrame()) return;
  if (on) {
    frame_.CreateRecords(legend);
  } else {
    // Unbinding the frame also unbinds its line, area and gel views, so none points into the
    // subtree deleted next.
    TChartRecord* frame = frame_.Record();
    frame_.Attach(nullptr);
    legend.DeleteRecord(static_cast<std::size_t>(IndexOf(legend, frame)));
  }
}

// --- Chart styles --------------------------------------------------------------

void TChartStyle::Attach(TChartRecord* chartFormat) {
  TRecordObject::Attach(chartFormat);
  chart3D_.Attach(nullptr);
  legend_.Attach(nullptr);
  defDataPoint_.Attach(nullptr);
  if (chartFormat == nullptr) return;
  for (std::size_t i = 0; i < chartFormat->Count(); ++i) {
    TChartRecord& c = chartFormat->GetRecord(i);
    // An index word above 0xF000 marks the group's default point; a DATAFORMAT with an ordinary
    // index is passed over. SetHasDefDataPoint writes 0xFFFD, which meets this test when the tree
    // is bound again.
    if (c.Id() == xls::Id(ChartId::DataFormat) && ChartU16(c, 4) > 0xF000) defDataPoint_.Attach(&c);
    if (c.Id() == xls::Id(ChartId::Legend)) legend_.Attach(&c);
    if (c.Id() == xls::Id(ChartId::Chart3D)) chart3D_.Attach(&c);
  }
}

bool TChartStyle::VaryColors() const { return (ChartU16(CheckData(), 16) & 1) != 0; }
void TChartStyle::SetVaryColors(bool on) { SetMaskedBits(CheckData(), 16, 1, on ? 1u : 0u); }

void TChartStyle::SetHasDefDataPoint(bool on) {
  TChartRecord& chartFormat = CheckData();
  if (on == HasDefDataPoint()) return;
  if (on) {
    TChartRecord& df = chartFormat.InsertRecord(-1, xls::Id(ChartId::DataFormat), 8);
    SetChartU16(df, 4, 0xFFFD);
    // The children must be there before the binding, as TDataPoint::Attach raises for a DATAFORMAT
    // without any.
    df.AddDefaultRecords(3);
    defDataPoint_.Attach(&df);
  } else {
    TChartRecord* df = defDataPoint_.Record();
    defDataPoint_.Attach(nullptr);
    chartFormat.DeleteRecord(static_cast<std::size_t>(IndexOf(chartFormat, df)));
  }
}

void TChartStyleBarColumn::SetHorizontal(bool on) {
  TChartRecord& bar = GetChild(0);
  SetMaskedBits(bar, 4, 1, on ? 1u : 0u);
}

// Scatter and bubble share one record type and differ in bit 0 of its word at 4, which
// SetChartType sets for bubble.
TXLSChartType TChartStyleScatter::GetChartType() const {
  return (ChartU16(GetChild(0), 4) & 1) != 0 ? TXLSChartType::xctBubble
                                             : TXLSChartType::xctScatter;
}

// --- Plot area -----------------------------------------------------------------

void TChartPlotArea::Attach(TChartRecord* axisParent) {
  TRecordObject::Attach(axisParent);
  categoryAxis_.Attach(nullptr);
  serieAxis_.Attach(nullptr);
  valueAxis_.Attach(nullptr);
  frame_.Attach(nullptr);
  // Destroys the old style with its views, so their records must still exist. Style() raises until
  // a CHARTFORMAT child is bound.
  style_.reset();
  if (axisParent == nullptr) return;
  for (std::size_t i = 0; i < axisParent->Count(); ++i) {
    TChartRecord& c = axisParent->GetRecord(i);
    switch (c.Id()) {
      case xls::Id(ChartId::ChartFormat): {
        if (c.Count() == 0) throw Exception("Chart style record is missing");
        style_.reset();
        // Held locally until Attach succeeds: if it raises, style_ stays null rather than pointing
        // to a half-bound style.
        std::unique_ptr<TChartStyle> style = NewStyle(c.GetRecord(0).Id());
        style->Attach(&c);
        style_ = std::move(style);
        break;
      }
      case xls::Id(ChartId::Axis): {
        const std::uint16_t type = ChartU16(c, 0);
        if (type == 0) {
          categoryAxis_.Attach(&c);
        } else if (type == 1) {
          valueAxis_.Attach(&c);
        } else if (type == 2) {
          serieAxis_.Attach(&c);
        } else {
          throw Exception("Unknown axis type " + std::to_string(type));
        }
        break;
      }
      case xls::Id(ChartId::Frame):
        frame_.Attach(&c);
        break;
      default:
        break;
    }
  }
}

// Covers both an unbound plot area and one without a chart group, so the callers below need no
// check of their own.
TChartStyle& TChartPlotArea::Style() const {
  if (style_ == nullptr) ThrowNoData();
  return *style_;
}

TXLSChartType TChartPlotArea::ChartType() const { return Style().GetChartType(); }

// Swaps the chart group's content for another type. The CHARTFORMAT record itself stays with its
// own fields, but all its children go, legend and 3-D view included. Asking for the current type
// returns early and keeps them.
void TChartPlotArea::SetChartType(TXLSChartType type) {
  if (type == TXLSChartType::xctNone) throw Exception("Invalid chart type");
  TChartStyle& old = Style();
  if (type == old.GetChartType()) return;
  // Fetched before the reset, which destroys the style that `old` refers to. The reset in turn
  // precedes the deletions, so no view is left bound to a deleted child.
  TChartRecord& chartFormat = *old.Record();
  style_.reset();
  while (chartFormat.Count() > 0) chartFormat.DeleteRecord(chartFormat.Count() - 1);
  int kind = 5;
  switch (type) {
    case TXLSChartType::xctArea:
      kind = 4;
      break;
    case TXLSChartType::xctBubble:
    case TXLSChartType::xctScatter:
      kind = 9;
      break;
    case TXLSChartType::xctLine:
      kind = 6;
      break;
    case TXLSChartType::xctPie:
      kind = 7;
      break;
    case TXLSChartType::xctRadar:
      kind = 8;
      break;
    case TXLSChartType::xctSurface:
      kind = 10;
      break;
    default:
      break;
  }
  chartFormat.AddDefaultRecords(kind);
  TChartRecord& typeRecord = chartFormat.GetRecord(0);
  // Column and bar use the same default records; the cleared bit is the one SetHorizontal(false)
  // clears. Bubble likewise starts from the scatter records and sets its bit.
  if (type == TXLSChartType::xctColumn) SetMaskedBits(typeRecord, 4, 1, 0);
  if (type == TXLSChartType::xctBubble) SetMaskedBits(typeRecord, 4, 1, 1);
  std::unique_ptr<TChartStyle> style = NewStyle(typeRecord.Id());
  style->Attach(&chartFormat);
  style_ = std::move(style);
}

bool TChartPlotArea::Is3D() const { return Style().Chart3D().HasData(); }

void TChartPlotArea::SetIs3D(bool on) {
  TChartStyle& style = Style();
  if (on == Is3D()) return;
  TChartRecord& chartFormat = *style.Record();
  if (on) {
    // Refuses a group that has no record besides its type record.
    if (chartFormat.Count() < 2) throw Exception("Invalid record");
    // The 3-D record goes ahead of a legend already present; SetHasLegend lists Chart3D as well,
    // so the order is the same whichever is added first.
    const int at = GrammarPosition(chartFormat, {ChartId::ChartFormatLink, ChartId::SeriesList});
    TChartRecord& rec = chartFormat.InsertRecord(at, xls::Id(ChartId::Chart3D), 14);
    // Seven words at offsets 0 to 12 fill the 14 bytes; the first four read back as rotation 20,
    // elevation 15, distance 30 and relative height 100.
    for (const auto& [offset, v] : {std::pair{0, 20}, {2, 15}, {4, 30}, {6, 100}, {8, 100},
                                    {10, 150}, {12, 0x16}})
      SetChartU16(rec, static_cast<std::size_t>(offset), static_cast<std::uint16_t>(v));
    style.Chart3D().Attach(&rec);
  } else {
    TChartRecord* rec = style.Chart3D().Record();
    style.Chart3D().Attach(nullptr);
    chartFormat.DeleteRecord(static_cast<std::size_t>(IndexOf(chartFormat, rec)));
  }
}

bool TChartPlotArea::HasLegend() const { return Style().Legend().HasData(); }

void TChartPlotArea::SetHasLegend(bool on) {
  TChartStyle& style = Style();
  if (on == HasLegend()) return;
  TChartRecord& chartFormat = *style.Record();
  if (on) {
    const int at = GrammarPosition(
        chartFormat, {ChartId::ChartFormatLink, ChartId::SeriesList, ChartId::Chart3D});
    TChartRecord& legend = chartFormat.InsertRecord(at, xls::Id(ChartId::Legend), 20);
    // The 40 hex digits give 20 bytes, exactly the size just inserted; the copy does not check the
    // target, so the two must change together.
    const std::vector<std::uint8_t> data =
        HexStrToBytes(std::string_view("3C0E0000CE060000500100005E01000003011F00"));
    std::copy(data.begin(), data.end(), legend.Data().begin());
    // Comes before the binding, because Attach binds only a frame that is already among the
    // children.
    legend.AddDefaultRecords(1);
    style.Legend().Attach(&legend);
  } else {
    // As with the 3-D view, the pointer is saved, the view with its frame unbound, and only then
    // the record removed.
    TChartRecord* legend = style.Legend().Record();
    style.Legend().Attach(nullptr);
    chartFormat.DeleteRecord(static_cast<std::size_t>(IndexOf(chartFormat, legend)));
  }
}

}  // namespace xls
