#include "workbook/CellStorage2.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "biff/SST2.h"
#include "workbook/CellFormats2.h"
#include "workbook/Exception.h"

namespace xls {

namespace {

template <typename T>
T* AsPointer(std::uint64_t bits) {
  return reinterpret_cast<T*>(static_cast<std::uintptr_t>(bits));
}

template <typename T>
std::uint64_t PointerBits(T* p) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace

// --- Row ----------------------------------------------------------------------

TCellStorage::Block*& TCellStorage::Row::At(int i) {
  const int count = Count();
  if (i < count) return Ref(i);
  if (i == 0) return one_;  // an empty row holds its one block in place
  const auto n = static_cast<std::size_t>(i) + 1;
  if (IsArray() && n <= Room(static_cast<std::size_t>(count))) {
    for (int k = count; k <= i; ++k) Slots()[k] = nullptr;
    *Header() = n;
    return Slots()[i];
  }
  void* memory = cellpool::Allocate(ArraySize(Room(n)));
  auto* header = static_cast<std::uint64_t*>(memory);
  *header = n;
  auto** slots = reinterpret_cast<Block**>(header + 1);
  for (std::size_t k = 0; k < n; ++k) slots[k] = Get(static_cast<int>(k));
  FreeArray();
  one_ = reinterpret_cast<Block*>(reinterpret_cast<std::uintptr_t>(memory) | kArrayTag);
  return slots[i];
}

void TCellStorage::Row::FreeArray() {
  if (IsArray()) cellpool::Free(Header(), ArraySize(Room(*Header())));
  one_ = nullptr;
}

// --- Blocks -------------------------------------------------------------------

TCellStorage::Block* TCellStorage::NewBlock(int cap, bool wide) {
  const auto n = static_cast<std::size_t>(cap);
  void* memory = cellpool::Allocate(Block::Size(n, wide));
  // Only the kinds tell a slot in use; XF handles and values are written with them.
  // Every block has 16 bytes (Size(1)), so the kinds of all but the largest
  // are cleared in two stores: a memset of a size known only here costs more.
  static_assert(Block::Size(1, false) >= 16 && Block::XFOffset(16) == 18);
  std::memset(memory, 0, 16);
  if (n > 15) std::memset(static_cast<std::uint8_t*>(memory) + 16, 0, 2);
  auto* b = static_cast<Block*>(memory);
  b->head = static_cast<std::uint8_t>(cap | (wide ? Block::kWideFlag : 0));
  return b;
}

void TCellStorage::FreeBlock(Block* b) noexcept {
  if (b != nullptr) cellpool::Free(b, b->Bytes());
}

bool TCellStorage::NarrowBits(std::uint8_t kind, std::uint64_t bits, std::uint32_t& narrow) {
  switch (kind) {
    case kCellTypeFloat:
      return HighHalfRK(std::bit_cast<double>(bits), narrow) ||
             IntegerRK(std::bit_cast<double>(bits), narrow);
    case kCellTypeString:
      return NameOf(AsPointer<const void>(bits), narrow);
    case kObject:
      return false;
    default:
      narrow = static_cast<std::uint32_t>(bits);
      return true;
  }
}

bool TCellStorage::IntegerRK(double d, std::uint32_t& rk) {
  // The range test comes first: it also turns NaNs away before the cast.
  if (!(d >= -536870912.0 && d <= 536870911.0)) return false;
  const auto i = static_cast<std::int32_t>(d);
  rk = static_cast<std::uint32_t>(i) * 4u + 2u;
  // Minus zero compares equal to 0 but is not its bits; it has the high-half
  // form anyway.
  return std::bit_cast<std::uint64_t>(static_cast<double>(i)) == std::bit_cast<std::uint64_t>(d);
}

std::uint64_t TCellStorage::WideBits(const Block& b, int i) {
  if (b.Wide()) return b.Wides()[i];
  const std::uint32_t n = b.Narrows()[i];
  switch (b.Kinds()[i]) {
    case kCellTypeFloat:
      return std::bit_cast<std::uint64_t>(DecodeRK(n));
    case kCellTypeString:
      return PointerBits(NamedAddress(n));
    default:
      return n;
  }
}

TCellStorage::Block* TCellStorage::WidenBlock(Block* b, std::uint32_t key) {
  const int cap = b->Cap();
  Block* wide = NewBlock(cap, true);
  const auto n = static_cast<std::size_t>(cap);
  std::memcpy(wide->Kinds(), b->Kinds(), n);
  std::memcpy(wide->XFs(), b->XFs(), n * 2);
  for (int i = 0; i < cap; ++i) {
    if (b->Kinds()[i] != kEmpty) wide->Wides()[i] = WideBits(*b, i);
  }
  Block*& ref = bands_[key >> 16]->rows[(key >> 8) & 255].Ref(static_cast<int>((key >> 4) & 15));
  assert(ref == b);
  ref = wide;
  if (b == last_block_) widened_ = true;
  Moved(b, wide);
  FreeBlock(b);
  return wide;
}

TCellStorage::Block* TCellStorage::BlockOf(std::uint32_t key) const {
  if ((key >> 4) == last_block_key_ && last_block_ != nullptr) return last_block_;
  if (key > kMaxCellKey) return nullptr;
  const Band* band = BandAt(key >> 16);
  if (band == nullptr) return nullptr;
  return band->rows[(key >> 8) & 255].Get(static_cast<int>((key >> 4) & 15));
}

void TCellStorage::Moved(Block* from, Block* to) {
  if (walk_block_ == from) walk_block_ = nullptr;  // Next finds it again by position
  if (last_block_ == from) last_block_ = to;
}

inline void TCellStorage::CoverCurrent(int reach) {
  if (!range_exact_ || reach == 0) return;
  const std::uint8_t* kinds = last_block_->Kinds();
  int first = 0;
  while (kinds[first] == kEmpty) ++first;
  const auto row = static_cast<std::int32_t>(last_block_key_ >> 4);
  const auto base = static_cast<std::int32_t>(last_block_key_ & 15) * 16;
  if (!range_any_) {
    range_any_ = true;
    range_first_col_ = base + first;
    range_last_col_ = base + reach - 1;
    range_first_row_ = range_last_row_ = row;
    return;
  }
  range_first_col_ = std::min(range_first_col_, base + first);
  range_last_col_ = std::max(range_last_col_, base + reach - 1);
  range_first_row_ = std::min(range_first_row_, row);
  range_last_row_ = std::max(range_last_row_, row);
}

void TCellStorage::TrimCurrent() {
  Block* b = last_block_;
  if (b == nullptr) return;
  const std::uint8_t* kinds = b->Kinds();
  int reach = b->Cap();
  while (reach > 0 && kinds[reach - 1] == kEmpty) --reach;
  CoverCurrent(reach);
  last_block_ = nullptr;
  // A sheet's rows mostly hold alike values: where this block had to be made
  // wide, the next ones likely would be too, and start wide rather than be
  // copied. Whether they still need to is seen only by trying narrow again:
  // after runs growing as long as the tries keep failing, so that a sheet of
  // such values copies few of its blocks.
  if (widened_) {
    wide_run_ = static_cast<std::uint8_t>(
        wide_run_ == 0 ? 1 : std::min(2 * static_cast<int>(wide_run_), kLongestWideRun));
    wide_left_ = wide_run_;
  } else if (!b->Wide()) {
    wide_run_ = 0;
  }
  widened_ = false;
  // The next new block starts as large as this one or the one before
  // reaches: rows of a sheet mostly reach alike, or by turns (a formatted
  // blank every other row), so most blocks are never grown. Two slots to
  // spare are not worth a copy.
  const int reached = std::max(reach, 1);
  new_cap_ = static_cast<std::uint8_t>(std::max(reached, static_cast<int>(reached_before_)));
  reached_before_ = static_cast<std::uint8_t>(reached);
  if (reach < b->Cap() - kSpareSlots || reach == 0) CutCurrent(b, reach);
}

void TCellStorage::CutCurrent(Block* b, int reach) {
  Block* cut = nullptr;
  if (reach > 0) {
    try {
      cut = NewBlock(reach, b->Wide());
    } catch (const std::bad_alloc&) {
      return;  // the block just stays as large as it is
    }
    const auto n = static_cast<std::size_t>(reach);
    std::memcpy(cut->Kinds(), b->Kinds(), n);
    std::memcpy(cut->XFs(), b->XFs(), n * 2);
    if (b->Wide()) {
      std::memcpy(cut->Wides(), b->Wides(), n * 8);
    } else {
      std::memcpy(cut->Narrows(), b->Narrows(), n * 4);
    }
  }
  *last_ref_ = cut;
  Moved(b, nullptr);
  FreeBlock(b);
}

TCellStorage::Block* TCellStorage::CurrentBlock(std::uint32_t key) {
  if ((key >> 4) == last_block_key_ && last_block_ != nullptr &&
      static_cast<int>(key & 15) < last_block_->Cap()) {
    return last_block_;
  }
  return MakeCurrent(key);
}

TCellStorage::Block* TCellStorage::MakeCurrent(std::uint32_t key) {
  CheckCellKey(key);
  // A store past the reach of the block stored into grows it in place of
  // moving on.
  if ((key >> 4) != last_block_key_) TrimCurrent();
  const std::size_t a = key >> 16;
  if (a >= bands_.size()) bands_.resize(a + 1);
  auto& band = bands_[a];
  if (!band) band = std::make_unique<Band>();
  Row& row = band->rows[(key >> 8) & 255];
  Block*& ref = row.At(static_cast<int>((key >> 4) & 15));
  const int i = static_cast<int>(key & 15);
  if (ref == nullptr) {
    ref = NewBlock(i < new_cap_ ? new_cap_ : 16, wide_left_ > 0);
    if (wide_left_ > 0) --wide_left_;
  } else if (ref->Cap() <= i) {
    Block* grown = NewBlock(16, ref->Wide());
    const auto n = static_cast<std::size_t>(ref->Cap());
    std::memcpy(grown->Kinds(), ref->Kinds(), n);
    std::memcpy(grown->XFs(), ref->XFs(), n * 2);
    if (ref->Wide()) {
      std::memcpy(grown->Wides(), ref->Wides(), n * 8);
    } else {
      std::memcpy(grown->Narrows(), ref->Narrows(), n * 4);
    }
    Block* old = ref;
    ref = grown;
    Moved(old, grown);
    FreeBlock(old);
  }
  last_block_ = ref;
  last_ref_ = &ref;
  last_block_key_ = key >> 4;
  return ref;
}

// --- Slots --------------------------------------------------------------------

TCellFormat& TCellStorage::SlotXF(const Block& b, int i) const {
  if (b.Kinds()[i] == kObject) return AsPointer<TCell>(b.Wides()[i])->XF();
  return xfs_->ByHandle(b.XFs()[i]);
}

void TCellStorage::ReleaseSlot(Block& b, int i) noexcept {
  const std::uint8_t kind = b.Kinds()[i];
  if (kind == kEmpty) return;
  if (kind == kObject) {
    TCell* cell = AsPointer<TCell>(b.Wides()[i]);
    if (cache_ == cell) cache_ = nullptr;
    --objects_;
    std::unique_ptr<TCell> gone(cell);
    return;
  }
  if (kind == kCellTypeString) TSST2::Release(*AsPointer<TSSTEntry>(WideBits(b, i)));
  xfs_->ReleaseUse(xfs_->ByHandle(b.XFs()[i]));
}

void TCellStorage::StoreSlow(std::uint32_t key, std::uint8_t kind, std::uint64_t bits,
                             std::uint64_t given, std::uint16_t xf) {
  const int i = static_cast<int>(key & 15);
  Block* b = (key >> 4) == last_block_key_ && last_block_ != nullptr && i < last_block_->Cap()
                 ? last_block_
                 : nullptr;
  if (b == nullptr) {
    if (xfs_ == nullptr) throw Exception("[int] Cell values stored without an XF table");
    b = MakeCurrent(key);
  }
  auto narrow = static_cast<std::uint32_t>(given);
  if (!b->Wide() && given == kNoneGiven && !NarrowBits(kind, bits, narrow)) {
    b = WidenBlock(b, key);
  }
  std::uint8_t& slotKind = b->Kinds()[i];
  if (slotKind == kEmpty) {
    std::uint16_t handle;
    if (!xfs_->DefaultHandle(xf, handle)) {
      TCellFormat& record = xfs_->ForNewCell(xf);
      xfs_->AddUse(record);
      handle = record.Handle();
    }
    b->XFs()[i] = handle;
  } else if (slotKind == kObject) {
    // The value keeps the object's record; the use moves over.
    TCell* old = AsPointer<TCell>(b->Wides()[i]);
    TCellFormat& record = old->XF();
    xfs_->AddUse(record);
    b->XFs()[i] = record.Handle();
    if (cache_ == old) cache_ = nullptr;
    --objects_;
    std::unique_ptr<TCell> gone(old);
  } else if (slotKind == kCellTypeString) {
    TSST2::Release(*AsPointer<TSSTEntry>(WideBits(*b, i)));
  }
  if (b->Wide()) {
    b->Wides()[i] = bits;
  } else {
    b->Narrows()[i] = narrow;
  }
  slotKind = kind;
}

void TCellStorage::ReleaseEntry(TSSTEntry& entry) noexcept { TSST2::Release(entry); }

TCell* TCellStorage::Materialize(Block* block, int i, std::uint32_t key) {
  if (block->Kinds()[i] == kObject) return AsPointer<TCell>(block->Wides()[i]);
  // The object's slot must be wide; a failed copy leaves the value as it was.
  Block& b = block->Wide() ? *block : *WidenBlock(block, key);
  std::uint8_t& kind = b.Kinds()[i];
  std::uint64_t& bits = b.Wides()[i];
  TCellFormat& record = xfs_->ByHandle(b.XFs()[i]);
  const auto index = static_cast<std::uint16_t>(record.Index());
  std::unique_ptr<TCell> cell;
  switch (kind) {
    case kCellTypeBlank:
      cell = std::make_unique<TBlankCell>(key, *xfs_, index);
      break;
    case kCellTypeInteger:
      cell = std::make_unique<TIntegerCell>(
          key, *xfs_, index, static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
      break;
    case kCellTypeFloat:
      cell = std::make_unique<TFloatCell>(key, *xfs_, index, std::bit_cast<double>(bits));
      break;
    case kCellTypeString:
      // The object takes over the slot's use of the entry. Its constructor
      // cannot fail on a key of this storage; a failed allocation runs none.
      cell = std::make_unique<TStringCell>(key, *xfs_, index, *AsPointer<TSSTEntry>(bits));
      break;
    case kCellTypeBoolean:
      cell = std::make_unique<TBooleanCell>(key, *xfs_, index, bits != 0);
      break;
    default:
      cell = std::make_unique<TErrorCell>(
          key, *xfs_, index, static_cast<TCellError>(static_cast<std::uint16_t>(bits)));
      break;
  }
  // The object counted its own use of the record; the slot's goes back.
  xfs_->ReleaseUse(record);
  TCell* raw = cell.release();
  bits = PointerBits(raw);
  kind = kObject;
  ++objects_;
  return raw;
}

void TCellStorage::FillObject(TCell* cell, TCellValue& v) {
  v.Object = cell;
  v.Type = cell->CellType();
  v.XFIndex = cell->XFIndex();
  switch (v.Type) {
    case kCellTypeInteger:
      v.Integer = static_cast<const TIntegerCell*>(cell)->Value();
      break;
    case kCellTypeFloat:
      v.Float = static_cast<const TFloatCell*>(cell)->Value();
      break;
    case kCellTypeString:
      v.Entry = &static_cast<const TStringCell*>(cell)->Entry();
      break;
    case kCellTypeBoolean:
      v.Boolean = static_cast<const TBooleanCell*>(cell)->Value();
      break;
    case kCellTypeError:
      v.Error = static_cast<const TErrorCell*>(cell)->Value();
      break;
    default:
      break;
  }
}

// --- Store, find --------------------------------------------------------------

TCellStorage::~TCellStorage() { Clear(); }

void TCellStorage::Insert(std::uint32_t key, std::unique_ptr<TCell> cell) {
  CheckCellKey(key);
  if (cell && cell->Key() != key) {
    const std::string message = "[int] Cell of key " + std::to_string(cell->Key()) +
                                " stored at key " + std::to_string(key);
    // A cell stored at its own key stays there, owned once.
    if (Find(cell->Key()) == cell.get()) (void)cell.release();
    throw Exception(message);
  }
  Block* b = cell ? CurrentBlock(key) : BlockOf(key);
  if (cell && !b->Wide()) b = WidenBlock(b, key);
  cache_ = cell.get();
  if (b == nullptr) return;
  const int i = static_cast<int>(key & 15);
  if (i >= b->Cap()) return;  // removing past the block's reach
  std::uint8_t& kind = b->Kinds()[i];
  if (kind == kObject && AsPointer<TCell>(b->Wides()[i]) == cell.get()) {
    // The caller handed back the very cell stored here: it stays, owned once.
    (void)cell.release();
    return;
  }
  if (kind != kEmpty) {
    // The new cell takes the old one's record itself, not its index: freeing
    // the old cell may delete a record and renumber the ones after it.
    if (cell) cell->SetXF(SlotXF(*b, i));
    ReleaseSlot(*b, i);
    if (!cell) range_exact_ = false;
  } else if (cell && range_exact_) {
    Grow(key);
  }
  if (cell) {
    b->Wides()[i] = PointerBits(cell.release());
    kind = kObject;
    ++objects_;
    cache_ = AsPointer<TCell>(b->Wides()[i]);
  } else {
    kind = kEmpty;
  }
}

void TCellStorage::Widen(std::int32_t col, std::int32_t row) {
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
  Block* b = BlockOf(key);
  const int i = static_cast<int>(key & 15);
  if (b == nullptr || i >= b->Cap() || b->Kinds()[i] == kEmpty) return nullptr;
  cache_ = Materialize(b, i, key);
  return cache_;
}

bool TCellStorage::FindValue(std::uint32_t key, TCellValue& value) const {
  const Block* b = BlockOf(key);
  const int i = static_cast<int>(key & 15);
  if (b == nullptr || i >= b->Cap() || b->Kinds()[i] == kEmpty) return false;
  Fill(*b, i, key, value);
  return true;
}

bool TCellStorage::SetCellFormat(std::uint32_t key, const TCellFormat& format) {
  Block* b = BlockOf(key);
  const int i = static_cast<int>(key & 15);
  if (b == nullptr || i >= b->Cap() || b->Kinds()[i] == kEmpty) return false;
  if (b->Kinds()[i] == kObject) {
    AsPointer<TCell>(b->Wides()[i])->SetCellFormat(format);
  } else {
    b->XFs()[i] = xfs_->Exchange(xfs_->ByHandle(b->XFs()[i]), format).Handle();
  }
  return true;
}

void TCellStorage::Clear() { FreeCells(true); }

void TCellStorage::Discard() noexcept { FreeCells(false); }

void TCellStorage::FreeCells(bool give_uses) noexcept {
  // Without user records there is no XF use to give back: only strings and
  // objects are looked for. Without uses to give back and no objects left the
  // slots are not looked at at all.
  if (bands_.empty()) {
    assert(objects_ == 0);
    ResetWalkState();
    return;
  }
  const bool users = give_uses && xfs_ != nullptr && xfs_->Count() > xfs_->DefaultCount();
  // The blocks go back to the pool as a whole: counted here, freed one by
  // one only where a chunk holds other blocks as well. The rows of more than
  // one block have arrays to free besides.
  cellpool::Sweep sweep;
  bool arrays = false;
  for (auto& band : bands_) {
    if (!band) continue;
    for (const Row& row : band->rows) {
      for (int k = 0; k < row.Count(); ++k) {
        Block* b = row.Get(k);
        if (b == nullptr) continue;
        if (give_uses || objects_ > 0) {
          const std::uint8_t* kinds = b->Kinds();
          for (int i = 0; i < b->Cap(); ++i) {
            const std::uint8_t kind = kinds[i];
            if (kind == kObject ||
                (give_uses && (kind == kCellTypeString || (users && kind != kEmpty)))) {
              ReleaseSlot(*b, i);
            }
          }
        }
        sweep.Count(b);
      }
      arrays = arrays || row.Count() > 1;
    }
  }
  // Every slot was looked at when giving uses back: the count must agree.
  assert(!give_uses || objects_ == 0);
  const bool partial = sweep.Partial();
  if (partial || arrays) {
    for (auto& band : bands_) {
      if (!band) continue;
      for (Row& row : band->rows) {
        if (partial) {
          for (int k = 0; k < row.Count(); ++k) {
            if (Block* b = row.Get(k)) sweep.Free(b);
          }
        }
        row.FreeArray();
      }
    }
  }
  sweep.Finish();
  bands_.clear();
  ResetWalkState();
}

void TCellStorage::ResetWalkState() noexcept {
  objects_ = 0;
  cache_ = nullptr;
  walk_block_ = nullptr;
  last_block_ = nullptr;
  last_ref_ = nullptr;
  range_exact_ = true;
  range_any_ = false;
  widened_ = false;
  wide_run_ = wide_left_ = 0;
}

// --- Walk ---------------------------------------------------------------------

void TCellStorage::ResetIterator() {
  i1_ = i2_ = i3_ = i4_ = 0;
  walk_block_ = nullptr;
}

bool TCellStorage::Advance(Block*& block, int& slot) {
  // The position in locals: the caller's outputs could alias the members.
  int a = i1_, r = i2_, c = i3_, d = i4_;
  if (Block* b = walk_block_) {
    const std::uint8_t* kinds = b->Kinds();
    const int cap = b->Cap();
    for (; d < cap; ++d) {
      if (kinds[d] != kEmpty) {
        i4_ = d + 1;
        block = b;
        slot = d;
        return true;
      }
    }
    walk_block_ = nullptr;
  }
  for (; a < 256; ++a, r = c = d = 0) {
    const Band* band = BandAt(static_cast<std::size_t>(a));
    if (!band) continue;
    for (; r < 256; ++r, c = d = 0) {
      const Row& row = band->rows[r];
      const int count = row.Count();
      for (; c < count; ++c, d = 0) {
        Block* b = row.Get(c);
        if (!b) continue;
        const std::uint8_t* kinds = b->Kinds();
        const int cap = b->Cap();
        for (; d < cap; ++d) {
          if (kinds[d] != kEmpty) {
            i1_ = a;
            i2_ = r;
            i3_ = c;
            i4_ = d + 1;
            EnterBlock(b, a, r, c);
            block = b;
            slot = d;
            return true;
          }
        }
      }
    }
  }
  i1_ = 256;
  i2_ = i3_ = i4_ = 0;
  return false;
}

bool TCellStorage::AdvanceBlank(Block*& block, int& i) {
  const int i1 = i1_, i2 = i2_;
  if (i1 >= 256) return false;
  int i3 = i3_, i4 = i4_;
  if (i4 >= 16) {
    ++i3;
    i4 = 0;
  }
  if (i3 >= 16) return false;  // past column 255: never into the next row
  const Band* band = BandAt(static_cast<std::size_t>(i1));
  Block* b = band ? band->rows[i2].Get(i3) : nullptr;
  if (!b || i4 >= b->Cap()) return false;
  const std::uint8_t kind = b->Kinds()[i4];
  if (kind != kCellTypeBlank &&
      (kind != kObject || AsPointer<TCell>(b->Wides()[i4])->CellType() != kCellTypeBlank)) {
    return false;
  }
  i3_ = i3;
  i4_ = i4 + 1;
  EnterBlock(b, i1, i2, i3);
  block = b;
  i = i4;
  return true;
}

TCell* TCellStorage::Next() {
  Block* b;
  int i;
  if (!Advance(b, i)) return nullptr;
  return Materialize(b, i, walk_key_ | static_cast<std::uint32_t>(i));
}

TCell* TCellStorage::NextBlank() {
  Block* b;
  int i;
  if (!AdvanceBlank(b, i)) return nullptr;
  return Materialize(b, i, walk_key_ | static_cast<std::uint32_t>(i));
}

bool TCellStorage::NextValueSlow(TCellValue& value) {
  Block* b;
  int i;
  if (!Advance(b, i)) return false;
  Fill(*b, i, walk_key_ | static_cast<std::uint32_t>(i), value);
  return true;
}

bool TCellStorage::NextBlankValue(TCellValue& value) {
  Block* b;
  int i;
  if (!AdvanceBlank(b, i)) return false;
  Fill(*b, i, walk_key_ | static_cast<std::uint32_t>(i), value);
  return true;
}

// --- Used range ---------------------------------------------------------------

void TCellStorage::CalcUsedRange() {
  if (!range_exact_) {
    WalkUsedRange();
  } else if (const Block* b = last_block_) {
    int reach = b->Cap();
    while (reach > 0 && b->Kinds()[reach - 1] == kEmpty) --reach;
    CoverCurrent(reach);
  }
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
  for (int a = 0; a < static_cast<int>(bands_.size()); ++a) {
    const Band* band = bands_[static_cast<std::size_t>(a)].get();
    if (!band) continue;
    for (int r = 0; r < 256; ++r) {
      const Row& row = band->rows[r];
      const std::int32_t rowNumber = a * 256 + r;
      for (int c = 0; c < row.Count(); ++c) {
        const Block* b = row.Get(c);
        if (!b) continue;
        for (int d = 0; d < b->Cap(); ++d) {
          if (b->Kinds()[d] == kEmpty) continue;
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

int TCellStorage::NextRowInUse(int row) const {
  for (int r = std::max(row, 0); r <= 65535; ++r) {
    const Band* band = BandAt(static_cast<std::size_t>(r >> 8));
    if (band == nullptr) {
      r |= 255;  // the whole band is empty
      continue;
    }
    const Row& cells = band->rows[static_cast<std::size_t>(r & 255)];
    for (int k = 0; k < cells.Count(); ++k) {
      const Block* b = cells.Get(k);
      if (b == nullptr) continue;
      const std::uint8_t* kinds = b->Kinds();
      for (int i = 0; i < b->Cap(); ++i) {
        if (kinds[i] != kEmpty) return r;
      }
    }
  }
  return -1;
}

std::size_t TCellStorage::BlockBytes() const {
  std::size_t bytes = 0;
  for (const auto& band : bands_) {
    if (!band) continue;
    bytes += sizeof(Band);
    for (const Row& row : band->rows) {
      bytes += row.ArrayBytes();
      for (int k = 0; k < row.Count(); ++k) {
        if (const Block* b = row.Get(k)) bytes += b->Bytes();
      }
    }
  }
  return bytes;
}

}  // namespace xls
