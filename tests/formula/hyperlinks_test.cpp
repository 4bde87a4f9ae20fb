// Hyperlinks: made through the API and written as the format lays them out,
// read from HLINK records of every form and written back, kept as read when
// their form is not known, and the links of the corpus books rebuilt from
// their fields as they were read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formula/Hyperlink2.h"
#include "tests/support/BookStream.h"
#include "tests/support/HandmadeBooks.h"
#include "tests/support/Thrown.h"
#include "workbook/CodePage.h"
#include "workbook/SheetData2.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

using support::Bytes;
using support::Fields;
using support::ReadSheetBook;
using support::Rec;

constexpr int kHLink = 0x01B8;
constexpr int kToolTip = 0x0800;

// These 16 bytes differ from kUrlMoniker in the first byte alone (0xD0 against 0xE0), so a mix-up
// is easy to miss. This one stands once in the fixed head of a link record, while the moniker
// identifiers come later and tell which kind of target data follows.
const Bytes kStdLink = {0xD0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                        0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const Bytes kUrlMoniker = {0xE0, 0xC9, 0xEA, 0x79, 0xF9, 0xBA, 0xCE, 0x11,
                           0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B};
const Bytes kFileMoniker = {0x03, 0x03, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};

// The records of these ids in the book's sheets, in order.
std::vector<Rec> Written(TXLSWorkbook& book, std::initializer_list<int> ids = {kHLink, kToolTip}) {
  // Both record kinds are collected by default, so the sizes tested below also count tool tips:
  // one record means a link without a tool tip, two mean a link followed by its tool tip.
  return support::WrittenRecords(book, ids);
}

// Builds the fixed 32 bytes in front of the variable part: rows 1 to 2 and columns 0 to 3 (8
// bytes), the identifier (16), the number 2 and the flags (4 each). The range is deliberately not
// all zeros, so records read with it can be told from those of a new link, whose range is row 0,
// column 0.
Fields Head(std::uint32_t flags) {
  return Fields().u16(1).u16(2).u16(0).u16(3).bytes(kStdLink).u32(2).u32(flags);
}

// The count is in characters and includes the closing NUL: "Example" gives 8, followed by 16
// bytes. The length behind a URL moniker is in bytes instead, so this helper can't be used for it.
Fields Counted(const std::u16string& text) {
  return Fields().u32(static_cast<std::uint32_t>(text.size() + 1)).wide(text).u16(0);
}

TEST(Hyperlinks, NewWebLinkIsWrittenAsTheFormatLaysItOut) {
  TXLSWorkbook book;
  THyperlink& link = book.Sheets()[0].Hyperlinks().Add();
  link.SetAddress(u"http://example.com/");
  std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 1u);
  // The length is in bytes with the NUL: 19 characters and the NUL make 20 units, so 40.
  const Bytes url = Fields().bytes(kUrlMoniker).u32(40).wide(u"http://example.com/").u16(0);
  EXPECT_EQ(recs[0].Data, Bytes(Fields().u16(0).u16(0).u16(0).u16(0).bytes(kStdLink).u32(2)
                                    .u32(0x03).bytes(url)));
  // 32 bytes of head, 16 of moniker identifier, 4 of length and 40 of text make 92.
  EXPECT_EQ(recs[0].Data.size(), 92u);

  link.SetDescription(u"Example");
  link.SetToolTip(u"Go");
  recs = Written(book);
  ASSERT_EQ(recs.size(), 2u);
  // The description adds 0x14 to the flags, giving 0x17, and its text goes between the flags and
  // the moniker. A reader takes the parts in this order, so neither can move without the other.
  EXPECT_EQ(recs[0].Data, Bytes(Fields().u16(0).u16(0).u16(0).u16(0).bytes(kStdLink).u32(2)
                                    .u32(0x17).bytes(Counted(u"Example")).bytes(url)));
  // The tool tip is a record of its own that repeats its id and the link's range at the start of
  // its data. Its text has a closing NUL but no count.
  EXPECT_EQ(recs[1].Data, Bytes(Fields().u16(kToolTip).u16(0).u16(0).u16(0).u16(0).wide(u"Go")
                                    .u16(0)));

  // An empty tool tip drops the second record altogether rather than writing one with no text.
  link.SetToolTip(u"");
  EXPECT_EQ(Written(book).size(), 1u);
}

