// Large blocks of fresh memory straight from the system, for stores that
// grow to megabytes (cell pool chunks, the shared string table): a region
// aligned to 2 MiB is opened to huge pages, so filling it costs one page
// fault per 2 MiB instead of one per 4 KiB, and giving it back is one call.
//
// A region lives until UnmapRegion; it is not copied or moved. Throws
// std::bad_alloc when the system has no address space left.
#pragma once

#include <cstddef>

namespace xls {

inline constexpr std::size_t kHugeRegionSize = 2 * 1024 * 1024;

// `size` bytes aligned to `size`, a power of two; zero-filled on first touch.
void* MapAlignedRegion(std::size_t size);
// A region of kHugeRegionSize aligned to it, open to huge pages.
void* MapHugeRegion();
// Gives back a region or a part of one (page-aligned start and size).
void UnmapRegion(void* p, std::size_t size) noexcept;
// The pages of [p, p + size) that lie wholly inside go back to the system;
// the range stays mapped and reads as zeros again.
void DiscardPages(void* p, std::size_t size) noexcept;

// Backs the pages of [p, p + size) that lie wholly inside with memory now, in
// one call rather than one fault each: for a buffer about to be filled.
void PrefaultPages(void* p, std::size_t size) noexcept;

}  // namespace xls
