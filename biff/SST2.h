// The workbook's shared string table: every text of the string cells once,
// with a reference count per entry, read from and written to the SST record
// (with its CONTINUE records) and the EXTSST index that follows it.
//
// Ownership: TSST2 owns its entries. A string cell holds a pointer to its
// entry, never an index: indexes change when Write() leaves entries out. An
// entry stays allocated until Clear() or the table's destruction, even after
// Write() has left it out of the table. Each entry is 12 bytes followed by
// its characters, in blocks of the table that never move; the table keeps a
// 4-byte place per entry, and the lookup index is built only when a text is
// added or looked up, so a file read costs little more than its characters.
// The blocks lie in the process's named regions (NamedRegions.h) while its
// range has room, so that an entry has a 32-bit name (NameOf) that the cell
// storage keeps in place of the pointer; Clear() gives the regions back to
// the range, for the next table to take.
//
// Reference counts: AddString counts one use; entries read from a file start
// at 0 and each LABELSST cell adds one (AddRef); a string cell that is freed
// or replaced gives its use back (Release). Write() leaves out the entries
// nobody uses any more (count 0), so that rewriting a cell again and again
// does not grow the file; the entries written are renumbered 0.. first, so an
// entry's Index() is its SST index from Write() until the next change.
//
// Errors: xls::Exception with the engine's texts ("CONTINUE record is missing
// in SST", "STT: Unhandled string type in Read (%.2X)", "SST split error:
// unicode part in compressed string." ...) and clear texts for damaged data.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

class TContinuedRecord;
class TSST2;
class TXLSReader;
class TXFont;
class TXFonts;
class TXLSStream;
struct TRecordHeader;

// 32-bit ELF-style hash of the character bytes of a string.
std::uint32_t StrHash(std::span<const std::uint8_t> bytes);

// A rich-text run: from character FirstChar on, the text shows Font. Without
// a font table Font is null and FontIndex keeps the index as read.
struct TSSTRun {
  std::uint32_t FirstChar = 0;
  std::uint16_t FontIndex = 0;
  TXFont* Font = nullptr;
};

class TSSTEntry {
 public:
  // String types: the BIFF8 option byte.
  static constexpr std::uint8_t kWide = 0x01;
  static constexpr std::uint8_t kPhonetic = 0x04;
  static constexpr std::uint8_t kRich = 0x08;
  static bool ValidType(std::uint8_t type) { return (type & ~0x0Du) == 0; }

  TSSTEntry() = default;
  TSSTEntry(const TSSTEntry&) = delete;
  TSSTEntry& operator=(const TSSTEntry&) = delete;

  // Position in the table (-1 once left out of it by Write).
  std::int32_t Index() const { return index_; }
  // StrHash of the characters; worked out when asked, as only lookups by it
  // need it.
  std::uint32_t Hash() const { return StrHash(CharBytes()); }
  std::int32_t RefCount() const { return refCount_; }
  std::uint16_t CharCount() const { return charCount_; }
  std::uint8_t Type() const { return type_; }
  bool IsWide() const { return (type_ & kWide) != 0; }
  // One byte per character (codes 0-255) or UTF-16LE, as IsWide() says.
  // The bytes follow the entry in the table's store and live as long as it.
  std::span<const std::uint8_t> CharBytes() const {
    return {Chars(), static_cast<std::size_t>(charCount_) * (IsWide() ? 2 : 1)};
  }
  // The runs to change: runs shared with other entries are copied first, so
  // that the change stays this entry's.
  std::span<TSSTRun> Runs();
  std::span<const TSSTRun> Runs() const;
  const std::vector<std::uint8_t>& Phonetic() const;
  std::u16string Text() const;