// Each address gets a new workbook, so nothing an earlier case left behind can influence how the
// next is classified. The check for an empty SupBooks matters for addresses such as "[x.xls]S!A1",
// which look like references to another book: trying them as references must not register that
// book.
TEST(Hyperlinks, AddressIsClassifiedWithoutChangingTheWorkbook) {
  struct Case {
    std::u16string address;
    THyperlinkType type;
    std::u16string location;
  };
  // The same shape can give different types: "Sheet1!A1" is a place in the workbook because a new
  // book has that sheet, while "Nowhere!A1" falls back to a file. A leading "#" is dropped from
  // the location but kept in the address, and two leading backslashes give a UNC path even when a
  // bracketed book name follows.
  const Case cases[] = {
      {u"HTTP://x", THyperlinkType::hltURL, u""},
      {u"MailTo:a@b", THyperlinkType::hltURL, u""},
      {u"www.example.com", THyperlinkType::hltURL, u""},
      {u"\\\\srv\\sh\\f.xls", THyperlinkType::hltUNC, u""},
      {u"Sheet1!A1", THyperlinkType::hltWorkbook, u"Sheet1!A1"},
      {u"'Sheet1'!B2:C3", THyperlinkType::hltWorkbook, u"'Sheet1'!B2:C3"},
      {u"#Sheet1!A1", THyperlinkType::hltWorkbook, u"Sheet1!A1"},
      {u"Nowhere!A1", THyperlinkType::hltFile, u""},
      {u"report.xls", THyperlinkType::hltFile, u""},
      {u"2024", THyperlinkType::hltFile, u""},
      {u"[x.xls]S!A1", THyperlinkType::hltFile, u""},
      {u"\\\\host\\share\\[x.xls]S!A1", THyperlinkType::hltUNC, u""},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    THyperlink& link = book.Sheets()[0].Hyperlinks().Add();
    link.SetAddress(c.address);
    const std::string what = Utf16ToUtf8(c.address);
    EXPECT_EQ(link.HyperlinkType(), c.type) << what;
    EXPECT_EQ(link.TargetForm(), static_cast<int>(c.type)) << what;
    EXPECT_EQ(link.LocationText(), c.location) << what;
    EXPECT_EQ(link.Address(), c.address) << what;
    EXPECT_TRUE(book.FormulaHandler().ExternalNames().SupBooks().empty()) << what;
  }
  TXLSWorkbook book;
  THyperlink& unc = book.Sheets()[0].Hyperlinks().Add();
  unc.SetAddress(u"\\\\srv\\sh\\f.xls");
  const std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 1u);
  // A UNC path has no moniker identifier: under flags 0x103 the counted string follows the head
  // directly, here with a count of 15 for 14 characters and the NUL.
  EXPECT_EQ(recs[0].Data, Bytes(Fields().u16(0).u16(0).u16(0).u16(0).bytes(kStdLink).u32(2)
                                    .u32(0x103).bytes(Counted(u"\\\\srv\\sh\\f.xls"))));
}

TEST(Hyperlinks, WorkbookLinkTurnedIntoAWebLinkLosesItsLocation) {
  TXLSWorkbook book;
  ReadSheetBook(book, {{kHLink, Head(0x08).bytes(Counted(u"Data!B2"))}});
  THyperlink& link = book.Sheets()[0].Hyperlinks().GetItem(0);
  EXPECT_EQ(link.HyperlinkType(), THyperlinkType::hltWorkbook);
  EXPECT_EQ(link.Address(), u"Data!B2");
  EXPECT_EQ(link.LocationText(), u"Data!B2");
  link.SetAddress(u"http://a/");
  const std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 1u);
  // The location flag 0x08 and its string must both be gone, since a flag without its string would
  // make the record unreadable. The range read with the link stays. The length is 20: nine
  // characters and the NUL, two bytes each.
  EXPECT_EQ(recs[0].Data, Bytes(Head(0x03).bytes(kUrlMoniker).u32(20).wide(u"http://a/")
                                    .u16(0)));
}

