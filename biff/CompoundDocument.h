// Compound documents (the structured-storage container of BIFF5/BIFF8 workbooks).
//
// A document is held whole in memory: opening parses the container into a tree of
// storages and streams with their bytes; creating starts an empty tree, and
// Commit() serialises it (version 3, 512-byte sectors) to the file or to the
// memory buffer. Reading accepts versions 3 and 4.
//
// Ownership and lifetime: the document owns its tree. Storage and stream handles
// share ownership of the entries they refer to, so a handle stays valid (and
// safe) after its document is gone; changes made through such a handle are then
// simply lost. Handles are cheap and not copyable.
//
// Output is deterministic: no time stamps, class ids only where set, element
// order from the names alone; the same tree always gives the same bytes.
//
// Errors: every failure throws OleError (derived from xls::Exception) with a code.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/Exception.h"
#include "workbook/PageBacker.h"

namespace xls {

// Result codes of failing compound-document calls (the structured-storage values).
enum class OleErrorCode : std::uint32_t {
  InvalidFunction = 0x80030001,
  FileNotFound = 0x80030002,
  PathNotFound = 0x80030003,
  AccessDenied = 0x80030005,
  InsufficientMemory = 0x80030008,
  InvalidPointer = 0x80030009,
  WriteFault = 0x8003001D,
  ReadFault = 0x8003001E,
  FileAlreadyExists = 0x80030050,
  InvalidParameter = 0x80030057,
  MediumFull = 0x80030070,
  InvalidName = 0x800300FC,
  InvalidHeader = 0x800300FB,
  DocfileCorrupt = 0x80030109,
};

class OleError : public Exception {
 public:
  OleError(OleErrorCode code, const std::string& text);
  OleErrorCode Code() const { return code_; }

 private:
  OleErrorCode code_;
};

// Element types as stored in directory entries.
enum class ElementType : std::uint8_t { etStorage = 1, etStream = 2 };

struct ElementInfo {
  std::u16string Name;
  ElementType Type;
  std::uint64_t Size;  // bytes of a stream; 0 for a storage
};

using ClassId = std::array<std::uint8_t, 16>;

enum class SeekOrigin : std::uint8_t { soBeginning = 0, soCurrent = 1, soEnd = 2 };

namespace cfb_detail {
struct Entry;
struct DocState;
struct SectorChain;
}  // namespace cfb_detail

// A stream of a compound document: readable, seekable and, unless its document
// was opened read-only, writable (writes past the end grow it; writes inside
// overwrite). Seeking past the end is allowed; a later write fills the gap with
// zeros.
class CompoundStream {
 public:
  CompoundStream(std::shared_ptr<cfb_detail::DocState> doc,
                 std::shared_ptr<cfb_detail::Entry> entry);
  ~CompoundStream();
  CompoundStream(const CompoundStream&) = delete;
  CompoundStream& operator=(const CompoundStream&) = delete;

  // Returns the bytes read (fewer than count at the end, 0 past it).
  std::size_t Read(void* buffer, std::size_t count);
  // Returns count; throws AccessDenied on a read-only document.
  std::size_t Write(const void* buffer, std::size_t count);
  // Returns the new position; a position before the start throws InvalidFunction.
  std::uint64_t Seek(std::int64_t offset, SeekOrigin origin);
  std::uint64_t Position() const { return pos_; }
  std::uint64_t Size() const;
  void SetSize(std::uint64_t size);
  // Replaces the stream's bytes with `size` bytes in blocks of chunkSize (the
  // last one may be partly used) without copying them; the position goes to
  // the end. A large stream is written out from the blocks, never joined
  // unless it is read or changed afterwards. Throws AccessDenied on a
  // read-only document, MediumFull beyond 4 GB.
  void AssignChunks(std::vector<std::unique_ptr<std::uint8_t[]>>&& chunks, std::size_t chunkSize,
                    std::uint64_t size);
  // The same with blocks that `owner` keeps alive; the stream holds the owner
  // until its bytes are joined or the document is gone.
  void AssignChunks(std::vector<const std::uint8_t*>&& chunks, std::shared_ptr<const void> owner,
                    std::size_t chunkSize, std::uint64_t size);
  std::u16string Name() const;
  // The bytes from the position on, at least `want` of them (fewer only at
  // the end; empty there); the position does not move. Valid until the next
  // Read or View of this handle.
  std::span<const std::uint8_t> View(std::size_t want);

 private:
  void FillWindow(std::size_t want);

  std::shared_ptr<cfb_detail::DocState> doc_;
  std::shared_ptr<cfb_detail::Entry> entry_;
  std::uint64_t pos_ = 0;
  // Bytes of a stream still in its file, from windowPos_ on: windowSize_ of
  // them in a buffer of windowRoom_ (never zero-filled: the file fills it),
  // from the heap or, for a large stream, from the cell pool's regions.
  struct WindowFree {
    WindowFree() noexcept : pooled(false) {}
    explicit WindowFree(bool fromPool) noexcept : pooled(fromPool) {}
    void operator()(std::uint8_t* p) const noexcept;
    bool pooled;
  };
  std::unique_ptr<std::uint8_t[], WindowFree> window_;
  std::size_t windowOffset_ = 0;  // where in window_ the window's bytes start
  std::size_t windowSize_ = 0;
  std::size_t windowRoom_ = 0;
  std::uint64_t windowPos_ = 0;
  // A large stream read in order: the bytes after the window are read into
  // a second buffer on the backer meanwhile (aheadSize_ of them from
  // aheadPos_ on, at kAheadOffset in ahead_), and the next window is made
  // of the old one's unread tail and those.
  void StartAhead();
  bool TakeAhead(std::size_t want);
  std::unique_ptr<std::uint8_t[], WindowFree> ahead_;
  std::shared_ptr<const cfb_detail::SectorChain> aheadChain_;
  std::uint64_t aheadPos_ = 0;
  std::size_t aheadSize_ = 0;
  TBackerTask aheadTask_;
};

enum class TNameCheck : std::uint8_t { ncNew, ncAsRead };

// A storage (the root or a sub-storage). Elements are enumerated and kept in the
// container's directory order: shorter names first, then by upper-cased UTF-16.
// Name lookup ignores case the same way.
class CompoundStorage {
 public:
  CompoundStorage(std::shared_ptr<cfb_detail::DocState> doc,
                  std::shared_ptr<cfb_detail::Entry> entry);
  ~CompoundStorage();
  CompoundStorage(const CompoundStorage&) = delete;
  CompoundStorage& operator=(const CompoundStorage&) = delete;

