/*
 * Checks how setters move a formatted object between shared records, using a real format table and
 * font table. A setter leaves a shared record's body alone: it finds or adds a record with the
 * wanted body, takes a use of it and gives back the old one. A user record whose count drops to
 * zero is deleted and later positions shift down, so tests hold records by pointer and check
 * positions separately. Font setters share user fonts likewise. The last tests use a column to
 * check the callback that reports a new record.
 */
#include "workbook/FormattedObj2.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "workbook/Columns2.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

// Gives its use back when destroyed, as cells do.
class Probe : public TFormattedObject {
 public:
  Probe(TCellFormats& table, std::uint16_t xf) : TFormattedObject(table, xf) {}
  ~Probe() override { ReleaseXF(); }
};

// The member order matters: formats is built on fonts, so fonts comes first and is destroyed last.
// Tests declare the workbook before its probes for the same reason, since a probe still gives back
// its record while being destroyed.
struct Workbook {
  TXFonts fonts;
  TCellFormats formats{fonts};
};

TEST(TFormattedObject, CopyOnWriteSharesRecordsAndCountsEachStep) {
  Workbook wb;
  Probe a(wb.formats, 15);
  Probe b(wb.formats, 15);
  // A new table holds records 0 to 20, so the first user record gets position 21. Creating probes
  // on a default record adds nothing.
  ASSERT_EQ(wb.formats.Count(), 21);

  // 1. A gets a new user record; B stays on XF 15.
  a.SetBorderBottomStyle(TCellBorderStyle::cbsThin);
  ASSERT_EQ(wb.formats.Count(), 22);
  EXPECT_EQ(a.XFIndex(), 21);
  EXPECT_EQ(a.XF().UsageCount(), 1);
  EXPECT_EQ(a.GetBorderBottomStyle(), TCellBorderStyle::cbsThin);
  EXPECT_EQ(b.XFIndex(), 15);

  // 2. The same change on B shares A's record.
  b.SetBorderBottomStyle(TCellBorderStyle::cbsThin);
  EXPECT_EQ(wb.formats.Count(), 22);
  EXPECT_EQ(&b.XF(), &a.XF());
  EXPECT_EQ(a.XF().UsageCount(), 2);

  // 3. A changes again: B keeps the shared record alone, A gets a new one.
  TCellFormat* shared = &b.XF();
  a.SetBorderBottomColor(TExcelColor::xcRed);
  ASSERT_EQ(wb.formats.Count(), 23);
  EXPECT_EQ(&b.XF(), shared);
  EXPECT_EQ(shared->UsageCount(), 1);
  EXPECT_EQ(a.XFIndex(), 22);
  EXPECT_EQ(a.XF().UsageCount(), 1);
  EXPECT_EQ(b.GetBorderBottomColor(), TExcelColor::xc0);

  // 4. B changes to match A: its old record goes and the table shrinks back.
  TCellFormat* a_record = &a.XF();
  // B was the last user of record 21, so that record is deleted and A's record slides from 22 to
  // 21. A made no call, yet its XFIndex changes while its record stays the same object.
  b.SetBorderBottomColor(TExcelColor::xcRed);
  EXPECT_EQ(wb.formats.Count(), 22);
  EXPECT_EQ(&a.XF(), a_record);
  EXPECT_EQ(&b.XF(), a_record);
  EXPECT_EQ(a.XFIndex(), 21);
  EXPECT_EQ(a_record->UsageCount(), 2);
}

TEST(TFormattedObject, OnlyUserChangingAgainKeepsTableSize) {
  Workbook wb;
  Probe a(wb.formats, 15);
  a.SetIndent(1);
  ASSERT_EQ(wb.formats.Count(), 22);
  // The record for indent 1 loses its last user and is replaced by one for indent 2, so the count
  // stays at 22 and the position at 21.
  a.SetIndent(2);
  EXPECT_EQ(wb.formats.Count(), 22);
  EXPECT_EQ(a.XFIndex(), 21);
  EXPECT_EQ(a.XF().UsageCount(), 1);
  EXPECT_EQ(a.GetIndent(), 2);
  a.SetIndent(0);  // back to XF 15's body
  EXPECT_EQ(wb.formats.Count(), 21);
  EXPECT_EQ(a.XFIndex(), 15);
}

