/*
 * Carries a workbook's records to and from bytes. Reading starts with OpenRead or OpenOn;
 * ReadHeader then sets the piece counters that Read and the deciphering depend on, and RawRead
 * serves small reads of a compound file from a view of it. Writing starts with OpenWrite and
 * gathers records in a chunked memory buffer; nothing reaches the target before Close, which wraps
 * them in a compound document from xvExcel50 on. Release is the common reset behind opening,
 * closing and abandoning. The classes at the end join a record with its CONTINUE records for
 * parsing and cut one into such pieces for writing.
 */
#include "biff/XLSStream2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "biff/AtomicFile.h"
#include "biff/CompoundDocument.h"
#include "biff/ExtraObjects.h"
#include "biff/InputFile.h"
#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/RecordText.h"
#include "biff/WorkbookCipher.h"
#include "workbook/Exception.h"
#include "workbook/MemoryRegion.h"
#include "workbook/VectorRoom.h"
#include "workbook/XLSResourceStrings2.h"

namespace xls {

namespace {

// Upper-case hexadecimal, padded with zeros to at least `digits` places: Hex(0x3C, 4) gives
// "003C". A value that needs more places is not cut.
std::string Hex(std::uint32_t value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

std::string RecordText(std::uint16_t id, std::uint32_t offset) {
  return "Record " + Hex(id, 4) + " at offset " + Hex(offset, 8);
}

// The book stream of an open compound document.
class CompoundRawStream : public RawStream {
 public:
  explicit CompoundRawStream(std::unique_ptr<CompoundStream> stream) : stream_(std::move(stream)) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    return stream_->Read(buffer, count);
  }
  void Write(const void* buffer, std::size_t count) override { stream_->Write(buffer, count); }
  // The origin goes through as a bare number, so SeekOrigin has to use the numbering of the other
  // streams here: 1 counts from the current position, 2 from the end, 0 from the start.
  std::uint64_t Seek(std::int64_t offset, int origin) override {
    return stream_->Seek(offset, static_cast<SeekOrigin>(origin));
  }
  std::uint64_t Size() const override { return stream_->Size(); }
  std::span<const std::uint8_t> View(std::size_t want) override { return stream_->View(want); }

 private:
  std::unique_ptr<CompoundStream> stream_;
};

// Only `name` is folded to lower case, so `ascii` must be passed in lower case already. A
// character outside ASCII stays as it is and makes the names differ.
bool EqualsAsciiNoCase(std::u16string_view name, std::string_view ascii) {
  if (name.size() != ascii.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<unsigned char>(ascii[i])) return false;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// TWriteBuffer

namespace {

// Memory for the chunks of one book stream. The first chunks come from the
// heap, so a small book maps nothing more; past them, chunks are cut from
// 2 MiB regions and backed whole as they are cut (the stream fills them): a
// large stream then costs one call per chunk instead of a fault per 4 KiB
// page, and one unmap per region at the end.
class TChunkMemory {
 public:
  // With chunks of 256 KiB the first 1 MiB of a book comes from the heap, and the first region is
  // mapped for the fifth chunk.
  static constexpr std::size_t kHeapChunks = 4;
  static constexpr std::size_t kRegion = kRegionSize;

  TChunkMemory() = default;
  TChunkMemory(const TChunkMemory&) = delete;
  TChunkMemory& operator=(const TChunkMemory&) = delete;
  // Every chunk dies with this object, on the heap or in a region. Whoever holds chunk pointers
  // must therefore hold the object too, which is why TakeChunks passes its ownership along.
  ~TChunkMemory() {
    for (void* region : regions_) UnmapRegion(region, kRegion);
  }

  // A chunk of `size` bytes (a divisor of kRegion), contents unset; throws
  // std::bad_alloc.
  std::uint8_t* New(std::size_t size) {
    if (heap_.size() < kHeapChunks) {
      heap_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
      return heap_.back().get();
    }
    // The exact comparison works because the chunk size divides the region: eight cuts of 256 KiB
    // end precisely at cutEnd_. Both pointers start as null, so the very first cut maps a region
    // as well.
    if (cut_ == cutEnd_) {
      // Room in the list is made before the region is mapped. If push_back had to allocate and
      // threw afterwards, nothing would remember the region to unmap it.
      ReserveRoom(regions_, regions_.size() + 1);
      void* region = MapRegion();
      regions_.push_back(region);
      cut_ = static_cast<std::uint8_t*>(region);
      cutEnd_ = cut_ + kRegion;
    }
    std::uint8_t* chunk = cut_;
    cut_ += size;
    PrefaultPages(chunk, size);
    return chunk;
  }

 private:
  std::vector<std::unique_ptr<std::uint8_t[]>> heap_;
  std::vector<void*> regions_;
  std::uint8_t* cut_ = nullptr;
  std::uint8_t* cutEnd_ = nullptr;
};

}  // namespace

// The book stream being written, in chunks of fixed size: it grows without
// moving what is written (no copy, no second buffer while it grows), and is
// handed to the document at Close and written out from there. Seeking back to
// patch and seeking past the end (the gap reads as zeros) work as in
// MemoryRawStream.
class TWriteBuffer final : public RawStream {
 public:
  static constexpr std::size_t kChunkBits = 18;  // 256 KiB
  static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;
  static_assert(TChunkMemory::kRegion % kChunk == 0);

  // Stops at size_, so a read near the end comes back short and one at or past the end gives 0.
  std::size_t Read(void* buffer, std::size_t count) override {
    if (pos_ >= size_) return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - pos_));
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::size_t done = 0; done < n;) {
      // The low 18 bits of the position are the offset in a chunk and the rest is the chunk's
      // index: position 300000 is offset 37856 of chunk 1.
      const std::size_t at = static_cast<std::size_t>(pos_ & (kChunk - 1));
      const std::size_t k = std::min(n - done, kChunk - at);
      std::memcpy(out + done, chunks_[static_cast<std::size_t>(pos_ >> kChunkBits)] + at, k);
      done += k;
      pos_ += k;
    }
    return n;
  }

  void Write(const void* buffer, std::size_t count) override {
    if (count == 0) return;
    // The common case: appending inside the last chunk.
    const std::size_t at = static_cast<std::size_t>(pos_ & (kChunk - 1));
    // An offset of 0 at the end of the data means that there is no chunk yet or that the last one
    // is full, so chunks_.back() would be the wrong place; WriteSlow adds a chunk then. A write
    // that fills the last chunk exactly still fits here.
    if (pos_ == size_ && at != 0 && count <= kChunk - at) {
      std::memcpy(chunks_.back() + at, buffer, count);
      pos_ += count;
      size_ = pos_;
      return;
    }
    WriteSlow(static_cast<const std::uint8_t*>(buffer), count);
  }

  // Moving past the end is allowed and changes neither size_ nor the chunks; the gap is dealt with
  // by the next write. A target below 0 raises and leaves the position where it was.
  std::uint64_t Seek(std::int64_t offset, int origin) override {
    std::int64_t base = 0;
    if (origin == 1) base = static_cast<std::int64_t>(pos_);
    if (origin == 2) base = static_cast<std::int64_t>(size_);
    const std::int64_t target = base + offset;
    if (target < 0) throw Exception("Seek before the start of the stream");
    pos_ = static_cast<std::uint64_t>(target);
    return pos_;
  }

  std::uint64_t Size() const override { return size_; }

