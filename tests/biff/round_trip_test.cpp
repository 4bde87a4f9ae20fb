// Whatever the engine reads it can write, and the copy reads back the same:
// small hand-made books of the shapes that once read but could not be
// written, or were written with something lost.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "biff/CompoundDocument.h"
#include "biff/XLSStream2.h"
#include "temp_dir.h"
#include "tests/support/BookRoundTrip.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr TExcelVersion kB8 = TExcelVersion::xvExcel97;
constexpr TExcelVersion kB5 = TExcelVersion::xvExcel50;

struct Rec {
  std::uint16_t Id;
  Bytes Data;
};

// Little-endian record data.
struct B {
  Bytes d;
  B& u8(int v) {
    d.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  B& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  B& u32(std::uint32_t v) {
    return u16(static_cast<int>(v & 0xFFFF)).u16(static_cast<int>(v >> 16));
  }
  B& str(const std::string& s) {
    for (char c : s) u8(static_cast<unsigned char>(c));
    return *this;
  }
  operator Bytes() const { return d; }
};

Bytes Bof(TExcelVersion v, int type) {
  if (v == kB8) return B().u16(0x0600).u16(type).u16(0x1FA9).u16(0x07CD).u32(0xC1).u32(0x406);
  return B().u16(0x0500).u16(type).u16(0x1FA9).u16(0x07CD);
}

// The globals' first records: BOF, the four fonts and sixteen cell formats
// every book holds.
std::vector<Rec> GlobalsHead(TExcelVersion v) {
  std::vector<Rec> recs{{0x0809, Bof(v, 0x0005)}};
  for (int i = 0; i < 4; ++i) {
    B font;
    font.u16(200).u16(0).u16(8).u16(400).u16(0).u8(0).u8(2).u8(0).u8(0).u8(5);
    if (v == kB8) font.u8(0);
    recs.push_back({0x0031, font.str("Arial")});
  }
  for (int i = 0; i < 16; ++i) recs.push_back({0x00E0, Bytes(v == kB8 ? 20 : 16, 0)});
  return recs;
}

// A BIFF5 name or text of 8-bit bytes with an 8-bit count.
Bytes BoundSheet5(const std::string& name) {
  return B().u32(0).u8(0).u8(0).u8(static_cast<int>(name.size())).str(name);
}

Bytes Label5(int row, int col, const std::string& text) {
  return B().u16(row).u16(col).u16(15).u16(static_cast<int>(text.size())).str(text);
}

// The book stream of `recs` in a compound document.
Bytes Document(TExcelVersion v, const std::vector<Rec>& recs) {
  MemoryRawStream out;
  TXLSStream stream;
  stream.SetTargetStream(&out);
  stream.OpenWrite({}, v);
  for (const Rec& r : recs) {
    stream.WriteHeader(r.Id, static_cast<std::uint16_t>(r.Data.size()));
    if (!r.Data.empty()) stream.Write(r.Data.data(), static_cast<std::uint32_t>(r.Data.size()));
  }
  stream.Close();
  return out.TakeBytes();
}

// The records of a written document's book stream.
std::vector<Rec> Records(const Bytes& file) {
  TXLSStream stream;
  stream.SetSourceBytes(file);
  stream.OpenRead("");
  std::vector<Rec> recs;
  TRecordHeader h;
  while (stream.ReadHeader(h) == 4) {
    Rec r{h.Id, Bytes(h.Length)};
    if (h.Length > 0) stream.ReadData(h, r.Data.data(), h.Length);
    recs.push_back(std::move(r));
  }
  return recs;
}

void Load(TXLSWorkbook& book, const Bytes& file) {
  MemoryRawStream in(file);
  book.LoadFromStream(&in);
}

Bytes Save(TXLSWorkbook& book) {
  MemoryRawStream out;
  book.SaveToStream(&out);
  return out.TakeBytes();
}

// Every sheet's name and cells as text, for comparing a book with its copy.
std::vector<std::u16string> Contents(TXLSWorkbook& book) {
  std::vector<std::u16string> lines;
  for (int i = 0; i < book.Sheets().Count(); ++i) {
    TSheet& sheet = book.Sheets()[i];
    lines.push_back(u"#" + sheet.GetName());
    for (int row = 0; row < 4; ++row) {
      for (int col = 0; col < 4; ++col) {
        const std::u16string text = sheet.GetAsString(col, row);
        if (!text.empty()) lines.push_back(text);
      }
    }
  }
  return lines;
}

std::vector<Bytes> DataOf(const std::vector<Rec>& recs, std::uint16_t id) {
  std::vector<Bytes> data;
  for (const Rec& r : recs) {
    if (r.Id == id) data.push_back(r.Data);
  }
  return data;
}

// BIFF5 books in code pages iconv knows under other tables or not at all,
// and one whose text holds a byte that is no GBK character: names of one
// length that differ only in their 8-bit bytes stay apart, and every text
// goes back byte for byte.
TEST(RoundTrip, Biff5TextsInAnyCodePageGoBackByteForByte) {
  struct Case {
    int codePage;
    std::u16string firstName;  // as read
  };
  const Case cases[] = {
      {10029, u"\u00C4\u0100"},  // Mac Central European
      {10006, u"\u00C4\u00B9"},  // Mac Greek
      {10081, u"\u00C4\u00C5"},  // Mac Turkish
      {31337, u"\u20AC\u0081"},  // no code page: read as Windows 1252
      {936, u"\u20AC\xDC81"},    // a lead byte with no trail byte
  };
  const std::string names[] = {"\x80\x81", "\x82\x83"};
  const std::string text = "\xC1\xE1\xFF";
  for (const Case& c : cases) {
    std::vector<Rec> recs = GlobalsHead(kB5);
    recs.insert(recs.end(), {{0x0042, B().u16(c.codePage)},
                             {0x0085, BoundSheet5(names[0])},
                             {0x0085, BoundSheet5(names[1])},
                             {0x000A, {}}});
    for (const std::string& name : names) {
      recs.push_back({0x0809, Bof(kB5, 0x10)});
      recs.push_back({0x0204, Label5(0, 0, name + text)});
      recs.push_back({0x000A, {}});
    }
    TXLSWorkbook book;
    Load(book, Document(kB5, recs));
    ASSERT_EQ(book.Sheets().Count(), 2) << c.codePage;
    EXPECT_EQ(book.Sheets()[0].GetName(), c.firstName) << c.codePage;
    const Bytes copy = Save(book);
    const std::vector<Rec> written = Records(copy);
    EXPECT_EQ(DataOf(written, 0x0204),
              (std::vector<Bytes>{Label5(0, 0, names[0] + text), Label5(0, 0, names[1] + text)}))
        << c.codePage;
    const auto sheets = DataOf(written, 0x0085);
    ASSERT_EQ(sheets.size(), 2u);
    for (int i = 0; i < 2; ++i) {
      const Bytes original = BoundSheet5(names[i]);
      EXPECT_EQ(Bytes(sheets[i].begin() + 4, sheets[i].end()),
                Bytes(original.begin() + 4, original.end()))
          << c.codePage;
    }
    TXLSWorkbook again;
    Load(again, copy);
    EXPECT_EQ(Contents(again), Contents(book)) << c.codePage;
  }
}

// A text the book's code page cannot hold fails the write with what it is,
// never a silent "?".
TEST(RoundTrip, ATextTheCodePageCannotHoldFailsTheWrite) {
  std::vector<Rec> recs = GlobalsHead(kB5);
  recs.insert(recs.end(), {{0x0042, B().u16(10029)},
                           {0x0085, BoundSheet5("S")},
                           {0x000A, {}},
                           {0x0809, Bof(kB5, 0x10)},
                           {0x000A, {}}});
  TXLSWorkbook book;
  Load(book, Document(kB5, recs));
  book.Sheets()[0].SetAsString(0, 0, u"\u4E00");
  try {
    Save(book);
    FAIL() << "no error";
  } catch (const Exception& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("Character U+4E00 of \"\u4E00\" cannot be written in code page 10029"),
              std::string::npos)
        << what;
  }
}

