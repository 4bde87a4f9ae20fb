#include "formula/ExcelFunc2.h"

#include <algorithm>
#include <cstddef>

namespace xls {
namespace {

// The ids in name order, made by the compiler, so that a lookup is a binary
// search instead of a walk over 381 rows.
constexpr auto kIdsByName = [] {
  std::array<std::uint16_t, ExcelFunctions.size()> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<std::uint16_t>(i);
  std::sort(ids.begin(), ids.end(), [](std::uint16_t a, std::uint16_t b) {
    const auto& x = ExcelFunctions[a].Name;
    const auto& y = ExcelFunctions[b].Name;
    return x < y || (x == y && a < b);
  });
  return ids;
}();

}  // namespace

int FindExcelFunction(std::u16string_view name) {
  const auto it = std::lower_bound(
      kIdsByName.begin(), kIdsByName.end(), name,
      [](std::uint16_t id, std::u16string_view n) { return ExcelFunctions[id].Name < n; });
  if (it == kIdsByName.end() || ExcelFunctions[*it].Name != name) return -1;
  return *it;
}

}  // namespace xls
