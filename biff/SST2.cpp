#include "biff/SST2.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>

#include "biff/RecordIds.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"
#include "workbook/XLSFonts2.h"

namespace xls {
namespace {

constexpr const char* kContinueMissing = "CONTINUE record is missing in SST";

std::string Format(const char* fmt, unsigned a, unsigned b = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

// Walks the joined SST data piece by piece: characters may go on in the next
// piece behind an option byte, everything else runs straight across.
class PieceCursor {
 public:
  explicit PieceCursor(const TContinuedRecord& rec)
      : data_(rec.Data()), bounds_(rec.Boundaries()) {}

  std::size_t Remaining() const { return data_.size() - pos_; }
  std::size_t LeftInPiece() const { return PieceEnd() - pos_; }
  bool AtPieceEnd() const { return pos_ == PieceEnd(); }

  // Steps into the next piece; there must be one.
  void NextPiece() {
    if (piece_ >= bounds_.size()) throw Exception(kContinueMissing);
    pos_ = bounds_[piece_++];
  }

  std::uint8_t U8() { return *Take(1); }
  std::uint16_t U16() {
    std::uint8_t b[2];
    if (LeftInPiece() >= 2) {
      std::memcpy(b, Take(2), 2);
    } else {
      Bytes(b, 2);
    }
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    return lo | (static_cast<std::uint32_t>(U16()) << 16);
  }
  // Across piece boundaries, without option bytes.
  void Bytes(std::uint8_t* out, std::size_t n) {
    while (n > 0) {
      while (AtPieceEnd()) NextPiece();
      const std::size_t k = std::min(n, LeftInPiece());
      std::memcpy(out, Take(k), k);
      out += k;
      n -= k;
    }
  }
  // Within the current piece only.
  const std::uint8_t* Take(std::size_t n) {
    if (n > LeftInPiece()) throw Exception(kContinueMissing);
    const std::uint8_t* p = data_.data() + pos_;
    pos_ += n;
    return p;
  }

 private:
  std::size_t PieceEnd() const {
    // Boundaries at or before the position belong to pieces already passed
    // (empty CONTINUE records give equal boundaries).
    while (piece_ < bounds_.size() && bounds_[piece_] < pos_) ++piece_;
    return piece_ < bounds_.size() ? bounds_[piece_] : data_.size();
  }

  const std::vector<std::uint8_t>& data_;
  const std::vector<std::size_t>& bounds_;
  std::size_t pos_ = 0;
  mutable std::size_t piece_ = 0;  // index of the next boundary
};

struct CharPiece {
  bool wide;
  const std::uint8_t* bytes;
  std::size_t count;  // characters
};

// Reads the characters, which may go on in CONTINUE records behind an
// option byte; returns their bytes as stored (8-bit pieces widened when any
// piece is 16-bit), valid until the cursor's record goes.
template <typename Allocate>
const std::uint8_t* ReadChars(PieceCursor& c, std::size_t count, bool& wide, unsigned index,
                              Allocate allocate) {
  if (count == 0) return allocate(0);
  // Mostly the whole string lies in one piece.
  if (count * (wide ? 2 : 1) <= c.LeftInPiece()) {
    const std::size_t n = count * (wide ? 2 : 1);
    std::uint8_t* out = allocate(n);
    std::memcpy(out, c.Take(n), n);
    return out;
  }
  std::vector<CharPiece> pieces;
  bool anyWide = wide;
  bool badOption = false;
  bool pieceWide = wide;
  std::size_t left = count;
  bool first = true;
  while (left > 0) {
    if (!first) {
      c.NextPiece();
      if (c.AtPieceEnd()) throw Exception(kContinueMissing);
      const std::uint8_t option = c.U8();
      pieceWide = option == 1;
      if ((option & 1) != 0 && option != 1) badOption = true;
      anyWide = anyWide || pieceWide;
    }
    first = false;
    const std::size_t width = pieceWide ? 2 : 1;
    const std::size_t room = c.LeftInPiece();
    const std::size_t n = std::min(left, room / width);
    if (n < left && pieceWide && (room & 1) != 0) {
      throw Exception(Format("SST string # %u: UTF-16 characters split on an odd byte", index));
    }
    pieces.push_back({pieceWide, c.Take(n * width), n});
    left -= n;
  }
  if (badOption && !anyWide) throw Exception("SST split error: unicode part in compressed string.");
  wide = anyWide;
  std::uint8_t* const out = allocate(count * (wide ? 2 : 1));
  std::uint8_t* o = out;
  for (const CharPiece& p : pieces) {
    if (!wide || p.wide) {
      const std::size_t n = p.count * (p.wide ? 2 : 1);
      if (n > 0) std::memcpy(o, p.bytes, n);
      o += n;
    } else {
      for (std::size_t i = 0; i < p.count; ++i) {
        *o++ = p.bytes[i];
        *o++ = 0;
      }
    }
  }
  return out;
}

// Writes the SST and its CONTINUE records: each record is collected until
// the next one starts, when its length is known.
class PieceWriter {
 public:
  PieceWriter(TXLSStream& stream, std::uint16_t id, std::size_t limit)
      : stream_(stream), id_(id), limit_(limit) {
    if (limit_ == 0 || limit_ > 0xFFFF) {
      throw Exception("[int] Bad record piece limit " + std::to_string(limit_));
    }
    piece_.reserve(limit_);
  }

  std::size_t Room() const { return limit_ - piece_.size(); }
  // From the first header (headers included), and from the current header.
  std::size_t Offset() const { return written_ + 4 + piece_.size(); }
  std::size_t OffsetInPiece() const { return 4 + piece_.size(); }

  void NewPiece() {
    Flush();
    id_ = Id(RecordId::Continue);
  }
  void Bytes(const std::uint8_t* p, std::size_t count) {
    while (count > 0) {
      if (Room() == 0) NewPiece();
      const std::size_t n = std::min(count, Room());
      piece_.insert(piece_.end(), p, p + n);
      p += n;
      count -= n;
    }
  }
  void U8(std::uint8_t v) { Bytes(&v, 1); }
  void U16(std::uint16_t v) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
    Bytes(b, 2);
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void KeepTogether(std::size_t count) {
    if (Room() < count) NewPiece();
  }
  // Writes the record being collected.
  void Flush() {
    const auto length = static_cast<std::uint16_t>(piece_.size());
    stream_.WriteHeader(id_, length);
    if (length > 0) stream_.Write(piece_.data(), length);
    written_ += 4 + piece_.size();
    piece_.clear();
  }

 private:
  TXLSStream& stream_;
  std::uint16_t id_;
  std::size_t limit_;
  std::vector<std::uint8_t> piece_;
  std::size_t written_ = 0;  // bytes of the records before this one
};

// Characters that do not fit go on in a CONTINUE record starting with the
// option byte; UTF-16 characters are never cut in half.
void WriteChars(PieceWriter& w, std::span<const std::uint8_t> chars, bool wide) {
  const std::uint8_t* p = chars.data();
  std::size_t n = chars.size();
  while (n > w.Room()) {
    std::size_t k = w.Room();
    if (wide && (k & 1) != 0) --k;
    w.Bytes(p, k);
    p += k;
    n -= k;
    w.NewPiece();
    w.U8(wide ? 1 : 0);
  }
  w.Bytes(p, n);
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
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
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
  std::memcpy(&extra, chars_ - kExtraLink, sizeof extra);
  return extra;
}

void TSSTEntry::SetExtra(Extra* extra) {
  hasExtra_ = true;
  std::memcpy(const_cast<std::uint8_t*>(chars_) - kExtraLink, &extra, sizeof extra);
}

std::span<TSSTRun> TSSTEntry::Runs() {
  Extra* extra = GetExtra();
  return extra != nullptr ? std::span<TSSTRun>(extra->runs) : std::span<TSSTRun>();
}

std::span<const TSSTRun> TSSTEntry::Runs() const {
  const Extra* extra = GetExtra();
  return extra != nullptr ? std::span<const TSSTRun>(extra->runs) : std::span<const TSSTRun>();
}

const std::vector<std::uint8_t>& TSSTEntry::Phonetic() const {
  static const std::vector<std::uint8_t> kNone;
  const Extra* extra = GetExtra();
  return extra != nullptr ? extra->phonetic : kNone;
}

std::u16string TSSTEntry::Text() const {
  std::u16string text(charCount_, u'\0');
  if (IsWide()) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<char16_t>(chars_[2 * i] | (chars_[2 * i + 1] << 8));
    }
  } else {
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = chars_[i];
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
  auto put16 = [&](std::uint32_t v) {
    data.push_back(static_cast<std::uint8_t>(v));
    data.push_back(static_cast<std::uint8_t>(v >> 8));
  };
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

// --- TSST2::CharStore --------------------------------------------------------------

std::uint8_t* TSST2::CharStore::Allocate(std::size_t n) {
  Reserve(n);
  std::uint8_t* p = next_;
  next_ += n;
  left_ -= n;
  return p;
}

void TSST2::CharStore::Reserve(std::size_t n) {
  if (n <= left_) return;
  // Blocks grow so that a small table stays small and a large one takes few.
  blockSize_ = std::min<std::size_t>(std::max<std::size_t>(blockSize_ * 2, 1024), 256 * 1024);
  const std::size_t size = std::max(n, blockSize_);
  blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
  next_ = blocks_.back().get();
  left_ = size;
}

void TSST2::CharStore::Clear() {
  blocks_.clear();
  next_ = nullptr;
  left_ = 0;
  blockSize_ = 0;
}

// --- TSST2 -----------------------------------------------------------------------

TSST2::TSST2(TXFonts* fonts) : fonts_(fonts) {}

TSST2::~TSST2() = default;

void TSST2::Clear() {
  slots_ = {};
  indexed_ = 0;
  entries_.clear();
  chunks_.clear();
  chunkNext_ = nullptr;
  chunkLeft_ = 0;
  chunkSize_ = 0;
  extras_.clear();
  chars_.Clear();
  extSst_.Clear();
  total_ = 0;
  loading_ = false;
}

bool TSST2::IsWideString(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 255; });
}

TSSTEntry& TSST2::AddString(std::u16string_view text) {
  if (IsWideString(text)) return AddStringW(text);
  scratch_.resize(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) scratch_[i] = static_cast<std::uint8_t>(text[i]);
  return Add(scratch_, false, 0);
}

TSSTEntry& TSST2::AddString8(std::string_view bytes, int runs) {
  return Add({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, false, runs);
}

TSSTEntry& TSST2::AddStringW(std::u16string_view text, int runs) {
  if constexpr (std::endian::native == std::endian::little) {
    return Add({reinterpret_cast<const std::uint8_t*>(text.data()), 2 * text.size()}, true, runs);
  } else {
    scratch_.resize(2 * text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      scratch_[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
      scratch_[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
    return Add(scratch_, true, runs);
  }
}

// Chunks are raw storage, each entry made when it is added; entries need no
// destruction, so freeing a chunk frees its entries.
static_assert(std::is_trivially_destructible_v<TSSTEntry>);

void TSST2::NewChunk(std::size_t n) {
  chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(n * sizeof(TSSTEntry)));
  chunkNext_ = reinterpret_cast<TSSTEntry*>(chunks_.back().get());
  chunkLeft_ = n;
}

TSSTEntry& TSST2::NewEntry() {
  if (chunkLeft_ == 0) {
    // Chunks grow so that a small table stays small and a large one takes few.
    chunkSize_ = std::min<std::size_t>(std::max<std::size_t>(chunkSize_ * 2, 64), 8192);
    NewChunk(chunkSize_);
  }
  TSSTEntry& entry = *std::construct_at(chunkNext_++);
  --chunkLeft_;
  entry.index_ = Count();
  entries_.push_back(&entry);
  return entry;
}

void TSST2::ReserveEntries(std::size_t n) {
  entries_.reserve(entries_.size() + n);
  if (n > chunkLeft_) NewChunk(n);
}

TSSTEntry::Extra& TSST2::NewExtra() {
  extras_.push_back(std::make_unique<TSSTEntry::Extra>());
  return *extras_.back();
}

TSSTEntry& TSST2::Add(std::span<const std::uint8_t> chars, bool wide, int runs) {
  const std::size_t count = wide ? chars.size() / 2 : chars.size();
  if (count > 0xFFFF) {
    throw Exception("Text of " + std::to_string(count) +
                    " characters is too long for the shared string table");
  }
  ++total_;
  std::uint32_t key = 0;
  if (!loading_) {
    key = IndexKey(chars, wide);
    UpdateIndex();
    const int at = FindKey(key, chars, wide);
    if (at >= 0) {
      TSSTEntry& found = *entries_[static_cast<std::size_t>(at)];
      ++found.refCount_;
      return found;
    }
  }
  const std::size_t link = runs > 0 ? TSSTEntry::kExtraLink : 0;
  std::uint8_t* stored = nullptr;
  if (!chars.empty() || link > 0) {
    stored = chars_.Allocate(link + chars.size()) + link;
    if (!chars.empty()) std::memcpy(stored, chars.data(), chars.size());
  }
  TSSTEntry::Extra* extra = nullptr;
  if (runs > 0) {
    extra = &NewExtra();
    extra->runs.resize(static_cast<std::size_t>(std::min(runs, 0xFFFF)));
  }
  TSSTEntry& entry = NewEntry();
  entry.type_ =
      static_cast<std::uint8_t>((wide ? TSSTEntry::kWide : 0) | (runs > 0 ? TSSTEntry::kRich : 0));
  entry.charCount_ = static_cast<std::uint16_t>(count);
  entry.chars_ = stored;
  if (extra != nullptr) entry.SetExtra(extra);
  entry.hash_ = StrHash(chars);
  entry.refCount_ = 1;
  if (!loading_ && indexed_ + 1 == entries_.size()) {
    IndexInsert(key, entries_.size() - 1);
    indexed_ = entries_.size();
  }
  return entry;
}

void TSST2::Release(TSSTEntry& entry) {
  if (entry.refCount_ > 0) --entry.refCount_;
}

TSSTEntry& TSST2::GetEntry(int index) {
  if (index < 0 || index >= Count()) {
    throw Exception("SST index " + std::to_string(index) + " outside the table of " +
                    std::to_string(Count()) + " strings");
  }
  return *entries_[static_cast<std::size_t>(index)];
}

std::span<const std::uint8_t> TSST2::EntryText(const TSSTEntry& entry) const {
  if (!TSSTEntry::ValidType(entry.type_)) throw Exception("STT: Unhandled string type.");
  return entry.CharBytes();
}

void TSST2::EndRead() { loading_ = false; }

void TSST2::GrowIndex(std::size_t capacity) const {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{0, 0});
  const std::size_t mask = capacity - 1;
  for (const Slot& s : old) {
    if (s.pos == 0) continue;
    std::size_t i = s.tag & mask;
    while (slots_[i].pos != 0) i = (i + 1) & mask;
    slots_[i] = s;
  }
}

void TSST2::UpdateIndex() const {
  // At most 70% full, counting the entry that may be added next.
  const std::size_t need = (entries_.size() + 1) * 10;
  if (slots_.size() * 7 < need) {
    std::size_t capacity = std::max<std::size_t>(slots_.size(), 16);
    while (capacity * 7 < need) capacity *= 2;
    GrowIndex(capacity);
  }
  for (; indexed_ < entries_.size(); ++indexed_) {
    const TSSTEntry& e = *entries_[indexed_];
    IndexInsert(IndexKey(e.CharBytes(), e.IsWide()), indexed_);
  }
}

// A text the table holds twice (a file's SST may) is found as its last copy.
void TSST2::IndexInsert(std::uint32_t key, std::size_t pos) const {
  const std::size_t mask = slots_.size() - 1;
  const TSSTEntry& e = *entries_[pos];
  for (std::size_t i = key & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.pos == 0) {
      s = Slot{key, static_cast<std::uint32_t>(pos + 1)};
      return;
    }
    if (s.tag == key) {
      const TSSTEntry& other = *entries_[s.pos - 1];
      const auto a = e.CharBytes(), b = other.CharBytes();
      if (other.IsWide() == e.IsWide() && a.size() == b.size() &&
          (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0)) {
        s.pos = static_cast<std::uint32_t>(pos + 1);
        return;
      }
    }
  }
}

int TSST2::FindKey(std::uint32_t key, std::span<const std::uint8_t> chars, bool wide) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = key & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.pos == 0) return -1;
    if (s.tag != key) continue;
    const TSSTEntry& e = *entries_[s.pos - 1];
    const auto bytes = e.CharBytes();
    if (e.IsWide() == wide && bytes.size() == chars.size() &&
        (chars.empty() || std::memcmp(bytes.data(), chars.data(), chars.size()) == 0)) {
      return static_cast<int>(s.pos - 1);
    }
  }
}

