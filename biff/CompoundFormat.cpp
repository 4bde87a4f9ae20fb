// Reading and writing the container: header, allocation tables (FAT, DIFAT,
// mini FAT), the mini stream and the directory with its per-storage trees.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>

#include "biff/ByteReader.h"
#include "biff/CompoundDocumentDetail.h"
#include "biff/LittleEndian.h"

namespace xls::cfb_detail {

namespace {

// Ids from here up are markers, not sectors. Both directions keep real sector ids below this
// value, so a chain link can be told from a marker by its number alone.
constexpr std::uint32_t kMaxRegSect = 0xFFFFFFFA;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
// Same bits as kFreeSect but a different meaning: this one marks an absent link between directory
// entries, the other an unassigned sector.
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;

constexpr std::size_t kHeaderSize = 512;
// FAT sector ids that fit in the header itself. They start at byte 76, and 76 + 109 * 4 = 512
// fills the header exactly. Any further ids go to DIFAT sectors.
constexpr std::size_t kHeaderDifat = 109;
constexpr std::size_t kDirEntrySize = 128;
constexpr std::size_t kMiniSectorSize = 64;
// Streams shorter than this live in the mini stream, the others in regular sectors. A stream of
// exactly 4096 bytes is therefore a regular one, and reader and writer must agree on that.
constexpr std::uint32_t kMiniCutoff = 4096;

// Limit on storages nested below the root: BuildTree accepts level 256 and rejects level 257.
constexpr std::size_t kMaxDepth = 256;

constexpr std::uint8_t kTypeUnused = 0;
constexpr std::uint8_t kTypeStorage = 1;
constexpr std::uint8_t kTypeStream = 2;
constexpr std::uint8_t kTypeRoot = 5;
constexpr std::uint8_t kRed = 0;
constexpr std::uint8_t kBlack = 1;

[[noreturn]] void Corrupt(const std::string& what) {
  throw OleError(OleErrorCode::DocfileCorrupt, "Compound document is damaged: " + what);
}

[[noreturn]] void BadHeader(const std::string& what) {
  throw OleError(OleErrorCode::InvalidHeader, "Invalid compound document header: " + what);
}

// Assembles the bytes one by one, so neither host byte order nor alignment matters. There is no
// bounds check: the caller must have at + 3 inside the span.
std::uint32_t Get32(std::span<const std::uint8_t> s, std::size_t at) {
  return static_cast<std::uint32_t>(s[at]) | (static_cast<std::uint32_t>(s[at + 1]) << 8) |
         (static_cast<std::uint32_t>(s[at + 2]) << 16) |
         (static_cast<std::uint32_t>(s[at + 3]) << 24);
}

// ------------------------------------------------------------------ reading

struct DirRecord {
  std::uint8_t type = 0;
  std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  ClassId clsid{};
  std::uint32_t stateBits = 0;
  std::uint32_t start = 0;
  std::uint64_t size = 0;
  // Counts bytes, not characters, and includes the terminator: "Root Entry" has 10 units, so the
  // length is (10 + 1) * 2 = 22. It is stored unchecked and judged only when Name is called.
  std::uint16_t nameLen = 0;
  std::uint8_t rawName[64] = {};

  // Throws for a name length that is odd or beyond the 64-byte field.
  std::u16string Name(std::size_t id) const {
    if (nameLen > 64 || nameLen % 2 != 0)
      Corrupt("directory entry " + std::to_string(id) + " name length " + std::to_string(nameLen));
    std::u16string out;
    for (std::size_t k = 0; k < nameLen / 2u; ++k) {
      const char16_t c = static_cast<char16_t>(rawName[2 * k] | (rawName[2 * k + 1] << 8));
      if (c == 0) break;
      out.push_back(c);
    }
    // 32 units fill the field and leave no room for the terminating NUL.
    if (out.size() > 31)
      Corrupt("directory entry " + std::to_string(id) + " name is not terminated");
    return out;
  }
};

// Reads a container from bytes in memory or from an open file. From a file,
// streams of regular sectors are checked like the rest but left there.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> file) : file_(file), fileSize_(file.size()) {}
  explicit Reader(std::shared_ptr<const FileSource> source)
      : source_(std::move(source)), fileSize_(source_->size) {}

  // The order is fixed. The header gives the sector size and the starting points, the FAT is
  // needed to follow any chain, the directory is itself such a chain, and the tree needs the
  // directory entries to find its streams.
  std::shared_ptr<Entry> Run() {
    ReadHeader();
    ReadFat();
    ReadDirectory();
    return BuildTree();
  }

