#include "workbook/CellPool.h"

#include "workbook/MemoryRegion.h"
#include "workbook/PageBacker.h"

#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace xls::cellpool {

namespace {

// A chunk is a slab of one size class cut from a region, aligned to its
// size so that a block finds its chunk by masking its address. A chunk goes
// back to the system once its last block is freed, unless it is the one its
// class takes blocks from (kept so that storing and freeing one cell in turn
// maps nothing).
constexpr std::size_t kGrain = 8;
// Up to kSmallMax in kGrain steps (cells, blocks, row arrays), above it in
// kLargeGrain steps (a sheet's bands of rows, few and large).
constexpr std::size_t kSmallMax = 256;
constexpr std::size_t kLargeGrain = 256;
constexpr std::size_t kSmallClasses = kSmallMax / kGrain;
constexpr std::size_t kClasses = kSmallClasses + (kMaxPooledSize - kSmallMax) / kLargeGrain;
constexpr std::size_t kChunkSize = 256 * 1024;
// Chunks are cut from 2 MiB regions of small pages, eight at a time: a page
// is backed only once a block on it is handed out, so a small book costs the
// pages it uses, and a large sheet maps a region per eight chunks. A class
// that fills a chunk is growing (a large sheet): its next chunk is backed
// whole in one call, not a page fault per 4 KiB.
constexpr std::size_t kArenaSize = kRegionSize;
static_assert(kRegionAlignment == kChunkSize);

struct Node {
  Node* next;
};

struct Pool;

struct Chunk {
  std::atomic<Pool*> owner;
  Chunk* prev;  // in the owner's list of chunks with room for its class
  Chunk* next;
  Chunk* all_prev;  // in the owner's list of all its chunks
  Chunk* all_next;
  Chunk* pending_next;  // in the owner's list of chunks with remote frees
  Node* free;
  Node* remote;  // blocks freed by other threads, under the reserve mutex
  char* cur;     // the part never handed out
  char* end;
  Chunk* swept_next;    // in a Sweep's list of chunks counted into
  std::uint32_t live;   // blocks handed out, remote frees not yet taken back
  std::uint32_t swept;  // of them, counted by the Sweep under way
  std::uint32_t cls;
  bool has_room_listed;
  bool remote_listed;
  bool swept_listed;  // kept (not released when empty) until the Sweep ends
};

constexpr std::size_t kHeaderSize = (sizeof(Chunk) + 15) / 16 * 16;

struct ClassLists {
  Chunk* current;  // where blocks are taken from
  Chunk* room;     // other chunks with free blocks
  // Chunks cut for it while its current one was full, since it last gave
  // one back.
  std::uint32_t grown;
};

// A thread's pool, or the shared one (always used under the reserve mutex)
// that takes over the chunks of ended threads.
struct Pool {
  ClassLists classes[kClasses];
  Chunk* all;
  Chunk* pending;  // under the reserve mutex
  std::atomic<bool> has_pending;
  std::uint32_t regions_mapped;
  char* arena;  // the part of the current 2 MiB region no chunk has taken
  char* arena_end;
  // The arena up to here has been asked of the backer (null: none of it).
  char* asked;
  // The next region, mapped while a growing class asked across the arena's
  // end, and how far it was asked; it becomes the arena when that is full.
  char* spare;
  char* spare_asked;
};

struct Reserve {
  std::mutex mutex;
  Pool pool{};
};

// Never destroyed: cells of static objects may be freed after every other
// static is gone.
Reserve& Shared() {
  static Reserve* reserve = new Reserve();
  return *reserve;
}

thread_local Pool t_pool{};
// Set once the thread's chunks have gone to the shared pool: what is freed or
// made later in this thread (by thread_local or static destructors) goes
// through the shared pool.
thread_local bool t_ended = false;

// Free blocks stay poisoned under the address sanitizer, so that a cell used
// after it was freed is still reported; only the link is opened to be read.
Node* NextOf(Node* n) {
  ASAN_UNPOISON_MEMORY_REGION(n, sizeof(Node));
  Node* next = n->next;
  ASAN_POISON_MEMORY_REGION(n, sizeof(Node));
  return next;
}

void SetNext(Node* n, Node* next) {
  ASAN_UNPOISON_MEMORY_REGION(n, sizeof(Node));
  n->next = next;
  ASAN_POISON_MEMORY_REGION(n, sizeof(Node));
}

std::size_t ClassOf(std::size_t size) {
  if (size <= kSmallMax) return size == 0 ? 0 : (size - 1) / kGrain;
  return kSmallClasses + (size - kSmallMax - 1) / kLargeGrain;
}
std::size_t ClassSize(std::size_t c) {
  if (c < kSmallClasses) return (c + 1) * kGrain;
  return kSmallMax + (c - kSmallClasses + 1) * kLargeGrain;
}

Chunk* ChunkOf(void* p) {
  return reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunkSize - 1));
}

