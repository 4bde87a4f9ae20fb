// Documents opened from a file read their large streams from it on demand:
// what they give (bytes, sizes, errors) must be what the same bytes opened in
// memory give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "biff/CompoundDocument.h"
#include "cfb/test_pattern.h"

namespace xls {
namespace {

using testcfb::Pattern;

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void Set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t>& bytes)
      : path_(std::filesystem::temp_directory_path() /
              ("cfb-file-read-" + std::to_string(::getpid()) + "-" + std::to_string(next_++))) {
    Write(bytes);
  }
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  void Write(const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  static inline int next_ = 0;
  std::filesystem::path path_;
};

// Every stream of the root as (name, bytes), read in uneven pieces with
// views and seeks in between, so reads cross sectors and windows.
std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> Contents(CompoundDocument& doc) {
  std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> out;
  for (const ElementInfo& e : doc.Root().EnumElements()) {
    if (e.Type != ElementType::etStream) continue;
    auto s = doc.Root().OpenStream(e.Name);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(s->Size()));
    const std::size_t pieces[] = {1, 7, 511, 513, 8224, 70000, 300000};
    std::size_t at = 0;
    for (std::size_t i = 0; at < bytes.size(); ++i) {
      const std::size_t n = std::min(pieces[i % std::size(pieces)], bytes.size() - at);
      const auto view = s->View(n);
      EXPECT_GE(view.size(), n);
      std::vector<std::uint8_t> seen(view.begin(), view.begin() + static_cast<std::ptrdiff_t>(n));
      EXPECT_EQ(s->Read(bytes.data() + at, n), n);
      EXPECT_TRUE(std::equal(seen.begin(), seen.end(), bytes.begin() + at)) << "at " << at;
      at += n;
      if (i % 3 == 2) {
        s->Seek(-static_cast<std::int64_t>(n), SeekOrigin::soCurrent);
        std::vector<std::uint8_t> again(n);
        EXPECT_EQ(s->Read(again.data(), n), n);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin() + at - n));
      }
    }
    EXPECT_EQ(s->Read(bytes.data(), 1), 0u);
    EXPECT_TRUE(s->View(1).empty());
    out.emplace_back(e.Name, std::move(bytes));
  }
  return out;
}

// Layout of what we write: sector 0 FAT, 1 directory, 2 mini FAT, 3 mini
// stream, then the large streams in name order, each in one run.
std::vector<std::uint8_t> SampleDocument() {
  auto doc = CompoundDocument::CreateInMemory();
  const std::pair<std::u16string, std::size_t> streams[] = {
      {u"Workbook", 700000}, {u"Big4096", 4096}, {u"Mid", 9000}, {u"Small", 200}};
  std::uint32_t seed = 1;
  for (const auto& [name, size] : streams) {
    auto s = doc->Root().CreateStream(name);
    const auto bytes = Pattern(size, seed++);
    s->Write(bytes.data(), bytes.size());
  }
  doc->Commit();
  return doc->Bytes();
}

std::size_t EntryOf(const std::vector<std::uint8_t>& b, std::u16string_view name) {
  const std::size_t dir = 512 * (static_cast<std::size_t>(U32(b, 48)) + 1);
  for (std::size_t at = dir; at + 128 <= b.size(); at += 128) {
    bool same = b[at + 64] == (name.size() + 1) * 2;
    for (std::size_t k = 0; same && k < name.size(); ++k) same = b[at + 2 * k] == name[k];
    if (same) return at;
  }
  return 0;
}