 private:
  void ReadHeader() {
    // The copy below takes 512 bytes unconditionally, so a shorter file has to be refused first.
    if (fileSize_ < kHeaderSize) BadHeader("file of " + std::to_string(fileSize_) + " bytes");
    std::uint8_t head[kHeaderSize];
    if (source_) {
      source_->ReadAt(0, head, kHeaderSize);
    } else {
      std::memcpy(head, file_.data(), kHeaderSize);
    }
    ByteReader r(std::span<const std::uint8_t>(head, kHeaderSize));
    if (std::memcmp(r.Bytes(8).data(), kSignature, 8) != 0) BadHeader("no signature");
    r.Skip(16);  // class id
    r.U16();     // minor version
    const std::uint16_t major = r.U16();
    if (major != 3 && major != 4) BadHeader("version " + std::to_string(major));
    version_ = major;
    if (r.U16() != 0xFFFE) BadHeader("byte order mark");
    const std::uint16_t shift = r.U16();
    if (shift != 9 && shift != 12) BadHeader("sector shift " + std::to_string(shift));
    // Shift 9 gives 512-byte sectors and shift 12 gives 4096. Every later offset and per-sector
    // count is derived from this value.
    sectorSize_ = std::size_t{1} << shift;
    const std::uint16_t miniShift = r.U16();
    if (miniShift != 6) BadHeader("mini sector shift " + std::to_string(miniShift));
    r.Skip(6);
    r.U32();  // directory sector count (version 4 only; the chain is what counts)
    numFat_ = r.U32();
    firstDir_ = r.U32();
    r.U32();  // transaction signature
    const std::uint32_t cutoff = r.U32();
    if (cutoff != kMiniCutoff) BadHeader("mini stream cutoff " + std::to_string(cutoff));
    firstMiniFat_ = r.U32();
    numMiniFat_ = r.U32();
    firstDifat_ = r.U32();
    numDifat_ = r.U32();
    for (std::size_t i = 0; i < kHeaderDifat; ++i) headerDifat_[i] = r.U32();

    // Sector 0 starts one whole sector into the file, after the space of the header. A file no
    // longer than that has nothing to hold a directory.
    if (fileSize_ <= sectorSize_) Corrupt("no sectors");
    // A short last sector reads as if padded with zeros.
    const std::uint64_t body = fileSize_ - sectorSize_;
    // Rounds up so that a partial last sector counts. With 512-byte sectors a file of 2000 bytes
    // has a body of 1488: two full sectors and 464 bytes more, so three sectors.
    const std::uint64_t count = body / sectorSize_ + (body % sectorSize_ ? 1 : 0);
    if (count > kMaxRegSect) Corrupt("too many sectors");
    sectorCount_ = static_cast<std::uint32_t>(count);
    owner_.assign(sectorCount_, false);
  }

  // Copies sector id into out (sectorSize_ bytes, zero padded past the file's end).
  void CopySector(std::uint32_t id, std::uint8_t* out) const {
    // The + 1 steps over the header's sector, so id 0 begins at sectorSize_. The id must have
    // passed Claim: for one beyond the file, the subtraction from the file size below would wrap
    // around.
    const std::size_t begin = (static_cast<std::size_t>(id) + 1) * sectorSize_;
    if (source_) {
      source_->ReadAt(begin, out, sectorSize_);
      return;
    }
    const std::size_t have = std::min(sectorSize_, file_.size() - begin);
    std::memcpy(out, file_.data() + begin, have);
    if (have < sectorSize_) std::memset(out + have, 0, sectorSize_ - have);
  }

  // Copies `count` sectors from `id` on, as CopySector does each.
  void CopySectors(std::uint32_t id, std::size_t count, std::uint8_t* out) const {
    const std::size_t begin = (static_cast<std::size_t>(id) + 1) * sectorSize_;
    const std::size_t bytes = count * sectorSize_;
    if (source_) {
      source_->ReadAt(begin, out, bytes);
      return;
    }
    // A start beyond the end of the file gives zero bytes to copy and a buffer of zeros, not a
    // wrapped subtraction.
    const std::size_t have = begin < file_.size() ? std::min(bytes, file_.size() - begin) : 0;
    if (have > 0) std::memcpy(out, file_.data() + begin, have);
    if (have < bytes) std::memset(out + have, 0, bytes - have);
  }

  // Claims a sector for one structure; a sector used twice means a loop or a
  // cross-linked chain.
  void Claim(std::uint32_t id, const char* what) {
    // This range check also rejects the marker values, since sectorCount_ never exceeds
    // kMaxRegSect. Callers that accept an end marker must test for it before they claim.
    if (id >= sectorCount_)
      Corrupt(std::string(what) + " refers to sector " + std::to_string(id) + " of " +
              std::to_string(sectorCount_));
    if (owner_[id]) Corrupt(std::string(what) + " reuses sector " + std::to_string(id));
    owner_[id] = true;
  }

  // Collects the ids of the FAT's own sectors, first from the header and then from the DIFAT
  // chain, and loads those sectors into one flat table in which fat_[id] is the sector that
  // follows id.
  void ReadFat() {
    // Checked before the reserve below, so a damaged count cannot demand more memory than the file
    // could account for.
    if (numFat_ > sectorCount_) Corrupt("FAT of " + std::to_string(numFat_) + " sectors");
    if (numDifat_ > sectorCount_) Corrupt("DIFAT of " + std::to_string(numDifat_) + " sectors");
    std::vector<std::uint32_t> fatSectors;
    fatSectors.reserve(numFat_);
    for (std::size_t i = 0; i < kHeaderDifat && fatSectors.size() < numFat_; ++i) {
      // A free slot ends the header's list, whereas in a DIFAT sector it is merely skipped.
      if (headerDifat_[i] == kFreeSect) break;
      fatSectors.push_back(headerDifat_[i]);
    }
    std::uint32_t next = firstDifat_;
    std::vector<std::uint8_t> buf(sectorSize_);
    // The last slot of a DIFAT sector links to the next one. A 512-byte sector has 128 slots and
    // so lists 127 FAT sectors.
    const std::size_t perDifat = sectorSize_ / 4 - 1;
    while (fatSectors.size() < numFat_ && next != kEndOfChain && next != kFreeSect) {
      // Claiming also guarantees that the loop ends: a chain that circles back meets a claimed
      // sector and throws, even if its sectors list nothing but free slots.
      Claim(next, "DIFAT");
      CopySector(next, buf.data());
      for (std::size_t i = 0; i < perDifat && fatSectors.size() < numFat_; ++i) {
        const std::uint32_t id = Get32(buf, i * 4);
        if (id == kFreeSect) continue;
        fatSectors.push_back(id);
      }
      next = Get32(buf, perDifat * 4);
    }
    if (fatSectors.size() < numFat_)
      Corrupt("FAT lists " + std::to_string(fatSectors.size()) + " of " + std::to_string(numFat_) +
              " sectors");
    const std::size_t perSector = sectorSize_ / 4;
    fat_.resize(fatSectors.size() * perSector);
    // FAT sectors mostly lie one after another: a run of them is one read.
    for (std::size_t i = 0; i < fatSectors.size();) {
      // Finds the end of the run that starts at i. For FAT sectors 0, 1, 2, 7 the first pass reads
      // three sectors at once and the second reads sector 7 alone.
      std::size_t j = i + 1;
      while (j < fatSectors.size() && fatSectors[j] == fatSectors[j - 1] + 1) ++j;
      // The whole run is claimed before anything is read, so CopySectors gets only ids that exist.
      for (std::size_t k = i; k < j; ++k) Claim(fatSectors[k], "FAT");
      // The sectors are read straight into the table's memory as little-endian bytes. On such a
      // host they are already the right numbers; on others each one is converted in place.
      auto* out = reinterpret_cast<std::uint8_t*>(fat_.data() + i * perSector);
      CopySectors(fatSectors[i], j - i, out);
      if constexpr (std::endian::native != std::endian::little) {
        for (std::size_t k = i * perSector; k < j * perSector; ++k) {
          fat_[k] = Le32(reinterpret_cast<const std::uint8_t*>(&fat_[k]));
        }
      }
      i = j;
    }
  }