 private:
  friend class TSST2;
  // Rich-text runs and phonetic bytes, which some writers give every string;
  // owned by the table, the runs in its run blocks. Its address is kept just
  // before the entry. Strings read one after another with the same runs and
  // no phonetic bytes share one Extra (a writer giving every string of mixed
  // scripts the same two runs then costs the link alone); Runs() copies a
  // shared one before handing it out to be changed.
  struct Extra {
    TSSTRun* runs = nullptr;
    std::uint32_t runCount = 0;
    std::uint32_t users = 1;                              // entries linked to it
    TSST2* table = nullptr;                               // where a copy comes from
    std::unique_ptr<std::vector<std::uint8_t>> phonetic;  // rarer still
  };
  static constexpr std::size_t kExtraLink = sizeof(Extra*);
  Extra* GetExtra() const;
  void SetExtra(Extra* extra);
  const std::uint8_t* Chars() const { return reinterpret_cast<const std::uint8_t*>(this + 1); }
  std::uint8_t* Chars() { return reinterpret_cast<std::uint8_t*>(this + 1); }

  // 12 bytes, then the characters: a large table is mostly entries.
  std::int32_t index_ = 0;
  std::int32_t refCount_ = 0;
  std::uint16_t charCount_ = 0;
  std::uint8_t type_ = 0;
  bool hasExtra_ = false;  // the link to its Extra precedes the entry
};

// EXTSST bucket entries, collected while the SST is written.
class TExtSST {
 public:
  struct Bucket {
    std::uint32_t Position;  // stream position of the string's first byte
    std::uint16_t Offset;    // from the first byte of its record's header
  };
  // max(8, count * 8 / 8222 + 1), raised until at most 1027 buckets, so the
  // record stays within 8224 bytes.
  void SetBucketSize(std::uint32_t count);
  std::uint32_t BucketSize() const { return bucketSize_; }
  void Add(std::uint32_t position, std::uint16_t offset) { buckets_.push_back({position, offset}); }
  const std::vector<Bucket>& Buckets() const { return buckets_; }
  void Write(TXLSStream& stream) const;
  void Clear() { buckets_.clear(); }

 private:
  std::uint32_t bucketSize_ = 8;
  std::vector<Bucket> buckets_;
};

class TSST2 {
 public:
  // Fonts: the component's font table for the runs; may be null (then Write
  // raises). Not owned; must outlive the table.
  explicit TSST2(TXFonts* fonts);
  TSST2(const TSST2&) = delete;
  TSST2& operator=(const TSST2&) = delete;
  ~TSST2();

  void Clear();  // frees every entry; total 0; loading off

  // Counts one use of Text and returns its entry (8-bit when every character
  // is below 256). Raises for a text longer than 65535 units.
  TSSTEntry& AddString(std::u16string_view text);
  // The same for a text in its stored form; Runs > 0 makes room for that many
  // runs (rich-text types), which the caller fills.
  TSSTEntry& AddString8(std::string_view bytes, int runs = 0);
  TSSTEntry& AddStringW(std::u16string_view text, int runs = 0);
  static bool IsWideString(std::u16string_view text);

  // A further use of an entry (a LABELSST cell), and one given back.
  // Static: a string cell counts on its entry without holding the table.
  static void AddRef(TSSTEntry& entry) { ++entry.refCount_; }
  static void Release(TSSTEntry& entry);

  int Count() const { return static_cast<int>(positions_.size()); }
  // Raises for an index outside the table (a damaged LABELSST).
  TSSTEntry& GetEntry(int index) {
    if (static_cast<std::size_t>(index) >= positions_.size()) BadIndex(index);
    return At(positions_[static_cast<std::size_t>(index)]);
  }
  // GetEntry for the unsigned index a LABELSST record carries.
  TSSTEntry& CellEntry(std::uint32_t index) {
    if (index >= positions_.size()) BadIndex(index);
    return At(positions_[index]);
  }
  std::u16string GetText(const TSSTEntry& entry) const { return entry.Text(); }
  // The entry's characters; raises "STT: Unhandled string type." for a type
  // outside the eight.
  std::span<const std::uint8_t> EntryText(const TSSTEntry& entry) const;

