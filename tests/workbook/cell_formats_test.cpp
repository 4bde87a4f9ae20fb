/*
 * Checks cell format records and the table that holds them, down to the bytes read and written in
 * the BIFF8, BIFF5 and BIFF4 layouts. A record without an owner is enough to test bits, flags and
 * conversions; tests of sharing, fonts and number formats use a fixture with a real table. Two
 * kinds of use counts run through them: the table counts the users of a record, and each number
 * format counts the records naming it. A record's index shifts when an earlier one is deleted,
 * while its address and handle stay.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/Bytes.h"
#include "tests/support/Thrown.h"
#include "workbook/CellFormats2.h"
#include "workbook/Exception.h"
#include "workbook/XLSFonts2.h"

namespace xls {
namespace {

using support::kNothingRaised;
using support::MessageOf;
using support::ParseHex;
using support::SpacedHex;

// The fonts are declared before the table because the table is built on them. Members are
// destroyed in reverse order, so the fonts also outlive the table.
class CellFormatsTest : public ::testing::Test {
 protected:
  TXFonts fonts;
  TCellFormats table{fonts};

  // The copy stays outside the table's list, but it takes a use of its number format for as long
  // as it lives.
  std::unique_ptr<TCellFormat> Copy(int index) { return TCellFormat::CreateCopy(table, index); }
  // A built-in format that no record has named yet reports -1, not 0.
  int Uses(int id) { return table.NumberFormats().GetById(id).UsageCount(); }
};

// Without an owner there are no number formats to look in: the getter answers with an empty text,
// while the setter raises an error.
TEST(CellFormat, NewRecordHasTheNewFormatBody) {
  TCellFormat f(nullptr);
  EXPECT_EQ(SpacedHex(f.WriteXF8()), "00 00 00 00 01 00 20 00 00 00 00 00 40 20 40 20 10 00 C0 20");
  EXPECT_EQ(f.GetFillPatternForeColor(), TExcelColor::xcAutomatic);
  EXPECT_EQ(f.GetFillPatternBackColor(), TExcelColor::xcAutomatic);  // stored 65
  EXPECT_EQ(f.GetNumberFormat(), u"");
  EXPECT_EQ(MessageOf([&] { f.SetNumberFormat(u"0.0"); }), "CellFormat has no parent");
}

TEST_F(CellFormatsTest, NewTableHoldsTheTwentyOneDefaultRecordsByteForByte) {
  const char* const expected[21] = {
      "00 00 00 00 F5 FF 20 00 00 00 00 00 00 00 00 00 00 00 C0 20",  // 0
      "01 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 1
      "01 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 2
      "02 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 3
      "02 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 4
      "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 5
      "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 6
      "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 7
      "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 8
      "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 9
      "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 10
      "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 11
      "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 12
      "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 13
      "00 00 00 00 F5 FF 20 00 00 F4 00 00 00 00 00 00 00 00 C0 20",  // 14
      "00 00 00 00 01 00 20 00 00 00 00 00 00 00 00 00 00 00 C0 20",  // 15
      "00 00 2A 00 F5 FF 20 00 00 00 00 00 00 00 00 00 00 00 C0 20",  // 16
      "00 00 2B 00 F5 FF 20 00 00 00 00 00 00 00 00 00 00 00 C0 20",  // 17
      "00 00 2C 00 F5 FF 20 00 00 00 00 00 00 00 00 00 00 00 C0 20",  // 18
      "00 00 2D 00 F5 FF 20 00 00 00 00 00 00 00 00 00 00 00 C0 20",  // 19
      "00 00 09 00 F5 FF 20 00 00 00 00 00 00 00 00 00 00 00 C0 20",  // 20
  };
  // A wrong count ends the test here, since the loop below asks for all 21 records by index.
  ASSERT_EQ(table.Count(), 21);
  EXPECT_EQ(table.DefaultCount(), 21);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(SpacedHex(table.GetItem(i).WriteXF8()), expected[i]) << i;
    EXPECT_EQ(table.GetItem(i).Index(), i);
  }
  const TCellFormat& cell = table.GetItem(kDefaultCellXF);
  EXPECT_EQ(cell.GetProtection(), kProtectionLocked);
  EXPECT_EQ(cell.GetVertAlignment(), 2);
  EXPECT_EQ(&cell.GetFont(), &fonts.GetItem(0));
  EXPECT_EQ(cell.GetNumberFormat(), u"");
  EXPECT_EQ(table.GetItem(16).GetNumberFormat(), u"_($* #,##0_);_($* (#,##0);_($* \"-\"_);_(@_)");

  for (int id = 0; id < 50; ++id) {
    // Records 16 to 19 name formats 42 to 45 and record 20 names format 9, one use each. Format 0
    // is named by the other records but is not counted.
    const bool used = id == 9 || (id >= 42 && id <= 45);
    EXPECT_EQ(Uses(id), used ? 1 : -1) << id;
  }
  // The defaults go only into an empty table, because code such as kDefaultCellXF counts on their
  // fixed positions.
  EXPECT_EQ(MessageOf([&] { table.AddDefaultXFs(); }), "Add default formats when not empty.");
}

// Degrees from 0 to 90 are stored as they are, negative ones as 90 minus the degrees: -45 becomes
// 90 + 45 = 135 and is read back as -45. Values out of range are cut first, so 120 gives 90 and
// -100 gives -90, stored as 180. Anything from 255 up, such as 300, becomes 255, which stands for
// itself.
TEST(CellFormat, RotationIsStoredAsTheRecordByte) {
  struct Case {
    int degrees, stored, read;
  };
  const Case cases[] = {{-45, 135, -45}, {300, 255, 255}, {120, 90, 90},   {-100, 180, -90},
                        {90, 90, 90},    {0, 0, 0},       {-90, 180, -90}, {255, 255, 255}};
  for (const auto& c : cases) {
    TCellFormat f(nullptr);
    f.SetRotation(static_cast<std::int16_t>(c.degrees));
    EXPECT_EQ(f.GetBody()[7], c.stored) << c.degrees;
    EXPECT_EQ(f.GetRotation(), c.read) << c.degrees;
  }
}

TEST(CellFormat, SettersKeepTheUsedAttributeFlagsInStep) {
  TCellFormat f(nullptr);
  f.SetBorderTopStyle(TCellBorderStyle::cbsThin);
  EXPECT_TRUE(f.GetUsedAttributes() & kUsedBorder);
  f.SetBorderDiagStyle(TCellBorderStyle::cbsMedium);
  // Taking away the top line must not clear the flag by itself: the setter has to look at the
  // remaining lines, the diagonal included.
  f.SetBorderTopStyle(TCellBorderStyle::cbsNone);
  EXPECT_TRUE(f.GetUsedAttributes() & kUsedBorder);  // the diagonal is still drawn
  f.SetBorderDiagStyle(TCellBorderStyle::cbsNone);
  EXPECT_FALSE(f.GetUsedAttributes() & kUsedBorder);

  // A foreground colour on a record without a fill also switches on pattern 1 and turns the
  // automatic background white, so the order of these setters matters to the result.
  f.SetFillPatternForeColor(TExcelColor::xcRed);
  EXPECT_EQ(f.GetFillPattern(), TExcelFillPattern::fpPattern1);
  EXPECT_EQ(f.GetFillPatternBackColor(), TExcelColor::xcWhite);
  EXPECT_TRUE(f.GetUsedAttributes() & kUsedPattern);
  f.SetFillPatternBackColor(TExcelColor::xcAutomatic);
  // The flag goes only once both colours are automatic again.
  f.SetFillPatternForeColor(TExcelColor::xcAutomatic);
  EXPECT_FALSE(f.GetUsedAttributes() & kUsedPattern);
  f.SetFillPattern(TExcelFillPattern::fpPattern3);
  EXPECT_TRUE(f.GetUsedAttributes() & kUsedPattern);
  f.SetFillPattern(TExcelFillPattern::fpNone);
  EXPECT_FALSE(f.GetUsedAttributes() & kUsedPattern);

  // Bottom alignment counts for VertAlignment's flag rule but not for FormatOptions'.
  f.SetVertAlignment(2);
  EXPECT_TRUE(f.GetUsedAttributes() & kUsedAlignment);
  f.SetFormatOptions(0);
  EXPECT_FALSE(f.GetUsedAttributes() & kUsedAlignment);
  f.SetFormatOptions(kFormatWrapText | kFormatShrinkToFit);
  EXPECT_EQ(f.GetFormatOptions(), kFormatWrapText | kFormatShrinkToFit);
  EXPECT_TRUE(f.GetUsedAttributes() & kUsedAlignment);
  // The new options replace the old ones, so wrapping is dropped, but the indent of 5 and the
  // vertical alignment set earlier must survive.
  f.SetIndent(5);
  f.SetFormatOptions(kFormatShrinkToFit);
  EXPECT_EQ(f.GetFormatOptions(), kFormatShrinkToFit);
  EXPECT_EQ(f.GetIndent(), 5);
  EXPECT_EQ(f.GetVertAlignment(), 2);
}

// Several fields share a byte or word, so all of them are set first and read back only afterwards.
// A setter that spilled into a neighbour would then spoil a value set before it. The right style
// is never set and must still read as none.
TEST(CellFormat, AccessorsReplaceExactlyTheirBits) {
  TCellFormat f(nullptr);
  f.SetBorderLeftColor(TExcelColor::xcRed);
  f.SetBorderRightColor(TExcelColor::xcBlue);
  f.SetBorderTopColor(TExcelColor::xcGreen);
  f.SetBorderBottomColor(TExcelColor::xcYellow);
  f.SetBorderDiagColor(TExcelColor::xcGray80);
  f.SetBorderDiagLines(kDiagLineDown | kDiagLineUp);
  f.SetBorderLeftStyle(TCellBorderStyle::cbsSlantedDashDot);
  f.SetBorderBottomStyle(TCellBorderStyle::cbsDouble);
  f.SetProtection(kProtectionHidden);
  EXPECT_EQ(f.GetBorderLeftColor(), TExcelColor::xcRed);
  EXPECT_EQ(f.GetBorderRightColor(), TExcelColor::xcBlue);
  EXPECT_EQ(f.GetBorderTopColor(), TExcelColor::xcGreen);
  EXPECT_EQ(f.GetBorderBottomColor(), TExcelColor::xcYellow);
  EXPECT_EQ(f.GetBorderDiagColor(), TExcelColor::xcGray80);
  EXPECT_EQ(f.GetBorderDiagLines(), 3);
  EXPECT_EQ(f.GetBorderLeftStyle(), TCellBorderStyle::cbsSlantedDashDot);
  EXPECT_EQ(f.GetBorderRightStyle(), TCellBorderStyle::cbsNone);
  EXPECT_EQ(f.GetBorderBottomStyle(), TCellBorderStyle::cbsDouble);
  EXPECT_EQ(f.GetProtection(), kProtectionHidden);
  EXPECT_EQ(SpacedHex(f.WriteXF8()), "00 00 00 00 02 00 20 00 00 20 0D 60 0A C6 91 C6 0F 00 C0 20");
}

// The copy already has vertical alignment 2, so setting it again changes no visible property. The
// differing flag alone makes the records unequal, and they are not shared.
TEST_F(CellFormatsTest, IndexOfComparesEveryByte) {
  auto copy = Copy(kDefaultCellXF);
  EXPECT_EQ(table.IndexOf(*copy), kDefaultCellXF);
  copy->SetVertAlignment(2);  // sets only the alignment flag
  EXPECT_EQ(table.IndexOf(*copy), -1);
}

// Exchange moves one use from the first record to a record with the second one's body and returns
// the record now in use. The caller has to store that result in place of its old pointer, as a and
// b do here for two cells.
TEST_F(CellFormatsTest, FindOrAddReusesEqualRecordsAndCountsUses) {
  TCellFormat* a = &table.GetItem(kDefaultCellXF);  // two cells on XF 15
  TCellFormat* b = a;
  auto changed = Copy(kDefaultCellXF);
  changed->SetBorderBottomStyle(TCellBorderStyle::cbsThin);

  // The default record 15 stays as it is for the other cell, so the changed body gets a record of
  // its own at index 21.
  a = &table.Exchange(*a, *changed);
  EXPECT_EQ(a->Index(), 21);
  EXPECT_EQ(a->UsageCount(), 1);
  EXPECT_EQ(b->Index(), kDefaultCellXF);

  // The wanted body is already at index 21, so its count rises to 2 and the table keeps its 22
  // records.
  b = &table.Exchange(*b, *changed);
  EXPECT_EQ(b, a);
  EXPECT_EQ(a->UsageCount(), 2);
  EXPECT_EQ(table.Count(), 22);

  // Exchanging for an equal body keeps the record even at its last use.
  b = &table.Exchange(*b, *Copy(kDefaultCellXF));
  EXPECT_EQ(a->UsageCount(), 1);
  a = &table.Exchange(*a, *a);
  EXPECT_EQ(a->Index(), 21);
  EXPECT_EQ(a->UsageCount(), 1);

  // The last use moving to a new body: the table does not grow.
  auto other = Copy(21);
  other->SetBorderTopStyle(TCellBorderStyle::cbsThick);
  // Nobody else uses the old body, so it does not stay behind: index 21 now carries the thick top
  // line.
  a = &table.Exchange(*a, *other);
  EXPECT_EQ(table.Count(), 22);
  EXPECT_EQ(a->Index(), 21);
  EXPECT_EQ(a->GetBorderTopStyle(), TCellBorderStyle::cbsThick);

  // Default records are shared without counting and never deleted.
  table.ReleaseUse(table.GetItem(kDefaultCellXF));
  EXPECT_EQ(table.Count(), 22);
  // This gives back the last use of a record that is not a default one, so the record is deleted
  // and a must not be used afterwards.
  table.ReleaseUse(*a);
  EXPECT_EQ(table.Count(), 21);
}

// Pointers to records stay valid when an earlier one is deleted; only the index changes. The four
// new records are 21 to 24, and without 22 the last two move down to 22 and 23.
TEST_F(CellFormatsTest, DeleteRenumbersTheRecordsAfterIt) {
  for (int i = 0; i < 4; ++i) table.Add();
  TCellFormat* r23 = &table.GetItem(23);
  TCellFormat* r24 = &table.GetItem(24);
  table.Delete(22);
  EXPECT_EQ(table.Count(), 24);
  EXPECT_EQ(r23->Index(), 22);
  EXPECT_EQ(r24->Index(), 23);
  EXPECT_EQ(&table.GetItem(22), r23);
}

// A handle names the same record for as long as that record is in the table, whereas an index
// holds only until an earlier record is deleted.
TEST_F(CellFormatsTest, HandlesStayWithTheirRecordsWhileTheTableIsRenumbered) {
  for (int i = 0; i < 4; ++i) table.Add();
  TCellFormat* r23 = &table.GetItem(23);
  TCellFormat* r24 = &table.GetItem(24);
  const std::uint16_t h22 = table.GetItem(22).Handle();
  const std::uint16_t h23 = r23->Handle();
  const std::uint16_t h24 = r24->Handle();
  EXPECT_NE(h23, h24);
  table.Delete(22);
  EXPECT_EQ(&table.ByHandle(h23), r23);
  EXPECT_EQ(&table.ByHandle(h24), r24);
  EXPECT_EQ(table.ByHandle(h24).Index(), 23);
  // A freed handle goes to the next record; a copy outside the list has none.
  EXPECT_EQ(table.Add().Handle(), h22);
  EXPECT_EQ(Copy(15)->Handle(), kNoHandle);
  // Index 30 is past the end, so a new cell falls back to the default record 15. Index 23 exists
  // and means r24, which moved down from 24 when record 22 was deleted.
  EXPECT_EQ(&table.ForNewCell(30), &table.GetItem(15));
  EXPECT_EQ(&table.ForNewCell(23), r24);
  // Cleared and refilled, the table hands out handles from 0 again.
  table.Clear();
  table.AddDefaults();
  EXPECT_EQ(table.GetItem(0).Handle(), 0);
  EXPECT_EQ(&table.ByHandle(20), &table.GetItem(20));
}

TEST_F(CellFormatsTest, IndexOfHandleFollowsEveryRecordThroughDeletesReuseAndClear) {
  // The steps build on one another, so their order matters. Handles are freed at the end, in the
  // middle and at the start of the list, and given out again, so that a lookup entry left over
  // from an earlier step would show.
  const std::vector<std::pair<const char*, std::function<void()>>> steps = {
      {"added",
       [&] {
         for (int i = 0; i < 3; ++i) table.Add();
       }},
      {"last deleted", [&] { table.Delete(table.Count() - 1); }},
      {"its handle reused", [&] { table.Add(); }},
      {"a middle record deleted", [&] { table.Delete(21); }},
      {"a freed handle reused", [&] { table.Add(); }},
      {"cleared and refilled",
       [&] {
         table.Clear();
         table.AddDefaults();
         table.Add();
       }},
      {"the first deleted", [&] { table.Delete(0); }},
  };
  for (const auto& [name, step] : steps) {
    step();
    for (int i = 0; i < table.Count(); ++i) {
      const TCellFormat& record = table.GetItem(i);
      EXPECT_EQ(table.IndexOfHandle(record.Handle()), i) << name << ", record " << i;
    }
  }
}

// Handles have 16 bits, and kNoHandle must stay free to mean none, which leaves 65535 for records.
// A refused Add must not leave a record without a handle in the table.
TEST_F(CellFormatsTest, TheRecordPastTheLastHandleIsRefused) {
  while (table.Count() < 65535) table.Add();
  EXPECT_EQ(MessageOf([&] { table.Add(); }), "Too many cell formats (at most 65535)");
  EXPECT_EQ(table.Count(), 65535);
  // Once a record goes, its handle serves the next one.
  table.Delete(100);
  // Only the handle is reused, not the place: the new record goes to the end, at index 65534.
  EXPECT_EQ(table.Add().Index(), 65534);
}

TEST_F(CellFormatsTest, NumberFormatUsesFollowCopiesAndReplacements) {
  auto copy = Copy(20);  // built-in 9, counted like a user format
  EXPECT_EQ(Uses(9), 2);
  copy.reset();
  EXPECT_EQ(Uses(9), 2);  // built-ins are never given back

  TCellFormat& f = table.Add();
  f.SetNumberFormat(u"0.000");
  // The built-in formats take the ids 0 to 49, so the first new text gets 50.
  EXPECT_EQ(f.GetNumberFormatId(), 50);
  EXPECT_EQ(Uses(50), 1);
  // Setting the text the record already has must not take another use, as nothing would ever give
  // it back.
  f.SetNumberFormat(u"0.000");
  EXPECT_EQ(Uses(50), 1);
  auto second = Copy(f.Index());
  EXPECT_EQ(Uses(50), 2);
  second.reset();
  EXPECT_EQ(Uses(50), 1);

  // The replaced format's use is given back, so it is not written any more.
  f.SetNumberFormat(u"0.0000");
  EXPECT_EQ(f.GetNumberFormat(), u"0.0000");
  EXPECT_EQ(table.NumberFormats().IndexOfId(50), -1);
  // The empty text selects format 0. With that the only use of 51 is gone, and the format is
  // removed just as 50 was.
  f.SetNumberFormat(u"");
  EXPECT_EQ(f.GetNumberFormatId(), 0);
  EXPECT_EQ(table.NumberFormats().IndexOfId(51), -1);
}

// The limit counts GBK bytes, not characters. This character takes two, so 128 of them make 256
// bytes and are refused, while 127 make 254 and pass. The refused text must change neither the
// record's format nor the list, so the next good one still gets id 50.
TEST_F(CellFormatsTest, SetNumberFormatRefusesMoreThan255GbkBytes) {
  TCellFormat& f = table.Add();
  EXPECT_EQ(MessageOf([&] { f.SetNumberFormat(std::u16string(128, u'正')); }),
            "Format string more than 255 characthers");
  EXPECT_EQ(f.GetNumberFormatId(), 0);
  EXPECT_EQ(table.NumberFormats().Count(), 50);
  f.SetNumberFormat(std::u16string(127, u'正'));
  EXPECT_EQ(f.GetNumberFormatId(), 50);
}

TEST_F(CellFormatsTest, ReadsAndWritesBiff5Bodies) {
  // Orientation 3; line styles top 1, left 2, right 3, bottom 4; fill pattern
  // 1 with pattern colour 10 and the automatic background 64.
  TCellFormat& f = table.Add();
  // The colour numbers 12 to 15 go to the bottom, top, left and right line, and each line has a
  // style of its own, so mixing up two sides cannot go unnoticed.
  const std::uint16_t words[8] = {
      0x0001,
      0x0000,
      0x0001,
      static_cast<std::uint16_t>(0x0020 | (3 << 8) | (0x3F << 10)),
      static_cast<std::uint16_t>(10 | (64 << 7)),
      static_cast<std::uint16_t>(1 | (4 << 6) | (12 << 9)),
      static_cast<std::uint16_t>(1 | (2 << 3) | (3 << 6) | (13 << 9)),
      static_cast<std::uint16_t>(14 | (15 << 7)),
  };
  std::vector<std::uint8_t> body5;
  // The words are stored low byte first, which puts the orientation and the flags of the fourth
  // word into byte 7.
  for (auto w : words) {
    body5.push_back(static_cast<std::uint8_t>(w));
    body5.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  f.ReadXF5(body5);
  // Orientation 3 is read as -90 degrees, which the body holds as 90 + 90 = 180.
  EXPECT_EQ(f.GetRotation(), -90);
  EXPECT_EQ(f.GetBody()[7], 180);
  EXPECT_EQ(f.GetBorderLeftStyle(), TCellBorderStyle::cbsMedium);
  EXPECT_EQ(f.GetBorderRightStyle(), TCellBorderStyle::cbsDashed);
  EXPECT_EQ(f.GetBorderTopStyle(), TCellBorderStyle::cbsThin);
  EXPECT_EQ(f.GetBorderBottomStyle(), TCellBorderStyle::cbsDotted);
  EXPECT_EQ(f.GetBorderBottomColor(), TExcelColor::xcBlue);
  EXPECT_EQ(f.GetBorderTopColor(), TExcelColor::xcYellow);
  EXPECT_EQ(f.GetBorderLeftColor(), TExcelColor::xcPink);
  EXPECT_EQ(f.GetBorderRightColor(), TExcelColor::xcTurquoise);
  EXPECT_EQ(f.GetFillPattern(), TExcelFillPattern::fpPattern1);
  EXPECT_EQ(f.GetFillPatternForeColor(), TExcelColor::xcRed);
  EXPECT_EQ(f.GetFillPatternBackColor(), TExcelColor::xcAutomatic);
  // The six flags, 0x3F from bit 10 of the word, are bits 2 to 7 of its high byte: 0x3F << 2 =
  // 0xFC.
  EXPECT_EQ(f.GetUsedAttributes(), 0xFC);
  EXPECT_EQ(f.GetFontIndex(), 1);
  EXPECT_EQ(SpacedHex(f.WriteXF5()), SpacedHex(body5));

  // A BIFF5 body has 16 bytes; one byte less must raise an error.
  EXPECT_NE(MessageOf([&] { f.ReadXF5(std::span(body5).first(15)); }), kNothingRaised);
}

// A pivot table's field button: the BIFF5 fill word is laid out as BIFF8's
// (colours in bits 0-13), and its bit 14 marks the button in both.
TEST(CellFormat, Biff5PivotButtonBitIsKept) {
  const auto body5 = ParseHex("00 00 00 00 01 00 20 00 C0 60 00 00 00 00 00 00");
  TCellFormat f(nullptr);
  f.ReadXF5(body5);
  // The word 0x60C0 is made of colour 64, colour 65 << 7 and bit 14 (0x4000). Carrying over only
  // the two colours would leave 0x20C0 and lose the button.
  EXPECT_EQ(f.GetBody()[18], 0xC0);
  EXPECT_EQ(f.GetBody()[19], 0x60);
  EXPECT_EQ(f.GetFillPatternBackColor(), TExcelColor::xcAutomatic);
  EXPECT_EQ(SpacedHex(f.WriteXF5()), SpacedHex(body5));
}

// BIFF5 has just four orientations. Text turned by up to 45 degrees is written as not turned (0),
// from 46 up as 2 and from -46 down as 3, while 255 has its own value 1.
TEST(CellFormat, WriteXF5MapsRotationToTheNearestOrientation) {
  struct Case {
    int degrees, orientation;
  };
  const Case cases[] = {{0, 0}, {45, 0}, {46, 2}, {90, 2}, {-30, 0}, {-46, 3}, {-90, 3}, {255, 1}};
  for (const auto& c : cases) {
    TCellFormat f(nullptr);
    f.SetRotation(static_cast<std::int16_t>(c.degrees));
    // The mask is needed because the upper six bits of this byte hold the used attribute flags.
    EXPECT_EQ(f.WriteXF5()[7] & 3, c.orientation) << c.degrees;
  }
}

// BIFF5 and BIFF4 hold line styles in 3 bits: the broken lines only BIFF8 has
// are written as the dashed line, not as whatever their low bits name (a
// medium dashed border would vanish, a dash-dot one turn thin).
TEST(CellFormat, OlderBodiesWriteTheNewerBrokenLinesDashed) {
  const TCellBorderStyle newer[] = {
      TCellBorderStyle::cbsMediumDashed,     TCellBorderStyle::cbsDashDot,
      TCellBorderStyle::cbsMediumDashDot,    TCellBorderStyle::cbsDashDotDot,
      TCellBorderStyle::cbsMediumDashDotDot, TCellBorderStyle::cbsSlantedDashDot};
  for (const TCellBorderStyle style : newer) {
    TCellFormat f(nullptr);
    f.SetBorderLeftStyle(style);
    f.SetBorderRightStyle(style);
    f.SetBorderTopStyle(style);
    f.SetBorderBottomStyle(style);
    const auto b5 = f.WriteXF5();
    // Reading the body into a second record checks the styles through the getters, without naming
    // the bits they sit in.
    TCellFormat back(nullptr);
    back.ReadXF5(b5);
    const int s = static_cast<int>(style);
    EXPECT_EQ(back.GetBorderLeftStyle(), TCellBorderStyle::cbsDashed) << s;
    EXPECT_EQ(back.GetBorderRightStyle(), TCellBorderStyle::cbsDashed) << s;
    EXPECT_EQ(back.GetBorderTopStyle(), TCellBorderStyle::cbsDashed) << s;
    EXPECT_EQ(back.GetBorderBottomStyle(), TCellBorderStyle::cbsDashed) << s;
    const auto b4 = f.WriteXF4();
    // Bytes 8 to 11 hold one border line each, with the style in the low three bits; 3 is the
    // dashed line.
    for (int i = 8; i < 12; ++i) EXPECT_EQ(b4[i] & 7, 3) << s << " at " << i;
  }
  // The older styles go as they are.
  TCellFormat f(nullptr);
  // These two styles fit into three bits and must come back unchanged, and a line that was never
  // set must stay none.
  f.SetBorderLeftStyle(TCellBorderStyle::cbsHair);
  f.SetBorderBottomStyle(TCellBorderStyle::cbsDouble);
  TCellFormat back(nullptr);
  back.ReadXF5(f.WriteXF5());
  EXPECT_EQ(back.GetBorderLeftStyle(), TCellBorderStyle::cbsHair);
  EXPECT_EQ(back.GetBorderBottomStyle(), TCellBorderStyle::cbsDouble);
  EXPECT_EQ(back.GetBorderTopStyle(), TCellBorderStyle::cbsNone);
}

TEST(CellFormat, WritesBiff4Bodies) {
  TCellFormat f(nullptr);  // bottom, general, no wrap
  auto b4 = f.WriteXF4();
  // The fill colours (window text and background, 24 and 25) stand without a
  // pattern too.
  EXPECT_EQ(SpacedHex(b4), "00 00 01 00 20 08 00 CE 00 00 00 00");
  // Alignment 0 sets the alignment flag 0x10 in byte 5 even though its own value is 0. The value
  // itself sits in byte 4 from bit 4 up, so 1 gives 0x10.
  f.SetVertAlignment(0);
  EXPECT_EQ(f.WriteXF4()[5] & 0x10, 0x10);
  EXPECT_EQ(f.WriteXF4()[4], 0x00);
  f.SetVertAlignment(1);
  EXPECT_EQ(f.WriteXF4()[4], 0x10);

  f.SetBorderTopStyle(TCellBorderStyle::cbsThin);
  f.SetBorderRightStyle(TCellBorderStyle::cbsMediumDashed);  // BIFF4's dashed line
  f.SetProtection(kProtectionLocked | kProtectionHidden);
  b4 = f.WriteXF4();
  // The colour takes the upper five bits: 24 << 3 = 0xC0, plus 1 for the thin line gives 0xC1, and
  // plus 3 for the dashed one 0xC3. A border without a line is written as 0, colour and all.
  EXPECT_EQ(b4[8], 0xC1);
  EXPECT_EQ(b4[11], 0xC3);
  EXPECT_EQ(b4[9], 0x00);
  EXPECT_EQ(b4[2], 0x03);
  // The new record already had 0x08; the alignment adds 0x10, the border 0x20 and the protection
  // 0x80.
  EXPECT_EQ(b4[5], 0x08 | 0x10 | 0x20 | 0x80);
}

TEST_F(CellFormatsTest, BadIndexesAndBodiesGiveClearErrors) {
  EXPECT_EQ(MessageOf([&] { table.GetItem(21); }), "List index out of bounds (21)");
  EXPECT_EQ(MessageOf([&] { table.GetItem(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(MessageOf([&] { table.Delete(99); }), "List index out of bounds (99)");
  EXPECT_EQ(MessageOf([&] { Copy(30); }), "List index out of bounds (30)");
  // None of the refused calls may have changed the table.
  EXPECT_EQ(table.Count(), 21);

  TCellFormat& f = table.Add();
  const auto body = ParseHex("05 00 C8 00 01 00 20 00 00 00 00 00 00 00 00 00 00 00 C0 20");
  // A BIFF8 body has 20 bytes, so 19 are refused before the number format comes into question.
  EXPECT_NE(MessageOf([&] { f.ReadXF8(std::span(body).first(19)); }), kNothingRaised);
  EXPECT_EQ(MessageOf([&] { f.ReadXF8(body); }), "Can not find number format# 200");
  // The failed load stays in the table; freeing it later raises nothing.
  EXPECT_EQ(table.Count(), 22);
  // The record keeps the id it was read with, although no such format exists. Whatever looks the
  // format up therefore fails, the getter as well as a copy, and the failed copy adds nothing to
  // the table.
  EXPECT_EQ(f.GetNumberFormatId(), 200);
  EXPECT_EQ(MessageOf([&] { f.GetNumberFormat(); }), "List index out of bounds (200)");
  EXPECT_EQ(MessageOf([&] { Copy(21); }), "List index out of bounds (200)");
  EXPECT_EQ(table.Count(), 22);
  // It never held a use of format 200, so freeing it gives none back.
  table.NumberFormats().AddWithId(u"0.0", 200, 1);
  table.Delete(21);
  EXPECT_EQ(Uses(200), 1);
  EXPECT_EQ(MessageOf([&] { table.GetItem(0).GetFont(); }), kNothingRaised);
}

TEST_F(CellFormatsTest, RecordsReadFromAFileAreKeptUntilTheReadEnds) {
  // Starting a read removes the default records but leaves the 50 built-in number formats, so the
  // file's own records begin at index 0.
  table.BeginRead();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.NumberFormats().Count(), 50);
  table.NumberFormats().AddWithId(u"0.0", 164, 1);
  auto body = ParseHex("00 00 A4 00 01 00 20 00 00 00 00 00 00 00 00 00 00 00 C0 20");
  for (int i = 0; i < 25; ++i) table.Add().ReadXF8(body);
  // One use comes from AddWithId and one from each of the 25 records, together 26.
  EXPECT_EQ(table.NumberFormats().GetById(164).UsageCount(), 26);

  // A duplicate cell gives back a use of record 22: it must stay, because
  // later records of the file name records by index.
  table.ReleaseUse(table.GetItem(22));
  EXPECT_EQ(table.Count(), 25);
  // Fixes the number of default records at what the file brought, here 25 instead of 21.
  table.FixDefaultCount();
  EXPECT_EQ(table.DefaultCount(), 25);

  // Clear also empties the number formats, built-in ones included, so the defaults have to be
  // added again before the table is used like a new one.
  table.Clear();
  EXPECT_EQ(table.NumberFormats().Count(), 0);
  EXPECT_EQ(table.DefaultCount(), 25);  // Clear keeps it
}

TEST_F(CellFormatsTest, DeletingAFontKeepsXFBodiesOnTheirFonts) {
  while (fonts.Count() < 9) fonts.Add().SetSize20(200 + 20 * fonts.Count());
  TXFont* font7 = &fonts.GetItem(7);
  TCellFormat& on7 = table.Add();
  on7.SetFontIndex(7);
  TCellFormat& on6 = table.Add();
  on6.SetFontIndex(6);
  TCellFormat& on2 = table.Add();
  on2.SetFontIndex(2);

  // Records name fonts by index, so deleting font 6 has to reach into the table. Index 7 becomes 6
  // and still means the same font, the record on the deleted font falls back to font 0, and index
  // 2 lies before the gap and stays.
  fonts.Delete(6);
  EXPECT_EQ(on7.GetFontIndex(), 6);
  EXPECT_EQ(&on7.GetFont(), font7);
  EXPECT_EQ(on6.GetFontIndex(), 0);
  EXPECT_EQ(on2.GetFontIndex(), 2);
}

TEST_F(CellFormatsTest, LowerVersionsNameFormatsAsTheirFormatRecordsAreNumbered) {
  TCellFormat& f = table.Add();
  f.SetNumberFormat(u"0.000");  // id 50, position 50
  struct Case {
    int xf, biff5, biff4;
  };
  // BIFF4 numbers FORMAT records in order: "General", then 9, 42-45, 50.
  const Case cases[] = {{15, 0, 0}, {20, 9, 1}, {16, 42, 2}, {19, 45, 5}, {21, 50, 6}};
  // The records in use decide the BIFF4 numbers: 9 is 1, 42 to 45 are 2 to 5 and 50 is 6. BIFF5
  // goes by the position in the format list, which for these equals the id.
  for (const auto& c : cases) {
    const TCellFormat& r = table.GetItem(c.xf);
    EXPECT_EQ(r.WriteXF5()[2], c.biff5) << c.xf;
    EXPECT_EQ(r.WriteXF4()[1], c.biff4) << c.xf;
  }
  table.NumberFormats().AddWithId(u"yyyy", 164, 1);
  f.SetNumberFormat(u"yyyy");  // 50 is given back and removed: 164 is at position 50
  // Only BIFF8 writes the id itself, in two bytes. BIFF5 writes position 50, and BIFF4 gives 6,
  // because the new format takes the place of the removed one behind the same six.
  EXPECT_EQ(f.WriteXF8()[2] | (f.WriteXF8()[3] << 8), 164);
  EXPECT_EQ(f.WriteXF5()[2], 50);
  EXPECT_EQ(f.WriteXF4()[1], 6);
}

}  // namespace
}  // namespace xls
