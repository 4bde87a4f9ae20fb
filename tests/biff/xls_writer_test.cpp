#include "biff/XLSWriter2.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "biff/RecordStorage2.h"
#include "biff/XLSStream2.h"
#include "temp_dir.h"
#include "tests/support/BookStream.h"
#include "tests/support/Bytes.h"
#include "tests/support/UnwritableFile.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSUtils2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

struct Rec {
  std::uint16_t Id;
  std::uint32_t Pos;  // of the header
  std::vector<std::uint8_t> Data;
  std::uint16_t Word(std::size_t at) const {
    return static_cast<std::uint16_t>(Data.at(at) | (Data.at(at + 1) << 8));
  }
  std::uint32_t DWord(std::size_t at) const {
    return Word(at) | (static_cast<std::uint32_t>(Word(at + 2)) << 16);
  }
};

std::vector<std::uint8_t> WriteToBytes(TXLSWorkbook& book) {
  MemoryRawStream out;
  book.SaveToStream(&out);
  return out.TakeBytes();
}

// The records of the book stream of a written compound document.
std::vector<Rec> ReadRecords(const std::vector<std::uint8_t>& file) {
  TXLSStream stream;
  stream.SetSourceBytes(file);
  stream.OpenRead("");
  std::vector<Rec> records;
  for (;;) {
    const std::uint32_t pos = stream.Position();
    TRecordHeader h;
    if (stream.ReadHeader(h) < 4) break;
    Rec r{h.Id, pos, std::vector<std::uint8_t>(h.Length)};
    if (h.Length > 0) stream.ReadData(h, r.Data.data(), h.Length);
    records.push_back(std::move(r));
  }
  return records;
}

// The records of a plain BIFF4 file.
std::vector<Rec> ReadPlainRecords(const std::vector<std::uint8_t>& file) {
  MemoryRawStream in(file);
  TXLSStream stream;
  stream.OpenOn(in, TExcelVersion::xvExcel40);
  std::vector<Rec> records;
  TRecordHeader h;
  while (stream.ReadHeader(h) == 4) {
    Rec r{h.Id, 0, std::vector<std::uint8_t>(h.Length)};
    if (h.Length > 0) stream.ReadData(h, r.Data.data(), h.Length);
    records.push_back(std::move(r));
  }
  return records;
}

const Rec* Find(const std::vector<Rec>& records, std::uint16_t id, std::size_t from = 0) {
  for (std::size_t i = from; i < records.size(); ++i) {
    if (records[i].Id == id) return &records[i];
  }
  return nullptr;
}

std::size_t Count(const std::vector<Rec>& records, std::uint16_t id) {
  std::size_t n = 0;
  for (const auto& r : records) n += r.Id == id;
  return n;
}

std::size_t IndexOf(const std::vector<Rec>& records, std::uint16_t id, std::size_t from = 0) {
  for (std::size_t i = from; i < records.size(); ++i) {
    if (records[i].Id == id) return i;
  }
  return records.size();
}

void FillRunRow(TSheet& sheet, int row) {
  sheet.SetAsInteger(0, row, row);
  sheet.SetAsString(1, row, u"A");
  sheet.SetAsString(2, row, u"正常");
  sheet.SetAsFloat(5, row, 1.5);
  sheet.SetAsString(4, row, u"08:00:00--09:30:00");
}

// `book` with one run row, written to `path`: the file's bytes.
std::vector<std::uint8_t> WriteRunBook(TXLSWorkbook& book, const std::filesystem::path& path) {
  book.SetFilename(Utf8ToUtf16(path.string()));
  FillRunRow(book.Sheets()[0], 1);
  book.Write();
  return ReadFile(path);
}

