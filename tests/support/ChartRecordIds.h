// The ids under a chart record, for tests that compare a tree's shape.
#pragma once

#include <cstdint>
#include <vector>

#include "drawing/ChartRecords2.h"

namespace xls::support {

// Ids of a record's children, in order.
inline std::vector<std::uint16_t> ChildIds(const TChartRecord& rec) {
  std::vector<std::uint16_t> ids;
  for (std::size_t i = 0; i < rec.Count(); ++i) ids.push_back(rec.GetRecord(i).Id());
  return ids;
}

}  // namespace xls::support
