// Writes the board's default day template "mode.xls": one sheet whose first row
// names the fifteen columns of a run's row. Run by the build; a user's own
// template beside the program replaces it.
#include <array>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>

#include "workbook/XLSWorkbook.h"

namespace {

constexpr std::array<std::u16string_view, 15> kHeader = {
    u"序号",     u"线别",     u"状态",     u"品番",     u"生产时间段",
    u"生产工时", u"计划数量", u"投放总数", u"良品总数", u"不良品总数",
    u"总不良率", u"计划产能", u"良品数",   u"投放数",   u"实际产能"};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.xls\n", argv[0]);
    return 2;
  }
  try {
    xls::TXLSWorkbook book;
    xls::TSheet& sheet = book.Sheets()[0];
    for (int col = 0; col < static_cast<int>(kHeader.size()); ++col)
      sheet.SetAsString(col, 0, kHeader[col]);
    book.SetFilename(std::filesystem::path(argv[1]).u16string());
    book.Write();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
