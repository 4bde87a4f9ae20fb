// Regions of fresh memory: aligned as asked, zero-filled, and a discarded
// range reads as zeros again while the rest keeps its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "workbook/MemoryRegion.h"

namespace xls {
namespace {

TEST(MemoryRegion, RegionsAreAlignedZeroedAndDiscardKeepsTheRest) {
  for (std::size_t size : {std::size_t{256 * 1024}, kRegionSize}) {
    auto* p = static_cast<std::uint8_t*>(size == kRegionSize ? MapRegion()
                                                             : MapAlignedRegion(size));
    const std::size_t alignment = size == kRegionSize ? kRegionAlignment : size;
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << size;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[size - 1], 0);
    std::memset(p, 0x5A, size);
    // Only whole pages inside the range go: the partial pages at its ends
    // keep their bytes.
    const std::size_t from = 10000, to = size - 5000;
    DiscardPages(p + from, to - from);
    EXPECT_EQ(p[from], 0x5A);
    EXPECT_EQ(p[to - 1], 0x5A);
    EXPECT_EQ(p[16384], 0);
    EXPECT_EQ(p[size - 8192 - 1], 0);
    EXPECT_EQ(p[0], 0x5A);
    EXPECT_EQ(p[size - 1], 0x5A);
    p[16384] = 7;  // a discarded page may be used again
    EXPECT_EQ(p[16384], 7);
    UnmapRegion(p, size);
  }
}

}  // namespace
}  // namespace xls
