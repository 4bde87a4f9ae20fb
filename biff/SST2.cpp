#include "biff/SST2.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/RecordText.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"
#include "workbook/MemoryRegion.h"
#include "workbook/NamedRegions.h"
#include "workbook/PageBacker.h"
#include "workbook/VectorRoom.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

constexpr const char* kContinueMissing = "CONTINUE record is missing in SST";

// Copies the few bytes of a short text with no call: most texts of a table
// are short, and a call costs more than the copy.
inline void CopyChars(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n > 16 && n <= 32) {
    std::uint8_t head[16], tail[16];
    std::memcpy(head, from, 16);
    std::memcpy(tail, from + n - 16, 16);
    std::memcpy(to, head, 16);
    std::memcpy(to + n - 16, tail, 16);
  } else if (n > 0) {
    std::memcpy(to, from, n);
  }
}

std::string Format(const char* fmt, unsigned a, unsigned b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// Writes the SST and its CONTINUE records: each record is collected behind
// room for its header until the next one starts, when its length is known.
class PieceWriter {
 public:
  PieceWriter(TXLSStream& stream, std::uint16_t id, std::size_t limit)
      : stream_(stream), id_(id), limit_(limit) {
    if (limit_ == 0 || limit_ > 0xFFFF) {
      throw Exception("[int] Bad record piece limit " + std::to_string(limit_));
    }
    record_ = std::make_unique_for_overwrite<std::uint8_t[]>(4 + limit_);
    data_ = record_.get() + 4;
  }

  std::size_t Room() const { return limit_ - size_; }
  // From the first header (headers included), and from the current header.
  std::size_t Offset() const { return written_ + 4 + size_; }
  std::size_t OffsetInPiece() const { return 4 + size_; }

  void NewPiece() {
    Flush();
    id_ = Id(RecordId::Continue);
  }
  // Bytes that fit into this record.
  void Put(const std::uint8_t* p, std::size_t count) {
    if (count > 0) std::memcpy(data_ + size_, p, count);
    size_ += count;
  }
  // A string header, which the caller made room for.
  void PutHeader(std::uint16_t chars, std::uint8_t type) {
    std::uint8_t* d = data_ + size_;
    PutLe16(d, chars);
    d[2] = type;
    size_ += 3;
  }
  void Bytes(const std::uint8_t* p, std::size_t count) {
    while (count > 0) {
      if (Room() == 0) NewPiece();
      const std::size_t n = std::min(count, Room());
      Put(p, n);
      p += n;
      count -= n;
    }
  }
  void U8(std::uint8_t v) { Bytes(&v, 1); }
  void U16(std::uint16_t v) {
    std::uint8_t b[2];
    PutLe16(b, v);
    Bytes(b, 2);
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void KeepTogether(std::size_t count) {
    if (Room() < count) NewPiece();
  }
  // Writes the record being collected, header and data in one go.
  void Flush() {
    std::uint8_t* h = record_.get();
    PutLe16(h, id_);
    PutLe16(h + 2, static_cast<std::uint16_t>(size_));
    stream_.WriteWholeRecord(h, 4 + size_);
    written_ += 4 + size_;
    size_ = 0;
  }

 private:
  TXLSStream& stream_;
  std::uint16_t id_;
  std::size_t limit_;
  std::unique_ptr<std::uint8_t[]> record_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t written_ = 0;  // bytes of the records before this one
};

// Characters that do not fit go on in a CONTINUE record starting with the
// option byte; UTF-16 characters are never cut in half, nor surrogate pairs
// where the record holds a character before the pair (UnitsBeforeCut).
void WriteChars(PieceWriter& w, std::span<const std::uint8_t> chars, bool wide) {
  const std::uint8_t* p = chars.data();
  std::size_t n = chars.size();
  while (n > w.Room()) {
    std::size_t k = w.Room();
    if (wide && (k & 1) != 0) --k;
    if (wide && k >= 4 && FirstHalfOfPair(Le16(p + k - 2))) k -= 2;
    w.Bytes(p, k);
    p += k;
    n -= k;
    w.NewPiece();
    w.U8(wide ? 1 : 0);
  }
  w.Bytes(p, n);
}

// The phonetic block is made of 16-bit fields (its own text is UTF-16): it
// goes on in a CONTINUE record only between two of them, counted from its
// start, so that readers that take the fields whole find them whole.
void WritePhonetic(PieceWriter& w, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > w.Room()) {
    const std::size_t k = w.Room() & ~std::size_t{1};
    w.Put(p, k);
    p += k;
    n -= k;
    w.NewPiece();
  }
  w.Put(p, n);
}

bool SameText(const TSSTEntry& e, std::span<const std::uint8_t> chars, bool wide) {
  const auto bytes = e.CharBytes();
  return e.IsWide() == wide && bytes.size() == chars.size() &&
         (chars.empty() || std::memcmp(bytes.data(), chars.data(), chars.size()) == 0);
}

// The ELF hash collides heavily on texts that differ in a few digits, so the
// index is keyed by a stronger hash of the same bytes.
std::uint32_t IndexKey(std::span<const std::uint8_t> bytes, bool wide) {
  constexpr std::uint64_t kMul = 0xBF58476D1CE4E5B9ull;
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (bytes.size() * 0xFF51AFD7ED558CCDull) ^ (wide ? 1 : 0);
  const std::uint8_t* p = bytes.data();
  std::size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    h = (h ^ w) * kMul;
    h ^= h >> 31;
  }
  if (n > 0) {
    // The tail in whole loads (overlapping ones when the text is long
    // enough): bytes copied one by one into a word stall its load.
    std::uint64_t w;
    if (bytes.size() >= 8) {
      std::memcpy(&w, p + n - 8, 8);
    } else if (n >= 4) {
      std::uint32_t a;
      std::uint32_t b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      w = a | (std::uint64_t{b} << 32);
    } else {
      w = p[0] | (std::uint64_t{p[n / 2]} << 8) | (std::uint64_t{p[n - 1]} << 16);
    }
    h = (h ^ w) * kMul;
    h ^= h >> 31;
  }
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace

std::uint32_t StrHash(std::span<const std::uint8_t> bytes) {
  std::uint32_t h = 0;
  for (std::uint8_t b : bytes) {
    h = (h << 4) + b;
    const std::uint32_t g = h & 0xF0000000u;
    if (g != 0) h ^= g >> 24;
    h &= ~g;
  }
  return h;
}

// --- TSSTEntry ---------------------------------------------------------------

TSSTEntry::Extra* TSSTEntry::GetExtra() const {
  if (!hasExtra_) return nullptr;
  Extra* extra;
  std::memcpy(&extra, reinterpret_cast<const std::uint8_t*>(this) - kExtraLink, sizeof extra);
  return extra;
}

void TSSTEntry::SetExtra(Extra* extra) {
  hasExtra_ = true;
  std::memcpy(reinterpret_cast<std::uint8_t*>(this) - kExtraLink, &extra, sizeof extra);
}

std::span<TSSTRun> TSSTEntry::Runs() {
  Extra* extra = GetExtra();
  if (extra == nullptr) return {};
  if (extra->users > 1) extra = &extra->table->Unshare(*this, *extra);
  return {extra->runs, extra->runCount};
}

std::span<const TSSTRun> TSSTEntry::Runs() const {
  const Extra* extra = GetExtra();
  return extra != nullptr ? std::span<const TSSTRun>(extra->runs, extra->runCount)
                          : std::span<const TSSTRun>();
}

const std::vector<std::uint8_t>& TSSTEntry::Phonetic() const {
  static const std::vector<std::uint8_t> kNone;
  const Extra* extra = GetExtra();
  return extra != nullptr && extra->phonetic ? *extra->phonetic : kNone;
}

std::u16string TSSTEntry::Text() const {
  std::u16string text(charCount_, u'\0');
  const std::uint8_t* chars = Chars();
  if (IsWide()) {
    if constexpr (std::endian::native == std::endian::little) {
      if (!text.empty()) std::memcpy(text.data(), chars, 2 * text.size());
    } else {
      for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(Le16(chars + 2 * i));
      }
    }
  } else {
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = chars[i];
  }
  return text;
}

