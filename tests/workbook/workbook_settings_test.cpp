/*
 * Checks that workbook settings are thin views over the bytes of BIFF global records. The fixture
 * fills the records with defaults; a test then sets a value through the settings object and
 * compares the raw record bytes, or changes the bytes and reads the value back. Style bodies are
 * checked apart, as a plain ordered list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "biff/RecordStorage2.h"
#include "workbook/Exception.h"
#include "workbook/WorkbookSettings2.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;
using WO = TWorkbookOption;

struct Globals : ::testing::Test {
  TRecordStorageGlobals globals;
  Globals() { globals.SetDefaults(); }
  Bytes Data(std::uint16_t id) { return globals.Slot(id)->Data; }
};

TEST_F(Globals, WorkbookOptionsAreTheWindow1FlagWord) {
  TWorkbookData window(globals);
  struct Case {
    TWorkbookOptions options;
    std::uint16_t flags;
  };
  for (Case c :
       {Case{{WO::woHScroll, WO::woVScroll, WO::woTabs}, 0x0038},
        Case{{WO::woHidden, WO::woIconized}, 0x0003}, Case{{}, 0x0000},
        Case{{WO::woHidden, WO::woIconized, WO::woHScroll, WO::woVScroll, WO::woTabs}, 0x003B}}) {
    window.SetOptions(c.options);
    EXPECT_EQ(globals.GetWindow1().Word(8), c.flags);
    EXPECT_EQ(window.GetOptions(), c.options);
  }
  // Reading reports the known flags; writing replaces the whole word.
  globals.GetWindow1().SetWord(8, 0x00C3);
  // In 0x00C3 the low two bits are hidden and iconized, while 0x00C0 matches no option and goes
  // unreported. The next write drops those bits, leaving 0x0020.
  EXPECT_EQ(window.GetOptions(), (TWorkbookOptions{WO::woHidden, WO::woIconized}));
  window.SetOptions({WO::woTabs});
  EXPECT_EQ(globals.GetWindow1().Word(8), 0x0020);
}

TEST_F(Globals, WindowFieldsHaveTheirOffsets) {
  TWorkbookData window(globals);
  window.SetLeft(0x0102);
  window.SetTop(0x0304);
  window.SetWidth(0x0506);
  window.SetHeight(0x0708);
  window.SetSelectedTab(2);
  const Bytes window1 = Data(0x003D);
  Bytes head(window1.begin(), window1.begin() + 12);
  // Words are little-endian, so 0x0102 is stored as 2, 1. Bytes 8 and 9 hold the default flags
  // 0x0038, which this test leaves alone, and the tab follows at offset 10.
  EXPECT_EQ(head, (Bytes{2, 1, 4, 3, 6, 5, 8, 7, 0x38, 0, 2, 0}));
  EXPECT_EQ(window.GetLeft(), 0x0102);
  EXPECT_EQ(window.GetTop(), 0x0304);
  EXPECT_EQ(window.GetWidth(), 0x0506);
  EXPECT_EQ(window.GetHeight(), 0x0708);
  EXPECT_EQ(window.GetSelectedTab(), 2);
  // A short WINDOW1 from a file reads 0 and grows when written.
  globals.GetWindow1().Data = {1, 0};
  // Two bytes end well before offset 10, so the read gives 0. Writing that word stretches the
  // record to 10 + 2 = 12 bytes.
  EXPECT_EQ(window.GetSelectedTab(), 0);
  window.SetSelectedTab(1);
  EXPECT_EQ(globals.GetWindow1().Data.size(), 12u);
}

TEST_F(Globals, RecordBackedOptionsWriteAtOnce) {
  TOptionsDialog options(globals);
  EXPECT_EQ(options.CalcMode, TCalcMode::cmAutomatic);
  options.SetShowObjects(TShowObjects::soHideAll);
  EXPECT_EQ(Data(0x008D), (Bytes{2, 0}));
  EXPECT_EQ(options.GetShowObjects(), TShowObjects::soHideAll);
  // The high bit of 0x81 must not reach the record; 1 is stored.
  options.SetShowObjects(static_cast<TShowObjects>(0x81));
  EXPECT_EQ(Data(0x008D), (Bytes{1, 0}));

  options.SetPrecisionAsDisplayed(true);
  EXPECT_EQ(Data(0x000E), (Bytes{1, 0}));
  // A stored 2 reads as false, so the getter is not a plain nonzero test.
  globals.Slot(0x000E)->Data = {2, 0};
  EXPECT_FALSE(options.GetPrecisionAsDisplayed());
  options.SetPrecisionAsDisplayed(false);
  EXPECT_EQ(Data(0x000E), (Bytes{0, 0}));

  options.SetSaveExtLinkVal(true);
  EXPECT_EQ(Data(0x00DA), (Bytes{1, 0}));
  EXPECT_TRUE(options.GetSaveExtLinkVal());
  options.SetSaveExtLinkVal(false);
  EXPECT_FALSE(options.GetSaveExtLinkVal());
}

TEST(Styles, OwnTheirBodiesInOrder) {
  TStyles styles;
  styles.Add(Bytes{0x10, 0x80, 0x00, 0xFF});
  styles.Add(Bytes{0x11, 0x80, 0x03, 0xFF});
  ASSERT_EQ(styles.Count(), 2);
  EXPECT_EQ(styles.GetItem(1), (Bytes{0x11, 0x80, 0x03, 0xFF}));
  EXPECT_THROW(styles.GetItem(2), Exception);
  EXPECT_THROW(styles.GetItem(-1), Exception);
  styles.Clear();
  EXPECT_EQ(styles.Count(), 0);
}

}  // namespace
}  // namespace xls
