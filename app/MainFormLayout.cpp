/*
 * Builds the main window's widgets and layouts in code and stores their pointers in the
 * TMainFormControls passed in. The page is stacked from top to bottom: title, clock, line row,
 * figures panel, communication row and buttons. The widgets are children of the window or of a
 * panel in it, so Qt deletes them with their parent and the stored pointers own nothing. No
 * signals are connected here, and the caller must not use the pointers before
 * BuildMainFormControls has run.
 */
#include "app/MainFormLayout.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/BoardFont.h"

namespace {

constexpr int kFigurePixels = 29;
constexpr int kTextPixels = 24;

// The parent owns the label. The object name is what findChild and style sheet selectors match, so
// it should stay the same as the member's name.
QLabel* Label(QWidget* parent, const char* name, const QString& text, int pixels) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setFont(BoardFont(pixels));
  return label;
}

QLineEdit* Edit(QWidget* parent, const char* name, const QString& text, int pixels) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(QString::fromLatin1(name));
  // Read-only and without focus: the field shows values set by code and stays out of the tab
  // order.
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  edit->setFont(BoardFont(pixels));
  return edit;
}

// A speed button on a coloured panel.
QToolButton* PanelButton(QWidget* parent, QHBoxLayout* row, const char* name, const QString& text,
                         const char* colour, const char* text_colour = "black") {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QStringLiteral("pnl_") + QString::fromLatin1(name));
  // The selector names this one frame by its object name; a bare QFrame rule would also reach
  // frames nested inside the panel.
  panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 2px outset #c0c0c0; }")
                           .arg(panel->objectName(), QString::fromLatin1(colour)));
  auto* inner = new QHBoxLayout(panel);
  inner->setContentsMargins(6, 6, 6, 6);
  auto* button = new QToolButton(panel);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setFont(BoardFont(kTextPixels));
  button->setAutoRaise(true);
  // The style's own hover fill is light: a darker shade of the panel keeps white text legible.
  button->setStyleSheet(
      QStringLiteral("QToolButton { color: %1; background: transparent; border: 1px solid "
                     "transparent; border-radius: 3px; }"
                     "QToolButton:hover { background: rgba(0, 0, 0, 56); border-color: %1; }"
                     "QToolButton:pressed { background: rgba(0, 0, 0, 100); }")
          .arg(QString::fromLatin1(text_colour)));
  button->setMinimumSize(120, 48);
  button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  inner->addWidget(button);
  // Equal stretch gives the panels in a row equal shares of the spare width.
  row->addWidget(panel, 1);
  return button;
}

}  // namespace