  // Checks the id asked about but not the link it returns. That link may be a marker or out of
  // range, which the caller finds by testing for kEndOfChain and then claiming it.
  std::uint32_t NextSector(std::uint32_t id, const char* what) const {
    if (id >= fat_.size())
      Corrupt(std::string(what) + " sector " + std::to_string(id) + " is outside the FAT");
    return fat_[id];
  }

  // Reads a chain of regular sectors. With want set, exactly that many bytes are
  // needed and the chain may go on past them; without, the chain is read to its end.
  std::vector<std::uint8_t> ReadChain(std::uint32_t start, const char* what, bool sized,
                                      std::uint64_t want) {
    std::vector<std::uint8_t> out;
    if (sized) {
      // A size from the directory is not to be believed before this check, because the reserve
      // below allocates that much at once.
      if (want > static_cast<std::uint64_t>(sectorCount_) * sectorSize_)
        Corrupt(std::string(what) + " of " + std::to_string(want) + " bytes exceeds the file");
      out.reserve(static_cast<std::size_t>(want));
    }
    std::uint32_t id = start;
    while (!sized || out.size() < want) {
      if (id == kEndOfChain) {
        if (sized) Corrupt(std::string(what) + " chain ends early");
        break;
      }
      // Without a wanted size only the end marker stops the loop, so it is the refusal of a second
      // claim that keeps a circular chain from running forever.
      Claim(id, what);
      const std::size_t at = out.size();
      out.resize(at + sectorSize_);
      CopySector(id, out.data() + at);
      id = NextSector(id, what);
    }
    // Whole sectors were appended, so the surplus is cut off. With 512-byte sectors a stream of
    // 5000 bytes reads ten of them, 5120 bytes, and drops the last 120.
    if (sized) out.resize(static_cast<std::size_t>(want));
    return out;
  }

  // The sectors of a sized chain as runs of consecutive sectors, claimed as
  // ReadChain claims them.
  std::vector<SectorChain::Run> ClaimChain(std::uint32_t start, const char* what,
                                           std::uint64_t want) {
    if (want > static_cast<std::uint64_t>(sectorCount_) * sectorSize_)
      Corrupt(std::string(what) + " of " + std::to_string(want) + " bytes exceeds the file");
    std::vector<SectorChain::Run> runs;
    std::uint64_t have = 0;
    std::uint32_t id = start;
    std::uint32_t count = 0;
    while (have < want) {
      if (id == kEndOfChain) Corrupt(std::string(what) + " chain ends early");
      Claim(id, what);
      // A new run starts when the sector is not the one the current run predicts. Sectors 5, 6, 7,
      // 20, 21 give the runs {0, 5} and {3, 20}: position in the chain, then sector id. The sum is
      // made in 64 bits so that it cannot wrap.
      if (runs.empty() ||
          std::uint64_t{runs.back().first} + (count - runs.back().index) != std::uint64_t{id}) {
        runs.push_back({count, id});
      }
      ++count;
      have += sectorSize_;
      id = NextSector(id, what);
    }
    runs.shrink_to_fit();
    return runs;
  }

  // Turns the directory chain into records whose position in dir_ is the id that the left, right
  // and child links use.
  void ReadDirectory() {
    std::vector<std::uint8_t> dir = ReadChain(firstDir_, "directory", false, 0);
    const std::size_t count = dir.size() / kDirEntrySize;
    // Happens when the header's directory start is already the end marker, and protects the access
    // to dir_[0] below.
    if (count == 0) Corrupt("empty directory");
    dir_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      // The reads below follow the record's layout and must keep their order, skipped fields
      // included. Together they use up all 128 bytes.
      ByteReader r(std::span<const std::uint8_t>(dir).subspan(i * kDirEntrySize, kDirEntrySize));
      DirRecord& d = dir_[i];
      std::span<const std::uint8_t> rawName = r.Bytes(64);
      const std::uint16_t nameLen = r.U16();
      d.type = r.U8();
      r.U8();  // colour: readers need not check it
      d.left = r.U32();
      d.right = r.U32();
      d.child = r.U32();
      std::memcpy(d.clsid.data(), r.Bytes(16).data(), 16);
      d.stateBits = r.U32();
      r.Skip(16);  // times
      d.start = r.U32();
      d.size = r.U64();
      if (version_ == 3) d.size &= 0xFFFFFFFFu;  // older writers leave junk in the high half
      // Entries no tree reaches are never looked at: writers leave junk there.
      d.nameLen = nameLen;
      std::memcpy(d.rawName, rawName.data(), sizeof d.rawName);
    }
    // The root has to be entry 0 because its start and size describe the mini stream and its child
    // leads to every other entry.
    if (dir_[0].type != kTypeRoot) Corrupt("first directory entry is not the root");
  }