  std::vector<ElementInfo> EnumElements() const;
  bool Exists(std::u16string_view name) const;

  // Throws FileNotFound when there is no stream (storage) of that name.
  std::unique_ptr<CompoundStream> OpenStream(std::u16string_view name);
  std::unique_ptr<CompoundStorage> OpenStorage(std::u16string_view name);
  // Creates an empty element, replacing any element of that name. Names are 1 to
  // 31 UTF-16 units without '/', '\\', ':' or '!' (InvalidName otherwise); a
  // name that comes from a document read (ncAsRead), which other writers may
  // have given any character, need only fit the directory: 1 to 31 units, no
  // NUL. Throws AccessDenied on a read-only document.
  std::unique_ptr<CompoundStream> CreateStream(std::u16string_view name,
                                               TNameCheck check = TNameCheck::ncNew);
  std::unique_ptr<CompoundStorage> CreateStorage(std::u16string_view name,
                                                 TNameCheck check = TNameCheck::ncNew);

  // Deep copy of every element (streams, nested storages with their class ids and
  // state bits) into target, replacing target's elements of the same names.
  // Target's own class id and state bits become this storage's.
  void CopyTo(CompoundStorage& target) const;

  std::u16string Name() const;
  ClassId Clsid() const;
  void SetClsid(const ClassId& clsid);
  std::uint32_t StateBits() const;
  void SetStateBits(std::uint32_t bits);

 private:
  std::shared_ptr<cfb_detail::DocState> doc_;
  std::shared_ptr<cfb_detail::Entry> entry_;
};

// A serialised document in pieces to be written one after the other: the
// head (header, allocation tables, directory, mini stream), then the large
// streams' bytes where the document holds them, each followed by the zeros
// that fill its last sector. The tail refers into the document: it stays
// valid while the document lives and its streams are not changed.
struct SerialPieces {
  std::vector<std::uint8_t> head;
  std::vector<std::span<const std::uint8_t>> tail;
  std::uint64_t Size() const {
    std::uint64_t n = head.size();
    for (const auto& piece : tail) n += piece.size();
    return n;
  }
};

class CompoundDocument {
 public:
  ~CompoundDocument();
  CompoundDocument(const CompoundDocument&) = delete;
  CompoundDocument& operator=(const CompoundDocument&) = delete;

  // True when the file exists and begins with the compound-document signature.
  // Never throws.
  static bool IsCompoundFile(const std::filesystem::path& path);
  static bool IsCompoundData(std::span<const std::uint8_t> data);

  // Read-only documents. Throw FileNotFound/AccessDenied for the file,
  // InvalidHeader for a bad header, DocfileCorrupt for a damaged container:
  // chains that loop, cross or leave the file, ids out of range, directory
  // cycles, sizes beyond the file, storages nested deeper than 256 levels.
  // OpenBytes copies every stream. OpenFile checks the whole container at
  // once but keeps the file open and reads streams of 4096 bytes or more from
  // it as they are read (ReadFault when the file has shrunk meanwhile).
  static std::unique_ptr<CompoundDocument> OpenFile(const std::filesystem::path& path);
  static std::unique_ptr<CompoundDocument> OpenBytes(std::span<const std::uint8_t> data);
  // As OpenFile over bytes in memory: large streams are read from `data`,
  // which the document shares and must not change, rather than copied.
  static std::unique_ptr<CompoundDocument> OpenShared(
      std::shared_ptr<const std::vector<std::uint8_t>> data);

  // New empty documents. A file document is written (replacing the file, via a
  // temporary file and a rename) by Commit(); one destroyed with changes not yet
  // committed commits itself, silently dropping a failure, so callers that must
  // see write errors call Commit(). A memory document serialises into Bytes().
  static std::unique_ptr<CompoundDocument> CreateFile(const std::filesystem::path& path);
  static std::unique_ptr<CompoundDocument> CreateInMemory();

  CompoundStorage& Root() { return *root_; }
  bool ReadOnly() const;

  // Serialises the tree. A file document writes its file; a memory document
  // replaces Bytes(). May be called again after more changes. Throws
  // AccessDenied on a read-only document, WriteFault when the file cannot be
  // written.
  void Commit();
  // The bytes of a memory document as of the last Commit() (empty before).
  const std::vector<std::uint8_t>& Bytes() const;
  // The serialised form of the current tree; works on every document.
  std::vector<std::uint8_t> Serialize() const;
  // The same bytes without joining them: large streams are not copied.
  SerialPieces SerializePieces() const;

 private:
  CompoundDocument();
  std::shared_ptr<cfb_detail::DocState> state_;
  std::unique_ptr<CompoundStorage> root_;
};

}  // namespace xls
