#include <QApplication>
#include <memory>

#include "app/BoardFont.h"
#include "app/Comm.h"
#include "app/ProgramMain.h"
#include "app/RunWorkbook.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setFont(BoardFont(14));
  TProgramParts parts;
  parts.comm = std::make_unique<TComm>();
  parts.workbook = std::make_unique<TNullRunWorkbook>();
  return ProgramMain(QCoreApplication::applicationDirPath(), std::move(parts));
}