// w must not have a layout yet, since the QVBoxLayout constructor installs itself on it.
void BuildMainFormControls(QWidget* w, TMainFormControls& c) {
  auto* page = new QVBoxLayout(w);
  page->setContentsMargins(14, 8, 14, 12);
  page->setSpacing(8);

  c.lbl1 = Label(w, "lbl1", QStringLiteral("生 产 管 理 看 板"), 48);
  c.lbl1->setAlignment(Qt::AlignCenter);
  c.lbl1->setStyleSheet(QStringLiteral("color: blue;"));
  page->addWidget(c.lbl1);

  c.LBLTime = Label(w, "LBLTime", QString(), kTextPixels);
  c.LBLTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  c.LBLTime->setStyleSheet(QStringLiteral("color: blue;"));
  page->addWidget(c.LBLTime);

  auto* line_row = new QHBoxLayout;
  line_row->setSpacing(10);
  c.LBL2 = Label(w, "LBL2", QStringLiteral("拉线名称:"), kTextPixels);
  c.cbb1 = new QComboBox(w);
  c.cbb1->setObjectName(QStringLiteral("cbb1"));
  c.cbb1->setFont(BoardFont(kTextPixels));
  // Adds the sixteen letters A to P in order, so the combo's index is the line's index: A is 0, C
  // is 2, P is 15. Callers pass that index straight to the board, so inserting or sorting items
  // would select the wrong line.
  for (char16_t l = u'A'; l <= u'P'; ++l) c.cbb1->addItem(QString(QChar(l)));
  c.cbb1->setCurrentIndex(0);
  c.cbb1->setMinimumWidth(110);
  c.LBL3 = Label(w, "LBL3", QStringLiteral("品番:"), kTextPixels);
  c.edt1 = Edit(w, "edt1", QString(), kTextPixels);
  c.LBL4 = Label(w, "LBL4", QStringLiteral("拉线状态:"), kTextPixels);
  c.edt2 = Edit(w, "edt2", QString(), kTextPixels);
  line_row->addWidget(c.LBL2);
  line_row->addWidget(c.cbb1);
  line_row->addSpacing(30);
  line_row->addWidget(c.LBL3);
  // Stretch 2 here against 1 for the status field: the part number gets about two thirds of the
  // width the two fields share.
  line_row->addWidget(c.edt1, 2);
  line_row->addSpacing(30);
  line_row->addWidget(c.LBL4);
  line_row->addWidget(c.edt2, 1);
  page->addLayout(line_row);

  c.pnlFigures = new QFrame(w);
  c.pnlFigures->setObjectName(QStringLiteral("pnlFigures"));
  c.pnlFigures->setStyleSheet(
      QStringLiteral("QFrame#pnlFigures { background: #87CEEB; border: 2px groove #5f9ea0; }"));
  auto* grid = new QGridLayout(c.pnlFigures);
  grid->setContentsMargins(14, 10, 14, 10);
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(8);
  QWidget* p = c.pnlFigures;

  // One figure row: caption, value, unit at (row, column group).
  auto figure = [&](int row, int group, QLabel*& caption, const char* caption_name,
                    const char* caption_text, QWidget* value, QLabel*& unit, const char* unit_name,
                    const char* unit_text) {
    caption = Label(p, caption_name, QString::fromUtf8(caption_text), kFigurePixels);
    // Each group spans four grid columns. Group 0 uses 0, 1 and 2 for caption, value and unit,
    // group 1 uses 4, 5 and 6, and column 3 stays free as the gap between them.
    grid->addWidget(caption, row, group * 4);
    grid->addWidget(value, row, group * 4 + 1);
    // A null unit name means the row has no unit: the unit pointer is left untouched and its cell
    // stays empty.
    if (unit_name) {
      unit = Label(p, unit_name, QString::fromUtf8(unit_text), kFigurePixels);
      grid->addWidget(unit, row, group * 4 + 2);
    }
  };
  // Stores the new field in the caller's member and also returns it, so that it can be created
  // within the call to figure.
  auto edit = [&](QLineEdit*& e, const char* name, const QString& text) {
    e = Edit(p, name, text, kFigurePixels);
    e->setMinimumWidth(150);
    return e;
  };
  auto green = [&](QLabel*& l, const char* name) {
    l = Label(p, name, QString(), kFigurePixels);
    l->setAutoFillBackground(true);
    l->setStyleSheet(QStringLiteral("background: lime;"));
    l->setMinimumWidth(150);
    // The label starts without text; the minimum sizes keep the green field visible until a value
    // arrives.
    l->setMinimumHeight(40);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return l;
  };
  // figure takes the unit by reference and so needs a variable even for a row that has none.
  QLabel* none = nullptr;
  figure(0, 0, c.LBL5, "LBL5", "计划数量", edit(c.edt3, "edt3", QStringLiteral("100000")), c.LBL6,
         "LBL6", "PCS");
  figure(1, 0, c.LBL7, "LBL7", "投放总数", edit(c.edt4, "edt4", QString()), c.LBL8, "LBL8", "PCS");
  // Unit labels do not follow the row order: LBL12 belongs to this row and LBL10 to the next one.
  figure(2, 0, c.LBL9, "LBL9", "良品总数", edit(c.edt5, "edt5", QString()), c.LBL12, "LBL12",
         "PCS");
  figure(3, 0, c.LBL11, "LBL11", "不良品总数", edit(c.edt6, "edt6", QString()), c.LBL10, "LBL10",
         "PCS");
  figure(4, 0, c.LBL13, "LBL13", "总不良率", edit(c.edt7, "edt7", QString()), c.LBL14, "LBL14",
         "%");
  figure(5, 0, c.LBL23, "LBL23", "生产时间段", green(c.LBL24, "LBL24"), none, nullptr, nullptr);
  // The left column holds the widest texts: the span and the counts.
  const QFontMetrics metrics(BoardFont(kFigurePixels));
  // Measured with the font the values use, so the width follows whichever font BoardFont returns;
  // the extra 16 pixels leave room for the field's margins.
  const int wide = metrics.horizontalAdvance(QStringLiteral("00:00:00--00:00:00")) + 16;
  // Runs after the rows above have created these widgets, and replaces the 150 pixel minimum set
  // by edit and green. The casts give the list one element type, which the loop needs to deduce
  // it.
  for (QWidget* value : {static_cast<QWidget*>(c.edt3), static_cast<QWidget*>(c.edt4),
                         static_cast<QWidget*>(c.edt5), static_cast<QWidget*>(c.edt6),
                         static_cast<QWidget*>(c.edt7), static_cast<QWidget*>(c.LBL24)}) {
    value->setMinimumWidth(wide);
  }
  figure(0, 1, c.LBL15, "LBL15", "投放数", edit(c.edt8, "edt8", QString()), c.LBL16, "LBL16",
         "PCS");
  figure(1, 1, c.LBL17, "LBL17", "良品数", edit(c.edt9, "edt9", QString()), c.LBL18, "LBL18",
         "PCS");
  figure(2, 1, c.LBL19, "LBL19", "计划产能", edit(c.edt10, "edt10", QString()), c.LBL21, "LBL21",
         "PCS/H");
  figure(3, 1, c.LBL20, "LBL20", "实际产能", edit(c.edt11, "edt11", QString()), c.LBL22, "LBL22",
         "PCS/H");
  figure(4, 1, c.LBL25, "LBL25", "生产工时", green(c.LBL26, "LBL26"), c.LBL28, "LBL28", "H");
  // Six rows share the height equally. The right group fills only rows 0 to 4, so its last cells
  // stay empty.
  for (int row = 0; row < 6; ++row) grid->setRowStretch(row, 1);
  // Column 3 is the gap; columns 1 and 5 hold the values and take the spare width, while captions
  // and units keep their natural size.
  grid->setColumnMinimumWidth(3, 16);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(5, 1);
  // Stretch 1 makes the figures panel take the spare height when the window grows.
  page->addWidget(c.pnlFigures, 1);

  auto* comm_row = new QHBoxLayout;
  comm_row->setSpacing(10);
  c.LBL27 = Label(w, "LBL27", QStringLiteral("通信状态"), kTextPixels);
  c.edt12 = Edit(w, "edt12", QString(), kTextPixels);
  // Wide enough for a lost link's reason beside "通信异常".
  c.edt12->setMinimumWidth(260);
  c.btn6 = new QToolButton(w);
  c.btn6->setObjectName(QStringLiteral("btn6"));
  c.btn6->setText(QStringLiteral("通信测试"));
  c.btn6->setFont(BoardFont(kTextPixels));
  c.btn6->setMinimumSize(150, 44);
  comm_row->addWidget(c.LBL27);
  // The field gets three parts of the spare width and the empty stretch after the button one.
  comm_row->addWidget(c.edt12, 3);
  comm_row->addWidget(c.btn6);
  comm_row->addStretch(1);
  page->addLayout(comm_row);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(18);
  c.btn1 = PanelButton(w, buttons, "btn1", QStringLiteral("开始"), "lime");
  c.btn2 = PanelButton(w, buttons, "btn2", QStringLiteral("结束"), "red");
  c.btn3 = PanelButton(w, buttons, "btn3", QStringLiteral("设置"), "fuchsia");
  // White text, because the default black would be hard to read on blue.
  c.btn4 = PanelButton(w, buttons, "btn4", QStringLiteral("一览表"), "blue", "white");
  c.btn5 = PanelButton(w, buttons, "btn5", QStringLiteral("退出"), "yellow");
  page->addLayout(buttons);
}