bool HasRoom(const Chunk& ch) {
  return ch.free != nullptr || static_cast<std::size_t>(ch.end - ch.cur) >= ClassSize(ch.cls);
}

void LinkRoom(Pool& pool, Chunk& ch) {
  Chunk*& head = pool.classes[ch.cls].room;
  ch.prev = nullptr;
  ch.next = head;
  if (head != nullptr) head->prev = &ch;
  head = &ch;
  ch.has_room_listed = true;
}

void UnlinkRoom(Pool& pool, Chunk& ch) {
  if (ch.prev != nullptr) {
    ch.prev->next = ch.next;
  } else {
    pool.classes[ch.cls].room = ch.next;
  }
  if (ch.next != nullptr) ch.next->prev = ch.prev;
  ch.prev = ch.next = nullptr;
  ch.has_room_listed = false;
}

void LinkAll(Pool& pool, Chunk& ch) {
  ch.all_prev = nullptr;
  ch.all_next = pool.all;
  if (pool.all != nullptr) pool.all->all_prev = &ch;
  pool.all = &ch;
}

void UnlinkAll(Pool& pool, Chunk& ch) {
  if (ch.all_prev != nullptr) {
    ch.all_prev->all_next = ch.all_next;
  } else {
    pool.all = ch.all_next;
  }
  if (ch.all_next != nullptr) ch.all_next->all_prev = ch.all_prev;
}

void MapArena(Pool& pool) {
  if (pool.spare != nullptr) {
    pool.arena = pool.spare;
    pool.asked = pool.spare_asked;
    pool.spare = pool.spare_asked = nullptr;
  } else {
    pool.arena = static_cast<char*>(MapRegion());
    pool.asked = nullptr;
    ++pool.regions_mapped;
  }
  pool.arena_end = pool.arena + kArenaSize;
}

// The next kChunkSize of the pool's region, mapping one if it has no room.
void* CutFromRegion(Pool& pool) {
  if (pool.arena == pool.arena_end) MapArena(pool);
  void* memory = pool.arena;
  pool.arena += kChunkSize;
  return memory;
}

// A growing class's chunks are backed ahead of their cutting, this many of
// them: a chunk holds some twenty thousand cells, read in about as long as
// the backer takes to back it, so that the backer needs a lead to stay ahead.
constexpr std::size_t kChunksAhead = 4;

// Backs a growing class's new chunk `memory`, just cut: now, unless the
// backer was asked for it and is done; and asks for the next chunks. Near the
// region's end they lie in the next region, which is mapped then for a class
// that has grown by as many chunks (a large sheet, not the board's day): the
// lead is the same across the boundary, so a read ending anywhere leaves at
// most that much backed for nothing.
void BackGrowing(Pool& pool, char* memory, bool large) {
  const bool asked = pool.asked != nullptr && memory < pool.asked;
  if (!asked || !LastPageBacked(memory, kChunkSize)) PrefaultPages(memory, kChunkSize);
  char* from = pool.asked != nullptr && pool.asked > pool.arena ? pool.asked : pool.arena;
  char* want = pool.arena + kChunksAhead * kChunkSize;
  if (want > pool.arena_end && large) {
    const std::size_t across = static_cast<std::size_t>(want - pool.arena_end);
    want = pool.arena_end;
    if (pool.spare == nullptr) {
      pool.spare = pool.spare_asked = static_cast<char*>(MapRegion());
      ++pool.regions_mapped;
    }
    if (pool.spare + across > pool.spare_asked) {
      BackAhead(pool.spare_asked, static_cast<std::size_t>(pool.spare + across - pool.spare_asked));
      pool.spare_asked = pool.spare + across;
    }
  }
  want = std::min(want, pool.arena_end);
  if (want > from) {
    BackAhead(from, static_cast<std::size_t>(want - from));
    pool.asked = want;
  }
}

