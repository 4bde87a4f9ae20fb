/*
 * Writes shared string tables into BIFF records in memory and reads records back, comparing texts,
 * use counts, runs, phonetic bytes and the exact places where records are split. Tables become
 * bytes through WriteTable and are taken apart by SplitRecords; reading goes through ReadTable for
 * a whole stream or through TContinuedRecord::FromPieces for record bodies built by hand. A read
 * starts with BeginRead, and some tests also call it before adding strings to hold their order.
 * Write leaves out entries without a use, so a test must give a use to the entries it wants back.
 * Expected sizes rest on a limit of 8224 data bytes per record.
 */
#include "biff/SST2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "biff/RecordIds.h"
#include "biff/XLSStream2.h"
#include "tests/support/Bytes.h"
#include "tests/support/StringTableTexts.h"
#include "workbook/Exception.h"
#include "workbook/XLSFonts2.h"

namespace xls {
namespace {

using support::Put16;
using support::Put32;

// One record cut from a stream; `data` holds the body without its 4-byte header, so a stream
// offset inside the body is position + 4 + index.
struct Record {
  std::uint16_t id;
  std::uint32_t position;  // of the header
  std::vector<std::uint8_t> data;
};

// Walks the stream by header: a 16-bit id, then a 16-bit body length, both low byte first. The
// walk ends when fewer than 4 bytes are left, and the check after the loop reports such a
// remainder.
std::vector<Record> SplitRecords(const std::vector<std::uint8_t>& bytes) {
  std::vector<Record> out;
  std::size_t p = 0;
  while (p + 4 <= bytes.size()) {
    const std::uint16_t id = static_cast<std::uint16_t>(bytes[p] | (bytes[p + 1] << 8));
    const std::size_t len = bytes[p + 2] | (bytes[p + 3] << 8);
    EXPECT_LE(p + 4 + len, bytes.size());
    out.push_back({id, static_cast<std::uint32_t>(p),
                   std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(p) + 4,
                                             bytes.begin() + static_cast<long>(p + 4 + len))});
    p += 4 + len;
  }
  EXPECT_EQ(p, bytes.size());
  return out;
}

// Writes the table after `prefix` bytes of other records and returns all bytes.
std::vector<std::uint8_t> WriteTable(TSST2& sst, std::size_t prefix = 0) {
  MemoryRawStream mem;
  TXLSStream stream;
  stream.OpenOn(mem, TExcelVersion::xvExcel97);
  // The filler record's own header takes 4 of the `prefix` bytes, so 20 gives a 16-byte body and
  // the table starts at stream position 20. `prefix` must be 0 or at least 4, or the unsigned
  // subtraction wraps.
  if (prefix > 0) {
    std::vector<std::uint8_t> filler(prefix - 4, 0);
    stream.WriteHeader(0x0809, static_cast<std::uint16_t>(filler.size()));
    stream.Write(filler.data(), static_cast<std::uint32_t>(filler.size()));
  }
  sst.Write(stream);
  stream.Close();
  return mem.Bytes();
}

// Skips records up to the SST and hands its header to Read. It must return void because the ASSERT
// macros return from the function they stand in; a failure here ends only this helper, and the
// calling test goes on.
void ReadTable(TSST2& sst, const std::vector<std::uint8_t>& bytes) {
  MemoryRawStream mem(bytes);
  TXLSStream stream;
  stream.OpenOn(mem, TExcelVersion::xvExcel97);
  TRecordHeader h;
  ASSERT_EQ(stream.ReadHeader(h), 4u);
  while (h.Id != Id(RecordId::Sst)) {
    // The body has to be consumed before the next ReadHeader, which expects to stand at the start
    // of a record.
    std::vector<std::uint8_t> skip(h.Length);
    stream.ReadData(h, skip.data(), h.Length);
    ASSERT_EQ(stream.ReadHeader(h), 4u);
  }
  sst.BeginRead();
  sst.Read(stream, h);
  sst.EndRead();
}

std::uint16_t U16At(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}
std::uint32_t U32At(const std::vector<std::uint8_t>& d, std::size_t at) {
  return U16At(d, at) | (static_cast<std::uint32_t>(U16At(d, at + 2)) << 16);
}

// Appends one byte per character up to the terminating zero. No length is written, so the caller
// puts the count and the option byte first.
void PutText(std::vector<std::uint8_t>& d, const char* s) {
  for (; *s; ++s) d.push_back(static_cast<std::uint8_t>(*s));
}
void PutWide(std::vector<std::uint8_t>& d, const char16_t* s) {
  for (; *s; ++s) Put16(d, *s);
}

// The 8 bytes that open an SST body: the total number of uses, then the number of strings that
// follow.
std::vector<std::uint8_t> SstStart(std::uint32_t total, std::uint32_t count) {
  std::vector<std::uint8_t> d;
  Put32(d, total);
  Put32(d, count);
  return d;
}

// Returns the message of the Exception raised by reading the pieces, or an empty text when the
// read succeeds, which then differs from the message a case expects. Exceptions of other types
// pass through and fail the test.
std::string ReadError(const std::vector<std::vector<std::uint8_t>>& pieces, TXFonts* fonts) {
  TSST2 sst(fonts);
  sst.BeginRead();
  try {
    sst.Read(TContinuedRecord::FromPieces(Id(RecordId::Sst), pieces));
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Each byte is added after a shift by 4 bits: "abc" gives 0x61, then 0x610 + 0x62 = 0x672, then
// 0x6720 + 0x63 = 0x6783. Three or four bytes never reach the top nibble; the 19 characters of the
// longer text do, so it covers the folding.
TEST(StrHash, ShiftsAndFoldsTheTopNibble) {
  const std::string abc = "abc";
  EXPECT_EQ(StrHash({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()}), 0x6783u);
  const std::string fox = "The quick brown fox";
  EXPECT_EQ(StrHash({reinterpret_cast<const std::uint8_t*>(fox.data()), fox.size()}), 0x3BA7E18u);
  const std::uint8_t zhong[] = {0x2D, 0x4E, 0x87, 0x65};  // 中文 as UTF-16LE
  EXPECT_EQ(StrHash(zhong), 0x326D5u);
  EXPECT_EQ(StrHash({}), 0u);
}

TEST(SST2, AddingCountsUsesAndKeepsOneEntryPerText) {
  TXFonts fonts;
  TSST2 sst(&fonts);
  TSSTEntry& a = sst.AddString(u"abc");
  TSSTEntry& again = sst.AddString(u"abc");
  EXPECT_EQ(&a, &again);
  EXPECT_EQ(sst.Count(), 1);
  EXPECT_EQ(a.RefCount(), 2);
  EXPECT_EQ(sst.TotalUses(), 2u);

  // U+00E9 fits in 8 bits, so the text stays narrow and takes one byte per character.
  TSSTEntry& e = sst.AddString(u"caf\u00E9");
  EXPECT_FALSE(e.IsWide());
  EXPECT_EQ(std::vector<std::uint8_t>(e.CharBytes().begin(), e.CharBytes().end()),
            (std::vector<std::uint8_t>{'c', 'a', 'f', 0xE9}));
  // One character above 0xFF makes the whole text wide, so even 'A' takes two bytes here.
  TSSTEntry& w = sst.AddString(u"生产A");
  EXPECT_TRUE(w.IsWide());
  EXPECT_EQ(w.Type(), 1);
  EXPECT_EQ(w.CharCount(), 3);
  EXPECT_EQ(std::vector<std::uint8_t>(w.CharBytes().begin(), w.CharBytes().end()),
            (std::vector<std::uint8_t>{0x1F, 0x75, 0xA7, 0x4E, 'A', 0}));
  EXPECT_EQ(sst.GetText(w), u"生产A");
  EXPECT_EQ(sst.GetText(e), u"caf\u00E9");
  // The same characters in the other width are another text.
  EXPECT_NE(&sst.AddStringW(u"abc"), &a);

  // Indexes 0 to 3 belong to "abc", "café", "生产A" and the wide "abc", so "zeta" gets 4. The
  // repeated "abc" and "生产A" add no entry, which leaves "x" as the last one.
  for (const char16_t* t : {u"zeta", u"alpha", u"", u"Mid", u"abc", u"生产A", u"x"})
    sst.AddString(t);
  // New texts are appended in the order first added.
  EXPECT_EQ(sst.GetText(sst.GetEntry(4)), u"zeta");
  EXPECT_EQ(sst.GetText(sst.GetEntry(sst.Count() - 1)), u"x");
  for (int i = 0; i < sst.Count(); ++i) {
    EXPECT_EQ(sst.GetEntry(i).Index(), i);
    // No index equals -2, so the comparison below fails if Find leaves `at` untouched.
    int at = -2;
    const TSSTEntry& entry = sst.GetEntry(i);
    EXPECT_TRUE(sst.Find(entry.Hash(), entry.CharBytes(), entry.IsWide(), at));
    EXPECT_EQ(at, i);
  }
  // "abc" was added twice at the start and once in the loop; this call makes the fourth use.
  EXPECT_EQ(sst.AddString(u"abc").RefCount(), 4);
  EXPECT_THROW(sst.GetEntry(sst.Count()), Exception);
  EXPECT_THROW(sst.GetEntry(-1), Exception);
  // The character count is a 16-bit field, so 65535 is the longest text and 65536 is one too many.
  EXPECT_THROW(sst.AddString(std::u16string(65536, u'x')), Exception);
}

// With no strings the SST body is its two zero counters, and the EXTSST body is the bucket size 8
// with no bucket behind it.
TEST(SST2, EmptyTableWritesBareSstAndExtsst) {
  TXFonts fonts;
  TSST2 sst(&fonts);
  const auto records = SplitRecords(WriteTable(sst));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].id, 0x00FC);
  EXPECT_EQ(records[0].data, (std::vector<std::uint8_t>(8, 0)));
  EXPECT_EQ(records[1].id, 0x00FF);
  EXPECT_EQ(records[1].data, (std::vector<std::uint8_t>{8, 0}));
}

TEST(SST2, WriteWithoutFontsRaises) {
  TSST2 sst(nullptr);
  sst.AddString(u"a");
  MemoryRawStream mem;
  TXLSStream stream;
  stream.OpenOn(mem, TExcelVersion::xvExcel97);
  try {
    sst.Write(stream);
    // Reached only if Write did not raise.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not write SST when FFonts = Nil");
  }
}

// A bucket takes 8 bytes after the 2-byte bucket size, so 1027 buckets make 8218 bytes and 1028
// would make 8226, over the limit of 8224. Hence 8216 strings still fit with size 8 (8216 / 8 =
// 1027), while 8217 need size 9.
TEST(ExtSST, BucketSizeKeepsTheRecordWithinItsLimit) {
  struct Case {
    std::uint32_t count, bucket;
  } cases[] = {{0, 8},      {100, 8},   {8216, 8},   {8217, 9},   {8221, 9},
               {10000, 10}, {9249, 10}, {16440, 17}, {65535, 64}, {1000000, 974}};
  for (const Case& c : cases) {
    TExtSST ext;
    ext.SetBucketSize(c.count);
    EXPECT_EQ(ext.BucketSize(), c.bucket) << c.count;
  }
  // The step grows with n: below 64 every count is tried, later about one in n / 64, which keeps
  // the sweep short while it still meets many bucket sizes.
  for (std::uint32_t n = 0; n < 200000; n += 1 + n / 64) {
    TExtSST ext;
    ext.SetBucketSize(n);
    const std::uint32_t b = ext.BucketSize();
    EXPECT_LE((n + b - 1) / b, 1027u) << n;
    // The size may exceed the quotient where rounding up needs it, but it must not fall below the
    // quotient or below 8.
    EXPECT_GE(b, std::max<std::uint32_t>(8, n * 8 / 8222 + 1)) << n;
  }
}

// Every bucket names the header of string i * bucket size: its position in
// the stream and its offset from the header of the record it starts in.
void CheckExtSst(const std::vector<std::uint8_t>& bytes, std::uint32_t strings,
                 std::uint32_t prefix) {
  const auto records = SplitRecords(bytes);
  ASSERT_GE(records.size(), 2u);
  const Record& ext = records.back();
  ASSERT_EQ(ext.id, 0x00FF);
  ASSERT_LE(ext.data.size(), 8224u);
  // The bucket size is taken from the record itself, and a last partial bucket counts as one: 100
  // strings in buckets of 8 give 13 buckets and 2 + 8 * 13 = 106 bytes.
  const std::uint32_t bucket = U16At(ext.data, 0);
  const std::uint32_t buckets = (strings + bucket - 1) / bucket;
  ASSERT_EQ(ext.data.size(), 2 + 8 * buckets);
  for (std::uint32_t k = 0; k < buckets; ++k) {
    // A bucket is a 32-bit stream position, a 16-bit offset and 16 bits that must be 0.
    const std::uint32_t pos = U32At(ext.data, 2 + 8 * k);
    const std::uint16_t off = U16At(ext.data, 6 + 8 * k);
    EXPECT_EQ(U16At(ext.data, 8 + 8 * k), 0);
    // Going back by the offset must land exactly on the header of an SST or CONTINUE record. The
    // offset counts that 4-byte header too, so it has to stay below 4 plus the body size.
    const std::uint32_t header = pos - off;
    bool found = false;
    for (const Record& r : records) {
      if (r.position == header) {
        found = r.id == 0x00FC || r.id == 0x003C;
        ASSERT_LT(off, 4 + r.data.size());
      }
    }
    ASSERT_TRUE(found) << "bucket " << k;
    // Strings are "s" followed by their number in 5 digits.
    ASSERT_EQ(U16At(bytes, pos), 6);
    ASSERT_EQ(bytes[pos + 2], 0);
    const std::string text(bytes.begin() + pos + 3, bytes.begin() + pos + 9);
    char expected[16];
    // Bucket k must point at string k * bucket; with size 9, bucket 2 has to name "s00018".
    std::snprintf(expected, sizeof expected, "s%05u", (k * bucket) % 100000);
    ASSERT_EQ(text, expected);
  }
  if (buckets > 0) {
    // The first string lies behind the 4-byte record header and the two 4-byte counters, which
    // makes 12 bytes.
    EXPECT_EQ(U32At(ext.data, 2), prefix + 12);
    EXPECT_EQ(U16At(ext.data, 6), 12);
  }
}

TEST(SST2, ExtsstPointsAtBucketStringsAroundTheRecordLimit) {
  // The counts lie on both sides of the step from 8216 to 8217, where the bucket size goes from 8
  // to 9 and the number of buckets drops from 1027 to 913.
  for (std::uint32_t n : {100u, 8216u, 8217u, 8219u, 8221u, 10000u}) {
    TXFonts fonts;
    TSST2 sst(&fonts);
    sst.BeginRead();  // keep the strings in the order added
    for (std::uint32_t i = 0; i < n; ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "s%05u", i % 100000);
      sst.AddString8(text);
    }
    // The 20 bytes in front show that bucket positions count from the start of the stream and not
    // from the SST.
    const auto bytes = WriteTable(sst, 20);
    SCOPED_TRACE(n);
    CheckExtSst(bytes, n, 20);
    TSST2 back(&fonts);
    ReadTable(back, bytes);
    EXPECT_EQ(back.Count(), static_cast<int>(n));
  }
}