  // Hands the chunks over (the last one partly used) with what keeps them
  // alive; the buffer is left empty.
  std::vector<const std::uint8_t*> TakeChunks(std::uint64_t& size,
                                              std::shared_ptr<const void>& owner) {
    size = size_;
    size_ = pos_ = 0;
    // The shared pointer still destroys the TChunkMemory although its type is erased to void. With
    // memory_ now null, a later write into this buffer starts a new chunk memory and cannot touch
    // what was handed over.
    owner = std::move(memory_);
    std::vector<const std::uint8_t*> chunks(chunks_.begin(), chunks_.end());
    chunks_.clear();
    return chunks;
  }

  // The bytes in order, valid until the next write.
  std::vector<std::span<const std::uint8_t>> Spans() const {
    // Full chunks first, then the used part of the last: 600000 bytes give spans of 262144, 262144
    // and 75712.
    std::vector<std::span<const std::uint8_t>> spans;
    std::uint64_t left = size_;
    for (const std::uint8_t* chunk : chunks_) {
      if (left == 0) break;
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kChunk));
      spans.emplace_back(chunk, n);
      left -= n;
    }
    return spans;
  }

 private:
  // Out of line, so that the appends above stay small where they are inlined.
  [[gnu::noinline]] void WriteSlow(const std::uint8_t* data, std::size_t count) {
    const std::uint64_t end = pos_ + count;
    // The chunks have to exist before the gap is filled and the data copied, as both index chunks_
    // directly.
    Grow(end);
    // Chunk memory comes with unset contents, so without this fill a gap would put stray heap
    // bytes into the file.
    if (pos_ > size_) Fill(size_, pos_);  // the gap a seek past the end left
    for (std::size_t done = 0; done < count;) {
      const std::size_t at = static_cast<std::size_t>(pos_ & (kChunk - 1));
      const std::size_t k = std::min(count - done, kChunk - at);
      std::memcpy(chunks_[static_cast<std::size_t>(pos_ >> kChunkBits)] + at, data + done, k);
      done += k;
      pos_ += k;
    }
    // A patch in the middle ends below size_ and must not shorten the stream.
    size_ = std::max(size_, end);
  }

  // Chunks for `end` bytes; their contents are set by the writes or Fill.
  void Grow(std::uint64_t end) {
    // Rounded up to whole chunks: 262144 bytes need one, 262145 need two.
    const auto need = static_cast<std::size_t>((end + kChunk - 1) >> kChunkBits);
    if (chunks_.size() >= need) return;
    if (memory_ == nullptr) memory_ = std::make_shared<TChunkMemory>();
    chunks_.reserve(need);
    while (chunks_.size() < need) chunks_.push_back(memory_->New(kChunk));
  }

  void Fill(std::uint64_t from, std::uint64_t to) {
    while (from < to) {
      const std::size_t at = static_cast<std::size_t>(from & (kChunk - 1));
      const std::size_t k =
          static_cast<std::size_t>(std::min<std::uint64_t>(to - from, kChunk - at));
      std::memset(chunks_[static_cast<std::size_t>(from >> kChunkBits)] + at, 0, k);
      from += k;
    }
  }

  // Plain pointers into memory_, in stream order; memory_ owns what they point to.
  std::vector<std::uint8_t*> chunks_;
  std::shared_ptr<TChunkMemory> memory_;
  std::uint64_t size_ = 0;
  std::uint64_t pos_ = 0;
};

// ---------------------------------------------------------------------------
// MemoryRawStream

std::size_t MemoryRawStream::Read(void* buffer, std::size_t count) {
  // The position may lie past the end after a Seek, so this test also keeps the subtraction below
  // from wrapping around.
  if (pos_ >= bytes_.size()) return 0;
  const std::size_t n = std::min<std::uint64_t>(count, bytes_.size() - pos_);
  std::memcpy(buffer, bytes_.data() + pos_, n);
  pos_ += n;
  return n;
}

void MemoryRawStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return;
  if (pos_ == bytes_.size()) {
    // Appending: no zero fill before the copy.
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    bytes_.insert(bytes_.end(), p, p + count);
    pos_ += count;
    return;
  }
  // Overwriting or writing past the end: resize sets the gap between the old end and the position
  // to zero, and bytes after a patch stay as they are.
  const std::uint64_t end = pos_ + count;
  if (end > bytes_.size()) bytes_.resize(end);
  std::memcpy(bytes_.data() + pos_, buffer, count);
  pos_ = end;
}

// The wanted size is ignored, as everything from the position on is in memory anyway. The position
// does not move, and the span holds until a write makes the vector reallocate.
std::span<const std::uint8_t> MemoryRawStream::View(std::size_t) {
  if (pos_ >= bytes_.size()) return {};
  return {bytes_.data() + pos_, static_cast<std::size_t>(bytes_.size() - pos_)};
}

std::uint64_t MemoryRawStream::Seek(std::int64_t offset, int origin) {
  std::int64_t base = 0;
  if (origin == 1) base = static_cast<std::int64_t>(pos_);
  if (origin == 2) base = static_cast<std::int64_t>(bytes_.size());
  const std::int64_t target = base + offset;
  if (target < 0) throw Exception("Seek before the start of the stream");
  pos_ = static_cast<std::uint64_t>(target);
  return pos_;
}

// ---------------------------------------------------------------------------
// TXLSStream: opening and closing

TXLSStream::TXLSStream() = default;

// A stream that is destroyed without Close drops what was written; its target or file gets
// nothing. Exceptions stop here because one leaving a destructor would end the program.
TXLSStream::~TXLSStream() {
  try {
    Abandon();
  } catch (...) {
  }
}

// The bytes are referred to, not copied, so they must stay alive while the stream reads them.
// Release keeps the source, so a later OpenRead uses it again.
void TXLSStream::SetSourceBytes(std::span<const std::uint8_t> bytes) {
  source_ = bytes;
  sharedSource_.reset();
  hasSource_ = true;
}

// The span is taken before the pointer is moved from. A null pointer still counts as a source, an
// empty one, and OpenCompound then takes the span branch.
void TXLSStream::SetSourceBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
  source_ = bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>();
  sharedSource_ = std::move(bytes);
  hasSource_ = true;
}

std::size_t TXLSStream::MaxRecordData() const { return MaxRecordSize(version_); }

// With source bytes set, the file name opens nothing and the bytes are taken for a compound
// document; plain BIFF2-4 data is recognised only in a file.
TExcelVersion TXLSStream::OpenRead(const std::filesystem::path& filename) {
  Abandon();
  if (hasSource_) return OpenCompound(filename);
  // What the file is shows in its first 8 bytes; nothing more is read before.
  const TInputFile file(filename);
  const std::vector<std::uint8_t> head = file.Head(8);
  if (CompoundDocument::IsCompoundData(head)) return OpenCompound(filename);
  return OpenPlain(file, head);
}