// --- TExtSST -------------------------------------------------------------------

void TExtSST::SetBucketSize(std::uint32_t count) {
  std::uint32_t size = std::max<std::uint32_t>(
      8, static_cast<std::uint32_t>(static_cast<std::uint64_t>(count) * 8 / 8222 + 1));
  // More than 1027 buckets would not fit into one EXTSST record.
  while ((static_cast<std::uint64_t>(count) + size - 1) / size > 1027) ++size;
  bucketSize_ = size;
}

void TExtSST::Write(TXLSStream& stream) const {
  const std::size_t length = 2 + 8 * buckets_.size();
  if (length > 0xFFFF) throw Exception("[int] EXTSST too large");
  std::vector<std::uint8_t> data;
  data.reserve(length);
  auto put16 = [&](std::uint32_t v) { AppendLe16(data, static_cast<std::uint16_t>(v)); };
  put16(bucketSize_);
  for (const Bucket& b : buckets_) {
    put16(b.Position & 0xFFFF);
    put16(b.Position >> 16);
    put16(b.Offset);
    put16(0);
  }
  stream.WriteHeader(Id(RecordId::ExtSst), static_cast<std::uint16_t>(length));
  stream.Write(data.data(), static_cast<std::uint32_t>(data.size()));
}

// --- TSST2::Store --------------------------------------------------------------

void TSST2::Store::NewBlock(std::size_t size) {
  if (blocks_.size() >= kMaxBlocks) throw Exception("The shared string table is full");
  // Blocks grow so that a small table stays small and a large one takes few.
  constexpr std::size_t kLargest = kBlockMask + 1;
  static_assert(kRegionSize == 2 * kLargest);
  blockSize_ = std::min<std::size_t>(std::max<std::size_t>(blockSize_ * 2, 4096), kLargest);
  nextPos_ = static_cast<std::uint32_t>(blocks_.size() << kBlockBits);
  if (blockSize_ == kLargest && size <= kLargest && blocks_.size() + 2 <= kMaxBlocks) {
    ReserveRoom(regions_, regions_.size() + 1);
    std::uint8_t* region = nullptr;
    std::uint8_t* asked = nullptr;
    if (!spares_.empty()) {
      region = spares_.front().region;
      asked = spares_.front().asked;
      spares_.erase(spares_.begin());
    } else {
      region = TakeRegion();
    }
    regions_.push_back(region);
    blocks_.push_back(region);
    blocks_.push_back(region + kLargest);
    next_ = region;
    left_ = 0;
    regionEnd_ = region + kRegionSize;
    asked_ = asked;
    askedFrom_ = region;
    Refill(size);
    return;
  }
  regionEnd_ = nullptr;
  const std::size_t bytes = std::max(size, blockSize_);
  if (std::uint8_t* small = SmallBlock(bytes)) {
    blocks_.push_back(small);
    next_ = small;
    left_ = bytes;
    return;
  }
  owned_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(bytes));
  blocks_.push_back(owned_.back().get());
  next_ = blocks_.back();
  left_ = bytes;
}

std::uint8_t* TSST2::Store::SmallBlock(std::size_t bytes) {
  // The small blocks together take about half a region: one is enough, and
  // a small table then costs the pages it fills, as memory of its own would.
  if (firstRegion_ == nullptr) {
    if (firstTaken_) return nullptr;
    firstTaken_ = true;
    firstRegion_ = static_cast<std::uint8_t*>(TakeNamedRegion());
    if (firstRegion_ == nullptr) return nullptr;
  }
  if (bytes > kRegionSize - firstUsed_) return nullptr;
  std::uint8_t* p = firstRegion_ + firstUsed_;
  firstUsed_ += bytes;
  return p;
}

std::uint8_t* TSST2::Store::TakeRegion() {
  void* named = TakeNamedRegion();
  return static_cast<std::uint8_t*>(named != nullptr ? named : MapRegion());
}

void TSST2::Store::GiveBack(void* region) noexcept {
  if (InNamedRange(region)) {
    GiveNamedRegion(region);
  } else {
    UnmapRegion(region, kRegionSize);
  }
}

