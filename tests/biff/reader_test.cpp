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
#include "drawing/DrawingObjChart2.h"
#include "workbook/Cell2.h"
#include "workbook/CellFormats2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/NumberFormats2.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSUtils2.h"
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

// Every sheet in the order of the book's BOUNDSHEET records, as its reader
// placed them: a chart sheet at its SheetIndex, the worksheets around.
std::vector<std::u16string> AllSheets(TXLSWorkbook& book) {
  const int total = book.Sheets().Count() + book.SheetCharts().Count();
  std::vector<std::u16string> order(static_cast<std::size_t>(total));
  std::vector<bool> taken(order.size(), false);
  for (int c = 0; c < book.SheetCharts().Count(); ++c) {
    const TSheetChart& chart = book.SheetCharts().GetItem(c);
    const auto at = static_cast<std::size_t>(chart.SheetIndex);
    if (at >= order.size()) return {u"chart " + chart.Name + u" past the end"};
    order[at] = chart.Name;
    taken[at] = true;
  }
  for (std::size_t at = 0, s = 0; at < order.size(); ++at) {
    if (!taken[at]) order[at] = book.Sheets()[static_cast<int>(s++)].GetName();
  }
  return order;
}

// Chart sheets keep their place among all sheets, so their references to
// other sheets (by position) still name the sheets they plotted.
TEST(Reader, EverySheetKeepsItsPlaceAmongAllSheetsThroughAWrite) {
  const std::vector<std::pair<std::string, bool>> sheets = {
      {"Sheet1", false},     {"Chart1", true},  {"Chart2", true},
      {"Pareto", false},     {"Chart3", true},  {"Chart4", true},
      {"Pareto (2)", false}, {"Sheet2", false}, {"Sheet3", false}};
  Bytes b;
  Bof8(b, 0x0005);
  for (const auto& [name, chart] : sheets) Record(b, 0x0085, BoundSheet(name, chart ? 2 : 0));
  Record(b, 0x000A, {});
  for (const auto& sheet : sheets) {
    Bof8(b, sheet.second ? 0x0020 : 0x0010);
    Record(b, 0x000A, {});
  }
  TXLSWorkbook book;
  ASSERT_NO_THROW(Load(book, Compound(b)));
  std::vector<std::u16string> want;
  for (const auto& sheet : sheets) want.push_back(Utf8ToUtf16(sheet.first));
  EXPECT_EQ(AllSheets(book), want);
  MemoryRawStream out;
  book.SaveToStream(&out);
  TXLSWorkbook again;
  ASSERT_NO_THROW(Load(again, out.TakeBytes()));
  EXPECT_EQ(AllSheets(again), want);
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

// A cell record of BIFF2: row, column, three attribute bytes, then the value.
Bytes Cell2(std::uint16_t row, std::uint16_t col, const Bytes& value) {
  Bytes d = {static_cast<std::uint8_t>(row),
             static_cast<std::uint8_t>(row >> 8),
             static_cast<std::uint8_t>(col),
             static_cast<std::uint8_t>(col >> 8),
             0,
             0,
             0};
  for (std::uint8_t v : value) d.push_back(v);
  return d;
}

// BIFF2 lays out FONT without colour or weight (FONTCOLOR follows it), and
// has cell records of its own; the cells take XF 15.
TEST(Reader, ReadsTheCellAndFontRecordsOfABiff2Worksheet) {
  Bytes b;
  Record(b, 0x0009, {0x02, 0x00, 0x10, 0x00});
  Record(b, 0x0031, {200, 0, 0x00, 0x00, 5, 'A', 'r', 'i', 'a', 'l'});
  Record(b, 0x0031, {240, 0, 0x0F, 0x00, 7, 'C', 'o', 'u', 'r', 'i', 'e', 'r'});
  Record(b, 0x0045, {10, 0});  // the second font's colour
  Record(b, 0x0043, {0, 0, 0, 0});
  Record(b, 0x0004, Cell2(0, 0, {5, 'H', 'e', 'l', 'l', 'o'}));
  Record(b, 0x0002, Cell2(0, 1, {0xFF, 0xFF}));
  Record(b, 0x0003, Cell2(0, 2, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}));  // -2.5
  Record(b, 0x0001, Cell2(1, 0, {}));
  Record(b, 0x0005, Cell2(1, 1, {1, 0}));
  Record(b, 0x0005, Cell2(1, 2, {0x07, 1}));
  Record(b, 0x0006, Cell2(2, 0, {0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 4, 0x17, 2, 'a', 'b'}));
  Record(b, 0x0007, {2, 'a', 'b'});
  Record(b, 0x000A, {});
  TXLSWorkbook book;
  ASSERT_NO_THROW(Load(book, b));
  EXPECT_EQ(book.Version(), TExcelVersion::xvExcel21);
  TSheet& sheet = book.Sheets()[0];
  const std::vector<std::pair<std::pair<int, int>, std::u16string>> cells = {
      {{0, 0}, u"Hello"},   {{1, 0}, u"65535"}, {{2, 0}, u"-2.5"}, {{1, 1}, u"TRUE"},
      {{2, 1}, u"#DIV/0!"}, {{0, 2}, u"ab"},    {{0, 1}, u""}};
  for (const auto& [at, text] : cells) {
    EXPECT_EQ(sheet.GetAsString(at.first, at.second), text) << at.first << "," << at.second;
  }
  const TCell* blank = sheet.Cells().Find(1 * 256 + 0);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->XFIndex(), 15);
  EXPECT_GE(book.XFTable().Count(), 16);
  ASSERT_GE(book.Fonts().Count(), 2);
  const TXFont& plain = book.Fonts().GetItem(0);
  EXPECT_EQ(plain.Name(), u"Arial");
  EXPECT_EQ(plain.Size20(), 200);
  EXPECT_TRUE(plain.Style().Empty());
  const TXFont& styled = book.Fonts().GetItem(1);
  EXPECT_EQ(styled.Name(), u"Courier");
  EXPECT_EQ(styled.Size20(), 240);
  EXPECT_TRUE(styled.Style().Has(TXFontStyle::xfsBold));
  EXPECT_TRUE(styled.Style().Has(TXFontStyle::xfsItalic));
  EXPECT_TRUE(styled.Style().Has(TXFontStyle::xfsStrikeOut));
  EXPECT_EQ(styled.Underline(), TXUnderline::xulSingle);
  EXPECT_EQ(styled.Color(), static_cast<TExcelColor>(10));
}

