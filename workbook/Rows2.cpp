#include "workbook/Rows2.h"

#include <algorithm>
#include <string>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"

namespace xls {

namespace {

constexpr std::uint16_t kDefaultXF = 15;

}  // namespace

TXLSRow::TXLSRow(TCellFormats& xf_table, std::uint16_t xf_index, ChangeHandler on_change)
    : TFormattedObjectNotify(xf_table, xf_index, std::move(on_change)),
      options_(XFIndex() != kDefaultXF ? kRowOwnXF : 0) {}

TXLSRows::TXLSRows(TCellFormats& xf_table) : xf_table_(&xf_table) {}

void TXLSRows::AddRowRecord(std::span<const std::uint8_t> body) {
  ByteReader r(body);
  const std::uint16_t row = r.U16();
  const std::uint16_t first_col = r.U16();
  const std::uint16_t last_col = r.U16();
  const std::uint16_t height = r.U16();
  r.Skip(4);
  const std::uint16_t options = r.U16();
  const std::uint16_t xf_word = r.U16();
  const std::uint16_t xf = (options & kRowOwnXF) != 0 ? (xf_word & kRowXFMask) : kDefaultXF;
  auto item = std::make_unique<TXLSRow>(*xf_table_, xf, on_change_);
  item->SetRow(row);
  item->SetFirstCol(first_col);
  item->SetLastCol(last_col);
  item->SetHeight(height);
  item->SetOptions(options);
  item->SetXFWordFlags(xf_word);
  rows_.push_back(std::move(item));
}

void TXLSRows::Sort() {
  // Stable, so rows read twice keep file order; O(n log n) on any input.
  std::stable_sort(rows_.begin(), rows_.end(),
                   [](const auto& a, const auto& b) { return a->Row() < b->Row(); });
}

int TXLSRows::IndexOfRow(std::int64_t row) const {
  if (row < 0 || row > 65535 || rows_.empty()) return -1;
  int low = 0;
  int high = Count() - 1;
  while (low <= high) {
    const int middle = low + (high - low) / 2;
    const std::int64_t at = rows_[middle]->Row();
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

TXLSRow* TXLSRows::Find(std::int64_t row) const {
  const int position = IndexOfRow(row);
  return position < 0 ? nullptr : rows_[position].get();
}

TXLSRow& TXLSRows::GetItem(int position) const {
  if (position < 0 || position >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(position) + ")");
  }
  return *rows_[position];
}

RowBody TXLSRows::GetRowRecord(int position) const {
  const TXLSRow& row = GetItem(position);
  const std::uint16_t xf = row.XFIndex();
  std::uint16_t options = row.Options();
  if (xf != kDefaultXF) {
    options |= kRowOwnXF;
  } else {
    options &= static_cast<std::uint16_t>(~kRowOwnXF);
  }
  RowBody body{};
  PutLe16At(body, 0, row.Row());
  PutLe16At(body, 2, row.FirstCol());
  PutLe16At(body, 4, row.LastCol());
  PutLe16At(body, 6, row.Height());
  PutLe16At(body, 12, options);
  PutLe16At(body, 14, static_cast<std::uint16_t>(row.XFWordFlags() | (xf & kRowXFMask)));
  return body;
}

// ---------------------------------------------------------------------------
// ROW, at IR_CELLS: the cell writer puts each row's body before its cells.

void ReadRow(TXLSReader& r) { r.TakeSheetRecord(IR_CELLS).Rows().AddRowRecord(r.Data()); }

}  // namespace xls