bool TSST2::Find(std::uint32_t hash, std::span<const std::uint8_t> chars, bool wide,
                 int& index) const {
  UpdateIndex();
  const int at = FindKey(IndexKey(chars, wide), chars, wide);
  if (at >= 0 && entries_[static_cast<std::size_t>(at)]->hash_ == hash) {
    index = at;
    return true;
  }
  index = Count();
  return false;
}

void TSST2::Read(TXLSStream& stream, const TRecordHeader& header) {
  Read(TContinuedRecord::Read(stream, header));
}

void TSST2::Read(const TContinuedRecord& record) {
  PieceCursor c(record);
  if (c.LeftInPiece() < 8)
    throw Exception("SST record too short: " + std::to_string(c.Remaining()));
  total_ = c.U32();
  const std::uint32_t count = c.U32();
  // Every string takes at least its 3-byte header.
  if (count > c.Remaining() / 3) {
    throw Exception(Format("SST holds %u strings but only %u bytes of data", count,
                           static_cast<unsigned>(c.Remaining())));
  }
  ReserveEntries(count);
  // The characters take at most the record's bytes, unless pieces are widened.
  chars_.Reserve(c.Remaining());
  for (std::uint32_t i = 0; i < count; ++i) {
    while (c.AtPieceEnd()) c.NextPiece();
    if (c.LeftInPiece() < 3) {
      throw Exception(Format("SST string # %u: header crosses a record boundary", i));
    }
    const std::uint16_t chars = c.U16();
    std::uint8_t type = c.U8();
    if (!TSSTEntry::ValidType(type)) {
      throw Exception(Format("STT: Unhandled string type in Read (%.2X)", type));
    }
    const std::size_t extra =
        ((type & TSSTEntry::kRich) ? 2 : 0) + ((type & TSSTEntry::kPhonetic) ? 4 : 0);
    if (c.LeftInPiece() < extra) {
      throw Exception(Format("SST string # %u: header crosses a record boundary", i));
    }
    const std::uint16_t runs = (type & TSSTEntry::kRich) ? c.U16() : 0;
    const std::uint32_t phonetic = (type & TSSTEntry::kPhonetic) ? c.U32() : 0;
    bool wide = (type & TSSTEntry::kWide) != 0;
    const std::size_t link = runs > 0 || phonetic > 0 ? TSSTEntry::kExtraLink : 0;
    const std::uint8_t* stored = ReadChars(c, chars, wide, i, [this, link](std::size_t n) {
      return chars_.Allocate(link + n) + link;
    });
    if (wide) type |= TSSTEntry::kWide;

    if (static_cast<std::size_t>(runs) * 4 > c.Remaining()) {
      throw Exception(Format("SST string # %u: %u runs run past the data", i, runs));
    }
    // The entry joins the table only once it is read whole.
    TSSTEntry::Extra* more = nullptr;
    std::unique_ptr<TSSTEntry::Extra> owned;
    if (runs > 0 || phonetic > 0) {
      owned = std::make_unique<TSSTEntry::Extra>();
      more = owned.get();
      more->runs.resize(runs);
    }
    for (std::uint16_t r = 0; r < runs; ++r) {
      TSSTRun& run = more->runs[r];
      run.FirstChar = c.U16();
      run.FontIndex = c.U16();
      if (fonts_ != nullptr) {
        if (run.FontIndex >= fonts_->Count()) {
          throw Exception(
              Format("SST string # %u: run font %u outside the font table", i, run.FontIndex));
        }
        run.Font = &fonts_->GetItem(run.FontIndex);
        run.Font->AddUse();
      }
    }
    if (phonetic > c.Remaining()) {
      throw Exception(
          Format("SST string # %u: phonetic block of %u bytes runs past the data", i, phonetic));
    }
    if (phonetic > 0) {
      more->phonetic.resize(phonetic);
      c.Bytes(more->phonetic.data(), phonetic);
    }

    TSSTEntry& entry = NewEntry();
    entry.chars_ = stored;
    if (owned != nullptr) {
      extras_.push_back(std::move(owned));
      entry.SetExtra(more);
    }
    entry.charCount_ = chars;
    entry.type_ = type;
    entry.refCount_ = 0;
    entry.hash_ = StrHash(entry.CharBytes());
  }
}

