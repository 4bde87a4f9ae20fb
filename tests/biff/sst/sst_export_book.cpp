// sst_export_book DIR: writes into DIR a small BIFF8 workbook (sst.xls) whose
// one sheet shows every string of a large shared string table, with the
// cells' texts (cells.txt) and the table's order (sst_order.txt), for the
// outside readers of sst_outside_check.py. Exit 0, or the engine's message on
// stderr and 1.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "biff/RecordIds.h"
#include "biff/SST2.h"
#include "biff/XLSStream2.h"
#include "tests/support/Bytes.h"
#include "tests/support/SampleBooks.h"
#include "tests/support/StringTableTexts.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSFonts2.h"

namespace xls {
namespace {

using support::Put16;
using support::Put32;

struct Cell {
  std::uint16_t row, col;
  TSSTEntry* entry;
  std::u16string text;
};

void Record(TXLSStream& s, std::uint16_t id, const std::vector<std::uint8_t>& data) {
  s.WriteHeader(id, static_cast<std::uint16_t>(data.size()));
  if (!data.empty()) s.Write(data.data(), static_cast<std::uint32_t>(data.size()));
}

std::vector<std::u16string> Texts() {
  std::vector<std::u16string> texts;
  for (int i = 0; i < 10000; ++i)
    texts.push_back(
        support::NumberedText(u"line ", 16, i, u" caf\u00E9 \u00FF\u00C0", u" 生产管理看板 品番"));
  for (const auto& t : support::LongTexts()) texts.push_back(t);
  // Characters outside the 16-bit range: pairs of units across the records.
  for (int k = 0; k < 2; ++k) {
    std::u16string pairs;
    for (int i = 0; i < 6000 + 333 * k; ++i) pairs += i % 7 == k ? u"x" : u"\U0001F600";
    texts.push_back(pairs);
  }
  return texts;
}

}  // namespace
}  // namespace xls

int main(int argc, char** argv) {
  using namespace xls;
  return support::RunSampleTool(argc, argv, "DIR", [](const char* dir) {
    const std::filesystem::path out(dir);

    TXFonts fonts;
    TSST2 sst(&fonts);
    std::vector<Cell> cells;
    const auto texts = Texts();
    for (std::size_t i = 0; i < texts.size(); ++i) {
      const auto row = static_cast<std::uint16_t>(i);
      cells.push_back({row, 0, &sst.AddString(texts[i]), texts[i]});
      if (i % 50 == 0) cells.push_back({row, 1, &sst.AddString(texts[i / 2]), texts[i / 2]});
    }
    // A text no cell uses any more is left out of the file.
    TSSTEntry& orphan = sst.AddString(u"orphan 12:00:00--12:00:06");
    sst.Release(orphan);

    TXLSStream s;
    s.OpenWrite(out / "sst.xls", TExcelVersion::xvExcel97);
    Record(s, 0x0809, support::Bof8(0x0005));
    Record(s, 0x0042, {0xB0, 0x04});  // CODEPAGE 1200
    const std::uint32_t boundSheetAt = s.Position();
    std::vector<std::uint8_t> bs;
    Put32(bs, 0);
    bs.insert(bs.end(), {0, 0, 6, 0, 'S', 'h', 'e', 'e', 't', '1'});
    Record(s, 0x0085, bs);
    sst.Write(s);
    Record(s, 0x000A, {});

    const std::uint32_t sheetAt = s.Position();
    s.Seek(static_cast<std::int32_t>(boundSheetAt + 4), 0);
    s.WriteDWord(sheetAt);
    s.Seek(0, 2);
    Record(s, 0x0809, support::Bof8(0x0010));
    std::vector<std::uint8_t> dim;
    Put32(dim, 0);
    Put32(dim, static_cast<std::uint32_t>(texts.size()));
    Put16(dim, 0);
    Put16(dim, 2);
    Put16(dim, 0);
    Record(s, 0x0200, dim);
    for (const Cell& c : cells)
      Record(s, 0x00FD,
             support::LabelSstBody(c.row, c.col, 15, static_cast<std::uint32_t>(c.entry->Index())));
    Record(s, 0x000A, {});
    s.Close();

    std::ofstream cellsOut(out / "cells.txt", std::ios::binary);
    for (const Cell& c : cells)
      cellsOut << c.row << '\t' << c.col << '\t' << Utf16ToUtf8(c.text) << '\n';
    std::ofstream order(out / "sst_order.txt", std::ios::binary);
    for (int i = 0; i < sst.Count(); ++i) order << Utf16ToUtf8(sst.GetEntry(i).Text()) << '\n';
    if (orphan.Index() != -1) throw Exception("a text no cell uses was written");
  });
}
