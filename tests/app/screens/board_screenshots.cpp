// Saves main.png, settings.png and overview.png of the board's three windows into the
// folder given as the first argument, after a sample run on line A. With --check it also
// fails when a picture is missing, of the wrong size or blank.
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>
#include "app/DropDownCombo.h"

#include "app/AllLookForm.h"
#include "app/Comm.h"
#include "app/MainForm.h"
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

void Settle() {
  for (int i = 0; i < 20; ++i) {
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
}

bool Save(QWidget* window, const QString& path, QSize expected, bool check) {
  const QImage image = window->grab().toImage();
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

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  const bool check = argc > 2 && QByteArray(argv[2]) == "--check";
  QDir().mkpath(out);

  QTemporaryDir folder;
  TSettings settings(folder.path(), [] { return QStringList{"ttyS0", "ttyUSB0"}; });
  const QDateTime start = QDateTime::currentDateTime();
  QDateTime now = start;
  auto main_form = std::make_unique<TMainForm1>(
      settings, std::make_unique<QuietPort>(), std::make_unique<TNullRunWorkbook>(),
      [&now] { return now; }, [](int) {});
  auto all_look = std::make_unique<TAllLookForm>();
  auto setup = std::make_unique<TSetupForm>(settings);
  main_form->SetForms(all_look.get(), setup.get());

  // A sample day: parts on three lines, a run on line A.
  const char* parts[] = {"KB-2041 A", "MX-118", "PT-7730"};
  for (int i = 0; i < 3; ++i) {
    setup->PartEdit(i)->setText(QString::fromUtf8(parts[i]));
    setup->PlanEdit(i)->setText(QString::number(1200 + 300 * i));
    setup->CapacityEdit(i)->setText(QString::number(150 + 20 * i));
  }
  setup->AddressCombo(1)->setCurrentIndex(2);
  setup->cbb17->setCurrentIndex(1);
  setup->btn1->click();

  main_form->setGeometry(main_form->screen()->availableGeometry());
  main_form->show();
  Settle();
  main_form->cbb1Change(0);
  main_form->commReceiveData(QByteArray("HEL"));
  main_form->commReceiveData(QByteArray("\x01S", 2));
  main_form->commReceiveData(QByteArray("\x01\x44\x05\x10\x04\x00\x00\x3C", 8));
  now = start.addSecs(5400);
  main_form->tmr1Timer();
  main_form->RefreshDisplays();
  main_form->tmr1.stop();
  main_form->tmr4.stop();
  Settle();

  all_look->show();
  setup->show();
  Settle();

  bool ok = Save(main_form.get(), out + "/main.png", QSize(), check);
  ok = Save(setup.get(), out + "/settings.png", QSize(), check) && ok;
  ok = Save(all_look.get(), out + "/overview.png", QSize(1004, 701), check) && ok;

  main_form->StopTimers();
  main_form->SetForms(nullptr, nullptr);
  setup.reset();
  all_look.reset();
  main_form.reset();
  return ok ? 0 : 1;
}