TEST(XLSWriter, NewWorkbookGetsTabIdBoundsheetOffsetAndSelectedTab) {
  TXLSWorkbook book;
  book.Sheets().Add();
  FillRunRow(book.Sheets()[0], 1);
  const auto records = ReadRecords(WriteToBytes(book));

  const Rec* tabId = Find(records, 0x013D);
  ASSERT_NE(tabId, nullptr);
  EXPECT_EQ(tabId->Data, (std::vector<std::uint8_t>{1, 0, 2, 0}));

  // Each BOUNDSHEET points at its sheet's BOF, whose WINDOW2 follows.
  ASSERT_EQ(Count(records, 0x0085), 2u);
  std::size_t at = 0;
  std::vector<std::uint16_t> window2Options;
  for (std::size_t n = 0; n < 2; ++n) {
    at = IndexOf(records, 0x0085, at) + 1;
    const std::uint32_t offset = records[at - 1].DWord(0);
    std::size_t bof = 0;
    while (bof < records.size() && records[bof].Pos != offset) ++bof;
    ASSERT_LT(bof, records.size());
    EXPECT_EQ(records[bof].Id, 0x0809);
    EXPECT_EQ(records[bof].Word(2), 0x0010);
    window2Options.push_back(records[IndexOf(records, 0x023E, bof)].Word(0));
  }
  EXPECT_NE(window2Options[0] & 0x0200, 0);
  EXPECT_EQ(window2Options[1] & 0x0200, 0);
}

// The selected bit of each sheet's WINDOW2 in a written book, by sheet.
std::vector<bool> SelectedSheets(TXLSWorkbook& book) {
  const auto records = ReadRecords(WriteToBytes(book));
  std::vector<bool> selected;
  for (std::size_t at = IndexOf(records, 0x023E); at < records.size();
       at = IndexOf(records, 0x023E, at + 1)) {
    selected.push_back(records[at].Word(0) & 0x0200);
  }
  return selected;
}

// Several selected sheets open as a group where typing edits them all: a
// new book selects its active sheet alone, a read one keeps its selection.
TEST(XLSWriter, SheetsAreSelectedAsReadAndANewBookSelectsItsActiveSheet) {
  struct Case {
    std::uint16_t activeTab;
    std::vector<bool> readSelection;  // empty: a new book
    std::vector<bool> written;
    std::uint16_t writtenTab;  // WINDOW1's
  };
  const std::vector<Case> cases = {
      {0, {}, {true, false, false}, 0},
      {2, {}, {false, false, true}, 2},
      {7, {}, {false, false, true}, 2},  // past the last sheet: the last
      {1, {false, true, false}, {false, true, false}, 1},
      {0, {true, false, true}, {true, false, true}, 0},  // a group stays a group
      {0, {false, false, false}, {false, false, false}, 0},
      {9, {false, true, false}, {false, true, false}, 2},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    book.Sheets().Add();
    book.Sheets().Add();
    book.Workbook().SetSelectedTab(c.activeTab);
    if (!c.readSelection.empty()) {
      TXLSWorkbook written;
      written.Sheets().Add();
      written.Sheets().Add();
      MemoryRawStream in(WriteToBytes(written));
      book.LoadFromStream(&in);
      for (int s = 0; s < 3; ++s) {
        TRecordStorageSheet& records = book.Sheets()[s].Records();
        const std::uint16_t options = records.GetWindow2Options() & ~0x0200;
        records.SetWindow2Options(c.readSelection[s] ? options | 0x0200 : options);
      }
      book.Workbook().SetSelectedTab(c.activeTab);
    }
    EXPECT_EQ(SelectedSheets(book), c.written) << c.activeTab;
    EXPECT_EQ(SelectedSheets(book), c.written) << "written again";
    EXPECT_EQ(Find(ReadRecords(WriteToBytes(book)), 0x003D)->Word(10), c.writtenTab)
        << c.activeTab;
  }
}

// The shown bit (0x0400) of each sheet's WINDOW2 in a written book, by sheet.
std::vector<bool> ShownSheets(TXLSWorkbook& book) {
  const auto records = ReadRecords(WriteToBytes(book));
  std::vector<bool> shown;
  for (std::size_t at = IndexOf(records, 0x023E); at < records.size();
       at = IndexOf(records, 0x023E, at + 1)) {
    shown.push_back(records[at].Word(0) & 0x0400);
  }
  return shown;
}

