/*
 * Checks compound document storage end to end: documents are built in memory or on disk, filled
 * with patterned streams, committed or serialised, then reopened and compared. PutStream and
 * GetStream carry content through the public interface, while U32 and Set32 read and patch
 * little-endian fields straight in the written bytes, so layout is tested apart from the reader.
 * Documents reopened through OpenBytes are read-only, and several tests lean on that. The later
 * tests turn to hand-built, deliberately damaged and fuzzed input, where the expected result is an
 * OleError with a given code and message fragment.
 */
#include "biff/CompoundDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "cfb/test_pattern.h"

namespace xls {
namespace {

using testcfb::Pattern;

// ASSERT_EQ returns from this helper alone, so after a short write the calling test carries on
// with its next line. The stream handle is released on return, before the caller commits or
// serialises.
void PutStream(CompoundStorage& s, std::u16string_view name, const std::vector<std::uint8_t>& d) {
  auto st = s.CreateStream(name);
  ASSERT_EQ(st->Write(d.data(), d.size()), d.size());
}

// Sizes the buffer from Size() and expects one Read to fill it; an empty stream must read back as
// 0 bytes. EXPECT is used because gtest's ASSERT macros need a function returning void.
std::vector<std::uint8_t> GetStream(CompoundStorage& s, std::u16string_view name) {
  auto st = s.OpenStream(name);
  std::vector<std::uint8_t> d(static_cast<std::size_t>(st->Size()));
  EXPECT_EQ(st->Read(d.data(), d.size()), d.size());
  return d;
}

// Little-endian read: bytes 34 12 00 00 give 0x1234. The top byte is widened to unsigned first,
// since as an int a value of 0x80 or more would be shifted into the sign bit. The caller must keep
// at + 3 inside the vector.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// Inverse of U32: the lowest byte goes first, and the vector is never grown, so all four bytes
// must already exist.
void Set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(CompoundDocument, StreamsOfEverySizeClassRoundTrip) {
  // The sizes sit on both sides of the format's borders: 64 bytes is one mini sector, and 4096 is
  // the cutoff from which a stream leaves the mini stream for ordinary sectors. The two large ones
  // need long sector chains.
  const std::size_t sizes[] = {0, 1, 63, 64, 65, 4095, 4096, 4097, 100000, 300000};
  auto doc = CompoundDocument::CreateInMemory();
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    // Names run from SA to SJ. Being equally long and in rising order, they are enumerated in
    // creation order, which lets list[i] be compared with sizes[i] below.
    std::u16string name{u'S', static_cast<char16_t>(u'A' + i)};
    PutStream(doc->Root(), name, Pattern(sizes[i], static_cast<std::uint32_t>(i)));
  }
  doc->Commit();
  // Sectors are 512 bytes and the header fills the space of one, so a complete document is a whole
  // multiple of 512.
  ASSERT_EQ(doc->Bytes().size() % 512, 0u);
  auto back = CompoundDocument::OpenBytes(doc->Bytes());
  EXPECT_TRUE(back->ReadOnly());
  const auto list = back->Root().EnumElements();
  // Has to be an ASSERT: the loop below indexes list up to the number of sizes.
  ASSERT_EQ(list.size(), std::size(sizes));
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    std::u16string name{u'S', static_cast<char16_t>(u'A' + i)};
    EXPECT_EQ(list[i].Name, name);
    EXPECT_EQ(list[i].Type, ElementType::etStream);
    EXPECT_EQ(list[i].Size, sizes[i]);
    EXPECT_EQ(GetStream(back->Root(), name), Pattern(sizes[i], static_cast<std::uint32_t>(i)))
        << "size " << sizes[i];
  }
}

// Cuts data into separately allocated blocks of chunk bytes and adds spare blocks that hold no
// data. make_unique zeroes each block, so the rest of a partly filled last block is zero. With
// 4095 bytes, chunk 1000 and spare 1 the result is five data blocks and one extra, six in all.
// Empty data with no spare gives an empty list; chunk must not be 0, or at would never advance.
std::vector<std::unique_ptr<std::uint8_t[]>> Chunks(const std::vector<std::uint8_t>& data,
                                                    std::size_t chunk, std::size_t spare) {
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks;
  for (std::size_t at = 0; at < data.size() || spare > 0; at += chunk) {
    // Spares are counted down only once the data is used up, so they always come after the data
    // blocks.
    if (at >= data.size()) --spare;
    chunks.push_back(std::make_unique<std::uint8_t[]>(chunk));
    if (at < data.size())
      std::memcpy(chunks.back().get(), data.data() + at, std::min(chunk, data.size() - at));
  }
  return chunks;
}