// Layout at the end of the first record. The first string fills the record
// up to `left` bytes, then the second string follows.
struct Layout {
  std::vector<Record> records;
  std::vector<std::uint8_t> bytes;
};

// Writes a table whose first string ends exactly `left` bytes before the first record is full. Of
// the 8224 bytes the counters take 8, leaving 8216, and the string's header takes 3: with `left`
// 15 the filler has 8198 characters, and 8 + 3 + 8198 = 8209.
Layout WriteAfterFiller(std::size_t left, const std::function<void(TSST2&)>& addSecond) {
  TXFonts fonts;
  TSST2 sst(&fonts);
  sst.BeginRead();
  sst.AddString8(std::string(8216 - left - 3, 'f'));
  addSecond(sst);
  std::vector<std::uint8_t> bytes = WriteTable(sst);
  // Braced initialisers are evaluated left to right, so the bytes are split before they are moved
  // away. This depends on `records` standing before `bytes` in Layout.
  return {SplitRecords(bytes), std::move(bytes)};
}

TEST(SST2, StringHeadersAreNeverSplit) {
  const auto twenty = [](TSST2& sst) { sst.AddString8("abcdefghijklmnopqrst"); };
  {
    // 15 bytes left: the second string starts a CONTINUE record.
    const Layout l = WriteAfterFiller(15, twenty);
    // The three records are the SST, one CONTINUE and the closing EXTSST.
    ASSERT_EQ(l.records.size(), 3u);
    EXPECT_EQ(l.records[0].data.size(), 8224u - 15);
    EXPECT_EQ(l.records[1].id, 0x003C);
    // 23 is the 3-byte header plus 20 characters. No option byte comes first, because this record
    // starts with a new string and not in the middle of one.
    EXPECT_EQ(l.records[1].data.size(), 23u);
    EXPECT_EQ(U16At(l.records[1].data, 0), 20);
  }
  {
    // 16 bytes left: header and 13 characters here, the rest behind option byte 0.
    const Layout l = WriteAfterFiller(16, twenty);
    ASSERT_EQ(l.records.size(), 3u);
    EXPECT_EQ(l.records[0].data.size(), 8224u);
    EXPECT_EQ(l.records[1].id, 0x003C);
    EXPECT_EQ(l.records[1].data, (std::vector<std::uint8_t>{0, 'n', 'o', 'p', 'q', 'r', 's', 't'}));
  }
}

