// The cells of one worksheet, stored by key (row * 256 + column) in a four-level
// table sized for the whole grid of 65536 rows by 256 columns: 256 bands of 256
// rows, each row 16 blocks of 16 slots. Memory grows with the occupied parts of
// rows, never with the grid; a row reaches only as far as its last block, and
// the list of bands only as far as the last band stored into. Store
// and find are four indexed steps, or one comparison when the last cell found
// or stored is asked for again (or the block stored into last is stored into
// again).
//
// A slot holds its cell as a value: the value (number, string entry, boolean,
// error, or the cell object), the stable handle of its XF record
// (TCellFormat::Handle) and a kind byte. Blank, integer, float, string,
// boolean and error cells set through the value setters live there as values
// with no object; formula cells and cells stored with Insert are objects the
// slot owns.
//
// Narrow and wide blocks: a narrow block keeps 4-byte values (7 bytes a slot, a
// 12-slot block 88 bytes), a wide one 8-byte values (11 bytes a slot, 136). A
// float is narrow as an RK word that gives back the very same double, bit for
// bit: one taken as such (SetRK), or, for any other double, the double's high
// half or a 30-bit integer (the hundredfold forms cost a division to find, more
// than the memory saved is worth); a string as the 32-bit name of its entry
// (NamedRegions.h) where it has one; integers, booleans, errors and blanks
// always; a cell object never. The first value that a narrow block cannot hold
// makes it wide (a copy of its slots), and so does making an object of one of
// its cells. A new block starts narrow, unless the block stored into before had
// to be made wide: then the next one, and after every further block that had
// to, a run twice as long (up to 64 blocks) start wide, so that a sheet of
// floats a narrow block cannot hold copies few of its blocks. Callers never see the
// difference: a float comes back as the same double.
//
// A value slot holds one use of a user XF record and, for a string, one use
// of its string entry, exactly as a cell object would, so the tables' counts
// are the same either way.
//
// Objects on demand: Find, Next and NextBlank hand out TCell*. When the slot
// holds a value, the storage makes the matching cell object then (same XF
// record and string entry, their uses handed over, same value) and the slot
// holds that object from then on, until it is replaced, removed or cleared; so
// Next makes an object of every cell it passes. Bulk readers that need no
// object walk with NextValue / NextBlankValue instead, which never make one,
// or with ForEachValue, the whole walk in one loop.
//
// A block reaches about as far as its last slot in use: a new block starts as
// large as the larger of the two stored into before reached, grows to 16
// slots when a store goes past its end, and is cut to its reach when the
// stores move on to another block and more than two slots are left empty (an
// empty one is freed). Blocks, row arrays and bands come
// from the small-object pool.
//
// The used range is kept up to date as cells are stored; only a removal makes
// CalcUsedRange walk the blocks again.
//
// Ownership: the storage owns every cell object stored in it and frees it when
// it is replaced, removed or cleared; pointers handed out stay valid until
// then. The XF table (and the string table of the string values) must outlive
// the storage's cells. One walk (ResetIterator / Next / NextBlank / NextValue
// / NextBlankValue) at a time; storing during a walk changes what the rest of
// the walk returns.
//
// Throws: Insert and the value setters raise xls::Exception for a key above
// 0xFFFFFF, Insert for a cell whose own key is another; the value setters
// raise the XF table's error when a new cell's record is missing, and an
// "[int]" error on a storage made without an XF table. Nothing else raises.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "workbook/Cell2.h"
#include "workbook/CellPool.h"
#include "workbook/NamedRegions.h"
#include "workbook/XLSUtils2.h"

