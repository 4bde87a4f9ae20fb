/*
 * Keeps a compound document, the OLE container of named streams inside nested storages, as a tree
 * of entries that the document and its open streams and storages share. Opening parses the
 * container into a read-only tree; creating starts from an empty root. A stream's bytes are held
 * in one of three forms: left in their source and read through a window, as a list of blocks, or
 * joined in one vector. Reads move the window along and, for large streams, have a task fetch the
 * next part; edits join the bytes first. Changes set a shared dirty flag, which Commit clears once
 * the tree is serialized to memory or to the file.
 */
#include "biff/CompoundDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

#include "biff/AtomicFile.h"
#include "biff/CompoundDocumentDetail.h"
#include "workbook/CellPool.h"
#include "workbook/MemoryRegion.h"

namespace xls {

OleError::OleError(OleErrorCode code, const std::string& text) : Exception(text), code_(code) {}

namespace cfb_detail {

// Folds one UTF-16 unit to upper case by arithmetic on ranges, so the order of names does not
// depend on the locale. Units such as 0xF7, the division sign, are excluded because they sit among
// the letters but have no capital 32 below.
char16_t UpperUnit(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
  // Latin-1 supplement and Latin Extended-A, Greek and Cyrillic basics: enough for
  // the names real documents carry; other units compare as they are.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 32);
  // The capital of this letter lies outside Latin-1, so the subtraction of 32 used for its
  // neighbours would give the wrong unit.
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 &&
      c != 0x17F) {
    // Capital and small letter are neighbours here, but the capital is even in some stretches and
    // odd in others. 0x101 is odd in an even-first stretch and gives 0x100; 0x13A is even in an
    // odd-first stretch and gives 0x139.
    const bool pairsFromEven = (c < 0x139) || (c >= 0x14A && c < 0x179);
    if (pairsFromEven ? (c % 2 == 1) : (c % 2 == 0)) return static_cast<char16_t>(c - 1);
    return c;
  }
  // 0x3C2 is the final sigma; subtracting 32 would give 0x3A2, which is no letter.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  return c;
}

// Length decides before any letter does, so "Z" sorts before "AA"; this is the sibling order of
// the compound file format, not an alphabetical one. Names that differ only in case compare equal
// and so count as the same element.
int CompareNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char16_t x = UpperUnit(a[i]);
    const char16_t y = UpperUnit(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// Replaces whatever is not printable ASCII, such as the control characters that can start OLE
// stream names, so the text can go into an exception message.
std::string NameForMessage(std::u16string_view name) {
  std::string out;
  for (char16_t c : name) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return out;
}

// The changing methods call this before they touch anything, so a refused call leaves the tree as
// it was.
void CheckWritable(const DocState& doc) {
  if (doc.readOnly) throw OleError(OleErrorCode::AccessDenied, "Compound document is read-only");
}

void CheckName(std::u16string_view name, TNameCheck check) {
  if (name.empty() || name.size() > 31)
    throw OleError(OleErrorCode::InvalidName,
                   "Invalid element name length: " + std::to_string(name.size()));
  const bool asRead = check == TNameCheck::ncAsRead;
  for (char16_t c : name) {
    if (c == 0 || (!asRead && (c == u'/' || c == u'\\' || c == u':' || c == u'!')))
      throw OleError(OleErrorCode::InvalidName,
                     "Invalid character in element name \"" + NameForMessage(name) + "\"");
  }
}

// Binary search, which relies on children being sorted by CompareNames. Returns npos when the name
// is absent.
std::size_t Entry::Find(std::u16string_view childName) const {
  auto it = std::lower_bound(children.begin(), children.end(), childName,
                             [](const std::shared_ptr<Entry>& e, std::u16string_view n) {
                               return CompareNames(e->name, n) < 0;
                             });
  if (it != children.end() && CompareNames((*it)->name, childName) == 0)
    return static_cast<std::size_t>(it - children.begin());
  return npos;
}

// Adds the child at its sorted place, or replaces the one whose name is equal apart from case. A
// stream or storage still open on a replaced entry keeps that entry alive through its shared
// pointer, but it no longer belongs to the tree.
void Entry::Insert(std::shared_ptr<Entry> child) {
  const std::size_t at = Find(child->name);
  if (at != npos) {
    children[at] = std::move(child);
    return;
  }
  auto it = std::lower_bound(children.begin(), children.end(), child->name,
                             [](const std::shared_ptr<Entry>& e, std::u16string_view n) {
                               return CompareNames(e->name, n) < 0;
                             });
  // The lower bound is the first sibling that does not sort before the new name, so inserting
  // there keeps the order Find depends on.
  children.insert(it, std::move(child));
}

// Copies the whole subtree with every stream joined into data, whatever form the original has. The
// original keeps its form, and the copy depends on neither its source nor its blocks.
std::shared_ptr<Entry> Entry::DeepCopy() const {
  auto copy = std::make_shared<Entry>();
  copy->name = name;
  copy->type = type;
  copy->clsid = clsid;
  copy->stateBits = stateBits;
  if (lazy) {
    copy->data.resize(static_cast<std::size_t>(lazy->size));
    lazy->Read(0, copy->data.data(), copy->data.size());
  } else if (chunked) {
    copy->data.reserve(static_cast<std::size_t>(chunked->size));
    for (const auto& span : chunked->Spans())
      copy->data.insert(copy->data.end(), span.begin(), span.end());
  } else {
    copy->data = data;
  }
  copy->children.reserve(children.size());
  for (const auto& c : children) copy->children.push_back(c->DeepCopy());
  return copy;
}

// Cuts the blocks to the stream's size: 10000 bytes in blocks of 4096 give spans of 4096, 4096 and
// 1808. Surplus blocks are skipped. The spans point into the blocks and hold only as long as these
// do.
std::vector<std::span<const std::uint8_t>> ChunkedBytes::Spans() const {
  std::vector<std::span<const std::uint8_t>> spans;
  spans.reserve(chunks.size());
  std::uint64_t left = size;
  for (const std::uint8_t* chunk : chunks) {
    if (left == 0) break;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, chunkSize));
    spans.emplace_back(chunk, n);
    left -= n;
  }
  return spans;
}

