/*
 * Drives the setup window through its own widgets and checks that edits reach the settings, the
 * board and "Setup.sys", and that a file's values and errors reach the user. The fixture's Create
 * builds the windows over a settings object in a temporary directory; a test that needs a certain
 * file writes it first. Clicks on btn1 then apply the window, and a second TSettings on the same
 * directory shows what the next start would read. Message texts gather in boxes and their kinds in
 * kinds, so an empty list means that no message was shown.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "WaitUntil.h"
#include "WindowFakes.h"
#include "app/DropDownCombo.h"
#include "app/SettingsTable.h"

namespace {

// Adds a prepared settings file to the shared window fixture. WriteSetupFile has to run before
// Create, because the windows show the file as it was when they were made.
class SetupForm : public window_test::Windows {
 protected:
  // A settings file as the program writes it, with cells changed by `edit`.
  template <typename Edit>
  void WriteSetupFile(Edit edit) {
    TSettingsTable table;
    for (int i = 0; i < kLineCount; ++i) {
      table.SetCell(0, i, "0");
      table.SetCell(1, i, "0");
      table.SetCell(2, i, "0");
      table.SetCell(3, i, i == 0 ? "1" : "32");
      table.SetCell(i, SettingsRowNextRow, "0");
    }
    table.SetCell(0, SettingsRowHostPort, "-1");
    // Runs after the defaults are set and before the save, so its cells replace the defaults and a
    // test names just the cells it cares about.
    edit(table);
    table.SaveToFile(QDir(dir.path()).filePath(QStringLiteral("Setup.sys")));
  }
};

TEST_F(SetupForm, StartsWithItsTextsAndWritesTheMissingFile) {
  Create({QStringLiteral("ttyS0")});
  EXPECT_TRUE(QFileInfo::exists(settings->SetupFilePath()));
  EXPECT_EQ(setup->windowTitle(), QStringLiteral("SetupForm"));
  EXPECT_EQ(setup->lbl1->text(), QStringLiteral("设置页面"));
  EXPECT_EQ(setup->grp1->title(), QStringLiteral("设定"));
  QStringList labels;
  for (QLabel* l : setup->findChildren<QLabel*>()) labels << l->text();
  for (const char* text :
       {"拉线", "品番", "计划数量", "计划产能", "看板地址", "主机端口", "A", "P"})
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
  EXPECT_EQ(labels.count(QStringLiteral("PCS")), 16);
  EXPECT_EQ(labels.count(QStringLiteral("PCS/H")), 16);
  for (int i = 0; i < kLineCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(setup->PartEdit(i)->text(), QStringLiteral("0"));
    // The names run on from column to column: parts are edt17 to edt32, plans edt33 to edt48 and
    // capacities edt49 to edt64. The address combos count from 1, which leaves cbb17 for the host
    // port.
    EXPECT_EQ(setup->PartEdit(i)->objectName(), QStringLiteral("edt%1").arg(17 + i));
    EXPECT_EQ(setup->PlanEdit(i)->objectName(), QStringLiteral("edt%1").arg(33 + i));
    EXPECT_EQ(setup->CapacityEdit(i)->objectName(), QStringLiteral("edt%1").arg(49 + i));
    EXPECT_EQ(setup->AddressCombo(i)->objectName(), QStringLiteral("cbb%1").arg(i + 1));
    EXPECT_EQ(setup->CapacityEdit(i)->text(), QStringLiteral("0"));
    // Indices 0 to 32, the last of which is "未启用". ASSERT stops the test here if the list is
    // wrong, as the texts checked next depend on it.
    ASSERT_EQ(setup->AddressCombo(i)->count(), 33);
    EXPECT_EQ(setup->AddressCombo(i)->currentText(),
              i == 0 ? QStringLiteral("1") : QStringLiteral("未启用"));
  }
  EXPECT_TRUE(setup->cbb17->isEditable());
  EXPECT_EQ(setup->cbb17->currentIndex(), -1);
  // Text without a selected entry is possible because the combo is editable; a combo that is not
  // editable has no text at index -1.
  EXPECT_EQ(setup->cbb17->currentText(), QStringLiteral("0"));
  EXPECT_EQ(setup->btn1->text(), QStringLiteral("变更"));
  EXPECT_EQ(setup->btn2->text(), QStringLiteral("返回"));
  EXPECT_FALSE(setup->isVisible());
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(SetupForm, ApplyStoresTheEditsAndResetsAChangedLine) {
  Create();
  TLineData& a = main->Board().LineData()[0];
  a.InputCount = 516;
  a.WorkHours = QStringLiteral("1.50");
  // A counter above 2 makes the reset visible: the new part on line A moves it from 5 to 7, and
  // the line's counts on the board go back to zero.
  settings->SetNextRow(0, 5);
  setup->PartEdit(0)->setText(QStringLiteral("AB \"C\""));
  setup->PlanEdit(0)->setText(QStringLiteral("250"));
  setup->AddressCombo(1)->setCurrentIndex(7);
  setup->btn1->click();
  EXPECT_EQ(a.InputCount, 0);
  EXPECT_EQ(a.WorkHours, QStringLiteral("0"));
  EXPECT_EQ(settings->NextRow(0), 7);

  // What was saved comes back in a window made from the file.
  TSettings reread(dir.path(), [] { return QStringList{}; });
  // reread is not loaded by hand; building the form on it is what brings in the file's values.
  TSetupForm again(reread);
  EXPECT_EQ(again.PartEdit(0)->text(), QStringLiteral("AB \"C\""));
  EXPECT_EQ(again.PlanEdit(0)->text(), QStringLiteral("250"));
  EXPECT_EQ(again.AddressCombo(1)->currentIndex(), 7);
  EXPECT_TRUE(boxes.isEmpty());
}

// A cell copied from a spreadsheet comes with its line end. "Setup.sys" holds one line
// per row: a part is kept on one line, or every row after it would move down one.
TEST_F(SetupForm, APastedPartIsKeptOnOneLine) {
  Create();
  const struct {
    const char* pasted;
    const char* kept;
  } cases[] = {{"KB-2041\r\n", "KB-2041"}, {"\nA\r\nB\tC\n", "A  B C"}, {" K 1 ", " K 1 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    setup->PartEdit(0)->clear();
    // insert puts text in at the cursor as a paste does, hence the clear before it. Line ends at
    // either edge are dropped, and each CR, LF or tab inside becomes one space: "\nA\r\nB\tC\n"
    // gives "A  B C" with two spaces.
    setup->PartEdit(0)->insert(QString::fromUtf8(c.pasted));
    setup->PlanEdit(0)->setText(QStringLiteral("250"));
    setup->PartEdit(1)->setText(QStringLiteral("B-1"));
    EXPECT_EQ(setup->PartEdit(0)->text(), QString::fromUtf8(c.kept));
    setup->btn1->click();
    TSettings reread(dir.path(), [] { return QStringList{}; });
    EXPECT_NO_THROW(reread.FormCreate());
    // A line end inside the part would add a row and push the plan and line B out of place, so the
    // row count and line B are checked along with the part.
    EXPECT_EQ(reread.Table().RowCount(), kSettingsRows);
    EXPECT_EQ(reread.Controls().Lines[0].Part, QString::fromUtf8(c.kept));
    EXPECT_EQ(reread.Controls().Lines[0].Plan, QStringLiteral("250"));
    EXPECT_EQ(reread.Controls().Lines[1].Part, QStringLiteral("B-1"));
    EXPECT_EQ(reread.Controls().Lines[1].AddressIndex, kAddressDisabled);
  }
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(SetupForm, HostPortListClosedWithoutChoiceSelectsTheSavedPortAgain) {
  WriteSetupFile([](TSettingsTable& t) { t.SetCell(0, SettingsRowHostPort, "1"); });
  Create({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")});
  EXPECT_EQ(setup->cbb17->currentText(), QStringLiteral("ttyUSB0"));
  setup->show();
  setup->cbb17->showPopup();
  EXPECT_EQ(setup->cbb17->count(), 2);  // listed again when the list opens
  // Opening the list clears the selection; closing it without a choice must bring the saved port
  // back, or the link test below would open a port with no name.
  EXPECT_EQ(setup->cbb17->currentIndex(), -1);
  setup->cbb17->hidePopup();
  EXPECT_EQ(setup->cbb17->currentIndex(), 1);
  EXPECT_EQ(setup->cbb17->currentText(), QStringLiteral("ttyUSB0"));
  main->btn6->click();
  EXPECT_EQ(port->name, QStringLiteral("ttyUSB0"));

  // A choice made in the list stays.
  setup->cbb17->showPopup();
  QAbstractItemView* list = setup->cbb17->view();
  // Moves to the first entry and confirms it with Return, as a user would at the keyboard. This
  // path has to reach TSettings too, not just the combo's text.
  list->setCurrentIndex(list->model()->index(0, 0));
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(setup->cbb17->currentText(), QStringLiteral("ttyS0"));
  EXPECT_EQ(settings->Controls().HostPortIndex, 0);
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(SetupForm, ADamagedFileShowsOneBoxAndTheWindowOpensWithEveryGoodCell) {
  WriteSetupFile([](TSettingsTable& t) {
    t.SetCell(0, 0, "KB-1");
    t.SetCell(3, 2, "x");
    // Line J comes after the damaged line C in the file, so its values show that reading goes on
    // past a bad cell.
    t.SetCell(1, 9, "900");
    t.SetCell(3, 9, "7");
    t.SetCell(0, SettingsRowHostPort, "1");
  });
  Create({QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")});
  // The box waits for the board to run: the first activation opens the port first.
  EXPECT_TRUE(boxes.isEmpty());
  Activate();
  EXPECT_EQ(port->opens, 1);
  EXPECT_EQ(port->name, QStringLiteral("ttyUSB0"));
  // The box comes some time after the activation, so the test waits up to a second for it instead
  // of checking at once.
  ASSERT_TRUE(WaitUntil([&] { return !boxes.isEmpty(); }, 1000));
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0], QStringLiteral("The settings file \"%1\" is damaged at line 3: 'x' is not a "
                                     "valid integer value. The settings that could not be read "
                                     "take their defaults.")
                          .arg(settings->SetupFilePath()));
  EXPECT_EQ(kinds, std::vector<TBoxKind>{TBoxKind::Error});
  // The lines after the bad cell and the port are read as the file has them.
  EXPECT_EQ(setup->PartEdit(0)->text(), QStringLiteral("KB-1"));
  EXPECT_EQ(setup->AddressCombo(2)->currentText(), QStringLiteral("未启用"));
  EXPECT_EQ(setup->PlanEdit(9)->text(), QStringLiteral("900"));
  EXPECT_EQ(setup->AddressCombo(9)->currentText(), QStringLiteral("7"));
  EXPECT_EQ(setup->cbb17->currentText(), QStringLiteral("ttyUSB0"));
  // "设置" opens the window, again and again, with no box.
  for (int click = 0; click < 2; ++click) {
    main->btn3->click();
    EXPECT_TRUE(setup->isVisible());
    EXPECT_EQ(setup->PlanEdit(9)->text(), QStringLiteral("900"));
    setup->btn2->click();
    EXPECT_FALSE(setup->isVisible());
  }
  EXPECT_EQ(boxes.size(), 1);
  // "变更" stores what the window shows: the next start has no box.
  setup->btn1->click();
  // The click replaced the unreadable "x" by the default 32 that the window showed, so a fresh
  // load of the file no longer throws.
  TSettings reread(dir.path(), [] { return QStringList{}; });
  EXPECT_NO_THROW(reread.FormCreate());
  EXPECT_EQ(reread.Table().Cell(3, 2), "32");
}

TEST_F(SetupForm, ChangeRefusesAPlanThatIsNotAWholeNumberAndSavesNothing) {
  Create();
  const QString file = settings->SetupFilePath();
  QFile before(file);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray bytes = before.readAll();
  // This part is valid, but it shares the window with a bad plan on line C. Neither may be stored:
  // the file keeps its bytes and the table its "0".
  setup->PartEdit(0)->setText(QStringLiteral("KB-9"));
  setup->PlanEdit(2)->setText(QStringLiteral("2,000"));
  setup->btn1->click();
  EXPECT_EQ(boxes, QStringList{QStringLiteral(
                       "Line C 计划数量: '2,000' is not a whole number\nNothing was saved.")});
  EXPECT_EQ(kinds, std::vector<TBoxKind>{TBoxKind::Error});
  QFile after(file);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), bytes);
  EXPECT_EQ(settings->Table().Text(0, 0), QStringLiteral("0"));
  setup->PlanEdit(2)->setText(QStringLiteral("2000"));
  setup->btn1->click();
  // Still the one box from the refusal, so the corrected plan was applied without a message.
  EXPECT_EQ(boxes.size(), 1);
  EXPECT_EQ(TSettingsTable::LoadFromFile(file).Cell(1, 2), "2000");
}

}  // namespace