TEST(SST2, WideCharactersAreSplitBetweenCharactersAndPairs) {
  // 18 bytes left: after the 3-byte header 15 remain, an odd count.
  const Layout l = WriteAfterFiller(18, [](TSST2& sst) { sst.AddStringW(u"ABCDEFGHIJ"); });
  ASSERT_EQ(l.records.size(), 3u);
  EXPECT_EQ(l.records[0].data.size(), 8223u);
  const auto& cont = l.records[1].data;
  ASSERT_EQ(cont.size(), 7u);
  EXPECT_EQ(cont[0], 1);
  EXPECT_EQ(cont, (std::vector<std::uint8_t>{1, 'H', 0, 'I', 0, 'J', 0}));
  const auto& first = l.records[0].data;
  EXPECT_EQ(first[first.size() - 2], 'G');
  EXPECT_EQ(first[first.size() - 1], 0);

  // Nor is a surrogate pair cut, which readers decoding each record alone refuse.
  const std::u16string paired = u"ABCDEF\U0001F600XY";
  const Layout p = WriteAfterFiller(18, [&](TSST2& sst) { sst.AddStringW(paired); });
  ASSERT_EQ(p.records.size(), 3u);
  // A to F take 12 of the 15 bytes. The first half of the pair would still fit, but it moves on
  // with the second, so the record ends 3 bytes short of 8224.
  EXPECT_EQ(p.records[0].data.size(), 8221u);
  EXPECT_EQ(p.records[1].data,
            (std::vector<std::uint8_t>{1, 0x3D, 0xD8, 0x00, 0xDE, 'X', 0, 'Y', 0}));
  TXFonts fonts;
  TSST2 back(&fonts);
  ReadTable(back, p.bytes);
  EXPECT_EQ(back.GetEntry(1).Text(), paired);
}