TEST(Hyperlinks, FileLinkKeepsItsUpLevelsAndIsWrittenInTheLongForm) {
  // The two up levels are stored as a number, not as "..\\" in the path, and Address() puts them
  // back. The length 10 counts the nine 8-bit characters and the NUL; the final zero says that no
  // UTF-16 path follows.
  const Bytes moniker = Fields().bytes(kFileMoniker).u16(2).u32(10).str8("dir\\a.xls").u8(0)
                            .bytes({0xFF, 0xFF, 0xAD, 0xDE}).bytes(Bytes(20, 0)).u32(0);
  const Bytes body = Head(0x01).bytes(moniker);
  TXLSWorkbook book;
  ReadSheetBook(book, {{kHLink, body}});
  THyperlink& link = book.Sheets()[0].Hyperlinks().GetItem(0);
  EXPECT_EQ(link.HyperlinkType(), THyperlinkType::hltFile);
  EXPECT_EQ(link.TargetForm(), 2);
  EXPECT_EQ(link.Address(), u"..\\..\\dir\\a.xls");
  EXPECT_EQ(Written(book), (std::vector<Rec>{{kHLink, body}}));

  // Until something is set, the record goes out byte for byte as it was read. Setting even the
  // tool tip makes the link record itself be rebuilt from its fields, which is why the short form
  // turns into the long one here.
  link.SetToolTip(u"t");
  std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 2u);
  // The UTF-16 path has no NUL, unlike the 8-bit one: nine characters give 18 bytes. The outer
  // size adds 6 for the inner length (4 bytes) and the number 3 (2 bytes), so it is 24.
  const Bytes rebuilt = Fields().bytes(kFileMoniker).u16(2).u32(10).str8("dir\\a.xls").u8(0)
                            .bytes({0xFF, 0xFF, 0xAD, 0xDE}).bytes(Bytes(20, 0)).u32(6 + 18)
                            .u32(18).u16(3).wide(u"dir\\a.xls");
  EXPECT_EQ(recs[0].Data, Bytes(Head(0x01).bytes(rebuilt)));
  EXPECT_EQ(link.Address(), u"..\\..\\dir\\a.xls");

  // A new file link: its 8-bit path always ends in a NUL, whether or not
  // the file exists anywhere.
  TXLSWorkbook fresh;
  fresh.Sheets()[0].Hyperlinks().Add().SetAddress(u"..\\missing.xls");
  recs = Written(fresh);
  ASSERT_EQ(recs.size(), 1u);
  const Bytes path = Fields().bytes(kFileMoniker).u16(1).u32(12).str8("missing.xls").u8(0)
                         .bytes({0xFF, 0xFF, 0xAD, 0xDE}).bytes(Bytes(20, 0)).u32(6 + 22)
                         .u32(22).u16(3).wide(u"missing.xls");
  EXPECT_EQ(recs[0].Data, Bytes(Fields().u16(0).u16(0).u16(0).u16(0).bytes(kStdLink).u32(2)
                                    .u32(0x01).bytes(path)));
}

