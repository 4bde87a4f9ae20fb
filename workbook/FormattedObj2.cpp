/*
 * Ties an object to a record of the shared cell format table and changes its look by copy and
 * exchange. Each property setter goes through ChangeRecord or ChangeFont: an equal value ends the
 * call, otherwise the value is set on a private copy, never on the shared record, and AssignFormat
 * or AssignFont finds the record to use from then on. Uses are counted, and SetXF and AssignFont
 * take the new use before they give back the old one. FormatSet comes last, and
 * TFormattedObjectNotify turns it into a call of its handler.
 */
#include "workbook/FormattedObj2.h"

#include <memory>

namespace xls {

namespace {

// In a table of 20 records, index 20 or above gives the default cell format. This serves the
// constructor only; SetXFIndex passes its index to GetItem as it is.
int ValidXFIndex(const TCellFormats& table, std::uint16_t xf_index) {
  return xf_index < table.Count() ? xf_index : kDefaultCellXF;
}

bool SomeRecordNames(const TCellFormats& table, int font_position) {
  for (int i = 0; i < table.Count(); ++i) {
    if (table.GetItem(i).GetFontIndex() == font_position) return true;
  }
  return false;
}

}  // namespace

// The use counted here is the one that ReleaseXF gives back.
TFormattedObject::TFormattedObject(TCellFormats& xf_table, std::uint16_t xf_index)
    : xf_(&xf_table.GetItem(ValidXFIndex(xf_table, xf_index))) {
  xf_table.AddUse(*xf_);
}

// Asked of the record each time, since deleting another record can renumber the table; for the
// same reason the object keeps a pointer and not an index.
std::uint16_t TFormattedObject::XFIndex() const { return static_cast<std::uint16_t>(xf_->Index()); }

void TFormattedObject::SetXFIndex(std::uint16_t xf_index) { SetXF(XFTable().GetItem(xf_index)); }

void TFormattedObject::SetXF(TCellFormat& record) {
  // Count the new use first: giving back the old one may delete a record and
  // renumber the table, and the record taken may be the one given back.
  TCellFormats& table = XFTable();
  table.AddUse(record);
  TCellFormat& old = *xf_;
  xf_ = &record;
  table.ReleaseUse(old);
}

// Exchange returns the record to use from now on, which need not be the old one. Neither this
// method nor SetXF or AssignFont calls FormatSet; ChangeRecord and ChangeFont do that afterwards.
void TFormattedObject::AssignFormat(const TCellFormat& format) {
  xf_ = &XFTable().Exchange(*xf_, format);
}

void TFormattedObject::AssignFont(const TXFont& font) {
  TXFonts& fonts = XFTable().Fonts();
  // Fetched before the exchange, after which xf_ leads to the new font.
  TXFont& old_font = xf_->GetFont();

  const int found = fonts.IndexOf(font);
  TXFont* taken = nullptr;
  if (found >= 0) {
    taken = &fonts.GetItem(found);
    // Default fonts are not counted, which matches the early return in ReleaseFont; counting on
    // one side only would put the numbers out of step.
    if (taken->Index() >= fonts.DefaultCount()) taken->AddUse();
  } else {
    taken = &fonts.Add();
    taken->Assign(font);
    // The new font starts with one use, that of this object.
    taken->SetUsageCount(1);
  }

  // The copy carries the record's other settings along, so only the font index differs when
  // AssignFormat looks for a record.
  std::unique_ptr<TCellFormat> copy = TCellFormat::CreateCopy(XFTable(), xf_->Index());
  copy->SetFontIndex(static_cast<std::uint16_t>(taken->Index()));
  AssignFormat(*copy);
  copy.reset();

  // Given back last, once no record of this object names it any more.
  ReleaseFont(old_font);
}

void TFormattedObject::ReleaseFont(TXFont& font) {
  TXFonts& fonts = XFTable().Fonts();
  if (font.Unique() || font.Index() < fonts.DefaultCount()) return;
  // The count can fall below zero when a font is given back by an object that never counted it, so
  // the test below is for 0 or less. The search through the table runs only then.
  font.SetUsageCount(font.UsageCount() - 1);
  // A record shared through SetCellFormat may name the font without having
  // counted it; deleting the font would move that record onto another one.
  if (font.UsageCount() <= 0 && !SomeRecordNames(XFTable(), font.Index())) {
    fonts.Delete(font.Index());
  }
}

// xf_ still points at the record afterwards, which may have been deleted, so the object must not
// use its format again.
void TFormattedObject::ReleaseXF() { XFTable().ReleaseUse(*xf_); }

// Setting an indent of 2 where it is 2 already returns at once, with no copy and no notice. The
// pointer kept in before serves for comparison only: the exchange may have removed that record, so
// it must not be read through.
template <typename V, typename Getter, typename Setter>
void TFormattedObject::ChangeRecord(const V& value, Getter get, Setter set) {
  if ((xf_->*get)() == value) return;
  std::unique_ptr<TCellFormat> copy = TCellFormat::CreateCopy(XFTable(), xf_->Index());
  ((*copy).*set)(value);
  const TCellFormat* before = xf_;
  AssignFormat(*copy);
  copy.reset();
  FormatSet(before);
}

// Works like ChangeRecord, one level down: the changed copy goes to AssignFont, which takes an
// equal font from the table if there is one and adds a new one if not. The reference current must
// not be used after that call, since the old font may be deleted in it.
template <typename V, typename Getter, typename Setter>
void TFormattedObject::ChangeFont(const V& value, Getter get, Setter set) {
  const TXFont& current = xf_->GetFont();
  if ((current.*get)() == value) return;
  std::unique_ptr<TXFont> copy = TXFont::CreateCopy(current);
  ((*copy).*set)(value);
  const TCellFormat* before = xf_;
  AssignFont(*copy);
  FormatSet(before);
}

// In this setter and those that follow, the getter and setter passed must belong to the same
// property: ChangeRecord compares through one and writes through the other, so a mixed pair would
// skip changes that are needed.
void TFormattedObject::SetFillPatternBackColor(TExcelColor v) {
  ChangeRecord(v, &TCellFormat::GetFillPatternBackColor, &TCellFormat::SetFillPatternBackColor);
}
void TFormattedObject::SetFillPatternForeColor(TExcelColor v) {
  ChangeRecord(v, &TCellFormat::GetFillPatternForeColor, &TCellFormat::SetFillPatternForeColor);
}
void TFormattedObject::SetBorderBottomColor(TExcelColor v) {
  ChangeRecord(v, &TCellFormat::GetBorderBottomColor, &TCellFormat::SetBorderBottomColor);
}
void TFormattedObject::SetBorderBottomStyle(TCellBorderStyle v) {
  ChangeRecord(v, &TCellFormat::GetBorderBottomStyle, &TCellFormat::SetBorderBottomStyle);
}
void TFormattedObject::SetBorderDiagColor(TExcelColor v) {
  ChangeRecord(v, &TCellFormat::GetBorderDiagColor, &TCellFormat::SetBorderDiagColor);
}
void TFormattedObject::SetBorderDiagLines(std::uint8_t v) {
  ChangeRecord(v, &TCellFormat::GetBorderDiagLines, &TCellFormat::SetBorderDiagLines);
}
void TFormattedObject::SetBorderDiagStyle(TCellBorderStyle v) {
  ChangeRecord(v, &TCellFormat::GetBorderDiagStyle, &TCellFormat::SetBorderDiagStyle);
}
void TFormattedObject::SetBorderLeftColor(TExcelColor v) {
  ChangeRecord(v, &TCellFormat::GetBorderLeftColor, &TCellFormat::SetBorderLeftColor);
}
void TFormattedObject::SetBorderLeftStyle(TCellBorderStyle v) {
  ChangeRecord(v, &TCellFormat::GetBorderLeftStyle, &TCellFormat::SetBorderLeftStyle);
}
void TFormattedObject::SetBorderRightColor(TExcelColor v) {
  ChangeRecord(v, &TCellFormat::GetBorderRightColor, &TCellFormat::SetBorderRightColor);
}
void TFormattedObject::SetBorderRightStyle(TCellBorderStyle v) {
  ChangeRecord(v, &TCellFormat::GetBorderRightStyle, &TCellFormat::SetBorderRightStyle);
}
void TFormattedObject::SetBorderTopColor(TExcelColor v) {
  ChangeRecord(v, &TCellFormat::GetBorderTopColor, &TCellFormat::SetBorderTopColor);
}
void TFormattedObject::SetBorderTopStyle(TCellBorderStyle v) {
  ChangeRecord(v, &TCellFormat::GetBorderTopStyle, &TCellFormat::SetBorderTopStyle);
}
void TFormattedObject::SetFormatOptions(std::uint8_t v) {
  ChangeRecord(v, &TCellFormat::GetFormatOptions, &TCellFormat::SetFormatOptions);
}
void TFormattedObject::SetIndent(std::uint8_t v) {
  ChangeRecord(v, &TCellFormat::GetIndent, &TCellFormat::SetIndent);
}
// The text is copied first, so a view into the object's present format text stays usable during
// the change; SetFontName does the same.
void TFormattedObject::SetNumberFormat(std::u16string_view text) {
  ChangeRecord(std::u16string(text), &TCellFormat::GetNumberFormat, &TCellFormat::SetNumberFormat);
}
void TFormattedObject::SetProtection(std::uint8_t v) {
  ChangeRecord(v, &TCellFormat::GetProtection, &TCellFormat::SetProtection);
}
void TFormattedObject::SetRotation(std::int16_t degrees) {
  ChangeRecord(degrees, &TCellFormat::GetRotation, &TCellFormat::SetRotation);
}
void TFormattedObject::SetVertAlignment(std::uint8_t v) {
  ChangeRecord(v, &TCellFormat::GetVertAlignment, &TCellFormat::SetVertAlignment);
}
void TFormattedObject::SetFillPattern(TExcelFillPattern v) {
  ChangeRecord(v, &TCellFormat::GetFillPattern, &TCellFormat::SetFillPattern);
}

// The font setters can change two tables: the font table may gain or lose a font, and the object
// moves to a record that names the font taken.
void TFormattedObject::SetFontCharset(std::uint8_t v) {
  ChangeFont(v, &TXFont::Charset, &TXFont::SetCharset);
}
void TFormattedObject::SetFontColor(TExcelColor v) {
  ChangeFont(v, &TXFont::Color, &TXFont::SetColor);
}
void TFormattedObject::SetFontFamily(std::uint8_t v) {
  ChangeFont(v, &TXFont::Family, &TXFont::SetFamily);
}
void TFormattedObject::SetFontName(std::u16string_view name) {
  ChangeFont(std::u16string(name), &TXFont::Name, &TXFont::SetName);
}
void TFormattedObject::SetFontSize(std::int32_t points) {
  // The font ignores sizes of 0 or less; so does the object.
  if (points <= 0) return;
  ChangeFont(points, &TXFont::Size, &TXFont::SetSize);
}
void TFormattedObject::SetFontSize20(std::int32_t size20) {
  ChangeFont(size20, &TXFont::Size20, &TXFont::SetSize20);
}
void TFormattedObject::SetFontSubSuperScript(TXSubSuperscript v) {
  ChangeFont(v, &TXFont::SubSuperScript, &TXFont::SetSubSuperScript);
}
void TFormattedObject::SetFontUnderline(TXUnderline v) {
  ChangeFont(v, &TXFont::Underline, &TXFont::SetUnderline);
}
void TFormattedObject::SetFontStyle(TXFontStyles v) {
  ChangeFont(v, &TXFont::Style, &TXFont::SetStyle);
}

TFormattedObjectNotify::TFormattedObjectNotify(TCellFormats& xf_table, std::uint16_t xf_index,
                                               ChangeHandler on_change)
    : TFormattedObject(xf_table, xf_index), on_change_(std::move(on_change)) {}

// Runs when xf_ already names the new record, so the handler receives the format now in use, with
// the object's own index, which for a TXLSColumn is its column number.
void TFormattedObjectNotify::FormatSet(const TCellFormat* before) {
  // By identity, not index: a record deleted and a new one appended can end
  // at the same index.
  if (&XF() != before && on_change_) on_change_(XF(), GetIndex());
}

}  // namespace xls
