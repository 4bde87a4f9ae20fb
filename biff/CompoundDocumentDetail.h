// Internals of the compound-document layer shared by its tree (CompoundDocument.cpp)
// and its container reader and writer (CompoundFormat.cpp). Not for other users.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "biff/CompoundDocument.h"

namespace xls::cfb_detail {

inline constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// Directory sizes are 64-bit, but a version 3 container addresses at most
// 2^32 sectors; streams are held in memory, so 4 GB is the practical ceiling.
inline constexpr std::uint64_t kMaxStreamSize = std::numeric_limits<std::uint32_t>::max();

// A compound-document file open for reading, or shared bytes that stand
// for one; closed (released) with its last user.
struct FileSource {
  int fd = -1;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // instead of fd
  std::uint64_t size = 0;                                  // as found at open
  std::string path;
  FileSource() = default;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;
  ~FileSource();
  // Bytes past the size found at open read as zeros. A file that has shrunk
  // or cannot be read throws ReadFault.
  void ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const;
};

// The bytes of a stream left in its file: the sector chain, checked when the
// document was opened, read on demand.
struct SectorChain {
  // From stream sector `index` on (to the next run's), the file's sectors
  // from `first` on, one after the other: a chain written in one piece is
  // one run.
  struct Run {
    std::uint32_t index;
    std::uint32_t first;
  };
  std::shared_ptr<const FileSource> file;
  std::vector<Run> runs;  // by index, the first at 0; never empty
  std::size_t sectorSize = 512;
  std::uint64_t size = 0;
  // Copies count bytes from stream offset pos; pos + count must be within size.
  void Read(std::uint64_t pos, std::uint8_t* out, std::size_t count) const;
};

// A large stream's bytes handed over in fixed-size blocks, written out from
// there without joining them (the book stream of a big workbook).
struct ChunkedBytes {
  std::vector<const std::uint8_t*> chunks;
  std::shared_ptr<const void> owner;  // keeps the chunks alive
  std::size_t chunkSize = 0;
  std::uint64_t size = 0;
  // The chunks' bytes in order: size bytes in all.
  std::vector<std::span<const std::uint8_t>> Spans() const;
};

// One directory element with its children kept in directory order.
struct Entry {
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  std::u16string name;
  ElementType type = ElementType::etStorage;
  ClassId clsid{};
  std::uint32_t stateBits = 0;
  std::vector<std::uint8_t> data;  // streams only, unless lazy
  // A large stream of a document opened from a file: its bytes stay in the
  // file (data is empty) until Load().
  std::shared_ptr<const SectorChain> lazy;
  // Instead of data: bytes in blocks, joined by Load() when the stream is
  // read or changed, written out as they are.
  std::shared_ptr<const ChunkedBytes> chunked;
  std::vector<std::shared_ptr<Entry>> children;  // storages only, sorted

  std::size_t Find(std::u16string_view childName) const;
  void Insert(std::shared_ptr<Entry> child);  // replaces an element of the same name
  std::shared_ptr<Entry> DeepCopy() const;    // copies hold their bytes
  std::uint64_t Size() const { return lazy ? lazy->size : chunked ? chunked->size : data.size(); }
  // Brings a lazy or chunked stream's bytes into data.
  void Load();
};

struct DocState {
  std::shared_ptr<Entry> root;
  bool readOnly = false;
  bool onFile = false;
  bool dirty = false;
  std::filesystem::path path;
  std::vector<std::uint8_t> bytes;
};

// Directory order: length first, then upper-cased UTF-16 units.
int CompareNames(std::u16string_view a, std::u16string_view b);
char16_t UpperUnit(char16_t c);
std::string NameForMessage(std::u16string_view name);
void CheckWritable(const DocState& doc);
void CheckName(std::u16string_view name, TNameCheck check);

std::shared_ptr<Entry> NewRoot();
// Throws OleError InvalidHeader / DocfileCorrupt.
std::shared_ptr<Entry> Parse(std::span<const std::uint8_t> data);
// The same checks on an open file; streams of regular sectors stay in the file.
std::shared_ptr<Entry> Parse(std::shared_ptr<const FileSource> file);
// Loads every lazy stream of the tree.
void LoadAll(Entry& root);
std::vector<std::uint8_t> Serialize(const Entry& root);
SerialPieces SerializePieces(const Entry& root);

}  // namespace xls::cfb_detail
