/*
 * Checks how the number format table finds, adds, counts and releases its texts. Most tests start
 * from AddDefaults, which fills ids 0 to 49 with a usage count of -1, and then work on user
 * formats whose ids follow LastId. Ids and positions agree only while the ids have no gaps, so
 * GetItem takes a position, while GetById, AddRef and Release take an id. Errors are compared by
 * their exact message, and the tables are local, so no state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/Thrown.h"
#include "workbook/Exception.h"
#include "workbook/NumberFormats2.h"
#include "workbook/XLSUtils2.h"

namespace xls {
namespace {

using support::MessageOf;

// Written out independently of the table in the engine.
const char16_t* const kExpectedBuiltIns[50] = {
    u"",
    u"0",
    u"0.00",
    u"#,##0",
    u"#,##0.00",
    u"_($#,##0_);($#,##0)",
    u"_($#,##0_);[Red]($#,##0)",
    u"_($#,##0.00_);($#,##0.00)",
    u"_($#,##0.00_);[Red]($#,##0.00)",
    u"0%",
    u"0.00%",
    u"0.00E+00",
    u"# ?/?",
    u"# ?"
    u"?/?"
    u"?",
    u"m/d/yy",
    u"d-mmm-yy",
    u"d-mmm",
    u"mmm-yy",
    u"h:mm AM/PM",
    u"h:mm:ss AM/PM",
    u"h:mm",
    u"h:mm:SS",
    u"m/d/yy h:mm",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"",
    u"#,##0_);(#,##0)",
    u"#,##0_);[Red](#,##0)",
    u"#,##0.00_);(#,##0.00)",
    u"#,##0.00_);[Red](#,##0.00)",
    uR"(_(* #,##0_);_(* (#,##0);_(* "-"_);_(@_))",
    uR"(_($* #,##0_);_($* (#,##0);_($* "-"_);_(@_))",
    uR"(_(* #,##0.00_);_(* (#,##0.00);_(* "-"??_);_(@_))",
    uR"(_($* #,##0.00_);_($* (#,##0.00);_($* "-"??_);_(@_))",
    u"mm:ss",
    u"[h]:mm:ss",
    u"mm:ss.0",
    u"##0.0E+0",
    u"@",
};

// With only the defaults present, position and id are the same number, which lets one loop check
// both the engine's own array and the table built from it. A count of -1 marks a built-in that
// nothing has used yet.
TEST(NumberFormats, NewTableHoldsTheFiftyBuiltInTextsByIdUnused) {
  TNumberFormats t;
  t.AddDefaults();
  ASSERT_EQ(t.Count(), 50);
  EXPECT_EQ(t.LastId(), 49);
  for (int id = 0; id < 50; ++id) {
    SCOPED_TRACE(id);
    EXPECT_EQ(BuiltInNumberFormats()[static_cast<std::size_t>(id)], kExpectedBuiltIns[id]);
    EXPECT_EQ(t.GetItem(id).Id(), id);
    EXPECT_EQ(t.GetItem(id).Value(), kExpectedBuiltIns[id]);
    EXPECT_EQ(t.GetItem(id).UsageCount(), -1);
    EXPECT_TRUE(t.GetItem(id).IsUnusedBuiltIn());
  }
}

// The expected bytes are spelled out low byte first and without a terminator, so "0.0" is hashed
// over six bytes, not three characters or eight bytes.
TEST(NumberFormats, HashIsOverTheUtf16BytesOfTheText) {
  const TNumberFormat f(u"0.0", 50, 1);
  const unsigned char bytes[] = {'0', 0, '.', 0, '0', 0};
  EXPECT_EQ(f.Hash(), HashBuffer(bytes, sizeof bytes));
  EXPECT_EQ(TNumberFormat(u"", 0, 1).Hash(), 0);
}

TEST(NumberFormats, FindOrAddCountsUsesAndAddsUserIdsFromFifty) {
  TNumberFormats t;
  t.AddDefaults();
  struct Step {
    std::u16string text;
    int id;
    int count;
  };
  // The steps share one table and depend on their order: "0.000" is created with count 1 and then
  // found with count 2, and "0.00" climbs from -1 to 0 and, in the last step, to 1.
  const std::vector<Step> steps = {
      {u"0.00", 2, 0},      // built-in at -1 reaches 0
      {u"0.000", 50, 1},    // new user format
      {u"0.000", 50, 2},    // found again
      {u"h:mm:ss", 51, 1},  // the built-in 21 is "h:mm:SS": case counts
      {u"0.00", 2, 1},
  };
  for (const auto& s : steps) {
    const TNumberFormat& f = t.FindOrAdd(s.text);
    EXPECT_EQ(f.Id(), s.id);
    EXPECT_EQ(f.UsageCount(), s.count);
  }
  EXPECT_EQ(t.LastId(), 51);
  EXPECT_EQ(t.IndexOfText(u""), 0);
  EXPECT_EQ(t.IndexOfText(u"H:MM:SS"), -1);
}

TEST(NumberFormats, AddWithIdRaisesLastIdAndKeepsIdsInOrder) {
  TNumberFormats t;
  t.AddDefaults();
  t.AddWithId(u"yyyy", 164, 1);
  EXPECT_EQ(t.LastId(), 164);
  // The next id is LastId + 1, so 165 follows 164 even though 50 to 163 are free.
  EXPECT_EQ(t.FindOrAdd(u"new").Id(), 165);

  // A FORMAT record below LastId that is not present goes to its place.
  t.AddWithId(u"dd", 60, 1);
  for (int id : {0, 49, 60, 164, 165}) EXPECT_GE(t.IndexOfId(id), 0) << id;
  // Strictly rising ids also rule out duplicates. Here id 60 lands at position 50, ahead of 164
  // and 165, so a position remembered before the insertion may now mean another format.
  for (int i = 1; i < t.Count(); ++i) EXPECT_LT(t.GetItem(i - 1).Id(), t.GetItem(i).Id());
  EXPECT_EQ(t.GetById(60).Value(), u"dd");
  EXPECT_EQ(t.LastId(), 165);

  // Existing ids: the text is replaced; a count below 0 is set, else added.
  t.AddWithId(u"General", 0, 1);
  EXPECT_EQ(t.GetItem(0).Value(), u"General");
  EXPECT_EQ(t.GetItem(0).UsageCount(), 1);
  t.AddWithId(u"yyyy mm", 164, 2);
  // The entry already had a count of 1, and adding 2 gives 3. The built-in above started at -1, so
  // its count was set to 1 instead.
  EXPECT_EQ(t.GetById(164).UsageCount(), 3);
  EXPECT_EQ(t.IndexOfText(u"yyyy mm"), t.IndexOfId(164));
  // Replacing the text of an existing id adds no entry: 50 built-ins plus ids 60, 164 and 165 make
  // 53.
  EXPECT_EQ(t.Count(), 53);
}

TEST(NumberFormats, ReleaseLeavesBuiltInsAndRemovesUnusedUserFormats) {
  TNumberFormats t;
  t.AddDefaults();
  // A built-in keeps its count on Release even when the count is positive, so 1 stays 1 and the
  // entry remains.
  t.GetById(9).SetUsageCount(1);
  t.Release(9);
  EXPECT_EQ(t.GetById(9).UsageCount(), 1);

  t.FindOrAdd(u"0.0");  // 50, count 1
  t.AddRef(50);
  t.Release(50);
  EXPECT_EQ(t.GetById(50).UsageCount(), 1);
  // The count goes from 1 to 0, which removes the entry, so its id can no longer be found.
  t.Release(50);
  EXPECT_EQ(t.IndexOfId(50), -1);
  EXPECT_EQ(t.Count(), 50);

  t.AddWithId(u"x", 70, -1);  // a count below 0 is left alone
  t.Release(70);
  EXPECT_EQ(t.GetById(70).UsageCount(), -1);
}

TEST(NumberFormats, ReleasedIdIsNeverGivenToAnotherText) {
  TNumberFormats t;
  t.AddDefaults();
  EXPECT_EQ(t.FindOrAdd(u"0.0").Id(), 50);
  EXPECT_EQ(t.FindOrAdd(u"0.0000").Id(), 51);
  t.Release(51);
  t.Release(50);
  // Only built-ins are left in the table, yet the next id is 52, not 50: LastId does not fall when
  // entries go. Even "0.0" coming back gets 53 rather than its former 50, so an id still stored
  // somewhere cannot come to mean a different text.
  EXPECT_EQ(t.FindOrAdd(u"0.00000").Id(), 52);
  EXPECT_EQ(t.FindOrAdd(u"0.0").Id(), 53);

  // Defaults added again over a table that still holds user formats.
  t.AddDefaults();
  // Adding the defaults does not pull LastId back to 49, which would make the next id collide with
  // one given out earlier.
  EXPECT_EQ(t.LastId(), 53);
  EXPECT_EQ(t.FindOrAdd(u"0.0%").Id(), 54);

  // Ids stop at the 16 bits an XF body holds.
  t.AddWithId(u"x", 0xFFFF, 1);
  // Id 65535 is taken, so the next would be 65536. The error comes before the text is stored, as
  // the failed lookup below shows.
  EXPECT_EQ(MessageOf([&] { t.FindOrAdd(u"y"); }), "Can not add number format: no free id");
  EXPECT_EQ(t.IndexOfText(u"y"), -1);
}

TEST(NumberFormats, UnknownIdsGiveClearErrorsAndChangeNothing) {
  TNumberFormats t;
  t.AddDefaults();
  // Release and AddRef name the missing id in their message, while GetById and GetItem report an
  // index error. IndexOfId does not throw: it answers -1, even for a negative id.
  EXPECT_EQ(MessageOf([&] { t.Release(77); }), "Can not find number format# 77");
  EXPECT_EQ(MessageOf([&] { t.AddRef(200); }), "Can not find number format# 200");
  EXPECT_EQ(MessageOf([&] { t.GetById(300); }), "List index out of bounds (300)");
  EXPECT_EQ(MessageOf([&] { t.GetItem(50); }), "List index out of bounds (50)");
  EXPECT_EQ(MessageOf([&] { t.GetItem(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(t.IndexOfId(-5), -1);
  EXPECT_EQ(t.Count(), 50);
  t.AddRef(3);  // built-ins are not counted
  EXPECT_EQ(t.GetById(3).UsageCount(), -1);
}

}  // namespace
}  // namespace xls