TEST(CompoundFileRead, GivesTheBytesOfAMemoryOpenAlsoForScatteredChains) {
  std::vector<std::uint8_t> bytes = SampleDocument();
  // Scatter the Workbook chain: its 2nd and 4th sectors change places.
  const std::size_t wb = EntryOf(bytes, u"Workbook");
  ASSERT_NE(wb, 0u);
  const std::uint32_t s0 = U32(bytes, wb + 116);
  const std::size_t fat = 512 * (static_cast<std::size_t>(U32(bytes, 76)) + 1);
  ASSERT_EQ(U32(bytes, fat + 4 * s0), s0 + 1);
  auto sector = [](std::uint32_t id) { return 512 * (static_cast<std::size_t>(id) + 1); };
  std::swap_ranges(bytes.begin() + static_cast<std::ptrdiff_t>(sector(s0 + 1)),
                   bytes.begin() + static_cast<std::ptrdiff_t>(sector(s0 + 2)),
                   bytes.begin() + static_cast<std::ptrdiff_t>(sector(s0 + 3)));
  Set32(bytes, fat + 4 * s0, s0 + 3);
  Set32(bytes, fat + 4 * (s0 + 3), s0 + 2);
  Set32(bytes, fat + 4 * (s0 + 2), s0 + 1);
  Set32(bytes, fat + 4 * (s0 + 1), s0 + 4);

  TempFile file(bytes);
  auto fromFile = CompoundDocument::OpenFile(file.Path());
  auto inMemory = CompoundDocument::OpenBytes(bytes);
  EXPECT_TRUE(fromFile->ReadOnly());
  const auto got = Contents(*fromFile);
  EXPECT_EQ(got, Contents(*inMemory));
  EXPECT_EQ(Contents(*CompoundDocument::OpenShared(
                std::make_shared<const std::vector<std::uint8_t>>(bytes))),
            got);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[3].first, u"Workbook");
  EXPECT_EQ(got[3].second, Pattern(700000, 1));
  // The tree survives the document, copies and serialising included.
  auto copy = CompoundDocument::CreateInMemory();
  fromFile->Root().CopyTo(copy->Root());
  fromFile.reset();
  EXPECT_EQ(Contents(*copy), got);
  EXPECT_EQ(CompoundDocument::OpenFile(file.Path())->Serialize(), inMemory->Serialize());
}

// A large stream read from its file is kept as runs of consecutive sectors:
// chains laid out in any order read as their bytes do in memory.
TEST(CompoundFileRead, ChainsInAnySectorOrderReadAsInMemory) {
  const std::vector<std::uint8_t> base = SampleDocument();
  const std::size_t wb = EntryOf(base, u"Workbook");
  ASSERT_NE(wb, 0u);
  const std::uint32_t s0 = U32(base, wb + 116);
  const std::size_t fat = 512 * (static_cast<std::size_t>(U32(base, 76)) + 1);
  const std::size_t count = (700000 + 511) / 512;
  struct Case {
    const char* what;
    std::function<std::size_t(std::size_t)> place;  // where stream sector k lies, from s0
  };
  const std::vector<Case> cases = {
      {"backwards, a run per sector", [&](std::size_t k) { return count - 1 - k; }},
      {"pairs swapped", [&](std::size_t k) { return k ^ 1; }},
      {"last sector first", [&](std::size_t k) { return (k + count - 1) % count; }},
      {"two interleaved halves",
       [&](std::size_t k) { return k < count / 2 ? 2 * k : 2 * (k - count / 2) + 1; }},
      {"runs of 300 in reverse order",
       [&](std::size_t k) {
         const std::size_t runs = (count + 299) / 300, run = k / 300;
         std::size_t at = 0;  // the runs after this one come first
         for (std::size_t r = run + 1; r < runs; ++r)
           at += std::min<std::size_t>(300, count - r * 300);
         return at + k % 300;
       }},
  };
  auto sector = [](std::size_t id) { return static_cast<std::ptrdiff_t>(512 * (id + 1)); };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = base;
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t to = s0 + c.place(k);
      std::copy(base.begin() + sector(s0 + k), base.begin() + sector(s0 + k + 1),
                bytes.begin() + sector(to));
      Set32(bytes, fat + 4 * to,
            k + 1 < count ? static_cast<std::uint32_t>(s0 + c.place(k + 1)) : 0xFFFFFFFEu);
    }
    Set32(bytes, wb + 116, static_cast<std::uint32_t>(s0 + c.place(0)));
    TempFile file(bytes);
    auto fromFile = CompoundDocument::OpenFile(file.Path());
    const auto got = Contents(*fromFile);
    EXPECT_EQ(got, Contents(*CompoundDocument::OpenBytes(base))) << c.what;
  }
}

