// The sheet rules' place in a worksheet's records, IR_SHEETRULES: the merged
// cells, then the data validations, conditional formats and hyperlinks. The
// last three are kept as read (with the records that follow them) until their
// own code reads them; their handler only marks the place, so that the rules
// the writer generates stand there too.
#pragma once

namespace xls {

class TSheet;
class TXLSReader;
class TXLSStream;

// CONDFMT, DVAL, HLINK: kept as read, the place marked (in a worksheet).
void ReadSheetRule(TXLSReader& r);
// The writer's case for IR_SHEETRULES.
void WriteSheetRules(TXLSStream& stream, TSheet& sheet);

}  // namespace xls