namespace xls {

class TSSTEntry;

// One cell as the value walk sees it. Only the value field of Type is set; the
// others keep what they held. For an object slot the values are read from the
// object and Object points at it (formula cells are written from it).
struct TCellValue {
  std::uint32_t Key = 0;
  std::uint8_t Type = 0;  // the cell type code (kCellTypeBlank ...)
  std::uint16_t XFIndex = 0;
  double Float = 0;            // kCellTypeFloat
  std::int32_t Integer = 0;    // kCellTypeInteger
  TSSTEntry* Entry = nullptr;  // kCellTypeString
  bool Boolean = false;        // kCellTypeBoolean
  TCellError Error{};          // kCellTypeError
  TCell* Object = nullptr;     // the cell object, when the slot holds one
  int Col() const { return static_cast<int>(Key & 255); }
  int Row() const { return static_cast<int>(Key >> 8); }
};

class TCellStorage {
 public:
  // Without an XF table only cell objects (Insert) can be stored.
  TCellStorage() = default;
  explicit TCellStorage(TCellFormats& xf_table) : xfs_(&xf_table) {}
  ~TCellStorage();
  TCellStorage(const TCellStorage&) = delete;
  TCellStorage& operator=(const TCellStorage&) = delete;

  // Stores `cell` at `key`. A different cell already there is freed, and the new
  // cell takes over its XF record (so a value set into a formatted cell keeps the
  // format). A null cell removes. Storing the cell that is already there changes
  // nothing.
  void Insert(std::uint32_t key, std::unique_ptr<TCell> cell);
  void Remove(std::uint32_t key) { Insert(key, nullptr); }
  // The cell at `key` (made an object now if it is a value), or nullptr.
  TCell* Find(std::uint32_t key);
  // The cell at `key` as a value, without making an object; false when none.
  bool FindValue(std::uint32_t key, TCellValue& value) const;

  // Value setters, with Insert's rules: a cell already at `key` (value or
  // object) is replaced and the new value keeps its XF record (`xf` is then not
  // counted at all); a new cell takes record `xf`, or record 15 for an index at
  // or above the table's count. A string value takes over the use the caller
  // has counted on `entry` (and gives it back should the store fail).
  void SetBlank(std::uint32_t key, std::uint16_t xf) {
    StoreValue(key, kCellTypeBlank, Word{0}, xf);
  }
  void SetInteger(std::uint32_t key, std::uint16_t xf, std::int32_t value) {
    StoreValue(key, kCellTypeInteger, Word{static_cast<std::uint32_t>(value)}, xf);
  }
  void SetFloat(std::uint32_t key, std::uint16_t xf, double value) {
    StoreValue(key, kCellTypeFloat, Float{value}, xf);
  }
  // A float cell of the value DecodeRK(rk) (an RK or MULRK record's number).
  void SetRK(std::uint32_t key, std::uint16_t xf, std::uint32_t rk) {
    StoreValue(key, kCellTypeFloat, RK{rk}, xf);
  }
  void SetString(std::uint32_t key, std::uint16_t xf, TSSTEntry& entry) {
    try {
      StoreValue(key, kCellTypeString, String{&entry}, xf);
    } catch (...) {
      ReleaseEntry(entry);
      throw;
    }
  }
  void SetBoolean(std::uint32_t key, std::uint16_t xf, bool value) {
    StoreValue(key, kCellTypeBoolean, Word{value ? 1u : 0u}, xf);
  }
  void SetError(std::uint32_t key, std::uint16_t xf, TCellError value) {
    StoreValue(key, kCellTypeError, Word{static_cast<std::uint16_t>(value)}, xf);
  }

  // The cell at `key` takes the record with `format`'s body (as
  // TFormattedObject::SetCellFormat), without making an object of a value.
  // False when there is no cell.
  bool SetCellFormat(std::uint32_t key, const TCellFormat& format);

  // Gives back every cell's uses, frees every cell object and block. The walk
  // position stays.
  void Clear();
  // Clear for a storage going away together with the XF and string tables:
  // the values' uses are not given back (the tables' counts are left wrong, so
  // they must be destroyed next, unused), the cell objects are freed as in
  // Clear. A storage of values alone is freed without its blocks' memory being
  // read.
  void Discard() noexcept;