// The names of a document's other elements are written back as they were
// read, with the characters other writers put in them.
TEST(RoundTrip, ElementNamesWithAnyCharacterAreWrittenBack) {
  std::vector<Rec> recs = GlobalsHead(kB8);
  recs.insert(recs.end(), {{0x0085, B().u32(0).u8(0).u8(0).u8(1).u8(0).str("S")},
                           {0x000A, {}},
                           {0x0809, Bof(kB8, 0x10)},
                           {0x000A, {}}});
  const Bytes book = Document(kB8, recs);
  auto doc = CompoundDocument::OpenBytes(book);
  auto edited = CompoundDocument::CreateInMemory();
  doc->Root().CopyTo(edited->Root());
  const Bytes kept = {1, 2, 3};
  edited->Root().CreateStream(u"a/b", TNameCheck::ncAsRead)->Write(kept.data(), kept.size());
  edited->Root()
      .CreateStorage(u"x:y!", TNameCheck::ncAsRead)
      ->CreateStream(u"c\\d", TNameCheck::ncAsRead)
      ->Write(kept.data(), 2);

  TXLSWorkbook read;
  Load(read, edited->Serialize());
  auto copy = CompoundDocument::OpenBytes(Save(read));
  Bytes data(3);
  ASSERT_EQ(copy->Root().OpenStream(u"a/b")->Read(data.data(), 3), 3u);
  EXPECT_EQ(data, kept);
  EXPECT_EQ(copy->Root().OpenStorage(u"x:y!")->OpenStream(u"c\\d")->Size(), 2u);
}

