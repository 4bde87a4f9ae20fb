// The table from record ids to the reader's record handlers.
#include "biff/XLSReader2.h"

namespace xls {

TRecordHandler FindRecordHandler(std::uint16_t) { return nullptr; }

}  // namespace xls