// A reader opens the book on the sheet whose window is shown: only the
// active one says so, in a new book, in a read one whose active tab moved
// and beside sheets added after the read.
TEST(XLSWriter, OnlyTheActiveSheetIsShown) {
  struct Case {
    bool read;
    int added;  // sheets added after the read
    std::uint16_t activeTab;
    std::vector<bool> shown;
  };
  const std::vector<Case> cases = {
      {false, 0, 0, {true, false, false}},
      {false, 0, 1, {false, true, false}},
      {false, 0, 9, {false, false, true}},  // past the last sheet: the last
      {true, 0, 2, {false, false, true}},
      {true, 2, 0, {true, false, false, false, false}},
      {true, 1, 3, {false, false, false, true}},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    book.Sheets().Add();
    book.Sheets().Add();
    if (c.read) {
      MemoryRawStream in(WriteToBytes(book));
      book.LoadFromStream(&in);
      for (int i = 0; i < c.added; ++i) book.Sheets().Add();
    }
    book.Workbook().SetSelectedTab(c.activeTab);
    EXPECT_EQ(ShownSheets(book), c.shown) << c.read << " " << c.added << " " << c.activeTab;
  }
}

TEST(XLSWriter, NewWorkbookRecordOrder) {
  TXLSWorkbook book;
  FillRunRow(book.Sheets()[0], 1);
  const auto records = ReadRecords(WriteToBytes(book));
  const std::size_t sheetBof = IndexOf(records, 0x0809, 1);
  ASSERT_LT(sheetBof, records.size());
  // Globals: BOF first, fonts before formats before XFs before STYLEs, the
  // SST after BOUNDSHEET, EOF last; no placeholder id ever reaches the file.
  EXPECT_EQ(records[0].Id, 0x0809);
  EXPECT_EQ(records[sheetBof - 1].Id, 0x000A);
  EXPECT_LT(IndexOf(records, 0x0031), IndexOf(records, 0x00E0));
  EXPECT_LT(IndexOf(records, 0x00E0), IndexOf(records, 0x0293));
  EXPECT_LT(IndexOf(records, 0x0085), IndexOf(records, 0x00FC));
  EXPECT_EQ(Count(records, 0x0293), 6u);
  // Four default fonts written: font 4 is never written.
  EXPECT_EQ(Count(records, 0x0031), 4u);
  EXPECT_EQ(Count(records, 0x0013), 1u);
  for (const auto& r : records) EXPECT_LT(r.Id, 0x8000) << std::hex << r.Id;
  // Sheet: DIMENSIONS before the first ROW and cell, WINDOW2 after the cells.
  const std::size_t dims = IndexOf(records, 0x0200, sheetBof);
  EXPECT_LT(dims, IndexOf(records, 0x0208, sheetBof));
  EXPECT_LT(dims, IndexOf(records, 0x00FD, sheetBof));
  EXPECT_LT(IndexOf(records, 0x00FD, sheetBof), IndexOf(records, 0x023E, sheetBof));
  EXPECT_EQ(records.back().Id, 0x000A);
  // Rows 1..2 (last + 1) and columns 0..6.
  EXPECT_EQ(records[dims].DWord(0), 1u);
  EXPECT_EQ(records[dims].DWord(4), 2u);
  EXPECT_EQ(records[dims].Word(8), 0);
  EXPECT_EQ(records[dims].Word(10), 6);
}

TEST(XLSWriter, WritingTwiceGivesIdenticalBytes) {
  TXLSWorkbook book;
  FillRunRow(book.Sheets()[0], 1);
  book.Sheets().Add();
  book.Sheets()[1].SetAsFloat(3, 7, 0.1 * 7);
  const auto first = WriteToBytes(book);
  const auto second = WriteToBytes(book);
  EXPECT_EQ(first, second);
  // The defaults taken at the first write stay: the lists are not flushed again.
  EXPECT_GT(book.Globals().Count(), 0u);
}

