// The shared string table read record by record: strings, runs and phonetic
// data cut at every place by CONTINUE records, damaged data in a later
// record, and entries found by index and by text in a large table. Each case
// is read three ways: from the joined record, from a plain record stream and
// from a workbook's book stream, and all three must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "biff/RecordIds.h"
#include "biff/SST2.h"
#include "biff/XLSStream2.h"
#include "tests/biff/sst_round_trip.h"
#include "workbook/Exception.h"
#include "workbook/XLSFonts2.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Pieces = std::vector<Bytes>;

void Put16(Bytes& d, std::uint16_t v) {
  d.push_back(static_cast<std::uint8_t>(v));
  d.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& d, std::uint32_t v) {
  Put16(d, static_cast<std::uint16_t>(v));
  Put16(d, static_cast<std::uint16_t>(v >> 16));
}

// The records SST and CONTINUE holding the pieces, then an EOF record.
void PutRecords(TXLSStream& s, const Pieces& pieces) {
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    s.WriteHeader(i == 0 ? Id(RecordId::Sst) : Id(RecordId::Continue),
                  static_cast<std::uint16_t>(pieces[i].size()));
    if (!pieces[i].empty()) s.Write(pieces[i].data(), static_cast<std::uint32_t>(pieces[i].size()));
  }
  s.WriteHeader(0x000A, 0);
}

// What a read gave: every entry's type, text, runs and phonetic bytes, or the
// error; and the record the stream stands at afterwards.
std::string Describe(TSST2& sst) {
  std::string out;
  for (int i = 0; i < sst.Count(); ++i) {
    const TSSTEntry& e = sst.GetEntry(i);
    char head[32];
    std::snprintf(head, sizeof head, "[%02X ", e.Type());
    out += head;
    for (char16_t c : e.Text()) {
      char u[8];
      std::snprintf(u, sizeof u, c < 0x80 ? "%c" : "<%X>", static_cast<unsigned>(c));
      out += u;
    }
    for (const TSSTRun& r : e.Runs()) out += " r" + std::to_string(r.FirstChar);
    for (std::uint8_t b : e.Phonetic()) out += " p" + std::to_string(b);
    out += "]";
  }
  return out;
}

template <typename ReadFn>
std::string Outcome(ReadFn read) {
  TXFonts fonts;
  for (int i = 0; i < 8; ++i) fonts.Add();
  TSST2 sst(&fonts);
  sst.BeginRead();
  try {
    read(sst);
  } catch (const Exception& e) {
    return std::string("error: ") + e.what();
  }
  return Describe(sst);
}

std::string ReadJoined(const Pieces& pieces) {
  return Outcome(
      [&](TSST2& sst) { sst.Read(TContinuedRecord::FromPieces(Id(RecordId::Sst), pieces)); });
}

// `cut` drops that many bytes from the end of the written records, so that
// the last one runs past the end of the stream.
std::string ReadPlain(const Pieces& pieces, std::size_t cut = 0) {
  MemoryRawStream mem;
  {
    TXLSStream w;
    w.OpenOn(mem, TExcelVersion::xvExcel97);
    PutRecords(w, pieces);
    w.Close();
  }
  Bytes bytes = mem.Bytes();
  bytes.resize(bytes.size() - 4 - cut);  // without EOF
  MemoryRawStream in(bytes);
  TXLSStream s;
  s.OpenOn(in, TExcelVersion::xvExcel97);
  return Outcome([&](TSST2& sst) {
    TRecordHeader h;
    s.ReadHeader(h);
    sst.Read(s, h);
    if (s.BytesLeft() != 0) throw Exception("records left after the SST");
  });
}

// Through a compound document, whose book stream the reader sees in place.
std::string ReadDocument(const Pieces& pieces) {
  MemoryRawStream doc;
  {
    TXLSStream w;
    w.SetTargetStream(&doc);
    w.OpenWrite("", TExcelVersion::xvExcel97);
    PutRecords(w, pieces);
    w.Close();
  }
  TXLSStream s;
  s.SetSourceBytes(doc.Bytes());
  s.OpenRead("");
  return Outcome([&](TSST2& sst) {
    TRecordHeader h;
    s.ReadHeader(h);
    sst.Read(s, h);
    if (s.PeekRecId() != 0x000A) throw Exception("the SST's records were not all taken");
  });
}

// The three reads agree; returns what they gave.
std::string ReadAllWays(const Pieces& pieces) {
  const std::string joined = ReadJoined(pieces);
  EXPECT_EQ(ReadPlain(pieces), joined);
  EXPECT_EQ(ReadDocument(pieces), joined);
  return joined;
}

Bytes Start(std::uint32_t count) {
  Bytes d;
  Put32(d, count);
  Put32(d, count);
  return d;
}

// Characters in the given width.
void PutChars(Bytes& d, std::u16string_view text, bool wide) {
  for (char16_t c : text) {
    if (wide) {
      Put16(d, c);
    } else {
      d.push_back(static_cast<std::uint8_t>(c));
    }
  }
}