// The first two bytes are the BOF record id, whose high byte tells the version: 09 02 is id
// 0x0209, hence xvExcel30. Unknown data does not raise here; it gives xvNone, and the caller has
// to refuse it.
TExcelVersion TXLSStream::OpenPlain(const TInputFile& file, std::span<const std::uint8_t> head) {
  TExcelVersion version = TExcelVersion::xvNone;
  if (head.size() >= 4 && head[0] == 0x09) {
    switch (head[1]) {
      case 0x00:
        version = TExcelVersion::xvExcel21;
        break;
      case 0x02:
        version = TExcelVersion::xvExcel30;
        break;
      case 0x04:
        version = TExcelVersion::xvExcel40;
        break;
      default:
        break;
    }
  }
  // Record positions are 32-bit.
  if (version != TExcelVersion::xvNone && file.Size() > std::numeric_limits<std::uint32_t>::max()) {
    throw Exception("File too large: " + std::to_string(file.Size()) + " bytes");
  }
  // A file that is no workbook is not read past its first bytes.
  auto mem = std::make_unique<MemoryRawStream>(
      version == TExcelVersion::xvNone ? std::vector<std::uint8_t>(head.begin(), head.end())
                                       : file.ReadAll());
  // windowed_ stays false for this stream, so reads go straight to the memory stream and its own
  // position counts.
  ownedBytes_ = std::move(mem);
  bytes_ = ownedBytes_.get();
  version_ = version;
  bookSize_ = 0;
  writing_ = false;
  return version;
}

// Looks for the book stream in the root storage, then opens it under the name as the directory
// spells it. The members are set after the steps that may throw, so a refused file leaves the
// stream closed.
TExcelVersion TXLSStream::OpenCompound(const std::filesystem::path& filename) {
  std::unique_ptr<CompoundDocument> doc;
  if (!hasSource_) {
    doc = CompoundDocument::OpenFile(filename);
  } else if (sharedSource_) {
    doc = CompoundDocument::OpenShared(sharedSource_);
  } else {
    doc = CompoundDocument::OpenBytes(source_);
  }
  bool hasBook = false, hasWorkbook = false;
  bool bookIsStream = false, workbookIsStream = false;
  std::uint64_t bookSize = 0, workbookSize = 0;
  std::u16string bookName, workbookName;
  for (const ElementInfo& e : doc->Root().EnumElements()) {
    if (EqualsAsciiNoCase(e.Name, "book")) {
      hasBook = true;
      bookIsStream = e.Type == ElementType::etStream;
      bookSize = e.Size;
      bookName = e.Name;
    } else if (EqualsAsciiNoCase(e.Name, "workbook")) {
      hasWorkbook = true;
      workbookIsStream = e.Type == ElementType::etStream;
      workbookSize = e.Size;
      workbookName = e.Name;
    }
  }
  if (!hasBook && !hasWorkbook) throw Exception(sNotExcelWorkbook);
  // A file holding both streams is read from "Workbook" as BIFF8; "Book" counts only when it is
  // alone and means xvExcel50.
  const bool biff8 = hasWorkbook;
  // The name chooses the book stream; a storage of that name (a damaged
  // directory) cannot be opened as one, and the book is refused as no workbook.
  if (!(biff8 ? workbookIsStream : bookIsStream)) throw Exception(sNotExcelWorkbook);
  const std::uint64_t size = biff8 ? workbookSize : bookSize;
  // Record positions and bookSize_ have 32 bits, so a larger stream could not be addressed.
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    throw Exception("Book stream too large: " + std::to_string(size) + " bytes");
  }
  // A failure to open the book stream is raised, not turned into an empty
  // read: the caller would otherwise write an empty workbook over the file.
  if (preserveMacros_ && extra_ != nullptr) extra_->KeepFrom(doc->Root());
  if (extra_ != nullptr) extra_->LoadStreams(doc->Root());
  auto book = doc->Root().OpenStream(biff8 ? workbookName : bookName);
  ownedBytes_ = std::make_unique<CompoundRawStream>(std::move(book));
  bytes_ = ownedBytes_.get();
  doc_ = std::move(doc);
  // From here readPos_ is the true position. The position inside the book stream may lag behind it
  // and is set anew whenever the stream is really accessed.
  windowed_ = true;
  readPos_ = 0;
  version_ = biff8 ? TExcelVersion::xvExcel97 : TExcelVersion::xvExcel50;
  bookSize_ = static_cast<std::uint32_t>(size);
  writing_ = false;
  return version_;
}

// Prepares memory only: the file named here is not touched until Close. A name is needed just when
// no target stream has been set.
void TXLSStream::OpenWrite(const std::filesystem::path& filename, TExcelVersion version) {
  Abandon();
  const bool compound = version >= TExcelVersion::xvExcel50;
  if (target_ == nullptr && filename.empty()) throw Exception("Filename is missing");
  auto mem = std::make_unique<TWriteBuffer>();
  // out_ is the same object as bytes_ under its concrete type. It lets the write methods skip
  // virtual calls, and being non-null it marks a stream opened by OpenWrite.
  out_ = mem.get();
  ownedBytes_ = std::move(mem);
  bytes_ = ownedBytes_.get();
  if (compound) {
    doc_ = CompoundDocument::CreateInMemory();
    if (extra_ != nullptr) extra_->SaveStreams(doc_->Root());
  }
  writePath_ = filename;
  version_ = version;
  bookSize_ = 0;
  writing_ = true;
}

// Works on a stream that the caller owns and must keep alive. As writing_ is false, Close merely
// lets go of it; writes and PrepareWriteKey act on the caller's bytes directly.
void TXLSStream::OpenOn(RawStream& bytes, TExcelVersion version) {
  Abandon();
  bytes_ = &bytes;
  version_ = version;
  const std::uint64_t size = bytes_->Size();
  // Held at the largest 32-bit value instead of wrapping, so a huge stream does not look like a
  // small one.
  bookSize_ = size > std::numeric_limits<std::uint32_t>::max()
                  ? std::numeric_limits<std::uint32_t>::max()
                  : static_cast<std::uint32_t>(size);
  writing_ = false;
}

void TXLSStream::Close() {
  if (bytes_ != nullptr && writing_) {
    TWriteBuffer* mem = out_;
    // The book stream's bytes move into the document and are written from
    // there: the one buffer is never copied.
    SerialPieces pieces;
    // These spans point into `pieces`, the document or the write buffer. `pieces` is declared
    // outside the try block, and Release runs after the writing, so that all of them outlive it.
    std::vector<std::span<const std::uint8_t>> out;
    try {
      if (doc_ != nullptr) {
        auto book =
            doc_->Root().CreateStream(version_ == TExcelVersion::xvExcel97 ? u"Workbook" : u"Book");
        std::uint64_t size = 0;
        std::shared_ptr<const void> owner;
        auto chunks = mem->TakeChunks(size, owner);
        // The document takes over the chunks together with their owner, which keeps them valid
        // after the buffer has let go.
        book->AssignChunks(std::move(chunks), std::move(owner), TWriteBuffer::kChunk, size);
        book.reset();
        pieces = doc_->SerializePieces();
        out.reserve(pieces.tail.size() + 1);
        out.emplace_back(pieces.head);
        out.insert(out.end(), pieces.tail.begin(), pieces.tail.end());
      } else {
        // Versions before xvExcel50 have no compound document: the file is the bare sequence of
        // records.
        out = mem->Spans();
      }
      if (target_ != nullptr) {
        for (const auto& piece : out) {
          if (!piece.empty()) target_->Write(piece.data(), piece.size());
        }
      } else {
        WriteFileAtomically(writePath_, out);
      }
    } catch (...) {
      // A failed write closes the stream too. The object can be opened again, but the book
      // gathered so far is gone.
      Release();
      throw;
    }
    Release();
    return;
  }
  Release();
}

void TXLSStream::Abandon() { Release(); }

// Belongs between OpenWrite and Close, while the document being built exists. For a plain file, a
// stream being read or one without extra objects it does nothing.
void TXLSStream::WriteExtraStorages() {
  if (doc_ != nullptr && writing_ && extra_ != nullptr) extra_->WriteStorages(doc_->Root());
}

