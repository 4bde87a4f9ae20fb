#include "workbook/XLSResourceStrings2.h"

namespace xls {

const char* ResourceString(int id) {
  switch (id) {
    case kResInvalidBofSize:
      return sInvalidBofSize;
    case kResFormatStringTooLong:
      return sFormatStringTooLong;
    case kResNameExists:
      return sNameExists;
    case kResNameTooShort:
      return sNameTooShort;
    case kResInvalidErrorValue:
      return sInvalidErrorValue;
    case kResInvalidFormulaCellType:
      return sInvalidFormulaCellType;
    case kResNotExcelWorkbook:
      return sNotExcelWorkbook;
    default:
      return nullptr;
  }
}

}  // namespace xls