// Brings the stream into data, the only form that can be edited; does nothing when it is there
// already. The bytes are gathered in a local vector and the old form is dropped last, so a failed
// read or allocation leaves the entry as it was.
void Entry::Load() {
  if (chunked) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(chunked->size));
    for (const auto& span : chunked->Spans()) bytes.insert(bytes.end(), span.begin(), span.end());
    data = std::move(bytes);
    chunked.reset();
    return;
  }
  if (!lazy) return;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(lazy->size));
  lazy->Read(0, bytes.data(), bytes.size());
  data = std::move(bytes);
  lazy.reset();
}

}  // namespace cfb_detail

using cfb_detail::DocState;
using cfb_detail::Entry;

// ---------------------------------------------------------------- CompoundStream

namespace {

// Sets the size in either direction, new bytes being zero. A failed allocation is reported as an
// OleError, like the other failures of a stream.
void Grow(std::vector<std::uint8_t>& data, std::size_t size) {
  try {
    data.resize(size);
  } catch (const std::bad_alloc&) {
    throw OleError(OleErrorCode::InsufficientMemory,
                   "Out of memory growing a stream to " + std::to_string(size) + " bytes");
  }
}

}  // namespace

CompoundStream::CompoundStream(std::shared_ptr<DocState> doc, std::shared_ptr<Entry> entry)
    : doc_(std::move(doc)), entry_(std::move(entry)) {}
// The ahead task writes into ahead_: it is waited for before anything goes.
CompoundStream::~CompoundStream() { aheadTask_.Drop(); }

