#include "biff/XLSReader2.h"

#include "workbook/Exception.h"

namespace xls {

TXLSReader::TXLSReader(TXLSWorkbook& workbook) : workbook_(workbook) {}
TXLSReader::~TXLSReader() = default;

void TXLSReader::Read(RawStream*) {
  (void)workbook_;
  throw Exception("[int] The workbook reader is not available");
}

}  // namespace xls