// Brings back the closed state and may run repeatedly. The version, the write path, the source,
// the target and the extra objects survive, since they are set apart from one open and close.
void TXLSStream::Release() {
  bytes_ = nullptr;
  out_ = nullptr;
  // The book stream goes before the document it was opened from.
  ownedBytes_.reset();
  doc_.reset();
  writing_ = false;
  splitLimit_ = 0;
  pieceCount_ = 0;
  headerPos_ = -1;
  pieceLeft_ = 0;
  pieceLength_ = 0;
  pieceId_ = 0;
  continueMode_ = false;
  decryptor_.reset();
  windowed_ = false;
  readPos_ = 0;
  view_ = nullptr;
  viewStart_ = 0;
  viewEnd_ = 0;
}

// ---------------------------------------------------------------------------
// Reading

std::uint32_t TXLSStream::ReadPlain(std::uint8_t* buffer, std::uint32_t count, bool decrypt) {
  // Common way in for headers and data. `decrypt` is false for bytes stored in clear, such as
  // headers; the decryptor is then told of them but leaves them alone.
  if (bytes_ == nullptr) throw Exception("[int] Record stream is not open");
  if (count == 0) return 0;
  if (decryptor_ == nullptr) return RawRead(buffer, count);
  // Taken before the read moves the position, because the cipher depends on where a byte lies in
  // the stream.
  const std::uint32_t start = Position();
  const std::uint32_t got = RawRead(buffer, count);
  if (decryptor_ != nullptr && got > 0) {
    std::uint32_t clear = got;
    if (decrypt) {
      // Bytes of this piece already read, for a record with clear leading data.
      const std::uint32_t offset = pieceLength_ - std::min(pieceLength_, pieceLeft_);
      // Some records begin with clear bytes even in an enciphered file. With 4 of them and reads
      // of 3 bytes, the first read is wholly clear; the second starts at offset 3, keeps 1 byte
      // and deciphers 2. This needs pieceLeft_ to be lowered after every data read.
      const std::size_t clearBytes = ClearDataBytes(pieceId_);
      clear = offset >= clearBytes
                  ? 0
                  : static_cast<std::uint32_t>(std::min<std::size_t>(clearBytes - offset, got));
    }
    if (clear > 0) decryptor_->SkipKeystream(start, clear);
    if (clear < got) decryptor_->Decrypt(start + clear, {buffer + clear, got - clear});
  }
  return got;
}

std::uint32_t TXLSStream::RawRead(std::uint8_t* buffer, std::uint32_t count) {
  if (!windowed_) return static_cast<std::uint32_t>(bytes_->Read(buffer, count));
  // The view is used when it covers the whole request, wherever a Seek has put readPos_. Without a
  // view both bounds are 0, so a request for any bytes goes on to the slow path.
  if (readPos_ >= viewStart_ && readPos_ <= viewEnd_ && count <= viewEnd_ - readPos_) {
    std::memcpy(buffer, view_ + (readPos_ - viewStart_), count);
    readPos_ += count;
    return count;
  }
  return RawReadSlow(buffer, count);
}

std::uint32_t TXLSStream::RawReadSlow(std::uint8_t* buffer, std::uint32_t count) {
  // The old view is dropped before the stream is accessed, so an exception below cannot leave a
  // pointer to bytes that no longer hold.
  view_ = nullptr;
  viewStart_ = viewEnd_ = 0;
  // Reads from the view moved readPos_ alone, so the stream itself has to catch up first.
  bytes_->Seek(static_cast<std::int64_t>(readPos_), 0);
  // Large reads go straight through rather than through a view.
  constexpr std::uint32_t kDirect = 64 * 1024;
  if (count >= kDirect) {
    const auto got = static_cast<std::uint32_t>(bytes_->Read(buffer, count));
    readPos_ += got;
    return got;
  }
  // The view may reach far beyond `count`, and the following small reads are then plain copies.
  // One shorter than `count` gives a short read, which the callers take as the end of the data.
  const std::span<const std::uint8_t> view = bytes_->View(count);
  view_ = view.data();
  viewStart_ = readPos_;
  viewEnd_ = readPos_ + view.size();
  const auto got = static_cast<std::uint32_t>(std::min<std::size_t>(count, view.size()));
  if (got > 0) std::memcpy(buffer, view_, got);
  readPos_ += got;
  return got;
}

// Starts a new piece: Read, the deciphering and continue mode rely on the three piece fields set
// here. Fewer than 4 bytes mean the end of the stream; the header comes back zeroed and the result
// is below 4.
std::uint32_t TXLSStream::ReadHeader(TRecordHeader& header) {
  std::uint8_t b[4] = {};
  const std::uint32_t got = ReadPlain(b, 4, false);
  if (got < 4) {
    header = {};
    pieceLeft_ = 0;
    return got;
  }
  header.Id = Le16(b);
  header.Length = Le16(b + 2);
  pieceId_ = header.Id;
  pieceLeft_ = header.Length;
  pieceLength_ = header.Length;
  return got;
}

// Outside continue mode the record length is no limit: a caller asking for more than the record
// holds reads on into the next one. In continue mode record headers are passed over: of 10 bytes
// wanted with 6 left in the piece, 6 are taken, a header is read and the other 4 come from behind
// it.
std::uint32_t TXLSStream::Read(void* buffer, std::uint32_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  if (!continueMode_) {
    const std::uint32_t got = ReadPlain(out, count, true);
    pieceLeft_ -= std::min(pieceLeft_, got);
    return got;
  }
  // Each piece is taken with the length its own header gives; every header
  // read uses up 4 bytes of the stream, so the loop ends with the stream.
  std::uint32_t done = 0;
  while (done < count) {
    if (pieceLeft_ > 0) {
      const std::uint32_t want = std::min(count - done, pieceLeft_);
      const std::uint32_t got = ReadPlain(out + done, want, true);
      pieceLeft_ -= got;
      done += got;
      // The stream ended inside the piece. The caller learns it from the count returned, not from
      // an exception.
      if (got < want) break;
      continue;
    }
    TRecordHeader next;
    if (ReadHeader(next) < 4) break;
    // Besides CONTINUE, a further MSODRAWINGGROUP or GELFRAME record carries on the data of the
    // one before. With another id the data is incomplete; its header has been consumed by the time
    // this raises.
    if (next.Id != ::xls::Id(RecordId::Continue) &&
        next.Id != ::xls::Id(RecordId::MsoDrawingGroup) &&
        next.Id != ::xls::Id(RecordId::GelFrame)) {
      throw Exception("CONTINUE record is missing");
    }
  }
  return done;
}

// The piece counter goes down as in Read, so that clear and enciphered reads can be mixed within
// one record.
std::uint32_t TXLSStream::ReadUnencrypted(void* buffer, std::uint32_t count) {
  const std::uint32_t got = ReadPlain(static_cast<std::uint8_t*>(buffer), count, false);
  pieceLeft_ -= std::min(pieceLeft_, got);
  return got;
}

namespace {

// BIFF8 BOF data: version 0x0600 and a sub-stream type the format names.
bool IsBiff8Bof(std::span<const std::uint8_t> data) {
  if (data.size() < 4 || Le16(data.data()) != 0x0600) return false;
  switch (Le16(data.data() + 2)) {
    case 0x0005:
    case 0x0006:
    case 0x0010:
    case 0x0020:
    case 0x0040:
    case 0x0100:
      return true;
    default:
      return false;
  }
}

}  // namespace

