// Workbooks as compound documents in memory: written and read by the
// component, and their book stream's records read out of one and written
// into a new one, for tests that change a written book record by record.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "biff/XLSStream2.h"
#include "tests/support/Bytes.h"
#include "workbook/XLSWorkbook.h"

namespace xls::support {

inline Bytes WriteToMemory(TXLSWorkbook& book) {
  MemoryRawStream out;
  book.SaveToStream(&out);
  return out.TakeBytes();
}

inline void ReadMemory(TXLSWorkbook& book, const Bytes& document) {
  MemoryRawStream in(document);
  book.LoadFromStream(&in);
}

struct BookRecord {
  std::uint16_t Id = 0;
  Bytes Data;
  bool operator==(const BookRecord&) const = default;
};

inline std::vector<BookRecord> BookStreamRecords(const Bytes& document) {
  TXLSStream stream;
  stream.SetSourceBytes(document);
  stream.OpenRead("");
  std::vector<BookRecord> records;
  TRecordHeader h;
  while (stream.ReadHeader(h) == 4) {
    BookRecord r{h.Id, Bytes(h.Length)};
    if (h.Length > 0) stream.ReadData(h, r.Data.data(), h.Length);
    records.push_back(std::move(r));
  }
  return records;
}

// Records as "ID: bytes" lines ("01AE: 02 00 01 04"), for comparisons that
// show what differs.
inline std::string RecordLine(const BookRecord& r) {
  char id[8];
  std::snprintf(id, sizeof id, "%04X: ", r.Id);
  return id + SpacedHex(r.Data);
}

inline std::vector<std::string> RecordLines(const std::vector<BookRecord>& records) {
  std::vector<std::string> lines;
  lines.reserve(records.size());
  for (const BookRecord& r : records) lines.push_back(RecordLine(r));
  return lines;
}

inline Bytes BookDocument(const std::vector<BookRecord>& records,
                          TExcelVersion version = TExcelVersion::xvExcel97) {
  MemoryRawStream out;
  TXLSStream stream;
  stream.SetTargetStream(&out);
  stream.OpenWrite({}, version);
  for (const BookRecord& r : records) {
    stream.WriteHeader(r.Id, static_cast<std::uint16_t>(r.Data.size()));
    if (!r.Data.empty()) stream.Write(r.Data.data(), static_cast<std::uint32_t>(r.Data.size()));
  }
  stream.Close();
  return out.TakeBytes();
}

}  // namespace xls::support
