// Sheet settings, pane and print settings written by the component and read
// back into a new one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/SheetSetup.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using SO = TSheetOption;
using PO = TPrintSetupOption;
using WO = TWorkspaceOption;

// Widens byte by byte without decoding, which gives the right name for ASCII paths such as the
// ones built here.
std::u16string Wide(const std::filesystem::path& p) {
  const std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

// The shared setup, with a top margin, header and footer of its own.
void Configure(TSheet& sheet) {
  // Comes first, so the margin and texts set below are the ones that the test expects back.
  support::ConfigureSheet(sheet);
  TPrintSettings& p = sheet.PrintSettings();
  p.MarginTop = 0.5;
  p.Header = u"&P of &N";
  p.Footer = u"foot";
}

// Runs the same setup through both file versions. Values that the older format cannot hold are
// expected back as its defaults, chosen by biff8 in the checks below.
TEST(SheetSettingsRoundTrip, SettingsSurviveWriteAndRead) {
  for (TExcelVersion v : {TExcelVersion::xvExcel97, TExcelVersion::xvExcel50}) {
    const bool biff8 = v == TExcelVersion::xvExcel97;
    // The process id keeps parallel runs apart, and the suffix keeps the two versions apart.
    const auto path = std::filesystem::temp_directory_path() /
                      ("sheetset_rt_" + std::to_string(getpid()) + (biff8 ? "_8" : "_5") + ".xls");
    SCOPED_TRACE(path.string());
    {
      // The writing book lives in its own block, so it is gone before the file is opened for
      // reading and nothing can be shared with the second book.
      TXLSWorkbook book;
      book.SetVersion(v);
      book.Sheets()[0].SetAsInteger(0, 0, 1);
      Configure(book.Sheets()[0]);
      book.SetFilename(Wide(path));
      book.Write();
    }
    TXLSWorkbook back;
    back.SetFilename(Wide(path));
    back.Read();
    // Removed before the checks, so a failing one leaves no file behind. The book must therefore
    // hold all it needs in memory once Read returns.
    std::filesystem::remove(path);
    TSheet& sheet = back.Sheets()[0];

    TSheetSettings& s = sheet.Settings();
    EXPECT_EQ(s.GetOptions(),
              TSheetOptions({SO::soRowColHeadings, SO::soFrozenPanes, SO::soShowZeros}));
    // The older window record has no zoom fields.
    EXPECT_EQ(s.GetZoom(), biff8 ? 85 : 0);
    // Same rule as the zoom above: 0 stands for a field that the record lacks.
    EXPECT_EQ(s.GetZoomPreview(), biff8 ? 70 : 0);
    EXPECT_EQ(s.GetDefaultRowHeight(), 300);
    EXPECT_EQ(s.GetDefaultColWidth(), 12);
    EXPECT_EQ(s.GetWorkspaceOptions(),
              TWorkspaceOptions({WO::woShowAutoBreaks, WO::woFitToPage, WO::woRowSumsBelow}));

    TPane& pane = sheet.Pane();
    EXPECT_NE(pane.PaneType, TPaneType::ptNone);
    EXPECT_EQ(pane.SplitColX, 1);
    EXPECT_EQ(pane.SplitRowY, 2);
    EXPECT_EQ(pane.TopRow, 2);
    EXPECT_EQ(pane.LeftCol, 1);
    // With one column and two rows frozen there are four panes. Number 0 is the bottom right one,
    // and each pane has its own selection, hence the count of 4.
    EXPECT_EQ(pane.GetActivePane(), 0);
    EXPECT_EQ(pane.Selections().Count(), 4u);

    TPrintSettings& p = sheet.PrintSettings();
    EXPECT_EQ(p.GetOptions(), TPrintSetupOptions({PO::psoGridlines, PO::psoRowColHeading,
                                                  PO::psoHorizCenter, PO::psoNoColor}));
    EXPECT_EQ(p.GetPaperSize(), TPaperSize::psA3);
    EXPECT_EQ(p.GetScalingFactor(), 85);
    EXPECT_EQ(p.GetStartingPage(), 3);
    EXPECT_EQ(p.GetCopies(), 2);
    EXPECT_EQ(p.GetHeaderMargin(), 0.25);
    EXPECT_EQ(p.GetFooterMargin(), 0.375);
    EXPECT_EQ(p.MarginLeft, 1.0);
    EXPECT_EQ(p.MarginTop, 0.5);
    // The right and bottom margins were left unset. -1.0 marks that state, and it must come back
    // as unset rather than as a width of zero.
    EXPECT_EQ(p.MarginRight, -1.0);
    EXPECT_EQ(p.MarginBottom, -1.0);
    EXPECT_TRUE(p.Header == u"&P of &N");
    EXPECT_TRUE(p.Footer == u"foot");
    // An assertion that stops the test, since the items are fetched by index below.
    ASSERT_EQ(p.HorizPagebreaks().Count(), 2u);
    EXPECT_EQ(p.HorizPagebreaks().GetItem(0).Row, 9);
    // 0 to 255 is the full column range, so this break comes back the same from both versions; the
    // next one, with columns 2 to 30, shows the difference.
    EXPECT_EQ(p.HorizPagebreaks().GetItem(0).Col1, 0);
    EXPECT_EQ(p.HorizPagebreaks().GetItem(0).Col2, 255);
    EXPECT_EQ(p.HorizPagebreaks().GetItem(1).Row, 19);
    // The older break records hold positions only: spans come back whole.
    EXPECT_EQ(p.HorizPagebreaks().GetItem(1).Col1, biff8 ? 2 : 0);
    EXPECT_EQ(p.HorizPagebreaks().GetItem(1).Col2, biff8 ? 30 : 255);
    ASSERT_EQ(p.VertPagebreaks().Count(), 1u);
    EXPECT_EQ(p.VertPagebreaks().GetItem(0).Col, 3);
    EXPECT_EQ(p.VertPagebreaks().GetItem(0).Row1, 0);
    // 65535 is the last row of a BIFF8 sheet; the full span is expected from the older version
    // too.
    EXPECT_EQ(p.VertPagebreaks().GetItem(0).Row2, 65535);
  }
}

// Header and footer texts longer than a record holds are cut at 255 units,
// never between the two halves of a character outside the 16-bit range.
TEST(SheetSettingsRoundTrip, LongHeaderIsCutOnWholeCharacters) {
  // U+20000 takes two UTF-16 units. After 254 others its first half would be unit 255 and its
  // second half 256, so the cut moves back to 254; after 253 others the pair ends exactly at 255
  // and stays.
  const std::u16string z254(254, u'z');
  const struct {
    std::u16string text;
    std::u16string biff8;  // read back
    // An empty text marks a case where the BIFF5 write must throw. In the first case the wide
    // character is already cut away, so the 254 letters left can be written in either version.
    std::u16string biff5;
  } cases[] = {
      {z254 + u"\U00020000tail", z254, z254},
      // Whole within the limit; the 8-bit form cannot hold it and refuses it.
      {std::u16string(253, u'z') + u"\U00020000tail", std::u16string(253, u'z') + u"\U00020000",
       u""},
      {std::u16string(300, u'y'), std::u16string(255, u'y'), std::u16string(255, u'y')},
  };
  for (TExcelVersion v : {TExcelVersion::xvExcel97, TExcelVersion::xvExcel50}) {
    const bool biff8 = v == TExcelVersion::xvExcel97;
    for (const auto& c : cases) {
      const auto path = std::filesystem::temp_directory_path() /
                        ("sheetset_hf_" + std::to_string(getpid()) + ".xls");
      {
        TXLSWorkbook book;
        book.SetVersion(v);
        book.Sheets()[0].PrintSettings().Header = c.text;
        book.Sheets()[0].PrintSettings().Footer = c.text;
        book.SetFilename(Wide(path));
        // A refused write leaves nothing to compare, so the case ends here.
        if (!biff8 && c.biff5.empty()) {
          EXPECT_THROW(book.Write(), Exception);
          continue;
        }
        // Stops the test on an unexpected refusal, before the read would run into a missing or
        // partial file.
        ASSERT_NO_THROW(book.Write());
      }
      TXLSWorkbook back;
      back.SetFilename(Wide(path));
      back.Read();
      std::filesystem::remove(path);
      const TPrintSettings& p = back.Sheets()[0].PrintSettings();
      // The text length in the message tells the cases apart: 260, 259 and 300 units.
      EXPECT_TRUE(p.Header == (biff8 ? c.biff8 : c.biff5)) << c.text.size() << " biff8 " << biff8;
      EXPECT_TRUE(p.Footer == (biff8 ? c.biff8 : c.biff5)) << c.text.size() << " biff8 " << biff8;
    }
  }
}

}  // namespace
}  // namespace xls
