#include "workbook/CellAreas2.h"

#include <algorithm>
#include <string>
#include <utility>

#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

constexpr std::int32_t kLastCol = 255;

void CheckCol(std::uint16_t col) {
  if (col > kLastCol) {
    throw Exception("Invalid area column " + std::to_string(col) + " (columns are 0 to 255)");
  }
}

void CheckCols(std::uint16_t col1, std::uint16_t col2) {
  CheckCol(col1);
  CheckCol(col2);
}

// Corners in 32-bit arithmetic, so that "first row - 1" at row 0 is -1.
struct Box {
  std::int32_t col1, row1, col2, row2;
};

bool ClipToSheet(Box& b) { return ClipArea(b.col1, b.row1, b.col2, b.row2); }

TCellAreaRect RectOf(const Box& b) {
  return {static_cast<std::uint16_t>(b.row1), static_cast<std::uint16_t>(b.row2),
          static_cast<std::uint16_t>(b.col1), static_cast<std::uint16_t>(b.col2)};
}

TCellAreaRect RectOf(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                     std::uint16_t row2) {
  return {row1, row2, col1, col2};
}

bool Intersect(const TCellAreaRect& a, const TCellAreaRect& b, TCellAreaRect& out) {
  out.FirstRow = std::max(a.FirstRow, b.FirstRow);
  out.LastRow = std::min(a.LastRow, b.LastRow);
  out.FirstCol = std::max(a.FirstCol, b.FirstCol);
  out.LastCol = std::min(a.LastCol, b.LastCol);
  return out.FirstRow <= out.LastRow && out.FirstCol <= out.LastCol;
}

}  // namespace

void TCellArea::Assign(const TCellArea& source) {
  Col1 = source.Col1;
  Row1 = source.Row1;
  Col2 = source.Col2;
  Row2 = source.Row2;
}

TCellAreaRect TCellArea::GetRect() const { return RectOf(Col1, Row1, Col2, Row2); }

void TCellArea::SetRect(const TCellAreaRect& rect) {
  CheckCols(rect.FirstCol, rect.LastCol);
  Col1 = rect.FirstCol;
  Row1 = rect.FirstRow;
  Col2 = rect.LastCol;
  Row2 = rect.LastRow;
}

void TCellArea::SetArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                        std::uint16_t row2) {
  CheckCols(col1, col2);
  Col1 = col1;
  Row1 = row1;
  Col2 = col2;
  Row2 = row2;
}

void TCellArea::Normalize() {
  if (Col2 < Col1) std::swap(Col1, Col2);
  if (Row2 < Row1) std::swap(Row1, Row2);
}

TCellArea& TCellAreas::Add() { return *items_.emplace_back(std::make_unique<TCellArea>()); }

void TCellAreas::AddRect(const TCellAreaRect& rect) {
  auto area = std::make_unique<TCellArea>();
  area->SetRect(rect);
  items_.push_back(std::move(area));
}

TCellArea& TCellAreas::AddArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                               std::uint16_t row2) {
  auto area = std::make_unique<TCellArea>();
  area->SetArea(col1, row1, col2, row2);
  return *items_.emplace_back(std::move(area));
}

TCellArea& TCellAreas::GetItem(int index) {
  return const_cast<TCellArea&>(std::as_const(*this).GetItem(index));
}

const TCellArea& TCellAreas::GetItem(int index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *items_[static_cast<std::size_t>(index)];
}

void TCellAreas::Delete(int index) {
  GetItem(index);
  items_.erase(items_.begin() + index);
}

void TCellAreas::Normalize() {
  for (auto& area : items_) area->Normalize();
}

void TCellAreas::GetBoundingBox(TCellAreaRect& rect) const {
  rect = {65535, 0, 65535, 0};
  for (const auto& area : items_) {
    rect.FirstRow = std::min(rect.FirstRow, area->Row1);
    rect.FirstCol = std::min(rect.FirstCol, area->Col1);
    rect.LastRow = std::max(rect.LastRow, area->Row2);
    rect.LastCol = std::max(rect.LastCol, area->Col2);
  }
}

bool TCellAreas::IntersectsArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                                std::uint16_t row2) const {
  const TCellAreaRect r = RectOf(col1, row1, col2, row2);
  TCellAreaRect common;
  return std::any_of(items_.begin(), items_.end(),
                     [&](const auto& area) { return Intersect(area->GetRect(), r, common); });
}

// Appends the parts of area `index` outside `cut`: above, below, then left and right
// over the middle band, so that the parts never overlap.
bool TCellAreas::Split(int index, const TCellAreaRect& cut) {
  const TCellAreaRect a = GetItem(index).GetRect();
  const std::int32_t bandFirst = std::max(a.FirstRow, cut.FirstRow);
  const std::int32_t bandLast = std::min(a.LastRow, cut.LastRow);
  std::vector<Box> parts;
  if (a.FirstRow < cut.FirstRow)
    parts.push_back({a.FirstCol, a.FirstRow, a.LastCol, cut.FirstRow - 1});
  if (a.LastRow > cut.LastRow) parts.push_back({a.FirstCol, cut.LastRow + 1, a.LastCol, a.LastRow});
  if (a.FirstCol < cut.FirstCol)
    parts.push_back({a.FirstCol, bandFirst, cut.FirstCol - 1, bandLast});
  if (a.LastCol > cut.LastCol) parts.push_back({cut.LastCol + 1, bandFirst, a.LastCol, bandLast});
  for (const Box& part : parts) AddRect(RectOf(part));
  return !parts.empty();
}