namespace {
// Bytes a stream left in its file brings in at a time.
constexpr std::size_t kWindow = 256 * 1024;
// Pool buffers serve as windows and are recorded as having kWindow bytes of room, so the two sizes
// must agree.
static_assert(kWindow == cellpool::kBufferSize);
// A stream this large holds the cells of a large sheet: its window takes the
// first part of a 2 MiB region of the cell pool, whose rest the cells then
// fill, in place of 4 KiB pages of its own.
constexpr std::uint64_t kLargeStream = 1024 * 1024;
}  // namespace

// The flag travels with the pointer, so each buffer goes back to where it came from.
void CompoundStream::WindowFree::operator()(std::uint8_t* p) const noexcept {
  if (pooled) {
    cellpool::FreeBuffer(p);
  } else {
    std::default_delete<std::uint8_t[]>()(p);
  }
}

namespace {
// Room before the bytes read ahead for the unread tail of the window before
// them: a record that runs over a window's end (8228 bytes at most as
// written) is copied there, not read again.
constexpr std::size_t kAheadOffset = 16 * 1024;
}  // namespace

// Starts reading the part that follows the window into the second buffer. It is skipped for small
// streams, at the stream's end, and when the window is not exactly kWindow long, because TakeAhead
// swaps the two buffers and they must have equal room. No earlier task may still be writing to the
// buffer; FillWindow calls this only after TakeAhead has settled that.
void CompoundStream::StartAhead() {
  const std::shared_ptr<const cfb_detail::SectorChain>& chain = entry_->lazy;
  const std::uint64_t from = windowPos_ + windowSize_;
  if (!chain || chain->size < kLargeStream || windowRoom_ != kWindow || from >= chain->size) {
    return;
  }
  if (!ahead_) {
    ahead_ = {static_cast<std::uint8_t*>(cellpool::AllocateBuffer()), WindowFree{true}};
  }
  aheadChain_ = chain;
  aheadPos_ = from;
  // At most 262144 - 16384 = 245760 bytes, since the start of the buffer stays free for the tail
  // of the window before.
  aheadSize_ =
      static_cast<std::size_t>(std::min<std::uint64_t>(kWindow - kAheadOffset, chain->size - from));
  // The task holds its own reference to the chain, so it can finish even if the entry is loaded
  // and lets go of it. The target is a plain pointer: ahead_ must not be freed or swapped while
  // the task runs.
  aheadTask_.Start([chain, to = ahead_.get() + kAheadOffset, from, n = aheadSize_] {
    chain->Read(from, to, n);
  });
}

// The next window from the bytes read ahead, when they are the ones wanted:
// the stream read on from within the window's last kAheadOffset bytes.
bool CompoundStream::TakeAhead(std::size_t want) {
  if (!aheadTask_.Started()) return false;
  // The bytes fit only if they come from the same chain, start where the window ends, and together
  // with the tail cover the whole request. With the window at 0 to 262144 and pos_ at 260000, the
  // tail is 2144 bytes and up to 2144 + 245760 = 247904 bytes can be served.
  const bool fits = aheadChain_ == entry_->lazy && aheadPos_ == windowPos_ + windowSize_ &&
                    pos_ >= windowPos_ && pos_ <= aheadPos_ && aheadPos_ - pos_ <= kAheadOffset &&
                    pos_ + want <= aheadPos_ + aheadSize_;
  if (!fits) {
    // After a jump elsewhere the bytes are of no use, and the task has to be finished with before
    // its buffer is used for another read.
    aheadTask_.Drop();
    return false;
  }
  windowSize_ = 0;  // nothing held should the read fail
  aheadTask_.Wait();
  const auto tail = static_cast<std::size_t>(aheadPos_ - pos_);
  // The tail is placed directly before the bytes read ahead, so both form one unbroken run: a tail
  // of 2144 bytes starts at 16384 - 2144 = 14240.
  const std::size_t start = kAheadOffset - tail;
  if (tail > 0) {
    std::memcpy(ahead_.get() + start, window_.get() + windowOffset_ + (pos_ - windowPos_), tail);
  }
  // The old window becomes the buffer for the next read ahead. Both have kWindow bytes of room, so
  // windowRoom_ still holds.
  std::swap(window_, ahead_);
  windowOffset_ = start;
  windowPos_ = pos_;
  windowSize_ = tail + aheadSize_;
  return true;
}

