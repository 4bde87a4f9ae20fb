/*
 * Bounds-checked access to an owning list, where removing an item destroys it and shifts later
 * indexes down.
 */
#include "workbook/MoveCopy2.h"

#include <string>
#include <utility>

#include "workbook/Exception.h"

namespace xls {

TCollectionItemMoveCopy& TCollectionMoveCopy::GetItem(int index) const {
  if (index < 0 || index >= Count()) {
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  }
  return *items_[static_cast<std::size_t>(index)];
}

void TCollectionMoveCopy::Delete(int index) {
  // Called for its range check alone; erasing at Count() would be undefined.
  GetItem(index);
  items_.erase(items_.begin() + index);
}

TCollectionItemMoveCopy& TCollectionMoveCopy::AddItem(
    std::unique_ptr<TCollectionItemMoveCopy> item) {
  // Refusing null here lets GetItem dereference without a check.
  if (!item) throw Exception("[int] No collection item to add");
  return *items_.emplace_back(std::move(item));
}

}  // namespace xls