// Merges the rectangle into the first area that covers it or shares a whole side
// with it (overlapping or touching); false when none does.
bool TCellAreas::Join(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2) {
  for (auto& area : items_) {
    const std::int32_t c1 = area->Col1, r1 = area->Row1, c2 = area->Col2, r2 = area->Row2;
    if (col1 >= c1 && row1 >= r1 && col2 <= c2 && row2 <= r2) return true;
    if (c1 == col1 && c2 == col2) {
      if (row2 >= r1 - 1 && row2 <= r2) {
        area->Row1 = static_cast<std::uint16_t>(row1);
        return true;
      }
      if (row1 >= r1 && row1 <= r2 + 1) {
        area->Row2 = static_cast<std::uint16_t>(row2);
        return true;
      }
    }
    if (r1 == row1 && r2 == row2) {
      if (col2 >= c1 - 1 && col2 <= c2) {
        area->Col1 = static_cast<std::uint16_t>(col1);
        return true;
      }
      if (col1 >= c1 && col1 <= c2 + 1) {
        area->Col2 = static_cast<std::uint16_t>(col2);
        return true;
      }
    }
  }
  return false;
}

void TCellAreas::DeleteArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                            std::uint16_t row2) {
  const TCellAreaRect cut = RectOf(col1, row1, col2, row2);
  // Parts appended by the splits lie outside the cut and are not examined again.
  int end = Count();
  int i = 0;
  TCellAreaRect common;
  while (i < end) {
    if (Intersect(GetItem(i).GetRect(), cut, common)) {
      Split(i, cut);
      Delete(i);
      --end;
    } else {
      ++i;
    }
  }
}

void TCellAreas::ClipToArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                            std::uint16_t row2) {
  const TCellAreaRect keep = RectOf(col1, row1, col2, row2);
  int i = 0;
  TCellAreaRect common;
  while (i < Count()) {
    if (Intersect(GetItem(i).GetRect(), keep, common)) {
      GetItem(i).SetRect(common);
      ++i;
    } else {
      Delete(i);
    }
  }
}

void TCellAreas::OffsetAreas(std::int32_t dCol, std::int32_t dRow) {
  int i = 0;
  while (i < Count()) {
    TCellArea& area = GetItem(i);
    Box b{area.Col1 + dCol, area.Row1 + dRow, area.Col2 + dCol, area.Row2 + dRow};
    if (ClipToSheet(b)) {
      area.SetRect(RectOf(b));
      ++i;
    } else {
      Delete(i);
    }
  }
}

// Moves `part`, clips it to the sheet and puts it into the list: joined into an
// area it touches along a whole side, or else cut out of every area and appended.
void TCellAreas::Place(const TCellAreaRect& part, std::int32_t dCol, std::int32_t dRow) {
  Box b{part.FirstCol + dCol, part.FirstRow + dRow, part.LastCol + dCol, part.LastRow + dRow};
  if (!ClipToSheet(b)) return;
  if (Join(b.col1, b.row1, b.col2, b.row2)) return;
  const TCellAreaRect moved = RectOf(b);
  DeleteArea(moved.FirstCol, moved.FirstRow, moved.LastCol, moved.LastRow);
  AddRect(moved);
}

void TCellAreas::CopyArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                          std::uint16_t row2, std::int32_t dCol, std::int32_t dRow) {
  const TCellAreaRect source = RectOf(col1, row1, col2, row2);
  // Every part is taken before any is placed: placing one cuts the areas at
  // its destination, and a source area cut so would leave its rest at the
  // end of the list, beyond the walk, uncopied.
  std::vector<TCellAreaRect> parts;
  TCellAreaRect common;
  for (const auto& area : items_) {
    if (Intersect(area->GetRect(), source, common)) parts.push_back(common);
  }
  for (const TCellAreaRect& part : parts) Place(part, dCol, dRow);
}

void TCellAreas::MoveArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                          std::uint16_t row2, std::int32_t dCol, std::int32_t dRow) {
  const TCellAreaRect source = RectOf(col1, row1, col2, row2);
  // The whole source is cut out before any part is placed, as CopyArea takes
  // its parts first: a part placed earlier would otherwise cut a source area
  // not yet walked and leave a piece of it behind, unmoved.
  std::vector<TCellAreaRect> parts;
  int end = Count();
  int i = 0;
  TCellAreaRect common;
  while (i < end) {
    if (Intersect(GetItem(i).GetRect(), source, common)) {
      parts.push_back(common);
      Split(i, source);
      Delete(i);
      --end;
    } else {
      ++i;
    }
  }
  for (const TCellAreaRect& part : parts) Place(part, dCol, dRow);
}

}  // namespace xls