// BOF data is stored in clear, so it is read that way first. If the result is no BIFF8 BOF while a
// decryptor is set, a copy is deciphered and tried.
std::uint32_t TXLSStream::ReadBofData(void* buffer, std::uint32_t count) {
  const std::uint32_t start = Position();
  const std::uint32_t got = ReadUnencrypted(buffer, count);
  const std::span<std::uint8_t> data(static_cast<std::uint8_t*>(buffer), got);
  if (decryptor_ != nullptr && !IsBiff8Bof(data)) {
    std::vector<std::uint8_t> deciphered(data.begin(), data.end());
    decryptor_->Decrypt(start, deciphered);
    // The deciphered form is kept just when it makes a valid BOF; otherwise the caller sees the
    // bytes as they were read.
    if (IsBiff8Bof(deciphered)) std::copy(deciphered.begin(), deciphered.end(), data.begin());
  }
  return got;
}

// All or nothing: short data raises. It must be called right behind ReadHeader, as the offset
// reported is the data's start less the 4 header bytes.
void TXLSStream::ReadData(const TRecordHeader& header, void* buffer, std::uint32_t count) {
  const std::uint32_t start = Position();
  const std::uint32_t got = Read(buffer, count);
  if (got != count) {
    throw Exception(RecordText(header.Id, start - 4) + ": its data runs past the end of the " +
                    "stream (" + std::to_string(got) + " of " + std::to_string(count) + " bytes)");
  }
}

// Leaves the position and the piece counters as they were. No deciphering is needed because
// headers are stored in clear. The result 0 means that fewer than 4 bytes are left.
std::uint16_t TXLSStream::PeekRecId() {
  if (bytes_ == nullptr) throw Exception("[int] Record stream is not open");
  std::uint8_t b[4] = {};
  if (windowed_) {
    const std::uint64_t at = readPos_;
    const std::uint32_t got = RawRead(b, 4);
    // The view loaded by this read stays, so the ReadHeader that usually follows copies from it.
    readPos_ = at;
    return got < 4 ? 0 : Le16(b);
  }
  const auto got = static_cast<std::int64_t>(bytes_->Read(b, 4));
  if (got > 0) bytes_->Seek(-got, 1);
  if (got < 4) return 0;
  return Le16(b);
}

// Gives 0 for a closed stream and for one being written, so it serves as an estimate for reserving
// room rather than as a test for the end.
std::uint64_t TXLSStream::BytesLeft() {
  if (bytes_ == nullptr || out_ != nullptr) return 0;
  const std::uint64_t size = bytes_->Size();
  const std::uint64_t at = Position();
  return at < size ? size - at : 0;
}

// Changes how Read behaves until EndContinueRead. It builds on pieceLeft_, so the first record's
// header must have been read by then.
void TXLSStream::BeginContinueRead() { continueMode_ = true; }
void TXLSStream::EndContinueRead() { continueMode_ = false; }

// `count` is in characters and the result in bytes, option byte included: 3 characters take 7
// bytes as UTF-16 and 4 as single bytes. Text crossing into a CONTINUE record is joined as it is,
// without looking for another option byte there.
std::uint32_t TXLSStream::ReadStrBody(std::uint32_t count, std::u16string& text) {
  std::uint8_t option = 0;
  if (Read(&option, 1) != 1) throw Exception("String runs past the end of the stream");
  text.clear();
  if (count > 0xFFFF) throw Exception("String too long: " + std::to_string(count));
  if (option & 0x01) {
    std::vector<std::uint8_t> raw(2 * static_cast<std::size_t>(count));
    if (Read(raw.data(), 2 * count) != 2 * count) {
      throw Exception("String runs past the end of the stream");
    }
    text.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      text[i] = static_cast<char16_t>(Le16(raw.data() + 2 * i));
    }
    return 2 * count + 1;
  }
  std::vector<std::uint8_t> raw(count);
  if (Read(raw.data(), count) != count) throw Exception("String runs past the end of the stream");
  // Each byte becomes the code unit of the same value, with no code page involved.
  text.assign(raw.begin(), raw.end());
  return count + 1;
}

// ---------------------------------------------------------------------------
// Writing

void TXLSStream::WriteRaw(const void* buffer, std::size_t count) {
  if (out_ != nullptr) {
    // The qualified name makes this a direct call, which lets the short append path be inlined.
    // WriteRaw neither counts nor splits; that is left to Write.
    out_->TWriteBuffer::Write(buffer, count);
    return;
  }
  if (bytes_ == nullptr) throw Exception("[int] Record stream is not open");
  if (count > 0) bytes_->Write(buffer, count);
}

void TXLSStream::WriteHeader(std::uint16_t id, std::uint16_t length) {
  std::uint8_t b[4];
  PutLe16(b, id);
  PutLe16(b + 2, length);
  WriteRaw(b, 4);
}

void TXLSStream::WriteRecord(std::uint16_t id, const void* data, std::uint16_t length) {
  // A header and 60 data bytes just fill the 64-byte buffer below. Longer data, a split under way
  // or a foreign stream take the general path.
  if (splitLimit_ > 0 || out_ == nullptr || length > 60) {
    WriteHeader(id, length);
    if (length > 0) Write(data, length);
    return;
  }
  // Small records (most cell records) go out in one append.
  std::uint8_t b[64];
  PutLe16(b, id);
  PutLe16(b + 2, length);
  if (length > 0) std::memcpy(b + 4, data, length);
  out_->TWriteBuffer::Write(b, 4u + length);
  // Counted as Write would count it, so both paths leave the same pieceCount_.
  pieceCount_ += length;
}

// While a split is active the result is 0, not the number of bytes written, so it cannot serve as
// a check then.
std::uint32_t TXLSStream::Write(const void* buffer, std::uint32_t count) {
  if (splitLimit_ > 0) {
    WriteSplit(static_cast<const std::uint8_t*>(buffer), count);
    return 0;
  }
  WriteRaw(buffer, count);
  pieceCount_ += static_cast<std::int32_t>(count);
  return count;
}

void TXLSStream::WriteByte(std::uint8_t value) { Write(&value, 1); }

void TXLSStream::WriteWord(std::uint16_t value) {
  std::uint8_t b[2];
  PutLe16(b, value);
  Write(b, 2);
}

void TXLSStream::WriteDWord(std::uint32_t value) {
  std::uint8_t b[4];
  PutLe32(b, value);
  Write(b, 4);
}

void TXLSStream::WriteQWord(std::uint64_t value) {
  std::uint8_t b[8];
  PutLe64(b, value);
  Write(b, 8);
}

namespace {
// `body` is an option byte followed by the characters. Behind an option byte of 1 they take two
// bytes: 7 bytes make 3 characters.
std::size_t BodyCharCount(std::string_view body) {
  if (body.empty()) return 0;
  return body[0] == 1 ? (body.size() - 1) / 2 : body.size() - 1;
}
}  // namespace

// The count written is in characters while the body goes out byte for byte. An empty body writes
// the count 0 and no option byte.
void TXLSStream::WriteStr8(std::string_view body) {
  const std::size_t n = BodyCharCount(body);
  if (n > 0xFF) throw Exception("String too long for an 8-bit count: " + std::to_string(n));
  WriteByte(static_cast<std::uint8_t>(n));
  if (!body.empty()) Write(body.data(), static_cast<std::uint32_t>(body.size()));
}

void TXLSStream::WriteStr16(std::string_view body) {
  const std::size_t n = BodyCharCount(body);
  if (n > 0xFFFF) throw Exception("String too long for a 16-bit count: " + std::to_string(n));
  WriteWord(static_cast<std::uint16_t>(n));
  if (!body.empty()) Write(body.data(), static_cast<std::uint32_t>(body.size()));
}