TEST(Hyperlinks, ReadFormsAndTheirFields) {
  struct Case {
    const char* what;
    Bytes body;
    THyperlinkType type;
    int form;
    std::u16string address, description, location;
  };
  const Bytes url = Fields().bytes(kUrlMoniker).u32(8).wide(u"a:b").u16(0);
  // Type and form are separate answers. For links with a moniker, flag 0x02 decides between hltURL
  // and hltFile, while the form tells which moniker holds the target (1 URL, 2 file). So a URL
  // moniker under 0x01 is hltFile with form 1, and a file moniker under 0x03 is hltURL with form
  // 2.
  const Case cases[] = {
      {"description flag alone", Head(0x13).bytes(Counted(u"Shown")).bytes(url),
       THyperlinkType::hltURL, 1, u"a:b", u"Shown", u""},
      {"both description flags", Head(0x17).bytes(Counted(u"Shown")).bytes(url),
       THyperlinkType::hltURL, 1, u"a:b", u"Shown", u""},
      {"web link with a location", Head(0x0B).bytes(url).bytes(Counted(u"top")),
       THyperlinkType::hltURL, 1, u"a:b", u"", u"top"},
      {"URL moniker with data behind its NUL",
       Head(0x03).bytes(kUrlMoniker).u32(8 + 4).wide(u"a:b").u16(0).u32(0x12345678),
       THyperlinkType::hltURL, 1, u"a:b", u"", u""},
      {"relative URL", Head(0x01).bytes(url), THyperlinkType::hltFile, 1, u"a:b", u"", u""},
      {"absolute local file",
       Head(0x03).bytes(kFileMoniker).u16(0).u32(5).str8("C:\\x").u8(0)
           .bytes({0xFF, 0xFF, 0xAD, 0xDE}).bytes(Bytes(20, 0)).u32(14).u32(8).u16(3)
           .wide(u"C:\\x"),
       THyperlinkType::hltURL, 2, u"C:\\x", u"", u""},
      {"UNC path", Head(0x103).bytes(Counted(u"\\\\s\\t")), THyperlinkType::hltUNC, 3,
       u"\\\\s\\t", u"", u""},
      {"place in the workbook", Head(0x1C).bytes(Counted(u"d")).bytes(Counted(u"Data!A1")),
       THyperlinkType::hltWorkbook, 4, u"Data!A1", u"d", u"Data!A1"},
  };
  for (const Case& c : cases) {
    TXLSWorkbook book;
    ReadSheetBook(book, {{kHLink, c.body}});
    ASSERT_EQ(book.Sheets()[0].Hyperlinks().Count(), 1) << c.what;
    THyperlink& link = book.Sheets()[0].Hyperlinks().GetItem(0);
    EXPECT_FALSE(link.KeptAsRead()) << c.what;
    EXPECT_EQ(link.HyperlinkType(), c.type) << c.what;
    EXPECT_EQ(link.TargetForm(), c.form) << c.what;
    EXPECT_EQ(link.Address(), c.address) << c.what;
    EXPECT_EQ(link.Description(), c.description) << c.what;
    EXPECT_EQ(link.LocationText(), c.location) << c.what;
    EXPECT_EQ(link.Row1, 1);
    EXPECT_EQ(link.Row2, 2);
    EXPECT_EQ(link.Col2, 3);
    EXPECT_EQ(Written(book), (std::vector<Rec>{{kHLink, c.body}})) << c.what;
    // Rebuilt from its fields, it is the same record.
    link.SetDescription(link.Description());
    // The rebuild has to preserve what the address and texts alone don't show: whether the flags
    // were 0x13 or 0x17, and the four bytes behind the URL's NUL.
    EXPECT_EQ(Written(book), (std::vector<Rec>{{kHLink, c.body}})) << c.what;
  }
}

TEST(Hyperlinks, LinksOfUnknownFormAreKeptAsReadWithTheirToolTip) {
  const Bytes url = Fields().bytes(kUrlMoniker).u32(8).wide(u"a:b").u16(0);
  const Bytes tip = Fields().u16(kToolTip).u16(1).u16(2).u16(0).u16(3).wide(u"tip").u16(0);
  const Bytes cases[] = {
      // A class identifier, a creation time, a moniker of another class, a
      // location-only link that says it has a moniker too.
      Head(0x23).bytes(url).bytes(Bytes(16, 7)),
      Head(0x43).bytes(url).bytes(Bytes(8, 7)),
      Head(0x03).bytes(Bytes(16, 9)).u32(0),
      Head(0x0101).bytes(Counted(u"x")),
  };
  // The link is listed but can't be edited, because a rebuild would lose the parts that were not
  // understood. Its tool tip record is also carried along unread: ToolTip() is empty, yet the
  // record is written back after the link.
  for (const Bytes& body : cases) {
    TXLSWorkbook book;
    ReadSheetBook(book, {{kHLink, body}, {kToolTip, tip}});
    ASSERT_EQ(book.Sheets()[0].Hyperlinks().Count(), 1);
    THyperlink& link = book.Sheets()[0].Hyperlinks().GetItem(0);
    EXPECT_TRUE(link.KeptAsRead());
    EXPECT_EQ(link.HyperlinkType(), THyperlinkType::hltUnknown);
    EXPECT_EQ(link.ToolTip(), u"");
    EXPECT_EQ(Written(book), (std::vector<Rec>{{kHLink, body}, {kToolTip, tip}}));
    EXPECT_EQ(support::MessageOf([&] { link.SetDescription(u"new"); }),
              "A hyperlink kept as read takes no new description");
    EXPECT_EQ(support::MessageOf([&] { link.SetAddress(u"http://x/"); }),
              "A hyperlink kept as read takes no new description");
  }
}