TEST(CompoundDocument, PiecesJoinToTheSerialisedBytesAndAssignedStreamsEqualWrittenOnes) {
  // Small streams live in the head; each large one is a piece, followed by
  // the zeros of its last sector unless it fills whole sectors (4096).
  const std::size_t sizes[] = {10, 4095, 4096, 5000, 1536, 300001};
  // Both documents get the same names, storages and content; they differ only in how the bytes
  // enter a stream, by Write or by AssignChunks. Their serialised forms can therefore be compared
  // byte for byte.
  auto written = CompoundDocument::CreateInMemory();
  auto assigned = CompoundDocument::CreateInMemory();
  auto writtenSub = written->Root().CreateStorage(u"Sub");
  auto assignedSub = assigned->Root().CreateStorage(u"Sub");
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    const std::u16string name{u'S', static_cast<char16_t>(u'A' + i)};
    const auto data = Pattern(sizes[i], static_cast<std::uint32_t>(i));
    // Odd indexes go into Sub and even ones into the root, so both small and large streams occur
    // at both levels.
    PutStream(i % 2 ? *writtenSub : written->Root(), name, data);
    auto stream = (i % 2 ? *assignedSub : assigned->Root()).CreateStream(name);
    // Each stream in one block of its own size.
    stream->AssignChunks(Chunks(data, std::max<std::size_t>(data.size(), 1), 0),
                         std::max<std::size_t>(data.size(), 1), data.size());
    // After assigning, the position stands at the end, just as it would after writing the same
    // bytes.
    EXPECT_EQ(stream->Position(), data.size());
  }
  const auto bytes = written->Serialize();
  EXPECT_EQ(assigned->Serialize(), bytes);
  const SerialPieces pieces = assigned->SerializePieces();
  EXPECT_EQ(pieces.Size(), bytes.size());
  EXPECT_EQ(pieces.head.size() % 512, 0u);
  // Streams of 4096 bytes and more go to the tail: 4096 fills its sectors and gives one piece,
  // while 5000 and 300001 give two each, the data and then 120 or 31 zeros to reach a multiple of
  // 512. That makes 1 + 2 + 2 = 5.
  EXPECT_EQ(pieces.tail.size(), 5u);
  std::vector<std::uint8_t> joined = pieces.head;
  // The tail pieces must be appended in order, right after the head, to reproduce the file.
  for (const auto& piece : pieces.tail) joined.insert(joined.end(), piece.begin(), piece.end());
  EXPECT_EQ(joined, bytes);
}

TEST(CompoundDocument, StreamsAssignedInBlocksEqualWrittenOnesAndReadBack) {
  // size is the stream's length in bytes, chunk the block length, spare the number of blocks
  // beyond the data. The cases cover no block at all, a part-filled single block, a small stream
  // over several blocks, blocks filled exactly (4096 in one, 262144 in four of 65536) and a last
  // block used in part, as with 5000 = 4 * 1024 + 904.
  struct Case {
    std::size_t size, chunk, spare;
  } const cases[] = {{0, 512, 0},     {100, 512, 0},      {4095, 1000, 1},   {4096, 4096, 0},
                     {5000, 1024, 0}, {300001, 65536, 1}, {262144, 65536, 0}};
  for (const Case& c : cases) {
    const auto data = Pattern(c.size, static_cast<std::uint32_t>(c.size));
    auto written = CompoundDocument::CreateInMemory();
    PutStream(written->Root(), u"Workbook", data);
    PutStream(written->Root(), u"Small", Pattern(10, 1));
    auto assigned = CompoundDocument::CreateInMemory();
    {
      // The inner scope drops this handle before anything is serialised, so the document itself
      // has to keep the assigned blocks.
      auto stream = assigned->Root().CreateStream(u"Workbook");
      stream->AssignChunks(Chunks(data, c.chunk, c.spare), c.chunk, c.size);
      EXPECT_EQ(stream->Position(), c.size);
      EXPECT_EQ(stream->Size(), c.size);
    }
    PutStream(assigned->Root(), u"Small", Pattern(10, 1));
    const auto bytes = written->Serialize();
    const SerialPieces pieces = assigned->SerializePieces();
    std::vector<std::uint8_t> joined = pieces.head;
    for (const auto& piece : pieces.tail) joined.insert(joined.end(), piece.begin(), piece.end());
    EXPECT_EQ(joined, bytes) << "size " << c.size;
    // Read and changed afterwards, the stream behaves as one assigned whole.
    EXPECT_EQ(GetStream(assigned->Root(), u"Workbook"), data) << "size " << c.size;
    // A second serialisation, after the pieces were taken and the stream was read, must still give
    // the same bytes.
    EXPECT_EQ(assigned->Serialize(), bytes) << "size " << c.size;
  }
  auto doc = CompoundDocument::CreateInMemory();
  auto stream = doc->Root().CreateStream(u"S");
  // The data was cut into five blocks of 1024, but a block length of 512 is declared. Five such
  // blocks cover only 2560 of the 5000 bytes, so the call has to refuse.
  EXPECT_THROW(stream->AssignChunks(Chunks(Pattern(5000, 2), 1024, 0), 512, 5000), OleError);
}

TEST(CompoundDocument, EmptyDocumentRoundTrips) {
  auto doc = CompoundDocument::CreateInMemory();
  doc->Commit();
  EXPECT_EQ(doc->Bytes().size(), 1536u);  // header, one FAT sector, one directory sector
  EXPECT_TRUE(CompoundDocument::IsCompoundData(doc->Bytes()));
  auto back = CompoundDocument::OpenBytes(doc->Bytes());
  EXPECT_TRUE(back->Root().EnumElements().empty());
}

