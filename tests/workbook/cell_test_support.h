// A workbook's XF table and string entries for the cell and cell-storage tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "biff/SST2.h"
#include "workbook/Cell2.h"
#include "workbook/CellFormats2.h"
#include "workbook/XLSFonts2.h"

namespace xls {

struct XFTableFixture {
  TXFonts fonts;
  TCellFormats xfs{fonts};
  TSST2 sst{&fonts};

  // Appends a user record told apart by its bottom border style; no use counted.
  int AddUserXF(int marker = 1) {
    TCellFormat& record = xfs.Add();
    record.SetBorderBottomStyle(static_cast<TCellBorderStyle>(marker));
    record.SetUsageCount(0);
    return record.Index();
  }
  int Marker(const TCellFormat& record) const {
    return static_cast<int>(record.GetBorderBottomStyle());
  }
  int Uses(int index) const { return xfs.GetItem(index).UsageCount(); }

  // An entry counted once, as the table hands it to a new string cell.
  TSSTEntry& Entry(std::u16string_view text) { return sst.AddString(text); }
  int EntryUses(const TSSTEntry& entry) const { return entry.RefCount(); }
};

using CellPos = std::pair<int, int>;  // column, row

// A walk of Next ('N') and NextBlank ('B') over stored blanks and numbers; each
// step expects a position or nothing. The same cases hold for cell objects and
// for values, through either walk.
struct BlankRunCase {
  struct Step {
    char op;
    std::optional<CellPos> expected;
  };
  const char* name;
  std::vector<CellPos> blanks;
  std::vector<CellPos> numbers;
  std::vector<Step> steps;
};

inline std::vector<BlankRunCase> BlankRunCases() {
  using P = CellPos;
  const auto none = std::nullopt;
  return {
      {"across a block boundary",
       {{14, 0}, {15, 0}, {16, 0}, {17, 0}},
       {},
       {{'N', P{14, 0}},
        {'B', P{15, 0}},
        {'B', P{16, 0}},
        {'B', P{17, 0}},
        {'B', none},
        {'N', none}}},
      {"up to the last column",
       {{254, 0}, {255, 0}},
       {},
       {{'N', P{254, 0}}, {'B', P{255, 0}}, {'B', none}, {'N', none}}},
      {"never into the next row",
       {{255, 0}, {0, 1}},
       {},
       {{'N', P{255, 0}}, {'B', none}, {'N', P{0, 1}}}},
      {"a gap ends the run", {{2, 0}, {4, 0}}, {}, {{'N', P{2, 0}}, {'B', none}, {'N', P{4, 0}}}},
      {"a value ends the run and is walked next",
       {{5, 0}},
       {{6, 0}},
       {{'N', P{5, 0}}, {'B', none}, {'N', P{6, 0}}, {'N', none}}},
      {"a missing next block",
       {{15, 3}, {32, 3}},
       {},
       {{'N', P{15, 3}}, {'B', none}, {'B', none}, {'N', P{32, 3}}}},
      {"blank after a value",
       {{1, 9}, {2, 9}},
       {{0, 9}},
       {{'N', P{0, 9}}, {'B', P{1, 9}}, {'B', P{2, 9}}, {'N', none}}},
      {"past the reach of a cut block",
       {{0, 1}, {1, 1}, {0, 2}},
       {},
       {{'N', P{0, 1}}, {'B', P{1, 1}}, {'B', none}, {'N', P{0, 2}}}},
  };
}

}  // namespace xls