  void ResetIterator();
  // The next cell in row-major order; nullptr after the last until ResetIterator.
  TCell* Next();
  // The blank cell in the column right after the one last taken, in the same
  // row (across 16-column blocks, never past column 255); nullptr otherwise,
  // leaving the position for Next.
  TCell* NextBlank();
  // Next and NextBlank as values: the same cells, order and values, no objects
  // made. False where those give nullptr.
  bool NextValue(TCellValue& value) {
    // Within the block of the cell before: the common case, kept short.
    if (Block* b = walk_block_) {
      const std::uint8_t* kinds = b->Kinds();
      const int cap = b->Cap();
      int i = i4_;
      while (i < cap && kinds[i] == kEmpty) ++i;
      if (i < cap) {
        i4_ = i + 1;
        Fill(*b, i, walk_key_ | static_cast<std::uint32_t>(i), value);
        return true;
      }
    }
    return NextValueSlow(value);
  }
  bool NextBlankValue(TCellValue& value);

  // Calls f(const TCellValue&) for every cell in row-major order: the cells
  // and values of a walk with NextValue, no objects made, the walk position
  // left alone. For bulk readers: the whole walk runs in one loop. f must not
  // store into or remove from the storage.
  template <typename F>
  void ForEachValue(F&& f) const;

  // The first row from `row` on that holds a cell, or -1; leaves the walk alone.
  int NextRowInUse(int row) const;

  // Sets FirstCol..LastRow to the smallest rectangle holding every cell; all 0
  // when there is none.
  void CalcUsedRange();
  std::int32_t FirstCol() const { return first_col_; }
  std::int32_t LastCol() const { return last_col_; }
  std::int32_t FirstRow() const { return first_row_; }
  std::int32_t LastRow() const { return last_row_; }

  // Bytes the blocks, row arrays and bands take now (for the memory bench).
  std::size_t BlockBytes() const;

 private:
  static constexpr std::uint8_t kEmpty = 0;
  static constexpr std::uint8_t kObject = 0xFF;