  // Loaded on the first small stream only: some writers leave a damaged mini
  // stream behind in documents whose streams are all large.
  void ReadMiniStream() {
    if (miniLoaded_) return;
    // Set before the work, not after. A second pass would claim the mini stream's sectors again
    // and report them as reused.
    miniLoaded_ = true;
    const DirRecord& root = dir_[0];
    // Leaves mini_ empty, so ReadMiniChain then rejects any small stream as larger than the mini
    // stream.
    if (root.size == 0) return;
    if (root.size > fileSize_) Corrupt("mini stream larger than the file");
    mini_ = ReadChain(root.start, "mini stream", true, root.size);
    // One flag for each whole 64-byte unit. An incomplete unit at the end gets none and cannot be
    // addressed, which keeps the copies in ReadMiniChain inside mini_.
    miniOwner_.assign(mini_.size() / kMiniSectorSize, 0);
    // Without a mini FAT there are no links, but a stream of up to 64 bytes can still be read
    // because it needs none.
    if (numMiniFat_ == 0 || firstMiniFat_ == kEndOfChain) return;
    std::vector<std::uint8_t> raw = ReadChain(firstMiniFat_, "mini FAT", false, 0);
    miniFat_.reserve(raw.size() / 4);
    for (std::size_t i = 0; i + 4 <= raw.size(); i += 4) miniFat_.push_back(Get32(raw, i));
  }

  // Follows links as ReadChain does, but in 64-byte units inside mini_ and with its own ownership
  // flags, so two small streams cannot share a unit.
  std::vector<std::uint8_t> ReadMiniChain(std::uint32_t start, std::uint64_t want,
                                          const std::u16string& name) {
    const std::string what = "stream \"" + NameForMessage(name) + "\"";
    ReadMiniStream();
    if (want > mini_.size()) Corrupt(what + " larger than the mini stream");
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(want));
    std::uint32_t id = start;
    while (out.size() < want) {
      if (id >= miniOwner_.size()) Corrupt(what + " refers to mini sector " + std::to_string(id));
      if (miniOwner_[id]) Corrupt(what + " reuses mini sector " + std::to_string(id));
      miniOwner_[id] = 1;
      // The last unit is copied only as far as the stream goes: 150 bytes are taken as 64, 64 and
      // 22.
      const std::size_t n =
          std::min<std::size_t>(kMiniSectorSize, static_cast<std::size_t>(want) - out.size());
      const std::uint8_t* src = mini_.data() + static_cast<std::size_t>(id) * kMiniSectorSize;
      out.insert(out.end(), src, src + n);
      // Leaves before the link is looked up, so whatever the last unit's link holds does not
      // matter.
      if (out.size() >= want) break;
      if (id >= miniFat_.size())
        Corrupt(what + " mini sector " + std::to_string(id) + " has no link");
      id = miniFat_[id];
    }
    return out;
  }

  // Two work lists are used: storages holds the storages still to be filled, walk holds the
  // siblings still to be visited in the current one. Left and right links serve only to reach
  // entries; their order and colours are not checked.
  std::shared_ptr<Entry> BuildTree() {
    std::vector<std::uint8_t> seen(dir_.size(), 0);
    // The root counts as visited, so an entry linking back to id 0 is reported instead of being
    // followed.
    seen[0] = 1;
    auto root = NewRoot();
    const std::u16string rootName = dir_[0].Name(0);
    // A name in the file replaces the default from NewRoot; an empty one leaves the default in
    // place.
    if (!rootName.empty()) root->name = rootName;
    root->clsid = dir_[0].clsid;
    root->stateBits = dir_[0].stateBits;
    // Work list of (storage entry, id of its tree's root); no recursion, so a deep
    // hostile nesting cannot exhaust the stack.
    struct Pending {
      // Stays valid while the entry waits in the list: moving the shared_ptr into the parent does
      // not move the entry it points to.
      Entry* storage;
      std::uint32_t top;
      std::size_t depth;
    };
    std::vector<Pending> storages{{root.get(), dir_[0].child, 0}};
    std::vector<std::uint32_t> walk;
    while (!storages.empty()) {
      // Taken by value, because the pop_back that follows destroys the element and later pushes
      // may relocate the vector.
      auto [parent, top, depth] = storages.back();
      storages.pop_back();
      walk.clear();
      if (top != kNoStream) walk.push_back(top);
      while (!walk.empty()) {
        const std::uint32_t id = walk.back();
        walk.pop_back();
        if (id >= dir_.size()) Corrupt("directory id " + std::to_string(id) + " out of range");
        // One check covers both a cycle among siblings and a storage that contains itself, either
        // of which would keep the walk going for ever.
        if (seen[id]) Corrupt("directory entry " + std::to_string(id) + " is linked twice");
        seen[id] = 1;
        const DirRecord& d = dir_[id];
        if (d.type != kTypeStorage && d.type != kTypeStream)
          Corrupt("directory entry " + std::to_string(id) + " of type " + std::to_string(d.type) +
                  " in a storage");
        const std::u16string name = d.Name(id);
        if (name.empty()) Corrupt("directory entry " + std::to_string(id) + " has no name");
        if (d.left != kNoStream) walk.push_back(d.left);
        if (d.right != kNoStream) walk.push_back(d.right);
        auto e = std::make_shared<Entry>();
        e->name = name;
        e->clsid = d.clsid;
        e->stateBits = d.stateBits;
        if (d.type == kTypeStorage) {
          e->type = ElementType::etStorage;
          // Real documents nest a few levels; a deep chain would only serve to
          // exhaust the stack of whoever walks the tree later.
          if (depth + 1 > kMaxDepth)
            Corrupt("storages nested deeper than " + std::to_string(kMaxDepth));
          storages.push_back({e.get(), d.child, depth + 1});
        } else {
          e->type = ElementType::etStream;
          // The start of an empty stream is ignored, whatever value it has. Otherwise size picks
          // the place: small streams are copied from the mini stream, large ones are left in the
          // file when there is one and copied when the input is in memory.
          if (d.size > 0) {
            if (d.size < kMiniCutoff)
              e->data = ReadMiniChain(d.start, d.size, name);
            else if (source_)
              e->lazy = LazyChain(d.start, d.size);
            else
              e->data = ReadChain(d.start, "stream", true, d.size);
          }
        }
        // Has to come before Insert, since afterwards the entry would find itself.
        if (parent->Find(e->name) != Entry::npos)
          Corrupt("two elements named \"" + NameForMessage(e->name) + "\"");
        parent->Insert(std::move(e));
      }
    }
    return root;
  }

  // The chain is walked and claimed now, so damage shows while parsing and later reads need no
  // FAT. The shared pointer to the source keeps the file open for as long as any such stream
  // exists.
  std::shared_ptr<const SectorChain> LazyChain(std::uint32_t start, std::uint64_t size) {
    auto chain = std::make_shared<SectorChain>();
    chain->runs = ClaimChain(start, "stream", size);
    chain->file = source_;
    chain->sectorSize = sectorSize_;
    chain->size = size;
    return chain;
  }

  // Only one of file_ and source_ is in use, and a null source_ means memory. The span is not
  // owned, so its bytes must last until Run returns.
  std::span<const std::uint8_t> file_;
  std::shared_ptr<const FileSource> source_;
  std::uint64_t fileSize_ = 0;
  std::uint16_t version_ = 3;
  std::size_t sectorSize_ = 512;
  std::uint32_t sectorCount_ = 0;
  std::uint32_t numFat_ = 0, firstDir_ = 0, firstMiniFat_ = 0, numMiniFat_ = 0;
  std::uint32_t firstDifat_ = 0, numDifat_ = 0;
  std::uint32_t headerDifat_[kHeaderDifat] = {};
  std::vector<bool> owner_;  // a bit per sector: claimed
  std::vector<std::uint32_t> fat_;
  std::vector<DirRecord> dir_;
  bool miniLoaded_ = false;
  std::vector<std::uint8_t> mini_;
  std::vector<std::uint8_t> miniOwner_;
  std::vector<std::uint32_t> miniFat_;
};