TEST(XLSWriter, ReadWorkbookWrittenTwiceGivesIdenticalBytesAndKeepsItsCells) {
  TXLSWorkbook original;
  FillRunRow(original.Sheets()[0], 1);
  original.Sheets().Add().Visibility = 1;
  original.Sheets()[1].SetAsString(0, 0, u"隐藏");
  const auto file = WriteToBytes(original);

  TXLSWorkbook book;
  MemoryRawStream in(file);
  book.LoadFromStream(&in);
  book.Sheets()[0].SetAsInteger(0, 2, 2);
  const auto first = WriteToBytes(book);
  EXPECT_EQ(WriteToBytes(book), first);

  TXLSWorkbook again;
  MemoryRawStream in2(first);
  again.LoadFromStream(&in2);
  ASSERT_EQ(again.Sheets().Count(), 2);
  EXPECT_EQ(again.Sheets()[0].GetAsString(2, 1), u"正常");
  EXPECT_EQ(again.Sheets()[0].GetAsString(5, 1), u"1.5");
  EXPECT_EQ(again.Sheets()[0].GetAsString(0, 2), u"2");
  EXPECT_EQ(again.Sheets()[1].GetAsString(0, 0), u"隐藏");
  // The hidden sheet stays hidden.
  EXPECT_EQ(again.Sheets()[1].Visibility, 1);
  const auto records = ReadRecords(first);
  // The file's TABID took the default's place; one is generated for the sheets.
  ASSERT_EQ(Count(records, 0x013D), 1u);
  EXPECT_EQ(Find(records, 0x013D)->Data, (std::vector<std::uint8_t>{1, 0, 2, 0}));
  const Rec* second = Find(records, 0x0085, IndexOf(records, 0x0085) + 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Data.at(4), 1);
}

TEST(XLSWriter, KeptGlobalsRecordsAndTheirRules) {
  TXLSWorkbook book;
  WriteToBytes(book);  // takes the defaults into the lists
  TRecordStorageGlobals& globals = book.Globals();
  // A protected structure's password hash, as a read file holds it, then the
  // default PASSWORD moved in beside it; a kept TABID with data; an OBPROJ.
  std::size_t password = 0;
  while (globals.GetRec(password).Id != 0x0013) ++password;
  globals.GetRec(password).Data = {0x34, 0x12};
  const std::uint8_t zero[2] = {0, 0};
  globals.AddRec(0x0013, zero, 2);
  const std::uint8_t kept[4] = {9, 0, 8, 0};
  globals.AddRec(0x013D, kept, 4);
  globals.AddRec(0x00D3, nullptr, 0);
  const std::uint8_t unknown[3] = {1, 2, 3};
  globals.AddRec(0x0862, unknown, 3);

  struct Case {
    bool preserveMacros;
    std::size_t obproj;
  };
  for (const Case& c : {Case{true, 1}, Case{false, 0}}) {
    book.PreserveMacros = c.preserveMacros;
    const auto records = ReadRecords(WriteToBytes(book));
    ASSERT_EQ(Count(records, 0x0013), 1u);
    EXPECT_EQ(Find(records, 0x0013)->Word(0), 0x1234);
    ASSERT_EQ(Count(records, 0x013D), 1u);
    EXPECT_EQ(Find(records, 0x013D)->Data, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(Count(records, 0x00D3), c.obproj);
    const Rec* other = Find(records, 0x0862);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Data, (std::vector<std::uint8_t>{1, 2, 3}));
  }
}

