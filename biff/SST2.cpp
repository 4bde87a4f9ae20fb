#include "biff/SST2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>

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
    Bytes(b, 2);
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

std::vector<std::uint8_t> ReadChars(PieceCursor& c, std::size_t count, bool& wide, unsigned index) {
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
  std::vector<std::uint8_t> out;
  out.reserve(count * (wide ? 2 : 1));
  for (const CharPiece& p : pieces) {
    if (!wide || p.wide) {
      out.insert(out.end(), p.bytes, p.bytes + p.count * (p.wide ? 2 : 1));
    } else {
      for (std::size_t i = 0; i < p.count; ++i) {
        out.push_back(p.bytes[i]);
        out.push_back(0);
      }
    }
  }
  return out;
}

// Characters that do not fit go on in a CONTINUE record starting with the
// option byte; UTF-16 characters are never cut in half.
void WriteChars(TContinueWriter& w, const std::vector<std::uint8_t>& chars, bool wide) {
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

}  // namespace

// The ELF hash collides heavily on texts that differ in a few digits, so the
// index is keyed by a stronger hash of the same bytes.
std::size_t TSST2::IndexKey(std::span<const std::uint8_t> bytes) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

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

std::u16string TSSTEntry::Text() const {
  std::u16string text;
  if (IsWide()) {
    text.resize(chars_.size() / 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
      text[i] = static_cast<char16_t>(chars_[2 * i] | (chars_[2 * i + 1] << 8));
    }
  } else {
    text.assign(chars_.begin(), chars_.end());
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

// --- TSST2 -----------------------------------------------------------------------

TSST2::TSST2(TXFonts* fonts) : fonts_(fonts) {}

TSST2::~TSST2() = default;

void TSST2::Clear() {
  byHash_.clear();
  entries_.clear();
  leftOut_.clear();
  extSst_.Clear();
  total_ = 0;
  loading_ = false;
}

bool TSST2::IsWideString(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 255; });
}

TSSTEntry& TSST2::AddString(std::u16string_view text) {
  if (IsWideString(text)) return AddStringW(text);
  std::string bytes(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<char>(text[i] & 0xFF);
  return AddString8(bytes);
}

TSSTEntry& TSST2::AddString8(std::string_view bytes, int runs) {
  return Add(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), false, runs);
}