// ------------------------------------------------------------------ writing

constexpr std::size_t kSector = 512;
// The writer emits 512-byte sectors only, so a FAT or mini FAT sector holds 128 ids.
constexpr std::size_t kPerSector = kSector / 4;

void Put16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One directory entry to be written. Its position in out_ is its directory id, which is what the
// links of other entries hold.
struct OutEntry {
  const Entry* entry;
  std::uint32_t left = kNoStream, right = kNoStream, child = kNoStream;
  std::uint8_t color = kBlack;
  std::uint32_t start = kEndOfChain;
  std::uint64_t size = 0;
};

// Run works in three stages: directory ids and tree links, then sizes and mini stream positions,
// then sector numbers and bytes. Each stage uses what the one before left in out_, so they cannot
// be swapped. The entry tree is only referred to, never copied as a whole.
class Writer {
 public:
  explicit Writer(const Entry& root) : root_(root) {}

  SerialPieces Run() {
    BuildDirectory();
    PlaceStreams();
    return Emit();
  }

 private:
  // Ids are handed out storage by storage, breadth first, so every storage's
  // children are contiguous and the order depends on the names alone.
  void BuildDirectory() {
    out_.push_back({&root_});
    // Indexed rather than iterated, since out_ grows inside the loop and a push may relocate its
    // elements.
    for (std::size_t i = 0; i < out_.size(); ++i) {
      const Entry* e = out_[i].entry;
      if (e->type != ElementType::etStorage || e->children.empty()) continue;
      const std::uint32_t first = static_cast<std::uint32_t>(out_.size());
      for (const auto& c : e->children) out_.push_back({c.get()});
      // Balance keeps the order of the children as the tree's search order, so they must already
      // be in the order the directory requires. It adds no entries, so out_[i] stays in place
      // during the call.
      out_[i].child = Balance(first, 0, e->children.size(), 0, MaxDepth(e->children.size()),
                              IsFull(e->children.size()));
    }
  }

  // Depth of the deepest level when n nodes fill the levels from the top, counting the root as 0.
  // For n = 5 the capacities 1 and 3 are too small and 7 is enough, so the result is 2.
  static std::size_t MaxDepth(std::size_t n) {
    std::size_t d = 0;
    while ((std::size_t{2} << d) - 1 < n) ++d;
    return d;
  }
  // True when n is one less than a power of two: for 7, 8 & 7 is 0; for 5, 6 & 5 is 4.
  static bool IsFull(std::size_t n) { return ((n + 1) & n) == 0; }

