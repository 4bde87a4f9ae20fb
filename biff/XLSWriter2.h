// The workbook writer: made by TXLSWorkbook::SaveToStream for one call, it
// writes the whole component as BIFF8 (xvExcel97), BIFF5 (xvExcel50) or BIFF4
// (every lower version).
//
// The writer refers to the component, which must outlive it. Errors pass to
// the caller as xls::Exception.
#pragma once

namespace xls {

class RawStream;
class TXLSWorkbook;

class TXLSWriter {
 public:
  explicit TXLSWriter(TXLSWorkbook& workbook);
  ~TXLSWriter();
  TXLSWriter(const TXLSWriter&) = delete;
  TXLSWriter& operator=(const TXLSWriter&) = delete;

  // Writes to Stream or, when null, to the file named by the component's
  // Filename.
  void Write(RawStream* stream);

 private:
  TXLSWorkbook& workbook_;
};

}  // namespace xls
