// Small-object memory for cells and the cell storage's blocks and bands: sizes
// up to kMaxPooledSize come from 256 KiB chunks of one size (8-byte steps to
// 256 bytes, 256-byte steps above) with a free list each and no per-object
// header, so a sheet of a million cells costs about the objects' own size and
// freeing them is a list push each. A chunk whose blocks are all freed goes
// back to the system (but the one each size is currently taken from). Larger
// sizes go to the global operator new.
//
// Chunks are cut from 2 MiB regions of small pages (MemoryRegion.h), backed
// as blocks are handed out; the chunks after a size's first are backed whole
// when cut, so that a large sheet takes few page faults and a small book only
// the pages it uses.
//
// Threads: each thread allocates from and frees into its own chunks without
// locking. An object may be freed on another thread than the one that made it:
// it is then queued under a mutex, and the owner takes it back when it next
// needs room. When a thread ends, its chunks still in use go to a shared pool
// (used under the mutex), so cells may outlive the thread that made them.
//
// Throws: Allocate raises std::bad_alloc when the system has no memory left;
// Free and Sweep never raise.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xls::cellpool {

inline constexpr std::size_t kMaxPooledSize = 2048;

void* Allocate(std::size_t size);
// `size` must be the size passed to Allocate.
void Free(void* p, std::size_t size) noexcept;

// Frees a set of pooled blocks at once, for an owner giving back everything it
// holds (a cell storage being cleared). Every block is counted against its
// chunk first; a chunk whose blocks in use are all in the set then goes back
// whole without its blocks being touched (the chunk its class takes blocks
// from is emptied in place and kept). Only when some chunk also holds blocks
// of other owners, or belongs to another thread, are the blocks freed one by
// one in a second pass.
//
// Use, on one thread: Count every block of the set; when Partial(), hand each
// of them to Free as well; then Finish (the destructor finishes too). No block
// of the set may be freed otherwise; other blocks may be made and freed
// meanwhile (a chunk counted into is kept until Finish, even when empty).
class Sweep {
 public:
  Sweep() = default;
  ~Sweep() { Finish(); }
  Sweep(const Sweep&) = delete;
  Sweep& operator=(const Sweep&) = delete;

  void Count(void* p) noexcept {
    // An owner's blocks mostly lie one after another in the same chunk: a run
    // of them is counted into the chunk at once.
    const std::uintptr_t chunk = reinterpret_cast<std::uintptr_t>(p) & ~(kChunkBytes - 1);
    if (chunk == run_chunk_) {
      ++run_;
      return;
    }
    NewRun(chunk);
  }
  // After the counting: whether some block is to be freed one by one.
  bool Partial() noexcept;
  // The second pass: frees `p` unless its chunk goes whole.
  void Free(void* p) noexcept;
  void Finish() noexcept;

  // The size and alignment of the pool's chunks.
  static constexpr std::size_t kChunkBytes = 256 * 1024;

 private:
  // Counts the run so far into its chunk and starts one in `chunk` (0: none).
  void NewRun(std::uintptr_t chunk) noexcept;

  void* counted_ = nullptr;  // the chunks counted into, linked through them
  std::uintptr_t run_chunk_ = 0;
  std::uint32_t run_ = 0;
  bool partial_ = false;
};
// A buffer of kBufferSize cut from the calling thread's 2 MiB regions as a
// chunk is (mapping one if none has room): for a large file's read window,
// so that the region's memory, paid for once, goes on to the cells read.
// Zero-filled on first touch; FreeBuffer (on any thread) gives it back.
inline constexpr std::size_t kBufferSize = 256 * 1024;
void* AllocateBuffer();
void FreeBuffer(void* p) noexcept;

// The 2 MiB regions the calling thread's pool has mapped so far.
std::size_t RegionsMapped() noexcept;

}  // namespace xls::cellpool
