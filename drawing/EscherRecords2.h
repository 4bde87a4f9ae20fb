// Writing OfficeArt records, the text ids of text-bearing shapes, and
// TMSORecords: OfficeArt records the engine does not interpret, kept byte for
// byte and written back as read.
//
// Every OfficeArt byte is written with the record stream's data write, so
// that split mode (the drawing group) counts it.
//
// TMSORecords owns its records. A record is kept whole: an atom with its data,
// and a container met where the engine reads no children with all its bytes
// (opaque). Only a container whose children follow as records of their own is
// kept as its header alone (AddHeader). Errors: xls::Exception
// ("[int] OfficeArt record data does not match its header").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "drawing/EscherBytes2.h"

namespace xls {

class TXLSStream;

void WriteMSOHeader(TXLSStream& stream, std::uint8_t version, std::uint16_t instance,
                    std::uint16_t recType, std::uint32_t length);

// A pseudo-random number from 0 to 65534 plus the millisecond tick count: the
// text id (property 0x0080) of a new or copied text-bearing shape.
std::uint32_t RandomTextId();

class TMSORecords {
 public:
  TMSORecords() = default;
  TMSORecords(const TMSORecords&) = delete;
  TMSORecords& operator=(const TMSORecords&) = delete;

  // A record with all its data (`data` holds header.Length bytes), an atom or
  // an opaque container.
  void AddRecord(const TMsoHeader& header, std::span<const std::uint8_t> data);
  // A container's header alone: its children are records of their own.
  void AddHeader(const TMsoHeader& header);
  void CopyTo(TMSORecords& dest) const;

  std::size_t Count() const { return records_.size(); }
  const TMsoHeader& GetHeader(std::size_t index) const { return records_.at(index).Header; }
  std::uint8_t GetVersion(std::size_t index) const { return GetHeader(index).Version; }
  std::uint16_t GetInstance(std::size_t index) const { return GetHeader(index).Instance; }
  std::uint16_t GetRecType(std::size_t index) const { return GetHeader(index).RecType; }
  std::uint32_t GetLength(std::size_t index) const { return GetHeader(index).Length; }
  // The bytes that follow the header (none for a header alone).
  std::span<const std::uint8_t> GetData(std::size_t index) const { return records_.at(index).Data; }
  bool IsHeaderOnly(std::size_t index) const { return records_.at(index).HeaderOnly; }

  // The bytes SaveToStream writes: 8 per header, and the data.
  std::uint64_t GetDataSize() const;
  void SaveToStream(TXLSStream& stream) const;
  void Clear() { records_.clear(); }

 private:
  struct Record {
    TMsoHeader Header;
    std::vector<std::uint8_t> Data;
    bool HeaderOnly = false;
  };
  std::vector<Record> records_;
};

}  // namespace xls
