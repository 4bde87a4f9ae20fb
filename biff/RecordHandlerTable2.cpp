// The table from record ids to the reader's record handlers, and the pieces
// the handlers share.
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "biff/ByteReader.h"
#include "biff/RecordHandlers2.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "workbook/CodePage.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

namespace {

struct Entry {
  std::uint16_t Id;
  TRecordHandler Handler;
};

// Ids the reader's loop does not handle itself (BOF, EOF, FILEPASS, custom
// views, dropped records, CONTINUE). Records of names, external references,
// drawings, notes and cross-sheet caches have no entry: they are kept as read.
constexpr Entry kTable[] = {
    {0x0001, ReadBlank2},
    {0x0002, ReadInteger2},
    {0x0003, ReadNumber2},
    {0x0004, ReadLabel2},
    {0x0005, ReadBoolErr2},
    {0x0006, ReadFormula},
    {0x000C, StoreDefault},  // CALCCOUNT
    {0x000D, StoreDefault},  // CALCMODE
    {0x000E, StoreDefault},  // PRECISION
    {0x000F, StoreDefault},  // REFMODE
    {0x0010, StoreDefault},  // DELTA
    {0x0011, StoreDefault},  // ITERATION
    {0x0012, StoreDefault},  // PROTECT
    {0x0014, ReadPageHeader},
    {0x0015, ReadPageFooter},
    {0x0019, StoreDefault},  // WINDOWPROTECT
    {0x001A, ReadVerticalPageBreaks},
    {0x001B, ReadHorizontalPageBreaks},
    {0x001D, StoreDefault},  // SELECTION
    {0x0022, StoreDefault},  // DATEMODE
    {0x0026, ReadMargin},
    {0x0027, ReadMargin},
    {0x0028, ReadMargin},
    {0x0029, ReadMargin},
    {0x002A, StoreDefault},  // PRINTHEADERS
    {0x002B, StoreDefault},  // PRINTGRIDLINES
    {0x0031, ReadFont},
    {0x003D, StoreDefault},  // WINDOW1
    {0x0040, StoreDefault},  // BACKUP
    {0x0041, ReadPane},
    {0x0042, ReadCodepage},
    {0x0043, ReadXF},  // BIFF2
    {0x0045, ReadFontColor2},
    {0x0055, StoreDefault},  // DEFCOLWIDTH
    {0x005C, ReadWriteAccess},
    {0x005F, StoreDefault},  // SAVERECALC
    {0x007D, ReadColInfo},
    {0x007E, ReadRK},
    {0x0080, StoreDefault},  // GUTS
    {0x0081, StoreDefault},  // WSBOOL
    {0x0082, StoreDefault},  // GRIDSET
    {0x0083, StoreDefault},  // HCENTER
    {0x0084, StoreDefault},  // VCENTER
    {0x0085, ReadBoundsheet},
    {0x008C, StoreDefault},  // COUNTRY
    {0x008D, StoreDefault},  // HIDEOBJ
    {0x0092, ReadPalette},
    {0x009C, StoreDefault},  // FNGROUPCOUNT
    {0x00A1, StoreDefault},  // SETUP
    {0x00BD, ReadMulRK},
    {0x00BE, ReadMulBlank},
    {0x00D6, ReadRString},
    {0x00DA, ReadBookBool},
    {0x00E0, ReadXF},
    {0x00E5, ReadMergedCells},
    {0x00ED, DropRecord},  // MSODRAWINGSELECTION
    {0x00FC, ReadSST},
    {0x00FD, ReadLabelSST},
    {0x00FF, DropRecord},     // EXTSST: rebuilt with the string table
    {0x0161, StoreDefault},   // DSF
    {0x01AF, StoreDefault},   // PROT4REV
    {0x01B0, ReadSheetRule},  // CONDFMT
    {0x01B2, ReadSheetRule},  // DVAL
    {0x01B7, StoreDefault},   // REFRESHALL
    {0x01B8, ReadSheetRule},  // HLINK
    {0x01C1, StoreDefault},   // RECALCID
    {0x0200, StoreDefault},   // DIMENSIONS
    {0x0201, ReadBlank},
    {0x0203, ReadNumber},
    {0x0204, ReadLabel},
    {0x0205, ReadBoolErr},
    {0x0206, ReadFormula34},
    {0x0208, ReadRow},
    {0x0225, StoreDefault},  // DEFAULTROWHEIGHT
    {0x0231, ReadFont},
    {0x023E, ReadWindow2},
    {0x0243, ReadXF},
    {0x027E, ReadRK},
    {0x0406, ReadFormula34},
    {0x041E, ReadFormat},
    {0x0443, ReadXF},
};

constexpr bool Sorted() {
  for (std::size_t i = 1; i < std::size(kTable); ++i)
    if (kTable[i - 1].Id >= kTable[i].Id) return false;
  return true;
}
static_assert(Sorted(), "handler table out of order");

// The reader's loop handles these ids itself and asks the table only for
// others: BOF (any id whose low byte is 0x09), EOF, FILEPASS, CONTINUE, the
// custom views and the records it drops.
constexpr bool LeavesTheLoopItsOwn() {
  for (const Entry& e : kTable) {
    const std::uint16_t id = e.Id;
    if ((id & 0xFF) == 0x09 || id == 0x000A || id == 0x002F || id == 0x003C || id == 0x01AA ||
        id == 0x01AB || id == 0x00D7 || id == 0x020B || id == 0x01A9 || id == 0x01C0)
      return false;
  }
  return true;
}
static_assert(LeavesTheLoopItsOwn(), "a handler for an id the reader's loop handles");

std::u16string Utf16Le(std::span<const std::uint8_t> bytes) {
  std::u16string text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return text;
}

}  // namespace