TEST(CompoundDocument, LargeDocumentUsesDifatAndRoundTrips) {
  auto doc = CompoundDocument::CreateInMemory();
  // 10 MiB is 20480 sectors of 512 bytes. One FAT sector describes 128 sectors, so at least 160
  // FAT sectors are needed, more than the 109 the header can list; the rest must be listed in
  // DIFAT sectors.
  const auto big = Pattern(10 * 1024 * 1024, 7);
  PutStream(doc->Root(), u"Big", big);
  PutStream(doc->Root(), u"Small", Pattern(100, 8));
  doc->Commit();
  const auto& bytes = doc->Bytes();
  EXPECT_GT(U32(bytes, 44), 109u);  // FAT sectors beyond the header's list
  EXPECT_GE(U32(bytes, 72), 1u);    // DIFAT sectors
  auto back = CompoundDocument::OpenBytes(bytes);
  EXPECT_EQ(GetStream(back->Root(), u"Big"), big);
  EXPECT_EQ(GetStream(back->Root(), u"Small"), Pattern(100, 8));
}

TEST(CompoundDocument, NestedStoragesKeepClassIdsAndStateBits) {
  auto doc = CompoundDocument::CreateInMemory();
  ClassId id{};
  // Sixteen different byte values, so a swapped or shifted byte in the stored id would show.
  for (int i = 0; i < 16; ++i) id[i] = static_cast<std::uint8_t>(i + 1);
  auto a = doc->Root().CreateStorage(u"Level1");
  a->SetClsid(id);
  a->SetStateBits(0x1234);
  auto b = a->CreateStorage(u"Level2");
  auto c = b->CreateStorage(u"Level3");
  // 5000 bytes land in ordinary sectors and the 10 bytes of Mid in the mini stream, so both kinds
  // of stream are read back from below the root.
  PutStream(*c, u"Deep", Pattern(5000, 1));
  PutStream(*b, u"Mid", Pattern(10, 2));
  doc->Commit();
  auto back = CompoundDocument::OpenBytes(doc->Bytes());
  auto a2 = back->Root().OpenStorage(u"level1");  // lookup ignores case
  EXPECT_EQ(a2->Clsid(), id);
  EXPECT_EQ(a2->StateBits(), 0x1234u);
  auto b2 = a2->OpenStorage(u"Level2");
  EXPECT_EQ(GetStream(*b2, u"Mid"), Pattern(10, 2));
  EXPECT_EQ(GetStream(*b2->OpenStorage(u"Level3"), u"Deep"), Pattern(5000, 1));
  const auto list = b2->EnumElements();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Name, u"Mid");  // shorter name first
  EXPECT_EQ(list[1].Type, ElementType::etStorage);
}

TEST(CompoundDocument, SameContentGivesIdenticalBytes) {
  // Builds the same document with the streams created in either order. Length follows from the
  // name (Workbook gets 8000 bytes, b gets 1000), so creation order is the only difference between
  // the two results and must leave no trace in the bytes.
  auto make = [](bool reversed) {
    auto doc = CompoundDocument::CreateInMemory();
    std::vector<std::u16string> names = {u"Workbook", u"\x05SummaryInformation", u"b", u"A"};
    if (reversed) std::reverse(names.begin(), names.end());
    for (const auto& n : names) PutStream(doc->Root(), n, Pattern(n.size() * 1000, 3));
    doc->Commit();
    return doc->Bytes();
  };
  EXPECT_EQ(make(false), make(true));
}

TEST(CompoundDocument, EnumeratesInDirectoryOrder) {
  auto doc = CompoundDocument::CreateInMemory();
  // The literal with \x01 is split in two because C is a hex digit: written in one piece, the
  // escape would run on and yield the character 0x1C.
  for (std::u16string n : {u"Workbook", u"zz", u"Ab", u"b", u"aa",
                           u"\x01"
                           u"CompObj",
                           u"B1"})
    doc->Root().CreateStream(n);
  std::vector<std::u16string> got;
  for (const auto& e : doc->Root().EnumElements()) got.push_back(e.Name);
  // Shorter names first; equal lengths compare upper-cased, so "aa" < "Ab" < "B1"
  // < "zz", and \x01 sorts before 'W'.
  EXPECT_EQ(got, (std::vector<std::u16string>{u"b", u"aa", u"Ab", u"B1", u"zz",
                                              u"\x01"
                                              u"CompObj",
                                              u"Workbook"}));
}

