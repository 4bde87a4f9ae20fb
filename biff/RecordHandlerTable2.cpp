// The table from record ids to the reader's record handlers, and the pieces
// the handlers share.
#include <algorithm>
#include <array>
#include <utility>

#include "biff/BookRecords2.h"
#include "biff/CellRecords2.h"
#include "biff/RecordHandlers2.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/SST2.h"
#include "biff/XLSReader2.h"
#include "drawing/EscherGroup2.h"
#include "drawing/SheetDrawingRecords2.h"
#include "formula/CondFmt2.h"
#include "formula/ExternalNames2.h"
#include "formula/Hyperlink2.h"
#include "formula/InternalNames2.h"
#include "formula/Validate2.h"
#include "workbook/CellFormats2.h"
#include "workbook/Columns2.h"
#include "workbook/MergedCells2.h"
#include "workbook/NumberFormats2.h"
#include "workbook/Panes2.h"
#include "workbook/PrintSettings2.h"
#include "workbook/Rows2.h"
#include "workbook/SheetSettings2.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

// What a record that its handler cannot parse does to the read: fail it
// (cells, formats, strings, the book's structure), or be kept as read and
// logged (an optional family, whose handler raises before it changes the
// model and reads no record after its own).
enum class OnDamage : bool { Fail, KeepRaw };

struct Entry {
  RecordId Id;
  TRecordHandler Handler;
  OnDamage Damage = OnDamage::Fail;
};