// Makes the window start at pos_ and hold at least want bytes, which the caller has already
// limited to the rest of the stream. A request larger than kWindow gets a window of its own size.
void CompoundStream::FillWindow(std::size_t want) {
  if (TakeAhead(want)) {
    StartAhead();
    return;
  }
  const cfb_detail::SectorChain& chain = *entry_->lazy;
  // The inner minimum keeps the unsigned subtraction from wrapping when pos_ lies past the end; n
  // is then 0.
  const auto n = static_cast<std::size_t>(
      std::min<std::uint64_t>(std::max(want, kWindow), chain.size - std::min(chain.size, pos_)));
  if (n > windowRoom_) {
    // The room is set to zero before the old buffer goes, so if the allocation below throws, the
    // next call sees that there is no window and allocates again.
    windowSize_ = windowRoom_ = 0;
    window_.reset();
    if (n <= kWindow && chain.size >= kLargeStream) {
      window_ = {static_cast<std::uint8_t*>(cellpool::AllocateBuffer()), WindowFree{true}};
      windowRoom_ = kWindow;
    } else {
      // Left uninitialized, as the read below fills it; zeroing would be wasted work.
      window_ = {std::make_unique_for_overwrite<std::uint8_t[]>(n).release(), WindowFree{false}};
      windowRoom_ = n;
      // Backed now in one call instead of a fault per page as the file fills it.
      PrefaultPages(window_.get(), n);
    }
  }
  windowSize_ = 0;  // nothing held should the read fail
  windowOffset_ = 0;
  windowPos_ = pos_;
  if (n > 0) chain.Read(pos_, window_.get(), n);
  windowSize_ = n;
  StartAhead();
}

// Shows the bytes at pos_ without moving it: at least want of them, or fewer when the stream ends
// first, and often more. The span points into the window or into data, so it is good only until
// the next read that refills the window or the next change to the stream.
std::span<const std::uint8_t> CompoundStream::View(std::size_t want) {
  const std::uint64_t size = entry_->Size();
  if (pos_ >= size) return {};
  if (entry_->chunked) entry_->Load();  // joined once to be read
  if (!entry_->lazy) {
    return {entry_->data.data() + pos_, static_cast<std::size_t>(size - pos_)};
  }
  want = static_cast<std::size_t>(std::min<std::uint64_t>(want, size - pos_));
  // Refills only when the request is not wholly inside the window; a request that starts inside
  // and runs over the end also moves the window to pos_.
  if (pos_ < windowPos_ || pos_ + want > windowPos_ + windowSize_) FillWindow(want);
  const auto skip = static_cast<std::size_t>(pos_ - windowPos_);
  return {window_.get() + windowOffset_ + skip, windowSize_ - skip};
}

// Returns the number of bytes copied, which is less than count near the end and 0 at or past it.
// The position moves only after the copy, so a read that throws can be repeated.
std::size_t CompoundStream::Read(void* buffer, std::size_t count) {
  const std::uint64_t size = entry_->Size();
  if (pos_ >= size || count == 0) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size - pos_));
  // A request of a window's size or more goes straight into the caller's buffer, which saves a
  // copy and leaves the window as it is.
  if (entry_->lazy && n >= kWindow) {
    entry_->lazy->Read(pos_, static_cast<std::uint8_t*>(buffer), n);
  } else {
    const std::span<const std::uint8_t> view = View(n);
    std::memcpy(buffer, view.data(), n);
  }
  pos_ += n;
  return n;
}