  // A block of Cap() slots in one pool allocation: the slot count with the
  // wide flag, the kinds, the XF handles, the values (Wides() or Narrows(),
  // as Wide() says).
  struct Block {
    std::uint8_t head;  // the slot count, kWideFlag
    static constexpr std::uint8_t kWideFlag = 0x80;
    static constexpr std::size_t XFOffset(std::size_t cap) { return (cap + 2) & ~std::size_t{1}; }
    static constexpr std::size_t ValueOffset(std::size_t cap, bool wide) {
      const std::size_t align = wide ? 8 : 4;
      return (XFOffset(cap) + 2 * cap + align - 1) & ~(align - 1);
    }
    // Never below 16 bytes: NewBlock clears the first 16 in one store.
    static constexpr std::size_t Size(std::size_t cap, bool wide) {
      return std::max<std::size_t>(ValueOffset(cap, wide) + (wide ? 8 : 4) * cap, 16);
    }
    int Cap() const { return head & 31; }
    bool Wide() const { return (head & kWideFlag) != 0; }
    std::size_t Bytes() const { return Size(static_cast<std::size_t>(Cap()), Wide()); }
    std::uint8_t* Kinds() { return &head + 1; }
    std::uint16_t* XFs() { return reinterpret_cast<std::uint16_t*>(&head + XFOffset(Cap())); }
    std::uint64_t* Wides() {
      return reinterpret_cast<std::uint64_t*>(&head + ValueOffset(Cap(), true));
    }
    std::uint32_t* Narrows() {
      return reinterpret_cast<std::uint32_t*>(&head + ValueOffset(Cap(), false));
    }
    const std::uint8_t* Kinds() const { return &head + 1; }
    const std::uint16_t* XFs() const {
      return reinterpret_cast<const std::uint16_t*>(&head + XFOffset(Cap()));
    }
    const std::uint64_t* Wides() const {
      return reinterpret_cast<const std::uint64_t*>(&head + ValueOffset(Cap(), true));
    }
    const std::uint32_t* Narrows() const {
      return reinterpret_cast<const std::uint32_t*>(&head + ValueOffset(Cap(), false));
    }
  };
  // A value to store, in both forms: Wide() the 8 bytes of a wide slot
  // (double bits, entry address, the number), Narrow() the 4 of a narrow one
  // where it has them; Given() the narrow form the caller handed over, which
  // the wide form does not tell, or kNoneGiven.
  static constexpr std::uint64_t kNoneGiven = std::uint64_t{1} << 32;
  struct Word {
    std::uint32_t n;
    bool Narrow(std::uint32_t& out) const {
      out = n;
      return true;
    }
    std::uint64_t Wide() const { return n; }
    std::uint64_t Given() const { return kNoneGiven; }
  };
  // Only the common RK form (the double's high half) is told here: the
  // others take StoreSlow, so that the store makes no call.
  struct Float {
    double d;
    bool Narrow(std::uint32_t& out) const { return HighHalfRK(d, out); }
    std::uint64_t Wide() const { return std::bit_cast<std::uint64_t>(d); }
    std::uint64_t Given() const { return kNoneGiven; }
  };
  struct RK {
    std::uint32_t rk;
    bool Narrow(std::uint32_t& out) const {
      out = rk;
      return true;
    }
    std::uint64_t Wide() const { return std::bit_cast<std::uint64_t>(DecodeRK(rk)); }
    std::uint64_t Given() const { return rk; }
  };
  struct String {
    TSSTEntry* entry;
    bool Narrow(std::uint32_t& out) const { return NameOf(entry, out); }
    std::uint64_t Wide() const {
      return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(entry));
    }
    std::uint64_t Given() const { return kNoneGiven; }
  };
  // The RK word of `d` when it is the double's high half, which gives back
  // `d` bit for bit; IntegerRK the same for a 30-bit integer. The hundredfold
  // forms are taken only as RK words (SetRK): finding them for any double
  // (DoubleToRK) costs more time than the memory they save is worth.
  static bool IntegerRK(double d, std::uint32_t& rk);
  static bool HighHalfRK(double d, std::uint32_t& rk) {
    const auto bits = std::bit_cast<std::uint64_t>(d);
    rk = static_cast<std::uint32_t>(bits >> 32);
    return (bits & 0x3FFFFFFFFull) == 0;
  }
  // The narrow form of a value of `kind` in its wide form, when it has one.
  static bool NarrowBits(std::uint8_t kind, std::uint64_t bits, std::uint32_t& narrow);
  // The value of slot i in the wide form, whichever the block's.
  static std::uint64_t WideBits(const Block& b, int i);
  // The 16-column blocks of one row up to the last one stored into, in one
  // word (a band of rows is then 2 KiB): a row of one block holds the block
  // itself, a longer one a tagged pointer to its array, a count followed by
  // the blocks. Arrays have room for 2, 4, 8 or 16 blocks, so that a row
  // stored into from left to right moves three times, and only four sizes
  // are taken from the pool.
  class Row {
   public:
    int Count() const {
      if (!IsArray()) return one_ != nullptr ? 1 : 0;
      return static_cast<int>(*Header());
    }
    Block* Get(int i) const {
      if (!IsArray()) return i == 0 ? one_ : nullptr;
      return i < static_cast<int>(*Header()) ? Slots()[i] : nullptr;
    }
    Block*& Ref(int i) { return IsArray() ? Slots()[i] : one_; }
    // Grows the row to reach block `i` (0..15).
    Block*& At(int i);
    // Frees the row array (the blocks must be gone).
    void FreeArray();
    std::size_t ArrayBytes() const { return IsArray() ? ArraySize(Room(*Header())) : 0; }

   private:
    static constexpr std::uintptr_t kArrayTag = 1;  // blocks are 8-byte aligned
    static constexpr std::size_t Room(std::size_t count) { return std::bit_ceil(count); }
    static constexpr std::size_t ArraySize(std::size_t room) {
      return sizeof(std::uint64_t) + room * sizeof(Block*);
    }
    bool IsArray() const { return (reinterpret_cast<std::uintptr_t>(one_) & kArrayTag) != 0; }
    std::uint64_t* Header() const {
      return reinterpret_cast<std::uint64_t*>(reinterpret_cast<std::uintptr_t>(one_) & ~kArrayTag);
    }
    Block** Slots() const { return reinterpret_cast<Block**>(Header() + 1); }