void TXLSStream::WriteWideStr16(std::u16string_view text) {
  if (text.size() > 0xFFFF) {
    throw Exception("String too long for a 16-bit count: " + std::to_string(text.size()));
  }
  WriteWord(static_cast<std::uint16_t>(text.size()));
  // An empty text ends after its count, as in WriteStr8 and WriteStr16; an option byte here would
  // shift what follows.
  if (text.empty()) return;
  WriteByte(1);
  std::vector<std::uint8_t> raw(2 * text.size());
  for (std::size_t i = 0; i < text.size(); ++i) PutLe16(raw.data() + 2 * i, text[i]);
  Write(raw.data(), static_cast<std::uint32_t>(raw.size()));
}

// Cuts at the byte limit without regard to the contents: at a limit of 8224, 20000 bytes become
// pieces of 8224, 8224 and 3552. Strings that need an option byte at a cut belong in
// TContinueWriter. Size 0 still writes a header.
void TXLSStream::WriteSplitRecord(std::uint16_t id, const void* data, std::uint32_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  const auto limit = static_cast<std::uint32_t>(MaxRecordData());
  std::uint32_t first = std::min(size, limit);
  WriteHeader(id, static_cast<std::uint16_t>(first));
  WriteRaw(p, first);
  std::uint32_t done = first;
  while (done < size) {
    const std::uint32_t n = std::min(size - done, limit);
    WriteHeader(::xls::Id(RecordId::Continue), static_cast<std::uint16_t>(n));
    WriteRaw(p + done, n);
    done += n;
  }
}

void TXLSStream::WriteWholeRecord(const std::uint8_t* record, std::size_t size) {
  // The size is tested first, so the length field is not read from a record too short to have one.
  // A wrong length would put the reader out of step for the rest of the stream.
  if (size < 4 || size - 4 != Le16(record + 2)) [[unlikely]] {
    throw Exception("[int] Record length does not match its header");
  }
  if (splitLimit_ > 0 || out_ == nullptr) [[unlikely]] {
    WriteWholeRecordSplit(record, size);
    return;
  }
  out_->TWriteBuffer::Write(record, size);
  pieceCount_ += static_cast<std::int32_t>(size - 4);
}

void TXLSStream::WriteWholeRecordSplit(const std::uint8_t* record, std::size_t size) {
  // The header goes out raw because header bytes do not count towards a piece; the data goes
  // through Write, which may split it.
  WriteRaw(record, 4);
  if (size > 4) Write(record + 4, static_cast<std::uint32_t>(size - 4));
}

// Call it right before the record's header is written: headerPos_ has to be where that header will
// begin, as its length is patched afterwards. A limit of 0 or less means no splitting.
void TXLSStream::BeginSplit(std::int32_t limit) {
  if (limit > 0xFFFF) throw Exception("[int] Split limit too large: " + std::to_string(limit));
  splitLimit_ = limit;
  pieceCount_ = 0;
  headerPos_ = Position();
}

void TXLSStream::WriteSplit(const std::uint8_t* data, std::uint32_t count) {
  // Sets the length of the current piece's header, 2 bytes behind its start, and returns to the
  // end so that writing goes on there.
  auto patch = [this](std::uint16_t length) {
    const std::uint64_t end = bytes_->Seek(0, 1);
    bytes_->Seek(headerPos_ + 2, 0);
    std::uint8_t b[2];
    PutLe16(b, length);
    bytes_->Write(b, 2);
    bytes_->Seek(static_cast<std::int64_t>(end), 0);
  };
  // With limit 100, 80 bytes in the piece and 150 to write: 20 fill the piece, a CONTINUE takes
  // 100, the next takes 30. A piece that is exactly full stays open, so no empty CONTINUE record
  // follows when the data ends there.
  while (static_cast<std::int64_t>(pieceCount_) + count > splitLimit_) {
    const auto k = static_cast<std::uint32_t>(splitLimit_ - pieceCount_);
    patch(static_cast<std::uint16_t>(splitLimit_));
    WriteRaw(data, k);
    headerPos_ = Position();
    // The length 0 is a placeholder, patched when this piece fills up or at EndSplit.
    WriteHeader(::xls::Id(RecordId::Continue), 0);
    pieceCount_ = 0;
    data += k;
    count -= k;
  }
  WriteRaw(data, count);
  pieceCount_ += static_cast<std::int32_t>(count);
}

// Gives the last piece its real length, which is unknown until the data ends. When no data came,
// the header keeps the length it was written with.
void TXLSStream::EndSplit() {
  if (splitLimit_ > 0 && pieceCount_ > 0) {
    const std::uint64_t end = bytes_->Seek(0, 1);
    bytes_->Seek(headerPos_ + 2, 0);
    std::uint8_t b[2];
    PutLe16(b, static_cast<std::uint16_t>(pieceCount_));
    bytes_->Write(b, 2);
    bytes_->Seek(static_cast<std::int64_t>(end), 0);
  }
  splitLimit_ = -1;
  pieceCount_ = 0;
}

std::uint32_t TXLSStream::Seek(std::int32_t offset, int origin) {
  if (bytes_ == nullptr) throw Exception("[int] Record stream is not open");
  if (out_ != nullptr) {
    const std::uint64_t pos = out_->TWriteBuffer::Seek(offset, origin);
    if (pos > std::numeric_limits<std::uint32_t>::max()) {
      throw Exception("Stream position beyond 4 GiB: " + std::to_string(pos));
    }
    return static_cast<std::uint32_t>(pos);
  }
  if (windowed_) {
    // Asking for the position is answered from readPos_ without going to the stream; ReadPlain
    // does it for every read that is deciphered.
    if (origin == 1 && offset == 0) {
      if (readPos_ > std::numeric_limits<std::uint32_t>::max())
        throw Exception("Stream position beyond 4 GiB: " + std::to_string(readPos_));
      return static_cast<std::uint32_t>(readPos_);
    }
    // An offset from the current position is meant from readPos_, so the stream is brought there
    // first. The view needs no reset, since RawRead checks the position against its bounds.
    if (origin == 1) bytes_->Seek(static_cast<std::int64_t>(readPos_), 0);
  }
  const std::uint64_t pos = bytes_->Seek(offset, origin);
  if (windowed_) readPos_ = pos;
  if (pos > std::numeric_limits<std::uint32_t>::max()) {
    throw Exception("Stream position beyond 4 GiB: " + std::to_string(pos));
  }
  return static_cast<std::uint32_t>(pos);
}

void TXLSStream::SetDecryptor(std::unique_ptr<TRecordDecryptor> decryptor) {
  decryptor_ = std::move(decryptor);
}

namespace {

// Deciphers by absolute stream position, so records may be skipped or read again in any order. The
// cipher is held by value and does not depend on the one the password was checked with.
class TRC4Decryptor : public TRecordDecryptor {
 public:
  explicit TRC4Decryptor(const TWorkbookCipher& cipher) : cipher_(cipher) {}
  void Decrypt(std::uint32_t position, std::span<std::uint8_t> data) override {
    cipher_.Apply(position, data);
  }
  // The cipher follows the position itself, seeks included.
  void SkipKeystream(std::uint32_t, std::uint32_t) override {}

 private:
  TWorkbookCipher cipher_;
};

}  // namespace

