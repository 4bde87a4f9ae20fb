// The day's record workbook on the spreadsheet engine: the board's workbook
// operations passed to a TXLSWorkbook that this object owns for its whole life.
//
// Read replaces the whole workbook with the file; a Read that fails leaves a
// partial workbook, and every later Write to that same file then raises, so a
// damaged day's file is never written over. Write reaches the disk only whole
// (the writer builds the file aside and renames it over the old one), and makes
// the file's folder again when it is gone.
// Every operation raises xls::Exception (a std::runtime_error) on failure;
// the cell setters raise when the workbook has no sheet.
#pragma once

#include <memory>

#include "app/RunWorkbook.h"

namespace xls {
class TXLSWorkbook;
}

class TXLSRunWorkbook : public TRunWorkbook {
 public:
  TXLSRunWorkbook();
  ~TXLSRunWorkbook() override;

  void SetFilename(const QString& path) override;
  QString Filename() const override;
  void Read() override;
  void Write() override;
  void SetAsInteger(int col, int row, int value) override;
  void SetAsFloat(int col, int row, double value) override;
  void SetAsString(int col, int row, const QString& value) override;
  int LastRunRow() const override;

  xls::TXLSWorkbook& Component() { return *workbook_; }

 private:
  std::unique_ptr<xls::TXLSWorkbook> workbook_;
};
