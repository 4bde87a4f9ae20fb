#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QString::fromUtf8("Ormbel生产管理看板系统V1.0"));
  window.showMaximized();
  return app.exec();
}
