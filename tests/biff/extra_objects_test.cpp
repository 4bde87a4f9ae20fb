/*
 * Checks that streams and sub-storages beside the book stream of a compound document survive a
 * read followed by a write. ReadKeepWrite runs the whole path: it fills a TExtraObjects from a
 * source file, writes it to a new document around a stub book stream and reopens the result. The
 * main test compares that result with the source and reuses one TExtraObjects, so leftovers of an
 * earlier read would show.
 */
#include "biff/ExtraObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace xls {
namespace {

const std::string kFixture = std::string(KANBAN_TEST_DATA) + "/cfb/poi_macro_fixture.xls";

std::vector<std::uint8_t> ReadAll(CompoundStorage& s, std::u16string_view name) {
  auto st = s.OpenStream(name);
  std::vector<std::uint8_t> d(static_cast<std::size_t>(st->Size()));
  st->Read(d.data(), d.size());
  return d;
}

// Read with the macro project kept, write a new book stream, and compare.
std::unique_ptr<CompoundDocument> ReadKeepWrite(TExtraObjects& extra, const std::string& path) {
  auto in = CompoundDocument::OpenFile(path);
  extra.Clear();
  extra.KeepFrom(in->Root());
  // Loads the streams already listed in extra, so KeepFrom has to run first.
  extra.LoadStreams(in->Root());
  auto out = CompoundDocument::CreateInMemory();
  extra.SaveStreams(out->Root());
  // Record id 0x0809, low byte first, then length 0: a bare BOF header, enough because no test
  // here parses the book.
  const std::uint8_t book[4] = {0x09, 0x08, 0, 0};
  out->Root().CreateStream(u"Workbook")->Write(book, 4);
  if (extra.Count() > 0) extra.WriteStorages(out->Root());
  out->Commit();
  // Reopened from its bytes, so the tests see what was serialised and not the live objects of out.
  return CompoundDocument::OpenBytes(out->Bytes());
}

TEST(ExtraObjects, MacroProjectSurvivesReadAndWriteAndIsDroppedByTheNextRead) {
  TExtraObjects extra;
  auto original = CompoundDocument::OpenFile(kFixture);

  // Phase 1: the sub-storage and the stream before the book stream come back.
  auto back = ReadKeepWrite(extra, kFixture);
  ASSERT_EQ(extra.Count(), 1u);
  EXPECT_EQ(extra.GetItem(0).Name, u"_VBA_PROJECT_CUR");
  // Both other streams come back, the summary information too, although the
  // directory places it after "Workbook".
  const std::u16string compObj = u"\x01" u"CompObj";
  // Both names are split after the escape because a hex escape takes in every hex digit that
  // follows: "\x01CompObj" in one piece would begin with character 0x1C and lose its C.
  const std::u16string summary = u"\x05" u"SummaryInformation";
  ASSERT_EQ(extra.StreamCount(), 2u);
  std::vector<std::u16string> names;
  for (const auto& e : back->Root().EnumElements()) names.push_back(e.Name);
  // Sorted by code unit, so directory order does not matter: 0x01, 0x05, then W (0x57) before the
  // underscore (0x5F).
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{compObj, summary, u"Workbook", u"_VBA_PROJECT_CUR"}));
  EXPECT_EQ(ReadAll(back->Root(), compObj), ReadAll(original->Root(), compObj));
  EXPECT_EQ(ReadAll(back->Root(), summary), ReadAll(original->Root(), summary));
  auto vbaOld = original->Root().OpenStorage(u"_VBA_PROJECT_CUR");
  auto vbaNew = back->Root().OpenStorage(u"_VBA_PROJECT_CUR");
  EXPECT_EQ(vbaNew->Clsid(), vbaOld->Clsid());
  EXPECT_EQ(ReadAll(*vbaNew, u"PROJECT"), ReadAll(*vbaOld, u"PROJECT"));
  auto subOld = vbaOld->OpenStorage(u"VBA");
  auto subNew = vbaNew->OpenStorage(u"VBA");
  EXPECT_EQ(subNew->EnumElements().size(), 2u);
  EXPECT_EQ(ReadAll(*subNew, u"dir"), ReadAll(*subOld, u"dir"));
  EXPECT_EQ(ReadAll(*subNew, u"Module1"), ReadAll(*subOld, u"Module1"));

  // Kept objects are written again by a later write.
  auto again = CompoundDocument::CreateInMemory();
  // The document these objects were read from was local to ReadKeepWrite and is gone by now.
  extra.WriteStorages(again->Root());
  EXPECT_TRUE(again->Root().Exists(u"_VBA_PROJECT_CUR"));

  // Phase 2: reading a file without sub-storages drops everything kept before.
  auto plain = CompoundDocument::CreateFile(::testing::TempDir() + "cfb_plain.xls");
  const std::uint8_t book[4] = {0x09, 0x08, 0, 0};
  plain->Root().CreateStream(u"Workbook")->Write(book, 4);
  plain->Commit();
  // extra still holds the fixture's objects on entry. With none left after this read, Count() is
  // 0, WriteStorages is skipped and only Workbook is written.
  back = ReadKeepWrite(extra, ::testing::TempDir() + "cfb_plain.xls");
  EXPECT_TRUE(extra.Empty());
  EXPECT_EQ(back->Root().EnumElements().size(), 1u);

  // Phase 3: Clear empties both lists.
  ReadKeepWrite(extra, kFixture);
  EXPECT_FALSE(extra.Empty());
  extra.Clear();
  EXPECT_TRUE(extra.Empty());
  EXPECT_EQ(extra.StreamCount(), 0u);
}

TEST(ExtraObjects, BookStreamNamesIgnoreAsciiCase) {
  // The whole name must match: one letter more or a space inside is enough to fail.
  const std::pair<std::u16string, bool> cases[] = {{u"Workbook", true},
                                                   {u"WORKBOOK", true},
                                                   {u"book", true},
                                                   {u"BoOk", true},
                                                   {u"Books", false},
                                                   {u"Work book", false},
                                                   {u"", false},
                                                   {u"\x01"
                                                    u"CompObj",
                                                    false}};
  for (const auto& [name, want] : cases) EXPECT_EQ(IsBookStreamName(name), want);
}

TEST(ExtraObjects, LoadStreamsFailsWhenAKeptStreamIsGone) {
  TExtraObjects extra;
  // Lists a name without any bytes; the empty document has no such stream, so loading must raise
  // instead of keeping nothing silently.
  extra.AddStream(u"Missing", 10);
  auto doc = CompoundDocument::CreateInMemory();
  EXPECT_THROW(extra.LoadStreams(doc->Root()), OleError);
}

}  // namespace
}  // namespace xls