void TSST2::Store::Refill(std::size_t size) {
  if (regionEnd_ != nullptr && size <= static_cast<std::size_t>(regionEnd_ - next_)) {
    std::uint8_t* const backed = next_ + left_;
    const std::size_t step = std::max(kBackedStep, (size - left_ + 4095) & ~std::size_t{4095});
    const std::size_t more = std::min(step, static_cast<std::size_t>(regionEnd_ - backed));
    // Backed here unless the backer, asked for them, is done: backing them
    // in one call costs less than a fault each, but backing present pages
    // again is not free either.
    if (asked_ == nullptr || backed < askedFrom_ || backed + more > asked_ ||
        !LastPageBacked(backed, more)) {
      PrefaultPages(backed, more);
    }
    left_ += more;
    return;
  }
  NewBlock(size);
}

void TSST2::Store::Anticipate(std::size_t more) {
  if (regionEnd_ == nullptr) return;
  // The table and the backer back apart, never the same pages at once (which
  // costs both): when the rest goes beyond this region, the table backs this
  // region itself and the backer the next ones, mapped now and asked whole;
  // when it fits here, the backer takes the far half of it, once.
  const auto inRegion = static_cast<std::size_t>(regionEnd_ - next_);
  if (more <= inRegion) {
    if (asked_ != nullptr || more < 4 * kBackedStep) return;
    constexpr std::uintptr_t kPage = 4096;
    auto* const from = reinterpret_cast<std::uint8_t*>(
        (reinterpret_cast<std::uintptr_t>(next_ + more / 2) + kPage - 1) & ~(kPage - 1));
    std::uint8_t* const to = next_ + more;
    if (from >= to || from < next_ + left_) return;
    BackAhead(from, static_cast<std::size_t>(to - from));
    askedFrom_ = from;
    asked_ = to;
    return;
  }
  constexpr std::size_t kSparesMost = 2;
  const std::size_t beyond = more - inRegion;
  while (spares_.size() < kSparesMost && beyond > spares_.size() * kRegionSize) {
    ReserveRoom(spares_, spares_.size() + 1);
    std::uint8_t* region = TakeRegion();
    const std::size_t ask = std::min(kRegionSize, beyond - spares_.size() * kRegionSize);
    BackAhead(region, ask);
    spares_.push_back({region, region + ask});
  }
}

void TSST2::Store::DropSpares() noexcept {
  for (const Spare& spare : spares_) {
    ForgetBacking(spare.region, kRegionSize);
    GiveBack(spare.region);
  }
  spares_.clear();
}

void TSST2::Store::Expect(std::size_t bytes) {
  constexpr std::size_t kLargest = kBlockMask + 1;
  if (bytes >= kLargest && blockSize_ < kLargest / 2) blockSize_ = kLargest / 2;
}

std::uint8_t* TSST2::Store::FromRegion(std::size_t size) {
  constexpr std::size_t kLargest = kBlockMask + 1;
  if (size > kLargest || blocks_.size() + 2 > kMaxBlocks) return nullptr;
  if (size > left_) {
    if (blockSize_ < kLargest / 2) return nullptr;  // not large: blocks of its own
    Refill(size);
  }
  if (regions_.empty() || next_ < regions_.back() ||
      next_ >= static_cast<std::uint8_t*>(regions_.back()) + kRegionSize) {
    return nullptr;
  }
  std::uint32_t pos;
  return Allocate(size, pos);
}

void TSST2::Store::Trim() {
  DropSpares();
  if (regions_.empty()) return;
  auto* region = static_cast<std::uint8_t*>(regions_.back());
  if (next_ < region || next_ >= region + kRegionSize) return;
  std::uint8_t* end = next_ + left_;
  if (asked_ != nullptr && asked_ > end) {
    ForgetBacking(end, static_cast<std::size_t>(asked_ - end));
    end = asked_;
  }
  asked_ = nullptr;
  if (end > next_) DiscardPages(next_, static_cast<std::size_t>(end - next_));
}

void TSST2::Store::Clear() {
  DropSpares();
  blocks_.clear();
  owned_.clear();
  for (void* region : regions_) GiveBack(region);
  regions_.clear();
  GiveNamedRegion(firstRegion_);
  firstRegion_ = nullptr;
  firstUsed_ = 0;
  firstTaken_ = false;
  next_ = nullptr;
  left_ = 0;
  regionEnd_ = nullptr;
  asked_ = nullptr;
  filled_ = 0;
  blockSize_ = 0;
  nextPos_ = 0;
}

// --- TSST2::Places -------------------------------------------------------------

void TSST2::Places::Grow(std::size_t room) {
  auto grown = std::make_unique_for_overwrite<std::uint32_t[]>(room);
  if (size_ > 0) std::memcpy(grown.get(), data_, size_ * sizeof(std::uint32_t));
  owned_ = std::move(grown);
  data_ = owned_.get();
  room_ = room;
}

void TSST2::Places::resize(std::size_t size) {
  reserve(size);
  if (size > size_) std::fill(data_ + size_, data_ + size, 0u);
  size_ = size;
}

void TSST2::Places::Borrow(std::uint32_t* memory, std::size_t room) {
  if (size_ > 0) std::memcpy(memory, data_, size_ * sizeof(std::uint32_t));
  owned_.reset();
  data_ = memory;
  room_ = room;
}

void TSST2::Places::Clear() {
  owned_.reset();
  data_ = nullptr;
  size_ = room_ = 0;
}

// --- TSST2::PieceSource ----------------------------------------------------------

// The SST's data record by record (the SST record, then its CONTINUE
// records), taken from the stream as the strings need them rather than
// joined first. A cursor over the current record; the bytes of a record are
// valid until the next one is taken.
class TSST2::PieceSource {
 public:
  PieceSource(TXLSStream& stream, const TRecordHeader& header) : stream_(&stream) {
    buffer_.resize(header.Length);
    stream.ReadData(header, buffer_.data(), header.Length);
    Set(buffer_.data(), buffer_.size());
  }
  explicit PieceSource(const TContinuedRecord& record) : record_(&record) {
    const auto& data = record.Data();
    const auto& bounds = record.Boundaries();
    Set(data.data(), bounds.empty() ? data.size() : bounds[0]);
  }