TEST(TFormattedObject, ReTakingItsOwnOnlyRecordNeverFreesIt) {
  Workbook wb;
  Probe a(wb.formats, 15);
  a.SetIndent(3);
  TCellFormat* own = &a.XF();
  // Each call takes the record that the object already holds with a count of 1. Giving the old use
  // back first would bring the count to 0 and delete the record while it is being passed in.
  const std::vector<std::function<void()>> retakes = {
      [&] { a.SetXF(a.XF()); },
      [&] { a.SetXFIndex(a.XFIndex()); },
      [&] { a.SetCellFormat(a.XF()); },
      [&] { a.AssignFormat(a.XF()); },
  };
  // The calls run one after another on the same object, so a use that is counted twice or lost
  // shows up as a count other than 1.
  for (std::size_t i = 0; i < retakes.size(); ++i) {
    SCOPED_TRACE(i);
    retakes[i]();
    EXPECT_EQ(&a.XF(), own);
    EXPECT_EQ(own->UsageCount(), 1);
    EXPECT_EQ(wb.formats.Count(), 22);
    EXPECT_EQ(a.GetIndent(), 3);
  }
}

TEST(TFormattedObject, SetXFIndexTakesTheNamedRecordBeforeRenumbering) {
  Workbook wb;
  Probe a(wb.formats, 15);
  Probe b(wb.formats, 15);
  a.SetIndent(1);  // record 21, A's only
  b.SetIndent(2);  // record 22, B's only
  ASSERT_EQ(b.XFIndex(), 22);
  // Giving back A's record first would delete 21 and make 22 name nothing.
  a.SetXFIndex(22);
  EXPECT_EQ(wb.formats.Count(), 22);
  EXPECT_EQ(&a.XF(), &b.XF());
  // A takes B's record, which raises its count to 2, and then gives back record 21. That one is
  // deleted and the shared record moves from 22 to 21.
  EXPECT_EQ(a.XFIndex(), 21);
  EXPECT_EQ(a.GetIndent(), 2);
  EXPECT_EQ(b.XF().UsageCount(), 2);
}

TEST(TFormattedObject, CreatingOnMissingIndexFallsBackToXF15) {
  Workbook wb;
  ASSERT_EQ(wb.formats.Count(), 21);
  // Valid positions end at 20. Both a far position, 30, and the first one past the end, 21, lead
  // to XF 15.
  Probe a(wb.formats, 30);
  EXPECT_EQ(a.XFIndex(), 15);
  Probe b(wb.formats, 21);
  EXPECT_EQ(b.XFIndex(), 15);
}

TEST(TFormattedObject, DestroyingLastUserDeletesRecordDefaultsUntouched) {
  Workbook wb;
  {
    Probe a(wb.formats, 15);
    a.SetProtection(kProtectionHidden);
    // B starts directly on the user record, without a setter, and still counts as a user. At the
    // end of the block the count goes from 2 to 0 and the record is deleted, which brings the
    // table back to 21.
    Probe b(wb.formats, static_cast<std::uint16_t>(a.XFIndex()));
    EXPECT_EQ(a.XF().UsageCount(), 2);
    ASSERT_EQ(wb.formats.Count(), 22);
  }
  EXPECT_EQ(wb.formats.Count(), 21);
}

TEST(TFormattedObject, FontSizeAddsSharedUserFontAndRecord) {
  Workbook wb;
  Probe a(wb.formats, 15);
  Probe b(wb.formats, 15);
  a.SetFontSize20(240);
  // The five default fonts are all 200 in size, so 240 matches none of them and a user font is
  // added at position 5. Its other attributes come from the font the object had before.
  ASSERT_EQ(wb.fonts.Count(), 6);
  const TXFont& font = wb.fonts.GetItem(5);
  EXPECT_EQ(font.Size20(), 240);
  EXPECT_EQ(font.Name(), u"Arial");
  EXPECT_EQ(font.UsageCount(), 1);
  ASSERT_EQ(wb.formats.Count(), 22);
  EXPECT_EQ(a.XF().GetFontIndex(), 5);
  EXPECT_EQ(a.XF().UsageCount(), 1);
  EXPECT_EQ(a.GetFontSize(), 12);

  b.SetFontSize20(240);
  EXPECT_EQ(wb.fonts.Count(), 6);
  EXPECT_EQ(wb.formats.Count(), 22);
  // The font's count is 2 although a single record names it: here it follows the objects that
  // chose the font, not the records.
  EXPECT_EQ(font.UsageCount(), 2);
  EXPECT_EQ(&b.XF(), &a.XF());
  EXPECT_EQ(a.XF().UsageCount(), 2);

  // Back to 10 points: both return to XF 15 and the user font goes.
  a.SetFontSize(10);
  EXPECT_EQ(a.XFIndex(), 15);
  // A's return gives back one use, so the font stays for B. B's return takes the count to 0 and
  // the font is removed along with the user record.
  EXPECT_EQ(font.UsageCount(), 1);
  b.SetFontSize(10);
  EXPECT_EQ(b.XFIndex(), 15);
  EXPECT_EQ(wb.fonts.Count(), 5);
  EXPECT_EQ(wb.formats.Count(), 21);
}

