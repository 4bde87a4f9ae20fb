/*
 * Maps private memory with enough slack to cut out an aligned block, and unmaps the rest.
 * Discarding, prefaulting and the backing query all round a range inward to whole pages, so they
 * agree on which pages they mean.
 */
#include "workbook/MemoryRegion.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <new>

namespace xls {

void* MapAlignedRegion(std::size_t size, std::size_t alignment) {
  if (alignment == 0) alignment = size;
  // One alignment of slack leaves room for an aligned start wherever mmap places the block.
  const std::size_t mapped = size + alignment;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  // For 2048 KiB aligned to 256 KiB and a mapping starting at 100 KiB, aligned is 256 KiB: 156 KiB
  // go back in front and 100 KiB behind.
  const std::uintptr_t aligned = (start + alignment - 1) & ~(alignment - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::uintptr_t tail = aligned + size;
  if (start + mapped > tail) munmap(reinterpret_cast<void*>(tail), start + mapped - tail);
#ifdef MADV_NOHUGEPAGE
  // Also where the system gives huge pages unasked.
  (void)madvise(reinterpret_cast<void*>(aligned), size, MADV_NOHUGEPAGE);
#endif
  return reinterpret_cast<void*>(aligned);
}

void* MapRegion() { return MapAlignedRegion(kRegionSize, kRegionAlignment); }

void UnmapRegion(void* p, std::size_t size) noexcept {
  if (p != nullptr && size > 0) munmap(p, size);
}

namespace {

// Whole pages inside [p, p + size) get `advice`.
void AdviseInside(void* p, std::size_t size, int advice) {
  static const auto kPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  // With 4096-byte pages, p = 5000 and size = 10000 give from = 8192 and to = 12288, so one page
  // is advised.
  const std::uintptr_t from = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t to = (start + size) & ~(kPage - 1);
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

bool LastPageBacked(void* p, std::size_t size) noexcept {
  static const auto kPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t from = (start + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t to = (start + size) & ~(kPage - 1);
  // No whole page inside counts as not backed, as does a failed query below.
  if (to <= from) return false;
  unsigned char backed = 0;
  // Asks about the final page alone; a true result says nothing of earlier pages unless they were
  // backed in order.
  if (mincore(reinterpret_cast<void*>(to - kPage), kPage, &backed) != 0) return false;
  return (backed & 1) != 0;
}

}  // namespace xls