// Damage anywhere in the container gives the same error (code and text) as
// the same bytes opened in memory, or the same streams; so do shared bytes.
TEST(CompoundFileRead, DamagedFilesFailAsInMemory) {
  const std::vector<std::uint8_t> base = SampleDocument();
  const std::size_t wb = EntryOf(base, u"Workbook");
  const std::size_t fat = 512 * (static_cast<std::size_t>(U32(base, 76)) + 1);
  const std::uint32_t s0 = U32(base, wb + 116);
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
  };
  std::vector<Case> cases = {
      {"stream chain loops", [&](auto& b) { Set32(b, fat + 4 * (s0 + 5), s0); }},
      {"stream chain ends early", [&](auto& b) { Set32(b, fat + 4 * (s0 + 5), 0xFFFFFFFE); }},
      {"chain leaves the FAT", [&](auto& b) { Set32(b, fat + 4 * (s0 + 5), 0x00FFFFFF); }},
      {"stream larger than file", [&](auto& b) { Set32(b, wb + 120, 0x7FFFFFF0); }},
      {"file cut inside the stream", [&](auto& b) { b.resize(b.size() - 100000); }},
      {"file cut inside the last sector", [&](auto& b) { b.resize(b.size() - 100); }},
      {"header only", [](auto& b) { b.resize(512); }},
      {"short header", [](auto& b) { b.resize(100); }},
  };
  // A spread of single-byte changes over the header, FAT and directory.
  for (std::size_t at = 0; at < 2048; at += 37) {
    cases.push_back({"byte change", [at](auto& b) { b[at] ^= 0x5A; }});
  }
  for (const Case& c : cases) {
    std::vector<std::uint8_t> bytes = base;
    c.damage(bytes);
    std::string memory, onFile;
    std::vector<std::pair<std::u16string, std::vector<std::uint8_t>>> memoryStreams, fileStreams;
    try {
      auto doc = CompoundDocument::OpenBytes(bytes);
      memoryStreams = Contents(*doc);
    } catch (const OleError& e) {
      memory = std::to_string(static_cast<std::uint32_t>(e.Code())) + e.what();
    }
    TempFile file(bytes);
    try {
      auto doc = CompoundDocument::OpenFile(file.Path());
      fileStreams = Contents(*doc);
    } catch (const OleError& e) {
      onFile = std::to_string(static_cast<std::uint32_t>(e.Code())) + e.what();
    }
    EXPECT_EQ(onFile, memory) << c.what;
    EXPECT_EQ(fileStreams, memoryStreams) << c.what;
    std::string shared;
    fileStreams.clear();
    try {
      auto doc =
          CompoundDocument::OpenShared(std::make_shared<const std::vector<std::uint8_t>>(bytes));
      fileStreams = Contents(*doc);
    } catch (const OleError& e) {
      shared = std::to_string(static_cast<std::uint32_t>(e.Code())) + e.what();
    }
    EXPECT_EQ(shared, memory) << c.what;
    EXPECT_EQ(fileStreams, memoryStreams) << c.what;
  }
}

// Every element of a storage, nested ones included, as text: names, types,
// sizes, class ids and bytes.
std::string Tree(CompoundStorage& storage) {
  std::string out;
  for (const ElementInfo& e : storage.EnumElements()) {
    out += std::string(e.Name.begin(), e.Name.end()) + ":" +
           std::to_string(static_cast<int>(e.Type)) + ":" + std::to_string(e.Size) + "{";
    if (e.Type == ElementType::etStream) {
      auto s = storage.OpenStream(e.Name);
      std::string bytes(static_cast<std::size_t>(s->Size()), '\0');
      EXPECT_EQ(s->Read(bytes.data(), bytes.size()), bytes.size());
      out += bytes;
    } else {
      auto sub = storage.OpenStorage(e.Name);
      const ClassId id = sub->Clsid();
      out += std::string(id.begin(), id.end()) + std::to_string(sub->StateBits()) + Tree(*sub);
    }
    out += "}";
  }
  return out;
}