TSSTEntry& TSST2::AddStringW(std::u16string_view text, int runs) {
  std::vector<std::uint8_t> chars(2 * text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    chars[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    chars[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
  return Add(std::move(chars), true, runs);
}

TSSTEntry& TSST2::Add(std::vector<std::uint8_t> chars, bool wide, int runs) {
  const std::size_t count = wide ? chars.size() / 2 : chars.size();
  if (count > 0xFFFF) {
    throw Exception("Text of " + std::to_string(count) +
                    " characters is too long for the shared string table");
  }
  ++total_;
  const std::uint32_t hash = StrHash(chars);
  int at = -1;
  if (!loading_ && Find(hash, chars, wide, at)) {
    TSSTEntry& found = *entries_[static_cast<std::size_t>(at)];
    ++found.refCount_;
    return found;
  }
  auto entry = std::make_unique<TSSTEntry>();
  entry->type_ =
      static_cast<std::uint8_t>((wide ? TSSTEntry::kWide : 0) | (runs > 0 ? TSSTEntry::kRich : 0));
  if (runs > 0) entry->runs_.resize(static_cast<std::size_t>(std::min(runs, 0xFFFF)));
  entry->charCount_ = static_cast<std::uint16_t>(count);
  entry->chars_ = std::move(chars);
  entry->hash_ = hash;
  entry->refCount_ = 1;
  TSSTEntry& added = *entry;
  Append(std::move(entry));
  return added;
}

void TSST2::Append(std::unique_ptr<TSSTEntry> entry) {
  entry->index_ = Count();
  byHash_.emplace(IndexKey(entry->chars_), entry.get());
  entries_.push_back(std::move(entry));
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
  return entry.chars_;
}

void TSST2::EndRead() { loading_ = false; }

bool TSST2::Find(std::uint32_t hash, std::span<const std::uint8_t> chars, bool wide,
                 int& index) const {
  const std::size_t count = wide ? chars.size() / 2 : chars.size();
  const auto [first, last] = byHash_.equal_range(IndexKey(chars));
  for (auto it = first; it != last; ++it) {
    const TSSTEntry& e = *it->second;
    if (e.hash_ == hash && e.IsWide() == wide && e.charCount_ == count &&
        std::equal(e.chars_.begin(), e.chars_.end(), chars.begin(), chars.end())) {
      index = e.index_;
      return true;
    }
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
  entries_.reserve(entries_.size() + count);
  byHash_.reserve(byHash_.size() + count);
  for (std::uint32_t i = 0; i < count; ++i) {
    while (c.AtPieceEnd()) c.NextPiece();
    if (c.LeftInPiece() < 3) {
      throw Exception(Format("SST string # %u: header crosses a record boundary", i));
    }
    auto entry = std::make_unique<TSSTEntry>();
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
    entry->chars_ = ReadChars(c, chars, wide, i);
    if (wide) type |= TSSTEntry::kWide;

    if (static_cast<std::size_t>(runs) * 4 > c.Remaining()) {
      throw Exception(Format("SST string # %u: %u runs run past the data", i, runs));
    }
    entry->runs_.resize(runs);
    for (TSSTRun& run : entry->runs_) {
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
    entry->phonetic_.resize(phonetic);
    c.Bytes(entry->phonetic_.data(), phonetic);

    entry->charCount_ = chars;
    entry->type_ = type;
    entry->refCount_ = 0;
    entry->hash_ = StrHash(entry->chars_);
    Append(std::move(entry));
  }
}

void TSST2::LeaveOutUnused() {
  auto keep = std::stable_partition(entries_.begin(), entries_.end(),
                                    [](const auto& e) { return e->refCount_ > 0; });
  for (auto it = keep; it != entries_.end(); ++it) {
    (*it)->index_ = -1;
    leftOut_.push_back(std::move(*it));
  }
  const bool removed = keep != entries_.end();
  entries_.erase(keep, entries_.end());
  // The index only changes when entries left; rebuilding it on every write
  // cost a sixth of writing a large book.
  if (removed) byHash_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    entries_[i]->index_ = static_cast<std::int32_t>(i);
    if (removed) byHash_.emplace(IndexKey(entries_[i]->chars_), entries_[i].get());
  }
}

void TSST2::Write(TXLSStream& stream) {
  if (fonts_ == nullptr) throw Exception("Can not write SST when FFonts = Nil");
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (!TSSTEntry::ValidType(entries_[i]->type_)) {
      throw Exception(Format("STT: Unhandled string type in Write (%.2X) # %d", entries_[i]->type_,
                             static_cast<unsigned>(i)));
    }
  }
  LeaveOutUnused();
  const auto count = static_cast<std::uint32_t>(entries_.size());
  std::uint64_t uses = 0;
  for (const auto& e : entries_) uses += static_cast<std::uint32_t>(e->refCount_);

  extSst_.Clear();
  extSst_.SetBucketSize(count);
  const std::uint32_t base = stream.Position();
  TContinueWriter w(Id(RecordId::Sst), maxRecSize_);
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
    w.U16(e.charCount_);
    w.U8(e.type_);
    if (e.type_ & TSSTEntry::kRich) w.U16(static_cast<std::uint16_t>(e.runs_.size()));
    if (e.type_ & TSSTEntry::kPhonetic) w.U32(static_cast<std::uint32_t>(e.phonetic_.size()));
    WriteChars(w, e.chars_, e.IsWide());
    if (e.type_ & TSSTEntry::kRich) {
      for (const TSSTRun& run : e.runs_) {
        w.KeepTogether(4);
        w.U16(static_cast<std::uint16_t>(run.FirstChar));
        w.U16(run.Font != nullptr ? static_cast<std::uint16_t>(run.Font->Index()) : run.FontIndex);
      }
    }
    if (e.type_ & TSSTEntry::kPhonetic) w.Bytes(e.phonetic_.data(), e.phonetic_.size());
  }
  w.WriteTo(stream);
  extSst_.Write(stream);
  extSst_.Clear();
}

}  // namespace xls
