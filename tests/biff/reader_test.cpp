// The record walk of the workbook reader on small hand-made books.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "biff/CompoundDocument.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSStream2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Record(Bytes& out, std::uint16_t id, const Bytes& data) {
  out.push_back(static_cast<std::uint8_t>(id));
  out.push_back(static_cast<std::uint8_t>(id >> 8));
  out.push_back(static_cast<std::uint8_t>(data.size()));
  out.push_back(static_cast<std::uint8_t>(data.size() >> 8));
  out.insert(out.end(), data.begin(), data.end());
}

// BOF data: version word, sub-stream type, then padding to `size`.
Bytes BofData(std::uint16_t version, std::uint16_t type, std::size_t size = 16) {
  Bytes d(size, 0);
  d[0] = static_cast<std::uint8_t>(version);
  d[1] = static_cast<std::uint8_t>(version >> 8);
  d[2] = static_cast<std::uint8_t>(type);
  d[3] = static_cast<std::uint8_t>(type >> 8);
  return d;
}

void Bof8(Bytes& out, std::uint16_t type, std::size_t size = 16) {
  Record(out, 0x0809, BofData(0x0600, type, size));
}

Bytes Compound(const Bytes& book, const std::u16string& name = u"Workbook") {
  auto doc = CompoundDocument::CreateInMemory();
  auto s = doc->Root().CreateStream(name);
  s->Write(book.data(), book.size());
  s.reset();
  return doc->Serialize();
}

void Load(TXLSWorkbook& book, const Bytes& file) {
  MemoryRawStream stream(file);
  book.LoadFromStream(&stream);
}

std::string ReadError(const Bytes& file, bool withPassword = false) {
  TXLSWorkbook book;
  if (withPassword) book.OnPassword = [](TXLSWorkbook&, std::u16string& pw) { pw.assign(1, u'x'); };
  try {
    Load(book, file);
  } catch (const Exception& e) {
    return e.what();
  }
  return "<no error>";
}

Bytes Globals8(const std::vector<std::pair<std::uint16_t, Bytes>>& records) {
  Bytes b;
  Bof8(b, 0x0005);
  for (const auto& [id, data] : records) Record(b, id, data);
  Record(b, 0x000A, {});
  return b;
}

TEST(Reader, RefusesWhatIsNoWorkbook) {
  EXPECT_EQ(ReadError(Bytes(600, 0x41)), "File is not a Excel Workbook");
  EXPECT_EQ(ReadError(Compound(Globals8({}), u"Other")), "File is not a Excel Workbook");
  EXPECT_EQ(ReadError(Bytes{}), "File is not a Excel Workbook");
  TXLSWorkbook book;
  book.SetFilename(u"/nonexistent/dir/book.xls");
  EXPECT_THROW(book.Read(), Exception);
}

