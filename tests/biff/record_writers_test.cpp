/*
 * Each test drives the BIFF record writers over an in-memory stream, splits the resulting bytes
 * back into id and body pairs, and compares them with bodies spelled out byte by byte. Data runs
 * from a model object such as a font list, print settings or a pane, through a writer call, to a
 * flat list that keeps stream order. The tests pass a BIFF version to the writers whose layout
 * depends on it, because the same model gives different ids, field widths and text encodings.
 * State is built afresh in each test, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "biff/BookRecords2.h"
#include "biff/RecordStorage2.h"
#include "biff/RecordWriters2.h"
#include "biff/XLSStream2.h"
#include "workbook/CellFormats2.h"
#include "workbook/NumberFormats2.h"
#include "workbook/Panes2.h"
#include "workbook/PrintSettings2.h"
#include "workbook/WorkbookSettings2.h"
#include "workbook/XLSFonts2.h"
#include "workbook/XLSUtils2.h"

using namespace xls;

namespace {

// One parsed record. The four header bytes are consumed by Parse, so offsets into data count from
// the start of the body.
struct Rec {
  std::uint16_t id;
  std::vector<std::uint8_t> data;
};

using Bytes = std::vector<std::uint8_t>;

// Walks the stream header by header, using the stored length to find the next one. An empty record
// such as 42 00 00 00 gives id 0x0042 with no data and moves p by 4. One to three stray bytes at
// the end cannot form a header, so the loop stops and the size check after it fails the test.
std::vector<Rec> Parse(const Bytes& b) {
  std::vector<Rec> out;
  std::size_t p = 0;
  while (p + 4 <= b.size()) {
    // Both header fields are little-endian, and the shift binds tighter than the OR: bytes 31 02
    // give 0x0231.
    const auto id = static_cast<std::uint16_t>(b[p] | b[p + 1] << 8);
    const auto len = static_cast<std::size_t>(b[p + 2] | b[p + 3] << 8);
    out.push_back({id, Bytes(b.begin() + static_cast<std::ptrdiff_t>(p + 4),
                             b.begin() + static_cast<std::ptrdiff_t>(p + 4 + len))});
    p += 4 + len;
  }
  EXPECT_EQ(p, b.size());
  return out;
}

// Drops the bodies so that a test can compare record order alone.
std::vector<std::uint16_t> Ids(const std::vector<Rec>& recs) {
  std::vector<std::uint16_t> ids;
  for (const auto& r : recs) ids.push_back(r.id);
  return ids;
}

// Records written by Fn on a stream of Version.
template <typename Fn>
std::vector<Rec> Written(TExcelVersion version, Fn fn) {
  // Declared before the stream that writes into it, so it is destroyed after it. The bytes are
  // parsed while the stream is still open, so the helper depends on writes reaching memory without
  // a Close.
  MemoryRawStream bytes;
  TXLSStream s;
  s.OpenOn(bytes, version);
  fn(s);
  return Parse(bytes.Bytes());
}

// Gives the low byte of each UTF-16 unit first, so U+5B8B becomes 8B 5B. No length or flag byte is
// added; callers put those in front.
Bytes Wide(std::u16string_view s) {
  Bytes out;
  for (char16_t c : s) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return out;
}

// Takes the first operand by value and appends to that copy, so shared pieces such as a font name
// can be reused across cases.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Colour bytes 4-5 of the written FONT: automatic goes back out as 0x7FFF.
TEST(RecordWriters, FontColourAutomaticWrittenAs7FFF) {
  const struct {
    TExcelColor color;
    std::uint8_t lo, hi;
  } cases[] = {{TExcelColor::xcAutomatic, 0xFF, 0x7F},
               {TExcelColor::xcBlack, 0x08, 0x00},
               {TExcelColor::xcRed, 0x0A, 0x00}};
  for (const auto& c : cases) {
    TXFonts fonts;
    fonts.GetItem(0).SetColor(c.color);
    const auto recs = Written(TExcelVersion::xvExcel97, [&](TXLSStream& s) {
      WriteFonts(s, TExcelVersion::xvExcel97, fonts);
    });
    // These stop the test before the indexing below could run past an empty list or a short body.
    ASSERT_FALSE(recs.empty());
    ASSERT_GE(recs[0].data.size(), 6u);
    EXPECT_EQ(recs[0].data[4], c.lo) << static_cast<int>(c.color);
    EXPECT_EQ(recs[0].data[5], c.hi) << static_cast<int>(c.color);
  }
}

// A FONT read goes back as it came: the redundant bold bit, outline and
// shadow, a weight between normal and bold, colour 64 apart from 0x7FFF,
// in each version's own layout. A font changed since follows the change.
TEST(RecordWriters, FontsGoBackAsTheyWereRead) {
  const TExcelVersion v8 = TExcelVersion::xvExcel97;
  const TExcelVersion v5 = TExcelVersion::xvExcel50;
  const TExcelVersion v4 = TExcelVersion::xvExcel40;
  // height, options, colour, weight, escapement, underline, family, charset
  const auto head = [](std::uint16_t options, std::uint16_t colour, std::uint16_t weight) {
    // The leading C8 00 is a height of 200 twentieths of a point, that is 10 points. The 14 bytes
    // here end just before the name's length byte.
    return Bytes{0xC8,
                 0x00,
                 static_cast<std::uint8_t>(options),
                 static_cast<std::uint8_t>(options >> 8),
                 static_cast<std::uint8_t>(colour),
                 static_cast<std::uint8_t>(colour >> 8),
                 static_cast<std::uint8_t>(weight),
                 static_cast<std::uint8_t>(weight >> 8),
                 0,
                 0,
                 0,
                 2,
                 0,
                 0};
  };
  // BIFF8 puts a flag byte after the character count, and 1 means two bytes per character. The
  // name is stored wide although it is plain Latin, so the expected output is wide as well.
  const Bytes name8 = {5, 1, 'A', 0, 'r', 0, 'i', 0, 'a', 0, 'l', 0};
  const Bytes name5 = {5, 'A', 'r', 'i', 'a', 'l'};
  const Bytes name4 = {5, 'A', 'r', 'i', 'a', 'l'};
  // The BIFF4 body goes straight from colour to name. It has no weight field, so boldness is
  // carried by the option bit alone.
  const auto biff4 = [&](std::uint16_t options, std::uint16_t colour) {
    return Cat(
        {0xC8, 0x00, static_cast<std::uint8_t>(options), static_cast<std::uint8_t>(options >> 8),
         static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8)},
        name4);
  };
  struct Case {
    const char* what;
    TExcelVersion version;
    std::uint16_t id;
    Bytes body;
  };
  // The option words combine single bits: 0x0032 is italic 0x02, outline 0x10 and shadow 0x20,
  // while 0x0015 is bold 0x01, underline 0x04 and outline 0x10.
  const std::vector<Case> cases = {
      {"old bold bit", v8, 0x0031, Cat(head(0x0001, 0x7FFF, 700), name8)},
      {"outline and shadow", v8, 0x0031, Cat(head(0x0032, 0x000A, 400), name8)},
      {"colour 64", v8, 0x0031, Cat(head(0x0000, 0x0040, 400), name8)},
      {"semi-bold", v8, 0x0031, Cat(head(0x0000, 0x0008, 600), name8)},
      {"heavy, bold bit", v5, 0x0031, Cat(head(0x0001, 0x0040, 900), name5)},
      {"BIFF4 bold, underlined, outline", v4, 0x0231, biff4(0x0015, 0x000C)},
      {"BIFF4 colour 64", v4, 0x0231, biff4(0x0002, 0x0040)},
  };
  for (const Case& c : cases) {
    TXFonts fonts;
    // A new list already holds default fonts. Emptying it leaves the font read below as the sole
    // one, which is why exactly one record is expected.
    fonts.Clear();
    // Code page 1252 is for the byte-encoded names of BIFF5 and BIFF4; the id is passed too, since
    // those two versions use 0x0031 and 0x0231.
    ReadFontBody(c.body, c.id, c.version, 1252, fonts.Add());
    const auto recs = Written(c.version, [&](TXLSStream& s) { WriteFonts(s, c.version, fonts); });
    ASSERT_EQ(recs.size(), 1u) << c.what;
    EXPECT_EQ(recs[0].data, c.body) << c.what;
  }

  // Made normal, the bold bit goes with the weight; the outline stays.
  TXFonts fonts;
  fonts.Clear();
  TXFont& font = fonts.Add();
  ReadFontBody(Cat(head(0x0011, 0x0040, 700), name8), 0x0031, v8, 1252, font);
  // An empty style set clears bold in both places where it was stored: options go from 0x0011 to
  // 0x0010 and the weight from 700 to 400. The colour moves from 0x0040 to 0x000A through its own
  // setter.
  font.SetStyle({});
  font.SetColor(TExcelColor::xcRed);
  const auto recs = Written(v8, [&](TXLSStream& s) { WriteFonts(s, v8, fonts); });
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].data, Cat(head(0x0010, 0x000A, 400), name8));
}

TEST(RecordWriters, FontsLeaveOutTheFifthFont) {
  TXFonts fonts;
  // The default list holds five fonts, so this one becomes the sixth, as the count check confirms.
  TXFont& sixth = fonts.Add();
  sixth.SetName(u"\u5B8B\u4F53");
  sixth.SetSize20(240);
  sixth.SetStyle({TXFontStyle::xfsBold, TXFontStyle::xfsItalic});
  sixth.SetUnderline(TXUnderline::xulSingleAccount);
  sixth.SetSubSuperScript(TXSubSuperscript::xssSubscript);
  sixth.SetCharset(134);
  sixth.SetColor(TExcelColor::xcRed);
  ASSERT_EQ(fonts.Count(), 6);

  const auto recs = Written(TExcelVersion::xvExcel97,
                            [&](TXLSStream& s) { WriteFonts(s, TExcelVersion::xvExcel97, fonts); });
  // Six fonts give five records because the one at list position 4 is skipped. The record at index
  // 4 is therefore the font added above.
  ASSERT_EQ(recs.size(), 5u);
  EXPECT_EQ(recs[4].id, 0x0031);
  // Bold shows up as weight 0x02BC, 700, and not in the options, where 0x0002 is italic. After the
  // colour and weight come subscript 2, underline 0x21 and charset 134, then the name as 2 wide
  // characters.
  EXPECT_EQ(recs[4].data, Cat(Bytes{0xF0, 0x00, 0x02, 0x00, 0x0A, 0x00, 0xBC, 0x02, 0x02, 0x00,
                                    0x21, 0x02, 134, 0x00, 2, 1},
                              Wide(u"\u5B8B\u4F53")));

  const auto biff5 = Written(TExcelVersion::xvExcel50, [&](TXLSStream& s) {
    WriteFonts(s, TExcelVersion::xvExcel50, fonts);
  });
  ASSERT_EQ(biff5.size(), 5u);
  // Before BIFF8 the name is written in the system code page. The length byte at offset 14 must
  // count encoded bytes, not characters, so the expectation is computed with the same conversion.
  const std::string gbk = WideToSystem(u"\u5B8B\u4F53");
  EXPECT_EQ(biff5[4].data.size(), 15 + gbk.size());
  EXPECT_EQ(biff5[4].data[14], gbk.size());

  const auto biff4 = Written(TExcelVersion::xvExcel40, [&](TXLSStream& s) {
    WriteFonts(s, TExcelVersion::xvExcel40, fonts);
  });
  ASSERT_EQ(biff4.size(), 5u);
  EXPECT_EQ(biff4[0].id, 0x0231);
  EXPECT_EQ(biff4[0].data, (Bytes{0xC8, 0, 0, 0, 0xFF, 0x7F, 5, 'A', 'r', 'i', 'a', 'l'}));
}

TEST(RecordWriters, FormatsFromPositionOneWithoutUnusedBuiltIns) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  TNumberFormats& formats = xfs.NumberFormats();
  formats.FindOrAdd(u"0.000");
  int written = 0;
  // Counting starts at 1 because BIFF8 output leaves out position 0. IsWritten is the model's own
  // filter, so the expected total follows the built-in table if that changes.
  for (int p = 1; p < formats.Count(); ++p) written += formats.IsWritten(p) ? 1 : 0;
  const auto recs = Written(TExcelVersion::xvExcel97, [&](TXLSStream& s) {
    WriteFormats(s, TExcelVersion::xvExcel97, formats);
  });
  ASSERT_EQ(recs.size(), static_cast<std::size_t>(written));
  ASSERT_LT(written, formats.Count() - 1);  // some built-ins are unused
  const TNumberFormat& user = formats.GetItem(formats.IndexOfText(u"0.000"));
  // The BIFF8 body is the format id, a two-byte character count of 5, a flag of 1 for wide text,
  // then the characters.
  EXPECT_EQ(recs.back().data, Cat(Bytes{static_cast<std::uint8_t>(user.Id()),
                                        static_cast<std::uint8_t>(user.Id() >> 8), 5, 0, 1},
                                  Wide(u"0.000")));

  // BIFF5 carries the list position; BIFF4 also writes "General" first.
  const auto biff5 = Written(TExcelVersion::xvExcel50, [&](TXLSStream& s) {
    WriteFormats(s, TExcelVersion::xvExcel50, formats);
  });
  const int position = formats.IndexOfText(u"0.000");
  EXPECT_EQ(biff5.back().data,
            (Bytes{static_cast<std::uint8_t>(position), 0, 5, '0', '.', '0', '0', '0'}));
  const auto biff4 = Written(TExcelVersion::xvExcel40, [&](TXLSStream& s) {
    WriteFormats(s, TExcelVersion::xvExcel40, formats);
  });
  // The extra record is the one for position 0, checked next; the other formats are filtered as in
  // BIFF8.
  ASSERT_EQ(biff4.size(), recs.size() + 1);
  EXPECT_EQ(biff4[0].data, (Bytes{0, 0, 7, 'G', 'e', 'n', 'e', 'r', 'a', 'l'}));
}

TEST(RecordWriters, XFsInTableOrderInEachVersionsForm) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  const struct {
    TExcelVersion version;
    std::uint16_t id;
    std::size_t size;
  } cases[] = {{TExcelVersion::xvExcel97, 0x00E0, 20},
               {TExcelVersion::xvExcel50, 0x00E0, 16},
               {TExcelVersion::xvExcel40, 0x0443, 12}};
  for (const auto& c : cases) {
    const auto recs = Written(c.version, [&](TXLSStream& s) { WriteXFs(s, c.version, xfs); });
    // One record per table entry, with none skipped, so a record's index equals its XF index.
    // Cells refer to formats by that index, so leaving one out would shift the later references.
    ASSERT_EQ(recs.size(), static_cast<std::size_t>(xfs.Count()));
    for (const auto& r : recs) {
      EXPECT_EQ(r.id, c.id);
      EXPECT_EQ(r.data.size(), c.size);
    }
  }
  const auto biff8 = Written(TExcelVersion::xvExcel97,
                             [&](TXLSStream& s) { WriteXFs(s, TExcelVersion::xvExcel97, xfs); });
  // Compares a single entry with the model's own BIFF8 serialisation, which ties position 15 in
  // the output to position 15 in the table.
  const auto body = xfs.GetItem(15).WriteXF8();
  EXPECT_EQ(biff8[15].data, Bytes(body.begin(), body.end()));
}

TEST(RecordWriters, StylesSixBuiltInsForANewWorkbookElseTheKeptOnes) {
  // Passing true asks for the built-in set even though the list of kept styles is empty.
  const auto fresh = Written(TExcelVersion::xvExcel97, [](TXLSStream& s) {
    WriteStyles(s, true, std::span<const std::vector<std::uint8_t>>{});
  });
  ASSERT_EQ(fresh.size(), 6u);
  // The first two bytes are the XF index with the top bit marking a built-in style: 10 80 is
  // 0x8010, XF 16. The order of the six records is checked too.
  const Bytes want[] = {{0x10, 0x80, 0x03, 0xFF}, {0x11, 0x80, 0x06, 0xFF},
                        {0x12, 0x80, 0x04, 0xFF}, {0x13, 0x80, 0x07, 0xFF},
                        {0x00, 0x80, 0x00, 0xFF}, {0x14, 0x80, 0x05, 0xFF}};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(fresh[i].id, 0x0293);
    EXPECT_EQ(fresh[i].data, want[i]);
  }
  // A kept body has to come out byte for byte, with no built-ins added around it.
  const std::vector<Bytes> kept = {{0x15, 0x00, 3, 'a', 'b', 'c'}};
  const auto read =
      Written(TExcelVersion::xvExcel97, [&](TXLSStream& s) { WriteStyles(s, false, kept); });
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].data, kept[0]);
  // For a workbook that was read, an empty list means no STYLE records at all; the built-in set is
  // not used as a fallback.
  EXPECT_TRUE(Written(TExcelVersion::xvExcel97, [](TXLSStream& s) {
                WriteStyles(s, false, std::span<const std::vector<std::uint8_t>>{});
              }).empty());
}

TEST(RecordWriters, BoundsheetKeepsKindAndVisibility) {
  MemoryRawStream bytes;
  TXLSStream s;
  s.OpenOn(bytes, TExcelVersion::xvExcel97);
  // An empty record placed first moves the sheet record away from offset 0. The returned field
  // position must then be 8: four bytes of this record plus four of the BOUNDSHEET header. A
  // result relative to the record would be caught.
  s.WriteHeader(0x0042, 0);
  const std::uint32_t field = WriteBoundsheet(s, TExcelVersion::xvExcel97, u"\u65E5\u62A5",
                                              TBoundSheetKind::bsWorksheet, kSheetHidden);
  WriteBoundsheet(s, TExcelVersion::xvExcel97, u"Chart1", TBoundSheetKind::bsChart, kSheetVisible);
  EXPECT_EQ(field, 8u);
  const auto recs = Parse(bytes.Bytes());
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[1].id, 0x0085);
  // The first four bytes are the sheet's stream offset, left at zero for the caller to patch at
  // the returned position. Then come visibility 1 for hidden, kind 0 for a worksheet, and the name
  // with its count and wide flag.
  EXPECT_EQ(recs[1].data, Cat(Bytes{0, 0, 0, 0, 0x01, 0x00, 2, 1}, Wide(u"\u65E5\u62A5")));
  EXPECT_EQ(recs[2].data[4], 0x00);
  EXPECT_EQ(recs[2].data[5], 0x02);

  const auto biff5 = Written(TExcelVersion::xvExcel50, [](TXLSStream& st) {
    WriteBoundsheet(st, TExcelVersion::xvExcel50, std::u16string(300, u'n'),
                    TBoundSheetKind::bsWorksheet, kSheetVeryHidden);
  });
  ASSERT_EQ(biff5.size(), 1u);
  // The length is a single byte, in which 300 would wrap to 44. The 7 is the offset field, the
  // visibility and kind bytes, and the length byte.
  EXPECT_EQ(biff5[0].data.size(), 7u + 255);  // cut, never a wrapped length
  EXPECT_EQ(biff5[0].data[4], 2);
  EXPECT_EQ(biff5[0].data[6], 255);
}

TEST(RecordWriters, PageBreaksHeaderFooterAndMargins) {
  TRecordStorageSheet records;
  records.SetDefaults();
  TPrintSettings print(records);
  auto& h = print.HorizPagebreaks().Add();
  // The model holds the row before the break, while the record holds the row after it, so 9 is
  // written as 10. The vertical break's column 3 becomes 4 in the same way, but its row limits 0
  // and 99 go out unchanged.
  h.Row = 9;
  auto& v = print.VertPagebreaks().Add();
  v.Col = 3;
  v.Row1 = 0;
  v.Row2 = 99;
  print.MarginLeft = 0.75;
  // A negative margin stands for "not set" and yields no record, so just the left 0x0026 and
  // bottom 0x0029 ids are expected.
  print.MarginTop = -1;
  print.MarginBottom = 1.5;

  const auto biff8 = Written(TExcelVersion::xvExcel97, [&](TXLSStream& s) {
    WritePageBreaks(s, TExcelVersion::xvExcel97, print);
    WriteMargins(s, print);
  });
  ASSERT_EQ(Ids(biff8), (std::vector<std::uint16_t>{0x001B, 0x001A, 0x0026, 0x0029}));
  EXPECT_EQ(biff8[0].data, (Bytes{1, 0, 10, 0, 0, 0, 255, 0}));
  EXPECT_EQ(biff8[1].data, (Bytes{1, 0, 4, 0, 0, 0, 99, 0}));
  double left = 0;
  std::memcpy(&left, biff8[2].data.data(), 8);
  EXPECT_EQ(left, 0.75);
  const auto biff5 = Written(TExcelVersion::xvExcel50, [&](TXLSStream& s) {
    WritePageBreaks(s, TExcelVersion::xvExcel50, print);
  });
  // BIFF5 stores the bare row, without the column range 0 to 255 that BIFF8 adds.
  EXPECT_EQ(biff5[0].data, (Bytes{1, 0, 10, 0}));

  const auto texts = Written(TExcelVersion::xvExcel97, [](TXLSStream& s) {
    WritePageHeader(s, TExcelVersion::xvExcel97, u"");
    WritePageFooter(s, TExcelVersion::xvExcel97, u"");
    WritePageHeader(s, TExcelVersion::xvExcel97, u"&P\u9875");
    WritePageFooter(s, TExcelVersion::xvExcel97, std::u16string(400, u'f'));
    // The stream was opened as BIFF8, yet these calls must give BIFF5 bodies: the version argument
    // decides the layout.
    WritePageHeader(s, TExcelVersion::xvExcel50, u"");
    WritePageFooter(s, TExcelVersion::xvExcel50, u"");
    WritePageHeader(s, TExcelVersion::xvExcel50, u"&P");
  });
  ASSERT_EQ(Ids(texts),
            (std::vector<std::uint16_t>{0x0014, 0x0015, 0x0014, 0x0015, 0x0014, 0x0015, 0x0014}));
  EXPECT_TRUE(texts[0].data.empty());
  EXPECT_TRUE(texts[1].data.empty());
  EXPECT_EQ(texts[2].data, Cat(Bytes{3, 0, 1}, Wide(u"&P\u9875")));
  // 400 characters are cut to 255, stored at two bytes each after a two-byte count and the flag
  // byte.
  EXPECT_EQ(texts[3].data.size(), 3u + 2 * 255);
  EXPECT_TRUE(texts[4].data.empty());
  // In BIFF5 an empty footer is a single zero length byte, whereas an empty header has no body at
  // all.
  EXPECT_EQ(texts[5].data, Bytes{0});
  EXPECT_EQ(texts[6].data, (Bytes{2, '&', 'P'}));
}

// Builds the expected body for one selected cell: pane number, active row and column, index 0 of
// the active range, a count of 1, then that range as first row, last row, first column, last
// column. Columns take one byte in the range, so col must be below 256.
Bytes Selection(std::uint8_t pane, std::uint16_t row, std::uint16_t col) {
  return {pane,
          static_cast<std::uint8_t>(row),
          static_cast<std::uint8_t>(row >> 8),
          static_cast<std::uint8_t>(col),
          0,
          0,
          0,
          1,
          0,
          static_cast<std::uint8_t>(row),
          static_cast<std::uint8_t>(row >> 8),
          static_cast<std::uint8_t>(row),
          static_cast<std::uint8_t>(row >> 8),
          static_cast<std::uint8_t>(col),
          static_cast<std::uint8_t>(col)};
}

TEST(RecordWriters, PaneWithGeneratedOrKeptSelections) {
  struct Case {
    TPaneType type;
    int x, y, top, left;
    int kept;
    std::uint8_t active;
    std::vector<Bytes> selections;  // empty with kept: the kept ones
  };
  // Generated selections run from pane 3 down to 0, leaving out panes the split does not create.
  // Panes 2 and 0 lie below the split and start at the top row; panes 1 and 0 lie right of it and
  // start at the left column. With top 5 and left 4, pane 2 selects (5, 0), pane 1 (0, 4) and pane
  // 0 (5, 4).
  const std::vector<Case> cases = {
      {TPaneType::ptFrozen, 2, 0, 0, 2, 0, 1, {Selection(3, 0, 0), Selection(1, 0, 2)}},
      {TPaneType::ptFrozen, 0, 3, 3, 0, 0, 2, {Selection(3, 0, 0), Selection(2, 3, 0)}},
      {TPaneType::ptFrozen,
       1,
       2,
       5,
       4,
       0,
       0,
       {Selection(3, 0, 0), Selection(2, 5, 0), Selection(1, 0, 4), Selection(0, 5, 4)}},
      {TPaneType::ptFrozen, 1, 2, 5, 4, 4, 0, {}},
      {TPaneType::ptFrozen,
       1,
       2,
       5,
       4,
       2,
       0,  // two kept do not serve four panes
       {Selection(3, 0, 0), Selection(2, 5, 0), Selection(1, 0, 4), Selection(0, 5, 4)}},
      {TPaneType::ptSplit, 0, 700, 7, 0, 2, 2, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x * 1000 + c.y);
    TPane pane;
    pane.PaneType = c.type;
    pane.SplitColX = c.x;
    pane.SplitRowY = c.y;
    pane.TopRow = c.top;
    pane.LeftCol = c.left;
    // Set to a value that no case expects back. The written active pane follows from the split: 1
    // for columns only, 2 for rows only, 0 for both.
    pane.SetActivePane(3);
    std::vector<Bytes> keptBodies;
    for (int k = 0; k < c.kept; ++k) {
      // Row and column 9 do not occur in the generated selections, so the output shows which
      // source was used.
      keptBodies.push_back(Selection(static_cast<std::uint8_t>(k), 9, 9));
      pane.Selections().AddRec(0x001D, keptBodies.back());
    }
    const auto recs = Written(TExcelVersion::xvExcel97, [&](TXLSStream& s) { WritePane(s, pane); });
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs[0].id, 0x0041);
    EXPECT_EQ(recs[0].data,
              (Bytes{static_cast<std::uint8_t>(c.x), static_cast<std::uint8_t>(c.x >> 8),
                     static_cast<std::uint8_t>(c.y), static_cast<std::uint8_t>(c.y >> 8),
                     static_cast<std::uint8_t>(c.top), 0, static_cast<std::uint8_t>(c.left), 0,
                     c.active, 0}));
    // Kept selections are used when there are as many as panes: two for a split in one direction,
    // four for a split in both. Otherwise the whole set is generated.
    const auto& want = c.selections.empty() ? keptBodies : c.selections;
    ASSERT_EQ(recs.size(), want.size() + 1);
    for (std::size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(recs[i + 1].id, 0x001D);
      EXPECT_EQ(recs[i + 1].data, want[i]);
    }
  }
  // A split position without a pane type writes nothing, and neither does a frozen type without a
  // split position, tested next.
  TPane none;
  none.SplitColX = 3;
  EXPECT_TRUE(
      Written(TExcelVersion::xvExcel97, [&](TXLSStream& s) { WritePane(s, none); }).empty());
  TPane unsplit;
  unsplit.PaneType = TPaneType::ptFrozen;
  EXPECT_TRUE(
      Written(TExcelVersion::xvExcel97, [&](TXLSStream& s) { WritePane(s, unsplit); }).empty());
}

TEST(RecordWriters, PasswordKeepsItsHashAndObProjIsEmpty) {
  const auto recs = Written(TExcelVersion::xvExcel97, [](TXLSStream& s) {
    WritePasswordRec(s, 0xCE4B);
    WriteObProj(s);
  });
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].id, 0x0013);
  // The value passed in is already the hash; it is written low byte first and not hashed again.
  EXPECT_EQ(recs[0].data, (Bytes{0x4B, 0xCE}));
  EXPECT_EQ(recs[1].id, 0x00D3);
  EXPECT_TRUE(recs[1].data.empty());
}

TEST(RecordWriters, Biff4SequenceInItsFixedOrder) {
  TXFonts fonts;
  TCellFormats xfs(fonts);
  TBIFF4Book book;
  // Longer than the field, so that the cut to 111 characters is exercised.
  book.UserName = std::u16string(200, u'u');
  book.Fonts = &fonts;
  book.Formats = &xfs.NumberFormats();
  book.XFs = &xfs;
  book.FirstRow = 1;
  book.LastRowPlus1 = 5;
  book.LastColPlus1 = 3;
  book.Window2Flags = 0x0002;
  const auto recs =
      Written(TExcelVersion::xvExcel40, [&](TXLSStream& s) { WriteBIFF4(s, book, nullptr); });
  std::vector<std::uint16_t> ids = Ids(recs);
  // Fonts, formats, XFs and styles collapsed to one entry each.
  std::vector<std::uint16_t> shape;
  // Merges neighbouring repeats only, so a record that turned up again later in the sequence would
  // still show as an extra entry.
  for (auto id : ids) {
    if (shape.empty() || shape.back() != id) shape.push_back(id);
  }
  EXPECT_EQ(shape,
            (std::vector<std::uint16_t>{0x0409, 0x005C, 0x0042, 0x000D, 0x000F, 0x0011, 0x000E,
                                        0x002A, 0x002B, 0x0225, 0x008D, 0x0081, 0x0231, 0x0014,
                                        0x0015, 0x0083, 0x0084, 0x00A1, 0x0040, 0x041E, 0x0019,
                                        0x0443, 0x0293, 0x0055, 0x0200, 0x003D, 0x023E, 0x000A}));
  EXPECT_EQ(recs[0].data, (Bytes{0, 0, 0x10, 0, 0xAF, 0x18}));
  EXPECT_EQ(recs[1].data.size(), 112u);  // the length byte included
  EXPECT_EQ(recs[1].data[0], 111);
  // Counted from the end, because the number of fonts, formats, XFs and styles before it varies.
  // The body is first row 1, row limit 5, first column 0 and column limit 3, followed by reserved
  // bytes.
  const auto& dims = recs[ids.size() - 4];
  EXPECT_EQ(dims.data, (Bytes{1, 0, 5, 0, 0, 0, 3, 0, 0, 0}));
  // The flags are 0x06A2: the 0x0002 from the book combined with 0x06A0 supplied by the writer.
  EXPECT_EQ(recs[ids.size() - 2].data, (Bytes{0xA2, 0x06, 0, 0, 0, 0, 0, 0, 0, 0}));
  // An index from the front works here, as the records ahead of it occur once each. The height is
  // 255 twentieths, or 12.75 points.
  EXPECT_EQ(recs[9].data, (Bytes{0, 0, 255, 0}));

  book.HasPane = true;
  book.Version = TExcelVersion::xvExcel30;
  const auto old =
      Ids(Written(TExcelVersion::xvExcel30, [&](TXLSStream& s) { WriteBIFF4(s, book, nullptr); }));
  EXPECT_EQ(old.front(), 0x005C);  // no BOF, no XF below BIFF4
  EXPECT_EQ(std::count(old.begin(), old.end(), 0x0443), 0);
  // With a pane, a SELECTION record stands directly before the closing EOF.
  EXPECT_EQ(old[old.size() - 2], 0x001D);
}

}  // namespace