TEST(SSTPieces, StringsSplitAtEveryCharacterReadBackWhole) {
  struct Case {
    const char* what;
    std::u16string text;
    bool firstWide, restWide;
    std::uint8_t type;  // of the whole entry
  } cases[] = {
      {"8-bit halves", u"abcdefg", false, false, 0x00},
      {"UTF-16 halves", u"\u4E2D\u6587ab\u00E9", true, true, 0x01},
      {"8-bit, then UTF-16", u"ab\u00E9\u4E2D\u6587", false, true, 0x01},
      {"UTF-16, then 8-bit", u"\u4E2D\u6587ab\u00E9", true, false, 0x01},
  };
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < c.text.size(); ++k) {
      const std::u16string_view narrow = c.firstWide ? std::u16string_view(c.text).substr(k)
                                                     : std::u16string_view(c.text).substr(0, k);
      if ((!c.firstWide || !c.restWide) && TSST2::IsWideString(narrow)) continue;
      SCOPED_TRACE(std::string(c.what) + ", split after " + std::to_string(k));
      // A leading string, the split one, and one behind it in the CONTINUE.
      Bytes first = Start(3);
      first.insert(first.end(), {1, 0, 0, 'x'});
      Put16(first, static_cast<std::uint16_t>(c.text.size()));
      first.push_back(c.firstWide ? 1 : 0);
      PutChars(first, c.text.substr(0, k), c.firstWide);
      Bytes second{static_cast<std::uint8_t>(c.restWide ? 1 : 0)};
      PutChars(second, c.text.substr(k), c.restWide);
      second.insert(second.end(), {2, 0, 0, 'y', 'z'});
      std::string want = "[00 x][0" + std::to_string(c.type) + " ";
      for (char16_t ch : c.text) {
        char u[8];
        std::snprintf(u, sizeof u, ch < 0x80 ? "%c" : "<%X>", static_cast<unsigned>(ch));
        want += u;
      }
      EXPECT_EQ(ReadAllWays({first, second}), want + "][00 yz]");
    }
  }
}

TEST(SSTPieces, RunsAndPhoneticCutAnywhereReadBack) {
  // One string of each kind, then a plain one: cut the data at every byte
  // after the first string's header; a cut in the characters needs the
  // option byte in front of the rest.
  struct Case {
    std::uint8_t type;
    std::u16string text;
    const char* want;
  } cases[] = {
      {0x08, u"hello", "[08 hello r0 r3][00 end]"},
      {0x04, u"hello", "[04 hello p1 p2 p3 p4 p5 p6][00 end]"},
      {0x0D, u"\u4E2Dab", "[0D <4E2D>ab r0 r3 p1 p2 p3 p4 p5 p6][00 end]"},
  };
  for (const Case& c : cases) {
    const bool wide = (c.type & 1) != 0;
    Bytes data = Start(2);
    Put16(data, static_cast<std::uint16_t>(c.text.size()));
    data.push_back(c.type);
    if (c.type & 0x08) Put16(data, 2);
    if (c.type & 0x04) Put32(data, 6);
    const std::size_t charsAt = data.size();
    PutChars(data, c.text, wide);
    const std::size_t charsEnd = data.size();
    if (c.type & 0x08) {
      for (std::uint16_t v : {0, 7, 3, 6}) Put16(data, v);
    }
    if (c.type & 0x04) data.insert(data.end(), {1, 2, 3, 4, 5, 6});
    data.insert(data.end(), {3, 0, 0, 'e', 'n', 'd'});
    EXPECT_EQ(ReadAllWays({data}), c.want);
    for (std::size_t at = charsAt; at <= data.size() - 6; ++at) {
      SCOPED_TRACE(std::to_string(c.type) + " cut at " + std::to_string(at));
      Bytes first(data.begin(), data.begin() + static_cast<long>(at));
      const bool inChars = at >= charsAt && at < charsEnd;
      if (inChars && wide && (at - charsAt) % 2 != 0) continue;  // never inside a character
      Bytes second(data.begin() + static_cast<long>(at), data.end());
      if (inChars) second.insert(second.begin(), wide ? 1 : 0);
      EXPECT_EQ(ReadAllWays({first, second}), c.want);
      // An empty CONTINUE between the runs or phonetic bytes changes nothing.
      if (at > charsEnd && at < data.size() - 6) {
        EXPECT_EQ(ReadAllWays({first, {}, second}), c.want);
      }
    }
  }
}

// A table of 3000 strings "s00000".. in several records, as the writer cuts it.
Pieces WrittenTable() {
  TXFonts fonts;
  TSST2 sst(&fonts);
  sst.BeginRead();
  for (int i = 0; i < 3000; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "s%05d", i);
    sst.AddString8(text);
    sst.AddRef(sst.GetEntry(i));
  }
  MemoryRawStream mem;
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  sst.Write(s);
  s.Close();
  Pieces pieces;
  const Bytes& b = mem.Bytes();
  for (std::size_t p = 0; p + 4 <= b.size();) {
    const std::size_t len = b[p + 2] | (b[p + 3] << 8);
    if ((b[p] | (b[p + 1] << 8)) != 0x00FF) {
      pieces.emplace_back(b.begin() + static_cast<long>(p + 4),
                          b.begin() + static_cast<long>(p + 4 + len));
    }
    p += 4 + len;
  }
  return pieces;
}