  std::size_t Left() const { return static_cast<std::size_t>(end_ - p_); }
  // Offset in the data of all the records joined.
  std::size_t Offset() const { return base_ + static_cast<std::size_t>(p_ - begin_); }
  // At least the bytes of the records not yet taken.
  std::size_t Bound() const {
    return stream_ != nullptr ? static_cast<std::size_t>(stream_->BytesLeft())
                              : record_->Data().size() - (base_ + Size());
  }
  // Whether the stream failed: nothing more can be read.
  bool Broken() const { return broken_; }

  // Steps into the next CONTINUE record; false when the next record is none.
  bool Next() {
    if (stream_ != nullptr) return NextFromStream();
    const auto& bounds = record_->Boundaries();
    if (piece_ >= bounds.size()) return false;
    const std::size_t at = bounds[piece_++];
    const std::size_t to = piece_ < bounds.size() ? bounds[piece_] : record_->Data().size();
    base_ += Size();
    Set(record_->Data().data() + at, to - at);
    return true;
  }
  void MustNext() {
    if (!Next()) throw Exception(kContinueMissing);
  }
  // The size of all the data: takes every record left.
  std::size_t Total() {
    while (Next()) {
    }
    return base_ + Size();
  }

  const std::uint8_t* Take(std::size_t n) {
    if (n > Left()) throw Exception(kContinueMissing);
    const std::uint8_t* p = p_;
    p_ += n;
    return p;
  }
  std::uint8_t U8() { return *Take(1); }
  std::uint16_t U16() {
    std::uint8_t b[2];
    Bytes(b, 2);
    return Le16(b);
  }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    return lo | (static_cast<std::uint32_t>(U16()) << 16);
  }
  // Across record boundaries, without option bytes.
  void Bytes(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
      while (p_ == end_) MustNext();
      const std::size_t k = std::min(n, Left());
      std::memcpy(out, p_, k);
      p_ += k;
      out += k;
      n -= k;
    }
  }

  // The fast path of the string loop works on these directly.
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;

 private:
  std::size_t Size() const { return static_cast<std::size_t>(end_ - begin_); }
  void Set(const std::uint8_t* p, std::size_t n) {
    begin_ = p_ = p;
    end_ = p + n;
  }
  bool NextFromStream() {
    base_ += Size();
    Set(nullptr, 0);
    // Records that lie whole in the stream's view are read where they are.
    if (const std::uint8_t* r = stream_->PeekRecord(0xFFFF)) {
      if (Le16(r) != Id(RecordId::Continue)) return false;
      stream_->TakeRecord();
      Set(r + 4, Le16(r + 2));
      return true;
    }
    if (stream_->PeekRecId() != Id(RecordId::Continue)) return false;
    TRecordHeader h;
    broken_ = true;
    stream_->ReadHeader(h);
    buffer_.resize(h.Length);
    stream_->ReadData(h, buffer_.data(), h.Length);
    broken_ = false;
    Set(buffer_.data(), buffer_.size());
    return true;
  }

  TXLSStream* stream_ = nullptr;
  const TContinuedRecord* record_ = nullptr;
  std::size_t piece_ = 0;  // the record's next boundary
  std::vector<std::uint8_t> buffer_;
  const std::uint8_t* begin_ = nullptr;
  std::size_t base_ = 0;  // offset of the current record's data
  bool broken_ = false;
};

// --- TSST2 -----------------------------------------------------------------------

TSST2::TSST2(TXFonts* fonts) : fonts_(fonts) {}

TSST2::~TSST2() = default;

void TSST2::Clear() {
  slots_ = {};
  indexed_ = 0;
  room_ = 0;
  keys_ = {};
  filter_ = {};
  filtered_ = 0;
  std::fill(std::begin(recent_), std::end(recent_), Recent{});
  positions_.Clear();
  extras_.clear();
  runBlocks_.clear();
  runsNext_ = nullptr;
  runsLeft_ = 0;
  lastRuns_ = nullptr;
  store_.Clear();
  extSst_.Clear();
  total_ = 0;
  loading_ = false;
}

bool TSST2::IsWideString(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 255; });
}

TSSTEntry& TSST2::AddString(std::u16string_view text) {
  // A text whose first character is wide needs no 8-bit form; otherwise it
  // is made while the characters are checked, in one pass.
  if (!text.empty() && text[0] > 255) return AddStringW(text);
  if (scratch_.size() < text.size()) scratch_.resize(text.size());
  std::uint8_t* out = scratch_.data();
  unsigned high = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    high |= text[i];
    out[i] = static_cast<std::uint8_t>(text[i]);
  }
  if (high > 255) return AddStringW(text);
  return Add({out, text.size()}, false, 0);
}

