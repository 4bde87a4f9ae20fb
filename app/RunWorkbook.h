// The operations the board needs of the day's record workbook, so that the
// board runs against a fake or a no-op before and beside the spreadsheet engine.
#pragma once

#include <QString>

class TRunWorkbook {
 public:
  TRunWorkbook() = default;
  TRunWorkbook(const TRunWorkbook&) = delete;
  TRunWorkbook& operator=(const TRunWorkbook&) = delete;
  virtual ~TRunWorkbook() = default;

  virtual void SetFilename(const QString& path) = 0;
  virtual QString Filename() const = 0;
  // Replaces the whole in-memory workbook with the file. Throws on failure.
  virtual void Read() = 0;
  // Writes the whole workbook to Filename. Throws on failure.
  virtual void Write() = 0;
  // Cells of sheet 0 at a 0-based column and row, replacing what is there.
  // Throw when the workbook has no sheet.
  virtual void SetAsInteger(int col, int row, int value) = 0;
  virtual void SetAsFloat(int col, int row, double value) = 0;
  virtual void SetAsString(int col, int row, const QString& value) = 0;
  // The 0-based last row of sheet 0 that holds a run: the board's "A" and
  // "正常" as texts in columns 1 and 2. -1 for none or no sheet.
  virtual int LastRunRow() const { return -1; }
};

// Keeps the file name and ignores everything else.
class TNullRunWorkbook : public TRunWorkbook {
 public:
  void SetFilename(const QString& path) override { filename_ = path; }
  QString Filename() const override { return filename_; }
  void Read() override {}
  void Write() override {}
  void SetAsInteger(int, int, int) override {}
  void SetAsFloat(int, int, double) override {}
  void SetAsString(int, int, const QString&) override {}

 private:
  QString filename_;
};
