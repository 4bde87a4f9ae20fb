/*
 * Checks the record storages that hold a workbook's globals or one sheet as an ordered list of
 * BIFF records. SetDefaults prepares the default records as pending, with the list still empty.
 * StoreDefault, PlaceInternal and AddRec then bring in what a file contains, moving pending
 * defaults into the list as they go, and FlushDefaults builds the plain default list. The tests
 * compare the listed ids, the ids still pending and the raw bytes, first for made-up sequences and
 * then for real files walked record by record. Slot gives the record now standing for an id, which
 * is how the accessors and these tests reach it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "biff/RecordStorage2.h"
#include "biff/XLSStream2.h"
#include "tests/support/Bytes.h"
#include "tests/support/Thrown.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using support::MessageOf;
using support::ParseHex;

using Bytes = std::vector<std::uint8_t>;
using Ids = std::vector<std::uint16_t>;

// One expected record of a default list. An empty data string means a record with no bytes, which
// is also how the IR_ placeholders appear.
struct DefaultRow {
  std::uint16_t id;
  std::string data;  // hex bytes; "*112" for the user name record
};

// Builds the 112 bytes in code instead of listing them: three zero bytes, then 109 spaces. Other
// rows go through ParseHex.
Bytes Expected(const DefaultRow& row) {
  if (row.data == "*112") {
    Bytes b(112, 0x20);
    b[0] = b[1] = b[2] = 0;
    return b;
  }
  return ParseHex(row.data);
}

// Row order matters as much as content, because row i is compared with record i. The count check
// is an ASSERT, so a wrong length leaves this helper before GetRec can be called past the end; the
// calling test still goes on.
void ExpectList(TRecordStorageDefault& storage, const std::vector<DefaultRow>& rows) {
  storage.SetDefaults();
  // SetDefaults leaves the defaults pending, so nothing is listed until the flush.
  EXPECT_EQ(storage.Count(), 0u);
  storage.FlushDefaults();
  ASSERT_EQ(storage.Count(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(storage.GetRec(i).Id, rows[i].id) << "row " << i + 1;
    EXPECT_EQ(storage.GetRec(i).Data, Expected(rows[i])) << "row " << i + 1;
    // Records made as defaults carry their position in the default order, counted from 0. Records
    // added through AddRec on the base storage have -1 instead.
    EXPECT_EQ(storage.GetRec(i).ListIndex, static_cast<std::int32_t>(i));
  }
  // Written out, the records are exactly header + data, in order.
  MemoryRawStream mem;
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  storage.WriteAll(s);
  // DataSize includes the four header bytes of a record, so it must equal the whole stream length
  // and not just the sum of the data.
  EXPECT_EQ(mem.Bytes().size(), storage.DataSize());
}

// The globals list has 25 rows, a number the flush test further down relies on. A default added to
// or removed from the storage has to be changed in both places.
TEST(DefaultRecordLists, GlobalsRecordsByteForByte) {
  const std::vector<DefaultRow> rows = {
      {0x0809, "00 06 05 00 AF 18 CD 07 C9 80 00 00 06 01 00 00"},
      {0x005C, "*112"},
      {0x0042, "B0 04"},
      {0x0161, "00 00"},
      {0x013D, ""},
      {0x009C, "0E 00"},
      {0x0019, "00 00"},
      {0x0012, "00 00"},
      {0x0013, "00 00"},
      {0x01AF, "00 00"},
      {0x003D, "64 00 64 00 10 27 58 1B 38 00 00 00 00 00 01 00 58 02"},
      {0x0040, "00 00"},
      {0x008D, "00 00"},
      {0x0022, "00 00"},
      {0x000E, "01 00"},
      {0x01B7, "00 00"},
      {0x00DA, "00 00"},
      {IR_FORMATS, ""},
      {IR_BOUNDSHEETS, ""},
      {0x008C, "01 00 2E 00"},
      {0x01C1, "C1 01 00 00 FF FF FF 00"},
      {IR_NAMES, ""},
      {IR_DRAWINGGROUP, ""},
      {IR_SST, ""},
      {0x000A, ""},
  };
  TRecordStorageGlobals g;
  ExpectList(g, rows);
}

// DIMENSIONS comes before the rows and cells, and PANE/SELECTION and the
// sheet rules after WINDOW2, so that other readers accept the sheet.
TEST(DefaultRecordLists, SheetRecordsByteForByte) {
  const std::vector<DefaultRow> rows = {
      {0x0809, "00 06 10 00 AF 18 CD 07 C9 80 00 00 06 01 00 00"},
      {0x000D, "01 00"},
      {0x000C, "64 00"},
      {0x000F, "01 00"},
      {0x0011, "00 00"},
      {0x0010, "FC A9 F1 D2 4D 62 50 3F"},
      {0x005F, "01 00"},
      {0x002B, "00 00"},
      {0x002A, "00 00"},
      {0x0082, "01 00"},
      {0x0080, "00 00 00 00 00 00 00 00"},
      {0x0225, "00 00 FF 00"},
      {0x0081, "C1 04"},
      {IR_PAGEBREAKS, ""},
      {IR_HEADERFOOTER, ""},
      {IR_MARGINS, ""},
      {0x0083, "00 00"},
      {0x0084, "00 00"},
      {0x00A1,
       "00 00 64 00 01 00 01 00 01 00 B6 06 00 00 00 00 00 00 00 00 00 00 E0 3F "
       "00 00 00 00 00 00 E0 3F 00 00"},
      {0x0012, "00 00"},
      {0x0055, "08 00"},
      {IR_COLINFO, ""},
      {0x0200, "00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
      {IR_CELLS, ""},
      {IR_SHEETOBJECTS, ""},
      {0x023E, "B6 04 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00"},
      {0x001D, "03 01 00 01 00 00 00 01 00 01 00 01 00 01 01"},
      {IR_SHEETRULES, ""},
      {0x000A, ""},
  };
  TRecordStorageSheet s;
  ExpectList(s, rows);
  // The eight bytes FC A9 F1 D2 4D 62 50 3F of record 0x0010 are the little-endian double 0.001,
  // so this ties the raw row above to the accessor.
  EXPECT_DOUBLE_EQ(s.GetDelta(), 0.001);
}

// One step of reading a sheet: a kept record, a record taking its default's
// place, or a placeholder placed.
struct Step {
  enum Kind { kKeep, kStore, kPlace } kind;
  std::uint16_t id;
  // Size of the data passed for kKeep and kStore. A kPlace step passes no data, so the value is
  // not used there.
  std::size_t length = 2;
};

// The first 21 ids of the sheet default list, up to the row before IR_COLINFO. 0x8101 to 0x8103
// are IR_PAGEBREAKS, IR_HEADERFOOTER and IR_MARGINS. It must follow the order in
// SheetRecordsByteForByte.
const Ids kSheetHead = {0x0809, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F,
                        0x002B, 0x002A, 0x0082, 0x0080, 0x0225, 0x0081, 0x8101,
                        0x8102, 0x8103, 0x0083, 0x0084, 0x00A1, 0x0012, 0x0055};

// Takes the first list by value, so appending to it leaves kSheetHead unchanged for the next case.
Ids Concat(Ids a, const Ids& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Storing or placing an id that is still pending normally brings in the pending defaults that come
// before it, then the id itself. With BOF and CALCMODE listed, storing 0x023E brings in 0x000C
// through 0x8106 first, and leaves 0x001D, 0x8108 and 0x000A pending.
TEST(RecordStorageMerge, FileRecordsAreMergedIntoTheDefaultOrder) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    Ids ids;
    // Defaults not yet in the list, in default order. Storing the final 0x000A leaves none in
    // these cases.
    Ids pending;
  };
  const Step bof{Step::kStore, 0x0809, 16};
  // An id already listed is handled by where it stands. 0x0083 read after 0x00A1, with no cells
  // yet, goes to the end and its default leaves the earlier place. Once IR_CELLS is listed, a late
  // 0x0200, 0x0012 or 0x0055 takes over its default's place, so DIMENSIONS stays ahead of the
  // cells. IR_SHEETRULES placed before WINDOW2 does not pull in 0x023E or 0x001D. The default
  // 0x001D ends up after a kept 0x0016 but before a kept 0x0867.
  const std::vector<Case> cases = {
      {"CALCMODE then WINDOW2",
       {bof, {Step::kStore, 0x000D}, {Step::kStore, 0x023E, 18}},
       Concat(kSheetHead, {0x8104, 0x0200, 0x8105, 0x8106, 0x023E}),
       {0x001D, 0x8108, 0x000A}},
      {"DIMENSIONS before COLINFO and cells",
       {bof,
        {Step::kStore, 0x0200, 14},
        {Step::kPlace, IR_COLINFO},
        {Step::kPlace, IR_CELLS},
        {Step::kStore, 0x000A, 0}},
       Concat(kSheetHead, {0x8104, 0x0200, 0x8105, 0x8106, 0x023E, 0x001D, 0x8108, 0x000A}),
       {}},
      {"HCENTER after SETUP",
       {bof, {Step::kStore, 0x00A1, 34}, {Step::kStore, 0x0083}},
       {0x0809, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002B, 0x002A, 0x0082, 0x0080,
        0x0225, 0x0081, 0x8101, 0x8102, 0x8103, 0x0084, 0x00A1, 0x0083},
       {0x0012, 0x0055, 0x8104, 0x0200, 0x8105, 0x8106, 0x023E, 0x001D, 0x8108, 0x000A}},
      {"IR_COLINFO placed twice",
       {bof, {Step::kPlace, IR_COLINFO}, {Step::kKeep, 0x0099}, {Step::kPlace, IR_COLINFO}},
       Concat(kSheetHead, {0x8104, 0x0099}),
       {0x0200, 0x8105, 0x8106, 0x023E, 0x001D, 0x8108, 0x000A}},
      {"a sheet as other programs write it",
       {bof,
        {Step::kKeep, 0x0099},
        {Step::kStore, 0x0200, 14},
        {Step::kPlace, IR_CELLS},
        {Step::kPlace, IR_SHEETOBJECTS},
        {Step::kStore, 0x023E, 18},
        {Step::kPlace, IR_SHEETRULES},
        {Step::kKeep, 0x01B6},
        {Step::kStore, 0x000A, 0}},
       Concat(Concat({0x0809, 0x0099}, Ids(kSheetHead.begin() + 1, kSheetHead.end())),
              {0x8104, 0x0200, 0x8105, 0x8106, 0x023E, 0x001D, 0x8108, 0x01B6, 0x000A}),
       {}},
      {"DIMENSIONS after the cells",
       {bof,
        {Step::kPlace, IR_CELLS},
        {Step::kStore, 0x0200, 14},
        {Step::kStore, 0x023E, 18},
        {Step::kStore, 0x000A, 0}},
       Concat(kSheetHead, {0x8104, 0x0200, 0x8105, 0x8106, 0x023E, 0x001D, 0x8108, 0x000A}),
       {}},
      {"the head after WINDOW2, then the cells",
       {bof,
        {Step::kStore, 0x000D},
        {Step::kStore, 0x0081},
        {Step::kStore, 0x023E, 10},
        {Step::kStore, 0x0012, 4},
        {Step::kKeep, 0x0016},
        {Step::kStore, 0x0055},
        {Step::kStore, 0x0200, 10},
        {Step::kPlace, IR_CELLS},
        {Step::kStore, 0x000A, 0}},
       Concat(kSheetHead, {0x8104, 0x0200, 0x8105, 0x8106, 0x023E, 0x0016, 0x001D, 0x8108, 0x000A}),
       {}},
      {"merged cells and the drawing before WINDOW2, its selections taken by the pane",
       {bof,
        {Step::kStore, 0x0200, 14},
        {Step::kPlace, IR_CELLS},
        {Step::kPlace, IR_SHEETRULES},
        {Step::kPlace, IR_SHEETOBJECTS},
        {Step::kStore, 0x023E, 18},
        {Step::kKeep, 0x0867},
        {Step::kStore, 0x000A, 0}},
       Concat(kSheetHead, {0x8104, 0x0200, 0x8105, 0x8106, 0x8108, 0x023E, 0x001D, 0x0867, 0x000A}),
       {}},
  };
  for (const Case& c : cases) {
    TRecordStorageSheet s;
    s.SetDefaults();
    for (const Step& st : c.steps) {
      // The filler 0x11 lets the slot check below tell a non-empty record that was read from the
      // default it replaced.
      const Bytes data(st.length, 0x11);
      switch (st.kind) {
        case Step::kKeep:
          // A kept record is added at the end without bringing in pending defaults here: 0x0099
          // right after BOF stays second, ahead of 0x000D.
          s.AddRec(st.id, data);
          break;
        case Step::kStore:
          s.StoreDefault(st.id, data);
          // The slot follows the record read, wherever it went.
          EXPECT_EQ(s.Slot(st.id)->Data, data) << c.name << " " << st.id;
          break;
        case Step::kPlace:
          s.PlaceInternal(st.id);
          break;
      }
    }
    // Both lists are compared, since a default could otherwise be lost or doubled without the
    // listed ids alone showing it.
    EXPECT_EQ(s.Ids(), c.ids) << c.name;
    EXPECT_EQ(s.PendingIds(), c.pending) << c.name;
  }
}

// A stored record keeps the length it was read with, even where the default is longer or shorter,
// while its id becomes that of the slot.
TEST(RecordStorageMerge, ReadRecordsKeepTheirLengthAndTheSlotFollowsThem) {
  struct Case {
    std::uint16_t id;
    Bytes data;
    std::uint16_t storedId;
  };
  const std::vector<Case> cases = {
      {0x0809, ParseHex("00 05 10 00 BB 0D CC 07"), 0x0809},  // BIFF5 BOF of 8 bytes
      {0x0209, ParseHex("00 00 10 00 00 00"), 0x0809},        // other BOF ids keep 0x0809
      {0x001D, Bytes(21, 0x02), 0x001D},                      // SELECTION with two ranges
  };
  for (const Case& c : cases) {
    TRecordStorageSheet s;
    s.SetDefaults();
    s.StoreDefault(c.id, c.data);
    // Storing into a fresh storage brings in only the defaults ahead of the record, so the record
    // itself is last. For 0x001D that means everything up to WINDOW2 comes before it.
    const TStorageRecord& last = s.GetRec(s.Count() - 1);
    EXPECT_EQ(last.Id, c.storedId);
    EXPECT_EQ(last.Data, c.data);
    // Compares addresses, not contents: the slot must point at the listed record itself, so that a
    // later setter changes what is written.
    EXPECT_EQ(s.Slot(c.storedId), &last);
    MemoryRawStream mem;
    TXLSStream st;
    st.OpenOn(mem, TExcelVersion::xvExcel97);
    s.WriteRec(s.Count() - 1, st);
    // Four header bytes plus the data as read, for example 12 for the 8-byte BOF.
    EXPECT_EQ(mem.Bytes().size(), 4 + c.data.size());
  }
}

// StoreDefault takes only ids of real default records and PlaceInternal only placeholders, each
// for its own kind of storage. So IR_CELLS fails in the first, 0x000D fails in the second, and
// 0x8101, a sheet placeholder, fails for the globals. The message shows the id as four upper-case
// hex digits.
TEST(RecordStorage, UnknownIdsRaiseWithTheIdInHex) {
  TRecordStorageSheet sheet;
  sheet.SetDefaults();
  TRecordStorageGlobals globals;
  globals.SetDefaults();
  const Bytes two(2, 0);
  EXPECT_EQ(MessageOf([&] { sheet.StoreDefault(0x0031, two); }),
            "[int] Unknown default record 0031");
  EXPECT_EQ(MessageOf([&] { globals.StoreDefault(0x000D, two); }),
            "[int] Unknown default record 000D");
  EXPECT_EQ(MessageOf([&] { sheet.StoreDefault(IR_CELLS, {}); }),
            "[int] Unknown default record 8105");
  EXPECT_EQ(MessageOf([&] { sheet.PlaceInternal(0x8107); }),
            "[int] Unknown int. default record 8107");
  EXPECT_EQ(MessageOf([&] { globals.PlaceInternal(0x8101); }),
            "[int] Unknown int. default record 8101");
  EXPECT_EQ(MessageOf([&] { sheet.PlaceInternal(0x000D); }),
            "[int] Unknown int. default record 000D");
  // A globals BOF of another version still goes to the BOF slot.
  globals.StoreDefault(0x0409, Bytes(6, 0));
  EXPECT_EQ(globals.GetRec(0).Id, 0x0809);
}

// Each case runs getters and setters on fresh storages and then compares the raw bytes of one
// record, so a setter and getter that agree on a wrong layout still fail. The accessors work while
// the defaults are pending; no flush is needed first.
TEST(RecordStorageAccessors, GetSetAndTheBytesWritten) {
  struct Case {
    const char* name;
    std::function<void(TRecordStorageGlobals&, TRecordStorageSheet&)> act;
    // Looks the record up after act has run, because act may call StoreDefault, after which the
    // slot stands for the record that was stored.
    std::function<const TStorageRecord*(TRecordStorageGlobals&, TRecordStorageSheet&)> rec;
    Bytes bytes;
  };
  using G = TRecordStorageGlobals;
  using S = TRecordStorageSheet;
  // Returns a lookup for one id in the globals. The id is captured by value because the lambda is
  // used long after this call has ended.
  auto gRec = [](std::uint16_t id) {
    return [id](G& g, S&) { return static_cast<const TStorageRecord*>(g.Slot(id)); };
  };
  auto sRec = [](std::uint16_t id) {
    return [id](G&, S& s) { return static_cast<const TStorageRecord*>(s.Slot(id)); };
  };
  const std::vector<Case> cases = {
      {"backup",
       [](G& g, S&) {
         g.SetBackup(true);
         EXPECT_TRUE(g.GetBackup());
       },
       gRec(0x0040),
       {1, 0}},
      {"bookbool",
       [](G& g, S&) {
         g.SetBookBool(true);
         EXPECT_TRUE(g.GetBookBool());
       },
       gRec(0x00DA),
       {1, 0}},
      {"hideobj",
       [](G& g, S&) {
         g.SetHideObj(2);
         EXPECT_EQ(g.GetHideObj(), 2);
       },
       gRec(0x008D),
       {2, 0}},
      {"precision off",
       [](G& g, S&) {
         // Turned off rather than on because the default is already 01 00; setting true would
         // leave the bytes as they were and prove nothing. Save-recalc is tested the same way.
         g.SetPrecision(false);
         EXPECT_FALSE(g.GetPrecision());
       },
       gRec(0x000E),
       {0, 0}},
      {"refreshall",
       [](G& g, S&) {
         g.SetRefreshAll(true);
         EXPECT_TRUE(g.GetRefreshAll());
       },
       gRec(0x01B7),
       {1, 0}},
      {"windowprotect",
       [](G& g, S&) {
         g.SetWindowProtect(true);
         EXPECT_TRUE(g.GetWindowProtect());
       },
       gRec(0x0019),
       {1, 0}},
      {"calcmode",
       [](G&, S& s) {
         s.SetCalcMode(0);
         EXPECT_EQ(s.GetCalcMode(), 0);
       },
       sRec(0x000D),
       {0, 0}},
      {"calccount",
       [](G&, S& s) {
         // 300 is 0x012C, written low byte first as 2C 01.
         s.SetCalcCount(300);
         EXPECT_EQ(s.GetCalcCount(), 300);
       },
       sRec(0x000C),
       {0x2C, 0x01}},
      {"refmode",
       [](G&, S& s) {
         s.SetRefMode(0);
         EXPECT_EQ(s.GetRefMode(), 0);
       },
       sRec(0x000F),
       {0, 0}},
      {"iteration",
       [](G&, S& s) {
         s.SetIteration(true);
         EXPECT_TRUE(s.GetIteration());
       },
       sRec(0x0011),
       {1, 0}},
      {"delta",
       [](G&, S& s) {
         s.SetDelta(0.5);
         EXPECT_EQ(s.GetDelta(), 0.5);
       },
       sRec(0x0010), ParseHex("00 00 00 00 00 00 E0 3F")},
      {"saverecalc",
       [](G&, S& s) {
         s.SetSaveRecalc(false);
         EXPECT_FALSE(s.GetSaveRecalc());
       },
       sRec(0x005F),
       {0, 0}},
      {"gridlines",
       [](G&, S& s) {
         s.SetPrintGridlines(true);
         EXPECT_TRUE(s.GetPrintGridlines());
       },
       sRec(0x002B),
       {1, 0}},
      {"headers",
       [](G&, S& s) {
         s.SetPrintHeaders(true);
         EXPECT_TRUE(s.GetPrintHeaders());
       },
       sRec(0x002A),
       {1, 0}},
      {"hcenter",
       [](G&, S& s) {
         s.SetHCenter(true);
         EXPECT_TRUE(s.GetHCenter());
       },
       sRec(0x0083),
       {1, 0}},
      {"vcenter",
       [](G&, S& s) {
         s.SetVCenter(true);
         EXPECT_TRUE(s.GetVCenter());
       },
       sRec(0x0084),
       {1, 0}},
      {"wsbool",
       [](G&, S& s) {
         s.SetWsBool(0x0401);
         EXPECT_EQ(s.GetWsBool(), 0x0401);
       },
       sRec(0x0081),
       {0x01, 0x04}},
      {"defcolwidth",
       [](G&, S& s) {
         s.SetDefColWidth(10);
         EXPECT_EQ(s.GetDefColWidth(), 10);
       },
       sRec(0x0055),
       {10, 0}},
      {"window2 options",
       [](G&, S& s) {
         // Changes one bit and keeps the others: the default 0x04B6 with 0x0200 added gives
         // 0x06B6, and the remaining 16 bytes stay untouched.
         s.SetWindow2Options(s.GetWindow2Options() | 0x0200);
         EXPECT_EQ(s.GetWindow2Options(), 0x06B6);
       },
       sRec(0x023E), ParseHex("B6 06 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00")},
      {"dimensions BIFF8", [](G&, S& s) { s.SetDimensions(2, 70000, 1, 15); }, sRec(0x0200),
       ParseHex("02 00 00 00 70 11 01 00 01 00 0F 00 00 00")},
      // A kept BIFF5 DIMENSIONS of 10 bytes keeps its form and length.
      {"dimensions BIFF5",
       [](G&, S& s) {
         // The record's length selects the layout. Rows take two bytes each in the 10-byte form,
         // so 70000 is limited to FF FF, while the 14-byte form holds it in four bytes as 70 11 01
         // 00. The last two bytes keep their EE filler.
         s.StoreDefault(0x0200, Bytes(10, 0xEE));
         s.SetDimensions(2, 70000, 1, 15);
       },
       sRec(0x0200), ParseHex("02 00 FF FF 01 00 0F 00 EE EE")},
      // Short hostile records: getters give the default, setters grow them.
      {"empty boolean",
       [](G&, S& s) {
         // With no data the getter answers false, and the setter grows the record to the two bytes
         // it needs.
         s.StoreDefault(0x0083, {});
         EXPECT_FALSE(s.GetHCenter());
         s.SetHCenter(true);
       },
       sRec(0x0083),
       {1, 0}},
      {"one-byte word",
       [](G&, S& s) {
         // One byte is too short for a word, so the getter gives the default 8 instead of 9.
         // Reading must not repair the record: it still holds the single byte afterwards.
         s.StoreDefault(0x0055, Bytes{9});
         EXPECT_EQ(s.GetDefColWidth(), 8);
       },
       sRec(0x0055),
       {9}},
      {"short delta",
       [](G&, S& s) {
         // Three bytes cannot hold a double, so the default 0.001 is returned; the setter then
         // grows the record to eight bytes.
         s.StoreDefault(0x0010, Bytes(3, 0));
         EXPECT_DOUBLE_EQ(s.GetDelta(), 0.001);
         s.SetDelta(0.5);
       },
       sRec(0x0010), ParseHex("00 00 00 00 00 00 E0 3F")},
      {"empty WINDOW2",
       [](G&, S& s) {
         // The options of an empty record read as 0 here, not as the default 0x04B6, so the result
         // is 0x0200. The record grows only to the two bytes written, not to 18.
         s.StoreDefault(0x023E, {});
         s.SetWindow2Options(s.GetWindow2Options() | 0x0200);
       },
       sRec(0x023E),
       {0x00, 0x02}},
      {"boolean holding 2",
       [](G&, S& s) {
         // A stored 2 reads as false, so the getter is not a plain test for non-zero, and reading
         // leaves the 2 in place.
         s.StoreDefault(0x0011, Bytes{2, 0});
         EXPECT_FALSE(s.GetIteration());
       },
       sRec(0x0011),
       {2, 0}},
  };
  for (const Case& c : cases) {
    // New storages for each case, so a record stored or changed by one case cannot affect the
    // next.
    TRecordStorageGlobals g;
    g.SetDefaults();
    TRecordStorageSheet s;
    s.SetDefaults();
    c.act(g, s);
    const TStorageRecord* rec = c.rec(g, s);
    ASSERT_NE(rec, nullptr) << c.name;
    EXPECT_EQ(rec->Data, c.bytes) << c.name;
  }
}

// The record stays 112 bytes: a length in the first byte, two more bytes, then 109 characters
// padded with spaces. A name of 120 characters is cut to the 109 that fit.
TEST(RecordStorageAccessors, UserNameIsCutTo109CharactersAndTrimmed) {
  TRecordStorageGlobals g;
  g.SetDefaults();
  EXPECT_EQ(g.GetUserName(), "");
  const std::string longName(120, 'x');
  g.SetUserName(longName);
  // This pointer is used again after the second SetUserName, so the setter has to change the
  // record in place and not replace it.
  const TStorageRecord* rec = g.Slot(0x005C);
  ASSERT_EQ(rec->Data.size(), 112u);
  EXPECT_EQ(rec->Data[0], 109);
  EXPECT_EQ(g.GetUserName(), std::string(109, 'x'));
  g.SetUserName("  Line A ");
  // The stored length counts the name as given, two spaces, six characters and one space, which
  // makes 9. Trimming happens when the name is read.
  EXPECT_EQ(rec->Data[0], 9);
  EXPECT_EQ(rec->Data[111], 0x20);
  EXPECT_EQ(g.GetUserName(), "Line A");
}

TEST(BaseRecordStorage, AddWriteSizeCopyAndClear) {
  TBaseRecordStorage a;
  a.AddRec(0x0013, Bytes{1, 2});
  a.AddRec(0x000A, Bytes{});
  // Two headers of four bytes plus two data bytes; the empty record still counts its header.
  EXPECT_EQ(a.DataSize(), 10u);
  EXPECT_EQ(a.GetRec(0).ListIndex, -1);
  MemoryRawStream mem;
  TXLSStream s;
  s.OpenOn(mem, TExcelVersion::xvExcel97);
  a.WriteAll(s);
  // Id and length are both written as 16-bit values, low byte first, followed by the data.
  EXPECT_EQ(mem.Bytes(), ParseHex("13 00 02 00 01 02 0A 00 00 00"));
  TBaseRecordStorage b;
  b.AddRec(0x0001, Bytes{7});
  a.CopyTo(b);
  // CopyTo appends: the record already in the target stays in front.
  EXPECT_EQ(b.Ids(), (Ids{0x0001, 0x0013, 0x000A}));
  a.GetRec(0).Data[0] = 9;
  EXPECT_EQ(b.GetRec(1).Data, (Bytes{1, 2}));  // copies, not shared
  b.Clear();
  EXPECT_EQ(b.Count(), 0u);
  // 70000 bytes cannot be expressed in the 16-bit length of a record header, so adding such a
  // record must throw.
  EXPECT_THROW(a.AddRec(0x0001, Bytes(70000, 0)), Exception);
}

TEST(RecordStorageMerge, FlushFreesRecordsAlreadyInTheList) {
  TRecordStorageGlobals g;
  g.SetDefaults();
  // 0x00E1 has no default in the globals list. The flush starts the list again from the defaults,
  // so this record is gone and the count is 25, not 26.
  g.AddRec(0x00E1, Bytes{0, 0});
  g.FlushDefaults();
  EXPECT_EQ(g.Count(), 25u);
  EXPECT_EQ(g.GetRec(0).Id, 0x0809);
  EXPECT_EQ(g.PendingIds(), Ids{});
  // Everything is placed now; placing again does nothing.
  g.PlaceInternal(IR_SST);
  EXPECT_EQ(g.Count(), 25u);
}

// What the reader does with a record, by id, as far as the storages see it.
enum class Treat { kKeep, kStore, kPlace, kConsume };

// The placeholder has a meaning only with kPlace; for the other treatments it stays 0.
struct Dispatch {
  Treat treat;
  std::uint16_t placeholder = 0;
};

// Needs a storage on which SetDefaults has run, because the choice between store and keep depends
// on which slots exist. Ids with a fixed treatment are settled first, by the cell set and the
// switch.
Dispatch SheetDispatch(std::uint16_t id, const TRecordStorageSheet& s) {
  static const std::set<std::uint16_t> cells = {0x0201, 0x00BE, 0x0203, 0x027E, 0x007E,
                                                0x00BD, 0x00FD, 0x0204, 0x00D6, 0x0205,
                                                0x0006, 0x0207, 0x04BC, 0x0221, 0x0208};
  if (cells.count(id)) return {Treat::kPlace, IR_CELLS};
  switch (id) {
    case 0x007D:
      return {Treat::kPlace, IR_COLINFO};
    // Several ids share one placeholder. The first to arrive places it, and placing it again for
    // the others changes nothing.
    case 0x001A:
    case 0x001B:
      return {Treat::kPlace, IR_PAGEBREAKS};
    case 0x0014:
    case 0x0015:
      return {Treat::kPlace, IR_HEADERFOOTER};
    case 0x0026:
    case 0x0027:
    case 0x0028:
    case 0x0029:
      return {Treat::kPlace, IR_MARGINS};
    case 0x00EC:
    case 0x001C:
      return {Treat::kPlace, IR_SHEETOBJECTS};
    case 0x005D:
    case 0x01B6:
    case 0x003C:
      return {Treat::kConsume};  // drawing objects
    case 0x00E5:
    case 0x01B0:
    case 0x01B2:
    case 0x01B8:
      return {Treat::kPlace, IR_SHEETRULES};
    // Consumed records leave nothing in the storage, so the walk below does not add them to the
    // expected file order either.
    case 0x01B1:
    case 0x01BE:
    case 0x0041:
    case 0x00D7:
    case 0x020B:
      return {Treat::kConsume};
    default:
      break;
  }
  if (id == 0x001D && s.Slot(0x001D) != nullptr) return {Treat::kStore};
  // An id with a default slot replaces that default, such as 0x000D; one without, such as 0x0099,
  // is kept as an extra record.
  return {s.Slot(id) != nullptr ? Treat::kStore : Treat::kKeep};
}

// Files written by other programs, walked as the reader walks them: the
// storage holds their kept and stored records in file order, every default
// they lack, and the cells after DIMENSIONS when the file has it so.
TEST(RecordStorageMerge, FilesFromOtherProgramsKeepTheirOrder) {
  for (const char* name : {"poi__12561-2.xls", "poi__60460.xls", "poi__47251.xls",
                           "sheetjs__pivot_table_named_range.xls"}) {
    TXLSStream st;
    ASSERT_EQ(st.OpenRead(std::string(KANBAN_TEST_DATA) + "/cfb/" + name), TExcelVersion::xvExcel97)
        << name;
    TRecordStorageSheet sheet;
    bool inSheet = false, done = false, paneSeen = false;
    // Ids of the kept and stored records only. Placed records are left out, since the storage
    // lists a single placeholder in their stead.
    Ids fileOrder;
    std::vector<std::uint8_t> buf(8224);
    TRecordHeader h;
    // A full header is four bytes, so a shorter read ends the loop; the check on done below then
    // reports a file whose sheet never finished.
    while (!done && st.ReadHeader(h) == 4) {
      st.ReadData(h, buf.data(), h.Length);
      const std::span<const std::uint8_t> body(buf.data(), h.Length);
      if (h.Id == 0x0809) {
        // Bytes 2 and 3 of a BOF hold the kind of substream, and 0x0010 is a worksheet, as in the
        // sheet's default BOF row. The length is checked first because buf may still hold bytes of
        // an earlier record.
        inSheet = h.Length >= 4 && buf[2] == 0x10;
        // Has to come before the dispatch and StoreDefault below, which both need the default
        // slots.
        if (inSheet) sheet.SetDefaults();
      }
      // Skips everything outside a worksheet, including the EOF that closes the globals, which
      // would otherwise set done too early.
      if (!inSheet) continue;
      Dispatch d = SheetDispatch(h.Id, sheet);
      // The selections after a pane belong to it.
      if (h.Id == 0x0041) paneSeen = true;
      // Overrides the dispatch result, which would have stored the selection in the default's
      // slot. The default 0x001D therefore stays and is brought in by a later record.
      if (h.Id == 0x001D && paneSeen) d = {Treat::kConsume};
      if ((h.Id & 0xFF) == 0x09) d = {Treat::kStore};
      switch (d.treat) {
        case Treat::kKeep:
          sheet.AddRec(h.Id, body);
          fileOrder.push_back(h.Id);
          break;
        case Treat::kStore:
          sheet.StoreDefault(h.Id, body);
          fileOrder.push_back(h.Id == 0x0809 ? 0x0809 : h.Id);
          break;
        case Treat::kPlace:
          sheet.PlaceInternal(d.placeholder);
          break;
        case Treat::kConsume:
          break;
      }
      if (h.Id == 0x000A) done = true;  // the first worksheet is enough
    }
    ASSERT_TRUE(done) << name;
    EXPECT_TRUE(sheet.PendingIds().empty()) << name;
    const Ids ids = sheet.Ids();
    // The file's records, in their order, are a subsequence of the storage.
    std::size_t at = 0;
    for (std::uint16_t id : ids) {
      // Steps forward only on a match, so defaults in between are passed over: file order 0809,
      // 0200 against 0809, 000D, 0200 ends with at equal to 2. If a record is out of order, at
      // stops at its index.
      if (at < fileOrder.size() && fileOrder[at] == id) ++at;
    }
    EXPECT_EQ(at, fileOrder.size()) << name << ": file order lost at record " << at;
    // Every default kind is present once.
    for (std::uint16_t id : Ids{0x0809, 0x0200, 0x023E, 0x000A, IR_CELLS, IR_SHEETRULES}) {
      EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 1) << name << " " << id;
    }
    // Gives the index of the first match, or the list's size when the id is absent; the counts
    // above report an absent id separately.
    const auto pos = [&ids](std::uint16_t id) {
      return std::find(ids.begin(), ids.end(), id) - ids.begin();
    };
    EXPECT_LT(pos(0x0200), pos(IR_CELLS)) << name;
    EXPECT_LT(pos(IR_CELLS), pos(0x023E)) << name;
    EXPECT_EQ(ids.back(), 0x000A) << name;
  }
}

}  // namespace
}  // namespace xls
