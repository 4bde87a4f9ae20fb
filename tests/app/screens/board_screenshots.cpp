// Saves main.png, settings.png and overview.png of the board's three windows into the
// folder given as the first argument, after a sample run on line A, and link-lost.png, the
// main window's communication row once the port has failed. With --check it also fails
// when a picture is missing, of the wrong size or blank, or a text does not fit.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <memory>
#include "app/DropDownCombo.h"

#include "app/AllLookForm.h"
#include "app/BoardFont.h"
#include "app/Comm.h"
#include "app/ElidedLabel.h"
#include "app/MainForm.h"
#include "app/ProgramMain.h"
#include "app/RunWorkbook.h"
#include "app/Settings.h"
#include "app/SetupForm.h"

namespace {

// A port that opens and swallows what is written.
class QuietPort : public TCommPort {
 public:
  QString CommName() const override { return name_; }
  void SetCommName(const QString& name) override { name_ = name; }
  int BaudRate() const override { return baud_; }
  void SetBaudRate(int baud) override { baud_ = baud; }
  TByteSize ByteSize() const override { return TByteSize::_8; }
  void SetByteSize(TByteSize) override {}
  void OpenPort() override {}
  void ClosePort() override {}
  bool WriteData(const QByteArray& data) override { return !data.isEmpty(); }

 private:
  QString name_;
  int baud_ = 9600;
};

bool Save(QWidget* window, const QString& path, QSize expected, bool check,
          QRect area = QRect(QPoint(0, 0), QSize(-1, -1))) {
  const QImage image = window->grab(area).toImage();
  if (!image.save(path)) {
    std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
  if (!check) return true;
  if (expected.isValid() && image.size() != expected) {
    std::fprintf(stderr, "%s: %dx%d, expected %dx%d\n", qPrintable(path), image.width(),
                 image.height(), expected.width(), expected.height());
    return false;
  }
  // A window that drew nothing is one colour.
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      if (image.pixel(x, y) != first) return true;
  std::fprintf(stderr, "%s is blank\n", qPrintable(path));
  return false;
}

// Texts wider than the control that shows them, on a shown window.
bool TextsFit(QWidget* window) {
  bool fit = true;
  auto report = [&](QWidget* w, const QString& text, int room) {
    const int need = w->fontMetrics().horizontalAdvance(text);
    if (need <= room) return;
    std::fprintf(stderr, "%s/%s: \"%s\" needs %d px, has %d\n", qPrintable(window->objectName()),
                 qPrintable(w->objectName()), qPrintable(text), need, room);
    fit = false;
  };
  for (QLabel* label : window->findChildren<QLabel*>()) {
    // A label that cuts a long text with "…" shows less than its text.
    const auto* cut = qobject_cast<TElidedLabel*>(label);
    const QString shown = cut != nullptr ? cut->ShownText() : label->text();
    if (label->isVisible() && !shown.contains(u'\n'))
      report(label, shown, label->contentsRect().width());
  }
  for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
    // The line edit keeps a few pixels of its frame and text margins.
    if (edit->isVisible()) report(edit, edit->text(), edit->contentsRect().width() - 6);
  }
  for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
    if (button->isVisible()) report(button, button->text(), button->contentsRect().width());
  }
  return fit;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setFont(BoardFont(14));
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  const bool check = argc > 2 && QByteArray(argv[2]) == "--check";
  QDir().mkpath(out);

  QTemporaryDir folder;
  TProgramParts parts;
  parts.comm = std::make_unique<QuietPort>();
  parts.workbook = std::make_unique<TNullRunWorkbook>();
  parts.ports = [] { return QStringList{"ttyS0", "ttyUSB0"}; };
  // A fixed moment keeps the pictures the same from run to run.
  const QDateTime now(QDate(2026, 5, 7), QTime(10, 30, 0));
  parts.clock = [now] { return now; };
  bool ok = false;
  const int code =
      ProgramMain(folder.path(), std::move(parts),
                  [&](TMainForm1& main_form, TAllLookForm& all_look, TSetupForm& setup) {
                    // A sample day: parts on three lines, a board address and a host port chosen.
                    const char* part_numbers[] = {"KB-2041 A", "MX-118", "PT-7730"};
                    for (int i = 0; i < 3; ++i) {
                      setup.PartEdit(i)->setText(QString::fromUtf8(part_numbers[i]));
                      setup.PlanEdit(i)->setText(QString::number(1200 + 300 * i));
                      setup.CapacityEdit(i)->setText(QString::number(150 + 20 * i));
                    }
                    setup.AddressCombo(1)->setCurrentIndex(2);
                    setup.cbb17->setCurrentIndex(1);
                    setup.btn1->click();
                    QTimer::singleShot(300, &main_form, [&] {
                      // A run on line A, 90 minutes in, after the first activation.
                      TBoard& board = main_form.Board();
                      main_form.cbb1Change(0);
                      main_form.commReceiveData(QByteArray("HEL"));
                      main_form.commReceiveData(QByteArray("\x01S", 2));
                      main_form.commReceiveData(QByteArray("\x01\x44\x05\x10\x04\x00\x00\x3C", 8));
                      board.Run().RunStartTime = now.addSecs(-5400);
                      main_form.tmr1Timer();
                      main_form.RefreshDisplays();
                      main_form.btn4Click();
                      main_form.btn3Click();
                      QTimer::singleShot(500, &main_form, [&] {
                        ok = Save(&main_form, out + "/main.png", QSize(), check);
                        ok = Save(&setup, out + "/settings.png", QSize(), check) && ok;
                        ok = Save(&all_look, out + "/overview.png", QSize(1004, 701), check) && ok;
                        if (check) {
                          ok = TextsFit(&main_form) && ok;
                          ok = TextsFit(&setup) && ok;
                          ok = TextsFit(&all_look) && ok;
                        }
                        // The adapter pulled out: the status row across the window.
                        board.PortLost(QStringLiteral("Input/output error"));
                        const QRect row = main_form.edt12->geometry()
                                              .united(main_form.LBL27->geometry())
                                              .united(main_form.btn6->geometry())
                                              .adjusted(-12, -10, 12, 10);
                        const QRect strip(0, row.top(), main_form.width(), row.height());
                        ok = Save(&main_form, out + "/link-lost.png", QSize(), check, strip) && ok;
                        if (check) ok = TextsFit(&main_form) && ok;
                        main_form.btn5Click();
                      });
                    });
                  });
  return code == 0 && ok ? 0 : 1;
}
