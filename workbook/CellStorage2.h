// The cells of one worksheet, stored by key (row * 256 + column) in a four-level
// table sized for the whole grid of 65536 rows by 256 columns: 256 bands of 256
// rows, each row 16 blocks of 16 cells. Blocks are allocated on the first store
// into them and freed only by Clear, so memory grows with the occupied parts of
// rows, never with the grid; a row reaches only as far as its last block. Store
// and find are four indexed steps, or one comparison when the last cell found
// or stored is asked for again.
//
// Blocks come from the small-object pool like the cells. The used range is kept
// up to date as cells are stored; only a removal makes CalcUsedRange walk the
// blocks again.
//
// Ownership: the storage owns every cell stored in it and frees a cell when it is
// replaced, removed or cleared; pointers handed out stay valid until then. One
// walk (ResetIterator / Next / NextBlank) at a time; storing during a walk
// changes what the rest of the walk returns.
//
// Throws: Insert raises xls::Exception for a key above 0xFFFFFF or a cell whose
// own key is another; nothing else raises.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "workbook/Cell2.h"
#include "workbook/CellPool.h"

namespace xls {

class TCellStorage {
 public:
  TCellStorage();
  ~TCellStorage();
  TCellStorage(const TCellStorage&) = delete;
  TCellStorage& operator=(const TCellStorage&) = delete;

  // Stores `cell` at `key`. A different cell already there is freed, and the new
  // cell takes over its XF record (so a value set into a formatted cell keeps the
  // format). A null cell removes. Storing the cell that is already there changes
  // nothing.
  void Insert(std::uint32_t key, std::unique_ptr<TCell> cell);
  void Remove(std::uint32_t key) { Insert(key, nullptr); }
  // The cell at `key`, or nullptr.
  TCell* Find(std::uint32_t key);

  // Frees every cell (in key order) and block. The walk position stays.
  void Clear();

  void ResetIterator();
  // The next cell in row-major order; nullptr after the last until ResetIterator.
  TCell* Next();
  // The blank cell in the column right after the one last taken, in the same
  // row (across 16-column blocks, never past column 255); nullptr otherwise,
  // leaving the position for Next.
  TCell* NextBlank();

  // Sets FirstCol..LastRow to the smallest rectangle holding every cell; all 0
  // when there is none.
  void CalcUsedRange();
  std::int32_t FirstCol() const { return first_col_; }
  std::int32_t LastCol() const { return last_col_; }
  std::int32_t FirstRow() const { return first_row_; }
  std::int32_t LastRow() const { return last_row_; }

 private:
  struct Pooled {
    static void* operator new(std::size_t size) { return cellpool::Allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { cellpool::Free(p, size); }
  };
  struct Block4 : Pooled {
    std::array<std::unique_ptr<TCell>, 16> cells;
  };
  // The 16-column blocks of one row up to the last one stored into: most rows
  // reach a few blocks, so a row costs one pointer per block it reaches.
  class Row {
   public:
    Row() = default;
    ~Row() { Clear(); }
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    int Count() const { return static_cast<int>(count_); }
    Block4* Get(int i) const { return i < Count() ? blocks_[i].get() : nullptr; }
    // Grows the row to reach block `i` (0..15).
    std::unique_ptr<Block4>& At(int i);
    // Frees the blocks and their cells in key order.
    void Clear();

   private:
    std::unique_ptr<Block4>* blocks_ = nullptr;  // count_ of them, from the pool
    std::uint32_t count_ = 0;
  };
  struct Block2 {
    std::array<Row, 256> rows;
  };

  std::unique_ptr<TCell>* Slot(std::uint32_t key) const;
  void Grow(std::uint32_t key);
  void WalkUsedRange();

  std::array<std::unique_ptr<Block2>, 256> bands_;
  TCell* cache_ = nullptr;
  // The next slot Next examines. i4 may stand at 16 (past the block of the cell
  // last returned) until Next or NextBlank moves on.
  int i1_ = 0, i2_ = 0, i3_ = 0, i4_ = 0;
  // The block at i1..i3 while a walk is inside it (blocks move only when freed).
  Block4* walk_block_ = nullptr;
  // The block last stored into and its key >> 4: a reader stores row by row,
  // so most stores land in the block of the one before.
  Block4* last_block_ = nullptr;
  std::uint32_t last_block_key_ = 0;
  std::int32_t first_col_ = 0, last_col_ = 0, first_row_ = 0, last_row_ = 0;
  // The range of the cells stored now, right while range_exact_; range_any_
  // tells an empty storage from one holding only A1.
  bool range_exact_ = true, range_any_ = false;
  std::int32_t range_first_col_ = 0, range_last_col_ = 0, range_first_row_ = 0, range_last_row_ = 0;
};

}  // namespace xls
