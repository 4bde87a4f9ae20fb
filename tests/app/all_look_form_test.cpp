/*
 * Checks the overview window by building TAllLookForm and reading its widgets back, with no board
 * or settings behind it. Values are reached by line and field through ValueLabel, and a label's
 * parent widget serves as its block. Tests that measure positions or widths first show the form
 * and process events, because the layout has to run before geometry means anything. The rest read
 * texts, names and flags straight after construction.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/AllLookForm.h"
#include "app/ElidedLabel.h"

namespace {

TEST(AllLookForm, HasFixedClientAreaAndHeading) {
  TAllLookForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("一览表"));
  EXPECT_EQ(form.size(), QSize(1004, 701));
  // Equal minimum and maximum sizes are what keep the window from being resized.
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(form.lbl1->text(), QStringLiteral("一览表"));
  EXPECT_EQ(form.btn1->text(), QStringLiteral("刷新"));
  EXPECT_EQ(form.btn2->text(), QStringLiteral("返回"));
  EXPECT_EQ(form.grp1->title(), QStringLiteral("数据表"));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowSystemMenuHint));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

// First row A, B, C, D; second E to H; third I to L; fourth M to P.
TEST(AllLookForm, BlocksStandInFourRowsOfFour) {
  TAllLookForm form;
  form.show();
  QCoreApplication::processEvents();
  // Reaches a block through its first value label. The geometry is relative to the block's own
  // parent, so blocks can be compared with each other.
  const auto block = [&](int line) { return form.ValueLabel(line, 0)->parentWidget()->geometry(); };
  for (int line = 0; line < TAllLookForm::kLines; ++line) {
    SCOPED_TRACE(line);
    const int row = line / 4;
    const int column = line % 4;
    EXPECT_EQ(block(line).top(), block(row * 4).top());
    EXPECT_EQ(block(line).left(), block(column).left());
    if (column > 0) {
      // QRect::right() is the last pixel inside the rectangle, so a strictly greater left edge
      // means that neighbours do not overlap.
      EXPECT_GT(block(line).left(), block(line - 1).right());
    }
    if (row > 0) {
      EXPECT_GT(block(line).top(), block(line - 4).bottom());
    }
  }
}

TEST(AllLookForm, EveryBlockStartsUnknownAndZero) {
  TAllLookForm form;
  for (int line = 0; line < TAllLookForm::kLines; ++line) {
    SCOPED_TRACE(line);
    EXPECT_EQ(form.ValueLabel(line, TAllLookForm::kPart)->text(), QStringLiteral("未知"));
    EXPECT_TRUE(form.ValueLabel(line, TAllLookForm::kPart)->font().underline());
    // Starts at kPlan because the part field, checked above, shows a word and not a zero.
    for (int f = TAllLookForm::kPlan; f < TAllLookForm::kFields; ++f)
      EXPECT_EQ(form.ValueLabel(line, f)->text(), QStringLiteral("0"));
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("mmo%1").arg(line + 1));
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    EXPECT_EQ(memo->toPlainText().split(u'\n').value(3), QStringLiteral(" ") + QChar(u'A' + line));
  }
  QStringList captions;
  // The search goes through all levels of children, so the captions inside the sixteen blocks are
  // found.
  for (QLabel* l : form.findChildren<QLabel*>()) captions << l->text();
  EXPECT_EQ(captions.count(QStringLiteral("品  番:")), 16);
  EXPECT_EQ(captions.count(QStringLiteral("计划数:")), 16);
  EXPECT_EQ(captions.count(QStringLiteral("投放数:")), 16);
  EXPECT_EQ(captions.count(QStringLiteral("良品数:")), 16);
}

TEST(AllLookForm, ValueLabelsCarryTheirNames) {
  struct Case {
    int line;
    const char* names[4];
  };
  const Case cases[] = {
      {0, {"LBL6", "LBL7", "LBL8", "LBL9"}},         {1, {"LBL27", "LBL29", "LBL31", "LBL33"}},
      {2, {"LBL70", "LBL71", "LBL72", "LBL73"}},     {3, {"LBL91", "LBL93", "LBL95", "LBL97"}},
      {4, {"LBL11", "LBL13", "LBL15", "LBL17"}},     {5, {"LBL43", "LBL45", "LBL47", "LBL49"}},
      {6, {"LBL75", "LBL77", "LBL79", "LBL81"}},     {7, {"LBL107", "LBL109", "LBL111", "LBL113"}},
      {8, {"LBL19", "LBL21", "LBL23", "LBL25"}},     {9, {"LBL51", "LBL53", "LBL55", "LBL57"}},
      {10, {"LBL83", "LBL85", "LBL87", "LBL89"}},    {11, {"LBL115", "LBL117", "LBL119", "LBL121"}},
      {12, {"LBL35", "LBL37", "LBL39", "LBL41"}},    {13, {"LBL59", "LBL61", "LBL63", "LBL65"}},
      {14, {"LBL99", "LBL101", "LBL103", "LBL105"}}, {15, {"LBL123", "LBL125", "LBL127", "LBL129"}},
  };
  TAllLookForm form;
  for (const Case& c : cases) {
    for (int f = 0; f < TAllLookForm::kFields; ++f) {
      SCOPED_TRACE(c.names[f]);
      EXPECT_EQ(form.ValueLabel(c.line, f)->objectName(), QString::fromLatin1(c.names[f]));
      // Looking the name up must lead to the same widget as the line and field do; another label
      // of that name found first would fail here.
      EXPECT_EQ(form.findChild<QLabel*>(QString::fromLatin1(c.names[f])),
                form.ValueLabel(c.line, f));
    }
  }
}

// A part number longer than its block is cut with "…"; the four columns of blocks keep
// one width, whatever the parts.
TEST(AllLookForm, ALongPartIsCutVisiblyAndTheColumnsKeepOneWidth) {
  const QString longPart = QStringLiteral("KB-2041-ABCDEFGH-XYZ-000111-品番");
  TAllLookForm form;
  form.ValueLabel(0, TAllLookForm::kPart)->setText(longPart);
  form.ValueLabel(5, TAllLookForm::kPart)->setText(longPart + longPart);
  form.ValueLabel(3, TAllLookForm::kPart)->setText(QStringLiteral("MX-118"));
  form.ValueLabel(3, TAllLookForm::kPlan)->setText(QStringLiteral("2147483647"));
  form.show();
  QCoreApplication::processEvents();
  QList<int> widths;
  for (int line = 0; line < TAllLookForm::kLines; ++line) {
    const QWidget* block = form.ValueLabel(line, 0)->parentWidget();
    widths << block->width();
    // The right edge of each block must stay inside the group box, however long its part is.
    EXPECT_LE(block->geometry().right(), form.grp1->contentsRect().right()) << line;
  }
  // One pixel of tolerance, since a width that does not divide evenly leaves some columns a pixel
  // wider.
  for (const int w : widths) EXPECT_NEAR(w, widths[0], 1);
  auto* cut = qobject_cast<TElidedLabel*>(form.ValueLabel(0, TAllLookForm::kPart));
  ASSERT_NE(cut, nullptr);
  // The label keeps the full text; just the text it shows is shortened, so reading the part back
  // loses nothing.
  EXPECT_EQ(cut->text(), longPart);
  EXPECT_TRUE(cut->ShownText().startsWith(QStringLiteral("KB-2041")))
      << cut->ShownText().toStdString();
  EXPECT_TRUE(cut->ShownText().endsWith(QChar(0x2026))) << cut->ShownText().toStdString();
  auto* whole = qobject_cast<TElidedLabel*>(form.ValueLabel(3, TAllLookForm::kPart));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->ShownText(), QStringLiteral("MX-118"));
  // A ten-digit plan must not widen its field beyond that of a block showing "0".
  EXPECT_EQ(form.ValueLabel(3, TAllLookForm::kPlan)->width(),
            form.ValueLabel(0, TAllLookForm::kPlan)->width());
}

TEST(AllLookForm, RefreshDoesNothingAndReturnHides) {
  TAllLookForm form;
  // Without this, the form would be hidden from the start and the last check would prove nothing.
  form.show();
  // A value unlike the starting "0", so a refresh that filled the labels again would show.
  form.ValueLabel(15, TAllLookForm::kGood)->setText(QStringLiteral("12"));
  form.btn1->click();
  EXPECT_EQ(form.ValueLabel(15, TAllLookForm::kGood)->text(), QStringLiteral("12"));
  EXPECT_EQ(form.ValueLabel(0, TAllLookForm::kPart)->text(), QStringLiteral("未知"));
  EXPECT_TRUE(form.isVisible());
  form.btn2->click();
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