// Checks every storage's tree in the written bytes: in order, red-black rules.
TEST(CompoundDocument, WritesValidRedBlackTrees) {
  // 1, 3, 7 and 15 nodes can fill a tree completely, while 2, 4, 8 and 16 each start a new level,
  // which is where colouring is easiest to get wrong.
  for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 40}) {
    auto doc = CompoundDocument::CreateInMemory();
    for (int i = 0; i < n; ++i) {
      // Names run N00, N01 and so on, always three characters, so directory order is decided by
      // the two digits alone.
      const char16_t name[] = {u'N', static_cast<char16_t>(u'0' + i / 10),
                               static_cast<char16_t>(u'0' + i % 10)};
      doc->Root().CreateStream(std::u16string_view(name, 3));
    }
    const auto bytes = doc->Serialize();
    // Header field 48 holds the first directory sector; sector 0 begins after the 512-byte header.
    const std::size_t dir = 512 + 512 * static_cast<std::size_t>(U32(bytes, 48));
    // Entries are 128 bytes, four to a sector. Plain multiplication works only while the
    // directory's sectors lie one after another: with 40 streams and the root, 41 entries take 11
    // sectors.
    auto at = [&](std::uint32_t id) { return dir + 128 * static_cast<std::size_t>(id); };
    int count = 0;
    // Returns the black height below an entry, counting the missing child (0xFFFFFFFF) as 1. A
    // black node with two red leaves gets 1 from each side, as red adds nothing, and returns 2.
    // Both sides must agree at each node, and a red node may not have a red parent.
    std::function<int(std::uint32_t, std::size_t, bool)> check =
        [&](std::uint32_t id, std::size_t lastLen, bool parentRed) -> int {
      if (id == 0xFFFFFFFF) return 1;
      ++count;
      // Byte 67 of an entry is its colour, 0 for red and 1 for black; 68 and 72 hold the left and
      // right siblings.
      const bool red = bytes[at(id) + 67] == 0;
      EXPECT_FALSE(red && parentRed) << "red child of red, n=" << n;
      const int l = check(U32(bytes, at(id) + 68), lastLen, red);
      const int r = check(U32(bytes, at(id) + 72), lastLen, red);
      EXPECT_EQ(l, r) << "black height differs, n=" << n;
      return l + (red ? 0 : 1);
    };
    // Entry 0 is the root storage, and its child field at 76 points to the top of the tree. There
    // is at least one stream in each round, so top is a real entry.
    const std::uint32_t top = U32(bytes, at(0) + 76);
    EXPECT_EQ(bytes[at(top) + 67], 1) << "root not black, n=" << n;
    check(top, 0, false);
    // Reaching exactly n nodes shows that no stream was left out of the tree or linked twice.
    EXPECT_EQ(count, n);
    // In-order walk gives directory order (here: the digits).
    std::vector<std::size_t> lens;
    std::function<void(std::uint32_t)> walk = [&](std::uint32_t id) {
      if (id == 0xFFFFFFFF) return;
      walk(U32(bytes, at(id) + 68));
      // Builds a sort key from the low bytes of the second and third UTF-16 characters. The digits
      // are taken as character codes, which only shifts each key by 528: N12 gives 49 * 10 + 50 =
      // 540, which is 528 + 12.
      lens.push_back(bytes[at(id) + 2] * 10u + bytes[at(id) + 4]);
      walk(U32(bytes, at(id) + 72));
    };
    walk(top);
    EXPECT_TRUE(std::is_sorted(lens.begin(), lens.end())) << n;
    EXPECT_EQ(lens.size(), static_cast<std::size_t>(n));
  }
}

TEST(CompoundStream, SeeksBackOverwritesAndGrows) {
  auto doc = CompoundDocument::CreateInMemory();
  auto s = doc->Root().CreateStream(u"Workbook");
  // Head and body imitate a record whose length is filled in afterwards: bytes 2 and 3 stay 0
  // until the body has been written.
  const std::uint8_t head[4] = {1, 2, 0, 0};
  s->Write(head, 4);
  const std::uint8_t body[3] = {9, 9, 9};
  s->Write(body, 3);
  // Going back to patch the length must overwrite in place; the later seek to the end still finds
  // 7, so nothing was inserted or cut off.
  EXPECT_EQ(s->Seek(2, SeekOrigin::soBeginning), 2u);
  const std::uint8_t len[2] = {3, 0};
  s->Write(len, 2);
  EXPECT_EQ(s->Seek(0, SeekOrigin::soEnd), 7u);
  EXPECT_EQ(s->Seek(-3, SeekOrigin::soCurrent), 4u);
  // 7 + 5 = 12. Seeking alone must not fail here; the one-byte write that follows lands at offset
  // 12 and makes the size 13.
  EXPECT_EQ(s->Seek(5, SeekOrigin::soEnd), 12u);  // past the end: a write fills zeros
  s->Write(body, 1);
  EXPECT_EQ(s->Size(), 13u);
  // The position is 13, so moving back 14 would lead to -1.
  EXPECT_THROW(s->Seek(-14, SeekOrigin::soCurrent), OleError);
  s->Seek(0, SeekOrigin::soBeginning);
  std::uint8_t all[20] = {};
  // Asking for 20 bytes returns the 13 that exist: a short read is reported by the count, not by
  // an error.
  EXPECT_EQ(s->Read(all, sizeof all), 13u);
  const std::uint8_t want[13] = {1, 2, 3, 0, 9, 9, 9, 0, 0, 0, 0, 0, 9};
  EXPECT_EQ(std::memcmp(all, want, 13), 0);
  // At the end of the stream a read gives 0 and does not throw.
  EXPECT_EQ(s->Read(all, 1), 0u);
}