// Documents of other writers (their own chains and storages): a file opens
// as its bytes do, or fails the same way.
TEST(CompoundFileRead, OtherWritersDocumentsOpenAsInMemory) {
  const std::string dir = std::string(KANBAN_TEST_DATA) + "/cfb/";
  for (const char* name :
       {"poi__12561-2.xls", "poi__47251.xls", "poi__60460.xls", "poi__64130.xls",
        "poi_macro_fixture.xls", "sheetjs__pivot_table_named_range.xls",
        "malformed/poi__clusterfuzz-testcase-minimized-POIHSSFFuzzer-4651309315719168.xls",
        "malformed/poi__clusterfuzz-testcase-minimized-POIHSSFFuzzer-5175219985448960.xls",
        "malformed/poi__poi-fuzz.xls"}) {
    std::ifstream in(dir + name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    std::string memory, onFile;
    try {
      memory = Tree(CompoundDocument::OpenBytes(bytes)->Root());
    } catch (const OleError& e) {
      memory = e.what();
    }
    try {
      onFile = Tree(CompoundDocument::OpenFile(dir + name)->Root());
    } catch (const OleError& e) {
      onFile = e.what();
    }
    EXPECT_EQ(onFile, memory) << name;
  }
}

TEST(CompoundFileRead, AFileThatShrinksAfterOpeningRaisesAReadFault) {
  const std::vector<std::uint8_t> bytes = SampleDocument();
  TempFile file(bytes);
  auto doc = CompoundDocument::OpenFile(file.Path());
  auto s = doc->Root().OpenStream(u"Workbook");
  std::vector<std::uint8_t> head(100);
  ASSERT_EQ(s->Read(head.data(), head.size()), head.size());
  file.Write({bytes.begin(), bytes.begin() + 4096});
  std::vector<std::uint8_t> rest(static_cast<std::size_t>(s->Size()) - head.size());
  try {
    s->Read(rest.data(), rest.size());
    ADD_FAILURE() << "read a shrunk file";
  } catch (const OleError& e) {
    EXPECT_EQ(e.Code(), OleErrorCode::ReadFault) << e.what();
  }
}

// A large stream read on in order has its next bytes read ahead: views that
// run over a window's end, seeks back and forth and a file shrinking under
// the reader must give what they give without reading ahead.
TEST(CompoundFileRead, ALargeStreamReadInOrderGivesItsBytesAndItsFaults) {
  constexpr std::size_t kSize = 1900000;
  auto made = CompoundDocument::CreateInMemory();
  const std::vector<std::uint8_t> pattern = Pattern(kSize, 7);
  made->Root().CreateStream(u"Workbook")->Write(pattern.data(), pattern.size());
  made->Commit();
  const std::vector<std::uint8_t> bytes = made->Bytes();
  TempFile file(bytes);
  for (int round = 0; round < 2; ++round) {
    auto doc = CompoundDocument::OpenFile(file.Path());
    auto s = doc->Root().OpenStream(u"Workbook");
    // As the record reader goes: a header's 4 bytes, then the record; now
    // and then a step back, or on past a window.
    std::size_t at = 0;
    for (std::size_t i = 0; at < kSize; ++i) {
      const std::size_t want = std::min<std::size_t>(kSize - at, i % 97 == 0 ? 8228 : 4 + i % 300);
      const auto view = s->View(want);
      ASSERT_GE(view.size(), want) << at;
      ASSERT_TRUE(std::equal(view.begin(), view.begin() + static_cast<std::ptrdiff_t>(want),
                             pattern.begin() + static_cast<std::ptrdiff_t>(at)))
          << "at " << at;
      std::size_t step = want;
      if (round == 1 && i % 500 == 499) {
        step = at >= 70000 ? 0 : want;  // back over a window's start
        if (step == 0) at -= 70000;
      } else if (round == 1 && i % 700 == 699) {
        step = std::min<std::size_t>(kSize - at, 300000);
      }
      at += step;
      s->Seek(static_cast<std::int64_t>(at), SeekOrigin::soBeginning);
    }
    EXPECT_TRUE(s->View(1).empty());
  }
  // Bytes read ahead are the file's as it was; once it has shrunk, a view
  // gives what was read before or raises, never other bytes.
  auto doc = CompoundDocument::OpenFile(file.Path());
  auto s = doc->Root().OpenStream(u"Workbook");
  ASSERT_GE(s->View(100).size(), 100u);
  file.Write({bytes.begin(), bytes.begin() + 600000});
  try {
    for (std::size_t at = 0; at < kSize; at += 1000) {
      s->Seek(static_cast<std::int64_t>(at), SeekOrigin::soBeginning);
      const std::size_t want = std::min<std::size_t>(1000, kSize - at);
      const auto view = s->View(want);
      ASSERT_TRUE(std::equal(view.begin(), view.begin() + static_cast<std::ptrdiff_t>(want),
                             pattern.begin() + static_cast<std::ptrdiff_t>(at)))
          << "at " << at;
    }
    ADD_FAILURE() << "read a shrunk file";
  } catch (const OleError& e) {
    EXPECT_EQ(e.Code(), OleErrorCode::ReadFault) << e.what();
  }
}

}  // namespace
}  // namespace xls
