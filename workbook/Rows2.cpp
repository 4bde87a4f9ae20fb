#include "workbook/Rows2.h"

#include <algorithm>
#include <string>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "workbook/CellPool.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"

namespace xls {

namespace {

constexpr std::uint16_t kDefaultXF = 15;

// Room for one more, growing geometrically, so that the push that follows
// cannot fail.
template <typename T>
void MakeRoom(std::vector<T>& v) {
  if (v.size() == v.capacity()) v.reserve(std::max<std::size_t>(16, 2 * v.capacity()));
}

}  // namespace

TXLSRow::TXLSRow(TCellFormats& xf_table, std::uint16_t xf_index, ChangeHandler on_change)
    : TFormattedObjectNotify(xf_table, xf_index, std::move(on_change)),
      options_(XFIndex() != kDefaultXF ? kRowOwnXF : 0) {}

TXLSRows::TXLSRows(TCellFormats& xf_table) : xf_table_(&xf_table) {}

TXLSRows::~TXLSRows() { Clear(); }

void TXLSRows::Clear() noexcept {
  objects_.clear();
  for (Slot* block : blocks_) cellpool::Free(block, sizeof(Slot) * kBlockSlots);
  blocks_.clear();
  count_ = 0;
  ordered_ = 0;
}

TXLSRows::Slot& TXLSRows::Append() {
  if ((count_ & (kBlockSlots - 1)) == 0) {
    MakeRoom(blocks_);
    blocks_.push_back(static_cast<Slot*>(cellpool::Allocate(sizeof(Slot) * kBlockSlots)));
  }
  return At(count_++);
}

void TXLSRows::AddRowRecord(std::span<const std::uint8_t> body) {
  Slot s;
  std::uint16_t xf_word;
  if (body.size() >= kRowRecordSize) [[likely]] {
    // Every field there: read straight, one per row of a large sheet.
    const std::uint8_t* d = body.data();
    s.row = Le16(d);
    s.first_col = Le16(d + 2);
    s.last_col = Le16(d + 4);
    s.height = Le16(d + 6);
    s.options = Le16(d + 12);
    xf_word = Le16(d + 14);
  } else {
    ByteReader r(body);  // raises where the body ends
    s.row = r.U16();
    s.first_col = r.U16();
    s.last_col = r.U16();
    s.height = r.U16();
    r.Skip(4);
    s.options = r.U16();
    xf_word = r.U16();
  }
  // Rows read in order need no sort: told here, not by a pass over them.
  const bool inOrder = ordered_ == count_ && (count_ == 0 || s.row >= last_read_);
  s.xf_flags = xf_word & static_cast<std::uint16_t>(~kRowXFMask);
  const std::uint16_t xf = (s.options & kRowOwnXF) != 0 ? (xf_word & kRowXFMask) : kDefaultXF;
  s.read_flags = (s.options & kRowOwnXF) != 0 && xf == kDefaultXF ? kReadOwnXF15 : 0;
  // A file's records are all default ones while it is read: no use to count.
  if (!xf_table_->DefaultHandle(xf, s.xf)) {
    TCellFormat& record = xf_table_->ForNewCell(xf);
    s.xf = record.Handle();
    Append() = s;
    xf_table_->AddUse(record);
  } else {
    Append() = s;
  }
  if (inOrder) ++ordered_;
  last_read_ = s.row;
}

void TXLSRows::Sort() {
  // Rows come in order from every writer seen: one pass tells, and only
  // rows out of order are sorted (stable, so rows read twice keep file order).
  // A row object may have been moved to another row since it was read.
  if (ordered_ == count_ && objects_.empty()) return;
  bool sorted = true;
  for (int i = 1; i < count_ && sorted; ++i) sorted = RowAt(i - 1) <= RowAt(i);
  if (sorted) return;
  std::vector<Slot> slots(static_cast<std::size_t>(count_));
  for (int i = 0; i < count_; ++i) slots[static_cast<std::size_t>(i)] = At(i);
  std::stable_sort(slots.begin(), slots.end(), [this](const Slot& a, const Slot& b) {
    return (a.xf == kNoHandle ? ObjectOf(a).Row() : a.row) <
           (b.xf == kNoHandle ? ObjectOf(b).Row() : b.row);
  });
  for (int i = 0; i < count_; ++i) At(i) = slots[static_cast<std::size_t>(i)];
}

int TXLSRows::IndexOfRow(std::int64_t row) const {
  if (row < 0 || row > 65535 || count_ == 0) return -1;
  int low = 0;
  int high = count_ - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const std::int64_t at = RowAt(middle);
    if (at < row) {
      low = middle + 1;
    } else if (at > row) {
      high = middle - 1;
    } else {
      return middle;
    }
  }
  return -1;
}

