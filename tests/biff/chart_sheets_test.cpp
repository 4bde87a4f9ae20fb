// Chart sheets are read as record trees and written back at their place
// among the worksheets; one the tree cannot take goes back as read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "biff/CompoundDocument.h"
#include "biff/XLSStream2.h"
#include "drawing/DrawingObjChart2.h"
#include "tests/support/BookStream.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::filesystem::path kCharts = std::filesystem::path(KANBAN_TEST_DATA) / "charts";

void ReadFile(TXLSWorkbook& book, const std::string& name) {
  book.SetFilename(Utf8ToUtf16((kCharts / name).string()));
  book.Read();
}

using support::ReadMemory;
using support::WriteToMemory;

std::vector<std::u16string> WorksheetNames(const TXLSWorkbook& book) {
  std::vector<std::u16string> names;
  for (int s = 0; s < book.Sheets().Count(); ++s) names.push_back(book.Sheets()[s].GetName());
  return names;
}

// Name, SheetIndex and visibility of each chart sheet, in collection order.
std::vector<std::string> ChartPlaces(TXLSWorkbook& book) {
  std::vector<std::string> places;
  for (int c = 0; c < book.SheetCharts().Count(); ++c) {
    const TSheetChart& chart = book.SheetCharts().GetItem(c);
    places.push_back(Utf16ToUtf8(chart.Name) + "@" + std::to_string(chart.SheetIndex) +
                     (chart.Visibility != 0 ? " hidden" : ""));
  }
  return places;
}

