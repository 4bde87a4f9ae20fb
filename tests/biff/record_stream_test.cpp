/*
 * Writes and reads spreadsheet records through in-memory streams, temporary files and compound
 * documents, then compares raw bytes, positions, lengths and error texts. A record is a 4-byte
 * header (id, then data length, both low byte first) followed by its data; data too long for one
 * record goes on in CONTINUE records. The helpers build and take apart such bytes by hand, so
 * written output is judged without the stream's own reader. The call order matters: a source or
 * target is set before OpenRead or OpenWrite, a target is inspected after Close, and ReadHeader
 * comes before BeginContinueRead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "biff/CompoundDocument.h"
#include "biff/ExtraObjects.h"
#include "biff/RecordIds.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The (id, length) of every record in `bytes`, walking the headers.
std::vector<std::pair<std::uint16_t, std::uint16_t>> Headers(const Bytes& bytes) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
  std::size_t pos = 0;
  // A header needs 4 bytes, so a shorter tail ends the walk. Such a tail leaves pos short of the
  // end, and a length that claims too much pushes pos beyond it; the check after the loop catches
  // both.
  while (pos + 4 <= bytes.size()) {
    const auto id = static_cast<std::uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
    const auto len = static_cast<std::uint16_t>(bytes[pos + 2] | (bytes[pos + 3] << 8));
    out.emplace_back(id, len);
    pos += 4 + len;
  }
  EXPECT_EQ(pos, bytes.size()) << "records do not end at the end of the bytes";
  return out;
}

// The data bytes of every record, concatenated.
Bytes DataOf(const Bytes& bytes) {
  Bytes out;
  std::size_t pos = 0;
  while (pos + 4 <= bytes.size()) {
    const std::size_t len = bytes[pos + 2] | (bytes[pos + 3] << 8);
    // The range comes straight from the length in the header, so the bytes must consist of whole
    // records.
    out.insert(out.end(), bytes.begin() + pos + 4, bytes.begin() + pos + 4 + len);
    pos += 4 + len;
  }
  return out;
}

// Test data in which a byte depends on its index alone, so Pattern(9000) equals the first 9000
// bytes of Pattern(16448); the joined-read tests rely on that. The i / 251 term keeps the data
// from repeating every 256 bytes: byte 0 is 0, but byte 256 is 1792 + 1, which is 1 after the cut
// to 8 bits. Data moved by one such block is therefore noticed.
Bytes Pattern(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return b;
}

// Appends one record with its header built by hand. The length field has 16 bits, so data must not
// exceed 65535 bytes; no piece limit is applied here.
void PutRecord(Bytes& out, std::uint16_t id, const Bytes& data) {
  out.push_back(static_cast<std::uint8_t>(id));
  out.push_back(static_cast<std::uint8_t>(id >> 8));
  out.push_back(static_cast<std::uint8_t>(data.size()));
  out.push_back(static_cast<std::uint8_t>(data.size() >> 8));
  out.insert(out.end(), data.begin(), data.end());
}

// The id of a CONTINUE record, which carries on the data of the record before it.
constexpr std::uint16_t kCont = 0x003C;

struct SplitCase {
  std::size_t size;
  TExcelVersion version;
  // Expected data lengths in stream order: the record itself first, then its CONTINUE records. An
  // empty record still has one entry, {0}, because its header is written.
  std::vector<std::uint16_t> pieces;
};

class SplitRecordTest : public ::testing::TestWithParam<SplitCase> {};

// WriteSplitRecord takes the piece limit from the version given to OpenOn: 8224 data bytes for
// xvExcel97 and 2080 for xvExcel50. With 20000 bytes the pieces are 8224 + 8224 + 3552.
TEST_P(SplitRecordTest, WholeRecordIsCutAtTheVersionLimit) {
  const SplitCase& c = GetParam();
  const Bytes data = Pattern(c.size);
  MemoryRawStream mem;
  TXLSStream s;
  s.OpenOn(mem, c.version);
  s.WriteSplitRecord(0x1066, data.data(), static_cast<std::uint32_t>(data.size()));
  const auto headers = Headers(mem.Bytes());
  ASSERT_EQ(headers.size(), c.pieces.size());
  for (std::size_t i = 0; i < headers.size(); ++i) {
    // Only the first piece carries the caller's id; the later ones must be CONTINUE records.
    EXPECT_EQ(headers[i].first, i == 0 ? 0x1066 : kCont) << i;
    EXPECT_EQ(headers[i].second, c.pieces[i]) << i;
  }
  // Right lengths alone would not show bytes lost, doubled or swapped at a cut, so the joined data
  // is compared too.
  EXPECT_EQ(DataOf(mem.Bytes()), data);
}

// The sizes sit on both sides of each limit. A record of exactly 8224 or 2080 bytes must stay in
// one piece, and one byte more must give a second piece of length 1.
INSTANTIATE_TEST_SUITE_P(Sizes, SplitRecordTest,
                         ::testing::Values(SplitCase{0, TExcelVersion::xvExcel97, {0}},
                                           SplitCase{1, TExcelVersion::xvExcel97, {1}},
                                           SplitCase{8224, TExcelVersion::xvExcel97, {8224}},
                                           SplitCase{8225, TExcelVersion::xvExcel97, {8224, 1}},
                                           SplitCase{
                                               20000, TExcelVersion::xvExcel97, {8224, 8224, 3552}},
                                           SplitCase{2080, TExcelVersion::xvExcel50, {2080}},
                                           SplitCase{2081, TExcelVersion::xvExcel50, {2080, 1}}),
                         [](const ::testing::TestParamInfo<SplitCase>& info) {
                           // googletest needs unique names made of letters, digits and
                           // underscores. Size plus version gives that here, for example
                           // "8225_biff8"; a new case with the same pair would clash.
                           return std::to_string(info.param.size) +
                                  (info.param.version == TExcelVersion::xvExcel97 ? "_biff8"
                                                                                  : "_biff5");
                         });

// Split mode gives the same pieces however the data is cut into writes,
// typed writes included.
TEST(RecordStreamSplit, PiecesDoNotDependOnHowDataIsWritten) {
  const Bytes data = Pattern(20000);
  struct Way {
    const char* name;
    std::function<void(TXLSStream&)> write;
  };
  const std::vector<Way> ways = {
      {"one write", [&](TXLSStream& s) { s.Write(data.data(), 20000); }},
      {"200 writes",
       [&](TXLSStream& s) {
         // Here the cuts fall inside a write: the one that starts at 8200 puts 24 bytes into the
         // first piece and the other 76 into the next.
         for (int i = 0; i < 200; ++i) s.Write(data.data() + 100 * i, 100);
       }},
      {"typed writes",
       [&](TXLSStream& s) {
         // One round uses up 8 bytes as 1 + 2 + 1 + 4, so 20000 must stay a multiple of 8. The
         // words are put together low byte first, which makes the stored bytes equal to the
         // pattern again. The cuts at 8224 and 16448 are multiples of 8 and so fall between
         // rounds.
         for (std::size_t i = 0; i < 20000; i += 8) {
           s.WriteByte(data[i]);
           s.WriteWord(static_cast<std::uint16_t>(data[i + 1] | (data[i + 2] << 8)));
           s.WriteByte(data[i + 3]);
           std::uint32_t d = 0;
           for (int k = 0; k < 4; ++k) d |= static_cast<std::uint32_t>(data[i + 4 + k]) << (8 * k);
           s.WriteDWord(d);
         }
       }},
  };
  for (const Way& way : ways) {
    MemoryRawStream mem;
    TXLSStream s;
    s.OpenOn(mem, TExcelVersion::xvExcel97);
    // Split mode is switched on before the header is written, so that the stream knows which
    // header to complete and which record to cut.
    s.BeginSplit(8224);
    // The length 0 is a placeholder: the expected headers below show 8224 in its place, so split
    // mode fills in the real length.
    s.WriteHeader(0x00EB, 0);
    way.write(s);
    s.EndSplit();
    const auto headers = Headers(mem.Bytes());
    ASSERT_EQ(headers.size(), 3u) << way.name;
    using H = std::pair<std::uint16_t, std::uint16_t>;
    EXPECT_EQ(headers, (std::vector<H>{{0x00EB, 8224}, {0x003C, 8224}, {0x003C, 3552}}))
        << way.name;
    EXPECT_EQ(DataOf(mem.Bytes()), data) << way.name;
  }
}

// WriteRecord and WriteWholeRecord give the bytes of WriteHeader + Write, on
// a caller's stream, on the stream's own buffer and inside split mode.
TEST(RecordStream, WholeRecordWritesEqualHeaderAndData) {
  const Bytes data = Pattern(100);
  // Builds a record as one block, header included, which is the form WriteWholeRecord takes.
  const auto whole = [&](std::uint16_t id, std::size_t n) {
    Bytes rec{static_cast<std::uint8_t>(id), static_cast<std::uint8_t>(id >> 8),
              static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
    rec.insert(rec.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
    return rec;
  };
  // Writes the same records by one of three routes: 0 is header then data, 1 is WriteRecord, 2 is
  // WriteWholeRecord. The id varies with the size, so a record that is missing or out of place
  // changes the bytes.
  const auto records = [&](TXLSStream& s, int way) {
    for (std::size_t n : {0, 1, 56, 57, 100}) {
      const auto id = static_cast<std::uint16_t>(0x0200 + n);
      if (way == 0) {
        s.WriteHeader(id, static_cast<std::uint16_t>(n));
        s.Write(data.data(), static_cast<std::uint32_t>(n));
      } else if (way == 1) {
        s.WriteRecord(id, data.data(), static_cast<std::uint16_t>(n));
      } else {
        const Bytes rec = whole(id, n);
        s.WriteWholeRecord(rec.data(), rec.size());
      }
    }
    // Inside split mode a record's data is cut like any other.
    s.BeginSplit(40);
    if (way == 0) {
      s.WriteHeader(0x00EB, 0);
      s.Write(data.data(), 100);
    } else if (way == 1) {
      s.WriteRecord(0x00EB, data.data(), 100);
    } else {
      const Bytes rec = whole(0x00EB, 100);
      s.WriteWholeRecord(rec.data(), rec.size());
    }
    // The 100 bytes written under the limit of 40 come out as 40 + 40 + 20. Here too the header's
    // length, 0 or 100 depending on the route, gives way to the length of the first piece.
    s.EndSplit();
  };
  Bytes expected;
  for (int way = 0; way < 3; ++way) {
    MemoryRawStream caller;
    TXLSStream on;
    on.OpenOn(caller, TExcelVersion::xvExcel97);
    records(on, way);
    MemoryRawStream target;
    TXLSStream own;
    own.SetTargetStream(&target);
    own.OpenWrite({}, TExcelVersion::xvExcel40);  // a plain file: the records as they are
    records(own, way);
    // The stream gathers its output in its own buffer and hands it over at Close, so the target is
    // compared after this call.
    own.Close();
    // The first route on the caller's stream is the reference for the other five results.
    if (way == 0) expected = caller.Bytes();
    EXPECT_EQ(caller.Bytes(), expected) << way;
    EXPECT_EQ(target.Bytes(), expected) << way;
  }
  using H = std::pair<std::uint16_t, std::uint16_t>;
  const auto headers = Headers(expected);
  // Five plain records plus three pieces of the split one. The assert also keeps end() - 3 below
  // within the vector.
  ASSERT_EQ(headers.size(), 8u);
  EXPECT_EQ(std::vector<H>(headers.end() - 3, headers.end()),
            (std::vector<H>{{0x00EB, 40}, {0x003C, 40}, {0x003C, 20}}));

  MemoryRawStream mem;
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  Bytes wrong = whole(0x0201, 10);
  // The block has 4 + 10 bytes, but its header now claims 11 data bytes. WriteWholeRecord must
  // refuse a block whose length field and size disagree, and also one of 3 bytes, which cannot
  // hold a header.
  wrong[2] = 11;
  EXPECT_THROW(s.WriteWholeRecord(wrong.data(), wrong.size()), Exception);
  EXPECT_THROW(s.WriteWholeRecord(wrong.data(), 3), Exception);
}

// The stream's own write buffer (delivered at Close) holds the same bytes as
// a caller's memory stream after writes, patches and seeks across its
// internal 256 KiB steps, a seek past the end and reads back.
TEST(RecordStream, OwnWriteBufferEqualsMemoryStream) {
  const Bytes data = Pattern(300000);
  // The same writes, seeks and reads run on both kinds of stream. Seek takes its origin as the
  // second argument: 0 from the start, 1 from the current position, 2 from the end.
  const auto work = [&](TXLSStream& s) {
    s.Write(data.data(), 262140);  // up to just before a step
    s.BeginSplit(8224);
    s.WriteHeader(0x00EB, 0);  // header and pieces across the step
    s.Write(data.data(), 20000);
    s.EndSplit();
    // The position is 282152 here: 262140 + 4 + 20000, plus 8 for two CONTINUE headers.
    const std::uint32_t end = s.Position();
    s.Seek(262142, 0);  // a patch across the step
    // The four bytes go to 262142 through 262145, replacing the length field of the 0x00EB header
    // and its first two data bytes. The result no longer parses as records, so this test compares
    // raw bytes.
    s.WriteDWord(0xA1B2C3D4);
    s.Seek(static_cast<std::int32_t>(end) + 70000, 0);  // past the end: zeros between
    s.Write(data.data() + 5, 3);
    // Three bytes were written after the gap, so going back five lands on its last two zeros. The
    // read must return those and the new bytes, and the next read must report the end with 0.
    s.Seek(-5, 1);
    std::uint8_t back[5] = {};
    EXPECT_EQ(s.Read(back, 5), 5u);
    EXPECT_EQ(Bytes(back, back + 5), (Bytes{0, 0, data[5], data[6], data[7]}));
    EXPECT_EQ(s.Read(back, 5), 0u);
    // Writing goes on at the end after the reads; this last block alone is longer than one 256 KiB
    // step.
    s.Seek(0, 2);
    s.Write(data.data(), 300000);
  };
  MemoryRawStream caller;
  TXLSStream on;
  on.OpenOn(caller, TExcelVersion::xvExcel97);
  work(on);
  MemoryRawStream target;
  TXLSStream own;
  own.SetTargetStream(&target);
  own.OpenWrite({}, TExcelVersion::xvExcel40);
  work(own);
  own.Close();
  // The 4 is the first header of the split record, the 8 its two CONTINUE headers, and the 70000
  // the gap filled by the seek. The total is 652155.
  ASSERT_EQ(caller.Bytes().size(), 262140u + 4 + 20000 + 8 + 70000 + 3 + 300000);
  EXPECT_TRUE(target.Bytes() == caller.Bytes());
}

// Book streams that end on and just past the write buffer's 256 KiB steps,
// past the first MiB (where its memory comes from larger regions) and past
// the first such region, each patched in its first and last bytes: the
// document read back holds them exactly, as does a plain file.
TEST(RecordStream, BookStreamsAcrossTheBufferStepsReadBackWhole) {
  constexpr std::size_t kStep = 262144;
  const Bytes data = Pattern(12 * kStep + 1);
  // In steps of 256 KiB, 4 steps are the first MiB and 12 steps are 3 MiB. The pairs n and n + 1
  // cover a buffer that is just full and one that needs one byte more.
  for (std::size_t size : {std::size_t{4095}, kStep, kStep + 1, 4 * kStep, 4 * kStep + 1,
                           12 * kStep, 12 * kStep + 1}) {
    Bytes expected(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
    // The patches land at index 1 and at the last index; byte 0 keeps its pattern value.
    expected[1] = 0xA5;
    expected[size - 1] = 0x5A;
    for (TExcelVersion v : {TExcelVersion::xvExcel97, TExcelVersion::xvExcel40}) {
      MemoryRawStream target;
      TXLSStream w;
      w.SetTargetStream(&target);
      w.OpenWrite({}, v);
      w.Write(data.data(), static_cast<std::uint32_t>(size));
      w.Seek(1, 0);
      w.WriteByte(0xA5);
      // One byte back from the end, so the write replaces the last byte and the size stays as it
      // was.
      w.Seek(-1, 2);
      w.WriteByte(0x5A);
      w.Close();
      // A plain file has no container around the records, so the target can be compared directly.
      // The xvExcel97 output is a compound document and has to be opened to reach the book stream.
      if (v == TExcelVersion::xvExcel40) {
        EXPECT_TRUE(target.Bytes() == expected) << size;
        continue;
      }
      TXLSStream r;
      r.SetSourceBytes(target.Bytes());
      // The book bytes are a pattern and not real records, so the version found here does not
      // depend on a valid first record.
      ASSERT_EQ(r.OpenRead({}), v);
      ASSERT_EQ(r.BookStreamSize(), size);
      Bytes back(size);
      ASSERT_EQ(r.Read(back.data(), static_cast<std::uint32_t>(size)), size);
      EXPECT_TRUE(back == expected) << size;
    }
  }
}

// Checks the lengths that split mode leaves behind at and around the limit, with a record before
// and after the split one.
TEST(RecordStreamSplit, BoundarySizes) {
  struct Case {
    std::size_t size;
    // The length passed to WriteHeader. It survives only when no data follows; otherwise the
    // length of the first piece takes its place.
    std::uint16_t callerLength;
    std::vector<std::uint16_t> pieces;
  };
  const std::vector<Case> cases = {
      {0, 77, {77}},                            // nothing written: the caller's length stays
      {1, 0, {1}},          {8224, 0, {8224}},  // exactly the limit: no empty CONTINUE
      {8225, 0, {8224, 1}}, {16448, 0, {8224, 8224}},
  };
  for (const Case& c : cases) {
    const Bytes data = Pattern(c.size);
    MemoryRawStream mem;
    TXLSStream s;
    s.OpenOn(mem, TExcelVersion::xvExcel97);
    s.WriteHeader(0x0001, 0);  // a record before, so the split does not start at 0
    s.BeginSplit(8224);
    s.WriteHeader(0x00EB, c.callerLength);
    if (c.size > 0) {
      // Inside split mode Write returns 0 even though it took the bytes, so its result cannot
      // serve as a count there.
      EXPECT_EQ(s.Write(data.data(), static_cast<std::uint32_t>(c.size)), 0u);
    }
    s.EndSplit();
    // The kept length of 77 has no data behind it, so walking the headers would run past the end.
    // The eight bytes are compared directly instead.
    if (c.size == 0) {
      EXPECT_EQ(mem.Bytes(), (Bytes{0x01, 0, 0, 0, 0xEB, 0, 77, 0}));
      continue;
    }
    // A record written after EndSplit shows that the stream stands at the end again and that later
    // headers keep their own id.
    s.WriteHeader(0x000A, 0);
    auto headers = Headers(mem.Bytes());
    // The two extra headers are the 0x0001 record in front and the 0x000A record behind, which is
    // also why the pieces start at index 1.
    ASSERT_EQ(headers.size(), c.pieces.size() + 2) << c.size;
    for (std::size_t i = 0; i < c.pieces.size(); ++i) {
      EXPECT_EQ(headers[i + 1].second, c.pieces[i]) << c.size << " piece " << i;
    }
    EXPECT_EQ(headers.back().first, 0x000A);
    // Outside split mode Write returns the count again.
    EXPECT_EQ(s.Write(data.data(), 0), 0u);
  }
}

// A record of `first` data bytes followed by CONTINUE pieces, then EOF.
Bytes ContinuedRecord(std::uint16_t id, const std::vector<std::size_t>& pieces,
                      std::uint16_t contId = kCont) {
  std::size_t total = 0;
  for (auto n : pieces) total += n;
  const Bytes data = Pattern(total);
  Bytes out;
  std::size_t at = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The pattern runs on across the pieces, so the joined data equals Pattern(total) however it
    // was cut. Only the first piece gets id; the others get contId.
    PutRecord(out, i == 0 ? id : contId, Bytes(data.begin() + at, data.begin() + at + pieces[i]));
    at += pieces[i];
  }
  // The empty 0x000A record ends the chain, since its id is not one that continues a record.
  PutRecord(out, 0x000A, {});
  return out;
}

// A joined read crosses from piece to piece by the length in each header and does not assume full
// pieces of 8224 bytes. In the case {100, 0, 50, 850} it passes an empty piece and still delivers
// 1000 bytes in a row.
TEST(RecordStreamContinueRead, JoinsPiecesByTheirOwnLengths) {
  struct Case {
    std::vector<std::size_t> pieces;
    std::uint32_t read;
    std::uint16_t contId;
  };
  const std::vector<Case> cases = {
      {{8224, 8224}, 9000, kCont},      {{8224, 776}, 9000, kCont},
      {{100, 900}, 1000, kCont},         // a short first piece
      {{100, 0, 50, 850}, 1000, kCont},  // an empty piece in between
      {{8224, 8224}, 9000, 0x00EB},      // drawing group pieces
      {{4000, 4000}, 8000, 0x1066},      // GELFRAME pieces
  };
  for (const Case& c : cases) {
    // The first record has the id 0x00EB in all cases, while the following pieces may be 0x003C,
    // 0x00EB or 0x1066; the joined read must accept each of these as a continuation.
    MemoryRawStream mem(ContinuedRecord(0x00EB, c.pieces, c.contId));
    TXLSStream s;
    s.OpenOn(mem, TExcelVersion::xvExcel97);
    TRecordHeader h;
    ASSERT_EQ(s.ReadHeader(h), 4u);
    // The header has to be read first, because joining starts with the data of the record just
    // entered.
    s.BeginContinueRead();
    Bytes got(c.read);
    EXPECT_EQ(s.Read(got.data(), c.read), c.read);
    s.EndContinueRead();
    // Where the chain is longer than the read, as with 16448 bytes against 9000, the result is the
    // matching start of the pattern.
    EXPECT_EQ(got, Pattern(c.read));
  }
}

// The first piece gives 8224 of the 9000 bytes wanted. The other 776 would have to come from a
// record with id 0x0200, which is no continuation, so the read must fail and not take foreign
// data.
TEST(RecordStreamContinueRead, OtherRecordAfterAPieceIsAnError) {
  MemoryRawStream mem(ContinuedRecord(0x00EB, {8224, 8224}, 0x0200));
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  TRecordHeader h;
  s.ReadHeader(h);
  s.BeginContinueRead();
  Bytes got(9000);
  try {
    s.Read(got.data(), 9000);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "CONTINUE record is missing");
  }
}

// Peeking must not move the stream, not even at a torn end. The bytes are a 20-byte record, a
// 4-byte record and 2 stray bytes, 26 in all.
TEST(RecordStream, PeekLeavesThePositionAndReadHeaderAgrees) {
  Bytes bytes;
  PutRecord(bytes, 0x0809, Pattern(16));
  PutRecord(bytes, 0x000A, {});
  bytes.push_back(0x3C);  // a torn header of 2 bytes at the end
  bytes.push_back(0x00);
  MemoryRawStream mem(bytes);
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  EXPECT_EQ(s.PeekRecId(), 0x0809);
  EXPECT_EQ(s.Position(), 0u);
  TRecordHeader h;
  ASSERT_EQ(s.ReadHeader(h), 4u);
  EXPECT_EQ(h.Id, 0x0809);
  EXPECT_EQ(h.Length, 16);
  // Skips the 16 data bytes, from position 4 to 20, where the next header starts.
  s.Seek(16, 1);
  EXPECT_EQ(s.PeekRecId(), 0x000A);
  s.ReadHeader(h);
  const std::uint32_t before = s.Position();
  EXPECT_EQ(s.PeekRecId(), 0);  // only 2 bytes left
  EXPECT_EQ(s.Position(), before);
  // A short header is reported by the count of bytes read, 2 and not 4, and not by an exception. A
  // caller has to compare the result with 4.
  EXPECT_EQ(s.ReadHeader(h), 2u);
}

TEST(RecordStreamStrings, WriteFormsAndReadBody) {
  struct Case {
    const char* name;
    std::function<void(TXLSStream&)> write;
    Bytes expected;
  };
  // The option byte is a literal of its own because a \x escape takes in all hex digits that
  // follow, so "\x01A" would be the single character 0x1A. The explicit length 5 is needed since
  // the text contains zero bytes.
  const std::string wideBody(
      "\x01"
      "A\0B\0",
      5);
  // WriteStr16 and WriteStr8 take a string that already begins with its option byte;
  // WriteWideStr16 takes UTF-16 and adds the byte itself. The count in front is in characters, so
  // the 5-byte wide body gives 2. An empty string is written as the count alone, without an option
  // byte.
  const std::vector<Case> cases = {
      {"Str16 wide",
       [&](TXLSStream& s) { s.WriteStr16(wideBody); },
       {0x02, 0x00, 0x01, 'A', 0x00, 'B', 0x00}},
      {"Str16 empty", [](TXLSStream& s) { s.WriteStr16(""); }, {0x00, 0x00}},
      {"Str8 narrow",
       [](TXLSStream& s) { s.WriteStr8(std::string("\0ab", 3)); },
       {0x02, 0x00, 'a', 'b'}},
      {"Str8 empty", [](TXLSStream& s) { s.WriteStr8(""); }, {0x00}},
      {"WideStr16",
       [](TXLSStream& s) { s.WriteWideStr16(u"\u4E2DA"); },
       {0x02, 0x00, 0x01, 0x2D, 0x4E, 'A', 0x00}},
      {"WideStr16 empty", [](TXLSStream& s) { s.WriteWideStr16(u""); }, {0x00, 0x00}},
  };
  for (const Case& c : cases) {
    MemoryRawStream mem;
    TXLSStream s;
    s.OpenOn(mem, TExcelVersion::xvExcel97);
    c.write(s);
    EXPECT_EQ(mem.Bytes(), c.expected) << c.name;
  }

  struct ReadCase {
    Bytes bytes;
    std::uint32_t count;
    std::u16string text;
    std::uint32_t used;
  };
  // The number used includes the option byte: three 8-bit characters take 1 + 3 bytes and two
  // UTF-16 ones 1 + 4. An 8-bit character maps straight to the same code, so 0xE9 becomes U+00E9.
  // A count of 0 still uses up the option byte.
  const std::vector<ReadCase> reads = {
      {{0x00, 0xE9, 0x41, 0x42}, 3, u"\u00E9AB", 4},
      {{0x01, 0x2D, 0x4E, 0x41, 0x00}, 2, u"\u4E2DA", 5},
      {{0x00}, 0, u"", 1},
  };
  for (const ReadCase& r : reads) {
    MemoryRawStream mem(r.bytes);
    TXLSStream s;
    s.OpenOn(mem, TExcelVersion::xvExcel97);
    std::u16string text;
    EXPECT_EQ(s.ReadStrBody(r.count, text), r.used);
    EXPECT_EQ(text, r.text);
  }
  // Three UTF-16 characters need 6 bytes after the option byte, but one is there; the read must
  // throw and not return a shortened text.
  MemoryRawStream shortMem(Bytes{0x01, 0x41});
  TXLSStream s;
  s.OpenOn(shortMem, TExcelVersion::xvExcel97);
  std::u16string text;
  EXPECT_THROW(s.ReadStrBody(3, text), Exception);
}

// A string written across the piece limit comes back through the joined
// record; the piece after the cut starts with the option byte again.
TEST(ContinueStrings, StringSplitRepeatsTheOptionByte) {
  struct Case {
    const char* name;
    std::size_t before;  // data bytes written before the string header
    std::u16string text;
    bool wide;
    std::vector<std::uint16_t> pieces;
    // The first byte of the second piece, 0 for 8-bit and 1 for UTF-16 characters. The uncut case
    // has no second piece, so its 0xFF is not compared.
    std::uint8_t optionAtCut;
  };
  const std::u16string latin(100, u'\u00E9');
  const std::u16string cjk(100, u'\u4E2D');
  const std::vector<Case> cases = {
      // 8224 - 8200 - 3 = 21 characters fit; the CONTINUE holds 0 + 79.
      {"8-bit cut", 8200, latin, false, {8224, 80}, 0},
      // 21 bytes left: 10 UTF-16 characters, one byte left empty.
      {"16-bit odd cut", 8200, cjk, true, {8223, 181}, 1},
      // 22 bytes left: exactly 11 characters.
      {"16-bit even cut", 8199, cjk, true, {8224, 179}, 1},
      // The header fills the piece: all characters go on behind an option byte.
      {"cut right after the header", 8221, latin, false, {8224, 101}, 0},
      // 21 bytes left hold 10 units, the tenth the first half of a pair: the
      // pair goes on whole (xlrd decodes each piece alone).
      {"a surrogate pair kept whole", 8200, cjk.substr(0, 9) + u"\U0001F600" + cjk.substr(0, 5),
       true, {8221, 15}, 1},
      {"no cut", 8000, latin, false, {8103}, 0xFF},
  };
  for (const Case& c : cases) {
    TContinueWriter w(0x00FC, 8224);
    const Bytes filler = Pattern(c.before);
    w.Bytes(filler.data(), filler.size());
    // The count is in UTF-16 units, so a surrogate pair counts as two: 9 + 2 + 5 gives 16 in that
    // case.
    w.U16(static_cast<std::uint16_t>(c.text.size()));
    w.U8(c.wide ? 1 : 0);
    // The count and the first option byte are the caller's job; Chars writes the characters and
    // repeats the option byte after a cut.
    w.Chars(c.text, c.wide);
    const auto& pieces = w.Pieces();
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].size(), c.pieces[i]) << c.name << " piece " << i;
    }
    if (pieces.size() > 1) {
      EXPECT_EQ(pieces[1][0], c.optionAtCut) << c.name;
      // UTF-16 characters that follow come in whole pairs.
      if (c.wide) {
        // One byte is taken off for the repeated option byte; the rest must divide into 2-byte
        // units.
        EXPECT_EQ((pieces[1].size() - 1) % 2, 0u) << c.name;
      }
    }

    MemoryRawStream mem(w.Serialize());
    TXLSStream s;
    s.OpenOn(mem, TExcelVersion::xvExcel97);
    TRecordHeader h;
    ASSERT_EQ(s.ReadHeader(h), 4u);
    const TContinuedRecord rec = TContinuedRecord::Read(s, h);
    // A boundary is kept for each join between pieces. The reader needs them to know where an
    // option byte stands in place of text.
    EXPECT_EQ(rec.Boundaries().size(), c.pieces.size() - 1) << c.name;
    TContinuedReader r(rec);
    r.Skip(c.before);
    const std::uint16_t count = r.U16();
    const std::uint8_t option = r.U8();
    // Chars must take out the option byte at the cut, or it would show up as a character or shift
    // the ones behind it.
    EXPECT_EQ(r.Chars(count, option), c.text) << c.name;
    // Nothing may be left over. A piece ended early, such as the one of 8223 bytes, is therefore
    // stored shorter and not padded.
    EXPECT_EQ(r.Remaining(), 0u) << c.name;
  }
}

// The option byte at the start of a piece sets the width for that piece alone. The count of 6
// covers the whole string: 2 + 2 + 2 characters of changing width.
TEST(ContinueStrings, PiecesMaySwitchBetweenOneAndTwoByteCharacters) {
  // "ab" 8-bit, then U+4E2D U+00E9 as UTF-16, then "cd" 8-bit again.
  const TContinuedRecord rec = TContinuedRecord::FromPieces(
      0x00FC, {{0x06, 0x00, 0x00, 'a', 'b'}, {0x01, 0x2D, 0x4E, 0xE9, 0x00}, {0x00, 'c', 'd'}});
  TContinuedReader r(rec);
  // The count is read in a statement of its own because C++ does not fix the order in which
  // arguments are evaluated; with both reads in one call, the option byte could be taken first.
  const std::uint16_t n = r.U16();
  EXPECT_EQ(r.Chars(n, r.U8()), u"ab\u4E2D\u00E9cd");
  const TContinuedRecord back =
      TContinuedRecord::FromPieces(0x00FC, {{0x03, 0x00, 0x01, 0x2D, 0x4E}, {0x00, 0xE9, 'x'}});
  // The opposite change, from UTF-16 to 8-bit characters: one in the first piece and two in the
  // second.
  TContinuedReader r2(back);
  const std::uint16_t n2 = r2.U16();
  EXPECT_EQ(r2.Chars(n2, r2.U8()), u"\u4E2D\u00E9x");
}

TEST(ContinueStrings, BlocksAreNeverSplit) {
  TContinueWriter w(0x00FC, 8224);
  const Bytes filler = Pattern(8221);
  w.Bytes(filler.data(), filler.size());
  // With 8221 of 8224 bytes used, the block would not fit, so the writer starts a new piece before
  // it. The first piece stays at 8221 bytes, and the second begins with the value itself, since
  // option bytes belong to cut strings only.
  w.KeepTogether(4);  // a formatting run needs 4 bytes; 3 are left
  w.U32(0x11223344);
  ASSERT_EQ(w.Pieces().size(), 2u);
  EXPECT_EQ(w.Pieces()[0].size(), 8221u);
  EXPECT_EQ(w.Pieces()[1], (Bytes{0x44, 0x33, 0x22, 0x11}));
  // Offsets count headers: 4 + 8221 for the first piece, 4 + 4 into the second.
  EXPECT_EQ(w.Offset(), 4u + 8221u + 4u + 4u);
  // The header counts here as well: 4 + 4 bytes into the second piece.
  EXPECT_EQ(w.OffsetInPiece(), 8u);
}

// Each case must throw with exactly the text given, including the record id and the byte counts,
// so a change of wording in the stream or the reader shows up here.
TEST(RecordStreamHostile, DamagedDataGivesErrorsNamingTheRecord) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::function<void(TXLSStream&)> act;
    std::string message;
  };
  Bytes pastEnd;
  PutRecord(pastEnd, 0x0809, Pattern(16));
  pastEnd.resize(4 + 10);  // header says 16, only 10 there
  Bytes chainTorn = ContinuedRecord(0x00FC, {8224, 8224, 8224});
  // Takes off the 4-byte end record and then 100 data bytes, leaving 8124 of 8224 in the last
  // piece. Two records of 8228 bytes lie before that piece, so it starts at 16456, which is 0x4048
  // in the message.
  chainTorn.resize(chainTorn.size() - 4 - 100);  // last CONTINUE cut short
  Bytes endless;  // CONTINUE records up to the end of the stream, no end record
  PutRecord(endless, 0x00FC, {0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00});
  for (int i = 0; i < 2000; ++i) PutRecord(endless, kCont, {});
  const std::vector<Case> cases = {
      {"length past the end", pastEnd,
       [](TXLSStream& s) {
         TRecordHeader h;
         s.ReadHeader(h);
         Bytes buf(h.Length);
         s.ReadData(h, buf.data(), h.Length);
       },
       "Record 0809 at offset 00000000: its data runs past the end of the stream (10 of 16 bytes)"},
      {"torn CONTINUE chain", chainTorn,
       [](TXLSStream& s) {
         TRecordHeader h;
         s.ReadHeader(h);
         TContinuedRecord::Read(s, h);
       },
       "Record 003C at offset 00004048: its data runs past the end of the stream (8124 of 8224 "
       "bytes)"},
      {"count larger than the record", endless,
       [](TXLSStream& s) {
         TRecordHeader h;
         s.ReadHeader(h);
         const TContinuedRecord rec = TContinuedRecord::Read(s, h);
         TContinuedReader r(rec);
         // Moves past the 8 data bytes of the first record. The 2000 empty pieces behind it add
         // nothing, so five 8-bit characters are wanted at offset 8 of 8.
         r.Skip(8);
         r.Chars(5, 0);
       },
       "Record 00FC: 5 bytes wanted at data offset 8 of 8"},
      {"joined read past the chain", endless,
       [](TXLSStream& s) {
         TRecordHeader h;
         s.ReadHeader(h);
         // In a joined read the error names the record whose header is passed to ReadData, 00FC,
         // and counts the bytes found in the whole chain. Reading through TContinuedRecord names
         // the torn piece instead, as in the case above.
         s.BeginContinueRead();
         Bytes buf(9000);
         s.ReadData(h, buf.data(), 9000);
       },
       "Record 00FC at offset 00000000: its data runs past the end of the stream (8 of 9000 "
       "bytes)"},
      {"UTF-16 character split",
       {},
       [](TXLSStream&) {
         // After the count 2 and the option byte 1, a single byte is left in the first piece. A
         // UTF-16 unit may not be joined across the cut, so the error points to that byte, at
         // offset 3.
         const TContinuedRecord rec =
             TContinuedRecord::FromPieces(0x00FC, {{0x02, 0x00, 0x01, 0x41}, {0x00, 0x42}});
         TContinuedReader r(rec);
         const std::uint16_t n = r.U16();
         r.Chars(n, r.U8());
       },
       "Record 00FC: UTF-16 character split at data offset 3"},
      {"bad option byte at a cut",
       {},
       [](TXLSStream&) {
         // The first piece holds one of two characters, so the next piece must start with an
         // option byte; 03 is not accepted. Data offsets run over the joined pieces without
         // headers, which puts it at 4.
         const TContinuedRecord rec =
             TContinuedRecord::FromPieces(0x00FC, {{0x02, 0x00, 0x00, 0x41}, {0x03, 0x42}});
         TContinuedReader r(rec);
         const std::uint16_t n = r.U16();
         r.Chars(n, r.U8());
       },
       "Record 00FC: bad option byte 03 at data offset 4"},
  };
  for (const Case& c : cases) {
    MemoryRawStream mem(c.bytes);
    TXLSStream s;
    s.OpenOn(mem, TExcelVersion::xvExcel97);
    try {
      c.act(s);
      // A non-fatal failure, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
  }
}

// XORs every data byte with the low byte of its stream position; records the
// bytes it was asked to skip.
class PositionXor : public TRecordDecryptor {
 public:
  // The list belongs to the caller, since the stream takes over the decryptor itself. It has to
  // stay alive for as long as SkipKeystream may be called.
  explicit PositionXor(std::vector<std::pair<std::uint32_t, std::uint32_t>>* skips)
      : skips_(skips) {}
  void Decrypt(std::uint32_t position, std::span<std::uint8_t> data) override {
    for (std::size_t i = 0; i < data.size(); ++i) {
      // The key byte follows from the stream position and not from how much was deciphered before,
      // so a wrong position gives wrong data. XOR undoes itself, so the test enciphers in the same
      // way.
      data[i] ^= static_cast<std::uint8_t>(position + i);
    }
  }
  void SkipKeystream(std::uint32_t position, std::uint32_t count) override {
    skips_->emplace_back(position, count);
  }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>>* skips_;
};

// The decryptor is given data together with its absolute stream position, while header bytes are
// passed through unchanged and reported as skipped.
TEST(RecordStreamDecryption, DataIsDecipheredAtItsPositionsHeadersPassInClear) {
  // Record 0x00EB of 3 bytes + CONTINUE of 2, enciphered by position.
  Bytes plain = {0x10, 0x20, 0x30, 0x40, 0x50};
  Bytes bytes;
  PutRecord(bytes, 0x00EB, {plain[0], plain[1], plain[2]});
  PutRecord(bytes, kCont, {plain[3], plain[4]});
  // The data lies at 4 to 6 and, behind the second header at 7 to 10, at 11 and 12. The headers
  // stay in clear.
  for (std::size_t pos : {4u, 5u, 6u}) bytes[pos] ^= static_cast<std::uint8_t>(pos);
  for (std::size_t pos : {11u, 12u}) bytes[pos] ^= static_cast<std::uint8_t>(pos);
  MemoryRawStream mem(bytes);
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> skips;
  s.SetDecryptor(std::make_unique<PositionXor>(&skips));
  EXPECT_EQ(s.PeekRecId(), 0x00EB);
  EXPECT_TRUE(skips.empty());  // a peek uses up no keystream
  TRecordHeader h;
  s.ReadHeader(h);
  EXPECT_EQ(h.Length, 3);
  s.BeginContinueRead();
  Bytes got(5);
  // The read crosses into the CONTINUE record, so the stream has to skip that header and go on
  // deciphering at position 11, not at 7.
  EXPECT_EQ(s.Read(got.data(), 5), 5u);
  s.EndContinueRead();
  EXPECT_EQ(got, plain);
  // The two headers are reported once each, 4 bytes at 0 and 4 bytes at 7.
  EXPECT_EQ(skips, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 4}, {7, 4}}));
}

// Records decoded where they lie in the read window: the window shows the
// unread bytes of a book stream read in clear, and passing records there
// moves the stream as reading them would.
TEST(RecordStream, ReadWindowShowsTheUnreadRecordsOnlyWhileReadInClear) {
  Bytes book;
  PutRecord(book, 0x0809, Pattern(16));
  PutRecord(book, 0x027E, Pattern(10));
  PutRecord(book, 0x00FD, Pattern(10));
  PutRecord(book, 0x000A, {});
  auto doc = CompoundDocument::CreateInMemory();
  doc->Root().CreateStream(u"Workbook")->Write(book.data(), book.size());
  const Bytes file = doc->Serialize();
  TXLSStream s;
  s.SetSourceBytes(file);
  ASSERT_EQ(s.OpenRead({}), TExcelVersion::xvExcel97);
  TRecordHeader h;
  ASSERT_EQ(s.ReadHeader(h), 4u);
  Bytes data(16);
  s.Read(data.data(), 16);
  const std::span<const std::uint8_t> window = s.RecordWindow();
  // The book has 20 + 14 + 14 + 4 = 52 bytes. The first record has been read, which leaves 32 in
  // the window.
  ASSERT_EQ(window.size(), book.size() - 20);
  EXPECT_TRUE(std::equal(window.begin(), window.end(), book.begin() + 20));
  // The 28 bytes are two whole records of 14; the id and length passed along are those of the
  // second. The stream then stands at 48, in front of the last header.
  s.TakeFromWindow(28, 0x00FD, 10);
  EXPECT_EQ(s.Position(), 48u);
  EXPECT_EQ(s.RecordWindow().size(), 4u);
  EXPECT_EQ(s.PeekRecId(), 0x000A);
  s.BeginContinueRead();
  // In a joined read the raw bytes contain headers between the data, so the window is empty until
  // EndContinueRead.
  EXPECT_TRUE(s.RecordWindow().empty());
  s.EndContinueRead();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> skips;
  s.SetDecryptor(std::make_unique<PositionXor>(&skips));
  // With a decryptor set, the bytes would be enciphered, so the window stays empty and records
  // have to be read through the stream.
  EXPECT_TRUE(s.RecordWindow().empty());
  ASSERT_EQ(s.ReadHeader(h), 4u);
  EXPECT_EQ(h.Id, 0x000A);
  // At the very end ReadHeader returns 0, which tells a clean end from a torn header.
  EXPECT_EQ(s.ReadHeader(h), 0u);
}

TEST(RecordStreamOpen, PlainFilesAreKnownByTheirFirstRecord) {
  struct Case {
    Bytes head;
    TExcelVersion version;
  };
  // The id in the first two bytes decides: 0x0009, 0x0209 and 0x0409 stand for three plain
  // versions. 0x0809 is not accepted outside a compound document, and neither is other content or
  // a file too short for a header; these give xvNone without an exception.
  const std::vector<Case> cases = {
      {{0x09, 0x00, 0x04, 0x00, 0x02, 0x00, 0x10, 0x00}, TExcelVersion::xvExcel21},
      {{0x09, 0x02, 0x06, 0x00, 0x00, 0x03, 0x10, 0x00, 0x00, 0x00}, TExcelVersion::xvExcel30},
      {{0x09, 0x04, 0x06, 0x00, 0x00, 0x04, 0x10, 0x00, 0x00, 0x00}, TExcelVersion::xvExcel40},
      {{0x09, 0x08, 0x08, 0x00, 0x00, 0x05, 0x05, 0x00, 0, 0, 0, 0}, TExcelVersion::xvNone},
      {{'h', 'e', 'l', 'l', 'o'}, TExcelVersion::xvNone},
      {{0x09}, TExcelVersion::xvNone},
  };
  const auto dir = std::filesystem::temp_directory_path() / "recstream_plain";
  std::filesystem::create_directories(dir);
  int n = 0;
  for (const Case& c : cases) {
    const auto path = dir / ("f" + std::to_string(n++) + ".xls");
    // The unnamed stream is destroyed at the end of the statement, so the file is flushed and
    // closed before it is opened for reading.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.head.data()), static_cast<long>(c.head.size()));
    TXLSStream s;
    EXPECT_EQ(s.OpenRead(path), c.version) << path;
    EXPECT_EQ(s.Position(), 0u);  // back at the first record
    EXPECT_EQ(s.BookStreamSize(), 0u);
    // Closed before the directory is removed, because Windows does not delete a file that is still
    // open.
    s.Close();
  }
  std::filesystem::remove_all(dir);
}

TEST(RecordStreamOpen, WritingPlainFileToCallerStreamLeavesItAlive) {
  // Declared outside the inner block, so its bytes are examined after the writing stream is gone;
  // the stream must not destroy a target set by the caller.
  MemoryRawStream target;
  {
    TXLSStream s;
    s.SetTargetStream(&target);
    s.OpenWrite({}, TExcelVersion::xvExcel40);
    s.WriteHeader(0x0409, 0);
    s.WriteHeader(0x000A, 0);
    s.Close();
  }
  EXPECT_EQ(target.Bytes(), (Bytes{0x09, 0x04, 0, 0, 0x0A, 0, 0, 0}));
  TXLSStream s;
  // With neither a target nor a path there is nowhere to write. EXPECT_THROW drops the exception,
  // so the call is repeated below to check its text.
  EXPECT_THROW(s.OpenWrite({}, TExcelVersion::xvExcel97), Exception);
  try {
    s.OpenWrite({}, TExcelVersion::xvExcel97);
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Filename is missing");
  }
}

// A compound document holding streams of these names and sizes.
Bytes Document(const std::vector<std::pair<std::u16string, std::size_t>>& streams) {
  auto doc = CompoundDocument::CreateInMemory();
  for (const auto& [name, size] : streams) {
    auto st = doc->Root().CreateStream(name);
    const Bytes data = Pattern(size);
    if (size > 0) st->Write(data.data(), size);
  }
  return doc->Serialize();
}

TEST(RecordStreamOpen, CompoundDocumentsAreKnownByTheirBookStream) {
  struct Case {
    std::vector<std::pair<std::u16string, std::size_t>> streams;
    TExcelVersion version;
    std::uint32_t size;
  };
  // "Workbook" wins over "Book" whatever the order, upper and lower case do not matter, and a
  // "Book" stream alone means xvExcel50.
  const std::vector<Case> cases = {
      {{{u"Workbook", 5000}, {u"Book", 300}}, TExcelVersion::xvExcel97, 5000},
      {{{u"Book", 300}, {u"Workbook", 70}}, TExcelVersion::xvExcel97, 70},
      {{{u"BOOK", 300}}, TExcelVersion::xvExcel50, 300},
      {{{u"\5SummaryInformation", 10}, {u"wOrKbOoK", 12}}, TExcelVersion::xvExcel97, 12},
  };
  for (const Case& c : cases) {
    const Bytes doc = Document(c.streams);
    TXLSStream s;
    s.SetSourceBytes(doc);
    EXPECT_EQ(s.OpenRead({}), c.version);
    // The size is what tells the streams apart: Pattern(70) is also the start of Pattern(300), so
    // the bytes alone could not show which one was opened.
    EXPECT_EQ(s.BookStreamSize(), c.size);
    Bytes first(c.size);
    EXPECT_EQ(s.Read(first.data(), c.size), c.size);  // the chosen stream's bytes
    EXPECT_EQ(first, Pattern(c.size));
    s.Close();
  }
  // An empty document, a longer name that merely starts with "Workbook" and an unrelated name.
  // Unlike an unknown plain file, which gives xvNone, these must throw.
  for (const auto& streams : std::vector<std::vector<std::pair<std::u16string, std::size_t>>>{
           {}, {{u"Workbook2", 10}}, {{u"Sheet", 4}}}) {
    const Bytes doc = Document(streams);
    TXLSStream s;
    s.SetSourceBytes(doc);
    try {
      s.OpenRead({});
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "File is not a Excel Workbook");
    }
  }
}

// A damaged directory may give the book's name to a storage. The name alone
// chooses the book stream, as for a sound document, so such a document is no
// workbook even with a "Book" stream beside it.
TEST(RecordStreamOpen, ABookNameOnAStorageIsNoWorkbook) {
  for (const std::u16string_view name : {u"Workbook", u"Book"}) {
    for (const bool withBook : {false, true}) {
      auto doc = CompoundDocument::CreateInMemory();
      doc->Root().CreateStorage(name)->CreateStream(u"Inside")->Write(Pattern(8).data(), 8);
      // The extra stream is added only beside a "Workbook" storage, since with "Book" the name is
      // already taken by the storage. For "Book" both rounds therefore build the same document.
      if (withBook && name == u"Workbook") doc->Root().CreateStream(u"Book")->Write(Pattern(8).data(), 8);
      const Bytes bytes = doc->Serialize();
      TXLSStream s;
      s.SetSourceBytes(bytes);
      try {
        s.OpenRead({});
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "File is not a Excel Workbook");
      }
    }
  }
}

TEST(RecordStreamOpen, WrittenDocumentsReadBackFromFileAndTarget) {
  const auto dir = std::filesystem::temp_directory_path() / "recstream_doc";
  std::filesystem::create_directories(dir);
  for (TExcelVersion v : {TExcelVersion::xvExcel97, TExcelVersion::xvExcel50}) {
    const Bytes data = Pattern(9000);
    MemoryRawStream target;
    const auto path = dir / "book.xls";
    // The first round writes to the memory target with an empty path, the second to the file. Both
    // reading rounds below must then find the same version and data.
    for (bool toFile : {false, true}) {
      TXLSStream w;
      if (!toFile) w.SetTargetStream(&target);
      w.OpenWrite(toFile ? path : std::filesystem::path(), v);
      // The cut follows the version: 9000 bytes give 8224 + 776 for xvExcel97, but four pieces of
      // 2080 and one of 680 for xvExcel50. The joined data must be the same for both.
      w.WriteSplitRecord(0x00FC, data.data(), 9000);
      w.WriteHeader(0x000A, 0);
      w.Close();
    }
    EXPECT_TRUE(CompoundDocument::IsCompoundData(target.Bytes()));
    for (bool fromFile : {false, true}) {
      TXLSStream r;
      if (!fromFile) r.SetSourceBytes(target.Bytes());
      EXPECT_EQ(r.OpenRead(fromFile ? path : std::filesystem::path()), v);
      TRecordHeader h;
      ASSERT_EQ(r.ReadHeader(h), 4u);
      const TContinuedRecord rec = TContinuedRecord::Read(r, h);
      EXPECT_EQ(rec.Data(), data);
      // Reading the chain stops in front of the first record that does not continue it, so the
      // next header is still there to be read.
      EXPECT_EQ(r.PeekRecId(), 0x000A);
    }
  }
  // A write that is abandoned leaves the old file in place.
  const auto path = dir / "book.xls";
  const auto before = std::filesystem::file_size(path);
  {
    TXLSStream w;
    w.OpenWrite(path, TExcelVersion::xvExcel97);
    w.WriteHeader(0x0809, 0);
    // Drops the output in place of Close. The old file must keep its size, and no temporary file
    // may stay beside it.
    w.Abandon();
  }
  EXPECT_EQ(std::filesystem::file_size(path), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "book.xls.tmp"));
  std::filesystem::remove_all(dir);
}

TEST(RecordStreamOpen, PreserveMacrosKeepsStoragesAndStreamsAcrossAWrite) {
  auto doc = CompoundDocument::CreateInMemory();
  const Bytes ole = {1, 2, 3};
  doc->Root().CreateStream(u"\u0001Ole")->Write(ole.data(), ole.size());
  doc->Root().CreateStream(u"Workbook")->Write(ole.data(), 2);
  doc->Root().CreateStream(u"\u0005SummaryInformation")->Write(ole.data(), 1);
  // A storage with a stream inside, to show that whole subtrees are carried over and not just
  // streams at the top level.
  doc->Root().CreateStorage(u"_VBA_PROJECT_CUR")->CreateStream(u"VBA")->Write(ole.data(), 3);
  const Bytes bytes = doc->Serialize();

  for (bool preserve : {false, true}) {
    TExtraObjects extra;
    TXLSStream r;
    r.SetSourceBytes(bytes);
    r.SetExtraObjects(&extra);
    r.SetPreserveMacros(preserve);
    EXPECT_EQ(r.OpenRead({}), TExcelVersion::xvExcel97);
    r.Close();
    // Without the preserve setting nothing is collected, even though an object to collect into was
    // given.
    if (!preserve) {
      EXPECT_TRUE(extra.Empty());
      continue;
    }
    // Every stream but the book stream, wherever the directory places it.
    ASSERT_EQ(extra.StreamCount(), 2u);
    EXPECT_EQ(extra.GetStream(0).Data, ole);
    // Storages are counted apart from streams: one storage here, against the two top-level streams
    // other than the book.
    ASSERT_EQ(extra.Count(), 1u);

    MemoryRawStream target;
    TXLSStream w;
    w.SetTargetStream(&target);
    w.SetExtraObjects(&extra);
    w.OpenWrite({}, TExcelVersion::xvExcel97);
    w.WriteHeader(0x000A, 0);
    // Called between OpenWrite and Close, while the new document is still being built, so the kept
    // elements end up beside the new book stream.
    w.WriteExtraStorages();
    w.Close();
    auto back = CompoundDocument::OpenBytes(target.Bytes());
    std::vector<std::u16string> names;
    for (const auto& e : back->Root().EnumElements()) names.push_back(e.Name);
    // Sorted so that the check does not depend on the order of the directory. The expected list is
    // in code unit order: 1, 5, "W", then "_".
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"\u0001Ole", u"\u0005SummaryInformation",
                                                  u"Workbook", u"_VBA_PROJECT_CUR"}));
    Bytes vba(3);
    // Opens the inner stream by its path to show that the content came along and not just the name
    // of the storage.
    back->Root().OpenStorage(u"_VBA_PROJECT_CUR")->OpenStream(u"VBA")->Read(vba.data(), 3);
    EXPECT_EQ(vba, ole);
  }
}

}  // namespace
}  // namespace xls
