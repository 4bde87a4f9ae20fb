/*
 * Builds the settings window in code and keeps its widgets and TSettings in step in both
 * directions. A change in a widget goes through the connections of ConnectEdits into settings_;
 * the controlsChanged signal brings ShowControls, which copies the settings back with the widgets'
 * signals blocked, so that a refresh is not taken for an edit. The constructor's order matters:
 * widgets with their defaults first, then the connections, then FormCreate to load and show the
 * real values.
 */
#include "app/SetupForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/BoardFont.h"
#include "app/DropDownCombo.h"
#include "app/ErrorBox.h"
#include "app/Settings.h"

namespace {

QLabel* Header(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("color: blue;"));
  return label;
}

}  // namespace

// The widgets are given Qt parents, directly or through the layouts, and are deleted with the
// form. settings_ is held by reference and must outlive it.
TSetupForm::TSetupForm(TSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      settings_(settings) {
  setObjectName(QStringLiteral("SetupForm"));
  setWindowTitle(QStringLiteral("SetupForm"));
  setFont(BoardFont(15));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 10);

  lbl1 = new QLabel(QStringLiteral("设置页面"), this);
  lbl1->setObjectName(QStringLiteral("lbl1"));
  lbl1->setFont(BoardFont(28));
  lbl1->setAlignment(Qt::AlignCenter);
  lbl1->setStyleSheet(QStringLiteral("color: blue;"));
  layout->addWidget(lbl1);

  grp1 = new QGroupBox(QStringLiteral("设定"), this);
  grp1->setObjectName(QStringLiteral("grp1"));
  auto* grid = new QGridLayout(grp1);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(3);
  grid->addWidget(Header(QStringLiteral("拉线"), grp1), 0, 0);
  grid->addWidget(Header(QStringLiteral("品番"), grp1), 0, 1);
  grid->addWidget(Header(QStringLiteral("计划数量"), grp1), 0, 2);
  grid->addWidget(Header(QStringLiteral("计划产能"), grp1), 0, 4);
  grid->addWidget(Header(QStringLiteral("看板地址"), grp1), 0, 6);

  QStringList addresses;
  // An entry's position in the list is its address, and the position kAddressDisabled is the "未启用"
  // entry, so a combo's index can go to SetAddressIndex and come back unchanged.
  for (int a = 0; a < kAddressDisabled; ++a) addresses << QString::number(a);
  addresses << QStringLiteral("未启用");

  for (int i = 0; i < kLines; ++i) {
    // Grid row 0 holds the headings, so line A (i = 0) sits in row 1 and line P (i = 15) in row
    // 16.
    const int row = i + 1;
    auto* letter = new QLabel(QString(QChar(u'A' + i)), grp1);
    letter->setAlignment(Qt::AlignCenter);
    grid->addWidget(letter, row, 0);

    auto make_edit = [&](int number, int column) {
      auto* edit = new QLineEdit(QStringLiteral("0"), grp1);
      edit->setObjectName(QStringLiteral("edt%1").arg(number));
      edit->setMinimumWidth(column == 1 ? 200 : 130);
      grid->addWidget(edit, row, column);
      return edit;
    };
    // The object names run down each column: line A gets edt17, edt33 and edt49, line P gets
    // edt32, edt48 and edt64.
    part_[i] = make_edit(17 + i, 1);
    plan_[i] = make_edit(33 + i, 2);
    grid->addWidget(new QLabel(QStringLiteral("PCS"), grp1), row, 3);
    capacity_[i] = make_edit(49 + i, 4);
    grid->addWidget(new QLabel(QStringLiteral("PCS/H"), grp1), row, 5);

    auto* combo = new QComboBox(grp1);
    combo->setObjectName(QStringLiteral("cbb%1").arg(i + 1));
    combo->addItems(addresses);
    combo->setMaxVisibleItems(12);
    combo->setMinimumWidth(110);
    // A starting choice only, with line A on address 1 and the others disabled; ShowControls
    // replaces it before the constructor ends.
    combo->setCurrentIndex(i == 0 ? 1 : kAddressDisabled);
    grid->addWidget(combo, row, 6);
    address_[i] = combo;
  }
  grid->setColumnStretch(1, 2);
  grid->setColumnStretch(2, 1);
  grid->setColumnStretch(4, 1);
  layout->addWidget(grp1, 1);

  auto* bottom = new QHBoxLayout;
  auto* port_label = new QLabel(QStringLiteral("主机端口"), this);
  port_label->setObjectName(QStringLiteral("lbl2"));
  bottom->addWidget(port_label);
  cbb17 = new TDropDownCombo(this);
  cbb17->setObjectName(QStringLiteral("cbb17"));
  cbb17->setEditable(true);
  cbb17->setMinimumWidth(180);
  // Pressing Enter on a typed name must not add it to the list, which ShowControls keeps equal to
  // HostPorts.
  cbb17->setInsertPolicy(QComboBox::NoInsert);
  cbb17->setCurrentIndex(-1);
  cbb17->setEditText(QStringLiteral("0"));
  bottom->addWidget(cbb17);
  bottom->addStretch(1);
  btn1 = new QPushButton(QStringLiteral("变更"), this);
  btn1->setObjectName(QStringLiteral("btn1"));
  btn2 = new QPushButton(QStringLiteral("返回"), this);
  btn2->setObjectName(QStringLiteral("btn2"));
  for (QPushButton* b : {btn1, btn2}) {
    b->setMinimumSize(110, 36);
    bottom->addWidget(b);
  }
  layout->addLayout(bottom);

  // Connecting earlier would write the defaults set above into settings_ as if they had been
  // typed.
  ConnectEdits();
  FormCreate();
}