TEST(Hyperlinks, CountsPastTheRecordKeepItAsReadInTheSheet) {
  // Each count or part runs past the end of the data. 0xFFFFFFF0 also tests the arithmetic: added
  // to the offset 52 in 32 bits it would wrap to 36 and seem to fit. The last two bodies lack the
  // promised location and most of the head.
  const Bytes cases[] = {
      Head(0x17).u32(0x7FFFFFFF).wide(u"ab"),
      Head(0x03).bytes(kUrlMoniker).u32(0xFFFFFFF0).wide(u"ab"),
      Head(0x01).bytes(kFileMoniker).u16(0).u32(5).str8("ab"),
      Head(0x01).bytes(kFileMoniker).u16(0).u32(1).u8(0).bytes(Bytes(24, 0)).u32(100),
      Head(0x08),
      Bytes{1, 2, 3},
  };
  for (const Bytes& body : cases) {
    TXLSWorkbook book;
    ReadSheetBook(book, {{kHLink, body}});
    // Unlike a link of unknown form, a damaged one never enters the list. The sheet holds the raw
    // record and writes it back, and the read log gets one entry.
    EXPECT_EQ(book.Sheets()[0].Hyperlinks().Count(), 0);
    EXPECT_EQ(book.ReadLog().Entries().size(), 1u);
    EXPECT_EQ(Written(book), (std::vector<Rec>{{kHLink, body}}));
  }
}

// A range given from its bottom-right corner: written with its first row and
// column first, in the link and its tool tip.
TEST(Hyperlinks, RangeGivenTheOtherWayRoundIsWrittenInOrder) {
  TXLSWorkbook book;
  THyperlink& link = book.Sheets()[0].Hyperlinks().Add();
  link.Col1 = 3;
  link.Col2 = 1;
  link.Row1 = 2;
  link.Row2 = 0;
  link.SetAddress(u"http://example.com/");
  link.SetToolTip(u"t");
  const std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 2u);
  // The order on file is first row, last row, first column, last column, so rows 2 and 0 with
  // columns 3 and 1 become 0, 2, 1, 3. In the tool tip the range starts at byte 2, behind the
  // repeated id.
  const Bytes range = Fields().u16(0).u16(2).u16(1).u16(3);
  EXPECT_EQ(Bytes(recs[0].Data.begin(), recs[0].Data.begin() + 8), range);
  EXPECT_EQ(Bytes(recs[1].Data.begin() + 2, recs[1].Data.begin() + 10), range);

  // Past the last column: an error, as for any area, not a link on no cell.
  link.Col1 = 300;
  // Assigning the column raises nothing; the range is checked when the book is written.
  EXPECT_EQ(support::MessageOf([&] { support::WriteToMemory(book); }),
            "Invalid area column 300 (columns are 0 to 255)");
}

// "www." names a web site, but a URL without its scheme is relative:
// LibreOffice opened it as a file beside the book.
TEST(Hyperlinks, WebAddressWithoutItsSchemeIsWrittenWithHttp) {
  TXLSWorkbook book;
  THyperlink& link = book.Sheets()[0].Hyperlinks().Add();
  link.SetAddress(u"WWW.example.org");
  EXPECT_EQ(link.HyperlinkType(), THyperlinkType::hltURL);
  const std::vector<Rec> recs = Written(book);
  ASSERT_EQ(recs.size(), 1u);
  const Bytes url = Fields().bytes(kUrlMoniker).u32(2 * 23).wide(u"http://WWW.example.org").u16(0);
  // Skips the 32 bytes of the head to compare the moniker alone.
  EXPECT_EQ(Bytes(recs[0].Data.begin() + 32, recs[0].Data.end()), url);
  // The scheme is added only to the record, so the link keeps the address as given. A book read
  // back therefore shows a different address from the one that was set.
  EXPECT_EQ(link.Address(), u"WWW.example.org");
  TXLSWorkbook again;
  support::ReadMemory(again, support::WriteToMemory(book));
  EXPECT_EQ(again.Sheets()[0].Hyperlinks().GetItem(0).Address(), u"http://WWW.example.org");
}