  // A tree built from midpoints has all its gaps in the two deepest levels, so
  // colouring the deepest level red (when it is not full) and the rest black
  // keeps the black height equal on every path.
  std::uint32_t Balance(std::uint32_t first, std::size_t lo, std::size_t hi, std::size_t depth,
                        std::size_t maxDepth, bool full) {
    // The range is half open, so an empty one means no child.
    if (lo >= hi) return kNoStream;
    // With five children, index 2 becomes the top, 1 and 4 its children, and 0 and 3 the deepest
    // level, which is the one coloured red.
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::uint32_t id = first + static_cast<std::uint32_t>(mid);
    OutEntry& o = out_[id];
    o.color = (!full && depth == maxDepth) ? kRed : kBlack;
    const std::uint32_t l = Balance(first, lo, mid, depth + 1, maxDepth, full);
    const std::uint32_t r = Balance(first, mid + 1, hi, depth + 1, maxDepth, full);
    out_[id].left = l;
    out_[id].right = r;
    return id;
  }

  void PlaceStreams() {
    // Mini stream first (its sectors are allocated after the directory and mini
    // FAT, whose sizes it decides), then the large streams.
    for (OutEntry& o : out_) {
      if (o.entry->type != ElementType::etStream) continue;
      const auto size = static_cast<std::size_t>(o.entry->Size());
      o.size = size;
      if (size == 0) {
        o.start = kEndOfChain;
      } else if (size < kMiniCutoff) {
        const std::size_t n = (size + kMiniSectorSize - 1) / kMiniSectorSize;
        // The stream starts at the next unused mini sector. A first stream of 100 bytes takes
        // units 0 and 1, linked as 1 and end of chain, and the next stream starts at unit 2.
        o.start = static_cast<std::uint32_t>(miniFat_.size());
        for (std::size_t k = 0; k < n; ++k)
          miniFat_.push_back(k + 1 < n ? o.start + static_cast<std::uint32_t>(k) + 1 : kEndOfChain);
        mini_.insert(mini_.end(), o.entry->data.begin(), o.entry->data.end());
        // Pads to a whole unit, so mini_ holds exactly 64 bytes for each mini FAT entry. The next
        // stream's start, taken from miniFat_.size(), depends on that.
        mini_.resize(miniFat_.size() * kMiniSectorSize, 0);
      } else {
        // Keeping pointers into out_ works because no entry is added once BuildDirectory has
        // finished.
        big_.push_back(&o);
      }
    }
  }

  static std::size_t Sectors(std::size_t bytes) { return (bytes + kSector - 1) / kSector; }