// Overwrites at the position and grows the stream when the end is passed. If an earlier Seek went
// beyond the end, the gap is filled with zeros by the resize in Grow.
std::size_t CompoundStream::Write(const void* buffer, std::size_t count) {
  cfb_detail::CheckWritable(*doc_);
  entry_->Load();
  if (count == 0) return 0;
  // Compares with the room left instead of adding first, so a huge count cannot wrap around and
  // pass the test.
  if (pos_ > cfb_detail::kMaxStreamSize || count > cfb_detail::kMaxStreamSize - pos_)
    throw OleError(OleErrorCode::MediumFull, "Stream would grow beyond 4 GB");
  const std::size_t end = static_cast<std::size_t>(pos_ + count);
  if (end > entry_->data.size()) Grow(entry_->data, end);
  std::memcpy(entry_->data.data() + pos_, buffer, count);
  pos_ = end;
  doc_->dirty = true;
  return count;
}

// Positions past the end are allowed up to kMaxStreamSize: Read returns 0 there and Write fills
// the gap. A refused seek leaves the position unchanged.
std::uint64_t CompoundStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case SeekOrigin::soBeginning:
      base = 0;
      break;
    case SeekOrigin::soCurrent:
      base = static_cast<std::int64_t>(pos_);
      break;
    case SeekOrigin::soEnd:
      base = static_cast<std::int64_t>(entry_->Size());
      break;
    default:
      throw OleError(OleErrorCode::InvalidFunction, "Invalid seek origin");
  }
  // Each sign has its own test so that no sum overflows. From position 100 an offset of -101 gives
  // -1 and is refused; a positive offset is compared with the room left above base.
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && offset > static_cast<std::int64_t>(cfb_detail::kMaxStreamSize) - base))
    throw OleError(OleErrorCode::InvalidFunction,
                   "Seek outside the stream: offset " + std::to_string(offset));
  pos_ = static_cast<std::uint64_t>(base + offset);
  return pos_;
}

std::uint64_t CompoundStream::Size() const { return entry_->Size(); }

// Cuts the stream or extends it with zeros. The position is not moved, so after a cut it can lie
// past the end.
void CompoundStream::SetSize(std::uint64_t size) {
  cfb_detail::CheckWritable(*doc_);
  entry_->Load();
  if (size > cfb_detail::kMaxStreamSize)
    throw OleError(OleErrorCode::MediumFull, "Stream would grow beyond 4 GB");
  Grow(entry_->data, static_cast<std::size_t>(size));
  doc_->dirty = true;
}

// Takes over the blocks by putting them under a shared owner, so they live as long as the entry's
// block list refers to them. Moving the vector does not move the blocks, so the plain pointers
// collected here stay valid.
void CompoundStream::AssignChunks(std::vector<std::unique_ptr<std::uint8_t[]>>&& chunks,
                                  std::size_t chunkSize, std::uint64_t size) {
  auto owned = std::make_shared<std::vector<std::unique_ptr<std::uint8_t[]>>>(std::move(chunks));
  std::vector<const std::uint8_t*> blocks;
  blocks.reserve(owned->size());
  for (const auto& chunk : *owned) blocks.push_back(chunk.get());
  AssignChunks(std::move(blocks), std::move(owned), chunkSize, size);
}

// Replaces the whole content with the given blocks without copying them, except for small streams.
// The blocks must stay unchanged while owner is held, and each must have chunkSize bytes, apart
// from the last one used.
void CompoundStream::AssignChunks(std::vector<const std::uint8_t*>&& chunks,
                                  std::shared_ptr<const void> owner, std::size_t chunkSize,
                                  std::uint64_t size) {
  cfb_detail::CheckWritable(*doc_);
  if (size > cfb_detail::kMaxStreamSize)
    throw OleError(OleErrorCode::MediumFull, "Stream would grow beyond 4 GB");
  // Rounds up to whole blocks: 10000 bytes in blocks of 4096 need (10000 + 4095) / 4096 = 3. A
  // block size of zero is tested first because it would be the divisor.
  if (chunkSize == 0 || chunks.size() < (size + chunkSize - 1) / chunkSize)
    throw OleError(OleErrorCode::InvalidFunction, "Stream blocks too small for their size");
  auto bytes = std::make_shared<cfb_detail::ChunkedBytes>();
  bytes->chunks = std::move(chunks);
  bytes->owner = std::move(owner);
  bytes->chunkSize = chunkSize;
  bytes->size = size;
  // The other two forms are cleared so that the entry has one source for its bytes. The new list
  // is complete by now, so a failed allocation above leaves the old content in place.
  entry_->data = {};
  entry_->lazy.reset();
  entry_->chunked = std::move(bytes);
  // Small streams go into the mini stream, which is built from joined bytes.
  if (size < 4096) entry_->Load();
  // The position ends up behind the last byte, as if the content had been written.
  pos_ = size;
  doc_->dirty = true;
}