TEST(Hyperlinks, LinkWithoutAnAddressIsNotWritten) {
  TXLSWorkbook book;
  THyperlinks& links = book.Sheets()[0].Hyperlinks();
  // Three ways to have no target: a description alone, an address set and then cleared, and a "#"
  // with no location behind it.
  links.Add().SetDescription(u"nothing");
  links.Add().SetAddress(u"http://x/");
  links.GetItem(1).SetAddress(u"");
  links.Add().SetAddress(u"#");
  EXPECT_TRUE(Written(book).empty());
}

TEST(Hyperlinks, OlderBooksTakeNoLinks) {
  TXLSWorkbook book;
  book.SetVersion(TExcelVersion::xvExcel50);
  EXPECT_EQ(support::MessageOf([&] { book.Sheets()[0].Hyperlinks().Add(); }),
            "Hyperlinks can only be added to Excel 97 workbooks");
}

TEST(SheetRules, OlderBooksKeepTheirRulesAsRead) {
  const Bytes url = Fields().bytes(kUrlMoniker).u32(8).wide(u"a:b").u16(0);
  const std::vector<Rec> rules = {
      {0x01B0, Fields().u16(1).u16(1).u16(0).u16(0).u16(0).u16(0).u16(1).u16(0).u16(0).u16(0)
                   .u16(0)},
      {0x01B1, Fields().u8(2).u8(0).u16(3).u16(0).u32(0x003FFFFF).u16(0).bytes({0x1E, 1, 0})},
      {kHLink, Head(0x03).bytes(url)},
      {0x01B2, Fields().u16(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(0)},
  };
  TXLSWorkbook book;
  support::ReadMemory(book, support::Document(support::kB5, support::BookRecords(
                                                                support::kB5, {}, rules)));
  TSheet& sheet = book.Sheets()[0];
  EXPECT_EQ(sheet.ConditionalFormats().Count() + sheet.Hyperlinks().Count() +
                sheet.Validations().Count(),
            0);
  std::vector<Rec> written;
  // The comparison covers content and order: the four records must come out as they went in,
  // although none of them shows up in the sheet's lists.
  for (const Rec& r : support::BookStreamRecords(support::WriteToMemory(book)))
    if (r.Id == 0x01B0 || r.Id == 0x01B1 || r.Id == kHLink || r.Id == 0x01B2)
      written.push_back(r);
  EXPECT_EQ(written, rules);
  EXPECT_EQ(support::MessageOf([&] { sheet.ConditionalFormats().Add(); }),
            "Conditional formats can only be added to Excel 97 workbooks");
}

TEST(Hyperlinks, CorpusLinksRebuiltFromTheirFieldsAreTheRecordsRead) {
  const std::filesystem::path books = std::filesystem::path(KANBAN_TEST_DATA) / "reader" / "xlrd";
  int links = 0;
  for (const char* name : {"poi__WithTwoHyperLinks.xls", "sheetjs__hyperlink_stress_test_2011.xls",
                           "poi__39634.xls", "sheetjs__internal_link.xls",
                           "poi__external_image.xls", "poi__33082.xls"}) {
    std::ifstream in(books / name, std::ios::binary);
    const Bytes file{std::istreambuf_iterator<char>(in), {}};
    TXLSWorkbook book;
    support::ReadMemory(book, file);
    const std::vector<Rec> before = Written(book);
    for (int s = 0; s < book.Sheets().Count(); ++s) {
      THyperlinks& list = book.Sheets()[s].Hyperlinks();
      // Setting a tool tip to its own value changes no field but forces the rebuild, so the
      // comparison tests the writer and not a copy of the bytes read. Links kept as read are
      // passed over, yet still counted.
      for (int i = 0; i < list.Count(); ++i, ++links)
        if (!list.GetItem(i).KeptAsRead()) list.GetItem(i).SetToolTip(list.GetItem(i).ToolTip());
    }
    EXPECT_EQ(support::RecordLines(Written(book)), support::RecordLines(before)) << name;
  }
  // Guards against passing with nothing tested, as would happen if the books' links stopped being
  // read into the lists.
  EXPECT_GT(links, 20);
}

}  // namespace
}  // namespace xls
