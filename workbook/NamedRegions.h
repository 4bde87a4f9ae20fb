// Regions of kRegionSize cut from one range of address space that the process
// reserves once: an address inside the range has a 32-bit name (its offset
// from the range's start in units of kNameUnit), so that a store of many
// pointers into such regions (the string cells' entries) can keep each in 4
// bytes and turn it back without knowing whose region it lies in.
//
// The range is reserved inaccessible and without swap accounting the first
// time a region is asked for; a region handed out is made accessible (its
// pages backed on first touch, in small pages), a region given back has its
// pages returned to the system and goes inaccessible onto a free list, from
// which the next hand-out takes it. Hand-out and give-back are safe on any
// thread. A name stays valid as long as the region is held.
//
// Nothing raises: when the range cannot be reserved or is used up,
// TakeNamedRegion gives nullptr and the caller takes memory of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace xls {

// What a name counts in: addresses named are multiples of it.
inline constexpr std::size_t kNameUnit = 4;

namespace named_range {
// Start and size of the range; 0 until it is reserved, then fixed.
inline std::atomic<std::uintptr_t> start{0};
inline std::atomic<std::uintptr_t> bytes{0};
}  // namespace named_range

// A region of kRegionSize aligned to kRegionSize, or nullptr.
void* TakeNamedRegion() noexcept;
// Gives back a region TakeNamedRegion handed out.
void GiveNamedRegion(void* region) noexcept;
// Whether `p` lies in the range (a region from it, held or not).
bool InNamedRange(const void* p) noexcept;
// Regions handed out and not given back (for the tests).
std::size_t NamedRegionsHeld() noexcept;

// The name of `p` when it lies in the range on a multiple of kNameUnit.
inline bool NameOf(const void* p, std::uint32_t& name) {
  const std::uintptr_t offset =
      reinterpret_cast<std::uintptr_t>(p) - named_range::start.load(std::memory_order_relaxed);
  if (offset >= named_range::bytes.load(std::memory_order_relaxed) || offset % kNameUnit != 0) {
    return false;
  }
  name = static_cast<std::uint32_t>(offset / kNameUnit);
  return true;
}

// The address NameOf named.
inline void* NamedAddress(std::uint32_t name) {
  return reinterpret_cast<void*>(named_range::start.load(std::memory_order_relaxed) +
                                 std::uintptr_t{name} * kNameUnit);
}

}  // namespace xls
