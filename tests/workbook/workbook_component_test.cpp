/*
 * Exercises the workbook as a whole: what a new one holds, what Clear keeps and drops, and what
 * saving and loading do to its sheets, options and records. Books are saved to memory or to files
 * in one temporary directory, and several are read back into a second book. A failed read of a
 * file marks the book, and writing to that same file is then refused until Clear or a good read
 * lifts the guard. The palette and the message sink are shared by all books, so a change made
 * through one is seen by the others.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "biff/XLSStream2.h"
#include "tests/support/BookStream.h"
#include "workbook/EngineMessages.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The sink keeps a pointer to this object, so it must stay where it was built; a copy would not
// receive the messages.
struct Messages {
  std::vector<std::u16string> texts;
  MessageSink previous;
  Messages() {
    previous = SetMessageSink([this](std::u16string_view t) { texts.emplace_back(t); });
  }
  ~Messages() { SetMessageSink(previous); }
};

// n must not exceed the size of the record's data; bytes after it are not compared.
Bytes Head(const TStorageRecord& rec, std::size_t n) {
  return Bytes(rec.Data.begin(), rec.Data.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST(WorkbookComponent, ANewComponentHoldsANewWorkbook) {
  TXLSWorkbook book;
  ASSERT_EQ(book.Sheets().Count(), 1);
  EXPECT_EQ(book.Sheets()[0].GetName(), u"Sheet1");
  EXPECT_EQ(book.XFTable().Count(), 21);
  EXPECT_EQ(book.XFTable().DefaultCount(), 21);
  EXPECT_EQ(book.Fonts().Count(), 5);
  EXPECT_EQ(book.Fonts().DefaultCount(), 5);
  EXPECT_EQ(book.XFTable().NumberFormats().Count(), 50);
  EXPECT_EQ(book.XFTable().NumberFormats().LastId(), 49);
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel97);
  EXPECT_EQ(book.MaxRecSize(), 8224);
  EXPECT_EQ(book.Sheets().GetMaxRecSize(), 8224);
  EXPECT_TRUE(book.IsNewWorkbook());
  EXPECT_TRUE(book.LastReadOk());
  EXPECT_TRUE(book.PreserveMacros);
  EXPECT_FALSE(book.IsMac);
  EXPECT_FALSE(book.ShowFormulas);
  EXPECT_EQ(book.StrTRUE, u"TRUE");
  EXPECT_EQ(book.StrFALSE, u"FALSE");
  EXPECT_EQ(book.DefaultPaperSize(), 9);
  EXPECT_EQ(book.ComponentVersion(), u"2.00.14");
  // The setter accepts a value and ignores it, so the version reads the same afterwards.
  book.SetComponentVersion(u"9");
  EXPECT_EQ(book.ComponentVersion(), u"2.00.14");
  EXPECT_EQ(book.Styles().Count(), 0);
  EXPECT_EQ(book.FormulaHandler().Version(), TExcelVersion::xvExcel97);
  // The window and the calculation options from sheet 0's default records.
  EXPECT_EQ(Head(book.Globals().GetWindow1(), 10),
            (Bytes{0x64, 0, 0x64, 0, 0x10, 0x27, 0x58, 0x1B, 0x38, 0}));
  EXPECT_EQ(book.OptionsDialog().CalcMode, TCalcMode::cmAutomatic);
  EXPECT_EQ(book.OptionsDialog().CalcCount, 100);
  EXPECT_DOUBLE_EQ(book.OptionsDialog().Delta, 0.001);
  EXPECT_FALSE(book.OptionsDialog().R1C1Mode);
  EXPECT_FALSE(book.OptionsDialog().Iteration);
  EXPECT_TRUE(book.OptionsDialog().SaveRecalc);

  // The new limit has to reach the sheets too. If they kept 8224, they could build records too
  // long for an Excel 5 file.
  book.SetVersion(TExcelVersion::xvExcel50);
  EXPECT_EQ(book.MaxRecSize(), 2080);
  EXPECT_EQ(book.Sheets().GetMaxRecSize(), 2080);
  EXPECT_EQ(book.FormulaHandler().Version(), TExcelVersion::xvExcel50);
}

TEST(WorkbookComponent, ConstructionResetsTheSharedPalette) {
  // Changed before the book is built, so that the default has to come from the constructor.
  // Building a book therefore resets the palette for books already open.
  WorkbookPalette()[8] = 0x123456;
  TXLSWorkbook book;
  EXPECT_EQ(WorkbookPalette()[8], DefaultPalette[8]);
}

// The contents go: cells, shared strings, styles, and the XF and font tables return to their
// starting 21 and 5. The version, filename, options and PreserveMacros stay, and each is given a
// value here that a new book does not have.
TEST(WorkbookComponent, ClearKeepsVersionFilenameAndOptions) {
  TXLSWorkbook book;
  book.SetVersion(TExcelVersion::xvExcel50);
  book.SetFilename(u"/tmp/x.xls");
  book.OptionsDialog().CalcCount = 7;
  book.PreserveMacros = false;
  book.Sheets()[0].SetAsString(0, 0, u"a");
  book.Sheets()[0].GetCell(0, 0)->SetFontSize(20);
  book.Styles().Add(Bytes{1, 2, 3, 4});
  // A new book already answers true, so the flag is turned off to show that Clear sets it.
  book.SetNewWorkbook(false);
  book.Clear();
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel50);
  EXPECT_EQ(book.Filename(), u"/tmp/x.xls");
  EXPECT_EQ(book.OptionsDialog().CalcCount, 7);
  EXPECT_FALSE(book.PreserveMacros);
  EXPECT_TRUE(book.IsNewWorkbook());
  EXPECT_EQ(book.Sheets().Count(), 1);
  EXPECT_EQ(book.Sheets()[0].GetCell(0, 0), nullptr);
  EXPECT_EQ(book.Sheets().SST().Count(), 0);
  EXPECT_EQ(book.XFTable().Count(), 21);
  EXPECT_EQ(book.Fonts().Count(), 5);
  EXPECT_EQ(book.Styles().Count(), 0);
}

TEST(WorkbookComponent, GlobalPropertiesLiveInTheirRecords) {
  TXLSWorkbook book;
  book.SetBookProtected(true);
  book.SetBackup(true);
  book.SetRefreshAll(true);
  EXPECT_TRUE(book.Globals().GetWindowProtect());
  EXPECT_TRUE(book.Globals().GetBackup());
  EXPECT_TRUE(book.Globals().GetRefreshAll());
  EXPECT_TRUE(book.GetBookProtected() && book.GetBackup() && book.GetRefreshAll());
  book.SetUserName(u"Line A");
  EXPECT_EQ(book.GetUserName(), u"Line A");
}

TEST(WorkbookComponent, FontIsFontZeroAndAnEmptyTableShowsNoFonts) {
  Messages messages;
  TXLSWorkbook book;
  ASSERT_EQ(book.GetFont(), &book.Fonts().GetItem(0));
  TXFont font;
  font.SetName(u"宋体");
  font.SetSize20(240);
  book.SetFont(font);
  EXPECT_EQ(book.Fonts().GetItem(0).Name(), u"宋体");
  EXPECT_EQ(book.Fonts().GetItem(0).Size20(), 240);
  EXPECT_TRUE(messages.texts.empty());

  // Emptied from the users down: cells refer to XF records, and XF records refer to fonts.
  book.Sheets().ClearSheets();
  book.XFTable().Clear();
  book.Fonts().Clear();
  // On an empty table both calls show the message instead of raising, hence two entries. GetFont
  // also returns null, which its callers must expect.
  EXPECT_EQ(book.GetFont(), nullptr);
  book.SetFont(font);
  EXPECT_EQ(messages.texts, (std::vector<std::u16string>{u"No Fonts", u"No Fonts"}));
}

TEST(WorkbookComponent, SheetCallbacksFindSheetsAndCellTexts) {
  TXLSWorkbook book;
  book.Sheets()[0].SetAsInteger(1, 2, 42);
  // Both start at 9 so that a value left unwritten would show. A name that is found gives its
  // index and 1, an unknown one gives -1 and 0, and case is ignored.
  std::int32_t index = 9, count = 9;
  book.SheetNameToIndex(u"SHEET1", index, count);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(count, 1);
  book.SheetNameToIndex(u"nope", index, count);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(count, 0);

  std::u16string text;
  // The first argument chooses what is returned: 0 gives the name of the sheet, 1 the text of a
  // cell, below column 1 and row 2 of sheet 0. With 7 nothing is written and the caller's text
  // stays.
  book.GetSheetData(0, 0, 0, 0, text);
  EXPECT_EQ(text, u"Sheet1");
  book.GetSheetData(1, 0, 1, 2, text);
  EXPECT_EQ(text, u"42");
  text = u"unchanged";
  book.GetSheetData(7, 0, 1, 2, text);
  EXPECT_EQ(text, u"unchanged");
  // The formula handler holds the same callbacks.
  book.FormulaHandler().SheetNameToIndex()(u"sheet1", index, count);
  EXPECT_EQ(index, 0);
  book.FormulaHandler().GetSheetData()(0, 0, 0, 0, text);
  EXPECT_EQ(text, u"Sheet1");
}

TEST(WorkbookComponent, ProgressStepsRoundHalfToEvenAndStopAt100) {
  TXLSWorkbook book;
  std::vector<std::int32_t> reported;
  book.ProgressStep();  // no handler, no total: nothing
  book.OnProgress = [&](TXLSWorkbook& sender, std::int32_t v) {
    EXPECT_EQ(&sender, &book);
    reported.push_back(v);
  };
  // Each step adds 100 to the count, and the value reported is count * 100 / total. The first step
  // gives 100 * 100 / 160 = 62.5. The fourth comes to 250 and is held at 100, but the count itself
  // is not held and reaches 400.
  book.SetProgressTotal(160);
  for (int i = 0; i < 4; ++i) book.ProgressStep();
  // 62.5 rounds to 62; 125 and 187.5 are held at 100, reported once.
  EXPECT_EQ(reported, (std::vector<std::int32_t>{62, 100}));
  EXPECT_EQ(book.ProgressCount(), 400);

  reported.clear();
  // A new total does not set the count back, so the next step goes from 400 to 500, and 500 * 100
  // / 1000 is 50.
  book.SetProgressTotal(1000);
  for (int i = 0; i < 2; ++i) book.ProgressStep();  // from count 400: 40 -> 50 -> 60
  EXPECT_EQ(reported, (std::vector<std::int32_t>{50, 60}));
}

// Creates the directory but not the file. The tests share the directory, so each uses file names
// of its own.
std::filesystem::path TempPath(const char* name) {
  auto dir = std::filesystem::temp_directory_path() / "sheets_component_test";
  std::filesystem::create_directories(dir);
  return dir / name;
}

std::u16string Wide(const std::filesystem::path& p) {
  std::string s = p.string();
  return std::u16string(s.begin(), s.end());
}

// The message a write refused after a failed read carries.
bool RefusedForFailedRead(TXLSWorkbook& book) {
  // False means only that this refusal did not happen: the write may have succeeded and left a
  // file, or failed for another reason.
  try {
    book.Write();
  } catch (const Exception& e) {
    return std::strstr(e.what(), "the last read of this file failed") != nullptr;
  }
  return false;
}

TEST(WorkbookComponent, AFailedReadLeavesNoSheetsAndGuardsTheFile) {
  TXLSWorkbook book;
  auto missing = TempPath("missing.xls");
  std::filesystem::remove(missing);
  book.SetFilename(Wide(missing));
  EXPECT_THROW(book.Read(), Exception);
  EXPECT_EQ(book.Sheets().Count(), 0);
  EXPECT_FALSE(book.LastReadOk());

  // The partial workbook never replaces the file it came from...
  EXPECT_TRUE(RefusedForFailedRead(book));
  // Asked a second time because a refusal must not lift the guard.
  EXPECT_TRUE(RefusedForFailedRead(book));
  // ... under another spelling of the same path either.
  book.SetFilename(Wide(missing.parent_path() / "." / missing.filename()));
  EXPECT_TRUE(RefusedForFailedRead(book));
  // Another file is not guarded.
  book.SetFilename(Wide(TempPath("other.xls")));
  EXPECT_FALSE(RefusedForFailedRead(book));

  // The guarded path is set again first, so that it is Clear and not a different filename that
  // lifts the guard.
  book.SetFilename(Wide(missing));
  book.Clear();
  EXPECT_TRUE(book.LastReadOk());
  ASSERT_EQ(book.Sheets().Count(), 1);
  EXPECT_FALSE(RefusedForFailedRead(book));
  std::filesystem::remove(missing);
  std::filesystem::remove(TempPath("other.xls"));
}

TEST(WorkbookComponent, WritingExcel30ShowsTheMessageOnce) {
  Messages messages;
  TXLSWorkbook book;
  book.SetVersion(TExcelVersion::xvExcel30);
  book.SetFilename(Wide(TempPath("v30.xls")));
  try {
    book.Write();
  } catch (const Exception&) {
    // The writer's outcome is not this test's concern.
  }
  EXPECT_EQ(messages.texts, (std::vector<std::u16string>{u"Can not write Excel 2.1/3.0 files"}));
  // Every such write shows it once, and goes on.
  MemoryRawStream out;
  book.SaveToStream(&out);
  EXPECT_FALSE(out.Bytes().empty());
  EXPECT_EQ(messages.texts.size(), 2u);
  std::filesystem::remove(TempPath("v30.xls"));
}

TEST(WorkbookComponent, WriteCopiesTheCalculationOptionsIntoEverySheet) {
  TXLSWorkbook book;
  book.Sheets().Add();
  book.Sheets().Add();
  // Reference mode 0 means R1C1, so ReadCalcOptions turns it into R1C1Mode true. Only sheet 0 is
  // changed; the other sheets still hold 1.
  book.Sheets()[0].Records().SetRefMode(0);
  book.ReadCalcOptions();
  EXPECT_TRUE(book.OptionsDialog().R1C1Mode);
  book.OptionsDialog().CalcMode = TCalcMode::cmAutoExTables;
  book.OptionsDialog().Delta = 0.01;
  book.OptionsDialog().CalcCount = 50;
  book.OptionsDialog().Iteration = true;
  book.OptionsDialog().SaveRecalc = false;
  book.SetFilename(Wide(TempPath("calc.xls")));
  try {
    book.Write();
  } catch (const Exception&) {
  }
  for (int i = 0; i < 3; ++i) {
    // The stored forms differ from the options: R1C1Mode true is 0, cmAutoExTables is -1, or FF
    // FF, and Delta is the double 0.01 with its lowest byte first. The records are filled in even
    // if the write then fails, so the exception above is ignored.
    TRecordStorageSheet& r = book.Sheets()[i].Records();
    EXPECT_EQ(r.Slot(0x000F)->Data, (Bytes{0, 0})) << i;
    EXPECT_EQ(r.Slot(0x000D)->Data, (Bytes{0xFF, 0xFF}));
    EXPECT_EQ(r.Slot(0x000C)->Data, (Bytes{50, 0}));
    EXPECT_EQ(r.Slot(0x0011)->Data, (Bytes{1, 0}));
    EXPECT_EQ(r.Slot(0x005F)->Data, (Bytes{0, 0}));
    EXPECT_EQ(r.Slot(0x0010)->Data, (Bytes{0x7B, 0x14, 0xAE, 0x47, 0xE1, 0x7A, 0x84, 0x3F}));
  }
  std::filesystem::remove(TempPath("calc.xls"));
}

TEST(WorkbookComponent, AWriteReportsProgressFrom0To100AndRepeatsItsBytes) {
  TXLSWorkbook book;
  TSheet& sheet = book.Sheets()[0];
  for (int row = 0; row < 300; ++row) {
    sheet.SetAsInteger(0, row, row);
    sheet.SetAsString(1, row, u"线 A");
  }
  std::vector<std::int32_t> reported;
  book.OnProgress = [&](TXLSWorkbook&, std::int32_t v) { reported.push_back(v); };
  MemoryRawStream first, second;
  book.SaveToStream(&first);
  ASSERT_GE(reported.size(), 2u);
  EXPECT_EQ(reported.front(), 0);
  EXPECT_EQ(reported.back(), 100);
  for (std::int32_t v : reported) EXPECT_LE(v, 100);
  // Both saves must start from the same state. A string, font or option that the first one left
  // changed in the book could show up here as different bytes.
  book.SaveToStream(&second);
  EXPECT_GT(first.Size(), 0u);
  EXPECT_EQ(first.Bytes(), second.Bytes());
  // Writing leaves the workbook as it was.
  EXPECT_EQ(sheet.GetAsString(1, 299), u"线 A");
  EXPECT_EQ(book.Sheets().Count(), 1);
}

TEST(WorkbookComponent, AReadReplacesTheWorkbookWithTheFilesAndFixesItsDefaults) {
  // The source book is gone before the load, so what the second book holds came from these bytes.
  MemoryRawStream file;
  {
    TXLSWorkbook source;
    source.Sheets()[0].SetAsString(0, 0, u"线 A");
    source.Sheets()[0].SetAsInteger(1, 3, 42);
    source.Sheets()[0].GetCell(1, 3)->SetFontSize(16);
    source.Sheets().Add().SetName(u"Second");
    // Set only in the options; saving copies them into the sheet records, where the load finds
    // them.
    source.OptionsDialog().R1C1Mode = true;
    source.OptionsDialog().CalcCount = 55;
    source.SaveToStream(&file);
  }
  TXLSWorkbook book;
  book.Sheets()[0].SetAsInteger(5, 5, 1);
  // The load reads the stream and not this path. The name is set beforehand because the formula
  // handler's base directory is taken from it, up to the last slash.
  book.SetFilename(u"/data/board/day.xls");
  // Saving has moved the position, and the load needs the start.
  file.Seek(0, 0);
  book.LoadFromStream(&file);
  EXPECT_TRUE(book.LastReadOk());
  EXPECT_FALSE(book.IsNewWorkbook());
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel97);
  ASSERT_EQ(book.Sheets().Count(), 2);
  EXPECT_EQ(book.Sheets()[0].GetName(), u"Sheet1");
  EXPECT_EQ(book.Sheets()[1].GetName(), u"Second");
  EXPECT_EQ(book.Sheets()[0].GetAsString(0, 0), u"线 A");
  EXPECT_EQ(book.Sheets()[0].GetAsString(1, 3), u"42");
  EXPECT_EQ(book.Sheets()[0].GetCell(5, 5), nullptr);
  EXPECT_EQ(book.Sheets()[0].GetCell(1, 3)->GetFontSize(), 16);
  // Every record read counts as a default.
  EXPECT_EQ(book.XFTable().DefaultCount(), book.XFTable().Count());
  EXPECT_EQ(book.Fonts().DefaultCount(), book.Fonts().Count());
  EXPECT_TRUE(book.OptionsDialog().R1C1Mode);
  EXPECT_EQ(book.OptionsDialog().CalcCount, 55);
  EXPECT_EQ(book.FormulaHandler().BaseDirectory(), u"/data/board/");
}

TEST(WorkbookComponent, AGoodReadLiftsTheGuardOfAFailedOne) {
  auto good = TempPath("good.xls");
  auto bad = TempPath("bad.xls");
  {
    TXLSWorkbook source;
    source.Sheets()[0].SetAsInteger(0, 0, 1);
    source.SetFilename(Wide(good));
    source.Write();
  }
  std::filesystem::copy_file(good, bad, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::resize_file(bad, 700);  // truncated
  const auto badSize = std::filesystem::file_size(bad);

  TXLSWorkbook book;
  book.SetFilename(Wide(bad));
  EXPECT_THROW(book.Read(), Exception);
  EXPECT_FALSE(book.LastReadOk());
  EXPECT_TRUE(RefusedForFailedRead(book));
  // A refused write must not even open the file for writing, since that alone could cut it to
  // nothing.
  EXPECT_EQ(std::filesystem::file_size(bad), badSize);
  // A failed read from a stream guards no file.
  MemoryRawStream garbage(Bytes(600, 0xAB));
  EXPECT_THROW(book.LoadFromStream(&garbage), Exception);
  EXPECT_FALSE(book.LastReadOk());

  book.SetFilename(Wide(good));
  book.Read();
  EXPECT_TRUE(book.LastReadOk());
  EXPECT_EQ(book.Sheets()[0].GetAsString(0, 0), u"1");
  // The file is still cut short, but the book now holds the contents of the good one, so a write
  // here would no longer store a partial workbook.
  book.SetFilename(Wide(bad));
  EXPECT_FALSE(RefusedForFailedRead(book));
  std::filesystem::remove(good);
  std::filesystem::remove(bad);
}

TEST(WorkbookComponent, ReadCalcOptionsMapsEachCalcMode) {
  TXLSWorkbook book;
  TRecordStorageSheet& r = book.Sheets()[0].Records();
  TOptionsDialog& o = book.OptionsDialog();
  struct Case {
    std::uint16_t stored;
    TCalcMode expected;
  };
  // 0 is manual, 1 and 2 are automatic, and both 5 and 0xFFFF give cmAutoExTables. 0xFFFF is the
  // -1 that a write stores for that mode.
  for (Case c : {Case{0, TCalcMode::cmManual}, Case{0xFFFF, TCalcMode::cmAutoExTables},
                 Case{5, TCalcMode::cmAutoExTables}, Case{1, TCalcMode::cmAutomatic},
                 Case{2, TCalcMode::cmAutomatic}}) {
    // The options are a copy that does not follow the records, so each change needs a new
    // ReadCalcOptions.
    r.SetCalcMode(c.stored);
    book.ReadCalcOptions();
    EXPECT_EQ(o.CalcMode, c.expected) << c.stored;
  }
  // Boolean records are true only when they hold exactly 1.
  r.Slot(0x0011)->Data = {2, 0};
  r.Slot(0x005F)->Data = {1, 0};
  book.ReadCalcOptions();
  EXPECT_FALSE(o.Iteration);
  EXPECT_TRUE(o.SaveRecalc);
}

TEST(WorkbookComponent, FormSettingsGiveTheBoardsWorkbook) {
  TXLSWorkbook book;
  book.SetVersion(TExcelVersion::xvExcel50);
  book.Workbook().SetLeft(1);
  book.OptionsDialog().Delta = 1;
  book.Sheets()[0].SetName(u"Daily");
  book.ApplyFormSettings();
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel97);
  // Clear alone would give Sheet2 here, because the sheet counter is not turned back; the settings
  // have to bring back Sheet1 itself.
  EXPECT_EQ(book.Sheets()[0].GetName(), u"Sheet1");
  EXPECT_EQ(Head(book.Globals().GetWindow1(), 12),
            (Bytes{0x64, 0, 0x64, 0, 0x10, 0x27, 0x58, 0x1B, 0x38, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(book.OptionsDialog().Delta, 0.001);
  EXPECT_TRUE(book.OptionsDialog().GetPrecisionAsDisplayed());
  EXPECT_FALSE(book.OptionsDialog().GetSaveExtLinkVal());
  EXPECT_TRUE(book.OptionsDialog().SaveRecalc);
  TRecordStorageSheet& sheet = book.Sheets()[0].Records();
  const TStorageRecord& setup = sheet.GetSetup();
  EXPECT_EQ(setup.Word(0), 9);        // paper size
  EXPECT_EQ(setup.Word(10), 0x0002);  // portrait only
  EXPECT_EQ(sheet.GetWindow2Options(), 0x04B6);
  EXPECT_EQ(sheet.GetWsBool(), 0x04C1);
  EXPECT_EQ(sheet.GetDefaultRowHeight().Data, (Bytes{0, 0, 0xFF, 0}));
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

// A book read from a file of one version and saved as another takes the BOF,
// DIMENSIONS and WINDOW2 forms of the version written, or readers take it for
// the old version by its BOF and read the other records at the wrong sizes.
TEST(WorkbookComponent, SavedAsAnotherVersionABookTakesThatVersionsSheetRecords) {
  struct Case {
    TExcelVersion read, written;
  };
  const Case cases[] = {{TExcelVersion::xvExcel50, TExcelVersion::xvExcel97},
                        {TExcelVersion::xvExcel40, TExcelVersion::xvExcel97},
                        {TExcelVersion::xvExcel97, TExcelVersion::xvExcel50},
                        {TExcelVersion::xvExcel40, TExcelVersion::xvExcel50},
                        {TExcelVersion::xvExcel97, TExcelVersion::xvExcel97},
                        {TExcelVersion::xvExcel50, TExcelVersion::xvExcel50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.read) * 10 + static_cast<int>(c.written));
    TXLSWorkbook made;
    made.SetVersion(c.read);
    // Together with the text at (0, 1) this makes the used range rows 1 to 300 and columns 0 to 2.
    // The DIMENSIONS record below must therefore end at row 301, which is 0x012D and stored as 2D
    // 01, and at column 3.
    made.Sheets()[0].SetAsInteger(2, 300, 7);
    made.Sheets()[0].SetAsString(0, 1, u"text");
    TXLSWorkbook book;
    support::ReadMemory(book, support::WriteToMemory(made));
    // Has to follow the read, which sets the book's version to that of the file.
    book.SetVersion(c.written);
    const Bytes document = support::WriteToMemory(book);
    const bool biff8 = c.written == TExcelVersion::xvExcel97;
    int bofs = 0;
    for (const support::BookRecord& r : support::BookStreamRecords(document)) {
      if (r.Id == 0x0809) {
        ++bofs;
        // An ASSERT, because the next line reads Data[1] and must not run on a shorter record.
        // That byte is the high half of the version word.
        ASSERT_EQ(r.Data.size(), biff8 ? 16u : 8u);
        EXPECT_EQ(r.Data[1], biff8 ? 6 : 5);
      }
      if (r.Id == 0x0200) {
        EXPECT_EQ(r.Data, biff8 ? (Bytes{1, 0, 0, 0, 0x2D, 1, 0, 0, 0, 0, 3, 0, 0, 0})
                                : (Bytes{1, 0, 0x2D, 1, 0, 0, 3, 0, 0, 0}));
      }
      if (r.Id == 0x023E) {
        EXPECT_EQ(r.Data.size(), biff8 ? 18u : 10u);
      }
    }
    // One BOF opens the workbook's globals and one its only sheet. A count of 0 would mean that
    // the loop had checked nothing.
    EXPECT_EQ(bofs, 2);
    TXLSWorkbook back;
    support::ReadMemory(back, document);
    EXPECT_EQ(back.Version(), c.written);
    EXPECT_EQ(back.Sheets()[0].GetAsString(2, 300), u"7");
    EXPECT_EQ(back.Sheets()[0].GetAsString(0, 1), u"text");
  }
}

}  // namespace
}  // namespace xls