TEST(SSTPieces, DamageInALaterRecordGivesTheSameErrorsEveryWay) {
  const Pieces table = WrittenTable();
  ASSERT_GE(table.size(), 3u);
  // Offset of string n in its record: records start on a string here.
  auto stringAt = [&](std::size_t piece, int n) {
    return static_cast<std::size_t>(piece == 0 ? 8 : 0) + 9 * static_cast<std::size_t>(n);
  };
  struct Case {
    const char* what;
    std::size_t piece;
    int string;  // whose header is damaged, counted in its record
    Bytes header;
    std::string error;
  } cases[] = {
      {"count beyond the data", 0, -1, {0xFF, 0xFF, 0xFF, 0x7F},
       "SST holds 2147483647 strings but only 27000 bytes of data"},
      {"one string more than the data holds", 0, -1, {0xB9, 0x0B, 0, 0},
       "CONTINUE record is missing in SST"},
      {"unknown type", 2, 10, {6, 0, 0x02}, "STT: Unhandled string type in Read (02)"},
      {"length beyond the records", 2, 10, {0xFF, 0xFF, 0}, "CONTINUE record is missing in SST"},
      {"length into the next string", 1, 3, {9, 0, 0},
       "STT: Unhandled string type in Read (30)"},
      {"runs beyond the data", 2, 10, {6, 0, 0x08, 0xFF, 0xFF},
       "SST string # 1835: 65535 runs run past the data"},
      {"run font outside the table", 1, 5, {1, 0, 0x08, 1, 0},
       "SST string # 917: run font 1591 outside the font table"},
      {"phonetic beyond the data", 2, 10, {1, 0, 0x04, 0xF0, 0xFF, 0, 0},
       "SST string # 1835: phonetic block of 65520 bytes runs past the data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pieces damaged = table;
    const std::size_t at = c.string < 0 ? 4 : stringAt(c.piece, c.string);
    std::copy(c.header.begin(), c.header.end(), damaged[c.piece].begin() + static_cast<long>(at));
    EXPECT_EQ(ReadAllWays(damaged), "error: " + c.error);
  }
  EXPECT_EQ(ReadAllWays(table).size(), 3000u * 11);  // "[00 s00000]"
  // Data that runs past the end of the stream is reported before damage
  // ahead of it.
  Pieces damaged = table;
  damaged[1][2] = 0x02;
  EXPECT_EQ(ReadPlain(damaged, 100),
            "error: Record 003C at offset 00006056: its data runs past the end of the stream "
            "(2258 of 2358 bytes)");
}

TEST(SSTPieces, EntriesAreFoundByIndexAndByTextAcrossStoreBlocks) {
  // Texts of many lengths and both widths fill several store blocks.
  std::vector<std::u16string> texts;
  for (int i = 0; i < 40000; ++i) {
    std::u16string t(static_cast<std::size_t>(i % 23), static_cast<char16_t>(u'a' + i % 26));
    t += u"#" + std::u16string(1, static_cast<char16_t>(i % 3 == 0 ? 0x4E00 + i : u'A' + i % 26));
    for (int k = i; k > 0; k /= 10) t += static_cast<char16_t>(u'0' + k % 10);
    if (i % 9999 == 0) t += std::u16string(30000, u'z');
    texts.push_back(t);
  }
  TXFonts fonts;
  TSST2 sst(&fonts);
  for (const auto& t : texts) sst.AddString(t);
  for (const auto& t : texts) EXPECT_EQ(sst.AddString(t).RefCount(), 2);
  ASSERT_EQ(sst.Count(), 40000);
  TSST2 back(&fonts);
  ReadBackSST(WrittenSST(sst), back);
  ASSERT_EQ(back.Count(), 40000);
  for (int i = 0; i < 40000; ++i) {
    ASSERT_EQ(back.GetEntry(i).Text(), texts[static_cast<std::size_t>(i)]) << i;
    ASSERT_EQ(back.GetEntry(i).Index(), i);
  }
  // The index is built after the read and grows with new texts; every text
  // is found as its entry, by text and by index.
  for (int i = 0; i < 40000; ++i) {
    TSSTEntry& e = back.AddString(texts[static_cast<std::size_t>(i)]);
    ASSERT_EQ(&e, &back.GetEntry(i)) << i;
    back.AddString(u"new " + texts[static_cast<std::size_t>(i)]);
  }
  ASSERT_EQ(back.Count(), 80000);
  for (int i = 0; i < 80000; ++i) {
    TSSTEntry& e = back.GetEntry(i);
    ASSERT_EQ(&back.AddString(e.Text()), &e) << i;
  }
}

}  // namespace
}  // namespace xls