// Tries a password without touching the stream's decryptor.
bool TXLSStream::CheckPassword(std::span<const std::uint8_t> filePass,
                               const std::u16string& password) {
  TWorkbookCipher cipher;
  return cipher.CheckPassword(filePass, password);
}

// A wrong password returns false and leaves the present decryptor in place. After success, data
// read from here on is deciphered; what was read before stays as it was.
bool TXLSStream::SetReadPassword(std::span<const std::uint8_t> filePass,
                                 const std::u16string& password) {
  TWorkbookCipher cipher;
  if (!cipher.CheckPassword(filePass, password)) return false;
  SetDecryptor(std::make_unique<TRC4Decryptor>(cipher));
  return true;
}

// Enciphers the finished book in place, so it has to run after the last record is written and
// before Close. FILEPASS must be the second record; it and the record before it stay in clear.
// Running it twice would undo the work, as the cipher applies the same way in both directions.
void TXLSStream::PrepareWriteKey(const std::u16string& password) {
  if (bytes_ == nullptr) throw Exception("[int] Record stream is not open");
  const std::uint64_t size = bytes_->Size();
  // True when the record at `pos` lies whole within the stream. It leaves the stream at the start
  // of the record's data, which the FILEPASS read below relies on.
  auto header = [&](std::uint64_t pos, std::uint16_t& id, std::uint16_t& length) {
    std::uint8_t b[4] = {};
    bytes_->Seek(static_cast<std::int64_t>(pos), 0);
    if (pos + 4 > size || bytes_->Read(b, 4) != 4) return false;
    id = Le16(b);
    length = Le16(b + 2);
    return pos + 4 + length <= size;
  };
  std::uint16_t id = 0;
  std::uint16_t length = 0;
  std::uint64_t pos = 0;
  if (!header(pos, id, length)) throw Exception("Record FILEPASS missing");
  pos += 4 + length;
  if (!header(pos, id, length) || id != ::xls::Id(RecordId::FilePass) || length != kFilePassSize) {
    throw Exception("Record FILEPASS missing");
  }
  std::uint8_t filePass[kFilePassSize];
  bytes_->Read(filePass, kFilePassSize);
  TWorkbookCipher cipher;
  // The key is made from the password and the 16-byte salt behind the first three 16-bit fields.
  cipher.DeriveKey(std::span<const std::uint8_t, 16>(filePass + 6, 16), password);
  pos += 4 + length;
  std::vector<std::uint8_t> data;
  while (header(pos, id, length)) {
    const std::uint64_t dataPos = pos + 4;
    // The same leading bytes stay in clear as ReadPlain leaves alone when reading. A record no
    // longer than that is passed over.
    const std::size_t clear = std::min<std::size_t>(ClearDataBytes(id), length);
    if (clear < length) {
      data.resize(length - clear);
      bytes_->Seek(static_cast<std::int64_t>(dataPos + clear), 0);
      bytes_->Read(data.data(), data.size());
      // The position is the data's offset in the stream, the one the reader hands to Decrypt;
      // headers take up positions too although they are not enciphered.
      cipher.Apply(dataPos + clear, data);
      bytes_->Seek(static_cast<std::int64_t>(dataPos + clear), 0);
      bytes_->Write(data.data(), data.size());
    }
    pos = dataPos + length;
  }
  // The loop ends both at the end of the stream and at a record cut short; just the former leaves
  // pos equal to the size.
  if (pos != size) throw Exception("[int] Book stream ends inside a record");
  // Back to the end, where writing would go on.
  bytes_->Seek(0, 2);
}

// ---------------------------------------------------------------------------
// TContinuedRecord, TContinuedReader

TContinuedRecord TContinuedRecord::Read(TXLSStream& stream, const TRecordHeader& first) {
  // The first header must have just been read. Data is joined without the CONTINUE headers, and
  // boundaries_ keeps where each continuation starts: pieces of 8224, 8224 and 100 bytes give 8224
  // and 16448.
  TContinuedRecord rec;
  rec.id_ = first.Id;
  rec.data_.resize(first.Length);
  stream.ReadData(first, rec.data_.data(), first.Length);
  while (stream.PeekRecId() == ::xls::Id(RecordId::Continue)) {
    if (rec.boundaries_.size() == 1) {
      // A record continued more than once is mostly a large string table:
      // room for the rest of the stream up front keeps the data from moving
      // (and being faulted in again) as it grows; pages never written are
      // never mapped.
      constexpr std::uint64_t kMaxReserve = 64u << 20;
      const std::uint64_t room = std::min<std::uint64_t>(stream.BytesLeft(), kMaxReserve);
      try {
        rec.data_.reserve(rec.data_.size() + static_cast<std::size_t>(room));
      } catch (const std::bad_alloc&) {
        // Growing as it goes still works.
      }
    }
    TRecordHeader h;
    stream.ReadHeader(h);
    // Noted before the resize: it is both where this piece's data goes and its boundary.
    const std::size_t at = rec.data_.size();
    rec.data_.resize(at + h.Length);
    stream.ReadData(h, rec.data_.data() + at, h.Length);
    rec.boundaries_.push_back(at);
  }
  return rec;
}

TContinuedRecord TContinuedRecord::FromPieces(
    std::uint16_t id, const std::vector<std::vector<std::uint8_t>>& pieces) {
  TContinuedRecord rec;
  rec.id_ = id;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The first piece has no boundary, so the list has one entry fewer than there are pieces.
    if (i > 0) rec.boundaries_.push_back(rec.data_.size());
    rec.data_.insert(rec.data_.end(), pieces[i].begin(), pieces[i].end());
  }
  return rec;
}

void TContinuedReader::Fail(std::size_t wanted) const {
  throw Exception("Record " + Hex(rec_.Id(), 4) + ": " + std::to_string(wanted) +
                  " bytes wanted at data offset " + std::to_string(pos_) + " of " +
                  std::to_string(rec_.Data().size()));
}

void TContinuedReader::Need(std::size_t count) const {
  // Compared by subtraction because pos_ + count could overflow with a damaged count. It relies on
  // pos_ not exceeding the data size, which holds as long as every step forward is checked first.
  if (count > rec_.Data().size() - pos_) Fail(count);
}

std::uint8_t TContinuedReader::U8() {
  Need(1);
  return rec_.Data()[pos_++];
}

// Piece boundaries are ignored here, so a number split between two pieces is read whole.
std::uint16_t TContinuedReader::U16() {
  Need(2);
  const auto* p = rec_.Data().data() + pos_;
  pos_ += 2;
  return Le16(p);
}

std::uint32_t TContinuedReader::U32() {
  // The low word is read in a statement of its own: within one expression the order of the two U16
  // calls would be open.
  const std::uint32_t low = U16();
  return low | (static_cast<std::uint32_t>(U16()) << 16);
}

void TContinuedReader::Bytes(void* out, std::size_t count) {
  Need(count);
  if (count > 0) std::memcpy(out, rec_.Data().data() + pos_, count);
  pos_ += count;
}

void TContinuedReader::Skip(std::size_t count) {
  Need(count);
  pos_ += count;
}

std::size_t TContinuedReader::LeftInPiece() const {
  const auto& b = rec_.Boundaries();
  // lower_bound makes a position on a boundary count as the end of the old piece. With 25 bytes
  // and a boundary at 10, position 10 gives 0, which tells Chars to expect an option byte, and
  // position 11 gives 14.
  const auto it = std::lower_bound(b.begin(), b.end(), pos_);
  const std::size_t end = it == b.end() ? rec_.Data().size() : *it;
  return end - pos_;
}