Bytes Word16(std::initializer_list<int> words) {
  Bytes b;
  for (int w : words) {
    b.push_back(static_cast<std::uint8_t>(w));
    b.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return b;
}

// A BIFF4 book keeps its cell formats (their fonts, number formats, borders
// and fill), its palette and its column widths through a write.
TEST(Reader, ABiff4BookKeepsItsFormatsPaletteAndColumnWidths) {
  Bytes b;
  Record(b, 0x0409, BofData(0x0000, 0x0010, 6));
  for (const char* name : {"Arial", "Courier"}) {
    Bytes font = Word16({200, 0x0001, 0x7FFF});
    font.push_back(static_cast<std::uint8_t>(std::strlen(name)));
    font.insert(font.end(), name, name + std::strlen(name));
    Record(b, 0x0231, font);
  }
  for (const std::string text : {"General", "0.00", "yy\\-mm\\-dd"}) {
    Bytes format = {0, 0, static_cast<std::uint8_t>(text.size())};
    format.insert(format.end(), text.begin(), text.end());
    Record(b, 0x041E, format);
  }
  const Bytes plain = {0, 0, 0xF5, 0xFF, 0x20, 0x00, 0x00, 0xCE, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) Record(b, 0x0443, plain);
  // XF 16: font 1, "0.00", centred, solid fill in colours 12 and 13, a thin
  // top border in colour 10 and a medium bottom one in colour 24.
  // The fill word: pattern 1 | 12 << 6 | 13 << 11.
  Record(b, 0x0443, {1, 1, 0x01, 0x00, 0x22, 0xFC, 0x01, 0x6B, 0x51, 0, 0xC2, 0});
  Record(b, 0x0443, {0, 2, 0x01, 0x00, 0x20, 0x04, 0x00, 0xCE, 0, 0, 0, 0});  // XF 17: dates
  Bytes palette = Word16({16});
  for (int i = 0; i < 16; ++i) {
    palette.insert(palette.end(), {static_cast<std::uint8_t>(i * 16), 0x20, 0x40, 0});
  }
  Record(b, 0x0092, palette);
  Record(b, 0x007D, Word16({1, 2, 3000, 16, 0, 0}));
  Record(b, 0x0203, Word16({0, 1, 16, 0, 0, 0, 0x4004}));  // 2.5
  Record(b, 0x0203, Word16({1, 1, 17, 0, 0, 0x0000, 0x40E1}));
  Record(b, 0x000A, {});

  const auto check = [](TXLSWorkbook& book, const std::string& what) {
    TCellFormats& table = book.XFTable();
    TSheet& sheet = book.Sheets()[0];
    const TCell* number = sheet.Cells().Find(0 * 256 + 1);
    const TCell* date = sheet.Cells().Find(1 * 256 + 1);
    ASSERT_TRUE(number != nullptr && date != nullptr) << what;
    const TCellFormat& xf = table.GetItem(number->XFIndex());
    EXPECT_EQ(xf.GetFontIndex(), 1) << what;
    EXPECT_EQ(table.NumberFormats().GetById(xf.GetNumberFormatId()).Value(), u"0.00") << what;
    EXPECT_EQ(xf.GetHorizAlignment(), 2) << what;
    EXPECT_EQ(xf.GetFillPattern(), static_cast<TExcelFillPattern>(1)) << what;
    EXPECT_EQ(xf.GetFillPatternForeColor(), static_cast<TExcelColor>(12)) << what;
    EXPECT_EQ(xf.GetFillPatternBackColor(), static_cast<TExcelColor>(13)) << what;
    EXPECT_EQ(xf.GetBorderTopStyle(), TCellBorderStyle::cbsThin) << what;
    EXPECT_EQ(xf.GetBorderTopColor(), static_cast<TExcelColor>(10)) << what;
    EXPECT_EQ(xf.GetBorderBottomStyle(), TCellBorderStyle::cbsMedium) << what;
    EXPECT_EQ(xf.GetBorderBottomColor(), TExcelColor::xcAutomatic) << what;
    const TCellFormat& dates = table.GetItem(date->XFIndex());
    EXPECT_EQ(table.NumberFormats().GetById(dates.GetNumberFormatId()).Value(), u"yy\\-mm\\-dd")
        << what;
    EXPECT_EQ(WorkbookPalette()[9], 0x00402010u) << what;
    ASSERT_NE(sheet.Columns().GetItem(2), nullptr) << what;
    EXPECT_EQ(sheet.Columns().GetItem(2)->Width(), 3000) << what;
  };
  TXLSWorkbook book;
  ASSERT_NO_THROW(Load(book, b));
  check(book, "read");
  MemoryRawStream out;
  book.SaveToStream(&out);
  TXLSWorkbook again;
  ASSERT_NO_THROW(Load(again, out.TakeBytes()));
  EXPECT_EQ(again.Version(), TExcelVersion::xvExcel40);
  check(again, "written and read again");
}

}  // namespace
}  // namespace xls