    Block* one_ = nullptr;  // the block, or the tagged array
  };
  // From the cell pool, as the blocks: a large sheet's bands share their
  // chunks' pages.
  struct Band {
    std::array<Row, 256> rows;
    static void* operator new(std::size_t size) { return cellpool::Allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { cellpool::Free(p, size); }
  };
  static_assert(sizeof(Band) <= cellpool::kMaxPooledSize);

  static void ReleaseEntry(TSSTEntry& entry) noexcept;
  static Block* NewBlock(int cap, bool wide);
  static void FreeBlock(Block* b) noexcept;
  // The block holding `key`, or nullptr.
  Block* BlockOf(std::uint32_t key) const;
  // The block of `key` made the block stored into, with room for the key's
  // slot; the one before is cut to its reach.
  Block* CurrentBlock(std::uint32_t key);
  Block* MakeCurrent(std::uint32_t key);
  void TrimCurrent();
  // `b`, the block at `key`'s place, re-made wide; the walk and store pointers
  // follow.
  Block* WidenBlock(Block* b, std::uint32_t key);
  // The block stored into, cut to its first `reach` slots (freed at 0).
  [[gnu::noinline]] void CutCurrent(Block* b, int reach);
  // A block moved (grown or cut) or freed: the walk and store pointers follow.
  void Moved(Block* from, Block* to);

