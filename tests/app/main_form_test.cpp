/*
 * Drives the main window with a fake port, a fake workbook and a recorded message box, and checks
 * what its fields, boxes and port then show. Create builds the windows, and Activate delivers the
 * activation that reads the day's workbook and then runs the link test. Frames enter through
 * commReceiveData and change the board's line records; RefreshDisplays copies the selected line's
 * record into the fields. Part, plan, capacity and address come from the settings table instead,
 * when a line is selected or the settings are applied. Tests that need the workbook or the opened
 * port therefore activate first, while the others work on a window that was just created.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <map>

#include "WaitUntil.h"
#include "WindowFakes.h"
#include "app/DropDownCombo.h"
#include "app/RecordSetup.h"

namespace {

// Adds nothing to the fixture but the suite's name; main, setup, overview, settings, port,
// workbook, boxes and kinds come from the base class.
class MainForm1 : public window_test::Windows {};

QColor TextColour(const QLineEdit* edit) { return edit->palette().color(QPalette::Text); }

TEST_F(MainForm1, StartsWithTheTextsOfTheBoard) {
  Create();
  EXPECT_TRUE(main->windowTitle().startsWith(QStringLiteral("Ormbel生产管理看板系统V1.0")));
  EXPECT_FALSE(main->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(main->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  const std::pair<QWidget*, const char*> texts[] = {
      {main->lbl1, "生 产 管 理 看 板"},
      {main->LBL2, "拉线名称:"},
      {main->LBL3, "品番:"},
      {main->LBL4, "拉线状态:"},
      {main->LBL5, "计划数量"},
      {main->LBL6, "PCS"},
      {main->LBL7, "投放总数"},
      {main->LBL9, "良品总数"},
      {main->LBL11, "不良品总数"},
      {main->LBL13, "总不良率"},
      {main->LBL14, "%"},
      {main->LBL23, "生产时间段"},
      {main->LBL25, "生产工时"},
      {main->LBL28, "H"},
      {main->LBL15, "投放数"},
      {main->LBL17, "良品数"},
      {main->LBL19, "计划产能"},
      {main->LBL21, "PCS/H"},
      {main->LBL20, "实际产能"},
      {main->LBL22, "PCS/H"},
      {main->LBL27, "通信状态"},
      {main->btn6, "通信测试"},
      {main->btn1, "开始"},
      {main->btn2, "结束"},
      {main->btn3, "设置"},
      {main->btn4, "一览表"},
      {main->btn5, "退出"},
  };
  for (const auto& [widget, text] : texts) {
    SCOPED_TRACE(text);
    // A widget that is no label gives null here and is read as a tool button, so the table above
    // may hold these two types and no other: the second cast is not checked.
    const QString shown = qobject_cast<QLabel*>(widget)
                              ? qobject_cast<QLabel*>(widget)->text()
                              : qobject_cast<QToolButton*>(widget)->text();
    EXPECT_EQ(shown, QString::fromUtf8(text));
  }
  // Before the first activation: the plan field's own text, no status.
  EXPECT_EQ(main->edt3->text(), QStringLiteral("100000"));
  EXPECT_EQ(main->edt2->text(), QString());
  EXPECT_TRUE(main->LBLTime->text().startsWith(QStringLiteral("Time: ")));
  ASSERT_EQ(main->cbb1->count(), 16);
  EXPECT_EQ(main->cbb1->itemText(15), QStringLiteral("P"));
  EXPECT_EQ(main->cbb1->currentIndex(), 0);
  EXPECT_FALSE(main->cbb1->isEditable());
  for (QLineEdit* edit : main->findChildren<QLineEdit*>()) EXPECT_TRUE(edit->isReadOnly());
  // pixelSize() is -1 for a font set in points, so these checks also require the sizes to be set
  // in pixels.
  EXPECT_EQ(main->lbl1->font().pixelSize(), 48);
  const QWidget* figures[] = {main->edt3,  main->edt4,  main->edt5, main->edt6,
                              main->edt7,  main->edt8,  main->edt9, main->edt10,
                              main->edt11, main->LBL24, main->LBL26};
  for (const QWidget* figure : figures) {
    SCOPED_TRACE(figure->objectName().toStdString());
    EXPECT_EQ(figure->font().pixelSize(), 29);
    EXPECT_TRUE(figure->font().bold());
  }
  // The intervals are in milliseconds. tmr1 renews the clock text and tmr4 saves an open run;
  // later tests call both slots directly instead of waiting for them.
  EXPECT_EQ(main->tmr1.interval(), 1000);
  EXPECT_EQ(main->tmr2.interval(), 500);
  EXPECT_EQ(main->tmr4.interval(), 6000);
  EXPECT_TRUE(main->tmr1.isActive() && main->tmr2.isActive() && main->tmr4.isActive());
}

TEST_F(MainForm1, LineFieldsFollowTheSelectedLine) {
  struct Case {
    const char* address;
    const char* status;
  };
  // An address that is not a number counts as line B's default, "未启用", with no box.
  const Case cases[] = {{"32", "未启用"}, {"5", ""}, {"x", "未启用"}};
  Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    boxes.clear();
    // The combo reports a change only when its index differs. Without going back to line A, the
    // second and third cases would select the line already shown and the fields would not be
    // filled again.
    main->cbb1->setCurrentIndex(0);
    // A leftover status, so that the empty text expected for address 5 proves the field was
    // cleared and not just left empty.
    main->edt2->setText(QStringLiteral("正常"));
    // The table takes the column first and the line second. Columns 0 to 3 are the part, the plan,
    // the capacity and the address, and row 1 is line B.
    settings->Table().SetText(0, 1, QStringLiteral("品番 B"));
    settings->Table().SetCell(1, 1, "250");
    settings->Table().SetCell(2, 1, "40");
    settings->Table().SetCell(3, 1, c.address);
    main->cbb1->setCurrentIndex(1);
    EXPECT_EQ(main->edt2->text(), QString::fromUtf8(c.status));
    EXPECT_EQ(main->edt1->text(), QStringLiteral("品番 B"));
    EXPECT_EQ(main->edt3->text(), QStringLiteral("250"));
    EXPECT_EQ(main->edt10->text(), QStringLiteral("40"));
    EXPECT_TRUE(boxes.isEmpty());
  }
}

TEST_F(MainForm1, RefreshShowsTheRateWithTwoDecimals) {
  struct Case {
    double rate;
    const char* shown;
  };
  // The record holds the rate as a fraction and the field shows it times 100: 1 / 41 is 0.02439,
  // shown as 2.44.
  const Case cases[] = {{0.25, "25.00"}, {1.0 / 3, "33.33"}, {0.0, "0.00"}, {1.0 / 41, "2.44"}};
  Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    main->Board().LineData()[0].DefectRate = c.rate;
    main->RefreshDisplays();
    EXPECT_EQ(main->edt7->text(), QString::fromLatin1(c.shown));
  }
}

TEST_F(MainForm1, RefreshFillsTheFiguresAndTheHiddenOverview) {
  Create();
  TLineData& a = main->Board().LineData()[0];
  // The six numbers differ from one another, so a figure that lands in the wrong field fails the
  // test.
  a.InputTotal = 130;
  a.GoodTotal = 119;
  a.DefectTotal = 11;
  a.InputCount = 10;
  a.GoodCount = 9;
  a.ActualCapacity = 60;
  a.TimeSpan = QStringLiteral("08:00:00--09:30:00");
  a.WorkHours = QStringLiteral("1.50");
  main->Board().LineData()[15].GoodCount = 77;
  settings->Table().SetText(0, 15, QStringLiteral("P-9"));
  ASSERT_FALSE(overview->isVisible());
  // Nothing here calls RefreshDisplays: the figures have to arrive by themselves within a second,
  // even in a window that is not shown. Row 15 is line P, the last one, which is not the selected
  // line.
  ASSERT_TRUE(WaitUntil(
      [&] { return overview->ValueLabel(15, TAllLookForm::kGood)->text() == "77"; }, 1000));
  EXPECT_EQ(overview->ValueLabel(15, TAllLookForm::kPart)->text(), QStringLiteral("P-9"));
  // 10 is line A's InputCount; its InputTotal would show as 130.
  EXPECT_EQ(overview->findChild<QLabel*>(QStringLiteral("LBL8"))->text(), QStringLiteral("10"));
  const std::pair<QString, const char*> fields[] = {
      {main->edt4->text(), "130"},
      {main->edt5->text(), "119"},
      {main->edt6->text(), "11"},
      {main->edt8->text(), "10"},
      {main->edt9->text(), "9"},
      {main->edt11->text(), "60"},
      {main->LBL24->text(), "08:00:00--09:30:00"},
      {main->LBL26->text(), "1.50"},
  };
  for (const auto& [shown, expected] : fields) EXPECT_EQ(shown, QString::fromLatin1(expected));
  // The line fields and the two status fields are the refresh's to leave alone.
  EXPECT_EQ(main->edt3->text(), QStringLiteral("100000"));
  EXPECT_EQ(main->edt12->text(), QString());
}

// Before any board answers the figures are empty, and the first refresh shows the zeros
// of a record no frame has touched, with no span and no hours. The fields show the
// selected line's record, not line A's.
TEST_F(MainForm1, BeforeAnyFrameTheFiguresShowZerosAndNoSpan) {
  Create();
  const auto figures = [&] {
    return QStringList{main->edt4->text(), main->edt5->text(),  main->edt6->text(),
                       main->edt7->text(), main->LBL24->text(), main->LBL26->text(),
                       main->edt8->text(), main->edt9->text(),  main->edt11->text()};
  };
  // The texts are empty and not "0": creating the window does not fill the figures.
  EXPECT_EQ(figures(), QStringList(9, QString()));
  main->RefreshDisplays();
  const QStringList zeros{"0", "0", "0", "0.00", "", "", "0", "0", "0"};
  EXPECT_EQ(figures(), zeros);

  TLineData& a = main->Board().LineData()[0];
  a.InputTotal = a.InputCount = 130;
  a.GoodTotal = a.GoodCount = 119;
  a.DefectTotal = 11;
  // 11 / 130 is 0.0846, shown below as 8.46.
  a.DefectRate = 11.0 / 130;
  a.ActualCapacity = 60;
  a.TimeSpan = QStringLiteral("08:00:00--09:30:00");
  a.WorkHours = QStringLiteral("1.50");
  // Line B's record is untouched, so the refresh has to bring the zeros back although line A's
  // record is now filled.
  main->cbb1->setCurrentIndex(1);
  main->RefreshDisplays();
  EXPECT_EQ(figures(), zeros);
  main->cbb1->setCurrentIndex(0);
  main->RefreshDisplays();
  EXPECT_EQ(figures(), (QStringList{"130", "119", "11", "8.46", "08:00:00--09:30:00", "1.50", "130",
                                    "119", "60"}));
}

TEST_F(MainForm1, FirstActivationRunsOnceAfterSetupExists) {
  Create();
  Activate();
  EXPECT_TRUE(main->Activated());
  EXPECT_EQ(workbook->reads, 1);
  // The fake notes whether the setup file was there at the moment of the read, so this checks the
  // order of the steps and not just their outcome.
  EXPECT_TRUE(workbook->setupExistedAtRead);
  EXPECT_TRUE(workbook->filename.endsWith(".xls"));
  EXPECT_EQ(main->Board().RecordFileName(), workbook->filename);
  EXPECT_EQ(port->opens, 1);
  EXPECT_EQ(port->closes, 1) << "closed first, then opened";
  EXPECT_TRUE(port->open);
  EXPECT_EQ(port->baud, 19200);
  // The link test's request, sent as part of the activation with no button pressed.
  EXPECT_EQ(port->written, QByteArray("KMR\xAA", 4));
  // Line fields of line A from the settings written at start-up.
  EXPECT_EQ(main->edt3->text(), QStringLiteral("0"));

  main->btn3->click();  // the settings window takes the focus, then gives it back
  Activate();
  EXPECT_EQ(workbook->reads, 1);
  EXPECT_EQ(port->opens, 1);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
}

TEST_F(MainForm1, FailedFirstActivationIsRetriedLaterNotWhenItsBoxCloses) {
  // The fixture's flag is set ahead of Create. Once the fake workbook exists, its own flag is the
  // one to change, as further down.
  failRead = true;
  Create();
  Activate();
  EXPECT_FALSE(main->Activated());
  EXPECT_EQ(boxes, QStringList{QStringLiteral("Can not open file")});
  EXPECT_EQ(kinds, std::vector<TBoxKind>{TBoxKind::Error});
  EXPECT_EQ(port->opens, 0);  // no link test after a failed read
  Activate();                 // the activation that follows our box closing
  EXPECT_EQ(workbook->reads, 1);
  EXPECT_EQ(boxes.size(), 1);

  // An activation soon after the failure is taken for the one that a closing box causes, and is
  // ignored. The pause outlasts that time; msleep blocks the thread, so no timer slot runs
  // meanwhile.
  QThread::msleep(1100);
  workbook->failRead = false;
  Activate();
  EXPECT_EQ(workbook->reads, 2);
  EXPECT_TRUE(main->Activated());
  EXPECT_EQ(port->opens, 1);
}

TEST_F(MainForm1, AChangeInTheSettingsWindowShowsAtOnceInTheLineFields) {
  Create();
  Activate();
  // A marker that the apply must leave alone, since it renews the other line fields around it.
  main->edt2->setText(QStringLiteral("正常"));
  setup->PartEdit(0)->setText(QStringLiteral("KB-7"));
  setup->PlanEdit(0)->setText(QStringLiteral("1200"));
  setup->CapacityEdit(0)->setText(QStringLiteral("150"));
  setup->PartEdit(1)->setText(QStringLiteral("B-1"));
  // Typed as a new port name. The apply stores it, but the open port keeps its name until the link
  // test at the end of this test.
  setup->cbb17->setEditText(QStringLiteral("ttyUSB9"));
  ASSERT_EQ(port->opens, 1);
  const QString linked = port->name;
  setup->btn1->click();
  // The port is the link test's: the apply leaves it as it is.
  EXPECT_EQ(port->opens, 1);
  EXPECT_EQ(port->name, linked);
  EXPECT_EQ(main->edt1->text(), QStringLiteral("KB-7"));
  EXPECT_EQ(main->edt3->text(), QStringLiteral("1200"));
  EXPECT_EQ(main->edt10->text(), QStringLiteral("150"));
  EXPECT_EQ(main->edt2->text(), QStringLiteral("正常")) << "the status is the board's";
  main->cbb1->setCurrentIndex(1);
  EXPECT_EQ(main->edt1->text(), QStringLiteral("B-1"));
  // The link test is the step that takes up the stored port name.
  main->btn6->click();
  EXPECT_EQ(port->name, QStringLiteral("ttyUSB9"));
  EXPECT_TRUE(boxes.isEmpty());
}

// The texts follow an apply, and so does "未启用" when the shown line's address changed.
TEST_F(MainForm1, AnAddressChangedInTheSettingsWindowShowsInTheLineStatus) {
  Create();
  Activate();
  main->cbb1->setCurrentIndex(1);
  ASSERT_EQ(main->edt2->text(), QStringLiteral("未启用"));
  // The last step applies an address that has not changed: "未启用" has to stay, neither cleared nor
  // dependent on a change.
  const struct {
    int address;
    const char* status;
  } steps[] = {{2, ""}, {kAddressDisabled, "未启用"}, {kAddressDisabled, "未启用"}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.address);
    // The combo's index is the address itself, so kAddressDisabled is also the index of the entry
    // for a line not in use.
    setup->AddressCombo(1)->setCurrentIndex(step.address);
    setup->btn1->click();
    EXPECT_EQ(main->edt2->text(), QString::fromUtf8(step.status));
  }
  // A run end's apply leaves the board's own status of line A alone.
  main->cbb1->setCurrentIndex(0);
  main->edt2->setText(QStringLiteral("正常"));
  settings->btn1Click();
  EXPECT_EQ(main->edt2->text(), QStringLiteral("正常"));
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(MainForm1, ADamagedDaysFileIsMovedAsideAndOneMessageSaysWhere) {
  Create();
  const QString day = RecordWorkbookPath(dir.path(), QDate::currentDate());
  ASSERT_TRUE(QDir().mkpath(QFileInfo(day).path()));
  {
    // The inner scope closes the file, so its bytes are written and no handle is open when the
    // activation moves it aside.
    QFile f(day);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("torn");
  }
  // One read fails, yet the same activation still completes: it does not wait for a later retry as
  // it does when the read keeps failing.
  workbook->readFailures = 1;
  Activate();
  EXPECT_TRUE(main->Activated());
  EXPECT_EQ(port->opens, 1);  // the link test runs before the message
  ASSERT_TRUE(WaitUntil([&] { return !boxes.isEmpty(); }, 1000));
  EXPECT_EQ(kinds, std::vector<TBoxKind>{TBoxKind::Message});
  // The moved file stays in the day's folder and keeps the base name: 2026-5-7.xls becomes
  // 2026-5-7.damaged-, some further text, then .xls.
  const QStringList aside = QFileInfo(day).dir().entryList(
      {QFileInfo(day).completeBaseName() + QStringLiteral(".damaged-*.xls")}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_TRUE(boxes[0].contains(QFileInfo(day).dir().filePath(aside[0]))) << boxes[0].toStdString();
  // Gives a second message time to appear before the count is checked again.
  QTest::qWait(50);
  EXPECT_EQ(boxes.size(), 1);
}

TEST_F(MainForm1, ALostLinkShowsInTheStatusField) {
  Create();
  // Called directly in place of a port that breaks. The reason follows the fixed text in the
  // field, and the board starts trying to reopen the port.
  main->Board().PortLost(QStringLiteral("Input/output error"));
  EXPECT_EQ(main->edt12->text(), QStringLiteral("通信异常: Input/output error"));
  EXPECT_TRUE(main->Board().Reopening());
  main->close();
  EXPECT_FALSE(main->Board().Reopening()) << "a closed board opens no port";
  EXPECT_TRUE(boxes.isEmpty());
}

// A text wider than its field shows from its first character: a part number cut at
// the front reads as another part.
TEST_F(MainForm1, ATextWiderThanItsFieldShowsItsBeginning) {
  const QString part = QStringLiteral("KB-2041-ABCDEFGH-XYZ-000111-品番-0123456789");
  Create();
  settings->Table().SetText(0, 0, part);
  settings->SettingsToControls();
  main->resize(1024, 768);
  // Both windows are shown so that the layout gives the fields their real widths, which the
  // comparison below depends on.
  main->show();
  setup->show();
  // Line A is already selected, so setting the index again would report no change; the slot is
  // called directly to fill the fields.
  main->cbb1Change(0);
  main->Board().PortLost(QStringLiteral("Input/output error, ") + part + part);
  QLineEdit* const fields[] = {main->edt1, main->edt12, setup->PartEdit(0)};
  for (QLineEdit* edit : fields) {
    SCOPED_TRACE(edit->objectName().toStdString());
    // The precondition of the test: a text that fits its field would show its beginning wherever
    // the cursor stood.
    ASSERT_GT(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
    // A line edit scrolls to keep its cursor in view, and setText leaves the cursor at the end.
    // Position 0 therefore means that the first characters are visible.
    EXPECT_EQ(edit->cursorPosition(), 0);
  }
  EXPECT_EQ(main->edt1->text(), part);
  EXPECT_EQ(setup->PartEdit(0)->text(), part);
}

TEST_F(MainForm1, HoveredPanelButtonsKeepTheirTextLegible) {
  Create();
  main->resize(1280, 800);
  main->show();
  // Brightness from 0 for black to 1 for white. Each channel is made linear before the three are
  // weighted, since the stored values are not proportional to light.
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  // Runs from 1 for equal colours to 21 for black on white, which is 1.05 / 0.05. Taking max and
  // min makes the order of the arguments irrelevant.
  const auto contrast = [&](const QColor& x, const QColor& y) {
    const double a = luminance(x), b = luminance(y);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
  };
  for (QToolButton* button : {main->btn1, main->btn2, main->btn3, main->btn4, main->btn5}) {
    SCOPED_TRACE(button->text().toStdString());
    // The button as it shows on its panel.
    const auto picture = [&](bool hovered) {
      // Sets the hover state directly, so the test does not depend on where the real pointer is.
      button->setAttribute(Qt::WA_UnderMouse, hovered);
      // Grabbing the parent's area includes the panel behind the button, which shows through
      // wherever the button paints no background.
      return button->parentWidget()->grab(button->geometry()).toImage();
    };
    const QImage plain = picture(false);
    const QImage image = picture(true);
    EXPECT_NE(image, plain) << "hovering shows";
    // The most common colour is the fill behind the text.
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
    // The comparison looks at the counts, so the largest one wins and its key is the colour.
    const QColor fill(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                        return a.second < b.second;
                      })->first);
    const QColor ink = button->palette().color(button->foregroundRole());
    EXPECT_GE(contrast(ink, fill), 3.0)
        << "fill " << fill.name().toStdString() << ", text " << ink.name().toStdString();
  }
}

TEST_F(MainForm1, ClockShowsShortDateAndTime) {
  Create();
  const QDateTime at(QDate(2026, 5, 7), QTime(8, 9, 10));
  // A second window with a fixed clock and fakes of its own; the fixture's window is not given
  // this clock. Both share the same settings.
  TMainForm1 clocked(*settings, std::make_unique<window_test::CountingPort>(),
                     std::make_unique<window_test::CountingWorkbook>(settings->SetupFilePath()),
                     [at] { return at; });
  const QString expected = QStringLiteral("Time: ") +
                           QLocale::system().toString(at.date(), QLocale::ShortFormat) +
                           QStringLiteral(" 08:09:10");
  EXPECT_EQ(clocked.LBLTime->text(), expected);  // set at creation
  // Cleared first, so that the text can only come from the timer's slot and not from the creation.
  clocked.LBLTime->clear();
  clocked.tmr1Timer();
  EXPECT_EQ(clocked.LBLTime->text(), expected);
  // The day's record workbook is that day's.
  QEvent activate(QEvent::WindowActivate);
  // sendEvent returns after the event is handled, so the first activation is complete when the
  // file name is checked. Month and day carry no leading zero: 2026-5-7.
  QCoreApplication::sendEvent(&clocked, &activate);
  EXPECT_TRUE(
      clocked.Board().RecordFileName().endsWith(QStringLiteral("/生产记录/2026-5/2026-5-7.xls")))
      << clocked.Board().RecordFileName().toStdString();
  clocked.StopTimers();
}

TEST_F(MainForm1, SaveTimerFailingInsideItsOwnBoxShowsOneBox) {
  Create();
  Activate();  // the day's workbook, its row counters at 2
  workbook->failWrite = true;
  // Opens a run; the save timer then has something to write, and that write fails.
  main->commReceiveData(QByteArray("\x01S", 2));
  int ticks = 0;
  SetMessageBoxFunction([&](QWidget*, const QString& text, TBoxKind) {
    boxes << text;
    // The save timer keeps firing while the box is open.
    while (++ticks < 4) main->tmr4Timer();
  });
  main->tmr4Timer();
  EXPECT_EQ(boxes, QStringList{QStringLiteral("File is locked")});
  // One write comes from the call above and three from inside the box, where ticks runs from 1 to
  // 3. All four fail, but the three inner failures show no box.
  EXPECT_EQ(workbook->writes, 4);
  EXPECT_TRUE(main->Board().Running());
}

TEST_F(MainForm1, StartAndEndButtonsChangeNothing) {
  Create();
  Activate();
  main->RefreshDisplays();
  auto snapshot = [&] {
    QStringList texts;
    for (QLineEdit* e : main->findChildren<QLineEdit*>())
      texts << e->objectName() + "=" + e->text();
    for (QLabel* l : main->findChildren<QLabel*>()) texts << l->objectName() + "=" + l->text();
    return texts;
  };
  // The snapshot includes the clock label. The clicks are direct calls, so no timer tick comes in
  // between to change it.
  const QStringList before = snapshot();
  main->btn1->click();
  main->btn2->click();
  EXPECT_EQ(snapshot(), before);
  EXPECT_FALSE(main->Board().Running());
}

TEST_F(MainForm1, ThreeSecondsWithoutFramesShowLineAClosedInRed) {
  Create();
  // A second board selecting line B, made at the same moment.
  TMainForm1 main_b(*settings, std::make_unique<window_test::CountingPort>(),
                    std::make_unique<window_test::CountingWorkbook>(settings->SetupFilePath()));
  main_b.cbb1->setCurrentIndex(1);
  // Line B's text is set by hand, so that a closing status meant for line A would be seen if it
  // overwrote it.
  main_b.edt2->setText(QStringLiteral("未启用"));
  EXPECT_EQ(main->edt2->text(), QString());
  // Three seconds must pass without a frame; the limit leaves 1.5 seconds of slack for a slow
  // machine.
  ASSERT_TRUE(WaitUntil([&] { return !main->edt2->text().isEmpty(); }, 4500));
  EXPECT_EQ(main->edt2->text(), QStringLiteral("关闭"));
  EXPECT_EQ(TextColour(main->edt2), QColor(Qt::red));
  EXPECT_EQ(main_b.edt2->text(), QStringLiteral("未启用"));
  main_b.StopTimers();
}

TEST_F(MainForm1, CountFrameShowsNormalInGreen) {
  Create();
  main->commReceiveData(QByteArray("\x01S", 2));
  // The length is given because the frame holds zero bytes, at the first of which a plain C string
  // would end.
  main->commReceiveData(QByteArray("\x01\x44\x05\x10\x04\x00\x00\x3C", 8));
  EXPECT_EQ(main->edt2->text(), QStringLiteral("正常"));
  EXPECT_EQ(TextColour(main->edt2), QColor(0x00, 0x80, 0x00));
  main->RefreshDisplays();
  // A count is its first byte times 100 plus its second: 05 10 gives 500 + 16 = 516 put in, and 04
  // 00 gives 400 good ones. The 116 left over are 22.48 percent of 516.
  EXPECT_EQ(main->edt8->text(), QStringLiteral("516"));
  EXPECT_EQ(main->edt7->text(), QStringLiteral("22.48"));
  // This answer changes the communication field edt12, not the line status edt2.
  main->commReceiveData(QByteArray("HEL"));
  EXPECT_EQ(main->edt12->text(), QStringLiteral("通信正常!"));
}

TEST_F(MainForm1, PortThatCannotOpenShowsFailureAndBox) {
  failOpen = true;
  Create();
  main->btn6->click();
  EXPECT_EQ(main->edt12->text(), QStringLiteral("端口打开失败!"));
  // The box joins the fixed sentence and the port's own error text with a line break, while the
  // field above shows a short text of its own.
  EXPECT_EQ(boxes, QStringList{QStringLiteral("主机端口打开失败!\nCannot open port 0")});
  EXPECT_EQ(kinds, std::vector<TBoxKind>{TBoxKind::Message});
  // With no port saved the host-port combo's text "0" is the name tried.
  EXPECT_EQ(port->name, QStringLiteral("0"));

  // The board goes on while the box is open: a frame that comes then is acted on.
  SetMessageBoxFunction([&](QWidget*, const QString& text, TBoxKind) {
    boxes << text;
    main->commReceiveData(QByteArray("\x01S", 2));
  });
  main->btn6->click();
  EXPECT_EQ(boxes.size(), 2);
  EXPECT_TRUE(main->Board().Running());
}

TEST_F(MainForm1, ButtonsShowTheOtherWindowsOnTop) {
  Create();
  // Typed but not applied; opening the window has to discard it.
  setup->PartEdit(0)->setText(QStringLiteral("not applied"));
  main->btn3->click();
  EXPECT_TRUE(setup->isVisible());
  // A modal window would block the board's own window, whose next button is used while this one is
  // still open.
  EXPECT_FALSE(setup->isModal());
  EXPECT_TRUE(setup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(setup->PartEdit(0)->text(), QStringLiteral("0"));  // refilled from the table
  main->btn4->click();
  EXPECT_TRUE(overview->isVisible());
  EXPECT_FALSE(overview->isModal());
  EXPECT_TRUE(overview->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Closing hides the overview and does not destroy it. Its labels must stay valid, because
  // refreshes go on filling them while it is hidden.
  overview->close();
  EXPECT_FALSE(overview->isVisible());
  EXPECT_NE(overview->ValueLabel(0, 0), nullptr);
}

// Closing the window ends the program as it stands: an open run is lost, and neither the
// day's workbook nor "Setup.sys" is written.
TEST_F(MainForm1, ClosingWithARunOpenSavesNothing) {
  Create();
  Activate();
  main->commReceiveData(QByteArray("\x01S", 2));
  main->commReceiveData(QByteArray("\x01\x44\x05\x10\x04\x00\x00\x3C", 8));
  // Leaves a change waiting in the settings controls, so that a save on closing would alter the
  // file's contents.
  settings->SetPartText(0, QStringLiteral("not applied"));
  QFile file(settings->SetupFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  // Writing the same bytes again would pass the comparison of contents, so the time of the last
  // change is compared as well.
  const QDateTime modified = QFileInfo(file).lastModified();
  // Counted just before closing, so that writes made by the activation or the frames do not
  // matter.
  const int writes = workbook->writes;
  main->close();
  EXPECT_EQ(workbook->writes, writes);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_EQ(QFileInfo(file).lastModified(), modified);
  EXPECT_FALSE(port->open);
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(MainForm1, ExitEndsTheProgramWithTheOtherWindowsOpen) {
  Create();
  main->show();
  main->btn3->click();
  main->btn4->click();
  // With these two windows still visible, closing the main window alone would not end the event
  // loop; the exit button has to end it itself.
  ASSERT_TRUE(setup->isVisible() && overview->isVisible());
  // The click is queued to run once exec has started, since a request to quit made before that has
  // no effect.
  QTimer::singleShot(0, main.get(), [this] { main->btn5->click(); });
  // Ends a program that failed to quit; scoped so that it never fires in a later test.
  QTimer safety;
  safety.setSingleShot(true);
  // Code 7 differs from the 0 expected below, so a program ended by this timer fails the test
  // instead of hanging it.
  QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(7); });
  safety.start(5000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_FALSE(main->isVisible());
  EXPECT_GE(port->closes, 1);
  EXPECT_FALSE(port->open);
}

}  // namespace
