// The base of everything that carries a cell format: cells, columns and rows.
//
// A formatted object points at one record of the workbook's XF table and never
// owns it. Changing an attribute is copy-on-write: the object builds a changed
// copy of its record, takes an equal record of the table if there is one, or
// appends the copy as a new user record. Fonts are shared the same way.
//
// Usage counts: records at or above the table's DefaultCount (and fonts at or
// above the font table's DefaultCount) are user records (fonts). Every change
// counts one use of the record taken *before* giving back the use of the record
// left, so a record in use is never freed in between. A user record (font) whose
// count falls to 0 is deleted from its table.
//
// Lifetime: the XF table must outlive every object on it. The base destructor
// gives back nothing (columns and rows hold no use to give back); cells give
// their use back themselves with ReleaseXF().
#pragma once

#include <cstdint>
#include <functional>

namespace xls {

class TCellFormat;
class TCellFormats;
class TXFont;

class TFormattedObject {
 public:
  // Points at record `xf_index`, or at record 15 when the index is at or above
  // the table's count; counts one use of a user record.
  TFormattedObject(TCellFormats& xf_table, std::uint16_t xf_index);
  virtual ~TFormattedObject() = default;

  TFormattedObject(const TFormattedObject&) = delete;
  TFormattedObject& operator=(const TFormattedObject&) = delete;

  TCellFormats& XFTable() const { return *xf_table_; }
  TCellFormat& XF() const { return *xf_; }

  // The record's position in the table, the index records are written with.
  std::uint16_t XFIndex() const;

  // Points the object at record `xf_index` (the table's index error when there
  // is no such record), counting one use of it and giving back the old one.
  void SetXFIndex(std::uint16_t xf_index);
  // The same with the record itself, which stays right however the table is
  // renumbered meanwhile. `record` must belong to this object's table.
  void SetXF(TCellFormat& record);

  // Takes the record equal to `format`'s body, or appends a copy of it.
  // `format` may be a record of the table or a temporary copy.
  void SetCellFormat(const TCellFormat& format) { AssignFormat(format); }
  void AssignFormat(const TCellFormat& format);
  // Takes the font equal to `font` (or appends a copy) and the record that
  // differs from the current one only in naming that font.
  void AssignFont(const TXFont& font);

 protected:
  // Gives back the object's use of its record; the object must not be used
  // afterwards except to be destroyed.
  void ReleaseXF();

  // Called after an attribute setter has changed the object's record;
  // `before` is the record held before (possibly freed: compare only).
  virtual void FormatSet(const TCellFormat* before) { (void)before; }

 private:
  TCellFormats* xf_table_;
  TCellFormat* xf_;
};

// A formatted object that reports a change of its record made through an
// attribute setter: OnChange(new record, GetIndex()). Columns and rows use it so
// that the sheet passes a new column or row format on to the cells.
class TFormattedObjectNotify : public TFormattedObject {
 public:
  using ChangeHandler = std::function<void(TCellFormat& format, std::int32_t index)>;

  TFormattedObjectNotify(TCellFormats& xf_table, std::uint16_t xf_index, ChangeHandler on_change);

  // The column or row number passed to OnChange.
  virtual std::int32_t GetIndex() const = 0;

  const ChangeHandler& OnChange() const { return on_change_; }

 protected:
  void FormatSet(const TCellFormat* before) override;

 private:
  ChangeHandler on_change_;
};

}  // namespace xls