// Grouped by family, each under the file that holds its reading and writing.
// Ids the reader's loop handles itself (BOF, EOF, FILEPASS, CONTINUE, custom
// views, dropped records) have no entry; nor does a CRN without its XCT: it
// is kept as read.
constexpr Entry kTable[] = {
    // Cells (biff/CellRecords2.cpp)
    {RecordId::Blank, ReadBlank},
    {RecordId::MulBlank, ReadMulBlank},
    {RecordId::Number, ReadNumber},
    {RecordId::Rk, ReadRK},
    {RecordId::Rk2, ReadRK},
    {RecordId::MulRk, ReadMulRK},
    {RecordId::LabelSst, ReadLabelSST},
    {RecordId::Label, ReadLabel},
    {RecordId::RString, ReadRString},
    {RecordId::BoolErr, ReadBoolErr},
    {RecordId::Formula, ReadFormula},
    {RecordId::Formula3, ReadFormula34},
    {RecordId::Formula4, ReadFormula34},
    {RecordId::Blank2, ReadBlank2},
    {RecordId::Integer2, ReadInteger2},
    {RecordId::Number2, ReadNumber2},
    {RecordId::Label2, ReadLabel2},
    {RecordId::BoolErr2, ReadBoolErr2},
    // Rows and columns (workbook/Rows2.cpp, workbook/Columns2.cpp)
    {RecordId::Row, ReadRow},
    {RecordId::ColInfo, ReadColInfo},
    // The sheet rules: merged cells (workbook/MergedCells2.cpp), conditional
    // formats with their CF records (formula/CondFmt2.cpp), hyperlinks with
    // their tool tips (formula/Hyperlink2.cpp), data validations with their
    // DV records (formula/Validate2.cpp); where the writer puts them:
    // formula/SheetRules2.cpp
    {RecordId::MergedCells, ReadMergedCells, OnDamage::KeepRaw},
    {RecordId::CondFmt, ReadConditionalFormat, OnDamage::KeepRaw},
    {RecordId::DVal, ReadDataValidations, OnDamage::KeepRaw},
    {RecordId::HLink, ReadHyperlink, OnDamage::KeepRaw},
    // The pane and its selections (workbook/Panes2.cpp)
    {RecordId::Pane, ReadPane},
    // Print settings (workbook/PrintSettings2.cpp)
    {RecordId::LeftMargin, ReadMargin, OnDamage::KeepRaw},
    {RecordId::RightMargin, ReadMargin, OnDamage::KeepRaw},
    {RecordId::TopMargin, ReadMargin, OnDamage::KeepRaw},
    {RecordId::BottomMargin, ReadMargin, OnDamage::KeepRaw},
    {RecordId::Header, ReadPageHeader},
    {RecordId::Footer, ReadPageFooter},
    {RecordId::HorizontalPageBreaks, ReadHorizontalPageBreaks, OnDamage::KeepRaw},
    {RecordId::VerticalPageBreaks, ReadVerticalPageBreaks, OnDamage::KeepRaw},
    // Fonts, number formats and cell formats (workbook/XLSFonts2.cpp,
    // workbook/NumberFormats2.cpp, workbook/CellFormats2.cpp)
    {RecordId::Font, ReadFont},
    {RecordId::Font3, ReadFont},
    {RecordId::FontColor2, ReadFontColor2},
    {RecordId::Format, ReadFormat},
    {RecordId::Format2, ReadFormat},
    {RecordId::Xf2, ReadXF},
    {RecordId::Xf, ReadXF},
    {RecordId::Xf3, ReadXF},
    {RecordId::Xf4, ReadXF},
    // The shared strings (biff/SST2.cpp); EXTSST is rebuilt with them
    {RecordId::Sst, ReadSST},
    {RecordId::ExtSst, DropRecord},
    // External references and defined names of BIFF8 (formula/ExternalNames2.cpp,
    // formula/InternalNames2.cpp); older versions keep them as read. A record
    // the list cannot parse stays in it as read, so positions hold.
    {RecordId::SupBook, ReadSupBook, OnDamage::KeepRaw},
    {RecordId::ExternName2, ReadExternName, OnDamage::KeepRaw},
    {RecordId::Xct, ReadXct, OnDamage::KeepRaw},
    {RecordId::ExternSheet, ReadExternSheet, OnDamage::KeepRaw},
    {RecordId::Name, ReadName, OnDamage::KeepRaw},
    {RecordId::Name3, ReadName, OnDamage::KeepRaw},
    // The book's own records (biff/BookRecords2.cpp)
    {RecordId::BoundSheet, ReadBoundsheet},
    {RecordId::Palette, ReadPalette},
    {RecordId::BookBool, ReadBookBool},
    {RecordId::CodePage, ReadCodepage},
    {RecordId::WriteAccess, ReadWriteAccess},
    {RecordId::MsoDrawingSelection, DropRecord},
    // The drawing group and its pictures (drawing/EscherGroup2.cpp). Its data
    // runs on into the records after it, so its handler keeps a damaged one
    // as read itself.
    {RecordId::MsoDrawingGroup, ReadMsoDrawingGroup},
    // A sheet's drawing with its shapes' OBJ, TXO and chart records, and its
    // notes (drawing/SheetDrawingRecords2.cpp). The drawing's records run on
    // after its first, so its handler keeps a damaged one as read itself.
    {RecordId::MsoDrawing, ReadMsoDrawing},
    {RecordId::Note, ReadNote, OnDamage::KeepRaw},
    // The window of a sheet (workbook/SheetSettings2.cpp)
    {RecordId::Window2, ReadWindow2},
    // Records with a default in their storage, which they replace
    // (biff/DefaultRecordLists.cpp)
    {RecordId::CalcCount, StoreDefault},
    {RecordId::CalcMode, StoreDefault},
    {RecordId::Precision, StoreDefault},
    {RecordId::RefMode, StoreDefault},
    {RecordId::Delta, StoreDefault},
    {RecordId::Iteration, StoreDefault},
    {RecordId::Protect, StoreDefault},
    {RecordId::WindowProtect, StoreDefault},
    {RecordId::Selection, StoreDefault},
    {RecordId::DateMode, StoreDefault},
    {RecordId::PrintHeaders, StoreDefault},
    {RecordId::PrintGridlines, StoreDefault},
    {RecordId::Window1, StoreDefault},
    {RecordId::Backup, StoreDefault},
    {RecordId::DefColWidth, StoreDefault},
    {RecordId::SaveRecalc, StoreDefault},
    {RecordId::Guts, StoreDefault},
    {RecordId::WsBool, StoreDefault},
    {RecordId::GridSet, StoreDefault},
    {RecordId::HCenter, StoreDefault},
    {RecordId::VCenter, StoreDefault},
    {RecordId::Country, StoreDefault},
    {RecordId::HideObj, StoreDefault},
    {RecordId::FnGroupCount, StoreDefault},
    {RecordId::Setup, StoreDefault},
    {RecordId::Dsf, StoreDefault},
    {RecordId::ProtectionRev4, StoreDefault},
    {RecordId::RefreshAll, StoreDefault},
    {RecordId::RecalcId, StoreDefault},
    {RecordId::Dimensions, StoreDefault},
    {RecordId::DefaultRowHeight, StoreDefault},
};