TSSTEntry& TSST2::AddString8(std::string_view bytes, int runs) {
  return Add({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, false, runs);
}

TSSTEntry& TSST2::AddStringW(std::u16string_view text, int runs) {
  if constexpr (std::endian::native == std::endian::little) {
    return Add({reinterpret_cast<const std::uint8_t*>(text.data()), 2 * text.size()}, true, runs);
  } else {
    scratch_.resize(2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) PutLe16(scratch_.data() + 2 * i, text[i]);
    return Add(scratch_, true, runs);
  }
}

// Entries are made in the store's raw bytes; they need no destruction, so
// freeing a block frees its entries.
static_assert(std::is_trivially_destructible_v<TSSTEntry>);
static_assert(sizeof(TSSTEntry) % 4 == 0 && alignof(TSSTEntry) <= 4);

[[gnu::always_inline]] inline TSSTEntry& TSST2::NewEntry(std::size_t bytes, bool extra) {
  const std::size_t link = extra ? TSSTEntry::kExtraLink : 0;
  std::uint32_t pos;
  std::uint8_t* p =
      store_.Allocate(link + sizeof(TSSTEntry) + ((bytes + 3) & ~std::size_t{3}), pos);
  TSSTEntry& entry = *std::construct_at(reinterpret_cast<TSSTEntry*>(p + link));
  entry.index_ = Count();
  positions_.push_back(pos + static_cast<std::uint32_t>(link));
  return entry;
}

TSSTEntry::Extra& TSST2::NewExtra(std::size_t runs) {
  constexpr std::size_t kRunBlock = 4096;
  TSSTRun* at = nullptr;
  if (runs > 0) {
    if (runs > runsLeft_) {
      const std::size_t size = std::max(kRunBlock, runs);
      auto block = std::make_unique<TSSTRun[]>(size);
      runsNext_ = block.get();
      runBlocks_.push_back(std::move(block));
      runsLeft_ = size;
    }
    at = runsNext_;
    runsNext_ += runs;
    runsLeft_ -= runs;
  }
  TSSTEntry::Extra& extra = extras_.emplace_back();
  extra.runs = at;
  extra.runCount = static_cast<std::uint32_t>(runs);
  extra.table = this;
  return extra;
}

TSSTEntry::Extra* TSST2::SameRunsAsLast(const std::uint8_t* at, std::uint16_t count) const {
  const TSSTEntry::Extra* last = lastRuns_;
  if (last == nullptr || last->runCount != count) return nullptr;
  for (std::uint16_t k = 0; k < count; ++k, at += 4) {
    if (last->runs[k].FirstChar != Le16(at) || last->runs[k].FontIndex != Le16(at + 2)) {
      return nullptr;
    }
  }
  return lastRuns_;
}

TSSTEntry::Extra& TSST2::Unshare(TSSTEntry& entry, TSSTEntry::Extra& extra) {
  TSSTEntry::Extra& copy = NewExtra(extra.runCount);
  std::copy_n(extra.runs, extra.runCount, copy.runs);
  --extra.users;
  if (lastRuns_ == &extra) lastRuns_ = nullptr;  // the strings after it share no longer
  entry.SetExtra(&copy);
  return copy;
}

TSSTEntry& TSST2::Add(std::span<const std::uint8_t> chars, bool wide, int runs) {
  const std::size_t count = wide ? chars.size() / 2 : chars.size();
  if (count > 0xFFFF) {
    throw Exception("Text of " + std::to_string(count) +
                    " characters is too long for the shared string table");
  }
  ++total_;
  std::uint32_t key = 0;
  std::size_t slot = 0;
  if (!loading_) {
    key = IndexKey(chars, wide);
    // Texts set again and again mostly are among the few found last.
    Recent& recent = recent_[key >> 24];
    if (recent.pos != 0 && recent.key == key) {
      TSSTEntry& found = At(positions_[recent.pos - 1]);
      if (SameText(found, chars, wide)) {
        ++found.refCount_;
        return found;
      }
    }
    if (!SurelyNew(key)) {
      if (indexed_ != positions_.size() || positions_.size() >= room_) UpdateIndex();
      const int at = FindKey(key, chars, wide, slot);
      if (at >= 0) {
        TSSTEntry& found = At(positions_[static_cast<std::size_t>(at)]);
        ++found.refCount_;
        recent = {key, static_cast<std::uint32_t>(at) + 1};
        return found;
      }
    } else {
      slot = slots_.size();  // the index takes it later
    }
  }
  TSSTEntry::Extra* extra = nullptr;
  if (runs > 0) extra = &NewExtra(static_cast<std::size_t>(std::min(runs, 0xFFFF)));
  TSSTEntry& entry = NewEntry(chars.size(), extra != nullptr);
  if (!chars.empty()) std::memcpy(entry.Chars(), chars.data(), chars.size());
  entry.type_ =
      static_cast<std::uint8_t>((wide ? TSSTEntry::kWide : 0) | (runs > 0 ? TSSTEntry::kRich : 0));
  entry.charCount_ = static_cast<std::uint16_t>(count);
  if (extra != nullptr) entry.SetExtra(extra);
  entry.refCount_ = 1;
  if (!loading_) {
    if (keys_.size() + 1 == positions_.size()) keys_.push_back(key);
    if (slot < slots_.size()) {
      // The probe that missed ended at the slot the new text takes.
      slots_[slot] = (key & ~posMask_) | static_cast<std::uint32_t>(positions_.size());
      indexed_ = positions_.size();
    }
    FilterWord(key) |= FilterBits(key);
    filtered_ = positions_.size();
  }
  return entry;
}

void TSST2::Release(TSSTEntry& entry) {
  if (entry.refCount_ > 0) --entry.refCount_;
}

void TSST2::BadIndex(std::int64_t index) const {
  throw Exception("SST index " + std::to_string(index) + " outside the table of " +
                  std::to_string(Count()) + " strings");
}

std::span<const std::uint8_t> TSST2::EntryText(const TSSTEntry& entry) const {
  if (!TSSTEntry::ValidType(entry.type_)) throw Exception("STT: Unhandled string type.");
  return entry.CharBytes();
}

void TSST2::EndRead() {
  loading_ = false;
  std::fill(std::begin(recent_), std::end(recent_), Recent{});
}

void TSST2::UpdateIndex() const {
  // At most 70% full, counting the entry that may be added next.
  const std::size_t count = positions_.size();
  if (count >= room_) {
    const std::size_t need = (count + 1) * 10;
    // Slots hold no whole key: a larger index is built anew from keys_.
    std::size_t capacity = std::max<std::size_t>(slots_.size(), 32);
    while (capacity * 7 < need) capacity *= 2;
    slots_.assign(capacity, 0);
    // Position + 1 stays below 2 * capacity.
    const auto bits = static_cast<unsigned>(std::bit_width(capacity));
    posMask_ = bits >= 32 ? ~0u : (1u << bits) - 1;
    filter_.assign(capacity / 16, 0);
    filterShift_ = 32 - static_cast<unsigned>(std::countr_zero(capacity / 16));
    indexed_ = filtered_ = 0;
    room_ = capacity * 7 / 10;
  }
  if (indexed_ == count) return;
  // Entries read from a file have their keys worked out here, once.
  if (keys_.size() < count) keys_.reserve(count);
  for (std::size_t pos = keys_.size(); pos < count; ++pos) {
    const TSSTEntry& e = At(positions_[pos]);
    keys_.push_back(IndexKey(e.CharBytes(), e.IsWide()));
  }
  // The slots of the next few keys are on their way from memory while the
  // earlier ones go in.
  constexpr std::size_t kAhead = 8;
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t pos = indexed_; pos < count; ++pos) {
    if (pos + kAhead < count) __builtin_prefetch(&slots_[keys_[pos + kAhead] & mask], 1);
    const std::uint32_t key = keys_[pos];
    IndexInsert(key, pos);
    if (pos >= filtered_) FilterWord(key) |= FilterBits(key);
  }
  indexed_ = filtered_ = count;
}

