/*
 * Maps workbook-wide settings onto words of the global records and writes the STYLE records. The
 * option and window classes hold only a pointer to the storage for these settings, so a change is
 * in the record as soon as the setter returns. Window fields all pass through one pair of
 * offset-based helpers, with the flag word translated by a table on the way. Styles stay opaque
 * byte bodies from reading to writing.
 */
#include "workbook/WorkbookSettings2.h"

#include <array>
#include <string>

#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"

namespace xls {

namespace {

// Indexed by the numeric value of TWorkbookOption, so the order here must follow the enum. Bit
// 0x0004 belongs to no option: woHScroll, value 2, maps to 0x0008.
constexpr std::array<std::uint16_t, 5> kWorkbookOptionFlags = {0x0001, 0x0002, 0x0008, 0x0010,
                                                               0x0020};

}  // namespace

TOptionsDialog::TOptionsDialog(TRecordStorageGlobals& globals) : globals_(&globals) {}

bool TOptionsDialog::GetPrecisionAsDisplayed() const { return globals_->GetPrecision(); }
void TOptionsDialog::SetPrecisionAsDisplayed(bool v) { globals_->SetPrecision(v); }
bool TOptionsDialog::GetSaveExtLinkVal() const { return globals_->GetBookBool(); }
void TOptionsDialog::SetSaveExtLinkVal(bool v) { globals_->SetBookBool(v); }

TShowObjects TOptionsDialog::GetShowObjects() const {
  // Only the low byte counts: a stored 0x0102 reads as soHideAll.
  return static_cast<TShowObjects>(globals_->GetHideObj() & 0xFF);
}

void TOptionsDialog::SetShowObjects(TShowObjects v) {
  globals_->SetHideObj(static_cast<std::uint16_t>(static_cast<std::uint8_t>(v) & 0x7F));
}

// woHidden with woTabs gives 0x0001 | 0x0020 = 0x0021.
std::uint16_t WorkbookOptionsToFlags(TWorkbookOptions options) {
  std::uint16_t flags = 0;
  for (std::size_t i = 0; i < kWorkbookOptionFlags.size(); ++i)
    if (options.Has(static_cast<TWorkbookOption>(i))) flags |= kWorkbookOptionFlags[i];
  return flags;
}

// Bits outside the table are ignored, so 0x003C reports both scroll bars and the tabs but nothing
// for 0x0004.
TWorkbookOptions FlagsToWorkbookOptions(std::uint16_t flags) {
  TWorkbookOptions options;
  for (std::size_t i = 0; i < kWorkbookOptionFlags.size(); ++i)
    if (flags & kWorkbookOptionFlags[i]) options.Include(static_cast<TWorkbookOption>(i));
  return options;
}

TWorkbookData::TWorkbookData(TRecordStorageGlobals& globals) : globals_(&globals) {}

// The second argument is the value returned when the record is too short to hold the word.
std::uint16_t TWorkbookData::Field(std::size_t offset) const {
  return globals_->GetWindow1().Word(offset, 0);
}

void TWorkbookData::SetField(std::size_t offset, std::uint16_t v) {
  globals_->GetWindow1().SetWord(offset, v);
}

std::uint16_t TWorkbookData::GetLeft() const { return Field(0); }
void TWorkbookData::SetLeft(std::uint16_t v) { SetField(0, v); }
std::uint16_t TWorkbookData::GetTop() const { return Field(2); }
void TWorkbookData::SetTop(std::uint16_t v) { SetField(2, v); }
std::uint16_t TWorkbookData::GetWidth() const { return Field(4); }
void TWorkbookData::SetWidth(std::uint16_t v) { SetField(4, v); }
std::uint16_t TWorkbookData::GetHeight() const { return Field(6); }
void TWorkbookData::SetHeight(std::uint16_t v) { SetField(6, v); }
std::uint16_t TWorkbookData::GetSelectedTab() const { return Field(10); }
void TWorkbookData::SetSelectedTab(std::uint16_t v) { SetField(10, v); }
// The flag word sits between the height at 6 and the selected tab at 10, so changing the options
// leaves both neighbours as they are.
TWorkbookOptions TWorkbookData::GetOptions() const { return FlagsToWorkbookOptions(Field(8)); }
void TWorkbookData::SetOptions(TWorkbookOptions v) { SetField(8, WorkbookOptionsToFlags(v)); }

const std::vector<std::uint8_t>& TStyles::GetItem(int index) const {
  // The sign is tested before the cast below, which would turn -1 into a huge index. With two
  // items, index 2 raises "List index out of bounds (2)".
  if (index < 0 || index >= Count())
    throw Exception("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------
// STYLE, at IR_FORMATS: a read workbook keeps its STYLE records as read.

void WriteStyles(TXLSStream& stream, bool newWorkbook,
                 std::span<const std::vector<std::uint8_t>> kept) {
  // A new workbook gets the fixed set and ignores the kept bodies. A read one with no kept styles
  // writes no STYLE record at all.
  if (newWorkbook) {
    static constexpr std::uint8_t kBuiltIn[6][4] = {
        {0x10, 0x80, 0x03, 0xFF}, {0x11, 0x80, 0x06, 0xFF}, {0x12, 0x80, 0x04, 0xFF},
        {0x13, 0x80, 0x07, 0xFF}, {0x00, 0x80, 0x00, 0xFF}, {0x14, 0x80, 0x05, 0xFF}};
    for (const auto& body : kBuiltIn) {
      // The length in the header must match the bytes that follow, here the four of each row.
      stream.WriteHeader(Id(RecordId::Style), 4);
      stream.Write(body, 4);
    }
    return;
  }
  for (const auto& body : kept) {
    stream.WriteHeader(Id(RecordId::Style), static_cast<std::uint16_t>(body.size()));
    // An empty body is still written as a header of length 0, which keeps the record count and
    // order; data() of an empty vector may be null, so it is not passed on.
    if (!body.empty()) stream.Write(body.data(), static_cast<std::uint32_t>(body.size()));
  }
}

}  // namespace xls