TEST(TFormattedObject, UserFontStaysWhileARecordStillNamesIt) {
  Workbook wb;
  Probe a(wb.formats, 15);
  Probe b(wb.formats, 15);
  a.SetFontSize20(240);
  // B shares the record without a font change of its own.
  b.SetCellFormat(a.XF());
  ASSERT_EQ(b.XF().UsageCount(), 2);
  // A moves to a new font while B still reads the old one through the shared record. Dropping the
  // 240 font at this point would leave that record naming the wrong position. Five defaults and
  // two user fonts make 7.
  a.SetFontSize20(260);
  EXPECT_EQ(b.GetFontSize20(), 240);
  EXPECT_EQ(a.GetFontSize20(), 260);
  EXPECT_EQ(wb.fonts.Count(), 7);
}

TEST(TFormattedObject, FontSizeOfZeroOrLessIsIgnored) {
  Workbook wb;
  Probe a(wb.formats, 15);
  a.SetFontSize(0);
  a.SetFontSize(-4);
  EXPECT_EQ(a.XFIndex(), 15);
  EXPECT_EQ(wb.fonts.Count(), 5);
  // The ignored calls leave the object usable: 12 points are stored as 12 * 20 = 240.
  a.SetFontSize(12);
  EXPECT_EQ(a.GetFontSize20(), 240);
}