TEST(SST2, RunsAreNeverSplit) {
  // Rich header 5 + 10 characters leaves 3 bytes: the run opens the CONTINUE.
  const Layout l = WriteAfterFiller(18, [](TSST2& sst) {
    TSSTEntry& e = sst.AddString8("0123456789", 1);
    e.Runs()[0].FirstChar = 2;
    e.Runs()[0].FontIndex = 6;
  });
  ASSERT_EQ(l.records.size(), 3u);
  // A run takes 4 bytes, one more than is left, so these 3 bytes stay unused. The CONTINUE starts
  // directly with the run, since an option byte is written only where characters go on.
  EXPECT_EQ(l.records[0].data.size(), 8221u);
  EXPECT_EQ(l.records[1].data, (std::vector<std::uint8_t>{2, 0, 6, 0}));
}

// The first string announces 4 characters but its record ends after "ab"; the option byte 1
// opening the next record says that the rest is UTF-16. The stored entry has to be wide
// throughout, so the two narrow characters must be widened afterwards.
TEST(SST2, ReadWidensEightBitPiecesWhenTheStringGoesOnAsUtf16) {
  TXFonts fonts;
  TSST2 sst(&fonts);
  auto first = SstStart(3, 2);
  Put16(first, 4);
  first.push_back(0);
  PutText(first, "ab");
  std::vector<std::uint8_t> second{1};
  PutWide(second, u"中d");
  Put16(second, 2);
  second.push_back(0);
  PutText(second, "xy");
  sst.BeginRead();
  sst.Read(TContinuedRecord::FromPieces(Id(RecordId::Sst), {first, second}));
  ASSERT_EQ(sst.Count(), 2);
  EXPECT_EQ(sst.TotalUses(), 3u);
  const TSSTEntry& e = sst.GetEntry(0);
  EXPECT_TRUE(e.IsWide());
  EXPECT_EQ(e.Text(), u"ab中d");
  // The total of 3 comes from the first counter of the record. Reading itself counts no use for an
  // entry.
  EXPECT_EQ(e.RefCount(), 0);
  EXPECT_EQ(e.Index(), 0);
  EXPECT_EQ(sst.GetEntry(1).Text(), u"xy");

  // After the read, adding a text of the file counts a use of its entry.
  sst.EndRead();
  TSSTEntry& found = sst.AddString(u"ab中d");
  EXPECT_EQ(&found, &e);
  EXPECT_EQ(found.RefCount(), 1);
  EXPECT_EQ(sst.Count(), 2);
}

TEST(SST2, ReadJoinsEightBitPiecesAndKeepsRunsAndPhoneticAcrossRecords) {
  TXFonts fonts;
  // Makes fonts 5 to 7 available, so that the run indexes below can be resolved.
  for (int i = 5; i < 8; ++i) fonts.Add();
  TSST2 sst(&fonts);
  auto first = SstStart(1, 1);
  Put16(first, 5);
  first.push_back(0x0C);  // runs and phonetic
  // The run count and the phonetic size belong to the header and precede the characters; the runs
  // and then the phonetic bytes come after them.
  Put16(first, 2);
  Put32(first, 6);
  PutText(first, "hel");
  std::vector<std::uint8_t> second{0};
  PutText(second, "lo");
  Put16(second, 0);
  Put16(second, 7);
  Put16(second, 3);  // first half of the second run
  // Only a continuation of characters starts with an option byte. This record goes on directly
  // with the second run's font index, and the phonetic bytes are then cut after the third of six.
  std::vector<std::uint8_t> third;
  Put16(third, 6);
  third.insert(third.end(), {1, 2, 3});
  std::vector<std::uint8_t> fourth{4, 5, 6};
  sst.BeginRead();
  sst.Read(TContinuedRecord::FromPieces(Id(RecordId::Sst), {first, second, third, fourth}));
  ASSERT_EQ(sst.Count(), 1);
  const TSSTEntry& e = sst.GetEntry(0);
  EXPECT_EQ(e.Text(), u"hello");
  EXPECT_EQ(e.Type(), 0x0C);
  ASSERT_EQ(e.Runs().size(), 2u);
  EXPECT_EQ(e.Runs()[0].FirstChar, 0u);
  EXPECT_EQ(e.Runs()[0].Font, &fonts.GetItem(7));
  EXPECT_EQ(e.Runs()[1].FirstChar, 3u);
  EXPECT_EQ(e.Runs()[1].Font, &fonts.GetItem(6));
  // Resolving a run's font index also counts a use of that font.
  EXPECT_EQ(fonts.GetItem(7).UsageCount(), 1);
  EXPECT_EQ(e.Phonetic(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));

  // Written and read again, runs and phonetic bytes come back unchanged.
  sst.AddRef(sst.GetEntry(0));
  TSST2 back(&fonts);
  ReadTable(back, WriteTable(sst));
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.GetEntry(0).Text(), u"hello");
  EXPECT_EQ(back.GetEntry(0).Runs()[1].Font, &fonts.GetItem(6));
  EXPECT_EQ(back.GetEntry(0).Phonetic(), e.Phonetic());
}

