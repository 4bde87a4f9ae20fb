// Workbooks made record by record in a test: record data built field by field
// (little-endian), the BIFF5 and BIFF8 records every book holds, and the book
// stream put into a compound document.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "biff/XLSStream2.h"
#include "tests/support/BookStream.h"
#include "tests/support/Bytes.h"
#include "workbook/BIFFRecs2.h"
#include "workbook/XLSWorkbook.h"

namespace xls::support {

inline constexpr TExcelVersion kB8 = TExcelVersion::xvExcel97;
inline constexpr TExcelVersion kB5 = TExcelVersion::xvExcel50;

using Rec = BookRecord;

// Record data: Fields().u16(1).u32(2).str8("ab").
struct Fields {
  Bytes d;
  Fields& u8(int v) {
    d.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  Fields& u16(int v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
  Fields& u32(std::uint32_t v) {
    return u16(static_cast<int>(v & 0xFFFF)).u16(static_cast<int>(v >> 16));
  }
  Fields& f64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return u32(static_cast<std::uint32_t>(bits)).u32(static_cast<std::uint32_t>(bits >> 32));
  }
  Fields& bytes(std::initializer_list<int> v) {
    for (int b : v) u8(b);
    return *this;
  }
  Fields& bytes(const Bytes& v) {
    d.insert(d.end(), v.begin(), v.end());
    return *this;
  }
  Fields& str8(const std::string& s) {
    for (char c : s) u8(static_cast<unsigned char>(c));
    return *this;
  }
  Fields& wide(const std::u16string& s) {
    for (char16_t c : s) u16(c);
    return *this;
  }
  operator Bytes() const { return d; }
};

// Row, column and cell format: the head of every cell record.
inline Bytes Cell(int row, int col, int xf) { return Fields().u16(row).u16(col).u16(xf); }

inline Bytes Bof(TExcelVersion v, int type) {
  if (v == kB8) return Fields().u16(0x0600).u16(type).u16(0x1FA9).u16(0x07CD).u32(0xC1).u32(0x406);
  return Fields().u16(0x0500).u16(type).u16(0x1FA9).u16(0x07CD);
}

inline Bytes FontRecord(TExcelVersion v, const std::string& name) {
  Fields b;
  b.u16(200).u16(0).u16(8).u16(400).u16(0).u8(0).u8(2).u8(0).u8(0).u8(
      static_cast<int>(name.size()));
  if (v == kB8) b.u8(0);
  return b.str8(name);
}

inline Bytes XFRecord(TExcelVersion v) { return Bytes(v == kB8 ? 20 : 16, 0); }

// A name of single-byte characters.
inline Bytes BoundSheet(TExcelVersion v, const std::string& name, int visibility = 0) {
  Fields b;
  b.u32(0).u8(visibility).u8(0).u8(static_cast<int>(name.size()));
  if (v == kB8) b.u8(0);
  return b.str8(name);
}

// The globals' first records: BOF, the four fonts and sixteen cell formats
// every book holds.
inline std::vector<Rec> GlobalsHead(TExcelVersion v) {
  std::vector<Rec> recs{{0x0809, Bof(v, 0x0005)}};
  for (int i = 0; i < 4; ++i) recs.push_back({0x0031, FontRecord(v, "Arial")});
  for (int i = 0; i < 16; ++i) recs.push_back({0x00E0, XFRecord(v)});
  return recs;
}

// The whole book stream: globals, then one worksheet "Data" with Sheet's
// records.
inline std::vector<Rec> BookRecords(TExcelVersion v, const std::vector<Rec>& globals,
                                    const std::vector<Rec>& sheet) {
  std::vector<Rec> recs = GlobalsHead(v);
  recs.insert(recs.end(), globals.begin(), globals.end());
  recs.push_back({0x0085, BoundSheet(v, "Data")});
  recs.push_back({0x000A, {}});
  recs.push_back({0x0809, Bof(v, 0x0010)});
  recs.insert(recs.end(), sheet.begin(), sheet.end());
  recs.push_back({0x000A, {}});
  return recs;
}

// The records as the book stream of a compound document ("Workbook" for
// BIFF8, "Book" for BIFF5).
inline Bytes Document(TExcelVersion v, const std::vector<Rec>& recs) {
  return BookDocument(recs, v);
}

// Reads into the book a BIFF8 book whose sheet "Data" holds these records.
inline void ReadSheetBook(TXLSWorkbook& book, const std::vector<Rec>& sheet) {
  ReadMemory(book, Document(kB8, BookRecords(kB8, {}, sheet)));
}

// The records of these ids the book writes, in stream order.
inline std::vector<Rec> WrittenRecords(TXLSWorkbook& book, std::initializer_list<int> ids) {
  std::vector<Rec> out;
  for (const Rec& r : BookStreamRecords(WriteToMemory(book)))
    for (int id : ids)
      if (r.Id == id) out.push_back(r);
  return out;
}

}  // namespace xls::support