  // Sectors are handed out in file order (FAT, DIFAT, directory, mini FAT,
  // mini stream, then the large streams), so everything before the first large
  // stream is built in one buffer and the large streams are referred to where
  // they are held, each followed by the zeros that fill its last sector.
  SerialPieces Emit() {
    // A directory sector holds four entries, so the count is rounded up: five entries become eight
    // and take two sectors.
    const std::size_t dirEntries = (out_.size() + 3) / 4 * 4;
    const std::size_t dirSectors = dirEntries * kDirEntrySize / kSector;
    const std::size_t miniFatSectors = Sectors(miniFat_.size() * 4);
    const std::size_t miniSectors = Sectors(mini_.size());
    std::size_t bigSectors = 0;
    for (const OutEntry* o : big_) bigSectors += Sectors(o->size);
    const std::size_t dataSectors = dirSectors + miniFatSectors + miniSectors + bigSectors;

    std::size_t fatSectors = 1, difatSectors = 0;
    // The FAT must also cover its own sectors and those of the DIFAT, so the counts depend on each
    // other. With 128 other sectors, one FAT sector makes 129, which needs two; two make 130,
    // which still fits. The counts never shrink, so the loop settles.
    for (;;) {
      const std::size_t total = dataSectors + fatSectors + difatSectors;
      const std::size_t needFat = (total + kPerSector - 1) / kPerSector;
      // The header lists 109 FAT sectors and each DIFAT sector 127 more: 110 to 236 need one DIFAT
      // sector, 237 need two.
      const std::size_t needDifat =
          needFat > kHeaderDifat ? (needFat - kHeaderDifat + kPerSector - 2) / (kPerSector - 1) : 0;
      if (needFat <= fatSectors && needDifat <= difatSectors) break;
      fatSectors = std::max(fatSectors, needFat);
      difatSectors = std::max(difatSectors, needDifat);
    }
    const std::size_t total = dataSectors + fatSectors + difatSectors;
    if (total >= kMaxRegSect) throw OleError(OleErrorCode::MediumFull, "Document too large");

    std::vector<std::uint32_t> fat(fatSectors * kPerSector, kFreeSect);
    std::uint32_t next = 0;
    // Hands out the next n sectors as one chain. With next at 10 and n = 3 it links 10 to 11 and
    // 11 to 12, ends at 12, returns 10 and leaves next at 13. Zero sectors use up nothing.
    auto chain = [&](std::size_t n) -> std::uint32_t {
      if (n == 0) return kEndOfChain;
      const std::uint32_t start = next;
      for (std::size_t k = 0; k < n; ++k, ++next) fat[next] = k + 1 < n ? next + 1 : kEndOfChain;
      return start;
    };
    // From here on the order of the calls decides the order in the file. It has to match the
    // pieces put out below, above all for the large streams, whose bytes are appended in the order
    // of big_.
    const std::uint32_t fatStart = next;
    for (std::size_t k = 0; k < fatSectors; ++k) fat[next++] = kFatSect;
    const std::uint32_t difatStart = next;
    for (std::size_t k = 0; k < difatSectors; ++k) fat[next++] = kDifSect;
    const std::uint32_t dirStart = chain(dirSectors);
    const std::uint32_t miniFatStart = chain(miniFatSectors);
    const std::uint32_t miniStart = chain(miniSectors);
    std::vector<std::uint32_t> bigStarts;
    for (const OutEntry* o : big_) bigStarts.push_back(chain(Sectors(o->size)));
    for (std::size_t k = 0; k < big_.size(); ++k) big_[k]->start = bigStarts[k];
    // The root's start and size stand for the mini stream, not for data of its own.
    out_[0].start = miniSectors ? miniStart : kEndOfChain;
    out_[0].size = mini_.size();

    const std::size_t headSectors =
        fatSectors + difatSectors + dirSectors + miniFatSectors + miniSectors;
    SerialPieces pieces;
    std::vector<std::uint8_t>& file = pieces.head;
    // The zero fill matters: header and directory fields that are not written below, name
    // terminators and sector padding all rely on it.
    file.assign(kHeaderSize + headSectors * kSector, 0);
    // Header.
    std::memcpy(file.data(), kSignature, 8);
    // The fixed offsets correspond to the sequence of reads in ReadHeader. Version 3 and shift 9
    // go with the 512-byte sectors used here.
    Put16(file, 24, 0x003E);
    Put16(file, 26, 3);
    Put16(file, 28, 0xFFFE);
    Put16(file, 30, 9);
    Put16(file, 32, 6);
    Put32(file, 44, static_cast<std::uint32_t>(fatSectors));
    Put32(file, 48, dirStart);
    Put32(file, 56, kMiniCutoff);
    Put32(file, 60, miniFatSectors ? miniFatStart : kEndOfChain);
    Put32(file, 64, static_cast<std::uint32_t>(miniFatSectors));
    Put32(file, 68, difatSectors ? difatStart : kEndOfChain);
    Put32(file, 72, static_cast<std::uint32_t>(difatSectors));
    for (std::size_t i = 0; i < kHeaderDifat; ++i)
      Put32(file, 76 + 4 * i,
            i < fatSectors ? fatStart + static_cast<std::uint32_t>(i) : kFreeSect);

    auto sectorAt = [](std::uint32_t id) {
      // The header takes exactly one sector's space, so sector 0 is at byte 512 and sector 1 at
      // 1024.
      return kHeaderSize + static_cast<std::size_t>(id) * kSector;
    };
    // FAT.
    for (std::size_t i = 0; i < fat.size(); ++i) Put32(file, sectorAt(fatStart) + 4 * i, fat[i]);
    // DIFAT sectors: 127 FAT sector ids and the link to the next.
    std::size_t listed = kHeaderDifat;
    for (std::size_t k = 0; k < difatSectors; ++k) {
      const std::size_t at = sectorAt(difatStart + static_cast<std::uint32_t>(k));
      for (std::size_t i = 0; i < kPerSector - 1; ++i, ++listed)
        Put32(file, at + 4 * i,
              listed < fatSectors ? fatStart + static_cast<std::uint32_t>(listed) : kFreeSect);
      Put32(file, at + 4 * (kPerSector - 1),
            k + 1 < difatSectors ? difatStart + static_cast<std::uint32_t>(k) + 1 : kEndOfChain);
    }
    // Directory.
    for (std::size_t i = 0; i < dirEntries; ++i) {
      const std::size_t at = sectorAt(dirStart) + i * kDirEntrySize;
      // Filler entries keep type 0, which is unused. Their links must be set, because a zero would
      // name entry 0, the root.
      if (i >= out_.size()) {
        Put32(file, at + 68, kNoStream);
        Put32(file, at + 72, kNoStream);
        Put32(file, at + 76, kNoStream);
        continue;
      }
      const OutEntry& o = out_[i];
      const Entry& e = *o.entry;
      // Names may have at most 31 units, since the field is 64 bytes and the terminator needs two
      // of them. The length written next counts that terminator.
      for (std::size_t k = 0; k < e.name.size(); ++k) Put16(file, at + 2 * k, e.name[k]);
      Put16(file, at + 64, static_cast<std::uint16_t>((e.name.size() + 1) * 2));
      // Chosen by position first, because the root's Entry carries the ordinary storage type.
      file[at + 66] =
          i == 0 ? kTypeRoot : (e.type == ElementType::etStorage ? kTypeStorage : kTypeStream);
      file[at + 67] = o.color;
      Put32(file, at + 68, o.left);
      Put32(file, at + 72, o.right);
      Put32(file, at + 76, o.child);
      std::memcpy(file.data() + at + 80, e.clsid.data(), 16);
      Put32(file, at + 96, e.stateBits);
      // A plain storage has no data and gets start 0, while an empty stream keeps the end marker.
      const bool hasData = i == 0 || e.type == ElementType::etStream;
      Put32(file, at + 116, hasData ? o.start : 0);
      Put32(file, at + 120, static_cast<std::uint32_t>(o.size));
    }
    // Mini FAT and mini stream.
    for (std::size_t i = 0; i < miniFatSectors * kPerSector; ++i)
      Put32(file, sectorAt(miniFatStart) + 4 * i, i < miniFat_.size() ? miniFat_[i] : kFreeSect);
    if (!mini_.empty()) std::memcpy(file.data() + sectorAt(miniStart), mini_.data(), mini_.size());
    // Must be static: the padding spans in the tail still point here after this function has
    // returned.
    static constexpr std::uint8_t kZeros[kSector] = {};
    for (const OutEntry* o : big_) {
      // The bytes come from chunked or data alone. A stream still held in lazy has to be loaded
      // before writing.
      if (o->entry->chunked) {
        for (const auto& span : o->entry->chunked->Spans()) pieces.tail.push_back(span);
      } else {
        pieces.tail.emplace_back(o->entry->data.data(), o->entry->data.size());
      }
      // Completes the last sector, so the next stream begins where its sector number says: 5000
      // bytes get 120 zeros, 4096 bytes get none.
      const std::size_t pad = Sectors(o->size) * kSector - o->size;
      if (pad > 0) pieces.tail.emplace_back(kZeros, pad);
    }
    return pieces;
  }