// Every record of a chart sheet, header and data, as one byte string.
Bytes ChartBytes(const TSheetChart& chart) {
  Bytes all;
  for (std::size_t i = 0; i < chart.RecordCount(); ++i) {
    const TSheetChart::Record rec = chart.GetRecord(i);
    const std::uint16_t header[2] = {rec.Id, static_cast<std::uint16_t>(rec.Data.size())};
    for (std::uint16_t word : header) {
      all.push_back(static_cast<std::uint8_t>(word));
      all.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    all.insert(all.end(), rec.Data.begin(), rec.Data.end());
  }
  return all;
}

void ExpectSameCharts(TXLSWorkbook& before, TXLSWorkbook& after, const std::string& what) {
  ASSERT_EQ(before.SheetCharts().Count(), after.SheetCharts().Count()) << what;
  for (int c = 0; c < before.SheetCharts().Count(); ++c) {
    EXPECT_EQ(ChartBytes(before.SheetCharts().GetItem(c)),
              ChartBytes(after.SheetCharts().GetItem(c)))
        << what << ": chart sheet " << c;
  }
}

struct BookCase {
  const char* file;
  TExcelVersion version;
  std::vector<std::u16string> worksheets;
  std::vector<std::string> charts;
};

// Books made by other programs: each chart sheet takes its BOUNDSHEET name,
// visibility and place; after a write and a read it has the same place and
// the same records, byte for byte, from its BOF to its EOF.
TEST(ChartSheets, KeepTheirRecordsAndPlaceThroughAWrite) {
  const TExcelVersion v8 = TExcelVersion::xvExcel97;
  const TExcelVersion v5 = TExcelVersion::xvExcel50;
  const BookCase cases[] = {
      {"poi__44010-SingleChart.xls", v8, {u"auto_1"}, {"Graph2@1"}},
      {"gnumeric_work_chart_work.xls", v8, {u"Data", u"More"}, {"Chart1@1", "Spare@3 hidden"}},
      {"gnumeric_work_chart_work_biff5.xls",
       v5,
       {u"Data", u"More"},
       {"Chart1@1", "Spare@3 hidden"}},
      {"gnumeric_chart_first.xls", v8, {u"Data"}, {"Overview@0"}},
      {"gnumeric_chart_first_biff5.xls", v5, {u"Data"}, {"Overview@0"}},
  };
  for (const BookCase& c : cases) {
    TXLSWorkbook book;
    ReadFile(book, c.file);
    EXPECT_EQ(book.Version(), c.version) << c.file;
    EXPECT_EQ(WorksheetNames(book), c.worksheets) << c.file;
    EXPECT_EQ(ChartPlaces(book), c.charts) << c.file;
    for (int n = 0; n < book.SheetCharts().Count(); ++n) {
      const TSheetChart& chart = book.SheetCharts().GetItem(n);
      ASSERT_GE(chart.RecordCount(), 2u) << c.file;
      const TSheetChart::Record bof = chart.GetRecord(0);
      EXPECT_EQ(bof.Id, 0x0809) << c.file;
      // BIFF5 BOFs are 8 bytes long, BIFF8 ones 16: each goes back as read.
      EXPECT_EQ(bof.Data.size(), c.version == v8 ? 16u : 8u) << c.file;
      EXPECT_EQ(bof.Data[2], 0x20) << c.file;
      EXPECT_EQ(chart.GetRecord(chart.RecordCount() - 1).Id, 0x000A) << c.file;
      ASSERT_NE(chart.Tree(), nullptr) << c.file;
      EXPECT_EQ(chart.Tree()->GetRecord(0).Id(), 0x0809) << c.file;
    }

    TXLSWorkbook again;
    ReadMemory(again, WriteToMemory(book));
    EXPECT_EQ(WorksheetNames(again), c.worksheets) << c.file;
    EXPECT_EQ(ChartPlaces(again), c.charts) << c.file;
    ExpectSameCharts(book, again, c.file);

    book.Clear();
    EXPECT_EQ(book.SheetCharts().Count(), 0) << c.file;
  }
}

// The order is rebuilt from SheetIndex: a chart sheet goes before the first
// worksheet whose position it does not pass, the others after the last one.
TEST(ChartSheets, AreWrittenBeforeTheWorksheetAtTheirIndex) {
  struct Case {
    int addWorksheets;
    std::int32_t sheetIndex;
    std::vector<std::u16string> worksheets;
    std::string chart;
  };
  const Case cases[] = {
      {1, 1, {u"auto_1", u"More1"}, "Graph2@1"},  // between two worksheets
      {0, 0, {u"auto_1"}, "Graph2@0"},            // first
      {1, 0, {u"auto_1", u"More1"}, "Graph2@0"},
      {0, 7, {u"auto_1"}, "Graph2@1"},  // past the worksheets: after the last
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    ReadFile(book, "poi__44010-SingleChart.xls");
    for (int n = 1; n <= c.addWorksheets; ++n) {
      TSheet& sheet = book.Sheets().Add();
      sheet.SetName(u"More" + Utf8ToUtf16(std::to_string(n)));
      sheet.SetAsFloat(0, 0, n);
    }
    book.SheetCharts().GetItem(0).SheetIndex = c.sheetIndex;
    TXLSWorkbook again;
    ReadMemory(again, WriteToMemory(book));
    EXPECT_EQ(WorksheetNames(again), c.worksheets) << c.sheetIndex;
    EXPECT_THAT(ChartPlaces(again), testing::ElementsAre(c.chart)) << c.sheetIndex;
    book.SheetCharts().GetItem(0).SheetIndex = 1;  // compare the records as read
    ExpectSameCharts(book, again, "index " + std::to_string(c.sheetIndex));
  }
}

// With a write password the chart sheet is enciphered like every record (its
// BOF stays clear), and deciphered again when read with the password.
TEST(ChartSheets, AreEncipheredWithTheBookAndReadBackWithItsPassword) {
  TXLSWorkbook book;
  ReadFile(book, "poi__44010-SingleChart.xls");
  const TSheetChart& chart = book.SheetCharts().GetItem(0);
  // A long record of the chart sheet, to look for in the written bytes.
  TSheetChart::Record longest = chart.GetRecord(0);
  for (std::size_t i = 1; i < chart.RecordCount(); ++i) {
    if (chart.GetRecord(i).Data.size() > longest.Data.size()) longest = chart.GetRecord(i);
  }
  ASSERT_GE(longest.Data.size(), 24u);
  const auto holds = [&longest](const Bytes& file) {
    return std::search(file.begin(), file.end(), longest.Data.begin(), longest.Data.end()) !=
           file.end();
  };
  EXPECT_TRUE(holds(WriteToMemory(book)));

  book.WritePassword = u"chart";
  const Bytes secret = WriteToMemory(book);
  EXPECT_FALSE(holds(secret));
  TXLSWorkbook again;
  again.OnPassword = [](TXLSWorkbook&, std::u16string& pw) { pw = u"chart"; };
  ReadMemory(again, secret);
  EXPECT_THAT(ChartPlaces(again), testing::ElementsAre("Graph2@1"));
  ExpectSameCharts(book, again, "encrypted");
}

// Chart-sheet records fit only a book of their own version: a BIFF5 book
// keeps them, one written as BIFF8 leaves them out, and BIFF4 holds only the
// first worksheet.
TEST(ChartSheets, StayInBooksOfTheirVersionOnly) {
  TXLSWorkbook book;
  ReadFile(book, "gnumeric_work_chart_work_biff5.xls");
  // Its references to sheets are Excel 95 records, which an Excel 97 file
  // cannot hold: the book is not written as one.
  book.SetVersion(TExcelVersion::xvExcel97);
  EXPECT_THROW(WriteToMemory(book), Exception);

  book.SetVersion(TExcelVersion::xvExcel40);
  TXLSWorkbook as4;
  ReadMemory(as4, WriteToMemory(book));
  EXPECT_EQ(as4.Version(), TExcelVersion::xvExcel40);
  EXPECT_EQ(as4.Sheets().Count(), 1);
  EXPECT_EQ(as4.SheetCharts().Count(), 0);

  // A new chart sheet holds records of Excel 97 only.
  TXLSWorkbook fresh;
  fresh.SheetCharts().Add();
  fresh.SetVersion(TExcelVersion::xvExcel50);
  TXLSWorkbook read;
  ReadMemory(read, WriteToMemory(fresh));
  EXPECT_EQ(read.Sheets().Count(), 1);
  EXPECT_EQ(read.SheetCharts().Count(), 0);
}

// A new chart sheet is the default column chart over the first worksheet,
// placed after the sheets there are; it reads back bound to its views.
TEST(ChartSheets, ANewOneIsTheDefaultChartAfterTheSheets) {
  TXLSWorkbook book;
  book.Sheets()[0].SetName(u"Runs");
  TSheetChart& chart = book.SheetCharts().Add();
  EXPECT_EQ(chart.Name, u"Chart");
  ASSERT_NE(chart.Tree(), nullptr);
  ASSERT_EQ(chart.Series().Count(), 1u);
  EXPECT_EQ(Utf16ToUtf8(chart.Series().GetItem(0).Values()), "Runs!$A$1:$A$10");
  chart.Series().GetItem(0).SetValues(u"Runs!$B$1:$B$3");
  book.Sheets().Add().SetName(u"Later");
  TXLSWorkbook read;
  ReadMemory(read, WriteToMemory(book));
  EXPECT_EQ(WorksheetNames(read), (std::vector<std::u16string>{u"Runs", u"Later"}));
  EXPECT_THAT(ChartPlaces(read), testing::ElementsAre("Chart@2"));
  TSheetChart& back = read.SheetCharts().GetItem(0);
  EXPECT_EQ(back.BindError(), "");
  EXPECT_EQ(Utf16ToUtf8(back.Series().GetItem(0).Values()), "Runs!$B$1:$B$3");
  EXPECT_EQ(back.PlotArea().ChartType(), TXLSChartType::xctColumn);
}

// A chart sheet placed before worksheets moves their tabs: the references
// made to them before, in formulas, chart series and names local to a sheet,
// still name the same sheets, whether the chart sheet came from a file or is
// new.
TEST(ChartSheets, PlacedBeforeWorksheetsLeaveTheirReferencesOnThem) {
  TXLSWorkbook read;
  ReadFile(read, "poi__44010-SingleChart.xls");
  read.SheetCharts().GetItem(0).SheetIndex = 0;
  TXLSWorkbook first;
  ReadMemory(first, WriteToMemory(read));
  ASSERT_THAT(ChartPlaces(first), testing::ElementsAre("Graph2@0"));
  TChartSeries& series = first.SheetCharts().GetItem(0).Series();
  ASSERT_EQ(series.Count(), 2u);
  EXPECT_EQ(Utf16ToUtf8(series.GetItem(0).SerieName()), "auto_1!$C$1");
  EXPECT_EQ(Utf16ToUtf8(series.GetItem(1).Values()), "auto_1!$D$2:$D$10");

  TXLSWorkbook book;
  book.Sheets()[0].SetName(u"Runs");
  TSheet& plan = book.Sheets().Add();
  plan.SetName(u"Plan");
  plan.SetAsFloat(0, 0, 4);
  TInternalName& rate = book.InternalNames().Add();
  rate.SetName(u"Rate");
  rate.SetSheetIndex(2);
  rate.SetDefinition(u"Plan!$A$1");
  TSheetChart& chart = book.SheetCharts().Add();
  chart.Series().GetItem(0).SetValues(u"Plan!$A$1:$A$4");
  book.Sheets()[0].SetAsFormula(0, 0, u"Plan!A1+1");
  // Runs, then the chart sheet, then Plan.
  chart.SheetIndex = 1;
  book.ShowFormulas = true;
  EXPECT_EQ(Utf16ToUtf8(book.Sheets()[0].GetAsString(0, 0)), "Plan!A1+1");
  TXLSWorkbook back;
  ReadMemory(back, WriteToMemory(book));
  back.ShowFormulas = true;
  EXPECT_EQ(Utf16ToUtf8(back.Sheets()[0].GetAsString(0, 0)), "Plan!A1+1");
  EXPECT_EQ(Utf16ToUtf8(back.SheetCharts().GetItem(0).Series().GetItem(0).Values()),
            "Plan!$A$1:$A$4");
  ASSERT_EQ(back.InternalNames().Count(), 1u);
  EXPECT_EQ(back.InternalNames().GetItem(0).SheetIndex(), 3);
  EXPECT_EQ(Utf16ToUtf8(back.InternalNames().GetItem(0).Definition()), "Plan!$A$1");
}

// Readers refuse or rename a sheet whose name another sheet holds.
TEST(ChartSheets, NewOnesTakeANameNoSheetHolds) {
  TXLSWorkbook book;
  book.Sheets()[0].SetName(u"chart2");
  for (int i = 0; i < 3; ++i) book.SheetCharts().Add();
  TXLSWorkbook read;
  ReadMemory(read, WriteToMemory(book));
  EXPECT_THAT(ChartPlaces(read), testing::ElementsAre("Chart@1", "Chart3@2", "Chart4@3"));
}

// Worksheets and chart sheets in the orders W C W, C W and W C C W keep
// them through a write and a read, with the same chart records.
TEST(ChartSheets, KeepEveryOrderOfWorksheetsAndChartSheets) {
  for (const std::string order : {"WCW", "CW", "WCCW", "CCW", "WCC"}) {
    TXLSWorkbook book;
    std::vector<std::u16string> worksheets;
    std::vector<std::string> places;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (order[i] == 'W') {
        TSheet& sheet = worksheets.empty() ? book.Sheets()[0] : book.Sheets().Add();
        sheet.SetName(u"W" + Utf8ToUtf16(std::to_string(i)));
        sheet.SetAsFloat(0, 0, 1.0 * static_cast<double>(i));
        worksheets.push_back(sheet.GetName());
      } else {
        TSheetChart& chart = book.SheetCharts().Add();
        chart.Name = u"C" + Utf8ToUtf16(std::to_string(i));
        chart.SheetIndex = static_cast<std::int32_t>(i);
        places.push_back("C" + std::to_string(i) + "@" + std::to_string(i));
      }
    }
    TXLSWorkbook read;
    ReadMemory(read, WriteToMemory(book));
    EXPECT_EQ(WorksheetNames(read), worksheets) << order;
    EXPECT_EQ(ChartPlaces(read), places) << order;
    TXLSWorkbook again;
    ReadMemory(again, WriteToMemory(read));
    EXPECT_EQ(ChartPlaces(again), places) << order;
    ExpectSameCharts(read, again, order);
  }
}