// Only a regular file is read, and what it is shows in its first bytes: a
// folder, a fifo (which would block), a device (which never ends) and a file
// that is no workbook each fail at once with the system's reason.
TEST(Reader, OpensOnlyARegularFileAndSaysWhyNot) {
  char pattern[] = "/tmp/xls-open-XXXXXX";
  const std::filesystem::path dir = ::mkdtemp(pattern);
  ASSERT_EQ(::mkfifo((dir / "fifo.xls").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.xls");
  std::ofstream(dir / "text.xls") << "just some text, no workbook\n";
  struct Case {
    std::filesystem::path path;
    std::string error;
  };
  const Case cases[] = {
      {dir / "missing.xls",
       "Cannot open file \"" + (dir / "missing.xls").string() + "\": " + std::strerror(ENOENT)},
      {dir / "folder.xls",
       "Cannot open file \"" + (dir / "folder.xls").string() + "\": " + std::strerror(EISDIR)},
      {dir / "fifo.xls",
       "Cannot open file \"" + (dir / "fifo.xls").string() + "\": not a regular file"},
      {"/dev/zero", "Cannot open file \"/dev/zero\": not a regular file"},
      {dir / "text.xls", "File is not a Excel Workbook"},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    book.SetFilename(Utf8ToUtf16(c.path.string()));
    try {
      book.Read();
      ADD_FAILURE() << c.path << ": no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(Reader, ErrorsNameTheRecordNumberIdAndOffset) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint16_t, Bytes>> records;
    std::string message;
    bool password = false;
  };
  // The globals BOF takes bytes 0-19; the failing record's header ends at 24.
  const std::vector<Case> cases = {
      {"id with bit 15",
       {{0x8001, {}}},
       "Error on reading record # 1, 8001 Offs: 00000018\r"
       "Bad record in file"},
      {"XOR obfuscation",
       {{0x002F, {0, 0, 1, 2, 3, 4}}},
       "Error on reading record # 1, 002F Offs: 0000001E\r"
       "File encrypted with non-standard key. French?"},
      {"unknown scheme",
       {{0x002F, {7, 0}}},
       "Error on reading record # 1, 002F Offs: 0000001A\r"
       "Can not read file, unknown type of encryption."},
      {"CryptoAPI",
       {{0x002F, {1, 0, 2, 0, 2, 0}}},
       "Error on reading record # 1, 002F Offs: 0000001E\r"
       "Can not read file: CryptoAPI encryption is not supported."},
      {"no password handler",
       {{0x002F, Bytes{1, 0, 1, 0, 1, 0}}},
       "Error on reading record # 1, 002F Offs: 0000001E\r"
       "File is encrypted. Password required."},
      {"short RC4 FILEPASS", {{0x002F, Bytes{1, 0, 1, 0, 1, 0}}}, "", true},
      {"sheet without BOUNDSHEET",
       {{0x0809, BofData(0x0600, 0x0010)}},
       "Error on reading record # 1, 0809 Offs: 00000028\r"
       "Worksheet 1 has no BOUNDSHEET record"},
      {"VB module",
       {{0x0809, BofData(0x0600, 0x0006)}},
       "Error on reading record # 1, 0809 Offs: 00000028\rVB module unhandled"},
      {"BIFF4 macro",
       {{0x0809, BofData(0x0600, 0x0040)}},
       "Error on reading record # 1, 0809 Offs: 00000028\rBIFF4 Macro unhandled"},
      {"short BOF",
       {{0x0809, {0, 6}}},
       "Error on reading record # 1, 0809 Offs: 0000001A\rInvalid BOF size"},
  };
  for (const Case& c : cases) {
    const std::string got = ReadError(Compound(Globals8(c.records)), c.password);
    if (c.message.empty()) {
      EXPECT_THAT(got, testing::StartsWith("Error on reading record # 1, 002F")) << c.what;
    } else {
      EXPECT_EQ(got, c.message) << c.what;
    }
  }
  // A globals BOF over 256 bytes.
  Bytes big;
  Bof8(big, 0x0005, 260);
  Record(big, 0x000A, {});
  EXPECT_EQ(ReadError(Compound(big)),
            "Error on reading record # 0, 0809 Offs: 00000108\rInvalid BOF size");
}

TEST(Reader, KeepsUninterpretedRecordsInFileOrderAndDropsTheRest) {
  const std::vector<std::pair<std::uint16_t, Bytes>> records = {
      {0x00D3, {7}},           // OBPROJ: kept
      {0x003C, {1, 2, 3}},     // CONTINUE behind a kept record: kept
      {0x00D7, {0, 0, 0, 0}},  // DBCELL: dropped
      {0x003C, {4, 5}},        // CONTINUE behind a dropped record: dropped
      {0x01AA, Bytes(8, 0)},   // USERSVIEWBEGIN
      {0x0160, {1, 0}},        //   inside the custom view: dropped
      {0x01AB, {}},            // USERSVIEWEND
      {0x020B, Bytes(16, 0)},  // INDEX: dropped
      {0x01C0, {}},            // dropped
      {0x01A9, Bytes(4, 0)},   // USERBVIEW: dropped
      {0x00E1, {9, 9}},        // INTERFACEHDR: kept
  };
  Bytes book = Globals8(records);
  Record(book, 0x8001, {});  // after the last EOF: never read
  TXLSWorkbook wb;
  ASSERT_NO_THROW(Load(wb, Compound(book)));
  std::vector<std::uint16_t> kept;
  for (std::uint16_t id : wb.Globals().Ids())
    if (id == 0x00E1 || id == 0x003C || id == 0x00D3 || id == 0x0160 || id == 0x01AA ||
        id == 0x01AB || id == 0x00D7 || id == 0x020B || id == 0x01C0 || id == 0x01A9)
      kept.push_back(id);
  EXPECT_THAT(kept, testing::ElementsAre(0x00D3, 0x003C, 0x00E1));
  EXPECT_EQ(wb.Version(), TExcelVersion::xvExcel97);
  EXPECT_FALSE(wb.IsNewWorkbook());
}

TEST(Reader, ReportsProgressFromZeroToHundred) {
  std::vector<std::pair<std::uint16_t, Bytes>> records(450, {0x013D, Bytes(20, 0)});
  TXLSWorkbook book;
  std::vector<int> seen;
  book.OnProgress = [&](TXLSWorkbook&, std::int32_t v) { seen.push_back(v); };
  Load(book, Compound(Globals8(records)));
  ASSERT_GE(seen.size(), 5u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_GT(seen[1], 0);
}

// A plain BIFF4 worksheet, with an embedded chart whose sub-stream (with a
// nested BOF) stays with the sheet's records up to its own EOF, and a record
// too long for the version that is passed over uncounted.
TEST(Reader, ReadsAPlainBiff4WorksheetWithAnEmbeddedChartKeptWhole) {
  Bytes b;
  Record(b, 0x0409, BofData(0x0000, 0x0010, 6));
  Record(b, 0x013D, {1, 0});
  Record(b, 0x0409, BofData(0x0000, 0x0020, 6));
  Record(b, 0x1001, {1, 2});
  Record(b, 0x0409, BofData(0x0000, 0x0020, 6));
  Record(b, 0x000A, {});
  Record(b, 0x1002, {3});
  Record(b, 0x000A, {});
  Record(b, 0x0012, Bytes(3000, 0));  // longer than 2080: skipped
  Record(b, 0x000A, {});
  Record(b, 0x8001, {});  // after the sheet's EOF: never read
  TXLSWorkbook book;
  ASSERT_NO_THROW(Load(book, b));
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel40);
  ASSERT_EQ(book.Sheets().Count(), 1);
  EXPECT_EQ(book.Sheets()[0].GetName(), u"Sheet1");
  std::vector<std::uint16_t> ids = book.Sheets()[0].Records().Ids();
  const auto first = std::find(ids.begin(), ids.end(), 0x013D);
  ASSERT_NE(first, ids.end());
  EXPECT_THAT(std::vector<std::uint16_t>(first, first + 7),
              testing::ElementsAre(0x013D, 0x0409, 0x1001, 0x0409, 0x000A, 0x1002, 0x000A));

  // Without its EOF the chart is an error, not a hang.
  Bytes cut;
  Record(cut, 0x0409, BofData(0x0000, 0x0010, 6));
  Record(cut, 0x0409, BofData(0x0000, 0x0020, 6));
  Record(cut, 0x1001, {1, 2});
  EXPECT_THAT(ReadError(cut), testing::EndsWith("\rChart sub-stream without EOF"));

  // The record number leaves the skipped record out.
  Bytes skip;
  Record(skip, 0x0409, BofData(0x0000, 0x0010, 6));
  Record(skip, 0x0012, Bytes(3000, 0));
  Record(skip, 0x8001, {});
  EXPECT_THAT(ReadError(skip), testing::StartsWith("Error on reading record # 1, 8001"));
}

}  // namespace
}  // namespace xls

namespace xls {
namespace {

Bytes BoundSheet(const std::string& name, std::uint8_t type = 0) {
  Bytes d = {0, 0, 0, 0, 0, type, static_cast<std::uint8_t>(name.size()), 0};
  for (char c : name) d.push_back(static_cast<std::uint8_t>(c));
  return d;
}

// Worksheets take the BOUNDSHEET names in file order; a chart sheet between
// them uses up its own name and is kept whole up to its EOF.
TEST(Reader, NamesWorksheetsInFileOrderPastAChartSheet) {
  Bytes b;
  Bof8(b, 0x0005);
  Record(b, 0x0085, BoundSheet("First"));
  Record(b, 0x0085, BoundSheet("Chart1", 2));
  Record(b, 0x0085, BoundSheet("Second"));
  Record(b, 0x000A, {});
  for (int sheet = 0; sheet < 3; ++sheet) {
    Bof8(b, sheet == 1 ? 0x0020 : 0x0010);
    if (sheet == 1) {
      Record(b, 0x1002, {1});
      Bof8(b, 0x0020);  // nested
      Record(b, 0x000A, {});
    }
    Record(b, 0x000A, {});
  }
  TXLSWorkbook book;
  ASSERT_NO_THROW(Load(book, Compound(b)));
  ASSERT_EQ(book.Sheets().Count(), 2);
  EXPECT_EQ(book.Sheets()[0].GetName(), u"First");
  EXPECT_EQ(book.Sheets()[1].GetName(), u"Second");
  ASSERT_EQ(book.SheetCharts().Count(), 1);
  const TSheetChart& chart = book.SheetCharts().GetItem(0);
  EXPECT_EQ(chart.Name, u"Chart1");
  EXPECT_EQ(chart.SheetIndex, 1);
  std::vector<std::uint16_t> chartIds;
  for (std::size_t i = 0; i < chart.RecordCount(); ++i) chartIds.push_back(chart.GetRecord(i).Id);
  EXPECT_THAT(chartIds, testing::ElementsAre(0x0809, 0x1002, 0x0809, 0x000A, 0x000A));

  // Two sheets whose names differ only by case: an error, not a dialog.
  Bytes dup;
  Bof8(dup, 0x0005);
  Record(dup, 0x0085, BoundSheet("Data"));
  Record(dup, 0x0085, BoundSheet("DATA"));
  Record(dup, 0x000A, {});
  Bof8(dup, 0x0010);
  Record(dup, 0x000A, {});
  Bof8(dup, 0x0010);
  Record(dup, 0x000A, {});
  EXPECT_THAT(ReadError(Compound(dup)), testing::EndsWith("\rSheet name \"DATA\" allready exists"));
}

// A cut stream never reads as a smaller workbook; a chart sheet that is the
// last sheet ends the read with its own EOF.
TEST(Reader, EndsAtTheLastSheetsEofAndRefusesACutStream) {
  Bytes b;
  Bof8(b, 0x0005);
  Record(b, 0x0085, BoundSheet("Data"));
  Record(b, 0x0085, BoundSheet("Chart1", 2));
  Record(b, 0x000A, {});
  Bof8(b, 0x0010);
  Record(b, 0x000A, {});
  Bytes cut = b;
  Bof8(b, 0x0020);
  Record(b, 0x000A, {});
  Record(b, 0x8001, {});  // after the chart sheet's EOF: never read
  TXLSWorkbook book;
  ASSERT_NO_THROW(Load(book, Compound(b)));
  EXPECT_EQ(book.Sheets().Count(), 1);
  EXPECT_EQ(ReadError(Compound(cut)),
            "The workbook stream ends before its last EOF (after record # 5)");
  EXPECT_EQ(ReadError(Compound({})), "The workbook stream holds no records");
}

}  // namespace
}  // namespace xls