  // The reader's store: into an empty slot of the block stored into last, on
  // a default record. Everything else goes to StoreSlow.
  template <typename V>
  void StoreValue(std::uint32_t key, std::uint8_t kind, V value, std::uint16_t xf) {
    const int i = static_cast<int>(key & 15);
    Block* b = last_block_;
    std::uint16_t handle;
    if ((key >> 4) == last_block_key_ && b != nullptr && i < b->Cap() && b->Kinds()[i] == kEmpty &&
        xfs_->DefaultHandle(xf, handle)) {
      std::uint32_t narrow;
      if (b->Wide()) {
        b->Wides()[i] = value.Wide();
      } else if (value.Narrow(narrow)) [[likely]] {
        b->Narrows()[i] = narrow;
      } else {
        StoreSlow(key, kind, value.Wide(), value.Given(), xf);
        return;
      }
      b->XFs()[i] = handle;
      b->Kinds()[i] = kind;
      return;
    }
    StoreSlow(key, kind, value.Wide(), value.Given(), xf);
  }
  // `given` is the value's narrow form when the caller gave one (an RK
  // word), else kNoneGiven: it is worked out from `bits` then.
  [[gnu::noinline]] void StoreSlow(std::uint32_t key, std::uint8_t kind, std::uint64_t bits,
                                   std::uint64_t given, std::uint16_t xf);
  // Gives back the slot's uses (frees its object); the slot is left as it was.
  void ReleaseSlot(Block& b, int i) noexcept;
  // Clear, giving back the values' uses or not.
  void FreeCells(bool give_uses) noexcept;
  // The walk, the caches and the used range as for no cells.
  void ResetWalkState() noexcept;
  TCellFormat& SlotXF(const Block& b, int i) const;
  // The cell of slot i as an object, made now if it is a value (which may
  // re-make the block wide: `b` is not to be used after).
  TCell* Materialize(Block* b, int i, std::uint32_t key);
  void Fill(const Block& b, int i, std::uint32_t key, TCellValue& v) const {
    const std::uint8_t kind = b.Kinds()[i];
    v.Key = key;
    if (kind == kObject) [[unlikely]] {
      FillObject(reinterpret_cast<TCell*>(static_cast<std::uintptr_t>(b.Wides()[i])), v);
      return;
    }
    v.Type = kind;
    v.XFIndex = xfs_->IndexOfHandle(b.XFs()[i]);
    v.Object = nullptr;
    if (!b.Wide()) {
      FillNarrow(kind, b.Narrows()[i], v);
      return;
    }
    const std::uint64_t bits = b.Wides()[i];
    // Only the field of the kind, as for an object: fewer stores per cell.
    switch (kind) {
      case kCellTypeInteger:
        v.Integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        break;
      case kCellTypeFloat:
        v.Float = std::bit_cast<double>(bits);
        break;
      case kCellTypeString:
        v.Entry = reinterpret_cast<TSSTEntry*>(static_cast<std::uintptr_t>(bits));
        break;
      case kCellTypeBoolean:
        v.Boolean = bits != 0;
        break;
      case kCellTypeError:
        v.Error = static_cast<TCellError>(static_cast<std::uint16_t>(bits));
        break;
      default:
        break;
    }
  }
  static void FillNarrow(std::uint8_t kind, std::uint32_t n, TCellValue& v) {
    switch (kind) {
      case kCellTypeInteger:
        v.Integer = static_cast<std::int32_t>(n);
        break;
      case kCellTypeFloat:
        v.Float = DecodeRK(n);
        break;
      case kCellTypeString:
        v.Entry = static_cast<TSSTEntry*>(NamedAddress(n));
        break;
      case kCellTypeBoolean:
        v.Boolean = n != 0;
        break;
      case kCellTypeError:
        v.Error = static_cast<TCellError>(static_cast<std::uint16_t>(n));
        break;
      default:
        break;
    }
  }
  bool NextValueSlow(TCellValue& value);
  static void FillObject(TCell* cell, TCellValue& value);
  // The walk goes into block `b` at band i1, row i2, block i3 (given, not
  // read back from the members just stored).
  void EnterBlock(Block* b, int i1, int i2, int i3) {
    walk_block_ = b;
    walk_key_ = (static_cast<std::uint32_t>(i1) << 16) | (static_cast<std::uint32_t>(i2) << 8) |
                (static_cast<std::uint32_t>(i3) << 4);
  }
  // Moves the walk to the next slot in use; false at the end.
  bool Advance(Block*& block, int& i);
  bool AdvanceBlank(Block*& block, int& i);
  // Widens the range to hold `key`; most stores land inside it already.
  void Grow(std::uint32_t key) {
    const auto col = static_cast<std::int32_t>(key & 255);
    const auto row = static_cast<std::int32_t>(key >> 8);
    if (range_any_ && col >= range_first_col_ && col <= range_last_col_ &&
        row >= range_first_row_ && row <= range_last_row_) {
      return;
    }
    Widen(col, row);
  }
  void Widen(std::int32_t col, std::int32_t row);
  // Widens the range to hold the cells of the block stored into, whose
  // first `reach` slots hold its last cell.
  void CoverCurrent(int reach);
  void WalkUsedRange();

