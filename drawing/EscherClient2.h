// TShapeOutsideMso: what a shape carries besides its OfficeArt records and
// its OBJ sub-records (the text of a text box or note, a chart, a list box, a
// button), written after the shape's OBJ record. The shape owns its client.
//
// What a shape needs to know of its client: whether it is a text client (its
// text follows in a separate MSODRAWING record holding only the 8-byte
// ClientTextbox header, which the shape counts in its size), whether it writes
// the OBJ record itself, how it reads and writes itself, and what client a
// copy of the shape gets.
#pragma once

#include <cstdint>
#include <memory>

#include "workbook/Exception.h"

namespace xls {

class TBaseRecordStorage;
class TXLSStream;

class TShapeOutsideMso {
 public:
  virtual ~TShapeOutsideMso() = default;

  // The ftCmo fields: object id and option word.
  std::uint16_t ObjId = 0;
  std::uint16_t Options = 0;

  virtual bool IsTextClient() const { return false; }
  // List box, combo box and button clients write the OBJ record themselves
  // once they were changed; until then the shape writes it as read.
  virtual bool WritesObjRecord() const { return false; }
  // Takes what the client needs from the shape's OBJ sub-records, which stay
  // with the shape.
  virtual void ParseObjData(const TBaseRecordStorage& /*objRecords*/) {}
  // Reads the records that follow the OBJ record.
  virtual void LoadFromStream(TXLSStream& /*stream*/) {}
  // The records that follow the shape's OBJ record (or, when WritesObjRecord,
  // the OBJ record and what follows it).
  virtual void SaveToStream(TXLSStream& stream) const = 0;
  // The client of a copy of the shape, with object id 0 and this client's
  // content. Only text clients can be copied.
  virtual std::unique_ptr<TShapeOutsideMso> NewCopy() const {
    throw Exception("Can not assign this interface");
  }
};

}  // namespace xls