// A text the table holds twice (a file's SST may) is found as its last copy.
void TSST2::IndexInsert(std::uint32_t key, std::size_t pos) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t tag = key & ~posMask_;
  const std::uint32_t value = tag | static_cast<std::uint32_t>(pos + 1);
  for (std::size_t i = key & mask;; i = (i + 1) & mask) {
    const std::uint32_t s = slots_[i];
    if (s == 0) {
      slots_[i] = value;
      return;
    }
    if ((s & ~posMask_) != tag) continue;
    const TSSTEntry& e = At(positions_[pos]);
    if (SameText(At(positions_[(s & posMask_) - 1]), e.CharBytes(), e.IsWide())) {
      slots_[i] = value;
      return;
    }
  }
}

int TSST2::FindKey(std::uint32_t key, std::span<const std::uint8_t> chars, bool wide,
                   std::size_t& slot) const {
  const std::size_t mask = slots_.size() - 1;
  const std::uint32_t tag = key & ~posMask_;
  for (std::size_t i = key & mask;; i = (i + 1) & mask) {
    const std::uint32_t s = slots_[i];
    if (s == 0) {
      slot = i;
      return -1;
    }
    if ((s & ~posMask_) != tag) continue;
    const std::size_t pos = (s & posMask_) - 1;
    if (SameText(At(positions_[pos]), chars, wide)) return static_cast<int>(pos);
  }
}

bool TSST2::Find(std::uint32_t hash, std::span<const std::uint8_t> chars, bool wide,
                 int& index) const {
  UpdateIndex();
  std::size_t slot = 0;
  const int at = FindKey(IndexKey(chars, wide), chars, wide, slot);
  if (at >= 0 && At(positions_[static_cast<std::size_t>(at)]).Hash() == hash) {
    index = at;
    return true;
  }
  index = Count();
  return false;
}

void TSST2::Read(TXLSStream& stream, const TRecordHeader& header) {
  PieceSource source(stream, header);
  ReadPieces(source);
}

void TSST2::Read(const TContinuedRecord& record) {
  PieceSource source(record);
  ReadPieces(source);
}

// What a failing string had passed: the checks against all the data that
// follows are made only when a read fails, as only then can they fail.
struct TSST2::ReadState {
  std::uint32_t string = 0;
  std::uint32_t runs = 0;
  std::size_t runsAt = kNone;  // offset after the characters
  std::uint32_t phonetic = 0;
  std::size_t phoneticAt = kNone;  // offset after the runs
  static constexpr std::size_t kNone = ~std::size_t{0};
};

void TSST2::ReadPieces(PieceSource& src) {
  const std::size_t before = positions_.size();
  if (src.Left() < 8) {
    throw Exception("SST record too short: " + std::to_string(src.Total()));
  }
  total_ = src.U32();
  const std::uint32_t count = src.U32();
  // Every string takes at least its 3-byte header.
  const std::size_t expected = std::min<std::size_t>(count, (src.Left() + src.Bound()) / 3);
  // Each string takes an entry in the store and a place here: a large table
  // gets the memory for them in a few calls, not a page fault per 4 KiB. Its
  // places go to the front of the store's region where they fit.
  // (A count the data cannot hold costs at most a bounded prefault.)
  if (expected >= 16384) {
    store_.Expect(expected * sizeof(TSSTEntry));
    const std::size_t room = before + expected;
    if (auto* memory = store_.FromRegion(room * sizeof(std::uint32_t))) {
      positions_.Borrow(reinterpret_cast<std::uint32_t*>(memory), room);
    } else {
      positions_.reserve(room);
      const std::size_t sure = std::min<std::size_t>(expected, std::size_t{1} << 20);
      PrefaultPages(positions_.data() + before, sure * sizeof(std::uint32_t));
    }
  } else {
    positions_.reserve(before + expected);
  }
  ReadState state;
  try {
    const bool large = expected >= 16384;
    const std::size_t filledBefore = store_.Filled();
    for (std::uint32_t i = 0; i < count;) {
      while (src.p_ == src.end_) src.MustNext();
      // At each record: the strings to come will take about what those read
      // took each.
      if (large && i > 0) {
        const double each = static_cast<double>(store_.Filled() - filledBefore) / i;
        store_.Anticipate(static_cast<std::size_t>(each * static_cast<double>(count - i)));
      }
      // Mostly plain strings that lie whole in this record: taken in a loop
      // of their own.
      const std::uint8_t* p = src.p_;
      const std::uint8_t* const end = src.end_;
      for (; i < count; ++i) {
        const auto left = static_cast<std::size_t>(end - p);
        if (left < 3) break;
        if (p[2] > TSSTEntry::kWide) {
          if (!TakeWholeString(p, end)) break;
          continue;
        }
        const std::uint16_t chars = Le16(p);
        const std::size_t n = static_cast<std::size_t>(chars) << p[2];
        if (n > left - 3) break;
        TSSTEntry& entry = NewEntry(n, false);
        entry.charCount_ = chars;
        entry.type_ = p[2];
        CopyChars(entry.Chars(), p + 3, n);
        p += 3 + n;
      }
      src.p_ = p;
      if (i == count || p == end) continue;
      state = ReadState{};
      state.string = i;
      ReadString(src, state);
      ++i;
    }
  } catch (const Exception&) {
    if (src.Broken()) throw;
    // What the data as a whole rules out is reported first.
    const std::size_t total = src.Total();
    if (count > (total - 8) / 3) {
      positions_.resize(before);
      throw Exception(Format("SST holds %u strings but only %u bytes of data", count,
                             static_cast<unsigned>(total - 8)));
    }
    if (state.runsAt != ReadState::kNone &&
        static_cast<std::size_t>(state.runs) * 4 > total - state.runsAt) {
      throw Exception(
          Format("SST string # %u: %u runs run past the data", state.string, state.runs));
    }
    if (state.phoneticAt != ReadState::kNone && state.phonetic > total - state.phoneticAt) {
      throw Exception(Format("SST string # %u: phonetic block of %u bytes runs past the data",
                             state.string, state.phonetic));
    }
    throw;
  }
  // CONTINUE records after the last string belong to the SST too.
  src.Total();
  store_.Trim();
}