TEST(CompoundStorage, CopyToCopiesTreeAndReplacesSameNames) {
  auto src = CompoundDocument::CreateInMemory();
  ClassId id{};
  id[0] = 0xAB;
  // The class id is set on the source root as well, because CopyTo is expected to carry over the
  // storage's own id and not just its children.
  src->Root().SetClsid(id);
  auto vba = src->Root().CreateStorage(u"_VBA_PROJECT_CUR");
  vba->SetClsid(id);
  PutStream(*vba, u"PROJECT", Pattern(300, 1));
  PutStream(*vba->CreateStorage(u"VBA"), u"dir", Pattern(5000, 2));
  auto dst = CompoundDocument::CreateInMemory();
  PutStream(dst->Root(), u"_VBA_PROJECT_CUR", Pattern(3, 3));  // replaced by the storage
  // The source has no Workbook, so this stream must survive: copying merges into the target
  // instead of clearing it first.
  PutStream(dst->Root(), u"Workbook", Pattern(3, 4));
  src->Root().CopyTo(dst->Root());
  EXPECT_EQ(dst->Root().Clsid(), id);
  // The copy is deep: changing the source afterwards leaves it alone.
  PutStream(*vba, u"PROJECT", Pattern(1, 9));
  dst->Commit();
  auto back = CompoundDocument::OpenBytes(dst->Bytes());
  auto v = back->Root().OpenStorage(u"_VBA_PROJECT_CUR");
  EXPECT_EQ(v->Clsid(), id);
  EXPECT_EQ(GetStream(*v, u"PROJECT"), Pattern(300, 1));
  EXPECT_EQ(GetStream(*v->OpenStorage(u"VBA"), u"dir"), Pattern(5000, 2));
  EXPECT_EQ(GetStream(back->Root(), u"Workbook"), Pattern(3, 4));
}

TEST(CompoundDocument, MisuseRaisesErrorsWithCodes) {
  auto doc = CompoundDocument::CreateInMemory();
  doc->Commit();
  // A document opened from bytes refuses changes, which makes ro the target of the read-only
  // cases; doc stays writable for the cases about names and types.
  auto ro = CompoundDocument::OpenBytes(doc->Bytes());
  // what labels a failure, call performs the misuse, and code is the error it must raise.
  struct Case {
    const char* what;
    std::function<void()> call;
    OleErrorCode code;
  };
  // The long name has 32 characters, one too many: the 64-byte name field holds 32 UTF-16 units
  // and one of them is the terminator.
  const Case cases[] = {
      {"create on read-only", [&] { ro->Root().CreateStream(u"x"); }, OleErrorCode::AccessDenied},
      {"commit read-only", [&] { ro->Commit(); }, OleErrorCode::AccessDenied},
      {"missing stream", [&] { ro->Root().OpenStream(u"Workbook"); }, OleErrorCode::FileNotFound},
      {"missing storage", [&] { ro->Root().OpenStorage(u"x"); }, OleErrorCode::FileNotFound},
      {"empty name", [&] { doc->Root().CreateStream(u""); }, OleErrorCode::InvalidName},
      {"long name", [&] { doc->Root().CreateStream(std::u16string(32, u'a')); },
       OleErrorCode::InvalidName},
      {"slash", [&] { doc->Root().CreateStorage(u"a/b"); }, OleErrorCode::InvalidName},
      {"stream as storage",
       [&] {
         // The stream is created first so that the name exists but with the wrong type; opening it
         // as a storage must report it as not found.
         doc->Root().CreateStream(u"s");
         doc->Root().OpenStorage(u"s");
       },
       OleErrorCode::FileNotFound},
      {"missing file", [&] { CompoundDocument::OpenFile("/nonexistent/dir/x.xls"); },
       OleErrorCode::FileNotFound},
      {"create in missing dir", [&] { CompoundDocument::CreateFile("/nonexistent/dir/x.xls"); },
       OleErrorCode::AccessDenied},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const OleError& e) {
      // Only OleError is caught. An exception of another type leaves the loop and fails the whole
      // test.
      EXPECT_EQ(e.Code(), c.code) << c.what << ": " << e.what();
    }
  }
  // Reading a stream of a read-only document is fine, writing is refused.
  auto w = CompoundDocument::CreateInMemory();
  PutStream(w->Root(), u"Kept", Pattern(10, 1));
  w->Commit();
  auto r = CompoundDocument::OpenBytes(w->Bytes());
  auto s = r->Root().OpenStream(u"Kept");
  std::uint8_t b[10];
  EXPECT_EQ(s->Read(b, 10), 10u);
  EXPECT_THROW(s->Write(b, 1), OleError);
}

TEST(CompoundDocument, FileDocumentReplacesFileAndIsDetected) {
  const auto path = std::filesystem::temp_directory_path() / "cfb_file_test.cfb";
  { std::ofstream(path) << "old content that is not a compound document"; }
  // The file exists but holds plain text, so detection must go by content and not by presence.
  EXPECT_FALSE(CompoundDocument::IsCompoundFile(path));
  {
    auto doc = CompoundDocument::CreateFile(path);
    PutStream(doc->Root(), u"Workbook", Pattern(5000, 5));
    doc->Commit();
  }
  EXPECT_TRUE(CompoundDocument::IsCompoundFile(path));
  // A file that does not exist is answered with false and not with an exception.
  EXPECT_FALSE(CompoundDocument::IsCompoundFile(path.string() + ".missing"));
  {
    auto back = CompoundDocument::OpenFile(path);
    EXPECT_EQ(GetStream(back->Root(), u"Workbook"), Pattern(5000, 5));
  }
  {
    // Released without Commit: still written.
    auto doc = CompoundDocument::CreateFile(path);
    PutStream(doc->Root(), u"Book", Pattern(10, 6));
  }
  auto back = CompoundDocument::OpenFile(path);
  EXPECT_EQ(GetStream(back->Root(), u"Book"), Pattern(10, 6));
  // CreateFile starts from an empty document, so the Workbook stream saved earlier under this path
  // must be gone.
  EXPECT_FALSE(back->Root().Exists(u"Workbook"));
  std::filesystem::remove(path);
}

