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

namespace {

constexpr int kDisabledAddress = 32;  // the item "未启用"

QLabel* Header(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setAlignment(Qt::AlignCenter);
  label->setStyleSheet(QStringLiteral("color: blue;"));
  return label;
}

}  // namespace

TSetupForm::TSetupForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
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
  for (int a = 0; a < kDisabledAddress; ++a) addresses << QString::number(a);
  addresses << QStringLiteral("未启用");

  for (int i = 0; i < kLines; ++i) {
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
    combo->setCurrentIndex(i == 0 ? 1 : kDisabledAddress);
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

  connect(btn2, &QPushButton::clicked, this, &TSetupForm::btn2Click);
}

void TSetupForm::btn2Click() { hide(); }