// Every setter moves the object to a record where its getter reads the value,
// leaving an object on the old record untouched.
TEST(TFormattedObject, EverySetterChangesOnlyItsObject) {
  // A new case needs a value that XF 15 does not already have, because holds must be true for the
  // changed object and false for one still on XF 15. The name appears in the trace when a check
  // fails.
  struct Case {
    const char* name;
    std::function<void(TFormattedObject&)> set;
    std::function<bool(const TFormattedObject&)> holds;
  };
  const std::vector<Case> cases = {
      {"FillPatternBackColor", [](auto& o) { o.SetFillPatternBackColor(TExcelColor::xcRed); },
       [](auto& o) { return o.GetFillPatternBackColor() == TExcelColor::xcRed; }},
      {"FillPatternForeColor", [](auto& o) { o.SetFillPatternForeColor(TExcelColor::xcBlue); },
       [](auto& o) {
         // Setting the foreground colour also switches the fill pattern to fpPattern1, so both are
         // checked.
         return o.GetFillPatternForeColor() == TExcelColor::xcBlue &&
                o.GetFillPattern() == TExcelFillPattern::fpPattern1;
       }},
      {"BorderBottomColor", [](auto& o) { o.SetBorderBottomColor(TExcelColor::xcRed); },
       [](auto& o) { return o.GetBorderBottomColor() == TExcelColor::xcRed; }},
      {"BorderBottomStyle", [](auto& o) { o.SetBorderBottomStyle(TCellBorderStyle::cbsThick); },
       [](auto& o) { return o.GetBorderBottomStyle() == TCellBorderStyle::cbsThick; }},
      {"BorderDiagColor", [](auto& o) { o.SetBorderDiagColor(TExcelColor::xcRed); },
       [](auto& o) { return o.GetBorderDiagColor() == TExcelColor::xcRed; }},
      {"BorderDiagLines", [](auto& o) { o.SetBorderDiagLines(kDiagLineUp); },
       [](auto& o) { return o.GetBorderDiagLines() == kDiagLineUp; }},
      {"BorderDiagStyle", [](auto& o) { o.SetBorderDiagStyle(TCellBorderStyle::cbsDotted); },
       [](auto& o) { return o.GetBorderDiagStyle() == TCellBorderStyle::cbsDotted; }},
      {"BorderLeftColor", [](auto& o) { o.SetBorderLeftColor(TExcelColor::xcRed); },
       [](auto& o) { return o.GetBorderLeftColor() == TExcelColor::xcRed; }},
      {"BorderLeftStyle", [](auto& o) { o.SetBorderLeftStyle(TCellBorderStyle::cbsThin); },
       [](auto& o) { return o.GetBorderLeftStyle() == TCellBorderStyle::cbsThin; }},
      {"BorderRightColor", [](auto& o) { o.SetBorderRightColor(TExcelColor::xcRed); },
       [](auto& o) { return o.GetBorderRightColor() == TExcelColor::xcRed; }},
      {"BorderRightStyle", [](auto& o) { o.SetBorderRightStyle(TCellBorderStyle::cbsThin); },
       [](auto& o) { return o.GetBorderRightStyle() == TCellBorderStyle::cbsThin; }},
      {"BorderTopColor", [](auto& o) { o.SetBorderTopColor(TExcelColor::xcRed); },
       [](auto& o) { return o.GetBorderTopColor() == TExcelColor::xcRed; }},
      {"BorderTopStyle", [](auto& o) { o.SetBorderTopStyle(TCellBorderStyle::cbsDouble); },
       [](auto& o) { return o.GetBorderTopStyle() == TCellBorderStyle::cbsDouble; }},
      {"FormatOptions", [](auto& o) { o.SetFormatOptions(kFormatWrapText); },
       [](auto& o) { return o.GetFormatOptions() == kFormatWrapText; }},
      {"Indent", [](auto& o) { o.SetIndent(4); }, [](auto& o) { return o.GetIndent() == 4; }},
      {"NumberFormat", [](auto& o) { o.SetNumberFormat(u"0.000"); },
       [](auto& o) { return o.GetNumberFormat() == u"0.000"; }},
      {"Protection", [](auto& o) { o.SetProtection(kProtectionHidden); },
       [](auto& o) { return o.GetProtection() == kProtectionHidden; }},
      {"Rotation", [](auto& o) { o.SetRotation(-45); },
       [](auto& o) { return o.GetRotation() == -45; }},
      {"VertAlignment", [](auto& o) { o.SetVertAlignment(1); },
       [](auto& o) { return o.GetVertAlignment() == 1; }},
      {"FillPattern", [](auto& o) { o.SetFillPattern(TExcelFillPattern::fpPattern3); },
       [](auto& o) { return o.GetFillPattern() == TExcelFillPattern::fpPattern3; }},
      {"FontCharset", [](auto& o) { o.SetFontCharset(134); },
       [](auto& o) { return o.GetFontCharset() == 134; }},
      {"FontColor", [](auto& o) { o.SetFontColor(TExcelColor::xcRed); },
       [](auto& o) { return o.GetFontColor() == TExcelColor::xcRed; }},
      {"FontFamily", [](auto& o) { o.SetFontFamily(3); },
       [](auto& o) { return o.GetFontFamily() == 3; }},
      {"FontName", [](auto& o) { o.SetFontName(u"宋体"); },
       [](auto& o) { return o.GetFontName() == u"宋体"; }},
      {"FontSize", [](auto& o) { o.SetFontSize(14); },
       [](auto& o) { return o.GetFontSize20() == 280; }},
      {"FontSize20", [](auto& o) { o.SetFontSize20(230); },
       [](auto& o) { return o.GetFontSize() == 11; }},
      {"FontSubSuperScript",
       [](auto& o) { o.SetFontSubSuperScript(TXSubSuperscript::xssSubscript); },
       [](auto& o) { return o.GetFontSubSuperScript() == TXSubSuperscript::xssSubscript; }},
      {"FontUnderline", [](auto& o) { o.SetFontUnderline(TXUnderline::xulDouble); },
       [](auto& o) { return o.GetFontUnderline() == TXUnderline::xulDouble; }},
      {"FontStyle", [](auto& o) { o.SetFontStyle(TXFontStyles{TXFontStyle::xfsBold}); },
       [](auto& o) { return o.GetFontStyle() == TXFontStyles{TXFontStyle::xfsBold}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new workbook for each case keeps the expected position 21 and count 22 the same
    // throughout. A shared one would carry over records and fonts from earlier cases.
    Workbook wb;
    Probe changed(wb.formats, 15);
    Probe kept(wb.formats, 15);
    c.set(changed);
    EXPECT_TRUE(c.holds(changed));
    EXPECT_FALSE(c.holds(kept));
    EXPECT_EQ(kept.XFIndex(), 15);
    EXPECT_EQ(changed.XFIndex(), 21);
    EXPECT_EQ(wb.formats.Count(), 22);
    // Setting the same value again changes nothing.
    TCellFormat* now = &changed.XF();
    c.set(changed);
    EXPECT_EQ(&changed.XF(), now);
    EXPECT_EQ(now->UsageCount(), 1);
    EXPECT_EQ(wb.formats.Count(), 22);
  }
}

TEST(TFormattedObject, NumberFormatComparesWithCaseAndRefusesLongTexts) {
  Workbook wb;
  Probe a(wb.formats, 15);
  a.SetNumberFormat(u"h:mm:SS");  // built-in id 21
  EXPECT_EQ(a.XF().GetNumberFormatId(), 21);
  // The text differs from the built-in one just in case, so it may not reuse id 21 and gets a user
  // id of 50 or more.
  a.SetNumberFormat(u"h:mm:ss");
  EXPECT_GE(a.XF().GetNumberFormatId(), 50);

  TCellFormat* before = &a.XF();
  const int count = wb.formats.Count();
  try {
    // 256 characters are one over the limit. The exception has to come before the object or the
    // table changes, which the saved record pointer and count confirm afterwards.
    a.SetNumberFormat(std::u16string(256, u'0'));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Format string more than 255 characthers");
  }
  EXPECT_EQ(&a.XF(), before);
  EXPECT_EQ(wb.formats.Count(), count);
  EXPECT_EQ(a.GetNumberFormat(), u"h:mm:ss");
}

// One call of the column's callback. The pointer is there to be compared with the column's current
// record, and the index should be the column number, not the record's position.
struct Change {
  TCellFormat* format;
  std::int32_t index;
};

TEST(TFormattedObjectNotify, ReportsNewRecordWithColumnNumber) {
  Workbook wb;
  std::vector<Change> changes;
  TXLSColumn column(7, wb.formats, 15, [&](TCellFormat& f, std::int32_t i) {
    changes.push_back({&f, i});
  });
  column.SetBorderBottomColor(TExcelColor::xcRed);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].format, &column.XF());
  EXPECT_EQ(changes[0].index, 7);
  EXPECT_EQ(column.XFIndex(), 21);

  // A font change reaches the column as a new record too, so it is reported through the same
  // callback.
  column.SetFontSize20(300);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].format, &column.XF());
}

