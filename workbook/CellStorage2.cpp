#include "workbook/CellStorage2.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "workbook/Exception.h"

namespace xls {

std::unique_ptr<TCellStorage::Block4>& TCellStorage::Row::At(int i) {
  if (i < Count()) return blocks_[i];
  using BlockPtr = std::unique_ptr<Block4>;
  const auto count = static_cast<std::size_t>(i) + 1;
  auto* grown = static_cast<BlockPtr*>(cellpool::Allocate(count * sizeof(BlockPtr)));
  for (std::size_t k = 0; k < count; ++k) {
    new (grown + k) BlockPtr(k < count_ ? std::move(blocks_[k]) : nullptr);
  }
  for (std::size_t k = 0; k < count_; ++k) blocks_[k].~BlockPtr();
  if (blocks_ != nullptr) cellpool::Free(blocks_, count_ * sizeof(BlockPtr));
  blocks_ = grown;
  count_ = static_cast<std::uint32_t>(count);
  return blocks_[i];
}

void TCellStorage::Row::Clear() {
  using BlockPtr = std::unique_ptr<Block4>;
  if (blocks_ == nullptr) return;
  for (std::size_t k = 0; k < count_; ++k) {
    if (Block4* b4 = blocks_[k].get()) {
      for (auto& cell : b4->cells) cell.reset();
    }
    blocks_[k].~BlockPtr();
  }
  cellpool::Free(blocks_, count_ * sizeof(BlockPtr));
  blocks_ = nullptr;
  count_ = 0;
}

TCellStorage::TCellStorage() = default;

TCellStorage::~TCellStorage() { Clear(); }

std::unique_ptr<TCell>* TCellStorage::Slot(std::uint32_t key) const {
  if (key > kMaxCellKey) return nullptr;
  Block2* b2 = bands_[key >> 16].get();
  if (!b2) return nullptr;
  Block4* b4 = b2->rows[(key >> 8) & 255].Get(static_cast<int>((key >> 4) & 15));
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
  Block4* b4 = (key >> 4) == last_block_key_ ? last_block_ : nullptr;
  if (b4 == nullptr) {
    auto& b2 = bands_[key >> 16];
    if (!b2) {
      if (!cell) return;
      b2 = std::make_unique<Block2>();
    }
    Row& row = b2->rows[(key >> 8) & 255];
    const int block = static_cast<int>((key >> 4) & 15);
    if (!cell && !row.Get(block)) return;
    auto& owned = row.At(block);
    if (!owned) owned = std::make_unique<Block4>();
    b4 = owned.get();
    last_block_ = b4;
    last_block_key_ = key >> 4;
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
  if (!slot && cell) {
    if (range_exact_) Grow(key);
  } else if (slot && !cell) {
    range_exact_ = false;
  }
  slot = std::move(cell);
}

void TCellStorage::Grow(std::uint32_t key) {
  const std::int32_t col = static_cast<std::int32_t>(key & 255);
  const std::int32_t row = static_cast<std::int32_t>(key >> 8);
  if (!range_any_) {
    range_any_ = true;
    range_first_col_ = range_last_col_ = col;
    range_first_row_ = range_last_row_ = row;
    return;
  }
  range_first_col_ = std::min(range_first_col_, col);
  range_last_col_ = std::max(range_last_col_, col);
  range_first_row_ = std::min(range_first_row_, row);
  range_last_row_ = std::max(range_last_row_, row);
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
    for (Row& row : b2->rows) row.Clear();
    b2.reset();
  }
  cache_ = nullptr;
  walk_block_ = nullptr;
  last_block_ = nullptr;
  range_exact_ = true;
  range_any_ = false;
}

void TCellStorage::ResetIterator() {
  i1_ = i2_ = i3_ = i4_ = 0;
  walk_block_ = nullptr;
}

TCell* TCellStorage::Next() {
  if (walk_block_ != nullptr) {
    while (i4_ < 16) {
      if (TCell* cell = walk_block_->cells[i4_++].get()) return cell;
    }
    walk_block_ = nullptr;
  }
  for (; i1_ < 256; ++i1_, i2_ = i3_ = i4_ = 0) {
    Block2* b2 = bands_[i1_].get();
    if (!b2) continue;
    for (; i2_ < 256; ++i2_, i3_ = i4_ = 0) {
      const Row& row = b2->rows[i2_];
      for (; i3_ < row.Count(); ++i3_, i4_ = 0) {
        Block4* b4 = row.Get(i3_);
        if (!b4) continue;
        while (i4_ < 16) {
          if (TCell* cell = b4->cells[i4_++].get()) {
            walk_block_ = b4;
            return cell;
          }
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
  Block4* b4 = b2 ? b2->rows[i2_].Get(i3) : nullptr;
  if (!b4) return nullptr;
  TCell* cell = b4->cells[i4].get();
  if (!cell || cell->CellType() != kCellTypeBlank) return nullptr;
  i3_ = i3;
  i4_ = i4 + 1;
  walk_block_ = b4;
  return cell;
}

void TCellStorage::CalcUsedRange() {
  if (!range_exact_) WalkUsedRange();
  if (range_any_) {
    first_col_ = range_first_col_;
    last_col_ = range_last_col_;
    first_row_ = range_first_row_;
    last_row_ = range_last_row_;
  } else {
    first_col_ = last_col_ = first_row_ = last_row_ = 0;
  }
}

void TCellStorage::WalkUsedRange() {
  std::int32_t firstCol = 255, lastCol = 0, firstRow = 65535, lastRow = 0;
  bool any = false;
  for (int a = 0; a < 256; ++a) {
    const Block2* b2 = bands_[a].get();
    if (!b2) continue;
    for (int b = 0; b < 256; ++b) {
      const Row& row = b2->rows[b];
      const std::int32_t rowNumber = a * 256 + b;
      for (int c = 0; c < row.Count(); ++c) {
        const Block4* b4 = row.Get(c);
        if (!b4) continue;
        for (int d = 0; d < 16; ++d) {
          if (!b4->cells[d]) continue;
          const std::int32_t col = c * 16 + d;
          any = true;
          firstCol = std::min(firstCol, col);
          lastCol = std::max(lastCol, col);
          firstRow = std::min(firstRow, rowNumber);
          lastRow = std::max(lastRow, rowNumber);
        }
      }
    }
  }
  range_exact_ = true;
  range_any_ = any;
  range_first_col_ = firstCol;
  range_last_col_ = lastCol;
  range_first_row_ = firstRow;
  range_last_row_ = lastRow;
}

}  // namespace xls
