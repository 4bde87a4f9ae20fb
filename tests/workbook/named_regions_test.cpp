// Regions of the named range: aligned, zero-filled, named in 32 bits and back,
// taken again once given back, and handed out on several threads at once.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "workbook/MemoryRegion.h"
#include "workbook/NamedRegions.h"

namespace xls {
namespace {

TEST(NamedRegions, RegionsAreNamedZeroedAndTakenAgainOnceGivenBack) {
  // The count is taken first and later compared as a difference, so regions already held when the
  // test starts do not upset it.
  const std::size_t held = NamedRegionsHeld();
  auto* p = static_cast<std::uint8_t*>(TakeNamedRegion());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(NamedRegionsHeld(), held + 1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kRegionSize, 0u);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[kRegionSize - 1], 0);
  p[0] = 1;
  p[kRegionSize - 1] = 2;

  struct Case {
    const void* address;
    bool named;
  };
  int local = 0;
  const auto heap = std::make_unique<int>(0);
  // Lying inside the range is not enough to have a name: offsets 0, 8 and kRegionSize - 4 are
  // named, while p + 2 is refused although InNamedRange accepts it below. The stack and heap
  // addresses lie outside the range.
  const std::vector<Case> cases = {{p, true},      {p + 8, true},   {p + kRegionSize - 4, true},
                                   {p + 2, false}, {&local, false}, {heap.get(), false}};
  for (const Case& c : cases) {
    std::uint32_t name = 0;
    EXPECT_EQ(NameOf(c.address, name), c.named) << c.address;
    if (c.named) {
      EXPECT_EQ(NamedAddress(name), c.address);
    }
  }
  EXPECT_TRUE(InNamedRange(p + 2));
  EXPECT_FALSE(InNamedRange(&local));

  // Both ends were made nonzero above, so the zeros read after the region is taken again show that
  // its contents were dropped, not that they were never written.
  GiveNamedRegion(p);
  EXPECT_EQ(NamedRegionsHeld(), held);
  auto* again = static_cast<std::uint8_t*>(TakeNamedRegion());
  EXPECT_EQ(again, p) << "the region given back last is taken first";
  EXPECT_EQ(again[0], 0) << "its pages went back";
  EXPECT_EQ(again[kRegionSize - 1], 0);
  GiveNamedRegion(again);
  EXPECT_EQ(NamedRegionsHeld(), held);
}

TEST(NamedRegions, ThreadsTakeAndGiveBackRegionsOfTheirOwn) {
  const std::size_t held = NamedRegionsHeld();
  std::vector<std::thread> threads;
  std::vector<int> faults(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread writes only its own element of faults, so no lock is needed. The captured t is a
    // copy, because the loop goes on changing the original while threads run.
    threads.emplace_back([t, &faults] {
      for (int round = 0; round < 20; ++round) {
        std::uint8_t* mine[3];
        for (auto*& p : mine) {
          p = static_cast<std::uint8_t*>(TakeNamedRegion());
          if (p == nullptr) {
            ++faults[t];
            return;
          }
          // The mark is 1 to 4, never 0, so it differs between threads and from a fresh zeroed
          // page.
          p[4096] = static_cast<std::uint8_t>(t + 1);
        }
        // Another thread's region in the same place would have changed it.
        for (auto* p : mine) faults[t] += p[4096] != t + 1;
        for (auto* p : mine) GiveNamedRegion(p);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(faults[t], 0) << t;
  EXPECT_EQ(NamedRegionsHeld(), held);
}

}  // namespace
}  // namespace xls
