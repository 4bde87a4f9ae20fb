/*
 * Maps private memory at twice the wanted size and trims it to an aligned block, which the
 * huge-page variant then marks with madvise. Page advice goes through one helper that rounds a
 * range inward, so data sharing an edge page is untouched.
 */
#include "workbook/HugeRegion.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace xls {

void* MapAlignedRegion(std::size_t size) {
  void* raw = mmap(nullptr, 2 * size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  // The mask needs size to be a power of two. With size 2 MiB and a mapping from 3 to 7 MiB,
  // aligned is 4 MiB, and 3 to 4 and 6 to 7 MiB are unmapped.
  const std::uintptr_t aligned = (start + size - 1) & ~(size - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t tail = aligned + size;
  if (start + 2 * size > tail) munmap(reinterpret_cast<void*>(tail), start + 2 * size - tail);
  return reinterpret_cast<void*>(aligned);
}

void* MapHugeRegion() {
  void* region = MapAlignedRegion(kHugeRegionSize);
#ifdef MADV_HUGEPAGE
  (void)madvise(region, kHugeRegionSize, MADV_HUGEPAGE);
#endif
  return region;
}

void UnmapRegion(void* p, std::size_t size) noexcept {
  if (p != nullptr && size > 0) munmap(p, size);
}

namespace {

// Whole pages inside [p, p + size) get `advice`.
void AdviseInside(void* p, std::size_t size, int advice) {
  static const auto kPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t from = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t to = (start + size) & ~(kPage - 1);
  // Without a whole page inside, to can even lie below from, and the unsigned difference would
  // wrap.
  if (to > from) (void)madvise(reinterpret_cast<void*>(from), to - from, advice);
}

}  // namespace

void DiscardPages(void* p, std::size_t size) noexcept { AdviseInside(p, size, MADV_DONTNEED); }

void PrefaultPages(void* p, std::size_t size) noexcept {
  // Older kernels refuse the advice; the pages are then backed on first touch.
#ifdef MADV_POPULATE_WRITE
  AdviseInside(p, size, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)size;
#endif
}

}  // namespace xls
