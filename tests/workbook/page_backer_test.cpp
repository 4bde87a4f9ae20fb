// Backing ahead makes pages present without changing a byte, a range given
// back before the backer reaches it stays given back, and memory handed to
// the backer to give back goes.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "workbook/MemoryRegion.h"
#include "workbook/PageBacker.h"

namespace xls {
namespace {

// Pages of [p, p + size) present in memory.
std::size_t Resident(void* p, std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> map((size + page - 1) / page);
  if (mincore(p, size, map.data()) != 0) return 0;
  std::size_t n = 0;
  for (unsigned char m : map) n += m & 1;
  return n;
}

TEST(PageBacker, BacksPagesAndKeepsTheirBytes) {
  auto* p = static_cast<std::uint8_t*>(MapRegion());
  std::memset(p, 0x5A, 4096);  // a page already in use keeps what it holds
  BackAhead(p, kRegionSize);
  WaitForBacking();
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(Resident(p, kRegionSize), kRegionSize / page);
  EXPECT_EQ(p[0], 0x5A);
  EXPECT_EQ(p[4095], 0x5A);
  EXPECT_EQ(p[4096], 0);
  EXPECT_EQ(p[kRegionSize - 1], 0);
  UnmapRegion(p, kRegionSize);
}

TEST(PageBacker, ForgottenOrUnmappedRangesAreLeftAlone) {
  // Wishes for a range given back, before and after: nothing fails, and the
  // forgotten range is not backed again once discarded.
  auto* p = static_cast<std::uint8_t*>(MapRegion());
  for (int k = 0; k < 200; ++k) BackAhead(p, kRegionSize);
  ForgetBacking(p, kRegionSize);
  DiscardPages(p, kRegionSize);
  WaitForBacking();
  EXPECT_EQ(Resident(p, kRegionSize), 0u);
  UnmapRegion(p, kRegionSize);
  BackAhead(p, kRegionSize);  // no longer mapped: refused by the system
  WaitForBacking();
  BackAhead(nullptr, 4096);
  BackAhead(p, 0);
  WaitForBacking();
}

// Memory handed to the backer to give back is gone once it is idle; a full
// queue of wishes never drops the give-back; and when the backer is not idle
// the caller is told to give it back itself.
TEST(PageBacker, GivesBackWhatItIsHandedWhenIdle) {
  const TGiveBack unmap = [](void* p, std::size_t size) noexcept { UnmapRegion(p, size); };
  auto* p = static_cast<std::uint8_t*>(MapRegion());
  BackAhead(p, 4096);
  WaitForBacking();  // started and idle
  std::memset(p, 1, kRegionSize);
  ASSERT_TRUE(GiveBackOnBacker(unmap, p, kRegionSize));
  for (int k = 0; k < 200; ++k) BackAhead(p, kRegionSize);  // more than the queue holds
  WaitForBacking();
  unsigned char map = 0;
  EXPECT_NE(mincore(p, 4096, &map), 0);  // unmapped
  EXPECT_FALSE(GiveBackOnBacker(nullptr, p, 4096));

  auto* q = static_cast<std::uint8_t*>(MapRegion());
  for (int k = 0; k < 64; ++k) BackAhead(q, kRegionSize);
  if (!GiveBackOnBacker(unmap, q, kRegionSize)) unmap(q, kRegionSize);
  WaitForBacking();
  EXPECT_NE(mincore(q, 4096, &map), 0);
}

}  // namespace
}  // namespace xls
