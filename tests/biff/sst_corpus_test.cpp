// Shared string tables written by other programs: read, written and read
// again unchanged. With KANBAN_SST_DUMP set, the texts of each file go to
// <dir>/<file>.txt (one text per line as UTF-16LE hex) for the outside
// reader comparison of sst_corpus_check.py, and KANBAN_SST_EXTRA names one
// more workbook to take part.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "biff/RecordIds.h"
#include "biff/SST2.h"
#include "biff/XLSStream2.h"
#include "tests/support/Bytes.h"
#include "workbook/XLSFonts2.h"

namespace xls {
namespace {

const char* const kFiles[] = {"poi__12843-2.xls", "poi__29982.xls", "poi__50779_2.xls",
                              "poi__61287.xls", "poi__chinese-provinces.xls"};

// Reads the SST of the workbook's globals; fonts only need enough entries.
bool ReadFileSst(const std::filesystem::path& path, TSST2& sst) {
  TXLSStream stream;
  EXPECT_EQ(stream.OpenRead(path), TExcelVersion::xvExcel97);
  TRecordHeader h;
  while (stream.ReadHeader(h) == 4) {
    if (h.Id == Id(RecordId::Sst)) {
      sst.BeginRead();
      sst.Read(stream, h);
      return true;
    }
    if (h.Id == Id(RecordId::Eof)) return false;
    std::vector<std::uint8_t> skip(h.Length);
    stream.ReadData(h, skip.data(), h.Length);
  }
  return false;
}

// The text's UTF-16LE bytes in hex.
std::string Hex(const std::u16string& text) {
  support::Bytes bytes;
  for (char16_t c : text) support::Put16(bytes, c);
  return support::CompactHex(bytes);
}

TEST(SSTCorpus, ReadsAndRewritesTablesOfOtherWriters) {
  const char* dump = std::getenv("KANBAN_SST_DUMP");
  std::vector<std::filesystem::path> paths;
  for (const char* name : kFiles)
    paths.push_back(std::filesystem::path(KANBAN_TEST_DATA) / "sst" / name);
  if (const char* extra = std::getenv("KANBAN_SST_EXTRA")) paths.emplace_back(extra);
  for (const auto& path : paths) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    TXFonts fonts;
    for (int i = 0; i < 200; ++i) fonts.Add();
    TSST2 sst(&fonts);
    ASSERT_TRUE(ReadFileSst(path, sst));
    ASSERT_GT(sst.Count(), 0);
    std::vector<std::u16string> texts;
    std::vector<std::uint8_t> types;
    for (int i = 0; i < sst.Count(); ++i) {
      texts.push_back(sst.GetEntry(i).Text());
      types.push_back(sst.GetEntry(i).Type());
    }
    if (dump != nullptr) {
      std::ofstream out(std::filesystem::path(dump) / (name + ".txt"));
      for (const auto& t : texts) out << Hex(t) << '\n';
    }

    // Every entry in use, in file order: what is written reads back the same.
    for (int i = 0; i < sst.Count(); ++i) sst.AddRef(sst.GetEntry(i));
    MemoryRawStream mem;
    TXLSStream out;
    out.OpenOn(mem, TExcelVersion::xvExcel97);
    sst.Write(out);
    out.Close();
    MemoryRawStream again(mem.Bytes());
    TXLSStream in;
    in.OpenOn(again, TExcelVersion::xvExcel97);
    TRecordHeader h;
    ASSERT_EQ(in.ReadHeader(h), 4u);
    TSST2 back(&fonts);
    back.BeginRead();
    back.Read(in, h);
    ASSERT_EQ(back.Count(), sst.Count());
    for (int i = 0; i < back.Count(); ++i) {
      ASSERT_EQ(back.GetEntry(i).Text(), texts[static_cast<std::size_t>(i)]) << i;
      ASSERT_EQ(back.GetEntry(i).Type(), types[static_cast<std::size_t>(i)]) << i;
      ASSERT_EQ(back.GetEntry(i).Phonetic(), sst.GetEntry(i).Phonetic()) << i;
      ASSERT_EQ(back.GetEntry(i).Runs().size(), sst.GetEntry(i).Runs().size()) << i;
    }
  }
}

}  // namespace
}  // namespace xls
