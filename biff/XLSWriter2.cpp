#include "biff/XLSWriter2.h"

#include "workbook/Exception.h"

namespace xls {

TXLSWriter::TXLSWriter(TXLSWorkbook& workbook) : workbook_(workbook) {}
TXLSWriter::~TXLSWriter() = default;

void TXLSWriter::Write(RawStream*) {
  (void)workbook_;
  throw Exception("[int] The workbook writer is not available");
}

}  // namespace xls