std::u16string CompoundStream::Name() const { return entry_->name; }

// --------------------------------------------------------------- CompoundStorage

CompoundStorage::CompoundStorage(std::shared_ptr<DocState> doc, std::shared_ptr<Entry> entry)
    : doc_(std::move(doc)), entry_(std::move(entry)) {}
CompoundStorage::~CompoundStorage() = default;

// Lists the direct children only, in CompareNames order; storages are given size 0.
std::vector<ElementInfo> CompoundStorage::EnumElements() const {
  std::vector<ElementInfo> out;
  out.reserve(entry_->children.size());
  for (const auto& c : entry_->children)
    out.push_back({c->name, c->type, c->type == ElementType::etStream ? c->Size() : 0});
  return out;
}

bool CompoundStorage::Exists(std::u16string_view name) const {
  return entry_->Find(name) != Entry::npos;
}

namespace {

// An element of the other type counts as not found, so a storage cannot be opened as a stream by
// its name.
std::shared_ptr<Entry> FindTyped(const Entry& parent, std::u16string_view name, ElementType type) {
  const std::size_t at = parent.Find(name);
  if (at == Entry::npos || parent.children[at]->type != type)
    throw OleError(OleErrorCode::FileNotFound,
                   std::string(type == ElementType::etStream ? "Stream" : "Storage") + " \"" +
                       cfb_detail::NameForMessage(name) + "\" not found");
  return parent.children[at];
}

}  // namespace

// Each call gives a stream with its own position and window, but the entry is shared: bytes
// written through one are seen by the others open on it.
std::unique_ptr<CompoundStream> CompoundStorage::OpenStream(std::u16string_view name) {
  return std::make_unique<CompoundStream>(doc_, FindTyped(*entry_, name, ElementType::etStream));
}

std::unique_ptr<CompoundStorage> CompoundStorage::OpenStorage(std::u16string_view name) {
  return std::make_unique<CompoundStorage>(doc_, FindTyped(*entry_, name, ElementType::etStorage));
}

// An element that already has this name is replaced, even if it is a storage with content of its
// own. The new stream is empty.
std::unique_ptr<CompoundStream> CompoundStorage::CreateStream(std::u16string_view name,
                                                              TNameCheck check) {
  cfb_detail::CheckWritable(*doc_);
  cfb_detail::CheckName(name, check);
  auto e = std::make_shared<Entry>();
  e->name = std::u16string(name);
  e->type = ElementType::etStream;
  entry_->Insert(e);
  doc_->dirty = true;
  return std::make_unique<CompoundStream>(doc_, e);
}

// An existing storage of this name is replaced by an empty one, not opened; use OpenStorage to
// keep its content.
std::unique_ptr<CompoundStorage> CompoundStorage::CreateStorage(std::u16string_view name,
                                                                TNameCheck check) {
  cfb_detail::CheckWritable(*doc_);
  cfb_detail::CheckName(name, check);
  auto e = std::make_shared<Entry>();
  e->name = std::u16string(name);
  e->type = ElementType::etStorage;
  entry_->Insert(e);
  doc_->dirty = true;
  return std::make_unique<CompoundStorage>(doc_, e);
}