// Gives back the part of the pool's region no chunk has taken.
void DropArena(Pool& pool) {
  if (pool.arena != pool.arena_end) {
    munmap(pool.arena, static_cast<std::size_t>(pool.arena_end - pool.arena));
  }
  pool.arena = pool.arena_end = nullptr;
  pool.asked = nullptr;
  if (pool.spare != nullptr) {
    ForgetBacking(pool.spare, kArenaSize);
    UnmapRegion(pool.spare, kArenaSize);
    pool.spare = pool.spare_asked = nullptr;
  }
}

// A new chunk for class `c`, whose chunks are all full (or which has none).
Chunk* NewChunk(Pool& pool, std::size_t c) {
  void* memory = CutFromRegion(pool);
  ClassLists& lists = pool.classes[c];
  if (lists.current != nullptr)
    BackGrowing(pool, static_cast<char*>(memory), ++lists.grown >= kChunksAhead);
  Chunk* ch = new (memory) Chunk{};
  ch->owner.store(&pool, std::memory_order_relaxed);
  ch->cls = static_cast<std::uint32_t>(c);
  ch->cur = static_cast<char*>(memory) + kHeaderSize;
  ch->end = static_cast<char*>(memory) + kChunkSize;
  ASAN_POISON_MEMORY_REGION(ch->cur, static_cast<std::size_t>(ch->end - ch->cur));
  LinkAll(pool, *ch);
  return ch;
}

// Takes the chunk out of the pool; its memory is the caller's to unmap.
char* DetachChunk(Pool& pool, Chunk& ch) {
  pool.classes[ch.cls].grown = 0;  // its blocks go back: no longer growing
  if (ch.has_room_listed) UnlinkRoom(pool, ch);
  UnlinkAll(pool, ch);
  char* memory = reinterpret_cast<char*>(&ch);
  ASAN_UNPOISON_MEMORY_REGION(memory, kChunkSize);
  ch.~Chunk();
  return memory;
}

void ReleaseChunk(Pool& pool, Chunk& ch) { munmap(DetachChunk(pool, ch), kChunkSize); }

// From the current chunk, which must have room.
void* Take(Chunk& ch) {
  void* p = nullptr;
  if (Node* n = ch.free) {
    ch.free = NextOf(n);
    p = n;
  } else {
    p = ch.cur;
    ch.cur += ClassSize(ch.cls);
  }
  ++ch.live;
  ASAN_UNPOISON_MEMORY_REGION(p, ClassSize(ch.cls));
  return p;
}

// A block of `ch`, a chunk of `pool`, comes back.
void Give(Pool& pool, Chunk& ch, void* p) {
  ASAN_POISON_MEMORY_REGION(p, ClassSize(ch.cls));
  Node* n = static_cast<Node*>(p);
  SetNext(n, ch.free);
  ch.free = n;
  --ch.live;
  if (pool.classes[ch.cls].current == &ch) return;
  if (ch.live == 0 && !ch.swept_listed) {
    ReleaseChunk(pool, ch);
  } else if (!ch.has_room_listed) {
    LinkRoom(pool, ch);
  }
}

// Takes back what other threads freed into the pool's chunks. Called with the
// reserve mutex held.
void TakeRemote(Pool& pool) {
  Chunk* ch = pool.pending;
  pool.pending = nullptr;
  pool.has_pending.store(false, std::memory_order_relaxed);
  while (ch != nullptr) {
    Chunk* next = ch->pending_next;
    Node* n = ch->remote;
    ch->remote = nullptr;
    ch->remote_listed = false;
    ch->pending_next = nullptr;
    // The chunk may be released with its last block: stop touching it then.
    while (n != nullptr) {
      Node* after = NextOf(n);
      const bool last = ch->live == 1;
      Give(pool, *ch, n);
      n = after;
      if (last) break;
    }
    ch = next;
  }
}