// The phonetic block goes on in a CONTINUE record only between its 16-bit
// fields: a record boundary at an odd offset inside it leaves the record one
// byte short instead (other readers read those fields whole).
TEST(SST2, PhoneticBlockIsSplitBetweenItsFields) {
  TXFonts fonts;
  // Up to the phonetic block the body takes 8 + 3 + lead + 3 + 4 + 2 bytes. With 8193 that is
  // 8213, leaving 11 bytes, of which 10 are used; with 8192 it is 8212, and all 12 are used.
  for (const std::size_t lead : {8193u, 8192u}) {  // 11 or 12 bytes of room for it
    TSST2 sst(&fonts);
    auto first = SstStart(2, 2);
    Put16(first, static_cast<std::uint16_t>(lead));
    first.push_back(0);
    first.insert(first.end(), lead, 'x');
    Put16(first, 2);
    first.push_back(0x04);
    Put32(first, 40);
    PutText(first, "ab");
    std::vector<std::uint8_t> phonetic;
    for (std::uint8_t b = 0; b < 40; ++b) phonetic.push_back(b);
    sst.BeginRead();
    sst.Read(TContinuedRecord::FromPieces(Id(RecordId::Sst), {first, phonetic}));
    sst.EndRead();
    // Both strings need a use to be written; losing the first would also shift the boundary under
    // test.
    sst.AddRef(sst.GetEntry(0));
    sst.AddRef(sst.GetEntry(1));
    const auto bytes = WriteTable(sst);
    const auto records = SplitRecords(bytes);
    ASSERT_GE(records.size(), 3u);
    const std::size_t inFirst = records[0].data.size() - (8 + 3 + lead + 3 + 4 + 2);
    EXPECT_EQ(inFirst % 2, 0u) << lead;
    EXPECT_EQ(inFirst, lead == 8193 ? 10u : 12u);
    EXPECT_EQ(records[1].id, 0x003C);
    EXPECT_EQ(records[1].data.size(), 40 - inFirst);  // no option byte
    TSST2 back(&fonts);
    ReadTable(back, bytes);
    ASSERT_EQ(back.Count(), 2);
    // The string is picked by its type, so the check does not depend on the order of the two
    // entries.
    const TSSTEntry& e = back.GetEntry(0).Type() == 0x04 ? back.GetEntry(0) : back.GetEntry(1);
    EXPECT_EQ(e.Phonetic(), phonetic) << lead;
  }
}

TEST(SST2, ReadsManyRichStringsLyingWholeInTheirRecords) {
  // Every string with two runs, as some writers give strings of mixed
  // scripts: more runs than one block of them holds.
  TXFonts fonts;
  for (int i = 5; i < 8; ++i) fonts.Add();
  TSST2 sst(&fonts);
  constexpr int kStrings = 3000;
  constexpr int kPerRecord = 500;
  std::vector<std::vector<std::uint8_t>> pieces;
  for (int i = 0; i < kStrings; ++i) {
    // A new record body starts after each 500 strings, between two strings, so it carries no
    // option byte.
    if (i % kPerRecord == 0)
      pieces.push_back(i == 0 ? SstStart(kStrings, kStrings) : std::vector<std::uint8_t>{});
    // The reference is taken after push_back, which may move the elements of `pieces` and leave an
    // older reference dangling.
    std::vector<std::uint8_t>& d = pieces.back();
    const bool wide = i % 3 == 0;
    Put16(d, 3);
    // 0x08 marks runs and 0x01 wide characters, so a wide string with runs has 0x09.
    d.push_back(wide ? 0x09 : 0x08);
    Put16(d, 2);
    if (wide)
      PutWide(d, u"中ab");
    else
      PutText(d, "xab");
    Put16(d, 0);
    Put16(d, static_cast<std::uint16_t>(5 + i % 3));
    Put16(d, 1);
    Put16(d, 7);
  }
  sst.BeginRead();
  sst.Read(TContinuedRecord::FromPieces(Id(RecordId::Sst), pieces));
  ASSERT_EQ(sst.Count(), kStrings);
  // With two runs per string, string 2048 starts at run 4096; the others checked are the first
  // three and the last.
  for (int i : {0, 1, 2047, 2048, 2999}) {
    const TSSTEntry& e = sst.GetEntry(i);
    EXPECT_EQ(e.Text(), i % 3 == 0 ? u"中ab" : u"xab") << i;
    EXPECT_EQ(e.Type(), i % 3 == 0 ? 0x09 : 0x08) << i;
    ASSERT_EQ(e.Runs().size(), 2u) << i;
    EXPECT_EQ(e.Runs()[0].Font, &fonts.GetItem(5 + i % 3)) << i;
    EXPECT_EQ(e.Runs()[1].FirstChar, 1u) << i;
    EXPECT_EQ(e.Runs()[1].Font, &fonts.GetItem(7)) << i;
    EXPECT_TRUE(e.Phonetic().empty()) << i;
  }
  // The second run of all 3000 strings names font 7, and so does the first run of those with i % 3
  // == 2, another 1000.
  EXPECT_EQ(fonts.GetItem(7).UsageCount(), kStrings + kStrings / 3);
}

TEST(SST2, StringsReadWithTheSameRunsKeepThemApartWhenOneIsChanged) {
  // Neighbours with equal runs share them as read; a change through one
  // entry's runs must not show in the others, nor in what is written.
  TXFonts fonts;
  for (int i = 5; i < 8; ++i) fonts.Add();
  TSST2 sst(&fonts);
  std::vector<std::uint8_t> d = SstStart(4, 4);
  for (const char* text : {"ab", "cd", "ef", "gh"}) {
    Put16(d, 2);
    d.push_back(0x08);
    Put16(d, 2);
    PutText(d, text);
    // "gh" names font 7 in both runs, while the three others name fonts 5 and 6. It is the
    // neighbour whose runs differ.
    const bool other = text[0] == 'g';
    for (std::uint16_t run : {0, 1}) {
      Put16(d, run);
      Put16(d, static_cast<std::uint16_t>(other ? 7 : 5 + run));
    }
  }
  sst.BeginRead();
  sst.Read(TContinuedRecord::FromPieces(Id(RecordId::Sst), {d}));
  sst.EndRead();
  ASSERT_EQ(sst.Count(), 4);
  // Font uses count for each string, even where strings share their runs: three strings name 5 and
  // 6, and "gh" names 7 twice.
  EXPECT_EQ(fonts.GetItem(5).UsageCount(), 3);
  EXPECT_EQ(fonts.GetItem(6).UsageCount(), 3);
  EXPECT_EQ(fonts.GetItem(7).UsageCount(), 2);

  // Through a non-const entry Runs() gives a writable span. Entry 1 is chosen because it has an
  // equal neighbour on either side.
  const std::span<TSSTRun> changed = sst.GetEntry(1).Runs();
  ASSERT_EQ(changed.size(), 2u);
  changed[1].FirstChar = 0;
  changed[1].Font = &fonts.GetItem(7);
  for (int i : {0, 2}) {
    const TSSTEntry& e = sst.GetEntry(i);
    ASSERT_EQ(e.Runs().size(), 2u) << i;
    EXPECT_EQ(e.Runs()[1].FirstChar, 1u) << i;
    EXPECT_EQ(e.Runs()[1].Font, &fonts.GetItem(6)) << i;
  }
  // The const access looks at the runs without asking for a writable span again.
  EXPECT_EQ(std::as_const(sst.GetEntry(1)).Runs()[1].Font, &fonts.GetItem(7));
  EXPECT_EQ(std::as_const(sst.GetEntry(3)).Runs()[0].Font, &fonts.GetItem(7));

  // Gives the four entries the use they need to be written.
  for (int i = 0; i < sst.Count(); ++i) TSST2::AddRef(sst.GetEntry(i));
  TSST2 back(&fonts);
  ReadTable(back, WriteTable(sst));
  ASSERT_EQ(back.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    const TSSTEntry& was = std::as_const(sst.GetEntry(i));
    const TSSTEntry& e = std::as_const(back.GetEntry(i));
    ASSERT_EQ(e.Runs().size(), 2u) << i;
    for (std::size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(e.Runs()[k].FirstChar, was.Runs()[k].FirstChar) << i << " " << k;
      EXPECT_EQ(e.Runs()[k].Font, was.Runs()[k].Font) << i << " " << k;
    }
  }
}