constexpr bool Unique() {
  for (std::size_t i = 0; i < std::size(kTable); ++i)
    for (std::size_t j = i + 1; j < std::size(kTable); ++j)
      if (kTable[i].Id == kTable[j].Id) return false;
  return true;
}
static_assert(Unique(), "a record id twice in the handler table");

// The reader's loop handles these ids itself and asks the table only for
// others: BOF (any id whose low byte is 0x09), EOF, FILEPASS, CONTINUE, the
// custom views and the records it drops.
constexpr bool LeavesTheLoopItsOwn() {
  for (const Entry& e : kTable) {
    const std::uint16_t id = Id(e.Id);
    if ((id & 0xFF) == 0x09) return false;
    for (RecordId own : {RecordId::Eof, RecordId::FilePass, RecordId::Continue,
                         RecordId::UsersViewBegin, RecordId::UsersViewEnd, RecordId::DbCell,
                         RecordId::Index, RecordId::UserBView, RecordId::Excel9File})
      if (e.Id == own) return false;
  }
  return true;
}
static_assert(LeavesTheLoopItsOwn(), "a handler for an id the reader's loop handles");

}  // namespace

namespace {

// Every id up to the last one with a handler, for a lookup by index.
constexpr std::size_t DirectSize() {
  std::size_t size = 0;
  for (const Entry& e : kTable) size = std::max<std::size_t>(size, Id(e.Id) + 1u);
  return size;
}
constexpr std::size_t kDirectSize = DirectSize();

constexpr std::array<TRecordHandler, kDirectSize> MakeDirect() {
  std::array<TRecordHandler, kDirectSize> direct{};
  for (const Entry& e : kTable) direct[Id(e.Id)] = e.Handler;
  return direct;
}

constexpr std::array<TRecordHandler, kDirectSize> kDirect = MakeDirect();

constexpr std::array<bool, kDirectSize> MakeKeptWhenDamaged() {
  std::array<bool, kDirectSize> kept{};
  for (const Entry& e : kTable) kept[Id(e.Id)] = e.Damage == OnDamage::KeepRaw;
  return kept;
}

constexpr std::array<bool, kDirectSize> kKeptWhenDamaged = MakeKeptWhenDamaged();

}  // namespace

TRecordHandler FindRecordHandler(std::uint16_t id) {
  return id < kDirectSize ? kDirect[id] : nullptr;
}

bool KeptWhenDamaged(std::uint16_t id) { return id < kDirectSize && kKeptWhenDamaged[id]; }

// Some writers put COUNTRY in a sheet rather than the globals. The sheet keeps
// its record; the globals' default takes the same values, so readers that
// compare the two (they must agree) accept the file we write.
void AdoptSheetCountry(TXLSReader& r) {
  TStorageRecord* globals = r.Workbook().Globals().Slot(Id(RecordId::Country));
  const std::uint8_t builtIn[] = {0x01, 0x00, 0x2E, 0x00};
  if (globals == nullptr || !std::equal(globals->Data.begin(), globals->Data.end(),
                                        std::begin(builtIn), std::end(builtIn))) {
    return;
  }
  r.LoadData();
  if (r.Data().size() == sizeof builtIn) globals->Data.assign(r.Data().begin(), r.Data().end());
}

void StoreDefault(TXLSReader& r) {
  TRecordStorageDefault& storage = r.Storage();
  const std::uint16_t id = r.Header().Id;
  // DIMENSIONS of BIFF2 (0x0000) and records out of their sub-stream have no
  // slot: they stay as read.
  if (storage.Slot(id) == nullptr) {
    if (id == Id(RecordId::Country)) AdoptSheetCountry(r);
    return;
  }
  r.SetKeep(false);
  r.LoadData();
  storage.StoreDefault(id, r.Data());
}

void DropRecord(TXLSReader& r) { r.SetKeep(false); }

}  // namespace xls
