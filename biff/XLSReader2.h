// The workbook reader: made by TXLSWorkbook::LoadFromStream for one call, it
// reads a workbook file into the component (sheets, cells, formats, records
// kept in the storages), sets the component's Version and clears its
// new-workbook flag.
//
// The reader refers to the component, which must outlive it; it owns what it
// opens. Errors pass to the caller as xls::Exception.
#pragma once

namespace xls {

class RawStream;
class TXLSWorkbook;

class TXLSReader {
 public:
  explicit TXLSReader(TXLSWorkbook& workbook);
  ~TXLSReader();
  TXLSReader(const TXLSReader&) = delete;
  TXLSReader& operator=(const TXLSReader&) = delete;

  // Reads Stream (the bytes of a compound document or plain BIFF file) or,
  // when null, the file named by the component's Filename.
  void Read(RawStream* stream);

 private:
  TXLSWorkbook& workbook_;
};

}  // namespace xls
