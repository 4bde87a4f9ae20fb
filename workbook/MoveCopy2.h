// Bases of the collections whose items cover cell areas (data validations and
// conditional formats), so that a sheet edit can reach every item's areas the
// same way. Each concrete item (a TAreaRule) passes the six operations
// unchanged to its own TCellAreas.
//
// A TCollectionMoveCopy owns its items and frees them, in list order, with itself.
// GetItem and Delete raise xls::Exception for an index outside the list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace xls {

class TCollectionItemMoveCopy {
 public:
  TCollectionItemMoveCopy() = default;
  TCollectionItemMoveCopy(const TCollectionItemMoveCopy&) = delete;
  TCollectionItemMoveCopy& operator=(const TCollectionItemMoveCopy&) = delete;
  virtual ~TCollectionItemMoveCopy() = default;

  virtual bool IntersectsArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                              std::uint16_t row2) = 0;
  virtual void CopyArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                        std::uint16_t row2, std::int32_t dCol, std::int32_t dRow) = 0;
  virtual void DeleteArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                          std::uint16_t row2) = 0;
  virtual void ClipToArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                          std::uint16_t row2) = 0;
  virtual void OffsetAreas(std::int32_t dCol, std::int32_t dRow) = 0;
  virtual void MoveArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                        std::uint16_t row2, std::int32_t dCol, std::int32_t dRow) = 0;
};

class TCollectionMoveCopy {
 public:
  TCollectionMoveCopy() = default;
  TCollectionMoveCopy(const TCollectionMoveCopy&) = delete;
  TCollectionMoveCopy& operator=(const TCollectionMoveCopy&) = delete;
  virtual ~TCollectionMoveCopy() = default;

  TCollectionItemMoveCopy& GetItem(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  void Delete(int index);
  void Clear() { items_.clear(); }

 protected:
  // Takes ownership; returns the item, which lives until removed or the collection is freed.
  TCollectionItemMoveCopy& AddItem(std::unique_ptr<TCollectionItemMoveCopy> item);

 private:
  std::vector<std::unique_ptr<TCollectionItemMoveCopy>> items_;
};

}  // namespace xls