TEST(XLSWriter, PaneAndItsSelectionsFollowWindow2) {
  struct Case {
    int x, y;
    std::uint16_t activePane;
    std::size_t selections;
  };
  for (const Case& c : {Case{2, 0, 1, 2}, Case{0, 3, 2, 2}, Case{2, 3, 0, 4}}) {
    TXLSWorkbook book;
    TPane& pane = book.Sheets()[0].Pane();
    pane.PaneType = TPaneType::ptFrozen;
    pane.SplitColX = c.x;
    pane.SplitRowY = c.y;
    pane.LeftCol = c.x;
    pane.TopRow = c.y;
    const auto records = ReadRecords(WriteToBytes(book));
    const std::size_t window2 = IndexOf(records, 0x023E);
    ASSERT_LT(window2 + 1, records.size());
    ASSERT_EQ(records[window2 + 1].Id, 0x0041);
    EXPECT_EQ(records[window2 + 1].Word(8), c.activePane);
    EXPECT_EQ(Count(records, 0x0041), 1u);
    // The storage's own SELECTION is left out.
    EXPECT_EQ(Count(records, 0x001D), c.selections) << c.x << "," << c.y;
    for (std::size_t k = 0; k < c.selections; ++k) EXPECT_EQ(records[window2 + 2 + k].Id, 0x001D);
  }
}

// Another program's sheet holds the page-layout view and the zoom between
// WINDOW2 and PANE; the pane, read or set, goes behind them.
TEST(XLSWriter, PaneFollowsTheViewRecordsBehindWindow2) {
  const support::BookRecord plv{
      0x088B, support::ParseHex("8B 08 00 00 00 00 00 00 00 00 00 00 64 00 00 00")};
  const support::BookRecord scl{0x00A0, support::ParseHex("03 00 04 00")};
  const support::BookRecord pane{0x0041, support::ParseHex("01 00 01 00 01 00 01 00 00 00")};
  const auto selection = [](std::uint8_t number) {
    return support::BookRecord{0x001D,
                               support::ParseHex("0" + std::to_string(number) +
                                                 " 01 00 01 00 00 00 01 00 01 00 01 00 01 01")};
  };
  struct Case {
    std::vector<support::BookRecord> read;  // in place of the new sheet's SELECTION
    bool setPane;
    std::vector<std::uint16_t> written;  // from WINDOW2 on
  };
  const std::vector<Case> cases = {
      {{plv, scl, pane, selection(3), selection(2), selection(1), selection(0)},
       false,
       {0x023E, 0x088B, 0x00A0, 0x0041, 0x001D, 0x001D, 0x001D, 0x001D}},
      {{plv, scl, selection(3)},
       true,
       {0x023E, 0x088B, 0x00A0, 0x0041, 0x001D, 0x001D, 0x001D, 0x001D}},
      {{plv, scl, selection(3)}, false, {0x023E, 0x088B, 0x00A0, 0x001D}},
  };
  for (const Case& c : cases) {
    TXLSWorkbook fresh;
    std::vector<support::BookRecord> book =
        support::BookStreamRecords(support::WriteToMemory(fresh));
    auto window2 = std::find_if(book.begin(), book.end(),
                                [](const support::BookRecord& r) { return r.Id == 0x023E; });
    ASSERT_NE(window2, book.end());
    ASSERT_EQ((window2 + 1)->Id, 0x001D);
    book.erase(window2 + 1);
    book.insert(window2 + 1, c.read.begin(), c.read.end());
    TXLSWorkbook read;
    support::ReadMemory(read, support::BookDocument(book));
    if (c.setPane) {
      TPane& p = read.Sheets()[0].Pane();
      p.PaneType = TPaneType::ptFrozen;
      p.SplitColX = p.SplitRowY = p.LeftCol = p.TopRow = 1;
    }
    const auto records = ReadRecords(WriteToBytes(read));
    const std::size_t at = IndexOf(records, 0x023E);
    ASSERT_LE(at + c.written.size(), records.size());
    std::vector<std::uint16_t> ids;
    for (std::size_t k = 0; k < c.written.size(); ++k) ids.push_back(records[at + k].Id);
    EXPECT_EQ(ids, c.written) << c.setPane;
    EXPECT_EQ(Count(records, 0x0041), c.written.size() > 4 ? 1u : 0u);
  }
}