namespace {

// Every id up to the last one with a handler, for a lookup by index.
constexpr std::size_t kDirectSize =
    std::size(kTable) == 0 ? 0 : kTable[std::size(kTable) - 1].Id + 1;

constexpr std::array<TRecordHandler, kDirectSize> MakeDirect() {
  std::array<TRecordHandler, kDirectSize> direct{};
  for (const Entry& e : kTable) direct[e.Id] = e.Handler;
  return direct;
}

constexpr std::array<TRecordHandler, kDirectSize> kDirect = MakeDirect();

}  // namespace

TRecordHandler FindRecordHandler(std::uint16_t id) {
  return id < kDirectSize ? kDirect[id] : nullptr;
}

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

std::u16string Text8(std::span<const std::uint8_t> bytes, TExcelVersion version, int codePage) {
  const std::string_view chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (version == TExcelVersion::xvExcel97) return Latin1ToUtf16(chars);
  // 1200 names UTF-16, which 8-bit texts never are.
  if (codePage == 0 || codePage == 1200) codePage = SystemCodePage();
  return DecodeCodePage(chars, codePage);
}

std::u16string ReadBiff8Chars(ByteReader& body, std::size_t count) {
  // These strings carry no formatting runs or phonetic data: only the
  // option byte's lowest bit (UTF-16 characters) counts.
  const bool wide = body.U8() & 0x01;
  const auto bytes = body.Bytes(count * (wide ? 2 : 1));
  return wide ? Utf16Le(bytes)
              : Latin1ToUtf16({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

std::u16string ReadCountedText(ByteReader& body, int countBytes, TExcelVersion version,
                               int codePage) {
  const std::size_t count = countBytes == 1 ? body.U8() : body.U16();
  if (version == TExcelVersion::xvExcel97) {
    // An empty text may come without its option byte.
    if (count == 0 && body.AtEnd()) return {};
    return ReadBiff8Chars(body, count);
  }
  return Text8(body.Bytes(count), version, codePage);
}

}  // namespace xls