  // While loading, added strings are appended unsearched (a file may hold the
  // same text twice); EndRead resumes searching.
  void BeginRead() { loading_ = true; }
  void EndRead();
  bool Loading() const { return loading_; }

  // Reads the SST whose header was just read, with its CONTINUE records,
  // one record at a time (never joined). Entries are appended in file order
  // (Index = SST index). A damaged table raises what it did when its records
  // were joined first: a record that runs past the stream, then what the
  // data as a whole rules out (string count, runs, phonetic sizes), then the
  // first damaged string.
  void Read(TXLSStream& stream, const TRecordHeader& header);
  void Read(const TContinuedRecord& record);
  // Writes SST (cut into CONTINUE records) and EXTSST, leaving out entries
  // with no use; raises "Can not write SST when FFonts = Nil" without fonts.
  void Write(TXLSStream& stream);

  // Looks the text up by its hash; on failure Index is Count(), where a new
  // entry is appended.
  bool Find(std::uint32_t hash, std::span<const std::uint8_t> chars, bool wide, int& index) const;

  // The SST's first field as read, plus one per AddString.
  std::uint32_t TotalUses() const { return total_; }
  std::uint16_t MaxRecSize() const { return maxRecSize_; }
  void SetMaxRecSize(std::uint16_t size) { maxRecSize_ = size; }
  const TExtSST& ExtSST() const { return extSst_; }

 private:
  class PieceSource;
  // Where an entry lies in the store: block number and offset in the block.
  static constexpr unsigned kBlockBits = 20;
  static constexpr std::uint32_t kBlockMask = (1u << kBlockBits) - 1;
  static constexpr std::size_t kMaxBlocks = std::size_t{1} << (32 - kBlockBits);

  // Entries with their characters, one after another in blocks that never
  // move (string cells point at the entries).
  class Store {
   public:
    // Room for `size` bytes, a multiple of 4; `pos` gets its place.
    std::uint8_t* Allocate(std::size_t size, std::uint32_t& pos) {
      if (size > left_) Refill(size);
      std::uint8_t* p = next_;
      pos = nextPos_;
      next_ += size;
      nextPos_ += static_cast<std::uint32_t>(size);
      left_ -= size;
      filled_ += size;
      return p;
    }
    // Bytes handed out since the store was made or cleared.
    std::size_t Filled() const { return filled_; }
    // The table is about to take about `more` bytes more: the backer is
    // asked for the part of the region being filled that they will reach
    // (PageBacker.h), so that they are backed while the strings are read.
    void Anticipate(std::size_t more);
    std::uint8_t* Block(std::uint32_t pos) const { return blocks_[pos >> kBlockBits]; }
    // `size` bytes (a multiple of 4) from a region, if the table goes there
    // now; otherwise nullptr. They live until Clear().
    std::uint8_t* FromRegion(std::size_t size);
    void Clear();
    // A table about to take at least `bytes` more: a large one goes to the
    // regions at once.
    void Expect(std::size_t bytes);
    // Gives the untouched pages of the last region back (after a read, so
    // that a large table holds no more memory than its entries).
    void Trim();

    Store() = default;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;
    ~Store() { Clear(); }

