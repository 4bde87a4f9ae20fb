// Lists of cell rectangles: merged cells, validation areas and conditional-format
// areas share them.
//
// A TCellAreas owns its areas and frees them with itself; references returned by
// Add, AddArea and GetItem stay valid until that area is removed (DeleteArea,
// ClipToArea, OffsetAreas, MoveArea, Delete, Clear) or the list is freed. The list
// keeps areas in the order they were added; it neither sorts them nor prevents
// overlaps. The area algebra drops whatever falls outside the sheet instead of
// reporting it.
//
// Throws: GetItem and Delete raise xls::Exception for an index outside the list;
// AddArea, AddRect, SetArea and SetRect raise xls::Exception for a column above 255,
// so that no area ever names a cell outside the sheet.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace xls {

// A BIFF8 cell range address: the words are in record order, so the record is
// copied to and from record bodies unchanged.
struct TCellAreaRect {
  std::uint16_t FirstRow = 0;
  std::uint16_t LastRow = 0;
  std::uint16_t FirstCol = 0;
  std::uint16_t LastCol = 0;

  friend bool operator==(const TCellAreaRect&, const TCellAreaRect&) = default;
};

// One rectangle, 0-based. Nothing keeps Col1 <= Col2 or Row1 <= Row2 until
// Normalize. A new area covers A1 only.
class TCellArea {
 public:
  std::uint16_t Col1 = 0;
  std::uint16_t Row1 = 0;
  std::uint16_t Col2 = 0;
  std::uint16_t Row2 = 0;

  void Assign(const TCellArea& source);
  TCellAreaRect GetRect() const;
  void SetRect(const TCellAreaRect& rect);
  void SetArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2);
  // Puts each reversed pair in order on its own.
  void Normalize();
};

class TCellAreas {
 public:
  // Owner is only handed back by GetOwner; the list never uses it.
  explicit TCellAreas(void* owner = nullptr) : owner_(owner) {}
  TCellAreas(const TCellAreas&) = delete;
  TCellAreas& operator=(const TCellAreas&) = delete;
  virtual ~TCellAreas() = default;

  void* GetOwner() const { return owner_; }

  TCellArea& Add();
  void AddRect(const TCellAreaRect& rect);
  TCellArea& AddArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                     std::uint16_t row2);
  TCellArea& GetItem(int index);
  const TCellArea& GetItem(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }
  void Delete(int index);
  void Clear() { items_.clear(); }

  void Normalize();
  // 65535, 0, 65535, 0 for an empty list.
  void GetBoundingBox(TCellAreaRect& rect) const;

  bool IntersectsArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2,
                      std::uint16_t row2) const;
  // Cuts the rectangle out; the parts left over are appended at the end.
  void DeleteArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2);
  // Keeps only what lies inside the rectangle.
  void ClipToArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2);
  // Moves every area, clipped to the sheet; areas moved wholly outside are removed.
  void OffsetAreas(std::int32_t dCol, std::int32_t dRow);
  // Adds a copy, moved by the offset, of what lies inside the rectangle.
  void CopyArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2,
                std::int32_t dCol, std::int32_t dRow);
  // Moves what lies inside the rectangle by the offset.
  void MoveArea(std::uint16_t col1, std::uint16_t row1, std::uint16_t col2, std::uint16_t row2,
                std::int32_t dCol, std::int32_t dRow);

 private:
  bool Split(int index, const TCellAreaRect& cut);
  bool Join(std::int32_t col1, std::int32_t row1, std::int32_t col2, std::int32_t row2);
  void Place(const TCellAreaRect& part, std::int32_t dCol, std::int32_t dRow);

  void* owner_;
  std::vector<std::unique_ptr<TCellArea>> items_;
};

}  // namespace xls