bool TSST2::TakeWholeString(const std::uint8_t*& p, const std::uint8_t* end) {
  ByteReader r({p, static_cast<std::size_t>(end - p)});
  const std::uint16_t chars = r.U16();
  const std::uint8_t type = r.U8();
  if (!TSSTEntry::ValidType(type)) return false;
  const bool rich = (type & TSSTEntry::kRich) != 0;
  const bool phonetic = (type & TSSTEntry::kPhonetic) != 0;
  if (r.Remaining() < (rich ? 2u : 0u) + (phonetic ? 4u : 0u)) return false;
  const std::uint16_t runs = rich ? r.U16() : 0;
  const std::uint32_t phoneticSize = phonetic ? r.U32() : 0;
  const std::size_t n = static_cast<std::size_t>(chars) << (type & TSSTEntry::kWide);
  const std::size_t runBytes = std::size_t{4} * runs;
  if (r.Remaining() < n || r.Remaining() - n < runBytes ||
      r.Remaining() - n - runBytes < phoneticSize) {
    return false;
  }
  const std::uint8_t* text = r.Bytes(n).data();
  // Each run: its first character and its font, 16 bits each.
  const std::uint8_t* const runData = r.Bytes(runBytes).data();
  // A run naming a font that is not there is reported by the general path.
  if (fonts_ != nullptr) {
    const int fontCount = fonts_->Count();
    for (std::size_t k = 0; k < runs; ++k) {
      if (Le16(runData + 4 * k + 2) >= fontCount) return false;
    }
  }
  // As the general path makes them: no Extra without runs or phonetic bytes,
  // and the entry joins the table last. Runs the string before had too are
  // shared, each font still counted once per string.
  TSSTEntry::Extra* more = nullptr;
  if (runs > 0 && phoneticSize == 0) more = SameRunsAsLast(runData, runs);
  if (more != nullptr) {
    ++more->users;
    if (fonts_ != nullptr) {
      for (const TSSTRun& run : std::span<const TSSTRun>(more->runs, runs)) run.Font->AddUse();
    }
  } else if (runs > 0 || phoneticSize > 0) {
    more = &NewExtra(runs);
    for (std::size_t k = 0; k < runs; ++k) {
      TSSTRun& run = more->runs[k];
      run.FirstChar = Le16(runData + 4 * k);
      run.FontIndex = Le16(runData + 4 * k + 2);
      if (fonts_ != nullptr) {
        run.Font = &fonts_->GetItem(run.FontIndex);
        run.Font->AddUse();
      }
    }
    if (phoneticSize > 0) {
      const std::span<const std::uint8_t> bytes = r.Bytes(phoneticSize);
      more->phonetic = std::make_unique<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    } else {
      lastRuns_ = more;
    }
  }
  TSSTEntry& entry = NewEntry(n, more != nullptr);
  CopyChars(entry.Chars(), text, n);
  if (more != nullptr) entry.SetExtra(more);
  entry.charCount_ = chars;
  entry.type_ = type;
  p += r.Position();
  return true;
}

void TSST2::ReadString(PieceSource& src, ReadState& state) {
  const std::uint32_t i = state.string;
  if (src.Left() < 3) {
    throw Exception(Format("SST string # %u: header crosses a record boundary", i));
  }
  const std::uint16_t chars = src.U16();
  std::uint8_t type = src.U8();
  if (!TSSTEntry::ValidType(type)) {
    throw Exception(Format("STT: Unhandled string type in Read (%.2X)", type));
  }
  const std::size_t extra =
      ((type & TSSTEntry::kRich) ? 2 : 0) + ((type & TSSTEntry::kPhonetic) ? 4 : 0);
  if (src.Left() < extra) {
    throw Exception(Format("SST string # %u: header crosses a record boundary", i));
  }
  const std::uint16_t runs = (type & TSSTEntry::kRich) ? src.U16() : 0;
  const std::uint32_t phonetic = (type & TSSTEntry::kPhonetic) ? src.U32() : 0;

  // The characters, collected in scratch_: they may go on in CONTINUE
  // records behind an option byte, and 8-bit pieces are widened once any
  // piece is UTF-16.
  bool wide = (type & TSSTEntry::kWide) != 0;
  scratch_.clear();
  bool badOption = false;
  bool pieceWide = wide;
  std::size_t left = chars;
  for (bool first = true; left > 0; first = false) {
    if (!first) {
      src.MustNext();
      if (src.Left() == 0) throw Exception(kContinueMissing);
      const std::uint8_t option = src.U8();
      pieceWide = option == 1;
      if ((option & 1) != 0 && option != 1) badOption = true;
      if (pieceWide && !wide) {
        const std::size_t had = scratch_.size();
        scratch_.resize(2 * had);
        for (std::size_t k = had; k-- > 0;) {
          scratch_[2 * k] = scratch_[k];
          scratch_[2 * k + 1] = 0;
        }
        wide = true;
      }
    }
    const std::size_t width = pieceWide ? 2 : 1;
    const std::size_t room = src.Left();
    const std::size_t n = std::min(left, room / width);
    if (n < left && pieceWide && (room & 1) != 0) {
      throw Exception(Format("SST string # %u: UTF-16 characters split on an odd byte", i));
    }
    const std::uint8_t* bytes = src.Take(n * width);
    if (wide && !pieceWide) {
      for (std::size_t k = 0; k < n; ++k) {
        scratch_.push_back(bytes[k]);
        scratch_.push_back(0);
      }
    } else {
      scratch_.insert(scratch_.end(), bytes, bytes + n * width);
    }
    left -= n;
  }
  if (badOption && !wide) throw Exception("SST split error: unicode part in compressed string.");
  if (wide) type |= TSSTEntry::kWide;

  // The entry joins the table only once it is read whole.
  // A read that fails leaves its Extra unlinked, freed with the table.
  TSSTEntry::Extra* more = nullptr;
  if (runs > 0 || phonetic > 0) more = &NewExtra(runs);
  if (runs > 0) {
    state.runs = runs;
    state.runsAt = src.Offset();
    const std::span<TSSTRun> read(more->runs, runs);
    for (TSSTRun& run : read) {
      run.FirstChar = src.U16();
      run.FontIndex = src.U16();
    }
    if (fonts_ != nullptr) {
      for (TSSTRun& run : read) {
        if (run.FontIndex >= fonts_->Count()) {
          throw Exception(
              Format("SST string # %u: run font %u outside the font table", i, run.FontIndex));
        }
        run.Font = &fonts_->GetItem(run.FontIndex);
        run.Font->AddUse();
      }
    }
  }
  if (phonetic > 0) {
    state.phonetic = phonetic;
    state.phoneticAt = src.Offset();
    // More than all the data left can only fail.
    if (phonetic > src.Left() + src.Bound()) throw Exception(kContinueMissing);
    more->phonetic = std::make_unique<std::vector<std::uint8_t>>(phonetic);
    src.Bytes(more->phonetic->data(), phonetic);
  }

  TSSTEntry& entry = NewEntry(scratch_.size(), more != nullptr);
  if (!scratch_.empty()) std::memcpy(entry.Chars(), scratch_.data(), scratch_.size());
  if (more != nullptr) entry.SetExtra(more);
  entry.charCount_ = chars;
  entry.type_ = type;
}