   private:
    // Room for `size` more bytes: the next backed part of the region being
    // filled, or a new block.
    void Refill(std::size_t size);
    void NewBlock(std::size_t size);
    // `bytes` for a block below the largest size, from the first region; or
    // nullptr (the block is then memory of its own).
    std::uint8_t* SmallBlock(std::size_t bytes);
    // A region of kRegionSize, named while the range has room.
    static std::uint8_t* TakeRegion();
    static void GiveBack(void* region) noexcept;
    // Block i starts at blocks_[i]. The first blocks grow from 4 KiB and are
    // cut from one named region (NamedRegions.h), or owned by owned_ when
    // there is none; once they reach the largest size they come two at a
    // time from 2 MiB regions of small pages, named ones while the range has
    // room, one after the other, so an entry may run on from one into the
    // next.
    std::vector<std::uint8_t*> blocks_;
    std::vector<std::unique_ptr<std::uint8_t[]>> owned_;
    std::vector<void*> regions_;
    // The region the smaller blocks are cut from, one after another.
    std::uint8_t* firstRegion_ = nullptr;
    std::size_t firstUsed_ = 0;
    bool firstTaken_ = false;  // asked for once: not again after a refusal
    std::uint8_t* next_ = nullptr;
    std::size_t left_ = 0;
    // A region is backed kBackedStep at a time as it fills, in one call
    // each rather than a page fault per 4 KiB: left_ counts the backed room,
    // the region goes on to regionEnd_.
    static constexpr std::size_t kBackedStep = 256 * 1024;
    std::uint8_t* regionEnd_ = nullptr;
    // The region being filled has been asked of the backer from askedFrom_
    // up to asked_ (null: none of it).
    std::uint8_t* askedFrom_ = nullptr;
    std::uint8_t* asked_ = nullptr;
    // Regions mapped ahead of their use for a large table, asked of the
    // backer up to `asked`; taken in order by NewBlock, given back by Trim.
    struct Spare {
      std::uint8_t* region;
      std::uint8_t* asked;
    };
    std::vector<Spare> spares_;
    void DropSpares() noexcept;
    std::size_t filled_ = 0;
    std::size_t blockSize_ = 0;
    std::uint32_t nextPos_ = 0;
  };

  // The places: an array of memory of its own, or (for a large table read
  // from a file) at the front of the store's first region, whose pages are
  // paid for with the entries'. Grows as a vector does, into memory of its
  // own; borrowed memory goes with the store.
  class Places {
   public:
    Places() = default;
    Places(const Places&) = delete;
    Places& operator=(const Places&) = delete;

    std::size_t size() const { return size_; }
    std::uint32_t* data() { return data_; }
    std::uint32_t& operator[](std::size_t i) { return data_[i]; }
    const std::uint32_t& operator[](std::size_t i) const { return data_[i]; }
    void push_back(std::uint32_t pos) {
      if (size_ == room_) Grow(std::max<std::size_t>(2 * room_, 16));
      data_[size_++] = pos;
    }
    void reserve(std::size_t room) {
      if (room > room_) Grow(room);
    }
    // Fewer places (or more, as 0).
    void resize(std::size_t size);
    // Moves the places into `memory` (room for `room`, at least size()),
    // which the caller keeps alive.
    void Borrow(std::uint32_t* memory, std::size_t room);
    void Clear();

   private:
    void Grow(std::size_t room);
    std::unique_ptr<std::uint32_t[]> owned_;
    std::uint32_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t room_ = 0;
  };

