// Fakes for driving the board's logic without a port, a workbook or real time.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "app/Comm.h"
#include "app/RunWorkbook.h"

// Readable failures: texts print as texts.
inline void PrintTo(const QString& text, std::ostream* os) {
  *os << '"' << text.toStdString() << '"';
}

// A port held in memory: settings are plain fields, and each accepted write is kept as its own
// entry, so tests can count the writes as well as compare their bytes.
class FakeComm : public TCommPort {
 public:
  QString CommName() const override { return name; }
  void SetCommName(const QString& n) override { name = n; }
  int BaudRate() const override { return baud; }
  void SetBaudRate(int b) override { baud = b; }
  TByteSize ByteSize() const override { return size; }
  void SetByteSize(TByteSize s) override { size = s; }
  void OpenPort() override {
    ++opens;
    // The try is counted before it fails, so `opens` includes failed ones; `open` keeps its value.
    if (failOpen)
      throw TCommError("Cannot open port " + name.toStdString() + ": No such file or directory");
    open = true;
  }
  void ClosePort() override { open = false; }
  bool WriteData(const QByteArray& data) override {
    if (!open || data.isEmpty()) return false;
    written.push_back(data);
    return true;
  }

  QString name = QStringLiteral("COM2");
  int baud = 9600;
  TByteSize size = TByteSize::_8;
  bool open = false;
  bool failOpen = false;
  int opens = 0;
  std::vector<QByteArray> written;
};

// Records every operation as text, e.g. "Int 0,1=1", "Write C:/x.xls"; a cell set
// makes its row a used one.
class FakeWorkbook : public TRunWorkbook {
 public:
  void SetFilename(const QString& path) override { filename = path; }
  QString Filename() const override { return filename; }
  void Read() override {
    // Logged before a failure can be thrown, so a failed read still shows in `ops`.
    ops << QStringLiteral("Read ") + filename;
    if (readFailures > 0) {
      --readFailures;
      throw std::runtime_error("File is not a Excel Workbook");
    }
  }
  void Write() override {
    // Thrown before logging: a failed write leaves the cell operations in `ops` but no "Write"
    // entry.
    if (failWrite) throw std::runtime_error("disk full");
    ops << QStringLiteral("Write ") + filename;
  }
  void SetAsInteger(int col, int row, int value) override {
    // The column comes first, then the row, both as passed in.
    ops << QStringLiteral("Int %1,%2=%3").arg(col).arg(row).arg(value);
    Used(row);
  }
  void SetAsFloat(int col, int row, double value) override {
    // Seventeen significant digits tell any two doubles apart, so a test can compare the text for
    // the exact value.
    ops << QStringLiteral("Float %1,%2=%3").arg(col).arg(row).arg(value, 0, 'g', 17);
    Used(row);
  }
  void SetAsString(int col, int row, const QString& value) override {
    ops << QStringLiteral("Str %1,%2=%3").arg(col).arg(row).arg(value);
    Used(row);
  }
  // Rows grow only upwards here: setting a cell in an earlier row leaves the last used row alone.
  void Used(int row) { lastUsedRow = std::max(lastUsedRow, row); }
  int LastRunRow() const override { return lastUsedRow; }

  QString filename;
  int readFailures = 0;  // the next reads that fail as on a damaged file
  // -1 stands for a sheet without a used row, so that the row after it is 0.
  int lastUsedRow = -1;
  bool failWrite = false;
  QStringList ops;
};
