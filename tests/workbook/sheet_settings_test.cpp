/*
 * Checks how sheet settings, panes and new sheets map to the bytes of their BIFF records. The
 * settings tests share a fixture in which the settings object works directly on a record storage:
 * a test changes one side and examines the other, often after swapping in a short or older record.
 * The pane tests need no storage: they feed record bytes to a TPane and compare the records it
 * generates. The last tests go through a whole workbook, to see what a new sheet holds and what
 * Clear resets. Expected bytes are written in hex, with words low byte first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "biff/RecordStorage2.h"
#include "tests/support/Bytes.h"
#include "workbook/Exception.h"
#include "workbook/Panes2.h"
#include "workbook/PrintSettings2.h"
#include "workbook/SheetData2.h"
#include "workbook/SheetSettings2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::ParseHex;

using Bytes = std::vector<std::uint8_t>;
using SO = TSheetOption;
using WO = TWorkspaceOption;

// Holds a storage with the default records and a settings object bound to it. The defaults are
// stored after settings has been constructed, so the settings must look records up at each call
// rather than keep what they found at the start.
class SheetSettingsTest : public ::testing::Test {
 protected:
  SheetSettingsTest() { records.SetDefaults(); }
  // Returns a copy of a record's bytes, so take it again after each change. The record must exist,
  // as the slot is dereferenced unchecked.
  Bytes Data(std::uint16_t id) { return records.Slot(id)->Data; }
  // A record as an older file holds it, in place of the default.
  void Store(std::uint16_t id, const std::string& hex) { records.StoreDefault(id, ParseHex(hex)); }

  // Must stay declared before settings: members are constructed in this order, and settings takes
  // a reference to it.
  TRecordStorageSheet records;
  TSheetSettings settings{records};
};

// The default height of 255 is in twentieths of a point, or 12.75 points. Both zooms are 0 because
// the default WINDOW2 leaves those fields empty, which stands for the normal zoom.
TEST_F(SheetSettingsTest, NewSheetReportsTheDefaultRecords) {
  EXPECT_EQ(settings.GetDefaultRowHeight(), 255);
  EXPECT_EQ(settings.GetDefaultColWidth(), 8);
  EXPECT_EQ(settings.GetOptions(),
            TSheetOptions({SO::soGridlines, SO::soRowColHeadings, SO::soShowZeros}));
  EXPECT_EQ(settings.GetZoom(), 0);
  EXPECT_EQ(settings.GetZoomPreview(), 0);
  EXPECT_EQ(settings.GetWorkspaceOptions(),
            TWorkspaceOptions({WO::woShowAutoBreaks, WO::woRowSumsBelow, WO::woColSumsRight,
                               WO::woOutlineSymbols}));
}

// Bits 0x04A0 are set whatever the options are. Grid lines add 0x02, headings 0x04 and zeros 0x10,
// which makes 0x04B6; formulas 0x01 and frozen panes 0x08 make 0x04A9. Options that have no bit in
// this word, such as soProtected, are dropped and do not read back.
TEST_F(SheetSettingsTest, OptionsReplaceTheWholeWindow2FlagWord) {
  struct Case {
    TSheetOptions written;
    std::uint16_t word;
    TSheetOptions read;
  };
  const Case cases[] = {
      {{SO::soGridlines, SO::soRowColHeadings, SO::soShowZeros},
       0x04B6,
       {SO::soGridlines, SO::soRowColHeadings, SO::soShowZeros}},
      {{}, 0x04A0, {}},
      {{SO::soProtected}, 0x04A0, {}},
      {{SO::soR1C1Mode, SO::soIteration}, 0x04A0, {}},
      {{SO::soShowFormulas, SO::soFrozenPanes}, 0x04A9, {SO::soShowFormulas, SO::soFrozenPanes}},
  };
  for (const Case& c : cases) {
    // Frozen-no-split and the page-break view flags set beforehand, the
    // sheet selected or not: only the selection stays (a read book is
    // written with the selection it holds).
    for (const std::uint16_t selected : {0x0000, 0x0200}) {
      // 0x09FF sets the low nine flags and 0x0800. Stale bits must not survive SetOptions, so an
      // implementation that merely added flags would fail here.
      records.GetWindow2().SetWord(0, 0x09FF | selected);
      settings.SetOptions(c.written);
      EXPECT_EQ(records.GetWindow2().Word(0), c.word | selected);
      EXPECT_EQ(settings.GetOptions(), c.read);
    }
  }
  // What the last case leaves: 0x04A9 with the selection flag 0x0200 is 0x06A9, stored as A9 06.
  // The bytes after the option word are untouched.
  EXPECT_EQ(Data(0x023E), ParseHex("A9 06 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00"));
}

TEST_F(SheetSettingsTest, ZoomsAreTheWindow2ZoomFields) {
  settings.SetZoom(85);
  settings.SetZoomPreview(60);
  EXPECT_EQ(settings.GetZoom(), 85);
  EXPECT_EQ(settings.GetZoomPreview(), 60);
  // The preview zoom is the word at offset 10 (0x3C is 60) and the normal zoom the word at offset
  // 12 (0x55 is 85).
  EXPECT_EQ(Data(0x023E), ParseHex("B6 04 00 00 00 00 40 00 00 00 3C 00 55 00 00 00 00 00"));

  // A template's WINDOW2 with zoom 85 reports it.
  Store(0x023E, "B6 06 00 00 00 00 40 00 00 00 00 00 55 00 00 00 00 00");
  EXPECT_EQ(settings.GetZoom(), 85);
  EXPECT_EQ(settings.GetZoomPreview(), 0);
}

// SCL holds a fraction, numerator then denominator. SetZoom must rewrite it along with WINDOW2, or
// the two records would disagree about the magnification.
TEST_F(SheetSettingsTest, ZoomKeepsTheFilesSclInStep) {
  // Other programs keep the shown magnification in an SCL after WINDOW2;
  // readers go by it.
  TStorageRecord& scl = records.AddRec(0x00A0, ParseHex("93 01 64 00"));  // 403 %
  // Only half a fraction, which has to pass through unchanged. Both references are used after this
  // second AddRec, so the storage has to keep its records in place as it grows.
  TStorageRecord& cut = records.AddRec(0x00A0, ParseHex("93 01"));
  struct Case {
    std::uint16_t zoom;
    std::string scl;
  };
  // 150 becomes 150/100. Zoom 0 means the default, so it is stored as 100/100 and not as a
  // fraction of zero.
  for (const Case& c : {Case{150, "96 00 64 00"}, Case{0, "64 00 64 00"}}) {
    settings.SetZoom(c.zoom);
    EXPECT_EQ(settings.GetZoom(), c.zoom);
    EXPECT_EQ(scl.Data, ParseHex(c.scl)) << c.zoom;
  }
  // The preview zoom belongs to another view and leaves SCL alone.
  settings.SetZoomPreview(60);
  EXPECT_EQ(scl.Data, ParseHex("64 00 64 00"));
  EXPECT_EQ(cut.Data, ParseHex("93 01"));
}

// The older record has 10 bytes and the zoom fields start at offset 10. Reads give 0 and writes
// are ignored without an error, because lengthening the record would change its form.
TEST_F(SheetSettingsTest, ShortWindow2HasNoZoomAndKeepsItsLength) {
  Store(0x023E, "B6 06 00 00 00 00 40 00 00 00");  // BIFF5 form
  EXPECT_EQ(settings.GetZoom(), 0);
  EXPECT_EQ(settings.GetZoomPreview(), 0);
  settings.SetZoom(85);
  settings.SetZoomPreview(60);
  EXPECT_EQ(Data(0x023E), ParseHex("B6 06 00 00 00 00 40 00 00 00"));
  EXPECT_EQ(settings.GetOptions(),
            TSheetOptions({SO::soGridlines, SO::soRowColHeadings, SO::soShowZeros}));
  settings.SetOptions({SO::soGridlines});
  EXPECT_EQ(Data(0x023E), ParseHex("A2 06 00 00 00 00 40 00 00 00"));

  // A single byte cannot hold the word, so reading gives no options and writing changes nothing.
  Store(0x023E, "B6");  // garbage: not even an option word
  EXPECT_EQ(settings.GetOptions(), TSheetOptions());
  settings.SetOptions({SO::soGridlines});
  EXPECT_EQ(Data(0x023E), ParseHex("B6"));
}

TEST_F(SheetSettingsTest, WorkspaceOptionsReplaceTheWholeWsBoolWord) {
  // Sets bits that the options written next do not name; none of them may be left in the result.
  records.SetWsBool(0x0010 | 0x0800 | 0x8000);
  settings.SetWorkspaceOptions(
      {WO::woShowAutoBreaks, WO::woRowSumsBelow, WO::woColSumsRight, WO::woOutlineSymbols});
  // 0x04C1 is automatic breaks 0x0001, row sums below 0x0040, column sums right 0x0080 and outline
  // symbols 0x0400.
  EXPECT_EQ(Data(0x0081), ParseHex("C1 04"));

  settings.SetWorkspaceOptions({WO::woApplyStyles, WO::woFitToPage});
  // 0x0120 is apply styles 0x0020 with fit to page 0x0100. The four options set before are gone,
  // as the set replaces the word.
  EXPECT_EQ(Data(0x0081), ParseHex("20 01"));
  EXPECT_EQ(settings.GetWorkspaceOptions(),
            TWorkspaceOptions({WO::woApplyStyles, WO::woFitToPage}));

  // With all 16 bits on, just the six that have an option are reported; the others are ignored on
  // reading.
  Store(0x0081, "FF FF");
  EXPECT_EQ(settings.GetWorkspaceOptions(),
            TWorkspaceOptions({WO::woShowAutoBreaks, WO::woApplyStyles, WO::woRowSumsBelow,
                               WO::woColSumsRight, WO::woFitToPage, WO::woOutlineSymbols}));
}

// The record is a flag word followed by the height, so 300 (0x012C) is stored as 2C 01 at offset 2
// and the flags stay as they were.
TEST_F(SheetSettingsTest, DefaultRowHeightIsTheSecondWord) {
  settings.SetDefaultRowHeight(300);
  EXPECT_EQ(Data(0x0225), ParseHex("00 00 2C 01"));
  Store(0x0225, "01 00 40 01");  // flags 1: heights differ from the default
  EXPECT_EQ(settings.GetDefaultRowHeight(), 320);
  Store(0x0225, "40 01");  // too short to hold the height
  // The two bytes left are the flag word, so they must not be taken for a height of 320.
  EXPECT_EQ(settings.GetDefaultRowHeight(), 0);
  settings.SetDefaultRowHeight(300);
  EXPECT_EQ(Data(0x0225), ParseHex("40 01"));
}

TEST_F(SheetSettingsTest, DefaultColWidthIsDefColWidth) {
  settings.SetDefaultColWidth(12);
  EXPECT_EQ(Data(0x0055), ParseHex("0C 00"));
  EXPECT_EQ(settings.GetDefaultColWidth(), 12);
  // An empty record behaves like the other short ones: it reads as 0, and a write leaves it empty.
  Store(0x0055, "");
  EXPECT_EQ(settings.GetDefaultColWidth(), 0);
  settings.SetDefaultColWidth(12);
  EXPECT_EQ(Data(0x0055), Bytes{});
}

// A missing record differs from a short one: reading still gives zero or an empty set, but writing
// throws, where a short record ignores the write.
TEST_F(SheetSettingsTest, StorageWithoutTheRecordsReadsZeroAndRefusesWrites) {
  records.Clear();
  EXPECT_EQ(settings.GetDefaultRowHeight(), 0);
  EXPECT_EQ(settings.GetZoom(), 0);
  EXPECT_EQ(settings.GetOptions(), TSheetOptions());
  EXPECT_EQ(settings.GetWorkspaceOptions(), TWorkspaceOptions());
  EXPECT_THROW(settings.SetZoom(85), Exception);
  EXPECT_THROW(settings.SetDefaultRowHeight(300), Exception);
  try {
    settings.SetWorkspaceOptions({});
    ADD_FAILURE() << "accepted";
  } catch (const Exception& e) {
    // The id is printed as four hex digits, here that of WSBOOL.
    EXPECT_STREQ(e.what(), "[int] Unknown default record 0081");
  }
}

// The difference matters to callers that reuse a pane: construction leaves pane 0 active, Clear
// leaves 3, the top left pane.
TEST(Pane, NewAndClearedPanesDifferOnlyInTheActivePane) {
  TPane pane;
  EXPECT_EQ(pane.PaneType, TPaneType::ptNone);
  EXPECT_EQ(pane.GetActivePane(), 0);
  // The sum stands for four checks. The values set below are all positive, so one field left over
  // after Clear could not be hidden by another.
  EXPECT_EQ(pane.SplitColX + pane.SplitRowY + pane.LeftCol + pane.TopRow, 0);
  EXPECT_EQ(pane.Selections().Count(), 0u);

  pane.PaneType = TPaneType::ptFrozen;
  pane.SplitColX = 2;
  pane.SplitRowY = 3;
  pane.LeftCol = 4;
  pane.TopRow = 5;
  pane.SetActivePane(1);
  pane.Selections().AddRec(0x001D, ParseHex("03 00 00 00 00 00 00 01 00 00 00 00 00 00 00"));
  pane.Clear();
  EXPECT_EQ(pane.PaneType, TPaneType::ptNone);
  EXPECT_EQ(pane.GetActivePane(), 3);
  EXPECT_EQ(pane.SplitColX + pane.SplitRowY + pane.LeftCol + pane.TopRow, 0);
  EXPECT_EQ(pane.Selections().Count(), 0u);
}

// 0 to 3 are the four pane numbers of the file format. A refused value must leave the last good
// one, 3 from the first loop, in place.
TEST(Pane, ActivePaneAboveThreeIsOutOfRange) {
  TPane pane;
  for (std::uint8_t v : {0, 1, 2, 3}) {
    pane.SetActivePane(v);
    EXPECT_EQ(pane.GetActivePane(), v);
  }
  for (std::uint8_t v : {4, 255}) {
    try {
      pane.SetActivePane(v);
      ADD_FAILURE() << "accepted " << int{v};
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Value out of range");
    }
    EXPECT_EQ(pane.GetActivePane(), 3);
  }
}

// The words are split column, split row, top row and left column, then a byte for the active pane;
// note that the row comes before the column in the second pair. Reading turns ptNone into ptSplit,
// but a pane already marked frozen stays frozen.
TEST(Pane, ReadPaneTakesTheFieldsOfTheRecord) {
  TPane pane;
  pane.ReadPane(ParseHex("03 00 05 00 07 00 04 00 01 00"));
  EXPECT_EQ(pane.SplitColX, 3);
  EXPECT_EQ(pane.SplitRowY, 5);
  EXPECT_EQ(pane.TopRow, 7);
  EXPECT_EQ(pane.LeftCol, 4);
  EXPECT_EQ(pane.GetActivePane(), 1);
  EXPECT_EQ(pane.PaneType, TPaneType::ptSplit);

  TPane frozen;
  frozen.PaneType = TPaneType::ptFrozen;
  // The active pane is a single byte at offset 8, so 9 bytes are enough and the tenth is not
  // required.
  frozen.ReadPane(ParseHex("00 00 01 00 01 00 00 00 02"));  // 9 bytes: no padding
  EXPECT_EQ(frozen.PaneType, TPaneType::ptFrozen);
  EXPECT_EQ(frozen.GetActivePane(), 2);
}

// The record must be parsed and checked in full before a field is assigned. In the first case the
// four positions are fine and just the active pane, 4, is bad, yet none of them may be kept.
TEST(Pane, BadPaneRecordChangesNothing) {
  const struct {
    const char* data;
    const char* message;
  } cases[] = {
      {"03 00 05 00 07 00 04 00 04 00", "Value out of range"},
      {"03 00 05 00 07 00 04 00", "Unexpected end of data: 1 bytes wanted at offset 8 of 8"},
      {"", "Unexpected end of data: 2 bytes wanted at offset 0 of 0"},
  };
  for (const auto& c : cases) {
    TPane pane;
    try {
      pane.ReadPane(ParseHex(c.data));
      ADD_FAILURE() << "accepted " << c.data;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(pane.PaneType, TPaneType::ptNone);
    EXPECT_EQ(pane.SplitColX + pane.SplitRowY + pane.LeftCol + pane.TopRow, 0);
  }
}

// Two reasons for no records: the type is ptNone although a split column is set, or the type is
// ptSplit but neither position is above zero. A negative position counts as no split.
TEST(Pane, NoRecordsWithoutPanesOrSplitPosition) {
  TPane pane;
  pane.SplitColX = 2;
  EXPECT_FALSE(pane.Records().has_value());  // ptNone
  pane.PaneType = TPaneType::ptSplit;
  pane.SplitColX = 0;
  pane.SplitRowY = -1;
  EXPECT_FALSE(pane.Records().has_value());
}

// A split by columns gives panes 3 and 1, by rows 3 and 2, and by both 3, 2, 1, 0. Each SELECTION
// holds the pane, the active row and column, a reference index, the count 1 and one cell range.
// For 1 column and 2 rows, pane 0 gets row 2, column 1, the first cell past the frozen part.
TEST(Pane, RecordsGenerateOneSelectionPerPane) {
  struct Case {
    std::int32_t x, y, top, left;
    const char* pane;
    std::vector<const char*> selections;
  };
  const Case cases[] = {
      {2,
       0,
       0,
       2,
       "02 00 00 00 00 00 02 00 01 00",
       {"03 00 00 00 00 00 00 01 00 00 00 00 00 00 00",
        "01 00 00 02 00 00 00 01 00 00 00 00 00 02 02"}},
      {0,
       3,
       3,
       0,
       "00 00 03 00 03 00 00 00 02 00",
       {"03 00 00 00 00 00 00 01 00 00 00 00 00 00 00",
        "02 03 00 00 00 00 00 01 00 03 00 03 00 00 00"}},
      {1,
       2,
       2,
       1,
       "01 00 02 00 02 00 01 00 00 00",
       {"03 00 00 00 00 00 00 01 00 00 00 00 00 00 00",
        "02 02 00 00 00 00 00 01 00 02 00 02 00 00 00",
        "01 00 00 01 00 00 00 01 00 00 00 00 00 01 01",
        "00 02 00 01 00 00 00 01 00 02 00 02 00 01 01"}},
  };
  for (const Case& c : cases) {
    TPane pane;
    pane.PaneType = TPaneType::ptFrozen;
    pane.SplitColX = c.x;
    pane.SplitRowY = c.y;
    pane.TopRow = c.top;
    pane.LeftCol = c.left;
    pane.SetActivePane(3);  // as read; not what is written
    // A kept selection list of the wrong size is not used.
    pane.Selections().AddRec(0x001D, ParseHex("03 09 00 09 00 00 00 01 00 09 00 09 00 09 09"));
    // The active pane written follows from the split: 1 for columns, 2 for rows, 0 for both. The 3
    // set above must therefore not appear in the record.
    const auto records = pane.Records();
    ASSERT_TRUE(records.has_value());
    EXPECT_EQ(records->Pane, ParseHex(c.pane));
    // Stops the test on a wrong count, as the loop below indexes both lists.
    ASSERT_EQ(records->Selections.size(), c.selections.size());
    for (std::size_t i = 0; i < c.selections.size(); ++i) {
      EXPECT_EQ(records->Selections[i], ParseHex(c.selections[i])) << c.pane << " #" << i;
    }
  }
}

// The split is by rows alone, so there are two panes and the two kept selections match. They go
// out byte for byte, including the active cell at row 7, column 3, which generated ones would have
// put at row 4, column 0.
TEST(Pane, KeptSelectionsAreWrittenWhenOnePerPane) {
  TPane pane;
  pane.ReadPane(ParseHex("00 00 04 00 04 00 00 00 02 00"));
  const Bytes a = ParseHex("03 00 00 00 00 00 00 01 00 00 00 00 00 00 00");
  const Bytes b = ParseHex("02 07 00 03 00 00 00 01 00 07 00 07 00 03 03");
  pane.Selections().AddRec(0x001D, a);
  pane.Selections().AddRec(0x001D, b);
  const auto records = pane.Records();
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(records->Selections, (std::vector<Bytes>{a, b}));
}

// 70000 exceeds a 16-bit field and becomes 65535 instead of wrapping to 4464. The left column 300
// fits its words as 2C 01, but the columns of a selection range are single bytes, so there it is
// held at 255.
TEST(Pane, FieldsBeyondTheRecordRangesAreClamped) {
  TPane pane;
  pane.PaneType = TPaneType::ptSplit;
  pane.SplitColX = 70000;
  pane.LeftCol = 300;
  const auto records = pane.Records();
  ASSERT_TRUE(records.has_value());
  EXPECT_EQ(records->Pane, ParseHex("FF FF 00 00 00 00 2C 01 01 00"));
  EXPECT_EQ(records->Selections[1], ParseHex("01 00 00 2C 01 00 00 01 00 00 00 00 00 FF FF"));
}

// A sheet made by the workbook starts with A4 paper, whether it is the first one or added later; a
// cleared sheet does not, as the next test shows.
TEST(NewSheet, HoldsDefaultSettingsPaneAndA4PrintSettings) {
  TXLSWorkbook book;
  TSheet& sheet = book.Sheets()[0];
  EXPECT_EQ(sheet.Settings().GetDefaultRowHeight(), 255);
  EXPECT_EQ(sheet.Settings().GetOptions(),
            TSheetOptions({SO::soGridlines, SO::soRowColHeadings, SO::soShowZeros}));
  EXPECT_EQ(sheet.Pane().GetActivePane(), 0);
  EXPECT_EQ(sheet.Pane().PaneType, TPaneType::ptNone);
  TPrintSettings& print = sheet.PrintSettings();
  EXPECT_EQ(print.GetPaperSize(), TPaperSize::psA4);
  EXPECT_EQ(print.GetOptions(), TPrintSetupOptions({TPrintSetupOption::psoPortrait}));
  // SETUP begins with paper 9 (A4), scale 100 and start page 1; the option word 2 is portrait.
  // Each run ending in E0 3F is the double 0.5, for the header and footer margins in inches.
  EXPECT_EQ(sheet.Records().Slot(0x00A1)->Data,
            ParseHex("09 00 64 00 01 00 01 00 01 00 02 00 00 00 00 00 "
                     "00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 E0 3F 00 00"));
  EXPECT_EQ(book.Sheets().Add().PrintSettings().GetPaperSize(), TPaperSize::psA4);
}

// Each part is moved off its default first, so the checks after Clear cannot pass by chance.
TEST(NewSheet, ClearResetsPaneAndPrintSettingsButNotToA4) {
  TXLSWorkbook book;
  TSheet& sheet = book.Sheets()[0];
  sheet.Settings().SetZoom(85);
  sheet.Pane().ReadPane(ParseHex("02 00 00 00 00 00 02 00 01 00"));
  sheet.PrintSettings().SetOptions({TPrintSetupOption::psoGridlines});
  sheet.PrintSettings().MarginLeft = 1.0;
  sheet.PrintSettings().HorizPagebreaks().Add();
  sheet.Clear();
  EXPECT_EQ(sheet.Settings().GetZoom(), 0);
  EXPECT_EQ(sheet.Pane().PaneType, TPaneType::ptNone);
  // The pane takes its cleared state, with 3 active, and not the 0 of a new sheet.
  EXPECT_EQ(sheet.Pane().GetActivePane(), 3);
  EXPECT_EQ(sheet.PrintSettings().GetOptions(),
            TPrintSetupOptions({TPrintSetupOption::psoPortrait}));
  EXPECT_EQ(sheet.PrintSettings().MarginLeft, -1.0);
  EXPECT_TRUE(sheet.PrintSettings().HorizPagebreaks().Empty());
  // Clear resets the paper size to psNone. Code that clears a sheet and wants A4 has to set it
  // again.
  EXPECT_EQ(sheet.PrintSettings().GetPaperSize(), TPaperSize::psNone);
}

}  // namespace
}  // namespace xls