  TSSTEntry& At(std::uint32_t pos) const {
    return *reinterpret_cast<TSSTEntry*>(store_.Block(pos) + (pos & kBlockMask));
  }
  [[noreturn]] void BadIndex(std::int64_t index) const;
  TSSTEntry& Add(std::span<const std::uint8_t> chars, bool wide, int runs);
  // A new entry at the end of the table with room for `bytes` characters
  // (and the link to an Extra), not yet filled.
  TSSTEntry& NewEntry(std::size_t bytes, bool extra);
  // An Extra with `runs` runs, none set yet.
  TSSTEntry::Extra& NewExtra(std::size_t runs);
  // The Extra of the last string read, when its runs are the `count` runs at
  // `at` (in the file's form) and it has no phonetic bytes; else nullptr.
  TSSTEntry::Extra* SameRunsAsLast(const std::uint8_t* at, std::uint16_t count) const;
  // A copy of `extra`'s runs for `entry` alone (which then links to it).
  TSSTEntry::Extra& Unshare(TSSTEntry& entry, TSSTEntry::Extra& extra);
  friend class TSSTEntry;
  // A plain or rich string lying whole in the data before `end`, added; false
  // (nothing taken) for any other.
  bool TakeWholeString(const std::uint8_t*& p, const std::uint8_t* end);
  struct ReadState;
  void ReadPieces(PieceSource& source);
  // A string with runs or phonetic data, or one that goes on in the next record.
  void ReadString(PieceSource& source, ReadState& state);
  // Brings the index up to date with every entry, with room for one more.
  void UpdateIndex() const;
  void IndexInsert(std::uint32_t key, std::size_t pos) const;
  std::uint64_t& FilterWord(std::uint32_t key) const {
    return filter_[(key * 0x9E3779B1u) >> filterShift_];
  }
  static std::uint64_t FilterBits(std::uint32_t key) {
    return (std::uint64_t{1} << (key & 63)) | (std::uint64_t{1} << ((key >> 6) & 63));
  }
  // Whether the text of `key` is surely not in the table.
  bool SurelyNew(std::uint32_t key) const {
    return filtered_ == positions_.size() && positions_.size() < room_ &&
           (FilterWord(key) & FilterBits(key)) != FilterBits(key);
  }
  // The entry's position, or -1 with `slot` the empty slot that ends the probe.
  int FindKey(std::uint32_t key, std::span<const std::uint8_t> chars, bool wide,
              std::size_t& slot) const;
  void LeaveOutUnused();

  TXFonts* fonts_;
  Store store_;
  // The table: each entry's place in the store, in table order. Entries left
  // out by Write stay in the store.
  Places positions_;
  // Extras and their runs are made by the thousand where a writer gives every
  // string runs: never moved, freed together.
  std::deque<TSSTEntry::Extra> extras_;
  std::vector<std::unique_ptr<TSSTRun[]>> runBlocks_;
  TSSTRun* runsNext_ = nullptr;
  std::size_t runsLeft_ = 0;
  // The Extra of the last string read with runs and no phonetic bytes.
  TSSTEntry::Extra* lastRuns_ = nullptr;
  // Built on demand: reading a file needs only GetEntry. indexed_ entries
  // (from the front of the table) are in it. A slot holds the position + 1
  // in its posMask_ bits and the text's key in the bits above them, so that
  // an entry is looked at only on a likely match; 0 is an empty slot.
  mutable std::vector<std::uint32_t> slots_;
  mutable std::size_t indexed_ = 0;
  // The index keys of the entries from the front of the table, kept once
  // worked out, so that a larger index is built without the texts.
  mutable std::vector<std::uint32_t> keys_;
  mutable std::uint32_t posMask_ = ~0u;
  // The index has room for one more entry while Count() is below this.
  mutable std::size_t room_ = 0;
  // A filter over the keys of the first filtered_ entries (two bits of a
  // word each, a word per 8 slots), small enough to stay in the cache: a text
  // it has never seen is new without a probe into the index, which then
  // takes the new entries later, many at a time.
  mutable std::vector<std::uint64_t> filter_;
  mutable std::size_t filtered_ = 0;
  mutable unsigned filterShift_ = 32;
  // The entries found last, by key: a text set again and again skips the
  // index. Position + 1; 0 is empty.
  struct Recent {
    std::uint32_t key = 0;
    std::uint32_t pos = 0;
  };
  static constexpr std::size_t kRecent = 256;
  Recent recent_[kRecent];
  std::vector<std::uint8_t> scratch_;  // AddString's 8-bit form, split characters
  TExtSST extSst_;
  std::uint32_t total_ = 0;
  std::uint16_t maxRecSize_ = 8224;
  bool loading_ = false;
};

// The SST handler (in the globals only, else it raises): places IR_SST and
// reads the table with its CONTINUE records from the stream. The writer's
// case for IR_SST is TSST2::Write.
void ReadSST(TXLSReader& r);

}  // namespace xls