TEST(XLSWriter, MergedCellsAfterTheSelection) {
  TXLSWorkbook book;
  book.Sheets()[0].MergedCells().AddArea(0, 0, 3, 1);
  const auto records = ReadRecords(WriteToBytes(book));
  const std::size_t merged = IndexOf(records, 0x00E5);
  ASSERT_LT(merged, records.size());
  EXPECT_GT(merged, IndexOf(records, 0x001D));
  EXPECT_EQ(records[merged].Data, (std::vector<std::uint8_t>{1, 0, 0, 0, 1, 0, 0, 0, 3, 0}));
}

TEST(XLSWriter, ErrorInAGlobalsRecordNamesItsPositionAndLeavesTheFile) {
  TempDir dir;
  const auto path = dir.Path() / "book.xls";
  TXLSWorkbook book;
  const auto before = WriteRunBook(book, path);
  ASSERT_FALSE(before.empty());

  book.Sheets()[0].SetAsInteger(0, 9, 99);
  TXLSWriter writer(book);
  writer.OnGlobalsRecord = [](std::size_t position, std::uint16_t) {
    if (position == 4) throw Exception("disk trouble");
  };
  try {
    writer.Write(nullptr);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Error on writing record # 4\rdisk trouble");
  }
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"book.xls"});
}

TEST(XLSWriter, FailedDeliveryLeavesTheOldFile) {
  TempDir dir;
  const auto path = dir.Path() / "book.xls";
  TXLSWorkbook book;
  book.SetFilename(Utf8ToUtf16(path.string()));
  book.Write();
  const auto before = ReadFile(path);
  book.Sheets()[0].SetAsInteger(1, 1, 5);

  // The temporary file cannot be created: the folder takes no new files.
  {
    UnwritableFile folder(dir.Path());
    if (!folder.Ok()) GTEST_SKIP() << "the folder cannot be made unwritable here";
    EXPECT_THROW(book.Write(), Exception);
  }
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"book.xls"});

  // A folder that is a file: nothing is written, the file stays as it was.
  book.SetFilename(Utf8ToUtf16((path / "inner.xls").string()));
  EXPECT_THROW(book.Write(), Exception);
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"book.xls"});
}

// The disk takes only part of the new file (the size limit is reached
// halfway): the write fails and the old file stays whole beside no other.
TEST(XLSWriter, AWriteThatFailsHalfwayLeavesTheOldFile) {
  TempDir dir;
  const auto path = dir.Path() / "book.xls";
  TXLSWorkbook book;
  const auto before = WriteRunBook(book, path);
  for (int row = 2; row < 20000; ++row) FillRunRow(book.Sheets()[0], row);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 400000;  // the new file is about twice as large
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  EXPECT_THROW(book.Write(), Exception);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"book.xls"});
  book.Write();
  EXPECT_GT(std::filesystem::file_size(path), 400000u);
}

// BIFF5 has only the XOR obfuscation, which is not written.
TEST(XLSWriter, Biff5WritePasswordIsRefusedAndNothingIsWritten) {
  TempDir dir;
  const auto path = dir.Path() / "book.xls";
  TXLSWorkbook book;
  book.SetVersion(TExcelVersion::xvExcel50);
  book.SetFilename(Utf8ToUtf16(path.string()));
  book.Write();
  const auto before = ReadFile(path);
  book.WritePassword = u"secret";
  try {
    book.Write();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("encrypt"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"book.xls"});
}

TEST(XLSWriter, Biff5BookUsesTheBookStream) {
  TXLSWorkbook book;
  book.SetVersion(TExcelVersion::xvExcel50);
  FillRunRow(book.Sheets()[0], 1);
  const auto records = ReadRecords(WriteToBytes(book));
  // LABEL, not LABELSST, and the BOUNDSHEET names in 8-bit text.
  EXPECT_EQ(Count(records, 0x00FD), 0u);
  EXPECT_EQ(Count(records, 0x0204), 3u);
  // BIFF5 versions of the defaults; no records BIFF5 does not have.
  EXPECT_EQ(records[0].Word(0), 0x0500);
  EXPECT_EQ(Find(records, 0x005C)->Data.size(), 32u);
  for (std::uint16_t id : {0x00FC, 0x00FF, 0x013D, 0x0161, 0x01AF, 0x01C1})
    EXPECT_EQ(Count(records, id), 0u) << std::hex << id;
  const Rec* sheet = Find(records, 0x0085);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->Data.size(), 7u + 6u);
}