void TSST2::LeaveOutUnused() {
  const bool keyed = keys_.size() == positions_.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    TSSTEntry& e = At(positions_[i]);
    if (e.refCount_ > 0) {
      e.index_ = static_cast<std::int32_t>(kept);
      if (keyed) keys_[kept] = keys_[i];
      positions_[kept++] = positions_[i];
    } else {
      e.index_ = -1;
    }
  }
  positions_.resize(kept);
  keys_.resize(keyed ? kept : 0);
  // Positions moved: the index is built again when next needed.
  std::fill(slots_.begin(), slots_.end(), 0u);
  std::fill(filter_.begin(), filter_.end(), 0u);
  indexed_ = filtered_ = 0;
  std::fill(std::begin(recent_), std::end(recent_), Recent{});
}

void TSST2::Write(TXLSStream& stream) {
  if (fonts_ == nullptr) throw Exception("Can not write SST when FFonts = Nil");
  store_.Trim();
  std::uint64_t uses = 0;
  std::size_t unused = 0;
  for (std::size_t i = 0; i < positions_.size(); ++i) {
    const TSSTEntry& e = At(positions_[i]);
    if (!TSSTEntry::ValidType(e.type_)) {
      throw Exception(Format("STT: Unhandled string type in Write (%.2X) # %d", e.type_,
                             static_cast<unsigned>(i)));
    }
    uses += static_cast<std::uint32_t>(std::max(e.refCount_, 0));
    if (e.refCount_ <= 0) ++unused;
  }
  if (unused > 0) LeaveOutUnused();
  const auto count = static_cast<std::uint32_t>(positions_.size());

  extSst_.Clear();
  extSst_.SetBucketSize(count);
  const std::uint32_t bucket = extSst_.BucketSize();
  const std::uint32_t base = stream.Position();
  PieceWriter w(stream, Id(RecordId::Sst), maxRecSize_);
  w.U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(uses, 0xFFFFFFFFu)));
  w.U32(count);
  std::uint32_t untilBucket = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSSTEntry& e = At(positions_[i]);
    // A string's header is never split.
    if (w.Room() <= 15) w.NewPiece();
    if (untilBucket == 0) {
      extSst_.Add(base + static_cast<std::uint32_t>(w.Offset()),
                  static_cast<std::uint16_t>(w.OffsetInPiece()));
      untilBucket = bucket;
    }
    --untilBucket;
    const std::span<const std::uint8_t> chars = e.CharBytes();
    if (e.type_ <= TSSTEntry::kWide && 3 + chars.size() <= w.Room()) {
      w.PutHeader(e.charCount_, e.type_);
      w.Put(chars.data(), chars.size());
      continue;
    }
    const std::span<const TSSTRun> runs = e.Runs();
    w.PutHeader(e.charCount_, e.type_);
    if (e.type_ & TSSTEntry::kRich) w.U16(static_cast<std::uint16_t>(runs.size()));
    if (e.type_ & TSSTEntry::kPhonetic) w.U32(static_cast<std::uint32_t>(e.Phonetic().size()));
    WriteChars(w, chars, e.IsWide());
    if (e.type_ & TSSTEntry::kRich) {
      for (const TSSTRun& run : runs) {
        w.KeepTogether(4);
        w.U16(static_cast<std::uint16_t>(run.FirstChar));
        w.U16(run.Font != nullptr ? static_cast<std::uint16_t>(run.Font->Index()) : run.FontIndex);
      }
    }
    if (e.type_ & TSSTEntry::kPhonetic) WritePhonetic(w, e.Phonetic());
  }
  w.Flush();
  extSst_.Write(stream);
  extSst_.Clear();
}

// ---------------------------------------------------------------------------
// SST, at IR_SST; EXTSST is dropped when read and rebuilt here.

void ReadSST(TXLSReader& r) {
  r.SetKeep(false);
  if (!r.InGlobals()) throw Exception("SST record outside the workbook globals");
  r.Storage().PlaceInternal(IR_SST);
  r.Workbook().Sheets().ReadSST(r.Stream(), r.Header());
}

}  // namespace xls