// Merges the children into the target: equal names are replaced, other elements of the target
// stay. Only the target must be writable, so a document opened for reading can be the source.
void CompoundStorage::CopyTo(CompoundStorage& target) const {
  cfb_detail::CheckWritable(*target.doc_);
  // Both objects may refer to the same entry, in which case there is nothing to copy.
  if (target.entry_ == entry_) return;
  // Copy first: the target may be inside this storage.
  std::vector<std::shared_ptr<Entry>> copies;
  copies.reserve(entry_->children.size());
  for (const auto& c : entry_->children) copies.push_back(c->DeepCopy());
  for (auto& c : copies) target.entry_->Insert(std::move(c));
  target.entry_->clsid = entry_->clsid;
  target.entry_->stateBits = entry_->stateBits;
  target.doc_->dirty = true;
}

std::u16string CompoundStorage::Name() const { return entry_->name; }
ClassId CompoundStorage::Clsid() const { return entry_->clsid; }
void CompoundStorage::SetClsid(const ClassId& clsid) {
  cfb_detail::CheckWritable(*doc_);
  entry_->clsid = clsid;
  doc_->dirty = true;
}
std::uint32_t CompoundStorage::StateBits() const { return entry_->stateBits; }
void CompoundStorage::SetStateBits(std::uint32_t bits) {
  cfb_detail::CheckWritable(*doc_);
  entry_->stateBits = bits;
  doc_->dirty = true;
}

// -------------------------------------------------------------- CompoundDocument

CompoundDocument::CompoundDocument() : state_(std::make_shared<DocState>()) {}

// Saves pending changes of a document on file. A destructor must not throw, so a failure is
// swallowed; callers who need to know of it call Commit themselves. Changes to an in-memory
// document are simply dropped.
CompoundDocument::~CompoundDocument() {
  if (state_->onFile && state_->dirty) {
    try {
      Commit();
    } catch (...) {
    }
  }
}

bool CompoundDocument::IsCompoundData(std::span<const std::uint8_t> data) {
  return data.size() >= 8 && std::memcmp(data.data(), cfb_detail::kSignature, 8) == 0;
}

// Any failure, a file shorter than eight bytes included, gives false instead of an exception.
bool CompoundDocument::IsCompoundFile(const std::filesystem::path& path) {
  // Opened without blocking, since a fifo with no writer would otherwise hang the call; O_NOCTTY
  // keeps a terminal from becoming the controlling one. The file type is then checked on the open
  // descriptor, so it belongs to the very file that is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  std::uint8_t head[8] = {};
  const bool compound = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                        IsCompoundData(head);
  ::close(fd);
  return compound;
}

std::unique_ptr<CompoundDocument> CompoundDocument::OpenBytes(std::span<const std::uint8_t> data) {
  std::unique_ptr<CompoundDocument> doc(new CompoundDocument());
  doc->state_->readOnly = true;
  doc->state_->root = cfb_detail::Parse(data);
  doc->root_ = std::make_unique<CompoundStorage>(doc->state_, doc->state_->root);
  return doc;
}

// The source shares ownership of the bytes, so the caller may let go of its own pointer.
std::unique_ptr<CompoundDocument> CompoundDocument::OpenShared(
    std::shared_ptr<const std::vector<std::uint8_t>> data) {
  if (data == nullptr) throw OleError(OleErrorCode::InvalidPointer, "No document bytes");
  auto source = std::make_shared<cfb_detail::FileSource>();
  source->size = data->size();
  source->bytes = std::move(data);
  source->path = "memory";
  std::unique_ptr<CompoundDocument> doc(new CompoundDocument());
  doc->state_->readOnly = true;
  doc->state_->root = cfb_detail::Parse(std::shared_ptr<const cfb_detail::FileSource>(source));
  doc->root_ = std::make_unique<CompoundStorage>(doc->state_, doc->state_->root);
  return doc;
}

