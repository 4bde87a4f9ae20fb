/*
 * Converts between COLINFO records, which cover ranges, and column objects, which cover one column
 * each. ReadColInfo passes a record body to SetColInfo, which expands it into one TXLSColumn per
 * column; ColInfoRecords joins equal neighbours back into ranges and WriteColInfo puts them on the
 * stream. The option word is split on reading into fields and carried bits, and OptionWord joins
 * the two again. The column vector grows on demand, so a slot past its end and a null slot both
 * mean that the column has no object.
 */
#include "workbook/Columns2.h"

#include <algorithm>
#include <string>

#include "biff/ByteReader.h"
#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"

namespace xls {

namespace {

// The sum is 0x1703. A bit that gets a field of its own must be added here: otherwise
// SetOtherOptions would carry it too, and OptionWord would still write it after the field was
// cleared.
constexpr std::uint16_t kInterpretedOptions =
    kColHidden | kColUserSet | kColOutlineMask | kColCollapsed;

// The check comes before the narrowing, which would turn 256 into column 0.
std::uint8_t CheckedColumn(int column) {
  if (column < 0 || column > 255) {
    throw Exception("Column index out of range (" + std::to_string(column) + ")");
  }
  return static_cast<std::uint8_t>(column);
}

// Columns written in one COLINFO record; UserSet is not compared, the first
// column's bit stands for the run.
bool SameRun(const TXLSColumn& a, const TXLSColumn& b) {
  // RunsPastLast is not compared either; ColInfoRecords reads it from the run's last column.
  return a.Width() == b.Width() && a.Hidden() == b.Hidden() &&
         a.OutlineLevel() == b.OutlineLevel() && a.Collapsed() == b.Collapsed() &&
         a.XFIndex() == b.XFIndex() && a.OtherOptions() == b.OtherOptions();
}

}  // namespace

TXLSColumn::TXLSColumn(int column, TCellFormats& xf_table, std::uint16_t xf_index,
                       ChangeHandler on_change)
    : TFormattedObjectNotify(xf_table, xf_index, std::move(on_change)),
      column_(CheckedColumn(column)) {}

// Of 0x1106, for example, only 0x0004 is kept here; OptionWord adds 0x0002 for user set, 0x0100
// for outline level 1 and 0x1000 for collapsed, which gives 0x1106 again.
void TXLSColumn::SetOtherOptions(std::uint16_t bits) {
  other_options_ = static_cast<std::uint16_t>(bits & ~kInterpretedOptions);
}

std::uint16_t TXLSColumn::OptionWord() const {
  std::uint16_t word = other_options_;
  if (hidden_) word |= kColHidden;
  if (user_set_) word |= kColUserSet;
  word |= static_cast<std::uint16_t>((outline_level_ & 7) << 8);
  if (collapsed_) word |= kColCollapsed;
  return word;
}

TXLSColumns::TXLSColumns(TCellFormats& xf_table) : xf_table_(&xf_table) {}

TXLSColumn* TXLSColumns::GetItem(int column) const { return At(CheckedColumn(column)); }

void TXLSColumns::SetColInfo(std::span<const std::uint8_t> body) {
  ByteReader r(body);
  const int rawFirst = r.U16();
  const int rawLast = r.U16();
  // A record for columns wholly beyond the grid describes no column of it;
  // clipping its first column would give column 255 its width.
  if (rawFirst > 255) return;
  const int first = rawFirst;
  const int last = std::min<int>(rawLast, 255);
  const std::uint16_t width = r.U16();
  const std::uint16_t xf = r.U16();
  const std::uint16_t options = r.U16();
  r.Skip(2);
  // The vector only grows, so columns from earlier records stay. If the first column is above the
  // last, the loop does not run and the added slots stay null.
  if (columns_.size() <= static_cast<std::size_t>(last))
    columns_.resize(static_cast<std::size_t>(last) + 1);
  for (int c = first; c <= last; ++c) {
    auto column = std::make_unique<TXLSColumn>(c, *xf_table_, xf, on_change_);
    column->SetWidth(width);
    column->SetHidden((options & kColHidden) != 0);
    column->SetUserSet((options & kColUserSet) != 0);
    column->SetOutlineLevel(static_cast<std::uint8_t>((options & kColOutlineMask) >> 8));
    column->SetCollapsed((options & kColCollapsed) != 0);
    column->SetOtherOptions(options);
    // Clipping has already lost a last column of 256, so column 255 remembers it for the writer.
    column->SetRunsPastLast(c == 255 && rawLast > 255);
    columns_[c] = std::move(column);
  }
}

std::vector<ColInfoBody> TXLSColumns::ColInfoRecords() const {
  std::vector<ColInfoBody> records;
  int c = 0;
  while (c < kCount) {
    const TXLSColumn* first = At(c);
    if (first == nullptr) {
      ++c;
      continue;
    }
    // With columns 0 to 2 equal and column 3 wider, the first pass gives the body 0 to 2 and the
    // next starts at 3. A column without an object ends the run as well.
    int end = c;
    while (end + 1 < kCount && At(end + 1) && SameRun(*first, *At(end + 1))) ++end;
    // Zeroed at the start, because the reserved word at offset 10 is not set below.
    ColInfoBody body{};
    PutLe16At(body, 0, static_cast<std::uint16_t>(c));
    const bool pastLast = end == kCount - 1 && At(end)->RunsPastLast();
    PutLe16At(body, 2, static_cast<std::uint16_t>(pastLast ? kCount : end));
    PutLe16At(body, 4, static_cast<std::uint16_t>(first->Width()));
    PutLe16At(body, 6, first->XFIndex());
    PutLe16At(body, 8, first->OptionWord());
    records.push_back(body);
    c = end + 1;
  }
  return records;
}

void TXLSColumns::WriteColInfo(TXLSStream& stream) const {
  for (const ColInfoBody& body : ColInfoRecords()) {
    stream.WriteHeader(static_cast<std::uint16_t>(RecordId::ColInfo),
                       static_cast<std::uint16_t>(body.size()));
    stream.Write(body.data(), static_cast<std::uint32_t>(body.size()));
  }
}

void TXLSColumns::ClearRange(int first, int last) {
  if (!ValidRange(first, last)) throw Exception("Invalid columns");
  // The vector may be shorter than the range, as when Clear asks for all 256 columns. Slots are
  // emptied but not removed, so the other columns keep their positions.
  for (int c = first; c <= last && static_cast<std::size_t>(c) < columns_.size(); ++c)
    columns_[static_cast<std::size_t>(c)].reset();
}

// ---------------------------------------------------------------------------
// COLINFO, at IR_COLINFO

void ReadColInfo(TXLSReader& r) { r.TakeSheetRecord(IR_COLINFO).Columns().SetColInfo(r.Data()); }

}  // namespace xls