// A plain BIFF4 file whose sheets run on without their EOFs reads as several
// worksheets, which such a file cannot hold: its write fails and says so,
// rather than dropping all sheets but the first.
TEST(RoundTrip, APlainBiff4BookOfSeveralSheetsIsNotWrittenAsOne) {
  std::vector<Rec> recs;
  for (int sheet = 0; sheet < 3; ++sheet) {
    recs.push_back({0x0409, B().u16(0).u16(0x10).u16(0)});
    if (sheet == 0) {
      for (int i = 0; i < 16; ++i) recs.push_back({0x0443, Bytes(12, 0)});
    }
    recs.push_back({0x0203, B().u16(sheet).u16(0).u16(15).u32(0).u32(0x3FF00000)});
  }
  recs.push_back({0x000A, {}});
  Bytes file;
  for (const Rec& r : recs) {
    file.insert(file.end(), {static_cast<std::uint8_t>(r.Id), static_cast<std::uint8_t>(r.Id >> 8),
                             static_cast<std::uint8_t>(r.Data.size()), 0});
    file.insert(file.end(), r.Data.begin(), r.Data.end());
  }
  TempDir dir;
  const auto path = dir.Path() / "plain.xls";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  TXLSWorkbook book;
  book.SetFilename(Utf8ToUtf16(path.string()));
  book.Read();
  ASSERT_EQ(book.Sheets().Count(), 3);
  try {
    book.Write();
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Can not write \"" + path.string() +
                                         "\" as a BIFF4 file: it holds one worksheet, and the "
                                         "workbook has 3");
  }
  EXPECT_EQ(ReadFile(path), file);
  EXPECT_THROW(Save(book), Exception);
}

// Every book of the test data that reads is written, and its copy reads back
// with the same sheets and cells; the fuzz target holds the same for any
// input.
TEST(RoundTrip, EveryTestBookThatReadsReadsBackFromItsCopy) {
  int copied = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(KANBAN_TEST_DATA)) {
    std::string ext = entry.path().extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!entry.is_regular_file() || ext != ".xls") continue;
    const support::TRoundTripResult result = support::RoundTrip(ReadFile(entry.path()));
    EXPECT_TRUE(result.Outcome == support::TRoundTrip::rtSame ||
                result.Outcome == support::TRoundTrip::rtReadRefused)
        << entry.path() << ": " << static_cast<int>(result.Outcome) << " " << result.Detail;
    copied += result.Outcome == support::TRoundTrip::rtSame;
  }
  EXPECT_GT(copied, 50);
}

}  // namespace
}  // namespace xls
