#include "app/XLSRunWorkbook.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "biff/SST2.h"
#include "workbook/Cell2.h"
#include "workbook/CellStorage2.h"
#include "workbook/XLSWorkbook.h"

TXLSRunWorkbook::TXLSRunWorkbook() : workbook_(std::make_unique<xls::TXLSWorkbook>()) {}

TXLSRunWorkbook::~TXLSRunWorkbook() = default;

void TXLSRunWorkbook::SetFilename(const QString& path) {
  workbook_->SetFilename(path.toStdU16String());
}

QString TXLSRunWorkbook::Filename() const {
  return QString::fromStdU16String(workbook_->Filename());
}

void TXLSRunWorkbook::Read() { workbook_->Read(); }

void TXLSRunWorkbook::Write() {
  // The day's folder may be moved away by hand while the board runs: it is made
  // again and the whole day written into it, rather than every save failing.
  const QString path = Filename();
  if (!path.isEmpty()) {
    const QString folder = QFileInfo(path).path();
    if (!QFileInfo::exists(folder)) QDir().mkpath(folder);
  }
  workbook_->Write();
}

void TXLSRunWorkbook::SetAsInteger(int col, int row, int value) {
  workbook_->Sheets()[0].SetAsInteger(col, row, value);
}

void TXLSRunWorkbook::SetAsFloat(int col, int row, double value) {
  workbook_->Sheets()[0].SetAsFloat(col, row, value);
}

void TXLSRunWorkbook::SetAsString(int col, int row, const QString& value) {
  workbook_->Sheets()[0].SetAsString(col, row, value.toStdU16String());
}

int TXLSRunWorkbook::LastRunRow() const {
  if (workbook_->Sheets().Count() == 0) return -1;
  xls::TCellStorage& cells = workbook_->Sheets()[0].Cells();
  // A template's own rows (numbers, formulas, a totals row) are no runs; a run's
  // row carries the line and the state the board writes. The walk goes row by
  // row, each row's cells by column.
  int last = -1;
  int lineRow = -1;  // the row whose column 1 holds "A"
  cells.ForEachValue([&](const xls::TCellValue& cell) {
    if (cell.Type != xls::kCellTypeString || cell.Entry == nullptr) return;
    if (cell.Col() == 1 && cell.Entry->Text() == u"A") lineRow = cell.Row();
    if (cell.Col() == 2 && cell.Row() == lineRow && cell.Entry->Text() == u"正常")
      last = cell.Row();
  });
  cells.ResetIterator();
  return last;
}
