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
// left, so a record in use is never freed in between. A user record whose count
// falls to 0 is deleted from the table; a user font likewise, unless it is
// Unique or some record of the table still names it.
//
// Lifetime: the XF table must outlive every object on it. The base destructor
// gives back nothing (columns and rows hold no use to give back); cells give
// their use back themselves with ReleaseXF().
//
// Errors (xls::Exception): the tables' "List index out of bounds (%d)" when a
// record or font named is missing (record 15 of a table read with fewer XF
// records, a body naming a font that is not there); SetNumberFormat raises what
// the record's SetNumberFormat raises. A failed change leaves the object on its
// record.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "workbook/BIFFRecs2.h"
#include "workbook/CellFormats2.h"
#include "workbook/XLSFonts2.h"

namespace xls {

class TFormattedObject {
 public:
  // Points at record `xf_index`, or at record 15 when the index is at or above
  // the table's count; counts one use of a user record.
  TFormattedObject(TCellFormats& xf_table, std::uint16_t xf_index);
  virtual ~TFormattedObject() = default;

  TFormattedObject(const TFormattedObject&) = delete;
  TFormattedObject& operator=(const TFormattedObject&) = delete;

  // The table is the record's owner: the object keeps one pointer only.
  TCellFormats& XFTable() const { return *xf_->Owner(); }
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

  // Attributes of the current record (and of its font).
  TCellBorderStyle GetBorderBottomStyle() const { return xf_->GetBorderBottomStyle(); }
  TCellBorderStyle GetBorderDiagStyle() const { return xf_->GetBorderDiagStyle(); }
  TCellBorderStyle GetBorderLeftStyle() const { return xf_->GetBorderLeftStyle(); }
  TCellBorderStyle GetBorderRightStyle() const { return xf_->GetBorderRightStyle(); }
  TCellBorderStyle GetBorderTopStyle() const { return xf_->GetBorderTopStyle(); }
  TExcelColor GetBorderBottomColor() const { return xf_->GetBorderBottomColor(); }
  TExcelColor GetBorderDiagColor() const { return xf_->GetBorderDiagColor(); }
  TExcelColor GetBorderLeftColor() const { return xf_->GetBorderLeftColor(); }
  TExcelColor GetBorderRightColor() const { return xf_->GetBorderRightColor(); }
  TExcelColor GetBorderTopColor() const { return xf_->GetBorderTopColor(); }
  std::uint8_t GetBorderDiagLines() const { return xf_->GetBorderDiagLines(); }
  TExcelColor GetFillPatternBackColor() const { return xf_->GetFillPatternBackColor(); }
  TExcelColor GetFillPatternForeColor() const { return xf_->GetFillPatternForeColor(); }
  TExcelFillPattern GetFillPattern() const { return xf_->GetFillPattern(); }
  std::uint8_t GetFormatOptions() const { return xf_->GetFormatOptions(); }
  std::uint8_t GetIndent() const { return xf_->GetIndent(); }
  std::u16string GetNumberFormat() const { return xf_->GetNumberFormat(); }
  std::uint8_t GetProtection() const { return xf_->GetProtection(); }
  std::int16_t GetRotation() const { return xf_->GetRotation(); }
  std::uint8_t GetVertAlignment() const { return xf_->GetVertAlignment(); }
  std::uint8_t GetFontCharset() const { return xf_->GetFont().Charset(); }
  TExcelColor GetFontColor() const { return xf_->GetFont().Color(); }
  std::uint8_t GetFontFamily() const { return xf_->GetFont().Family(); }
  const std::u16string& GetFontName() const { return xf_->GetFont().Name(); }
  std::int32_t GetFontSize() const { return xf_->GetFont().Size(); }
  std::int32_t GetFontSize20() const { return xf_->GetFont().Size20(); }
  TXFontStyles GetFontStyle() const { return xf_->GetFont().Style(); }
  TXSubSuperscript GetFontSubSuperScript() const { return xf_->GetFont().SubSuperScript(); }
  TXUnderline GetFontUnderline() const { return xf_->GetFont().Underline(); }

  // Copy-on-write setters: a value equal to the getter's changes nothing;
  // otherwise the object moves to the record (font) that differs only in this
  // attribute and the flags its record setter keeps in step. There is no
  // setter for the horizontal alignment. SetNumberFormat raises what the
  // record's SetNumberFormat raises, and the object then keeps its record.
  void SetFillPatternBackColor(TExcelColor v);
  void SetFillPatternForeColor(TExcelColor v);
  void SetBorderBottomColor(TExcelColor v);
  void SetBorderBottomStyle(TCellBorderStyle v);
  void SetBorderDiagColor(TExcelColor v);
  void SetBorderDiagLines(std::uint8_t v);
  void SetBorderDiagStyle(TCellBorderStyle v);
  void SetBorderLeftColor(TExcelColor v);
  void SetBorderLeftStyle(TCellBorderStyle v);
  void SetBorderRightColor(TExcelColor v);
  void SetBorderRightStyle(TCellBorderStyle v);
  void SetBorderTopColor(TExcelColor v);
  void SetBorderTopStyle(TCellBorderStyle v);
  void SetFormatOptions(std::uint8_t v);
  void SetIndent(std::uint8_t v);
  void SetNumberFormat(std::u16string_view text);
  void SetProtection(std::uint8_t v);
  void SetRotation(std::int16_t degrees);
  void SetVertAlignment(std::uint8_t v);
  void SetFillPattern(TExcelFillPattern v);
  void SetFontCharset(std::uint8_t v);
  void SetFontColor(TExcelColor v);
  void SetFontFamily(std::uint8_t v);
  void SetFontName(std::u16string_view name);
  // Points; 0 or less is ignored.
  void SetFontSize(std::int32_t points);
  void SetFontSize20(std::int32_t size20);
  void SetFontSubSuperScript(TXSubSuperscript v);
  void SetFontUnderline(TXUnderline v);
  void SetFontStyle(TXFontStyles v);

 protected:
  // Gives back the object's use of its record; the object must not be used
  // afterwards except to be destroyed.
  void ReleaseXF();

  // Called after an attribute setter has changed the object's record;
  // `before` is the record held before (possibly freed: compare only).
  virtual void FormatSet(const TCellFormat* before) { (void)before; }

 private:
  template <typename V, typename Getter, typename Setter>
  void ChangeRecord(const V& value, Getter get, Setter set);
  template <typename V, typename Getter, typename Setter>
  void ChangeFont(const V& value, Getter get, Setter set);
  // One use less of a user font that is not Unique; deleted at 0 unless a
  // record of the table still names it.
  void ReleaseFont(TXFont& font);

  // A record of the table (never a free-standing copy), so never ownerless.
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