TEST(TFormattedObjectNotify, NoReportWhenTheRecordStaysTheSame) {
  Workbook wb;
  int calls = 0;
  TXLSColumn column(0, wb.formats, 15, [&](TCellFormat&, std::int32_t) { ++calls; });
  // Writes back the value just read, so the wanted body equals the current one and the column
  // stays on its record.
  column.SetBorderBottomColor(column.GetBorderBottomColor());
  column.SetFontName(u"Arial");
  column.SetNumberFormat(u"");
  // The stored 65 reads as 64: a different value that yields the same body.
  column.SetFillPatternBackColor(static_cast<TExcelColor>(65));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(column.XFIndex(), 15);
  EXPECT_EQ(wb.formats.Count(), 21);
}

TEST(TFormattedObjectNotify, ReportsWhenTheOnlyUserGetsARecordAtTheSameIndex) {
  Workbook wb;
  int calls = 0;
  TXLSColumn column(0, wb.formats, 15, [&](TCellFormat&, std::int32_t) { ++calls; });
  column.SetIndent(1);
  ASSERT_EQ(column.XFIndex(), 21);
  // Comparing positions before and after would miss this change, since both are 21. The report has
  // to depend on the record itself, or whoever keeps the reported record would be left with the
  // deleted one.
  column.SetIndent(2);  // record 21 replaced by a new record 21
  EXPECT_EQ(column.XFIndex(), 21);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace xls
