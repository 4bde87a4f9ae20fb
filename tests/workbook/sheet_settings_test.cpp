#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "biff/RecordStorage2.h"
#include "workbook/Exception.h"
#include "workbook/Panes2.h"
#include "workbook/SheetSettings2.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;
using SO = TSheetOption;
using WO = TWorkspaceOption;

Bytes Hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) out.push_back(static_cast<std::uint8_t>(std::stoul(tok, nullptr, 16)));
  return out;
}

class SheetSettingsTest : public ::testing::Test {
 protected:
  SheetSettingsTest() { records.SetDefaults(); }
  Bytes Data(std::uint16_t id) { return records.Slot(id)->Data; }
  // A record as an older file holds it, in place of the default.
  void Store(std::uint16_t id, const std::string& hex) { records.StoreDefault(id, Hex(hex)); }

  TRecordStorageSheet records;
  TSheetSettings settings{records};
};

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
  EXPECT_TRUE(settings.RecalcFormulas);
}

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
    // Selected, frozen-no-split and the page-break view flags set beforehand.
    records.GetWindow2().SetWord(0, 0x0BFF);
    settings.SetOptions(c.written);
    EXPECT_EQ(records.GetWindow2().Word(0), c.word);
    EXPECT_EQ(settings.GetOptions(), c.read);
  }
  EXPECT_EQ(Data(0x023E), Hex("A9 04 00 00 00 00 40 00 00 00 00 00 00 00 00 00 00 00"));
}

TEST_F(SheetSettingsTest, ZoomsAreTheWindow2ZoomFields) {
  settings.SetZoom(85);
  settings.SetZoomPreview(60);
  EXPECT_EQ(settings.GetZoom(), 85);
  EXPECT_EQ(settings.GetZoomPreview(), 60);
  EXPECT_EQ(Data(0x023E), Hex("B6 04 00 00 00 00 40 00 00 00 3C 00 55 00 00 00 00 00"));

  // A template's WINDOW2 with zoom 85 reports it.
  Store(0x023E, "B6 06 00 00 00 00 40 00 00 00 00 00 55 00 00 00 00 00");
  EXPECT_EQ(settings.GetZoom(), 85);
  EXPECT_EQ(settings.GetZoomPreview(), 0);
}

TEST_F(SheetSettingsTest, ShortWindow2HasNoZoomAndKeepsItsLength) {
  Store(0x023E, "B6 06 00 00 00 00 40 00 00 00");  // BIFF5 form
  EXPECT_EQ(settings.GetZoom(), 0);
  EXPECT_EQ(settings.GetZoomPreview(), 0);
  settings.SetZoom(85);
  settings.SetZoomPreview(60);
  EXPECT_EQ(Data(0x023E), Hex("B6 06 00 00 00 00 40 00 00 00"));
  EXPECT_EQ(settings.GetOptions(),
            TSheetOptions({SO::soGridlines, SO::soRowColHeadings, SO::soShowZeros}));
  settings.SetOptions({SO::soGridlines});
  EXPECT_EQ(Data(0x023E), Hex("A2 04 00 00 00 00 40 00 00 00"));

  Store(0x023E, "B6");  // garbage: not even an option word
  EXPECT_EQ(settings.GetOptions(), TSheetOptions());
  settings.SetOptions({SO::soGridlines});
  EXPECT_EQ(Data(0x023E), Hex("B6"));
}

TEST_F(SheetSettingsTest, WorkspaceOptionsReplaceTheWholeWsBoolWord) {
  records.SetWsBool(0x0010 | 0x0800 | 0x8000);
  settings.SetWorkspaceOptions(
      {WO::woShowAutoBreaks, WO::woRowSumsBelow, WO::woColSumsRight, WO::woOutlineSymbols});
  EXPECT_EQ(Data(0x0081), Hex("C1 04"));

  settings.SetWorkspaceOptions({WO::woApplyStyles, WO::woFitToPage});
  EXPECT_EQ(Data(0x0081), Hex("20 01"));
  EXPECT_EQ(settings.GetWorkspaceOptions(),
            TWorkspaceOptions({WO::woApplyStyles, WO::woFitToPage}));

  Store(0x0081, "FF FF");
  EXPECT_EQ(settings.GetWorkspaceOptions(),
            TWorkspaceOptions({WO::woShowAutoBreaks, WO::woApplyStyles, WO::woRowSumsBelow,
                               WO::woColSumsRight, WO::woFitToPage, WO::woOutlineSymbols}));
}

TEST_F(SheetSettingsTest, DefaultRowHeightIsTheSecondWord) {
  settings.SetDefaultRowHeight(300);
  EXPECT_EQ(Data(0x0225), Hex("00 00 2C 01"));
  Store(0x0225, "01 00 40 01");  // flags 1: heights differ from the default
  EXPECT_EQ(settings.GetDefaultRowHeight(), 320);
  Store(0x0225, "40 01");  // too short to hold the height
  EXPECT_EQ(settings.GetDefaultRowHeight(), 0);
  settings.SetDefaultRowHeight(300);
  EXPECT_EQ(Data(0x0225), Hex("40 01"));
}

TEST_F(SheetSettingsTest, DefaultColWidthIsDefColWidth) {
  settings.SetDefaultColWidth(12);
  EXPECT_EQ(Data(0x0055), Hex("0C 00"));
  EXPECT_EQ(settings.GetDefaultColWidth(), 12);
  Store(0x0055, "");
  EXPECT_EQ(settings.GetDefaultColWidth(), 0);
}

TEST_F(SheetSettingsTest, StorageWithoutTheRecordsReadsZeroAndRefusesWrites) {
  records.Clear();
  EXPECT_EQ(settings.GetDefaultRowHeight(), 0);
  EXPECT_EQ(settings.GetZoom(), 0);
  EXPECT_EQ(settings.GetOptions(), TSheetOptions());
  EXPECT_EQ(settings.GetWorkspaceOptions(), TWorkspaceOptions());
  EXPECT_THROW(settings.SetZoom(85), Exception);
  EXPECT_THROW(settings.SetDefaultRowHeight(300), Exception);
}

TEST(Pane, NewAndClearedPanesDifferOnlyInTheActivePane) {
  TPane pane;
  EXPECT_EQ(pane.PaneType, TPaneType::ptNone);
  EXPECT_EQ(pane.GetActivePane(), 0);
  EXPECT_EQ(pane.SplitColX + pane.SplitRowY + pane.LeftCol + pane.TopRow, 0);
  EXPECT_EQ(pane.Selections().Count(), 0u);

  pane.PaneType = TPaneType::ptFrozen;
  pane.SplitColX = 2;
  pane.SplitRowY = 3;
  pane.LeftCol = 4;
  pane.TopRow = 5;
  pane.SetActivePane(1);
  pane.Selections().AddRec(0x001D, Hex("03 00 00 00 00 00 00 01 00 00 00 00 00 00 00"));
  pane.Clear();
  EXPECT_EQ(pane.PaneType, TPaneType::ptNone);
  EXPECT_EQ(pane.GetActivePane(), 3);
  EXPECT_EQ(pane.SplitColX + pane.SplitRowY + pane.LeftCol + pane.TopRow, 0);
  EXPECT_EQ(pane.Selections().Count(), 0u);
}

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

}  // namespace
}  // namespace xls