std::unique_ptr<CompoundDocument> CompoundDocument::OpenFile(const std::filesystem::path& path) {
  // The container is checked whole here, but large streams are read from the
  // file as they are read, so a big book is never held in memory twice. Only
  // a regular file is read, and opened without blocking, which a fifo would.
  auto source = std::make_shared<cfb_detail::FileSource>();
  source->path = path.string();
  source->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (source->fd < 0) {
    // Saved at once, because building the message can change errno.
    const int err = errno;
    if (err == ENOENT)
      throw OleError(OleErrorCode::FileNotFound, "File not found: " + path.string());
    throw OleError(OleErrorCode::AccessDenied,
                   "Cannot open file: " + path.string() + ": " + std::strerror(err));
  }
  struct stat st {};
  if (::fstat(source->fd, &st) != 0)
    throw OleError(OleErrorCode::ReadFault,
                   "Cannot read file: " + path.string() + ": " + std::strerror(errno));
  // A directory can be opened for reading on POSIX systems, so it is caught here and reported with
  // the system's own text.
  if (!S_ISREG(st.st_mode))
    throw OleError(OleErrorCode::ReadFault,
                   "Cannot read file: " + path.string() + ": " +
                       (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file"));
  source->size = static_cast<std::uint64_t>(st.st_size);
  std::unique_ptr<CompoundDocument> doc(new CompoundDocument());
  doc->state_->readOnly = true;
  doc->state_->root = cfb_detail::Parse(std::shared_ptr<const cfb_detail::FileSource>(source));
  doc->root_ = std::make_unique<CompoundStorage>(doc->state_, doc->state_->root);
  return doc;
}

std::unique_ptr<CompoundDocument> CompoundDocument::CreateInMemory() {
  std::unique_ptr<CompoundDocument> doc(new CompoundDocument());
  doc->state_->root = cfb_detail::NewRoot();
  doc->root_ = std::make_unique<CompoundStorage>(doc->state_, doc->state_->root);
  return doc;
}

std::unique_ptr<CompoundDocument> CompoundDocument::CreateFile(const std::filesystem::path& path) {
  if (path.empty()) throw OleError(OleErrorCode::InvalidName, "Empty file name");
  auto doc = CreateInMemory();
  // Must be set before Commit, which otherwise would serialize to memory and create no file.
  doc->state_->onFile = true;
  doc->state_->path = path;
  // Writes the empty document now, so a file that cannot be created fails here.
  doc->Commit();
  return doc;
}

bool CompoundDocument::ReadOnly() const { return state_->readOnly; }

// Although const, this joins the streams' bytes in the shared entries.
std::vector<std::uint8_t> CompoundDocument::Serialize() const {
  cfb_detail::LoadAll(*state_->root);
  return cfb_detail::Serialize(*state_->root);
}

SerialPieces CompoundDocument::SerializePieces() const {
  return cfb_detail::SerializePieces(*state_->root);
}

// The dirty flag is cleared only after the bytes are stored, so after a failed write the document
// still counts as changed and the destructor tries once more.
void CompoundDocument::Commit() {
  cfb_detail::CheckWritable(*state_);
  if (!state_->onFile) {
    state_->bytes = Serialize();
    state_->dirty = false;
    return;
  }
  cfb_detail::LoadAll(*state_->root);
  const SerialPieces pieces = cfb_detail::SerializePieces(*state_->root);
  std::vector<std::span<const std::uint8_t>> out;
  out.reserve(pieces.tail.size() + 1);
  // The list holds views, not copies, so pieces must live until the write is done.
  out.emplace_back(pieces.head);
  out.insert(out.end(), pieces.tail.begin(), pieces.tail.end());
  const std::filesystem::path& path = state_->path;
  try {
    WriteFileAtomically(path, out, ".tmp~");
  } catch (const AtomicFileError& e) {
    // The platform's error kinds, with the system's reason kept in the text.
    const OleErrorCode code =
        e.Step() == TAtomicStep::asWrite ? OleErrorCode::WriteFault : OleErrorCode::AccessDenied;
    throw OleError(code, e.what());
  }
  state_->dirty = false;
}

// The result of the last Commit of an in-memory document; later changes do not show until the next
// one, and a document on file does not fill it.
const std::vector<std::uint8_t>& CompoundDocument::Bytes() const { return state_->bytes; }

}  // namespace xls