Bytes BookStream(const std::string& name) {
  std::ifstream in(kCharts / name, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto doc = CompoundDocument::OpenBytes(file);
  auto stream = doc->Root().OpenStream(u"Workbook");
  Bytes book(stream->Size());
  book.resize(stream->Read(book.data(), book.size()));
  return book;
}

Bytes AsCompound(const Bytes& book) {
  auto doc = CompoundDocument::CreateInMemory();
  auto s = doc->Root().CreateStream(u"Workbook");
  s->Write(book.data(), book.size());
  s.reset();
  return doc->Serialize();
}

std::string ReadError(const Bytes& file) {
  TXLSWorkbook book;
  try {
    ReadMemory(book, file);
  } catch (const Exception& e) {
    return e.what();
  }
  return "<read>";
}

// A chart sheet cut short, in the middle of the book or at its end, gives the
// reader's error naming its BOF, never a shorter workbook.
TEST(ChartSheets, CutShortGiveTheReadersError) {
  const Bytes book = BookStream("gnumeric_work_chart_work.xls");
  // Chart1 starts at 0xA00 and More at 0xD97 in this book; Spare runs to the end.
  ASSERT_GT(book.size(), 0xFA0u);
  ASSERT_EQ(book[0xA00], 0x09);
  ASSERT_EQ(book[0xD97], 0x09);
  EXPECT_EQ(ReadError(AsCompound(book)), "<read>");
  // Ten records into Chart1, and Spare without its EOF.
  std::size_t inChart1 = 0xA00;
  for (int n = 0; n < 10; ++n) inChart1 += 4 + (book[inChart1 + 2] | (book[inChart1 + 3] << 8));
  ASSERT_LT(inChart1, 0xD97u);
  for (const std::size_t keep : {inChart1, book.size() - 4}) {
    const Bytes cut(book.begin(), book.begin() + static_cast<std::ptrdiff_t>(keep));
    const std::string error = ReadError(AsCompound(cut));
    EXPECT_THAT(error, testing::StartsWith("Error on reading record # ")) << keep;
    EXPECT_THAT(error, testing::HasSubstr(", 0809 Offs: ")) << keep;
    EXPECT_THAT(error, testing::EndsWith("\rChart sub-stream without EOF")) << keep;
  }
}

// A chart sheet whose BEGIN and END do not pair (its first BEGIN made a
// PLOTAREA) has no tree: its records go back byte for byte, and the sheets
// after it read.
TEST(ChartSheets, OneTheTreeCannotTakeGoesBackAsRead) {
  Bytes book = BookStream("gnumeric_work_chart_work.xls");
  std::size_t at = 0xA00;
  while (!(book[at] == 0x33 && book[at + 1] == 0x10))
    at += 4 + (book[at + 2] | (book[at + 3] << 8));
  ASSERT_LT(at, 0xD97u);
  book[at] = 0x35;
  TXLSWorkbook read;
  ReadMemory(read, AsCompound(book));
  ASSERT_EQ(read.SheetCharts().Count(), 2);
  EXPECT_EQ(read.SheetCharts().GetItem(0).Tree(), nullptr);
  EXPECT_NE(read.SheetCharts().GetItem(1).Tree(), nullptr);
  EXPECT_EQ(WorksheetNames(read), (std::vector<std::u16string>{u"Data", u"More"}));
  TXLSWorkbook again;
  ReadMemory(again, WriteToMemory(read));
  ExpectSameCharts(read, again, "unpaired BEGIN");
  EXPECT_EQ(again.SheetCharts().GetItem(0).Tree(), nullptr);
}

}  // namespace
}  // namespace xls
