#include "workbook/CellStorage2.h"

#include <algorithm>
#include <string>
#include <utility>

#include "workbook/Exception.h"

namespace xls {

TCellStorage::TCellStorage() = default;

TCellStorage::~TCellStorage() { Clear(); }

std::unique_ptr<TCell>* TCellStorage::Slot(std::uint32_t key) const {
  if (key > kMaxCellKey) return nullptr;
  Block2* b2 = bands_[key >> 16].get();
  if (!b2) return nullptr;
  Block3* b3 = b2->rows[(key >> 8) & 255].get();
  if (!b3) return nullptr;
  Block4* b4 = b3->blocks[(key >> 4) & 15].get();
  if (!b4) return nullptr;
  return &b4->cells[key & 15];
}

void TCellStorage::Insert(std::uint32_t key, std::unique_ptr<TCell> cell) {
  CheckCellKey(key);
  if (cell && cell->Key() != key) {
    const std::string message = "[int] Cell of key " + std::to_string(cell->Key()) +
                                " stored at key " + std::to_string(key);
    // A cell stored at its own key stays there, owned once.
    if (Find(cell->Key()) == cell.get()) (void)cell.release();
    throw Exception(message);
  }
  cache_ = cell.get();
  auto& b2 = bands_[key >> 16];
  if (!b2) {
    if (!cell) return;
    b2 = std::make_unique<Block2>();
  }
  auto& b3 = b2->rows[(key >> 8) & 255];
  if (!b3) {
    if (!cell) return;
    b3 = std::make_unique<Block3>();
  }
  auto& b4 = b3->blocks[(key >> 4) & 15];
  if (!b4) {
    if (!cell) return;
    b4 = std::make_unique<Block4>();
  }
  auto& slot = b4->cells[key & 15];
  if (slot.get() == cell.get()) {
    // The caller handed back the very cell stored here: it stays, owned once.
    (void)cell.release();
    return;
  }
  // The new cell takes the old one's record itself, not its index: freeing the
  // old cell may delete a record and renumber the ones after it.
  if (slot && cell) cell->SetXF(slot->XF());
  slot = std::move(cell);
}

TCell* TCellStorage::Find(std::uint32_t key) {
  if (cache_ && cache_->Key() == key) return cache_;
  auto* slot = Slot(key);
  if (!slot || !*slot) return nullptr;
  cache_ = slot->get();
  return cache_;
}

void TCellStorage::Clear() {
  for (auto& b2 : bands_) {
    if (!b2) continue;
    for (auto& b3 : b2->rows) {
      if (!b3) continue;
      for (auto& b4 : b3->blocks) {
        if (!b4) continue;
        for (auto& cell : b4->cells) cell.reset();
        b4.reset();
      }
      b3.reset();
    }
    b2.reset();
  }
  cache_ = nullptr;
}

void TCellStorage::ResetIterator() { i1_ = i2_ = i3_ = i4_ = 0; }

TCell* TCellStorage::Next() {
  for (; i1_ < 256; ++i1_, i2_ = i3_ = i4_ = 0) {
    Block2* b2 = bands_[i1_].get();
    if (!b2) continue;
    for (; i2_ < 256; ++i2_, i3_ = i4_ = 0) {
      Block3* b3 = b2->rows[i2_].get();
      if (!b3) continue;
      for (; i3_ < 16; ++i3_, i4_ = 0) {
        Block4* b4 = b3->blocks[i3_].get();
        if (!b4) continue;
        while (i4_ < 16) {
          if (TCell* cell = b4->cells[i4_++].get()) return cell;
        }
      }
    }
  }
  return nullptr;
}

TCell* TCellStorage::NextBlank() {
  if (i1_ >= 256) return nullptr;
  int i3 = i3_, i4 = i4_;
  if (i4 >= 16) {
    ++i3;
    i4 = 0;
  }
  if (i3 >= 16) return nullptr;  // past column 255: never into the next row
  Block2* b2 = bands_[i1_].get();
  Block3* b3 = b2 ? b2->rows[i2_].get() : nullptr;
  Block4* b4 = b3 ? b3->blocks[i3].get() : nullptr;
  if (!b4) return nullptr;
  TCell* cell = b4->cells[i4].get();
  if (!cell || cell->CellType() != kCellTypeBlank) return nullptr;
  i3_ = i3;
  i4_ = i4 + 1;
  return cell;
}

void TCellStorage::CalcUsedRange() {
  std::int32_t firstCol = 255, lastCol = 0, firstRow = 65535, lastRow = 0;
  bool any = false;
  for (int a = 0; a < 256; ++a) {
    const Block2* b2 = bands_[a].get();
    if (!b2) continue;
    for (int b = 0; b < 256; ++b) {
      const Block3* b3 = b2->rows[b].get();
      if (!b3) continue;
      const std::int32_t row = a * 256 + b;
      for (int c = 0; c < 16; ++c) {
        const Block4* b4 = b3->blocks[c].get();
        if (!b4) continue;
        for (int d = 0; d < 16; ++d) {
          if (!b4->cells[d]) continue;
          const std::int32_t col = c * 16 + d;
          any = true;
          firstCol = std::min(firstCol, col);
          lastCol = std::max(lastCol, col);
          firstRow = std::min(firstRow, row);
          lastRow = std::max(lastRow, row);
        }
      }
    }
  }
  if (!any) firstCol = lastCol = firstRow = lastRow = 0;
  first_col_ = firstCol;
  last_col_ = lastCol;
  first_row_ = firstRow;
  last_row_ = lastRow;
}

}  // namespace xls
