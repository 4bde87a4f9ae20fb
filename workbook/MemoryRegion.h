// Large blocks of fresh memory straight from the system, for stores that
// grow to megabytes (cell pool chunks, the shared string table, a book stream
// being written): one mapping of kRegionSize that such a store cuts up, so
// that it grows with few calls and gives its memory back in few.
//
// Regions take small pages, never huge ones: on a virtual machine that hands
// memory freed in large blocks back to its host, a fresh huge page costs many
// times the small pages it replaces, and which one a read gets depends on the
// programs that ran before it. Small pages cost the same every time.
//
// A region lives until UnmapRegion; it is not copied or moved. Throws
// std::bad_alloc when the system has no address space left.
#pragma once

#include <cstddef>

namespace xls {

inline constexpr std::size_t kRegionSize = 2 * 1024 * 1024;
// What a region's start is aligned to: the cell pool's chunks find their
// header by masking a block's address.
inline constexpr std::size_t kRegionAlignment = 256 * 1024;

// `size` bytes aligned to `alignment` (a power of two, by default `size`),
// zero-filled on first touch, in small pages.
void* MapAlignedRegion(std::size_t size, std::size_t alignment = 0);
// A region of kRegionSize aligned to kRegionAlignment.
void* MapRegion();
// Gives back a region or a part of one (page-aligned start and size).
void UnmapRegion(void* p, std::size_t size) noexcept;
// The pages of [p, p + size) that lie wholly inside go back to the system;
// the range stays mapped and reads as zeros again.
void DiscardPages(void* p, std::size_t size) noexcept;

// Backs the pages of [p, p + size) that lie wholly inside with memory now, in
// one call rather than one fault each: for memory about to be filled.
void PrefaultPages(void* p, std::size_t size) noexcept;

// Whether the last whole page inside [p, p + size) is backed: for a range
// backed front to back by another thread, whether it is done (asking costs
// far less than backing present pages again).
bool LastPageBacked(void* p, std::size_t size) noexcept;

}  // namespace xls