// Each lambda captures i by value, so it keeps its own line number after the loop has ended.
void TSetupForm::ConnectEdits() {
  for (int i = 0; i < kLines; ++i) {
    connect(part_[i], &QLineEdit::textChanged, this, [this, i](const QString& t) {
      // The edit shows the part as it is kept; setting it comes back here.
      const QString kept = OneLinePart(t);
      if (kept != t) {
        part_[i]->setText(kept);
        // The setText above has already run this handler again and stored the kept text; going on
        // would overwrite it with the raw one. This relies on OneLinePart leaving its own result
        // unchanged, or the calls would not end.
        return;
      }
      settings_.SetPartText(i, t);
    });
    connect(plan_[i], &QLineEdit::textChanged, this,
            [this, i](const QString& t) { settings_.SetPlanText(i, t); });
    connect(capacity_[i], &QLineEdit::textChanged, this,
            [this, i](const QString& t) { settings_.SetCapacityText(i, t); });
    connect(address_[i], &QComboBox::currentIndexChanged, this,
            [this, i](int index) { settings_.SetAddressIndex(i, index); });
  }
  connect(cbb17, &QComboBox::currentIndexChanged, this,
          [this](int index) { settings_.SetHostPortIndex(index); });
  // Picking an entry changes the edit text too, so this handler also runs then and finds the
  // listed name. While typing it runs at every change: with "COM1" listed, typing "COM12" selects
  // that port at the fourth character and goes back to free text at the fifth.
  connect(cbb17, &QComboBox::editTextChanged, this, [this](const QString& text) {
    // Typing the name of a listed port selects it, as picking it would.
    const int index = cbb17->findText(text, Qt::MatchExactly);
    if (index >= 0) {
      settings_.SetHostPortIndex(index);
    } else {
      settings_.SetHostPortText(text);
    }
  });
  connect(cbb17, &TDropDownCombo::dropDown, this, &TSetupForm::cbb17DropDown);
  connect(cbb17, &TDropDownCombo::closeUp, this, &TSetupForm::cbb17CloseUp);
  connect(btn1, &QPushButton::clicked, this, &TSetupForm::btn1Click);
  connect(btn2, &QPushButton::clicked, this, &TSetupForm::btn2Click);
  connect(&settings_, &TSettings::controlsChanged, this, &TSetupForm::ShowControls);
}

// The inner catch takes a TSettingsError before Guarded can see it and keeps the message for
// TakeLoadError. ShowControls stands outside the guard, so the widgets are filled from settings_
// even after a damaged file.
void TSetupForm::FormCreate() {
  Guarded(this, [&] {
    try {
      settings_.FormCreate();
    } catch (const TSettingsError& e) {
      loadError_ = QString::fromUtf8(e.what());
    }
  });
  ShowControls();
}

void TSetupForm::ShowControls() {
  const TSetupControls& c = settings_.Controls();
  for (int i = 0; i < kLines; ++i) {
    // The blockers last for one turn of the loop and cover the four widgets of that line.
    const QSignalBlocker b1(part_[i]), b2(plan_[i]), b3(capacity_[i]), b4(address_[i]);
    // A text wider than its edit shows from its first character.
    const std::pair<QLineEdit*, const QString*> edits[] = {{part_[i], &c.Lines[i].Part},
                                                           {plan_[i], &c.Lines[i].Plan},
                                                           {capacity_[i], &c.Lines[i].Capacity}};
    for (const auto& [edit, text] : edits) {
      // An edit that already shows the text is left alone; otherwise a refresh while the user
      // types would throw the cursor back to the start.
      if (edit->text() == *text) continue;
      edit->setText(*text);
      edit->setCursorPosition(0);
    }
    address_[i]->setCurrentIndex(c.Lines[i].AddressIndex);
  }
  const QSignalBlocker block(cbb17);
  QStringList items;
  for (int k = 0; k < cbb17->count(); ++k) items << cbb17->itemText(k);
  // Refilled only when the ports differ. Clearing drops the selection and the text, and both are
  // set again below.
  if (items != c.HostPorts) {
    cbb17->clear();
    cbb17->addItems(c.HostPorts);
  }
  cbb17->setCurrentIndex(c.HostPortIndex);
  // Must follow setCurrentIndex, which puts the selected entry's text, or nothing for -1, into the
  // edit and would wipe a typed name.
  cbb17->setEditText(c.HostPortText);
}

// Passes no values, since settings_ has received every edit as it was made.
void TSetupForm::btn1Click() {
  Guarded(this, [&] { settings_.ApplyWindow(); });
}

// Edits already written to settings_ stay there; hiding neither applies nor undoes them.
void TSetupForm::btn2Click() { hide(); }

// Touches no widget itself: a new port list reaches the combo through controlsChanged and
// ShowControls.
void TSetupForm::cbb17DropDown() {
  Guarded(this, [&] { settings_.HostPortDropDown(); });
}

void TSetupForm::cbb17CloseUp() {
  Guarded(this, [&] { settings_.HostPortCloseUp(); });
}
