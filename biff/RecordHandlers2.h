// The reader's record handlers: what each one does, and the handlers many
// records share. A family's own handlers are declared beside its model
// (Columns2.h, CellRecords2.h, ...) and named, by their record ids, in the
// one table of RecordHandlerTable2.cpp (FindRecordHandler).
//
// A handler interprets the reader's current record (and the records that
// belong to it), hands what the model holds to its owner, marks the record
// taken (SetKeep(false)) and places its family's placeholder where the writer
// generates the family's records. It reads the record through a
// bounds-checked view: a record too short for its fields or counts raises
// xls::Exception before anything is allocated or stored, and the reader's
// loop wraps the message with the record number and offset. Cell handlers
// need a current worksheet.
//
// 8-bit texts: one-byte characters of BIFF8 strings are Latin-1; the 8-bit
// texts of older versions use the file's CODEPAGE, or the system code page
// when the file names none (RecordText.h).
#pragma once

namespace xls {

class TXLSReader;

// The record takes the place of its default in the current storage. A record
// whose default is already taken, or that has no default there, is kept as
// read instead, so a second copy is never lost and never doubled.
void StoreDefault(TXLSReader& r);
// Clears the keep flag only.
void DropRecord(TXLSReader& r);

}  // namespace xls
