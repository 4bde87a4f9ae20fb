// The string table's store past its first megabyte: entries laid one after
// another through large regions (some across the middle of one), read back
// whole after a read gave the unused rest back, and again after Clear.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "biff/SST2.h"
#include "tests/biff/sst_round_trip.h"
#include "workbook/MemoryRegion.h"
#include "workbook/NamedRegions.h"
#include "workbook/XLSFonts2.h"

namespace xls {
namespace {

std::u16string Text(int i, std::size_t length, char16_t fill) {
  std::u16string t = u"#";
  for (int k = i; k > 0; k /= 10) t += static_cast<char16_t>(u'0' + k % 10);
  t.resize(length, fill);
  return t;
}

TEST(SSTStore, LargeTablesKeepEveryEntryThroughReadAndClear) {
  // 1016- and 2016-byte entries do not divide a megabyte: many lie across
  // the edge of one.
  std::vector<std::u16string> texts;
  for (int i = 0; i < 6000; ++i) {
    texts.push_back(Text(i, i % 2 == 0 ? 1001 : 1002, i % 5 == 0 ? u'\x4E2D' : u'x'));
  }
  TXFonts fonts;
  TSST2 sst(&fonts);
  for (const auto& t : texts) sst.AddString(t);
  const std::vector<std::uint8_t> written = WrittenSST(sst);
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(sst.GetEntry(i).Text(), texts[std::size_t(i)]) << i;

  TSST2 back(&fonts);
  ReadBackSST(written, back);
  ASSERT_EQ(back.Count(), 6000);
  // New texts go into the room the read left (given back, then used again).
  for (int i = 0; i < 2000; ++i) back.AddString(Text(i, 700, u'n'));
  for (int i = 0; i < 6000; ++i) ASSERT_EQ(back.GetEntry(i).Text(), texts[std::size_t(i)]) << i;
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(back.GetEntry(6000 + i).Text(), Text(i, 700, u'n'));

  back.Clear();
  EXPECT_EQ(back.Count(), 0);
  for (int i = 0; i < 6000; i += 2) back.AddString(texts[std::size_t(i)]);
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(&back.AddString(texts[std::size_t(2 * i)]), &back.GetEntry(i)) << i;
  }
}

// A large table read from a file keeps its places at the front of the
// store's region (a smaller or a larger one in memory of their own): they
// hold through growing past the room read, a write leaving entries out, and
// Clear.
TEST(SSTStore, PlacesOfLargeTablesHoldThroughGrowthWriteAndClear) {
  for (int count : {20000, 100000, 270000}) {
    std::vector<std::u16string> texts;
    for (int i = 0; i < count; ++i) texts.push_back(Text(i, 9, i % 7 == 0 ? u'\x4E2D' : u'y'));
    TXFonts fonts;
    TSST2 sst(&fonts);
    for (const auto& t : texts) sst.AddString(t);
    TSST2 back(&fonts);
    ReadBackSST(WrittenSST(sst), back);
    ASSERT_EQ(back.Count(), count);
    for (int i = 0; i < 3000; ++i) {
      texts.push_back(Text(count + i, 12, u'g'));
      TSST2::AddRef(back.GetEntry(i));  // read entries count no use yet
    }
    for (int i = count; i < count + 3000; ++i) back.AddString(texts[std::size_t(i)]);
    for (int i = 0; i < count + 3000; ++i) {
      ASSERT_EQ(back.GetEntry(i).Text(), texts[std::size_t(i)]) << count << " " << i;
    }
    // Only the first 3000 read and the 3000 added are in use.
    TSST2 again(&fonts);
    ReadBackSST(WrittenSST(back), again);
    ASSERT_EQ(back.Count(), 6000) << count;
    ASSERT_EQ(again.Count(), 6000) << count;
    for (int i = 0; i < 6000; ++i) {
      const std::u16string& t = texts[std::size_t(i < 3000 ? i : count + i - 3000)];
      ASSERT_EQ(back.GetEntry(i).Text(), t) << count << " " << i;
      ASSERT_EQ(again.GetEntry(i).Text(), t) << count << " " << i;
    }
    back.Clear();
    EXPECT_EQ(back.Count(), 0);
    EXPECT_EQ(back.AddString(texts[5]).Index(), 0);
  }
}

TEST(SSTStore, EntriesHaveNamesAndAClearedTablesRegionsAreTakenAgain) {
  // Small entries first (the first blocks), then enough large ones for
  // several regions.
  std::vector<std::u16string> texts;
  for (int i = 0; i < 200; ++i) texts.push_back(Text(i, 5, u'a'));
  for (int i = 0; i < 3000; ++i) texts.push_back(Text(i, 1500, u'\x4E2D'));
  TXFonts fonts;
  const std::size_t held = NamedRegionsHeld();
  auto regionsOf = [&](TSST2& sst) {
    std::set<std::uintptr_t> regions;
    for (const auto& t : texts) {
      TSSTEntry& entry = sst.AddString(t);
      std::uint32_t name = 0;
      EXPECT_TRUE(NameOf(&entry, name));
      EXPECT_EQ(NamedAddress(name), &entry);
      regions.insert(reinterpret_cast<std::uintptr_t>(&entry) & ~(kRegionSize - 1));
    }
    return regions;
  };
  TSST2 first(&fonts);
  const std::set<std::uintptr_t> regions = regionsOf(first);
  EXPECT_GE(regions.size(), 4u);
  EXPECT_GE(NamedRegionsHeld(), held + regions.size());
  first.Clear();
  EXPECT_EQ(NamedRegionsHeld(), held) << "Clear gives every region back";
  TSST2 second(&fonts);
  EXPECT_EQ(regionsOf(second), regions) << "the next table takes the same regions";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(second.GetEntry(static_cast<int>(i)).Text(), texts[i]) << i;
  }
}

}  // namespace
}  // namespace xls
