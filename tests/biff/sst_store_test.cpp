// The string table's store past its first megabyte: entries laid one after
// another through large regions (some across the middle of one), read back
// whole after a read gave the unused rest back, and again after Clear.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biff/SST2.h"
#include "tests/biff/sst_round_trip.h"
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

}  // namespace
}  // namespace xls