void TSST2::LeaveOutUnused() {
  std::size_t kept = 0;
  for (TSSTEntry* e : entries_) {
    if (e->refCount_ > 0) {
      e->index_ = static_cast<std::int32_t>(kept);
      entries_[kept++] = e;
    } else {
      e->index_ = -1;
    }
  }
  if (kept == entries_.size()) return;
  entries_.resize(kept);
  // Positions moved: the index is built again when next needed.
  std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
  indexed_ = 0;
}

void TSST2::Write(TXLSStream& stream) {
  if (fonts_ == nullptr) throw Exception("Can not write SST when FFonts = Nil");
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const TSSTEntry& e = *entries_[i];
    if (!TSSTEntry::ValidType(e.type_)) {
      throw Exception(Format("STT: Unhandled string type in Write (%.2X) # %d", e.type_,
                             static_cast<unsigned>(i)));
    }
  }
  LeaveOutUnused();
  const auto count = static_cast<std::uint32_t>(entries_.size());
  std::uint64_t uses = 0;
  for (const TSSTEntry* e : entries_) uses += static_cast<std::uint32_t>(e->refCount_);

  extSst_.Clear();
  extSst_.SetBucketSize(count);
  const std::uint32_t base = stream.Position();
  PieceWriter w(stream, Id(RecordId::Sst), maxRecSize_);
  w.U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(uses, 0xFFFFFFFFu)));
  w.U32(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const TSSTEntry& e = *entries_[i];
    // A string's header is never split.
    if (w.Room() <= 15) w.NewPiece();
    if (i % extSst_.BucketSize() == 0) {
      extSst_.Add(base + static_cast<std::uint32_t>(w.Offset()),
                  static_cast<std::uint16_t>(w.OffsetInPiece()));
    }
    const std::span<const TSSTRun> runs = e.Runs();
    w.U16(e.charCount_);
    w.U8(e.type_);
    if (e.type_ & TSSTEntry::kRich) w.U16(static_cast<std::uint16_t>(runs.size()));
    if (e.type_ & TSSTEntry::kPhonetic) w.U32(static_cast<std::uint32_t>(e.Phonetic().size()));
    WriteChars(w, e.CharBytes(), e.IsWide());
    if (e.type_ & TSSTEntry::kRich) {
      for (const TSSTRun& run : runs) {
        w.KeepTogether(4);
        w.U16(static_cast<std::uint16_t>(run.FirstChar));
        w.U16(run.Font != nullptr ? static_cast<std::uint16_t>(run.Font->Index()) : run.FontIndex);
      }
    }
    if (e.type_ & TSSTEntry::kPhonetic) w.Bytes(e.Phonetic().data(), e.Phonetic().size());
  }
  w.Flush();
  extSst_.Write(stream);
  extSst_.Clear();
}

}  // namespace xls
