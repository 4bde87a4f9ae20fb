/*
 * Checks the font record and the font table that hands out positions to it. A new table starts
 * with five equal default fonts; lookups compare attributes and return the first match, and
 * FindOrAdd appends a copy when there is none. Deleting a font shifts the later positions down, so
 * anything that stores a position has to be renumbered through the delete hook, which the last
 * test plays through.
 */
#include "workbook/XLSFonts2.h"

#include <gtest/gtest.h>

#include <vector>

#include "workbook/Exception.h"

namespace xls {
namespace {

TEST(TXFonts, NewTableHoldsFiveDefaultArialFonts) {
  TXFonts fonts;
  ASSERT_EQ(fonts.Count(), 5);
  EXPECT_EQ(fonts.DefaultCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const TXFont& f = fonts.GetItem(i);
    EXPECT_EQ(f.Name(), u"Arial");
    EXPECT_EQ(f.Size20(), 200);
    EXPECT_EQ(f.Size(), 10);
    EXPECT_EQ(f.Color(), TExcelColor::xcBlack);
    EXPECT_EQ(f.Family(), 2);
    EXPECT_EQ(f.Charset(), 0);
    EXPECT_TRUE(f.Style().Empty());
    EXPECT_EQ(f.SubSuperScript(), TXSubSuperscript::xssNone);
    EXPECT_EQ(f.Underline(), TXUnderline::xulNone);
    EXPECT_EQ(f.Index(), i);
    EXPECT_EQ(f.UsageCount(), 0);
    EXPECT_FALSE(f.Unique());
  }
}

TEST(TXFont, SizeAccessors) {
  TXFont f;
  f.SetSize(12);
  EXPECT_EQ(f.Size20(), 240);
  // Zero and negative sizes are ignored, so the 240 set before stays.
  f.SetSize(0);
  EXPECT_EQ(f.Size20(), 240);
  f.SetSize(-3);
  EXPECT_EQ(f.Size20(), 240);
  // Sizes are kept in twentieths of a point and Size drops the fraction: 230 / 20 = 11.5 reads as
  // 11.
  f.SetSize20(230);
  EXPECT_EQ(f.Size(), 11);
}

TEST(TXFont, AssignCopiesAttributesButNotIdentity) {
  TXFont a;
  a.SetName(u"宋体");
  a.SetCharset(134);
  a.SetFamily(3);
  a.SetColor(TExcelColor::xcRed);
  a.SetSize20(280);
  a.SetStyle({TXFontStyle::xfsBold, TXFontStyle::xfsStrikeOut});
  a.SetSubSuperScript(TXSubSuperscript::xssSubscript);
  a.SetUnderline(TXUnderline::xulDoubleAccount);
  a.SetUsageCount(7);
  a.SetUnique(true);
  auto b = TXFont::CreateCopy(a);
  EXPECT_EQ(b->Name(), u"宋体");
  EXPECT_EQ(b->Charset(), 134);
  EXPECT_EQ(b->Family(), 3);
  EXPECT_EQ(b->Color(), TExcelColor::xcRed);
  EXPECT_EQ(b->Size20(), 280);
  // Bold and strikeout take up bits 0 and 2 of the set.
  EXPECT_EQ(b->Style().Bits(), 0b101);
  EXPECT_EQ(b->SubSuperScript(), TXSubSuperscript::xssSubscript);
  EXPECT_EQ(b->Underline(), TXUnderline::xulDoubleAccount);
  EXPECT_EQ(b->UsageCount(), 0);
  EXPECT_FALSE(b->Unique());
  EXPECT_TRUE(b->Equals(a));   // Other's Unique is not looked at
  EXPECT_FALSE(a.Equals(*b));  // this font is Unique
}

TEST(TXFont, EqualsComparesEveryAttribute) {
  using Change = void (*)(TXFont&);
  // Each entry changes one attribute of a default font, so a comparison that skipped that
  // attribute would fail here. The 201 also shows that sizes are compared in twentieths, not in
  // whole points.
  const Change changes[] = {
      [](TXFont& f) { f.SetName(u"Arial Black"); },
      [](TXFont& f) { f.SetCharset(1); },
      [](TXFont& f) { f.SetFamily(1); },
      [](TXFont& f) { f.SetColor(TExcelColor::xcAutomatic); },
      [](TXFont& f) { f.SetSize20(201); },
      [](TXFont& f) { f.SetStyle({TXFontStyle::xfsItalic}); },
      [](TXFont& f) { f.SetSubSuperScript(TXSubSuperscript::xssSuperscript); },
      [](TXFont& f) { f.SetUnderline(TXUnderline::xulSingle); },
  };
  const TXFont base;
  for (Change change : changes) {
    TXFont other;
    change(other);
    EXPECT_FALSE(base.Equals(other));
  }
  TXFont same;
  // Names are compared without regard to case, and the usage count plays no part.
  same.SetName(u"aRiAl");
  same.SetUsageCount(3);
  EXPECT_TRUE(base.Equals(same));
}

TEST(TXFonts, SearchesIncludeDefaultsAndCountNothing) {
  TXFonts fonts;
  TXFont key;
  key.SetName(u"ARIAL");
  // All five default fonts match this key, and the first one is returned.
  EXPECT_EQ(fonts.IndexOf(key), 0);
  key.SetSize20(220);
  EXPECT_EQ(fonts.IndexOf(key), -1);
  TXFont& added = fonts.FindOrAdd(key);
  EXPECT_EQ(added.Index(), 5);
  EXPECT_EQ(fonts.Count(), 6);
  EXPECT_EQ(added.UsageCount(), 0);
  EXPECT_EQ(added.Size20(), 220);
  // Comparing addresses proves that the second call returns the stored font itself and not an
  // equal one.
  EXPECT_EQ(&fonts.FindOrAdd(key), &added);
  EXPECT_EQ(fonts.Count(), 6);
}

TEST(TXFonts, UniqueFontIsNeverFound) {
  TXFonts fonts;
  TXFont& chart = fonts.Add();
  chart.SetName(u"Tahoma");
  chart.SetUnique(true);
  TXFont key;
  key.SetName(u"Tahoma");
  EXPECT_EQ(fonts.IndexOf(key), -1);
  // The Unique font sits at 5 with equal attributes but is passed over, so a second Tahoma is
  // added at 6.
  EXPECT_EQ(fonts.FindOrAdd(key).Index(), 6);
}

TEST(TXFonts, GetItemOutsideTheTableRaises) {
  TXFonts fonts;
  // With five fonts the valid positions are 0 to 4, so 5 is the first one past the end.
  for (int bad : {-1, 5, 100}) {
    try {
      fonts.GetItem(bad);
      FAIL() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
  EXPECT_THROW(fonts.Delete(5), Exception);
}

TEST(TXFonts, ClearAndFixDefaultCount) {
  TXFonts fonts;
  fonts.Clear();
  EXPECT_EQ(fonts.Count(), 0);
  EXPECT_EQ(fonts.DefaultCount(), 0);
  // Add does not raise the default count. It stays at 0 until FixDefaultCount sets it to the
  // current number of fonts, here 7.
  for (int i = 0; i < 7; ++i) fonts.Add();
  EXPECT_EQ(fonts.DefaultCount(), 0);
  fonts.FixDefaultCount();
  EXPECT_EQ(fonts.DefaultCount(), 7);
}

// A stand-in for the XF table: bodies that store font positions.
struct StoredIndices {
  std::vector<int> fontIndex;
  // With 6 deleted, 5 stays, 6 becomes 0 and 7 becomes 6.
  void Renumber(int deleted) {
    for (int& i : fontIndex) i = TXFonts::IndexAfterDelete(i, deleted);
  }
};

TEST(TXFonts, DeleteRenumbersFontsAndTheStoredIndices) {
  TXFonts fonts;
  for (int i = 5; i < 9; ++i) fonts.Add().SetSize20(200 + 20 * i);
  ASSERT_EQ(fonts.Count(), 9);
  // These pointers are used after the delete: the fonts keep their addresses and just their Index
  // changes.
  const TXFont* seventh = &fonts.GetItem(7);
  const TXFont* eighth = &fonts.GetItem(8);

  StoredIndices xfs{{0, 5, 6, 7, 8}};
  int calls = 0;
  // Delete passes the removed position to the hook, so holders of plain positions can follow the
  // shift within the same call.
  fonts.SetDeleteHook([&](int deleted) {
    ++calls;
    xfs.Renumber(deleted);
  });
  fonts.Delete(6);
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(fonts.Count(), 8);
  EXPECT_EQ(seventh->Index(), 6);
  EXPECT_EQ(eighth->Index(), 7);
  for (int i = 0; i < fonts.Count(); ++i) EXPECT_EQ(fonts.GetItem(i).Index(), i);
  // Every stored index still reaches the font it named; the deleted one falls back to 0.
  EXPECT_EQ(xfs.fontIndex, (std::vector<int>{0, 5, 0, 6, 7}));
  EXPECT_EQ(&fonts.GetItem(xfs.fontIndex[3]), seventh);
  EXPECT_EQ(&fonts.GetItem(xfs.fontIndex[4]), eighth);
  EXPECT_EQ(fonts.DefaultCount(), 5);
}

}  // namespace
}  // namespace xls
