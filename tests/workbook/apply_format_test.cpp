/*
 * Checks that a new TApplyFormat holds a scratch format equal to a fresh record, owned by the
 * table but not listed in it.
 */
#include "workbook/ApplyFormat.h"

#include <gtest/gtest.h>

#include "workbook/CellFormats2.h"
#include "workbook/CellStorage2.h"
#include "workbook/XLSFonts2.h"

namespace xls {
namespace {

TEST(TApplyFormat, HoldsAScratchRecordOutsideTheTableAndAsksTheSheetForXF) {
  TXFonts fonts;
  TCellFormats formats(fonts);
  TCellStorage cells;
  TApplyFormat apply(formats, cells);

  const TCellFormat fresh(&formats);
  EXPECT_TRUE(apply.Format().Equals(fresh));
  EXPECT_EQ(apply.Format().Owner(), &formats);
  EXPECT_EQ(formats.IndexOf(apply.Format()), -1);
  EXPECT_EQ(formats.Count(), 21);
  EXPECT_EQ(&apply.Cells(), &cells);

  // Until a callback is set the answer is 15; afterwards the callback decides, here 3 + 4 = 7.
  EXPECT_EQ(apply.GetColRowXF(3, 4), 15);
  apply.SetGetColRowXF([](int col, int row) { return static_cast<std::uint16_t>(col + row); });
  EXPECT_EQ(apply.GetColRowXF(3, 4), 7);
}

}  // namespace
}  // namespace xls
