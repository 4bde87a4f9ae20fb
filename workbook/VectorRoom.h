// Room in a vector before an add changes anything, so that the add can fail
// (std::bad_alloc) only while every list it touches is still as it was.
//
// The room grows geometrically: reserving just one more place on every add
// would move the whole list each time, and a table filled one record at a time
// (65,535 XF records) would cost quadratic time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace xls {

// Makes v.capacity() at least `need`; throws std::bad_alloc, leaving v as it was.
template <typename T, typename A>
void ReserveRoom(std::vector<T, A>& v, std::size_t need) {
  if (need <= v.capacity()) return;
  v.reserve(std::max(need, 2 * v.capacity()));
}

}  // namespace xls
