// Building OfficeArt and BIFF bytes for the drawing tests, and writing
// through a record stream (a drawing group among others) into memory.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "biff/XLSStream2.h"
#include "drawing/EscherGroup2.h"
#include "tests/support/Bytes.h"

namespace xls::test {

using support::Bytes;
using support::SpacedHex;

inline void Append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) Append(out, p);
  return out;
}

inline Bytes U16(std::uint16_t v) {
  Bytes b;
  support::Put16(b, v);
  return b;
}

inline Bytes U32(std::uint32_t v) {
  Bytes b;
  support::Put32(b, v);
  return b;
}

// An OfficeArt header with an explicit length, then `data`.
inline Bytes MsoWithLength(std::uint8_t version, std::uint16_t instance, std::uint16_t type,
                           std::uint32_t length, const Bytes& data = {}) {
  return Cat(
      {U16(static_cast<std::uint16_t>(version | (instance << 4))), U16(type), U32(length), data});
}

// An OfficeArt record whose length is its data's.
inline Bytes Mso(std::uint8_t version, std::uint16_t instance, std::uint16_t type,
                 const Bytes& data = {}) {
  return MsoWithLength(version, instance, type, static_cast<std::uint32_t>(data.size()), data);
}

inline Bytes Filled(std::size_t n, std::uint8_t seed = 1) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 251);
  return b;
}

inline Bytes Record(std::uint16_t id, const Bytes& data) {
  Bytes b;
  support::PutRecord(b, id, data);
  return b;
}

// `data` cut into records of the given piece sizes (the last takes the rest),
// the first with id `first`, the others with `next`.
inline Bytes Pieces(std::uint16_t first, std::uint16_t next, const Bytes& data,
                    std::initializer_list<std::size_t> sizes) {
  Bytes out;
  std::size_t at = 0;
  std::uint16_t id = first;
  for (std::size_t size : sizes) {
    Append(out, Record(id, Bytes(data.begin() + at, data.begin() + at + size)));
    at += size;
    id = next;
  }
  Append(out, Record(id, Bytes(data.begin() + at, data.end())));
  return out;
}

// The bytes `write` writes through a record stream.
inline Bytes Written(const std::function<void(TXLSStream&)>& write) {
  MemoryRawStream mem;
  TXLSStream stream;
  stream.OpenOn(mem, TExcelVersion::xvExcel97);
  write(stream);
  return mem.Bytes();
}

// The data of every record in `bytes`, joined, and the (id, length) of each.
struct Walked {
  Bytes Data;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> Headers;
};

inline Walked Walk(const Bytes& bytes) {
  Walked w;
  std::size_t pos = 0;
  while (pos + 4 <= bytes.size()) {
    const auto id = static_cast<std::uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
    const auto len = static_cast<std::uint16_t>(bytes[pos + 2] | (bytes[pos + 3] << 8));
    w.Headers.emplace_back(id, len);
    w.Data.insert(w.Data.end(), bytes.begin() + pos + 4, bytes.begin() + pos + 4 + len);
    pos += 4 + len;
  }
  return w;
}

// The MSODRAWINGGROUP records the group writes, cut as the writer cuts them.
inline Bytes WrittenGroup(TEscherGroup& group) {
  return Written([&](TXLSStream& s) {
    s.BeginSplit(8224);
    group.SaveToStream(s);
    s.EndSplit();
  });
}

// Their data, joined.
inline Bytes GroupData(TEscherGroup& group) { return Walk(WrittenGroup(group)).Data; }

}  // namespace xls::test