// The current chunk has no room.
void* TakeSlow(Pool& pool, std::size_t c) {
  // The full chunk left stays in no list until a block of it comes back (a
  // chunk with no block out always has room, so it is never the one left).
  ClassLists& lists = pool.classes[c];
  if (lists.room != nullptr) {
    Chunk* ch = lists.room;
    UnlinkRoom(pool, *ch);
    lists.current = ch;
  } else {
    lists.current = NewChunk(pool, c);
  }
  return Take(*lists.current);
}

void* TakeFrom(Pool& pool, std::size_t c) {
  Chunk* ch = pool.classes[c].current;
  if (ch != nullptr && HasRoom(*ch)) return Take(*ch);
  return TakeSlow(pool, c);
}

// Hands the thread's chunks to the shared pool; empty ones go back to the heap.
struct ThreadEnd {
  bool armed = false;
  ~ThreadEnd() {
    Reserve& reserve = Shared();
    std::lock_guard lock(reserve.mutex);
    TakeRemote(t_pool);
    for (auto& lists : t_pool.classes) lists.current = nullptr;
    Chunk* ch = t_pool.all;
    while (ch != nullptr) {
      Chunk* next = ch->all_next;
      if (ch->live == 0) {
        ReleaseChunk(t_pool, *ch);
      } else {
        if (ch->has_room_listed) UnlinkRoom(t_pool, *ch);
        UnlinkAll(t_pool, *ch);
        ch->owner.store(&reserve.pool, std::memory_order_relaxed);
        LinkAll(reserve.pool, *ch);
        if (HasRoom(*ch)) LinkRoom(reserve.pool, *ch);
      }
      ch = next;
    }
    t_pool.all = nullptr;
    DropArena(t_pool);
    t_ended = true;
  }
};
thread_local ThreadEnd t_end;

void* AllocateSlow(std::size_t c) {
  Reserve& reserve = Shared();
  if (t_ended) {
    std::lock_guard lock(reserve.mutex);
    return TakeFrom(reserve.pool, c);
  }
  t_end.armed = true;  // registers the hand-over at thread end
  if (t_pool.has_pending.load(std::memory_order_relaxed)) {
    std::lock_guard lock(reserve.mutex);
    TakeRemote(t_pool);
  }
  return TakeFrom(t_pool, c);
}

bool Owned(const Chunk& ch) {
  return !t_ended && ch.owner.load(std::memory_order_relaxed) == &t_pool;
}

// The chunk's blocks are all free: it takes blocks from its start again.
void Empty(Chunk& ch) {
  ch.free = nullptr;
  ch.cur = reinterpret_cast<char*>(&ch) + kHeaderSize;
  ch.live = 0;
  ASAN_POISON_MEMORY_REGION(ch.cur, static_cast<std::size_t>(ch.end - ch.cur));
}

}  // namespace

void* Allocate(std::size_t size) {
  if (size > kMaxPooledSize) return ::operator new(size);
  const std::size_t c = ClassOf(size);
  if (!t_ended) {
    Chunk* ch = t_pool.classes[c].current;
    if (ch != nullptr && HasRoom(*ch)) return Take(*ch);
  }
  return AllocateSlow(c);
}

void Free(void* p, std::size_t size) noexcept {
  if (p == nullptr) return;
  if (size > kMaxPooledSize) {
    ::operator delete(p);
    return;
  }
  Chunk* ch = ChunkOf(p);
  if (!t_ended && ch->owner.load(std::memory_order_relaxed) == &t_pool) {
    Give(t_pool, *ch, p);
    return;
  }
  Reserve& reserve = Shared();
  std::lock_guard lock(reserve.mutex);
  Pool* owner = ch->owner.load(std::memory_order_relaxed);
  if (owner == &reserve.pool) {
    Give(reserve.pool, *ch, p);
    return;
  }
  // Another thread's chunk: its owner takes the block back on its next refill.
  ASAN_POISON_MEMORY_REGION(p, ClassSize(ch->cls));
  Node* n = static_cast<Node*>(p);
  SetNext(n, ch->remote);
  ch->remote = n;
  if (!ch->remote_listed) {
    ch->remote_listed = true;
    ch->pending_next = owner->pending;
    owner->pending = ch;
    owner->has_pending.store(true, std::memory_order_relaxed);
  }
}