TXLSRow* TXLSRows::Find(std::int64_t row) {
  const int position = IndexOfRow(row);
  return position < 0 ? nullptr : &Materialize(At(position));
}

int TXLSRows::XFIndexOfRow(std::int64_t row) const {
  const int position = IndexOfRow(row);
  if (position < 0) return -1;
  const Slot& s = At(position);
  return s.xf == kNoHandle ? ObjectOf(s).XFIndex() : xf_table_->IndexOfHandle(s.xf);
}

void TXLSRows::CheckPosition(int position) const {
  if (position < 0 || position >= count_) {
    throw Exception("List index out of bounds (" + std::to_string(position) + ")");
  }
}

TXLSRow& TXLSRows::GetItem(int position) {
  CheckPosition(position);
  return Materialize(At(position));
}

TXLSRow& TXLSRows::Materialize(Slot& s) {
  if (s.xf == kNoHandle) return ObjectOf(s);
  MakeRoom(objects_);
  TCellFormat& record = xf_table_->ByHandle(s.xf);
  auto item =
      std::make_unique<TXLSRow>(*xf_table_, static_cast<std::uint16_t>(record.Index()), on_change_);
  item->SetRow(s.row);
  item->SetFirstCol(s.first_col);
  item->SetLastCol(s.last_col);
  item->SetHeight(s.height);
  item->SetOptions(s.options);
  item->SetXFWordFlags(s.xf_flags);
  // The object counted its own use of the record; the value's goes back.
  xf_table_->ReleaseUse(record);
  const std::size_t index = objects_.size();
  objects_.push_back(std::move(item));
  s.xf = kNoHandle;
  s.first_col = static_cast<std::uint16_t>(index & 0xFFFF);
  s.last_col = static_cast<std::uint16_t>(index >> 16);
  return *objects_.back();
}

RowBody TXLSRows::GetRowRecord(int position) const {
  CheckPosition(position);
  const Slot& s = At(position);
  Slot v = s;
  std::uint16_t xf;
  if (s.xf == kNoHandle) {
    const TXLSRow& row = ObjectOf(s);
    v.row = row.Row();
    v.first_col = row.FirstCol();
    v.last_col = row.LastCol();
    v.height = row.Height();
    v.options = row.Options();
    v.xf_flags = row.XFWordFlags();
    xf = row.XFIndex();
  } else {
    xf = xf_table_->IndexOfHandle(s.xf);
  }
  std::uint16_t options = v.options;
  if (xf != kDefaultXF || (s.read_flags & kReadOwnXF15) != 0) {
    options |= kRowOwnXF;
  } else {
    options &= static_cast<std::uint16_t>(~kRowOwnXF);
  }
  RowBody body{};
  PutLe16At(body, 0, v.row);
  PutLe16At(body, 2, v.first_col);
  PutLe16At(body, 4, v.last_col);
  PutLe16At(body, 6, v.height);
  PutLe16At(body, 12, options);
  PutLe16At(body, 14, static_cast<std::uint16_t>(v.xf_flags | (xf & kRowXFMask)));
  return body;
}

// ---------------------------------------------------------------------------
// ROW, at IR_CELLS: the cell writer puts each row's body before its cells.

void ReadRow(TXLSReader& r) { r.TakeSheetRecord(IR_CELLS).Rows().AddRowRecord(r.Data()); }

}  // namespace xls
