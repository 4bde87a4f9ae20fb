// What the records of defined names and external references share: the
// record read whole with its CONTINUE pieces, strings in record form (an
// option byte, then one byte per character, or UTF-16LE when it is 1), and
// an item the reader could not parse, kept as its pieces at its place so that
// the positions formulas point at stay.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "biff/ByteReader.h"

namespace xls {

class TXLSReader;
class TXLSStream;

// A record as read: its data, then the data of each CONTINUE after it.
struct TRecordPieces {
  std::vector<std::vector<std::uint8_t>> Pieces;

  bool Empty() const { return Pieces.empty(); }
  std::vector<std::uint8_t> Joined() const;
  // The record and its CONTINUE records, each piece as it was.
  void Write(TXLSStream& stream, std::uint16_t id) const;
};

// The reader's current record with the CONTINUE records behind it (consumed).
TRecordPieces ReadRecordPieces(TXLSReader& r);
// Notes in the component's read log that the current record (and its
// CONTINUE pieces) is kept as read; Offset is that of its header.
void LogKeptRecord(TXLSReader& r, std::uint32_t offset, const char* reason);
// The offset of the current record's header, while its data is all that has
// been read.
std::uint32_t CurrentRecordOffset(TXLSReader& r);
// The records of names in their place: the reader's record is taken and
// IR_NAMES placed in its storage.
void TakeNameRecord(TXLSReader& r);
// Reads the current record whole and takes it; Add gets it, and when Add
// raises (having added nothing), Keep gets it to hold as read and the read
// log notes it.
void AddOrKeepNameRecord(TXLSReader& r, const std::function<void(const TRecordPieces&)>& add,
                         const std::function<void(TRecordPieces)>& keep);

// Takes a string in record form of Count characters from R: the option byte
// and the characters, as stored. Only option bytes 0 and 1 are strings of
// these records; others raise, like a string running past the data.
std::vector<std::uint8_t> TakeStoredString(ByteReader& r, std::size_t count, const char* what);
// The characters of a stored string (option byte first): one-byte characters
// widened byte for byte, or UTF-16LE.
std::u16string StoredText(std::span<const std::uint8_t> stored);
// The number of characters of a stored string (0 for an empty one).
std::size_t StoredLength(std::span<const std::uint8_t> stored);
// Text in record form: one byte per character when every one fits, else
// UTF-16LE.
std::vector<std::uint8_t> StoredFromText(std::u16string_view text);

}  // namespace xls