// --- Sweep ----------------------------------------------------------------------

static_assert(Sweep::kChunkBytes == kChunkSize);

void Sweep::NewRun(std::uintptr_t chunk) noexcept {
  if (run_chunk_ != 0) {
    auto* ch = reinterpret_cast<Chunk*>(run_chunk_);
    if (!Owned(*ch)) {
      partial_ = true;  // another thread's chunk: its counts are not ours to touch
    } else {
      if (!ch->swept_listed) {
        ch->swept_listed = true;
        ch->swept_next = static_cast<Chunk*>(counted_);
        counted_ = ch;
      }
      ch->swept += run_;
    }
  }
  run_chunk_ = chunk;
  run_ = chunk != 0 ? 1 : 0;
}

bool Sweep::Partial() noexcept {
  NewRun(0);
  for (auto* ch = static_cast<Chunk*>(counted_); ch != nullptr && !partial_; ch = ch->swept_next) {
    partial_ = ch->swept != ch->live;
  }
  return partial_;
}

void Sweep::Free(void* p) noexcept {
  Chunk* ch = ChunkOf(p);
  if (!Owned(*ch)) {
    cellpool::Free(p, ClassSize(ch->cls));
    return;
  }
  if (ch->swept == ch->live) return;  // goes whole in Finish
  --ch->swept;
  Give(t_pool, *ch, p);
}

namespace {

// Unmaps chunks detached from their pool, in address order, chunks next to
// each other in one call: a 2 MiB region whose chunks all go is then given
// back in one call, not eight.
// The backer takes a run when it is idle, so that a large sheet's chunks go
// back on two processors.
void UnmapChunks(char** chunks, std::size_t n) {
  std::sort(chunks, chunks + n);
  const TGiveBack unmap = [](void* p, std::size_t size) noexcept { munmap(p, size); };
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    while (j < n && chunks[j] == chunks[j - 1] + kChunkSize) ++j;
    const std::size_t size = (j - i) * kChunkSize;
    if (!GiveBackOnBacker(unmap, chunks[i], size)) unmap(chunks[i], size);
    i = j;
  }
}

}  // namespace

void Sweep::Finish() noexcept {
  NewRun(0);
  auto* ch = static_cast<Chunk*>(counted_);
  counted_ = nullptr;
  partial_ = false;
  constexpr std::size_t kBatch = 64;
  char* batch[kBatch];
  std::size_t n = 0;
  while (ch != nullptr) {
    Chunk* next = ch->swept_next;
    const bool whole = ch->swept == ch->live;
    ch->swept = 0;
    ch->swept_next = nullptr;
    ch->swept_listed = false;
    if (whole) {
      if (t_pool.classes[ch->cls].current == ch) {
        Empty(*ch);
      } else {
        if (n == kBatch) {
          UnmapChunks(batch, n);
          n = 0;
        }
        batch[n++] = DetachChunk(t_pool, *ch);
      }
    }
    ch = next;
  }
  UnmapChunks(batch, n);
}

static_assert(kBufferSize == kChunkSize);

void* AllocateBuffer() {
  if (t_ended) {
    std::lock_guard lock(Shared().mutex);
    return CutFromRegion(Shared().pool);
  }
  t_end.armed = true;  // the region's rest goes back at thread end
  void* buffer = CutFromRegion(t_pool);
  // Backed now in one call instead of a fault per page as the file fills it.
  PrefaultPages(buffer, kBufferSize);
  return buffer;
}

void FreeBuffer(void* p) noexcept { UnmapRegion(p, kBufferSize); }

std::size_t RegionsMapped() noexcept { return t_pool.regions_mapped; }

}  // namespace xls::cellpool