TEST(SST2, ReadRejectsDamagedData) {
  TXFonts fonts;
  // An SST that announces a single string and stops right after its 3-byte header; the callers
  // append what the case needs.
  auto one = [](std::uint16_t chars, std::uint8_t option) {
    auto d = SstStart(1, 1);
    Put16(d, chars);
    d.push_back(option);
    return d;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<std::uint8_t>> pieces;
    std::string message;
  };
  // Four characters announced and two given, so the string is complete only with a CONTINUE.
  auto abPiece = one(4, 0);
  PutText(abPiece, "ab");
  auto wideOdd = one(4, 1);
  wideOdd.push_back('a');  // one byte of a UTF-16 character, then the record ends
  // One character with one run at character 0 that names font 40, an index the default font table
  // does not reach.
  auto runs = one(1, 0x08);
  Put16(runs, 1);
  PutText(runs, "a");
  Put16(runs, 0);
  Put16(runs, 40);
  // 65535 runs would need 262140 bytes, but the data ends after the character.
  auto manyRuns = one(1, 0x08);
  Put16(manyRuns, 0xFFFF);
  PutText(manyRuns, "a");
  // The size lies so near the top of 32 bits that adding it to a 32-bit position would wrap round
  // and look small.
  auto phonetic = one(1, 0x04);
  Put32(phonetic, 0xFFFFFFF0);
  PutText(phonetic, "a");
  // The second string's 16-bit character count is cut after its first byte. The next piece would
  // complete a valid string, yet a header must lie whole in one record.
  auto crossing = SstStart(1, 2);
  Put16(crossing, 1);
  crossing.push_back(0);
  PutText(crossing, "a");
  crossing.push_back(1);
  std::vector<std::uint8_t> crossingRest{0, 0, 'b'};
  auto richCrossing = one(1, 0x08);
  // The counts in the first two messages are checked against the bytes behind the 8-byte counters,
  // over all pieces, so a damaged count is refused by comparison with the data really present.
  const Case cases[] = {
      {"count larger than the data",
       {SstStart(1, 1000)},
       "SST holds 1000 strings but only 0 bytes of data"},
      {"huge count",
       {SstStart(1, 0xFFFFFFFF), std::vector<std::uint8_t>(30, 0)},
       "SST holds 4294967295 strings but only 30 bytes of data"},
      {"characters without CONTINUE", {abPiece}, "CONTINUE record is missing in SST"},
      {"empty CONTINUE in the characters", {abPiece, {}}, "CONTINUE record is missing in SST"},
      {"option 03 in an 8-bit string",
       {abPiece, {3, 'c', 'd'}},
       "SST split error: unicode part in compressed string."},
      {"unknown type", {one(1, 0x02)}, "STT: Unhandled string type in Read (02)"},
      {"odd UTF-16 split",
       {wideOdd, {1, 'b', 0}},
       "SST string # 0: UTF-16 characters split on an odd byte"},
      {"run font outside the table", {runs}, "SST string # 0: run font 40 outside the font table"},
      {"runs past the data", {manyRuns}, "SST string # 0: 65535 runs run past the data"},
      {"phonetic past the data",
       {phonetic},
       "SST string # 0: phonetic block of 4294967280 bytes runs past the data"},
      {"header across records",
       {crossing, crossingRest},
       "SST string # 1: header crosses a record boundary"},
      {"rich header cut short",
       {richCrossing, {0, 0}},
       "SST string # 0: header crosses a record boundary"},
      {"too short", {{1, 0, 0}}, "SST record too short: 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadError(c.pieces, &fonts), c.message) << c.what;
  }
  // A piece of option byte 03 is taken as 8-bit once another piece is UTF-16.
  auto mixed = one(5, 0);
  PutText(mixed, "a");
  // The pieces hold 1 + 1 + 3 characters, which together make up the five announced.
  TSST2 sst(&fonts);
  sst.BeginRead();
  sst.Read(
      TContinuedRecord::FromPieces(Id(RecordId::Sst), {mixed, {1, 'b', 0}, {3, 'c', 'd', 'e'}}));
  EXPECT_EQ(sst.GetEntry(0).Text(), u"abcde");
  // Without a font table the runs keep their indexes.
  TSST2 bare(nullptr);
  bare.BeginRead();
  // These are the same bytes that were refused above, where a font table was given.
  bare.Read(TContinuedRecord::FromPieces(Id(RecordId::Sst), {runs}));
  EXPECT_EQ(bare.GetEntry(0).Runs()[0].FontIndex, 40);
  EXPECT_EQ(bare.GetEntry(0).Runs()[0].Font, nullptr);
}

TEST(SST2, WriteLeavesOutEntriesNoCellUses) {
  TXFonts fonts;
  TSST2 sst(&fonts);
  TSSTEntry& a = sst.AddString(u"keep a");
  TSSTEntry& b = sst.AddString(u"drop b");
  TSSTEntry& c = sst.AddString(u"keep c");
  sst.AddString(u"keep c");
  // The first call takes away the only use of "drop b"; the second finds the count already at 0.
  sst.Release(b);
  sst.Release(b);  // never below 0
  EXPECT_EQ(b.RefCount(), 0);
  const auto records = SplitRecords(WriteTable(sst));
  ASSERT_EQ(records[0].id, 0x00FC);
  EXPECT_EQ(U32At(records[0].data, 0), 3u);  // real uses: a once, c twice
  EXPECT_EQ(U32At(records[0].data, 4), 2u);
  // Write also compacts the table in memory: "keep c" moves from index 2 to 1, and the entry left
  // out gets index -1.
  EXPECT_EQ(sst.Count(), 2);
  EXPECT_EQ(b.Index(), -1);
  EXPECT_EQ(b.Text(), u"drop b");  // still allocated for a holder that forgot to count
  EXPECT_EQ(&sst.GetEntry(a.Index()), &a);
  EXPECT_EQ(&sst.GetEntry(c.Index()), &c);
  TSST2 back(&fonts);
  ReadTable(back, WriteTable(sst));
  ASSERT_EQ(back.Count(), 2);
  std::vector<std::u16string> texts{back.GetEntry(0).Text(), back.GetEntry(1).Text()};
  // Sorted, so the comparison does not depend on the order in which the table holds the texts.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"keep a", u"keep c"}));
  // Writing again after the texts are gone leaves an empty table.
  sst.Release(a);
  sst.Release(c);
  sst.Release(c);
  EXPECT_EQ(SplitRecords(WriteTable(sst))[0].data, (std::vector<std::uint8_t>(8, 0)));
}

TEST(SST2, LookupsAfterReadAndAfterWriteFindTheEntriesTheTableHolds) {
  TXFonts fonts;
  TSST2 sst(&fonts);
  // A file may hold a text twice: adding it counts a use of its last copy.
  auto data = SstStart(0, 3);
  for (const char* t : {"twice", "once", "twice"}) {
    Put16(data, static_cast<std::uint16_t>(std::char_traits<char>::length(t)));
    data.push_back(0);
    PutText(data, t);
  }
  sst.BeginRead();
  sst.Read(TContinuedRecord::FromPieces(Id(RecordId::Sst), {data}));
  sst.EndRead();
  // The copies of "twice" stand at 0 and 2, and the later one is found. The copy at 0 never gets a
  // use, so the write below drops it.
  EXPECT_EQ(&sst.AddString(u"twice"), &sst.GetEntry(2));
  EXPECT_EQ(&sst.AddString(u"once"), &sst.GetEntry(1));

  // Enough texts to grow the index several times; those left out by a write
  // are added anew, the others keep their entries at their new positions.
  std::vector<TSSTEntry*> added;
  // The last character differs for each i, so the 3000 texts are distinct although their digits
  // and runs of x repeat.
  for (int i = 0; i < 3000; ++i)
    added.push_back(&sst.AddString(u"text " +
                                   std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                                   std::u16string(static_cast<std::size_t>(i / 10 % 7), u'x') +
                                   std::u16string(1, static_cast<char16_t>(0x4E00 + i))));
  for (int i = 0; i < 3000; i += 2) sst.Release(*added[static_cast<std::size_t>(i)]);
  WriteTable(sst);
  // Left are the used "twice", "once" and the 1500 texts with odd i.
  EXPECT_EQ(sst.Count(), 1502);
  for (int i = 0; i < 3000; ++i) {
    TSSTEntry* e = added[static_cast<std::size_t>(i)];
    // An entry left out by the write is still allocated, so its text can be read here.
    TSSTEntry& again = sst.AddString(e->Text());
    if (i % 2 == 0) {
      EXPECT_NE(&again, e) << i;
      // Texts with even i are appended again in turn: i = 0 gets 1502, i = 2 gets 1503, i = 4 gets
      // 1504.
      EXPECT_EQ(again.Index(), 1502 + i / 2) << i;
    } else {
      EXPECT_EQ(&again, e) << i;
      EXPECT_EQ(&sst.GetEntry(e->Index()), e) << i;
    }
  }
}

TEST(SST2, TextsSetAgainAndAgainKeepTheirEntryUntilAWriteLeavesThemOut) {
  TXFonts fonts;
  TSST2 sst(&fonts);
  // Texts repeated right after each other and in turns, among many others.
  const std::u16string repeated[] = {u"OK", u"\u6B63\u5E38", u"NG", u"done"};
  std::vector<TSSTEntry*> first;
  for (const auto& t : repeated) first.push_back(&sst.AddString(t));
  for (int i = 0; i < 20000; ++i) {
    // The last character runs from 0x4E00 to 0x9C1F, below the surrogates, so each of the 20000
    // texts is new and well formed.
    sst.AddString(u"lot " + std::u16string(1, static_cast<char16_t>(0x4E00 + i)));
    for (std::size_t k = 0; k < 4; ++k) {
      // The four texts start one place later in each round: 0 1 2 3, then 1 2 3 0. The entry's
      // address is compared, so a second copy with the same text would show.
      ASSERT_EQ(&sst.AddString(repeated[(k + static_cast<std::size_t>(i)) % 4]),
                first[(k + static_cast<std::size_t>(i)) % 4]);
    }
  }
  EXPECT_EQ(sst.Count(), 20004);
  // One use from the first call and one from each of the 20000 rounds.
  EXPECT_EQ(first[1]->RefCount(), 20001);
  // Once no cell uses "NG" and a write has left it out, setting it again
  // makes a new entry at the end; the others keep theirs.
  while (first[2]->RefCount() > 0) sst.Release(*first[2]);
  WriteTable(sst);
  EXPECT_EQ(first[2]->Index(), -1);
  TSSTEntry& again = sst.AddString(u"NG");
  EXPECT_NE(&again, first[2]);
  // Dropping "NG" leaves 20003 entries, so the new one gets index 20003, and "done" moves from 3
  // to 2.
  EXPECT_EQ(again.Index(), 20003);
  EXPECT_EQ(&sst.AddString(u"NG"), &again);
  EXPECT_EQ(&sst.AddString(u"done"), first[3]);
  EXPECT_EQ(first[3]->Index(), 2);
  EXPECT_EQ(&sst.GetEntry(2), first[3]);
}

// Texts of every short length, both forms, one after another in one record:
// each reads back exactly, whatever the length its bytes are copied by.
TEST(SST2, ReadKeepsTextsOfEveryShortLength) {
  std::vector<std::u16string> texts;
  for (std::size_t n = 0; n <= 40; ++n) {
    // The wide text has half as many characters, so both forms take about the same number of
    // bytes, up to 40.
    std::u16string latin(n, u'a'), wide(n / 2, u'中');
    for (std::size_t k = 0; k < n; ++k) latin[k] = static_cast<char16_t>(u'a' + k % 26);
    for (std::size_t k = 0; k < n / 2; ++k) wide[k] = static_cast<char16_t>(0x4E00 + k);
    texts.push_back(latin);
    texts.push_back(wide);
  }
  std::vector<std::uint8_t> d =
      SstStart(static_cast<std::uint32_t>(texts.size()), static_cast<std::uint32_t>(texts.size()));
  for (const std::u16string& t : texts) {
    // An empty text has no first character to look at and is written as 8-bit.
    const bool wide = !t.empty() && t[0] > 0xFF;
    Put16(d, static_cast<std::uint16_t>(t.size()));
    d.push_back(wide ? 1 : 0);
    for (char16_t c : t) {
      if (wide)
        Put16(d, c);
      else
        d.push_back(static_cast<std::uint8_t>(c));
    }
  }
  TSST2 sst(nullptr);
  sst.BeginRead();
  sst.Read(TContinuedRecord::FromPieces(Id(RecordId::Sst), {d}));
  sst.EndRead();
  // Empty texts occur three times and other wide texts twice. Reading keeps the copies as entries
  // of their own, so the count matches the list.
  ASSERT_EQ(sst.Count(), static_cast<int>(texts.size()));
  for (int i = 0; i < sst.Count(); ++i) EXPECT_EQ(sst.GetEntry(i).Text(), texts[i]) << i;
}

TEST(SST2, RoundTripsManyStringsAcrossContinueRecords) {
  TXFonts fonts;
  TSST2 sst(&fonts);
  std::mt19937 rng(6);
  std::vector<std::u16string> texts;
  for (int i = 0; i < 10000; ++i)
    texts.push_back(support::NumberedText(u"row ", 26, i, u"\u00E9\u00FF", u"生产管理看板"));
  // 20000 narrow characters need at least three records, and the wide ones, with 40000 bytes, at
  // least five, so one string goes on through several CONTINUE records.
  std::u16string longLatin(20000, u'x');
  std::u16string longWide(20000, u'中');
  for (std::size_t i = 0; i < longLatin.size(); i += 7)
    longLatin[i] = static_cast<char16_t>(0xC0 + i % 60);
  texts.push_back(longLatin);
  texts.push_back(longWide);
  texts.push_back(u"");
  for (const auto& t : texts) sst.AddString(t);
  const auto bytes = WriteTable(sst);
  const auto records = SplitRecords(bytes);
  for (const Record& r : records) EXPECT_LE(r.data.size(), 8224u);
  EXPECT_EQ(records.back().id, 0x00FF);
  TSST2 back(&fonts);
  ReadTable(back, bytes);
  // Equal counts also show that no two texts of the list were the same, since adding would have
  // merged them.
  ASSERT_EQ(back.Count(), static_cast<int>(texts.size()));
  for (int i = 0; i < sst.Count(); ++i) {
    ASSERT_EQ(back.GetEntry(i).Text(), sst.GetEntry(i).Text()) << i;
    ASSERT_EQ(back.GetEntry(i).Type(), sst.GetEntry(i).Type()) << i;
  }
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

// Damages a valid table at random and accepts two outcomes: the read raises Exception, or it
// succeeds and its texts can be fetched. Any other exception fails the test.
TEST(SST2, DamagedTablesRaiseOrReadButNeverOverrun) {
  TXFonts fonts;
  for (int i = 5; i < 9; ++i) fonts.Add();
  TSST2 sst(&fonts);
  sst.BeginRead();
  // After the counters, the header and 8190 characters 23 bytes are left, so the wide string of 80
  // bytes is split and there is a record boundary to damage.
  sst.AddString8(std::string(8190, 'f'));
  sst.AddStringW(std::u16string(40, u'中'));
  TSSTEntry& rich = sst.AddString8("rich text", 2);
  rich.Runs()[0] = {1, 6, nullptr};
  rich.Runs()[1] = {4, 7, nullptr};
  sst.AddString(u"caf\u00E9");
  const auto records = SplitRecords(WriteTable(sst));
  std::vector<std::vector<std::uint8_t>> pieces;
  for (const Record& r : records) {
    // The EXTSST is not part of the string data and must not be read as a continuation of it.
    if (r.id != 0x00FF) pieces.push_back(r.data);
  }
  ASSERT_GE(pieces.size(), 2u);

  // The seed is fixed and the generator's numbers are used directly, so each run damages the table
  // in the same way.
  std::mt19937 rng(104);
  int raised = 0;
  for (int round = 0; round < 3000; ++round) {
    auto damaged = pieces;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      auto& piece = damaged[rng() % damaged.size()];
      // An earlier edit may have cut this piece to nothing, and the remainder by a size of 0 below
      // would be undefined.
      if (piece.empty()) continue;
      const std::size_t at = rng() % piece.size();
      // Overwrites a byte, cuts the piece off at `at`, or flips a single bit. The cut also moves
      // the place where the next piece takes over.
      switch (rng() % 3) {
        case 0:
          piece[at] = static_cast<std::uint8_t>(rng());
          break;
        case 1:
          piece.resize(at);
          break;
        default:
          piece[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
          break;
      }
    }
    TSST2 back(&fonts);
    back.BeginRead();
    try {
      back.Read(TContinuedRecord::FromPieces(Id(RecordId::Sst), damaged));
      // Fetching the texts makes the lengths taken from damaged data count, not just the parsing.
      for (int i = 0; i < back.Count(); ++i) back.GetEntry(i).Text();
    } catch (const Exception&) {
      ++raised;
    }
  }
  // Guards the test itself: if hardly any round raised, the edits would no longer be reaching the
  // checks.
  EXPECT_GT(raised, 100);
}

}  // namespace
}  // namespace xls