// A version 4 document (4096-byte sectors) built by hand: header, FAT sector 0,
// directory sector 1, mini stream sector 2, mini FAT sector 3, stream sectors 4-5.
std::vector<std::uint8_t> Version4Document(const std::vector<std::uint8_t>& big,
                                           const std::vector<std::uint8_t>& small) {
  const std::size_t ss = 4096;
  // Seven blocks of 4096: the header takes a whole one, then come sectors 0 to 5. The fixed chains
  // below need big to be over 4096 and at most 8192 bytes (two sectors), and small to be 65 to 128
  // bytes (two mini sectors).
  std::vector<std::uint8_t> f(ss * 7, 0);
  const std::uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(f.data(), sig, 8);
  f[24] = 0x3E;
  f[26] = 4;
  f[28] = 0xFE;
  f[29] = 0xFF;
  // Sector sizes are stored as powers of two: 12 stands for 4096 and 6 for 64-byte mini sectors.
  f[30] = 12;
  f[32] = 6;
  Set32(f, 40, 1);  // directory sectors
  Set32(f, 44, 1);  // FAT sectors
  Set32(f, 48, 1);  // first directory sector
  // Cutoff for the mini stream: the 5000-byte stream lies above it and uses ordinary sectors, the
  // 100-byte one lies below it.
  Set32(f, 56, 4096);
  Set32(f, 60, 3);  // first mini FAT sector
  Set32(f, 64, 1);
  // End-of-chain mark: there are no DIFAT sectors, as the header's own list is enough. Its first
  // slot names sector 0 and the other 108 are marked free.
  Set32(f, 68, 0xFFFFFFFE);
  Set32(f, 76, 0);
  for (int i = 1; i < 109; ++i) Set32(f, 76 + 4 * i, 0xFFFFFFFF);
  // The + 1 steps over the header block, so sector 0 starts at 4096.
  auto sector = [&](std::size_t id) { return ss * (id + 1); };
  for (std::size_t i = 0; i < ss / 4; ++i) Set32(f, sector(0) + 4 * i, 0xFFFFFFFF);
  // The FAT sector marks itself as such with 0xFFFFFFFD. Sectors 1, 2 and 3 are chains of one
  // sector each, and sector 4 leads to 5, where the big stream ends.
  Set32(f, sector(0) + 0, 0xFFFFFFFD);
  Set32(f, sector(0) + 4, 0xFFFFFFFE);
  Set32(f, sector(0) + 8, 0xFFFFFFFE);
  Set32(f, sector(0) + 12, 0xFFFFFFFE);
  Set32(f, sector(0) + 16, 5);
  Set32(f, sector(0) + 20, 0xFFFFFFFE);
  // Fills one directory entry. Only the low byte of each character is stored, so names must stay
  // below 0x100. The left sibling is always empty, so siblings are chained through right alone.
  auto entry = [&](std::size_t i, std::u16string name, std::uint8_t type, std::uint32_t child,
                   std::uint32_t right, std::uint32_t start, std::uint64_t size) {
    const std::size_t at = sector(1) + 128 * i;
    for (std::size_t k = 0; k < name.size(); ++k) {
      f[at + 2 * k] = static_cast<std::uint8_t>(name[k]);
    }
    // The stored name length is in bytes and includes the terminator: Workbook gives (8 + 1) * 2 =
    // 18.
    f[at + 64] = static_cast<std::uint8_t>((name.size() + 1) * 2);
    f[at + 66] = type;
    f[at + 67] = 1;
    Set32(f, at + 68, 0xFFFFFFFF);
    Set32(f, at + 72, right);
    Set32(f, at + 76, child);
    Set32(f, at + 116, start);
    Set32(f, at + 120, static_cast<std::uint32_t>(size));
    Set32(f, at + 124, static_cast<std::uint32_t>(size >> 32));
  };
  // Links in unused entries must be set to "none" explicitly, since a zero would name entry 0, the
  // root.
  for (std::size_t i = 0; i < ss / 128; ++i) {
    Set32(f, sector(1) + 128 * i + 68, 0xFFFFFFFF);
    Set32(f, sector(1) + 128 * i + 72, 0xFFFFFFFF);
    Set32(f, sector(1) + 128 * i + 76, 0xFFFFFFFF);
  }
  // For the root, start and size describe the mini stream: it sits in sector 2 and is 128 bytes
  // long, two mini sectors. Its child is entry 1, whose right sibling is entry 2, matching the
  // order of shorter names first.
  entry(0, u"Root Entry", 5, 1, 0xFFFFFFFF, 2, 128);
  entry(1, u"Workbook", 2, 0xFFFFFFFF, 2, 4, big.size());
  entry(2, u"\x05SummaryInformation", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0, small.size());
  std::memcpy(f.data() + sector(2), small.data(), small.size());
  for (std::size_t i = 0; i < ss / 4; ++i) Set32(f, sector(3) + 4 * i, 0xFFFFFFFF);
  // Mini FAT chain of the small stream: mini sector 0 leads to 1, and 1 ends it.
  Set32(f, sector(3), 1);
  Set32(f, sector(3) + 4, 0xFFFFFFFE);
  std::memcpy(f.data() + sector(4), big.data(), big.size());
  return f;
}