// Reads characters whose form may change at a piece boundary: a text can begin as single bytes and
// go on as UTF-16. `option` is the string's first option byte, already read by the caller.
std::u16string TContinuedReader::Chars(std::size_t count, std::uint8_t option) {
  std::u16string text;
  // A character takes at least one byte, so a damaged count fails here, before memory is reserved
  // for it.
  if (count > Remaining()) Fail(count);
  text.reserve(count);
  bool wide = (option & 0x01) != 0;
  while (text.size() < count) {
    std::size_t left = LeftInPiece();
    if (left == 0) {
      if (Remaining() == 0) Fail(wide ? 2 * (count - text.size()) : count - text.size());
      // Characters go on in the next piece behind an option byte of their own.
      const std::uint8_t next = U8();
      // Bit 0 is the sole bit allowed in a continuation's option byte; another one set means that
      // the place is wrong or the data damaged.
      if (next & 0xFE) {
        throw Exception("Record " + Hex(rec_.Id(), 4) + ": bad option byte " + Hex(next, 2) +
                        " at data offset " + std::to_string(pos_ - 1));
      }
      wide = (next & 0x01) != 0;
      continue;
    }
    const std::size_t want = count - text.size();
    const std::uint8_t* p = rec_.Data().data() + pos_;
    if (wide) {
      // A UTF-16 character may not straddle two pieces, since the option byte would lie between
      // its halves.
      if (left < 2) {
        throw Exception("Record " + Hex(rec_.Id(), 4) + ": UTF-16 character split at data offset " +
                        std::to_string(pos_));
      }
      const std::size_t n = std::min(want, left / 2);
      for (std::size_t i = 0; i < n; ++i) {
        text.push_back(static_cast<char16_t>(Le16(p + 2 * i)));
      }
      pos_ += 2 * n;
    } else {
      const std::size_t n = std::min(want, left);
      for (std::size_t i = 0; i < n; ++i) text.push_back(static_cast<char16_t>(p[i]));
      pos_ += n;
    }
  }
  return text;
}

// For text that runs on over a boundary without a new option byte, unlike in Chars. The form given
// by `option` holds for all of it.
std::u16string TContinuedReader::JoinedChars(std::size_t count, std::uint8_t option) {
  const bool wide = (option & 0x01) != 0;
  // Dividing what is left, rather than doubling the count, keeps the test from overflowing.
  if (count > Remaining() / (wide ? 2 : 1)) Fail(wide ? 2 * count : count);
  const std::uint8_t* p = rec_.Data().data() + pos_;
  std::u16string text(count, u'\0');
  for (std::size_t i = 0; i < count; ++i)
    text[i] = wide ? static_cast<char16_t>(Le16(p + 2 * i)) : static_cast<char16_t>(p[i]);
  pos_ += wide ? 2 * count : count;
  return text;
}

// ---------------------------------------------------------------------------
// TContinueWriter

TContinueWriter::TContinueWriter(std::uint16_t id, std::size_t limit) : id_(id), limit_(limit) {
  // The limit must fit the 16-bit length field, and with 0 no piece would ever have room.
  if (limit_ == 0 || limit_ > 0xFFFF) {
    throw Exception("[int] Bad record piece limit " + std::to_string(limit_));
  }
  // There is a piece from the start, so the other methods may use pieces_.back() without a test.
  NewPiece();
}

void TContinueWriter::NewPiece() {
  // closed_ sums the finished pieces with their 4-byte headers, so that offsets count as they will
  // in the stream.
  if (!pieces_.empty()) closed_ += 4 + pieces_.back().size();
  pieces_.emplace_back().reserve(limit_);
}

// Cuts wherever the piece is full and adds no option byte; text goes through Chars instead. U16
// and U32 come here too, so their bytes may be divided between pieces.
void TContinueWriter::Bytes(const void* data, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (count > 0) {
    if (Room() == 0) NewPiece();
    const std::size_t n = std::min(count, Room());
    pieces_.back().insert(pieces_.back().end(), p, p + n);
    p += n;
    count -= n;
  }
}

void TContinueWriter::U8(std::uint8_t v) {
  if (Room() == 0) NewPiece();
  pieces_.back().push_back(v);
}

void TContinueWriter::U16(std::uint16_t v) {
  std::uint8_t b[2];
  PutLe16(b, v);
  Bytes(b, 2);
}

void TContinueWriter::U32(std::uint32_t v) {
  std::uint8_t b[4];
  PutLe32(b, v);
  Bytes(b, 4);
}

// Call it before fields that have to stay in one piece. It starts a new piece when the room is
// short, leaving the old one below the limit; a count above the limit is split all the same.
void TContinueWriter::KeepTogether(std::size_t count) {
  if (Room() < count) NewPiece();
}

// The caller writes the count and the first option byte; this adds one at the start of each
// further piece. Narrow text loses its high bytes, so it must consist of code units up to 0xFF.
void TContinueWriter::Chars(std::u16string_view text, bool wide) {
  const std::size_t per = wide ? 2 : 1;
  std::size_t i = 0;
  while (i < text.size()) {
    // Wide text may leave one byte of a piece unused: with 5 bytes of room two characters go in,
    // and the third starts the next piece behind its option byte.
    if (Room() < per) {
      NewPiece();
      pieces_.back().push_back(wide ? 1 : 0);
      continue;
    }
    const std::size_t fit = std::min(text.size() - i, Room() / per);
    // Wide text may stop short of what fits, so that a surrogate pair is not cut apart.
    const std::size_t n = wide ? UnitsBeforeCut(text, i, fit) : fit;
    auto& piece = pieces_.back();
    const std::size_t at = piece.size();
    piece.resize(at + n * per);
    std::uint8_t* out = piece.data() + at;
    for (std::size_t k = 0; k < n; ++k) {
      const char16_t c = text[i + k];
      *out++ = static_cast<std::uint8_t>(c);
      if (wide) *out++ = static_cast<std::uint8_t>(c >> 8);
    }
    i += n;
    // A pair kept whole starts the next piece.
    if (n < fit) {
      // Only wide text gets here, since narrow text takes all that fits; hence the fixed option
      // byte 1.
      NewPiece();
      pieces_.back().push_back(1);
    }
  }
}

std::size_t TContinueWriter::Offset() const { return closed_ + OffsetInPiece(); }

// All lengths are known by now, so the headers are final and need no patching. No split should be
// active on the stream, or Write would cut the pieces again.
void TContinueWriter::WriteTo(TXLSStream& stream) const {
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const auto& piece = pieces_[i];
    stream.WriteHeader(i == 0 ? id_ : ::xls::Id(RecordId::Continue),
                       static_cast<std::uint16_t>(piece.size()));
    if (!piece.empty()) stream.Write(piece.data(), static_cast<std::uint32_t>(piece.size()));
  }
}

std::vector<std::uint8_t> TContinueWriter::Serialize() const {
  std::vector<std::uint8_t> out;
  // The exact size: closed_ covers the finished pieces with their headers, and the last one is
  // added here.
  out.reserve(closed_ + 4 + pieces_.back().size());
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const auto& piece = pieces_[i];
    const std::uint16_t id = i == 0 ? id_ : ::xls::Id(RecordId::Continue);
    const auto len = static_cast<std::uint16_t>(piece.size());
    AppendLe16(out, id);
    AppendLe16(out, len);
    out.insert(out.end(), piece.begin(), piece.end());
  }
  return out;
}

}  // namespace xls