  TCellFormats* xfs_ = nullptr;
  // Grown up to the last band stored into: an empty storage (a book of many
  // empty sheets) holds no table of bands, and is freed without a look at one.
  std::vector<std::unique_ptr<Band>> bands_;
  const Band* BandAt(std::size_t a) const { return a < bands_.size() ? bands_[a].get() : nullptr; }
  // Slots holding a cell object: when none, a Discard need not look at a slot.
  std::uint32_t objects_ = 0;
  TCell* cache_ = nullptr;
  // The next slot Next examines. i4 may stand at 16 (past the block of the cell
  // last returned) until Next or NextBlank moves on.
  int i1_ = 0, i2_ = 0, i3_ = 0, i4_ = 0;
  // The block at i1..i3 while a walk is inside it.
  Block* walk_block_ = nullptr;
  std::uint32_t walk_key_ = 0;  // the key of walk_block_'s first slot
  // The block stored into last, its key >> 4 and its place in
  // its row: a reader stores row by row, so most stores land in it.
  Block* last_block_ = nullptr;
  Block** last_ref_ = nullptr;
  std::uint32_t last_block_key_ = 0;
  // The slots a new block starts with: the larger reach of the last two
  // blocks left.
  std::uint8_t new_cap_ = 16;
  std::uint8_t reached_before_ = 1;
  // Whether the block stored into was made wide; how many new blocks are
  // still to start wide, and how many the last such run had.
  bool widened_ = false;
  std::uint8_t wide_left_ = 0;
  std::uint8_t wide_run_ = 0;
  static constexpr int kLongestWideRun = 64;
  // Empty slots a block left keeps rather than being cut.
  static constexpr int kSpareSlots = 2;
  std::int32_t first_col_ = 0, last_col_ = 0, first_row_ = 0, last_row_ = 0;
  // The range of the cells stored now, right while range_exact_; range_any_
  // tells an empty storage from one holding only A1. The block stored into
  // joins it only when the stores move on or the range is asked for, so
  // that a store into it does no range work.
  bool range_exact_ = true, range_any_ = false;
  std::int32_t range_first_col_ = 0, range_last_col_ = 0, range_first_row_ = 0, range_last_row_ = 0;
};

template <typename F>
void TCellStorage::ForEachValue(F&& f) const {
  for (std::uint32_t a = 0; a < bands_.size(); ++a) {
    const Band* band = bands_[a].get();
    if (band == nullptr) continue;
    for (std::uint32_t r = 0; r < 256; ++r) {
      const Row& row = band->rows[r];
      const int count = row.Count();
      for (int k = 0; k < count; ++k) {
        const Block* b = row.Get(k);
        if (b == nullptr) continue;
        const std::uint32_t base = (a << 16) | (r << 8) | (static_cast<std::uint32_t>(k) << 4);
        const std::uint8_t* kinds = b->Kinds();
        const std::uint16_t* xfs = b->XFs();
        const int cap = b->Cap();
        if (!b->Wide()) {
          const std::uint32_t* values = b->Narrows();
          for (int i = 0; i < cap; ++i) {
            const std::uint8_t kind = kinds[i];
            if (kind == kEmpty) continue;
            const std::uint32_t n = values[i];
            TCellValue v;
            v.Key = base | static_cast<std::uint32_t>(i);
            v.Type = kind;
            v.XFIndex = xfs_->IndexOfHandle(xfs[i]);
            v.Integer = static_cast<std::int32_t>(n);
            v.Float = kind == kCellTypeFloat ? DecodeRK(n) : 0.0;
            v.Entry = static_cast<TSSTEntry*>(NamedAddress(n));
            v.Boolean = (n & 1) != 0;
            v.Error = static_cast<TCellError>(static_cast<std::uint16_t>(n));
            f(static_cast<const TCellValue&>(v));
          }
          continue;
        }
        const std::uint64_t* values = b->Wides();
        for (int i = 0; i < cap; ++i) {
          const std::uint8_t kind = kinds[i];
          if (kind == kEmpty) continue;
          const std::uint64_t bits = values[i];
          const std::uint32_t key = base | static_cast<std::uint32_t>(i);
          if (kind == kObject) [[unlikely]] {
            TCellValue object;
            object.Key = key;
            FillObject(reinterpret_cast<TCell*>(static_cast<std::uintptr_t>(bits)), object);
            f(static_cast<const TCellValue&>(object));
            continue;
          }
          // A value of its own per cell, every field from the bits with no
          // branch on the kind: the fields f never reads are never filled.
          TCellValue v;
          v.Key = key;
          v.Type = kind;
          v.XFIndex = xfs_->IndexOfHandle(xfs[i]);
          v.Integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
          v.Float = std::bit_cast<double>(bits);
          v.Entry = reinterpret_cast<TSSTEntry*>(static_cast<std::uintptr_t>(bits));
          v.Boolean = (bits & 1) != 0;
          v.Error = static_cast<TCellError>(static_cast<std::uint16_t>(bits));
          f(static_cast<const TCellValue&>(v));
        }
      }
    }
  }
}

}  // namespace xls
