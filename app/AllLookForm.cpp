/*
 * Builds the fixed-size overview window: a heading, a 4 by 4 grid of line blocks and two buttons.
 * The constructor lays out the frame and calls MakeBlock once per line; MakeBlock builds the
 * letter strip beside the caption and value pairs and stores the value labels in values_.
 * ValueLabel hands them out from that array, so the figures are written from outside and the form
 * itself computes nothing.
 */
#include "app/AllLookForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/BoardFont.h"
#include "app/ElidedLabel.h"

namespace {

// The value labels' names, per line A..P: part, plan, input count, good count.
constexpr int kLabelNumbers[TAllLookForm::kLines][TAllLookForm::kFields] = {
    {6, 7, 8, 9},     {27, 29, 31, 33}, {70, 71, 72, 73},    {91, 93, 95, 97},
    {11, 13, 15, 17}, {43, 45, 47, 49}, {75, 77, 79, 81},    {107, 109, 111, 113},
    {19, 21, 23, 25}, {51, 53, 55, 57}, {83, 85, 87, 89},    {115, 117, 119, 121},
    {35, 37, 39, 41}, {59, 61, 63, 65}, {99, 101, 103, 105}, {123, 125, 127, 129},
};

// Indexed by Field, like kInitial and the columns of kLabelNumbers, so the order of all three must
// follow that enum.
const char* const kCaptions[TAllLookForm::kFields] = {"品  番:", "计划数:", "投放数:", "良品数:"};
const char* const kInitial[TAllLookForm::kFields] = {"未知", "0", "0", "0"};

}  // namespace

// Qt::Window keeps this a separate top-level window even when a parent is given; the parent still
// owns and deletes it.
TAllLookForm::TAllLookForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName(QStringLiteral("AllLookForm"));
  setWindowTitle(QStringLiteral("一览表"));
  setFont(BoardFont(14));
  setFixedSize(1004, 701);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 6, 10, 8);
  layout->setSpacing(6);

  lbl1 = new QLabel(QStringLiteral("一览表"), this);
  lbl1->setObjectName(QStringLiteral("lbl1"));
  lbl1->setFont(BoardFont(32));
  lbl1->setAlignment(Qt::AlignCenter);
  lbl1->setStyleSheet(QStringLiteral("color: blue;"));
  layout->addWidget(lbl1);

  // Must exist before the loop below, because MakeBlock parents its frames to grp1.
  grp1 = new QGroupBox(QStringLiteral("数据表"), this);
  grp1->setObjectName(QStringLiteral("grp1"));
  auto* grid = new QGridLayout(grp1);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  for (int line = 0; line < kLines; ++line) grid->addWidget(MakeBlock(line), line / 4, line % 4);
  for (int column = 0; column < 4; ++column) grid->setColumnStretch(column, 1);
  layout->addWidget(grp1, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btn1 = new QPushButton(QStringLiteral("刷新"), this);
  btn1->setObjectName(QStringLiteral("btn1"));
  btn2 = new QPushButton(QStringLiteral("返回"), this);
  btn2->setObjectName(QStringLiteral("btn2"));
  for (QPushButton* b : {btn1, btn2}) {
    b->setFont(BoardFont(18));
    b->setMinimumSize(120, 40);
    buttons->addWidget(b);
    buttons->addSpacing(40);
  }
  buttons->addStretch(1);
  layout->addLayout(buttons);

  connect(btn1, &QPushButton::clicked, this, &TAllLookForm::btn1Click);
  connect(btn2, &QPushButton::clicked, this, &TAllLookForm::btn2Click);
}

QWidget* TAllLookForm::MakeBlock(int line) {
  auto* block = new QFrame(grp1);
  block->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(block);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(6);

  const QChar letter(u'A' + line);
  auto* memo = new QPlainTextEdit(block);
  memo->setObjectName(QStringLiteral("mmo%1").arg(line + 1));
  memo->setReadOnly(true);
  memo->setFont(BoardFont(20));
  // The three line breaks push the letter down to the fourth text line, towards the middle of the
  // strip.
  memo->setPlainText(QStringLiteral("\n\n\n ") + letter);
  memo->setFixedWidth(42);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setFocusPolicy(Qt::NoFocus);
  memo->setStyleSheet(QStringLiteral("background: #87CEEB; color: blue;"));
  row->addWidget(memo);

  auto* fields = new QGridLayout;
  fields->setHorizontalSpacing(4);
  fields->setVerticalSpacing(2);
  for (int f = 0; f < kFields; ++f) {
    auto* caption = new QLabel(QString::fromUtf8(kCaptions[f]), block);
    fields->addWidget(caption, f, 0);
    // A long part number is cut visibly, and no part widens its block.
    QLabel* value = f == kPart ? new TElidedLabel(QString::fromUtf8(kInitial[f]), block)
                               : new QLabel(QString::fromUtf8(kInitial[f]), block);
    value->setObjectName(QStringLiteral("LBL%1").arg(kLabelNumbers[line][f]));
    value->setStyleSheet(QStringLiteral("color: blue;"));
    if (f == kPart) {
      // font() gives read-only access, so a copy is changed and set back; the label keeps its
      // family and size.
      QFont underlined = value->font();
      underlined.setUnderline(true);
      value->setFont(underlined);
    }
    value->setMinimumWidth(100);
    fields->addWidget(value, f, 1);
    // The block owns the label; values_ only points to it, and ValueLabel would return null for a
    // slot left unfilled.
    values_[line][f] = value;
  }
  fields->setColumnStretch(1, 1);
  row->addLayout(fields, 1);
  return block;
}

// Nothing to do: the main window refreshes the labels every half second.
void TAllLookForm::btn1Click() {}

// Hiding keeps the widgets alive, so pointers taken from ValueLabel stay valid and can be written
// while the window is out of sight.
void TAllLookForm::btn2Click() { hide(); }