  const Entry& root_;
  std::vector<OutEntry> out_;
  std::vector<OutEntry*> big_;
  std::vector<std::uint32_t> miniFat_;
  std::vector<std::uint8_t> mini_;
};

}  // namespace

// Also the starting point when a file is read, where BuildTree then overwrites the name if the
// file has one.
std::shared_ptr<Entry> NewRoot() {
  auto root = std::make_shared<Entry>();
  root->name = u"Root Entry";
  root->type = ElementType::etStorage;
  return root;
}

FileSource::~FileSource() {
  // The object owns the descriptor; a negative value means there is none to close.
  if (fd >= 0) ::close(fd);
}

// Always fills count bytes: whatever lies beyond size is zeroed rather than reported. That is how
// a short last sector gets its padding.
void FileSource::ReadAt(std::uint64_t offset, std::uint8_t* out, std::size_t count) const {
  const std::size_t have =
      offset >= size ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset));
  if (bytes) {
    if (have > 0) std::memcpy(out, bytes->data() + offset, have);
    if (have < count) std::memset(out + have, 0, count - have);
    return;
  }
  // pread may deliver less than asked, so the loop continues from what has arrived. It takes an
  // explicit offset and leaves the descriptor's own position alone, so streams sharing the file do
  // not disturb each other.
  std::size_t done = 0;
  while (done < have) {
    const ssize_t n = ::pread(fd, out + done, have - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    // A result of zero means the file ends before its recorded size. It has to be an error, as the
    // loop would otherwise never finish.
    if (n <= 0) throw OleError(OleErrorCode::ReadFault, "Cannot read file: " + path);
    done += static_cast<std::size_t>(n);
  }
  if (have < count) std::memset(out + have, 0, count - have);
}

// There is no check against the stream's size: the caller must keep pos + count within it, and
// runs must not be empty when count is above zero.
void SectorChain::Read(std::uint64_t pos, std::uint8_t* out, std::size_t count) const {
  while (count > 0) {
    // With 512-byte sectors and runs {0, 5} and {3, 20}, position 1000 is sector 1 of the chain at
    // offset 488. Reading 600 bytes takes 536 from the first run, beginning in sector 6, and then
    // 64 from sector 20.
    const auto index = static_cast<std::uint32_t>(pos / sectorSize);
    const std::size_t offset = static_cast<std::size_t>(pos % sectorSize);
    // The run holding the sector, and one read for the rest of it.
    auto next = std::upper_bound(runs.begin(), runs.end(), index,
                                 [](std::uint32_t i, const Run& r) { return i < r.index; });
    // Stepping back is possible because the first run has index 0, so the search never returns the
    // beginning.
    const Run& run = *(next - 1);
    // The last run has no successor to bound it, so there only count limits the read.
    const std::uint64_t runEnd = next != runs.end()
                                     ? static_cast<std::uint64_t>(next->index) * sectorSize
                                     : std::numeric_limits<std::uint64_t>::max();
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(runEnd - pos, count));
    const std::uint64_t sector = static_cast<std::uint64_t>(run.first) + (index - run.index);
    file->ReadAt((sector + 1) * sectorSize + offset, out, n);
    pos += n;
    out += n;
    count -= n;
  }
}

void LoadAll(Entry& root) {
  // An explicit list instead of recursion, so the depth of the tree costs no stack.
  std::vector<Entry*> work{&root};
  while (!work.empty()) {
    Entry* e = work.back();
    work.pop_back();
    e->Load();
    for (const auto& c : e->children) work.push_back(c.get());
  }
}

namespace {

// A damaged document and a failed allocation become the document's own errors.
template <typename Source>
std::shared_ptr<Entry> ParseFrom(Source source) {
  // The handlers' order counts: an OleError passes through first with its own code and message,
  // and only what is left is turned into a new one.
  try {
    return Reader(std::move(source)).Run();
  } catch (const OleError&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw OleError(OleErrorCode::InsufficientMemory, "Out of memory reading compound document");
  } catch (const Exception& e) {
    throw OleError(OleErrorCode::DocfileCorrupt,
                   std::string("Compound document is damaged: ") + e.what());
  }
}

}  // namespace

// Large streams in the result may still be read from this file later, so they share ownership of
// it.
std::shared_ptr<Entry> Parse(std::shared_ptr<const FileSource> file) {
  return ParseFrom(std::move(file));
}

// The resulting tree holds copies of all stream data, so the caller may release the bytes once
// this returns.
std::shared_ptr<Entry> Parse(std::span<const std::uint8_t> data) { return ParseFrom(data); }

// The tail of the result points into the stream data of root. The tree must stay alive and
// unchanged until the pieces have been written out.
SerialPieces SerializePieces(const Entry& root) {
  try {
    return Writer(root).Run();
  } catch (const std::bad_alloc&) {
    throw OleError(OleErrorCode::InsufficientMemory, "Out of memory writing compound document");
  }
}

// Joins the pieces into one buffer that no longer depends on root. The size is taken before the
// head is moved out, because it includes the head.
std::vector<std::uint8_t> Serialize(const Entry& root) {
  SerialPieces pieces = SerializePieces(root);
  try {
    const auto size = static_cast<std::size_t>(pieces.Size());
    std::vector<std::uint8_t> file = std::move(pieces.head);
    file.reserve(size);
    for (const auto& piece : pieces.tail) file.insert(file.end(), piece.begin(), piece.end());
    return file;
  } catch (const std::bad_alloc&) {
    throw OleError(OleErrorCode::InsufficientMemory, "Out of memory writing compound document");
  }
}

}  // namespace xls::cfb_detail