TEST(CompoundDocument, ReadsVersion4Documents) {
  const auto big = Pattern(5000, 11);
  const auto small = Pattern(100, 12);
  auto doc = CompoundDocument::OpenBytes(Version4Document(big, small));
  EXPECT_EQ(GetStream(doc->Root(), u"Workbook"), big);
  EXPECT_EQ(GetStream(doc->Root(), u"\x05SummaryInformation"), small);
}

// Each damaged document names its fault.
TEST(CompoundDocument, DamagedDocumentsGiveClearErrors) {
  auto good = CompoundDocument::CreateInMemory();
  // 9000 bytes take 18 sectors, a chain long enough to be looped or cut short; the 200 bytes of
  // Small go to the mini stream.
  PutStream(good->Root(), u"Workbook", Pattern(9000, 1));
  PutStream(good->Root(), u"Small", Pattern(200, 2));
  auto sub = good->Root().CreateStorage(u"Sub");
  PutStream(*sub, u"Inner", Pattern(10, 3));
  good->Commit();
  const std::vector<std::uint8_t> base = good->Bytes();
  // Layout of what we write: sector 0 FAT, 1 directory, 2 mini FAT, 3 mini stream,
  // 4.. Workbook. Directory: 0 root, 1 Sub, 2 Small, 3 Workbook, 4 Inner.
  ASSERT_EQ(U32(base, 48), 1u);
  // Sector 0 starts at 512 and sector 1 at 1024. The damage below patches these offsets directly,
  // hence the check on the directory start just before.
  const std::size_t fat = 512, dir = 1024;
  auto entryAt = [&](int id) { return dir + 128 * static_cast<std::size_t>(id); };
  // Finds a directory entry by its stored length and then the low bytes of its name, so the damage
  // does not depend on the order of entries. Sub is looked for with length (3 + 1) * 2 = 8.
  // Returns -1 when none of the first five entries fits, which the ASSERTs below catch before the
  // id is used as an offset.
  auto idOf = [&](std::u16string_view name) -> int {
    for (int i = 0; i < 5; ++i) {
      bool same = base[entryAt(i) + 64] == (name.size() + 1) * 2;
      for (std::size_t k = 0; same && k < name.size(); ++k)
        same = base[entryAt(i) + 2 * k] == name[k];
      if (same) return i;
    }
    return -1;
  };
  const int wb = idOf(u"Workbook"), small = idOf(u"Small"), subId = idOf(u"Sub");
  ASSERT_GE(wb, 0);
  ASSERT_GE(small, 0);
  ASSERT_GE(subId, 0);
  const std::uint32_t wbStart = U32(base, entryAt(wb) + 116);
  // damage edits a copy of the good bytes; code and text are the error code and a part of the
  // message that must result.
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    OleErrorCode code;
    const char* text;
  };
  // Header offsets used here: 26 version, 30 and 32 sector shifts, 44 FAT sector count, 48
  // directory start, 76 first listed FAT sector. Within an entry: 64 name length, 66 type, 68 left
  // sibling, 76 child, 116 start, 120 size. FAT slots are four bytes each, so the slot of sector n
  // is at fat + 4 * n.
  const Case cases[] = {
      {"truncated header", [](auto& b) { b.resize(300); }, OleErrorCode::InvalidHeader, "bytes"},
      {"bad signature", [](auto& b) { b[0] = 0; }, OleErrorCode::InvalidHeader, "signature"},
      {"version 5", [](auto& b) { b[26] = 5; }, OleErrorCode::InvalidHeader, "version"},
      {"sector shift 10", [](auto& b) { b[30] = 10; }, OleErrorCode::InvalidHeader, "shift"},
      {"sector shift 40", [](auto& b) { b[30] = 40; }, OleErrorCode::InvalidHeader, "shift"},
      {"mini shift", [](auto& b) { b[32] = 7; }, OleErrorCode::InvalidHeader, "mini sector"},
      {"FAT count huge", [](auto& b) { Set32(b, 44, 0x7FFFFFFF); }, OleErrorCode::DocfileCorrupt,
       "FAT"},
      {"FAT sector out of range", [](auto& b) { Set32(b, 76, 5000); }, OleErrorCode::DocfileCorrupt,
       "sector 5000"},
      {"directory start out of range", [](auto& b) { Set32(b, 48, 123456); },
       OleErrorCode::DocfileCorrupt, "directory"},
      {"directory chain loops", [&](auto& b) { Set32(b, fat + 4 * 1, 1); },
       OleErrorCode::DocfileCorrupt, "reuses sector 1"},
      {"stream chain loops", [&](auto& b) { Set32(b, fat + 4 * (wbStart + 1), wbStart); },
       OleErrorCode::DocfileCorrupt, "reuses sector"},
      {"stream chain ends early", [&](auto& b) { Set32(b, fat + 4 * wbStart, 0xFFFFFFFE); },
       OleErrorCode::DocfileCorrupt, "ends early"},
      {"stream larger than file", [&](auto& b) { Set32(b, entryAt(wb) + 120, 0x7FFFFFF0); },
       OleErrorCode::DocfileCorrupt, "exceeds the file"},
      {"two streams share a sector",
       [&](auto& b) {
         // The new size matters as much as the start: 5000 lifts Small over the 4096 cutoff, so
         // its start is taken as an ordinary sector number and collides with Workbook's chain. At
         // 200 bytes it would be read as a mini sector number.
         Set32(b, entryAt(small) + 120, 5000);
         Set32(b, entryAt(small) + 116, wbStart);
       },
       OleErrorCode::DocfileCorrupt, "reuses sector"},
      {"mini stream larger than file", [&](auto& b) { Set32(b, entryAt(0) + 120, 0x40000000); },
       OleErrorCode::DocfileCorrupt, "mini stream"},
      {"mini sector out of range", [&](auto& b) { Set32(b, entryAt(small) + 116, 9999); },
       OleErrorCode::DocfileCorrupt, "mini sector 9999"},
      {"sibling out of range",
       [&](auto& b) { Set32(b, entryAt(U32(b, entryAt(0) + 76)) + 68, 77777); },
       OleErrorCode::DocfileCorrupt, "out of range"},
      {"tree cycle", [&](auto& b) { Set32(b, entryAt(subId) + 76, 0); },
       OleErrorCode::DocfileCorrupt, "linked twice"},
      {"child points at parent sibling",
       [&](auto& b) { Set32(b, entryAt(subId) + 76, static_cast<std::uint32_t>(small)); },
       OleErrorCode::DocfileCorrupt, "linked twice"},
      {"odd name length", [&](auto& b) { b[entryAt(small) + 64] = 7; },
       OleErrorCode::DocfileCorrupt, "name length"},
      {"name length 66", [&](auto& b) { b[entryAt(small) + 64] = 66; },
       OleErrorCode::DocfileCorrupt, "name length"},
      {"name fills the field",
       [&](auto& b) {
         // A length of 64 is even and within the field, so it passes the length check; with all 32
         // characters set, the last one is no longer the zero terminator.
         b[entryAt(small) + 64] = 64;
         for (int k = 0; k < 64; k += 2) b[entryAt(small) + k] = 'x';
       },
       OleErrorCode::DocfileCorrupt, "not terminated"},
      {"bad entry type", [&](auto& b) { b[entryAt(small) + 66] = 9; }, OleErrorCode::DocfileCorrupt,
       "type 9"},
      {"root not first", [&](auto& b) { b[entryAt(0) + 66] = 1; }, OleErrorCode::DocfileCorrupt,
       "root"},
      {"no sectors", [](auto& b) { b.resize(512); }, OleErrorCode::DocfileCorrupt, "no sectors"},
  };
  // The undamaged bytes must open, otherwise a case could fail for a reason other than its own
  // damage.
  ASSERT_NO_THROW(CompoundDocument::OpenBytes(base));
  for (const auto& c : cases) {
    std::vector<std::uint8_t> bytes = base;
    c.damage(bytes);
    try {
      // Nothing is read after opening, so each fault has to be found by OpenBytes itself.
      CompoundDocument::OpenBytes(bytes);
      ADD_FAILURE() << c.what << ": opened";
    } catch (const OleError& e) {
      EXPECT_EQ(e.Code(), c.code) << c.what << ": " << e.what();
      // Several cases share the DocfileCorrupt code, so the message fragment tells whether the
      // intended check was the one that fired.
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

// Damaged documents from other programs' fuzzing: a clear error or a clean open.
TEST(CompoundDocument, MalformedCorpusFilesFailCleanly) {
  // KANBAN_TEST_DATA must be defined for the build as the path of the test data directory.
  const std::string dir = std::string(KANBAN_TEST_DATA) + "/cfb/malformed/";
  struct Case {
    const char* file;
    const char* error;  // nullptr: opens
  };
  const Case cases[] = {
      {"poi__clusterfuzz-testcase-minimized-POIHSSFFuzzer-5175219985448960.xls", "type 44"},
      {"poi__clusterfuzz-testcase-minimized-POIHSSFFuzzer-4651309315719168.xls", "type 0"},
      {"poi__poi-fuzz.xls", nullptr},
  };
  for (const auto& c : cases) {
    try {
      auto doc = CompoundDocument::OpenFile(dir + c.file);
      EXPECT_EQ(c.error, nullptr) << c.file << " opened";
      // A file expected to open must also give a usable root in which the Workbook stream can be
      // found.
      EXPECT_TRUE(doc->Root().Exists(u"Workbook")) << c.file;
    } catch (const OleError& e) {
      // An ASSERT because the search below builds on c.error, which is null for a file that should
      // have opened; the test stops here before using it.
      ASSERT_NE(c.error, nullptr) << c.file << ": " << e.what();
      EXPECT_EQ(e.Code(), OleErrorCode::DocfileCorrupt) << c.file;
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace xls