// BIFF5 and BIFF4 readers take another default palette than BIFF8 for the
// entries from 24 on, so a book whose colours are BIFF8's names them in a
// PALETTE; one read from an older file without PALETTE means the old ones.
TEST(XLSWriter, OlderVersionsNameTheBiff8ColoursInAPalette) {
  struct Case {
    const char* what;
    TExcelVersion version;
    bool fromBiff5File;
    bool palette;
  };
  const Case cases[] = {
      {"new BIFF8 book", TExcelVersion::xvExcel97, false, false},
      {"new BIFF5 book", TExcelVersion::xvExcel50, false, true},
      {"new BIFF4 book", TExcelVersion::xvExcel40, false, true},
      {"BIFF5 book read without PALETTE", TExcelVersion::xvExcel50, true, false},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    if (c.fromBiff5File) {
      std::vector<support::BookRecord> records = support::BookStreamRecords(ReadFile(
          std::string(KANBAN_TEST_DATA) + "/reader/xlrd/sheetjs__biff5__text_and_numbers.xls"));
      std::erase_if(records, [](const support::BookRecord& r) { return r.Id == 0x0092; });
      support::ReadMemory(book, support::BookDocument(records, TExcelVersion::xvExcel50));
    }
    book.SetVersion(c.version);
    book.Sheets()[0].SetAsInteger(0, 0, 7);
    book.Sheets()[0].GetCell(0, 0)->SetFillPatternForeColor(TExcelColor::xcRose);
    const auto records = c.version == TExcelVersion::xvExcel40
                             ? ReadPlainRecords(WriteToBytes(book))
                             : ReadRecords(WriteToBytes(book));
    const Rec* palette = Find(records, 0x0092);
    ASSERT_EQ(palette != nullptr, c.palette) << c.what;
    if (palette == nullptr) continue;
    // After the cell formats and styles, before the sheets.
    EXPECT_GT(IndexOf(records, 0x0092), IndexOf(records, 0x0293)) << c.what;
    EXPECT_LT(IndexOf(records, 0x0092), IndexOf(records, 0x0085)) << c.what;
    ASSERT_EQ(palette->Data.size(), 2u + 56u * 4u) << c.what;
    EXPECT_EQ(palette->Word(0), 56u) << c.what;
    for (std::size_t i = 8; i < 64; ++i)
      EXPECT_EQ(palette->DWord(2 + (i - 8) * 4), DefaultPalette[i]) << c.what << " colour " << i;
    // Rose, as red, green and blue bytes.
    EXPECT_EQ(palette->DWord(2 + (45 - 8) * 4), 0x00CC99FFu) << c.what;
  }
}

TEST(XLSWriter, Biff4WritesOnlyTheFirstSheetAsAPlainFile) {
  TXLSWorkbook book;
  book.SetVersion(TExcelVersion::xvExcel40);
  book.Sheets()[0].SetAsInteger(0, 0, 7);
  book.Sheets().Add().SetAsInteger(0, 0, 8);
  book.Sheets().Add();
  MemoryRawStream out;
  book.SaveToStream(&out);
  MemoryRawStream in(out.TakeBytes());
  TXLSStream stream;
  stream.OpenOn(in, TExcelVersion::xvExcel40);
  std::vector<std::uint16_t> ids;
  TRecordHeader h;
  while (stream.ReadHeader(h) == 4) {
    ids.push_back(h.Id);
    std::vector<std::uint8_t> data(h.Length);
    if (h.Length > 0) stream.ReadData(h, data.data(), h.Length);
  }
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), 0x0409);
  EXPECT_EQ(ids.back(), 0x000A);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0409), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x000A), 1);
  // No pane: no SELECTION.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x001D), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0443), book.XFTable().Count());
}

}  // namespace
}  // namespace xls
