// The drawing groups of workbooks written by other programs read and write
// back as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "biff/RecordIds.h"
#include "drawing/Escher2.h"
#include "drawing/EscherIds.h"
#include "escher_test_bytes.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using namespace test;

const std::filesystem::path kCorpus = std::filesystem::path(KANBAN_TEST_DATA) / "reader" / "xlrd";

// The workbook's drawing group records, joined, as they lie in the file.
struct FileGroup {
  Bytes Data;
  std::vector<std::uint16_t> Pieces;
};

std::optional<FileGroup> GroupRecords(const std::filesystem::path& file) {
  TXLSStream stream;
  stream.OpenRead(file);
  TRecordHeader h;
  FileGroup group;
  bool in = false;
  while (stream.ReadHeader(h) == 4) {
    const bool continues = h.Id == 0x003C || h.Id == 0x00EB;
    if (in && !continues) break;
    Bytes data(h.Length);
    stream.ReadData(h, data.data(), h.Length);
    if (h.Id == 0x00EB) in = true;
    if (!in) continue;
    Append(group.Data, data);
    group.Pieces.push_back(h.Length);
  }
  if (!in) return std::nullopt;
  return group;
}

void ReadFromFile(TEscherGroup& group, const std::filesystem::path& file) {
  TXLSStream stream;
  stream.OpenRead(file);
  TRecordHeader h;
  while (stream.ReadHeader(h) == 4) {
    if (h.Id == 0x00EB) return group.LoadFromStream(stream, h);
    stream.Seek(h.Length, 1);
  }
}

TEST(DrawingGroupCorpus, ReadsAndWritesBackAsTheFileHadIt) {
  int groups = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus)) {
    const std::string name = entry.path().filename().string();
    std::optional<FileGroup> file;
    try {
      file = GroupRecords(entry.path());
    } catch (const Exception&) {
      continue;  // not a BIFF8 book this walk can open
    }
    if (!file) continue;
    ++groups;
    TMSOPictures group;
    ASSERT_NO_THROW(ReadFromFile(group, entry.path())) << name;
    const Bytes written = GroupData(group);
    EXPECT_EQ(SpacedHex(written), SpacedHex(file->Data)) << name;
    // What was written reads to the same pictures and writes the same bytes
    // again.
    TMSOPictures again;
    TEscherBytes bytes(written);
    again.Load(bytes);
    ASSERT_EQ(again.Count(), group.Count()) << name;
    for (std::size_t i = 0; i < group.Count(); ++i) {
      EXPECT_EQ(again.GetItem(i).Data(), group.GetItem(i).Data()) << name << " picture " << i;
    }
    EXPECT_EQ(GroupData(again), written) << name;
  }
  EXPECT_GE(groups, 20);
}

}  // namespace
}  // namespace xls
