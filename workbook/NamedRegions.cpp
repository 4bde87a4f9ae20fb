#include "workbook/NamedRegions.h"

#include <sys/mman.h>

#include <array>
#include <mutex>

#include "workbook/MemoryRegion.h"
#include "workbook/PageBacker.h"

namespace xls {

namespace {

static_assert(sizeof(std::uintptr_t) >= 8, "a 32-bit address space has no room for the range");

// As large as 32-bit names reach; smaller ones are tried where the system
// refuses that much address space (a limit on it, a sanitizer's layout).
constexpr std::uintptr_t kLargestRange = (std::uintptr_t{1} << 32) * kNameUnit;
constexpr std::uintptr_t kSmallestRange = std::uintptr_t{1} << 30;

constexpr std::size_t kMostRegions = kLargestRange / kRegionSize;

// Nothing in it needs destroying: regions may be given back while the
// process ends, by owners destroyed after it would have been.
struct Range {
  std::mutex mutex;
  bool tried = false;
  std::uintptr_t start = 0;
  std::uintptr_t bytes = 0;
  std::uintptr_t untouched = 0;  // regions below it have been handed out once
  // The regions given back, by number.
  std::array<std::uint16_t, kMostRegions> free{};
  std::size_t freeCount = 0;
  std::size_t held = 0;
};
static_assert(kMostRegions <= 65536);

constinit Range theRange;

Range& TheRange() { return theRange; }

void Reserve(Range& range) {
  range.tried = true;
  for (std::uintptr_t size = kLargestRange; size >= kSmallestRange; size /= 4) {
    // Room to align the start; the slack stays reserved and unused.
    void* raw = mmap(nullptr, size + kRegionSize, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED) continue;
    const auto first = reinterpret_cast<std::uintptr_t>(raw);
    range.start = (first + kRegionSize - 1) & ~(std::uintptr_t{kRegionSize} - 1);
    range.bytes = size;
    range.untouched = range.start;
#ifdef MADV_NOHUGEPAGE
    // Small pages, as every region (MemoryRegion.h); the advice stays with
    // the parts made accessible later.
    (void)madvise(reinterpret_cast<void*>(range.start), size, MADV_NOHUGEPAGE);
#endif
    named_range::bytes.store(size, std::memory_order_relaxed);
    named_range::start.store(range.start, std::memory_order_relaxed);
    return;
  }
}

}  // namespace

void* TakeNamedRegion() noexcept {
  Range& range = TheRange();
  std::lock_guard lock(range.mutex);
  if (!range.tried) Reserve(range);
  void* region = nullptr;
  if (range.freeCount > 0) {
    region = reinterpret_cast<void*>(range.start +
                                     std::uintptr_t{range.free[range.freeCount - 1]} * kRegionSize);
  } else if (range.bytes > 0 && range.untouched + kRegionSize <= range.start + range.bytes) {
    region = reinterpret_cast<void*>(range.untouched);
  } else {
    return nullptr;
  }
  if (mprotect(region, kRegionSize, PROT_READ | PROT_WRITE) != 0) return nullptr;
  if (region == reinterpret_cast<void*>(range.untouched)) {
    range.untouched += kRegionSize;
  } else {
    --range.freeCount;
  }
  ++range.held;
  return region;
}

namespace {

void GiveBackNow(void* region, std::size_t) noexcept {
  Range& range = TheRange();
  (void)madvise(region, kRegionSize, MADV_DONTNEED);
  (void)mprotect(region, kRegionSize, PROT_NONE);
  std::lock_guard lock(range.mutex);
  const std::uintptr_t number =
      (reinterpret_cast<std::uintptr_t>(region) - range.start) / kRegionSize;
  range.free[range.freeCount++] = static_cast<std::uint16_t>(number);
  --range.held;
}

}  // namespace

void GiveNamedRegion(void* region) noexcept {
  if (region == nullptr) return;
  // The pages go back before the region is taken again (on the backer, when
  // it is idle): the next holder finds zeros, as in a fresh region, and no
  // wish of ours backs them behind its back.
  ForgetBacking(region, kRegionSize);
  if (!GiveBackOnBacker(GiveBackNow, region, kRegionSize)) GiveBackNow(region, kRegionSize);
}

bool InNamedRange(const void* p) noexcept {
  const std::uintptr_t offset =
      reinterpret_cast<std::uintptr_t>(p) - named_range::start.load(std::memory_order_relaxed);
  return offset < named_range::bytes.load(std::memory_order_relaxed);
}

std::size_t NamedRegionsHeld() noexcept {
  WaitForBacking();  // regions given back on the backer
  Range& range = TheRange();
  std::lock_guard lock(range.mutex);
  return range.held;
}

}  // namespace xls
