/*
 * Gives typed access to a sheet's view settings that are kept as raw record words, converting
 * option sets to flag bits and back through two bit tables. Reads take the stored record if there
 * is one and fall back to 0, while writes first obtain the record and then change one word in
 * place. Nothing is cached, so a getter sees a record replaced by a later read. ReadWindow2 feeds
 * the same storage when a file is loaded, and widens older records so that the zoom fields exist.
 */
#include "workbook/SheetSettings2.h"

#include <array>
#include <utility>
#include <vector>

#include "biff/RecordHandlers2.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "workbook/StoredFields.h"

namespace xls {

namespace {

constexpr std::array<std::pair<TSheetOption, std::uint16_t>, 5> kWindow2Bits{{
    {TSheetOption::soShowFormulas, kWindow2ShowFormulas},
    {TSheetOption::soGridlines, kWindow2Gridlines},
    {TSheetOption::soRowColHeadings, kWindow2Headings},
    {TSheetOption::soFrozenPanes, kWindow2Frozen},
    {TSheetOption::soShowZeros, kWindow2ShowZeros},
}};

constexpr std::array<std::pair<TWorkspaceOption, std::uint16_t>, 6> kWsBoolBits{{
    {TWorkspaceOption::woShowAutoBreaks, 0x0001},
    {TWorkspaceOption::woApplyStyles, 0x0020},
    {TWorkspaceOption::woRowSumsBelow, 0x0040},
    {TWorkspaceOption::woColSumsRight, 0x0080},
    {TWorkspaceOption::woFitToPage, 0x0100},
    {TWorkspaceOption::woOutlineSymbols, 0x0400},
}};

// An option with no row in the table adds no bit, which is how soProtected, soR1C1Mode and
// soIteration are ignored for WINDOW2.
template <typename Set, typename Table>
std::uint16_t FlagsOf(Set options, const Table& table) {
  std::uint16_t flags = 0;
  for (const auto& [option, bit] : table) {
    if (options.Has(option)) flags |= bit;
  }
  return flags;
}

// Bits without a table row are dropped, so turning a word into options and back can lose flags.
// For WINDOW2, 0x06B6 yields gridlines, headings and zeros; its 0x0020, 0x0080, 0x0200 and 0x0400
// bits are not reported.
template <typename Set, typename Table>
Set OptionsOf(std::uint16_t flags, const Table& table) {
  Set options;
  for (const auto& [option, bit] : table) {
    if (flags & bit) options.Include(option);
  }
  return options;
}

// Byte offsets within the record body. A word is reachable only if the body holds offset + 2
// bytes, so the normal zoom needs 14 bytes and the preview zoom 12.
constexpr std::size_t kRowHeightAt = 2;
constexpr std::size_t kZoomPreviewAt = 10;
constexpr std::size_t kZoomAt = 12;

}  // namespace

std::uint16_t Window2Flags(TSheetOptions options) {
  // These three bits are set whatever the options say: gridlines and zeros give 0x04A0 | 0x0012 =
  // 0x04B2.
  return kWindow2DefaultGridColor | kWindow2OutlineSymbols | kWindow2Shown |
         FlagsOf(options, kWindow2Bits);
}

TSheetOptions SheetOptionsOf(std::uint16_t flags) {
  return OptionsOf<TSheetOptions>(flags, kWindow2Bits);
}

std::uint16_t WsBoolFlags(TWorkspaceOptions options) { return FlagsOf(options, kWsBoolBits); }

TWorkspaceOptions WorkspaceOptionsOf(std::uint16_t flags) {
  return OptionsOf<TWorkspaceOptions>(flags, kWsBoolBits);
}

std::uint16_t TSheetSettings::GetDefaultRowHeight() const {
  return StoredWord(records_.Slot(Id(RecordId::DefaultRowHeight)), kRowHeightAt);
}

void TSheetSettings::SetDefaultRowHeight(std::uint16_t twips) {
  StoreWord(records_.GetDefaultRowHeight(), kRowHeightAt, twips);
}

std::uint16_t TSheetSettings::GetDefaultColWidth() const {
  return StoredWord(records_.Slot(Id(RecordId::DefColWidth)), 0);
}

void TSheetSettings::SetDefaultColWidth(std::uint16_t chars) {
  StoreWord(HeldRecord(records_, Id(RecordId::DefColWidth)), 0, chars);
}

TSheetOptions TSheetSettings::GetOptions() const {
  return SheetOptionsOf(StoredWord(records_.Slot(Id(RecordId::Window2)), 0));
}

void TSheetSettings::SetOptions(TSheetOptions options) {
  // The writer keeps a read book's sheet selection as read, so the selected
  // flag stays as it is: a view change must not leave the book with no
  // selected sheet.
  const std::uint16_t selected = records_.GetWindow2Options() & kWindow2Selected;
  // The word is replaced as a whole, so the selected bit has to be fetched before this store. With
  // gridlines and zeros on a selected sheet the result is 0x06B2.
  StoreWord(records_.GetWindow2(), 0, Window2Flags(options) | selected);
}

std::uint16_t TSheetSettings::GetZoom() const {
  return StoredWord(records_.Slot(Id(RecordId::Window2)), kZoomAt);
}

void TSheetSettings::SetZoom(std::uint16_t percent) {
  StoreWord(records_.GetWindow2(), kZoomAt, percent);
  // Readers show the magnification of an SCL kept from the file rather than
  // the window's field, so it follows the change (0 is 100 percent).
  for (std::size_t i = 0; i < records_.Count(); ++i) {
    TStorageRecord& rec = records_.GetRec(i);
    // Both words must be present, so a shorter SCL is left alone. The loop does not stop at the
    // first match.
    if (rec.Id != Id(RecordId::Scl) || rec.Data.size() < 4) continue;
    // SCL holds a fraction, numerator first: 75 becomes 75/100. A zero numerator would be no valid
    // scale, so 0 becomes 100/100 here while WINDOW2 keeps the 0.
    rec.SetWord(0, percent == 0 ? 100 : percent);
    rec.SetWord(2, 100);
  }
}

std::uint16_t TSheetSettings::GetZoomPreview() const {
  return StoredWord(records_.Slot(Id(RecordId::Window2)), kZoomPreviewAt);
}

void TSheetSettings::SetZoomPreview(std::uint16_t percent) {
  StoreWord(records_.GetWindow2(), kZoomPreviewAt, percent);
}

TWorkspaceOptions TSheetSettings::GetWorkspaceOptions() const {
  return WorkspaceOptionsOf(StoredWord(records_.Slot(Id(RecordId::WsBool)), 0));
}

void TSheetSettings::SetWorkspaceOptions(TWorkspaceOptions options) {
  StoreWord(HeldRecord(records_, Id(RecordId::WsBool)), 0, WsBoolFlags(options));
}

// ---------------------------------------------------------------------------
// WINDOW2: stored in its default's place, in the BIFF8 form (the writer
// writes it from the storage, PANE after it).

void ReadWindow2(TXLSReader& r) {
  constexpr std::size_t kWindow2Size = 18;
  if (r.Version() != TExcelVersion::xvExcel97 && r.Data().size() < kWindow2Size) {
    std::vector<std::uint8_t> wide(r.Data().begin(), r.Data().end());
    // The added bytes are zero, so both zooms read as the default and later zoom writes find their
    // fields.
    wide.resize(kWindow2Size, 0);
    r.SetData(wide);
  }
  StoreDefault(r);
}

}  // namespace xls
