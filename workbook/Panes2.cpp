/*
 * Turns a PANE record and the SELECTION records behind it into a TPane, and a TPane back into
 * records. Reading takes the PANE body first, then appends selections until another record comes.
 * There are two ways out, Records for bodies in memory and WritePane for a stream; both decide
 * alike whether a split exists, which pane is active and whether the kept selections are used or
 * replaced, so a change to these choices belongs in both.
 */
#include "workbook/Panes2.h"

#include <algorithm>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordData.h"
#include "biff/RecordIds.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"

namespace xls {

namespace {

// Out-of-range values stop at the nearest limit instead of wrapping: -5 gives 0 and 70000 gives
// 65535.
std::uint16_t Clamp16(std::int32_t v) {
  return static_cast<std::uint16_t>(std::clamp<std::int32_t>(v, 0, 0xFFFF));
}

// One range holding only the active cell.
std::vector<std::uint8_t> Selection(std::uint8_t pane, std::int32_t row, std::int32_t col) {
  const std::uint16_t r = Clamp16(row);
  const std::uint16_t c = Clamp16(col);
  // A range's columns are single bytes, so column 300 is written as 300 for the active cell but as
  // 255 for both ends of the range.
  const auto c8 = static_cast<std::uint8_t>(std::min<std::uint16_t>(c, 0xFF));
  std::vector<std::uint8_t> out{pane};
  AppendLe16(out, r);
  AppendLe16(out, c);
  AppendLe16(out, 0);  // active range
  AppendLe16(out, 1);  // range count
  AppendLe16(out, r);
  AppendLe16(out, r);
  out.push_back(c8);
  out.push_back(c8);
  return out;
}

}  // namespace

void TPane::Clear() {
  PaneType = TPaneType::ptNone;
  SplitColX = 0;
  SplitRowY = 0;
  LeftCol = 0;
  TopRow = 0;
  active_pane_ = 3;
  selections_.Clear();
}

void TPane::SetActivePane(std::uint8_t value) {
  if (value > 3) throw Exception("Value out of range");
  active_pane_ = value;
}

void TPane::ReadPane(std::span<const std::uint8_t> data) {
  ByteReader r(data);
  const std::uint16_t x = r.U16();
  const std::uint16_t y = r.U16();
  const std::uint16_t top = r.U16();
  const std::uint16_t left = r.U16();
  // All fields are read by now and this check comes before the assignments, so a short record or a
  // pane above 3 raises with the old state intact.
  SetActivePane(r.U8());
  SplitColX = x;
  SplitRowY = y;
  TopRow = top;
  LeftCol = left;
  // A type set earlier, such as ptFrozen, survives.
  if (PaneType == TPaneType::ptNone) PaneType = TPaneType::ptSplit;
}

std::optional<TPaneRecords> TPane::Records() const {
  const std::int32_t x = SplitColX;
  const std::int32_t y = SplitRowY;
  if (PaneType == TPaneType::ptNone || (x <= 0 && y <= 0)) return std::nullopt;
  // Panes are numbered 3 top left, 2 bottom left, 1 top right, 0 bottom right. A split at x 2 and
  // y 0 makes pane 1 active, one at x 2 and y 5 pane 0.
  const std::uint16_t active = x > 0 && y > 0 ? 0 : (x > 0 ? 1 : 2);

  TPaneRecords out;
  for (std::int32_t v : {x, y, TopRow, LeftCol}) AppendLe16(out.Pane, Clamp16(v));
  AppendLe16(out.Pane, active);

  const std::size_t panes = x > 0 && y > 0 ? 4 : 2;
  // Only the number of kept selections is compared, not their pane numbers. With three kept for a
  // four-pane split none is used and all four are generated.
  if (selections_.Count() == panes) {
    for (std::size_t i = 0; i < panes; ++i) out.Selections.push_back(selections_.GetRec(i).Data);
  } else if (x > 0 && y > 0) {
    out.Selections = {Selection(3, 0, 0), Selection(2, TopRow, 0), Selection(1, 0, LeftCol),
                      Selection(0, TopRow, LeftCol)};
  } else if (x > 0) {
    out.Selections = {Selection(3, TopRow, 0), Selection(1, 0, LeftCol)};
  } else {
    out.Selections = {Selection(3, 0, 0), Selection(2, TopRow, 0)};
  }
  return out;
}

const TBaseRecordStorage* TPane::UnsplitSelections() const {
  if (Records().has_value() || selections_.Count() == 0) return nullptr;
  for (std::size_t i = 0; i < selections_.Count(); ++i) {
    const TStorageRecord& r = selections_.GetRec(i);
    // The first byte of a SELECTION body is its pane number, and the empty test must come before
    // it is read. One selection for another pane rejects the whole list.
    if (r.Data.empty() || r.Data[0] != 3) return nullptr;
  }
  return &selections_;
}

// ---------------------------------------------------------------------------
// PANE and the SELECTION records after it. The writer writes them right after
// WINDOW2, from the model.

void ReadPane(TXLSReader& r) {
  TSheet& sheet = r.NeedSheet();
  r.SetKeep(false);
  sheet.Pane().ReadPane(r.Data());
  // The selections of the panes belong to the pane, not to the storage.
  while (r.NextRecordId() == Id(RecordId::Selection)) {
    const TReadRecord selection = r.ReadNextRecord();
    sheet.Pane().Selections().AddRec(Id(RecordId::Selection), selection.Data);
  }
}

void WriteSelection(TXLSStream& stream, std::uint8_t pane, std::uint16_t row, std::uint16_t col) {
  TRecordData d;
  d.U8(pane);
  d.U16(row);
  d.U16(col);
  // Index of the active range, then the number of ranges; the rows and columns after them are that
  // one range's first and last.
  d.U16(0);
  d.U16(1);
  d.U16(row);
  d.U16(row);
  d.U8(static_cast<std::uint8_t>(col));
  d.U8(static_cast<std::uint8_t>(col));
  d.WriteTo(stream, Id(RecordId::Selection));
}

void WritePane(TXLSStream& stream, const TPane& pane) {
  const std::int32_t x = pane.SplitColX, y = pane.SplitRowY;
  if (pane.PaneType == TPaneType::ptNone || (x <= 0 && y <= 0)) {
    // A PANE without a split position says nothing, but the selection read
    // behind it is where the user left the cursor.
    if (const TBaseRecordStorage* kept = pane.UnsplitSelections()) kept->WriteAll(stream);
    return;
  }
  const auto word = [](std::int32_t v) {
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(v, 0, 0xFFFF));
  };
  const std::uint16_t t = word(pane.TopRow), l = word(pane.LeftCol);
  const std::uint8_t active = x > 0 && y > 0 ? 0 : (x > 0 ? 1 : 2);
  TRecordData d;
  d.U16(word(x));
  d.U16(word(y));
  d.U16(t);
  d.U16(l);
  d.U16(active);
  d.WriteTo(stream, Id(RecordId::Pane));

  const TBaseRecordStorage& kept = pane.Selections();
  const std::size_t wanted = x > 0 && y > 0 ? 4 : 2;
  if (kept.Count() == wanted) {
    kept.WriteAll(stream);
    return;
  }
  if (x > 0 && y > 0) {
    WriteSelection(stream, 3, 0, 0);
    WriteSelection(stream, 2, t, 0);
    WriteSelection(stream, 1, 0, l);
    WriteSelection(stream, 0, t, l);
  } else if (x > 0) {
    WriteSelection(stream, 3, t, 0);
    WriteSelection(stream, 1, 0, l);
  } else {
    WriteSelection(stream, 3, 0, 0);
    WriteSelection(stream, 2, t, 0);
  }
}

}  // namespace xls
