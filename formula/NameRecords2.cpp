/*
 * Moves NAME records between the reader, the list of names and the stream, and converts the stored
 * form of their strings. AddOrKeepNameRecord joins a record with its CONTINUE records, claims it
 * from the kept records and tries to parse it; a failure is logged and the pieces are kept
 * instead. A stored string is an option byte, 0 for 8-bit and 1 for 16-bit characters, followed by
 * the characters.
 */
#include "formula/NameRecords2.h"

#include "biff/LittleEndian.h"
#include "biff/RecordIds.h"
#include "biff/RecordStorage2.h"
#include "biff/XLSReader2.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace xls {

std::vector<std::uint8_t> TRecordPieces::Joined() const {
  std::vector<std::uint8_t> out;
  for (const auto& p : Pieces) out.insert(out.end(), p.begin(), p.end());
  return out;
}

void TRecordPieces::Write(TXLSStream& stream, std::uint16_t id) const {
  for (std::size_t i = 0; i < Pieces.size(); ++i) {
    const auto& p = Pieces[i];
    // Pieces keep the boundaries they were read with, and only the first carries the record's own
    // id.
    stream.WriteRecord(i == 0 ? id : Id(RecordId::Continue), p.data(),
                       static_cast<std::uint16_t>(p.size()));
  }
}

TRecordPieces ReadRecordPieces(TXLSReader& r) {
  TRecordPieces out;
  out.Pieces.emplace_back(r.Data().begin(), r.Data().end());
  while (r.NextRecordId() == Id(RecordId::Continue)) out.Pieces.push_back(r.ReadNextRecord().Data);
  return out;
}

std::uint32_t CurrentRecordOffset(TXLSReader& r) {
  // The stream stands behind the body, so its length and the 4-byte header are taken off: at 1024
  // with a 20-byte body the record began at 1000.
  return r.Stream().Position() - 4u - r.Header().Length;
}

void LogKeptRecord(TXLSReader& r, std::uint32_t offset, const char* reason) {
  r.Workbook().ReadLog().Add({r.RecordNumber(), r.Header().Id, offset, reason});
}

void TakeNameRecord(TXLSReader& r) {
  r.SetKeep(false);
  r.Storage().PlaceInternal(IR_NAMES);
}

void AddOrKeepNameRecord(TXLSReader& r, const std::function<void(const TRecordPieces&)>& add,
                         const std::function<void(TRecordPieces)>& keep) {
  // Taken before the CONTINUE records are read, which moves the stream on.
  const std::uint32_t offset = CurrentRecordOffset(r);
  TRecordPieces record = ReadRecordPieces(r);
  TakeNameRecord(r);
  try {
    // The record is passed by const reference, so it is still whole for keep if parsing raises.
    add(record);
  } catch (const Exception& e) {
    LogKeptRecord(r, offset, e.what());
    keep(std::move(record));
  }
}

std::vector<std::uint8_t> TakeStoredString(ByteReader& r, std::size_t count, const char* what) {
  if (r.Remaining() < 1) throw Exception(std::string(what) + " runs past its record");
  const std::uint8_t option = r.U8();
  if (option > 1) throw Exception(std::string(what) + " has an unknown option byte");
  // The count is in characters, so 5 characters take 10 bytes with option 1.
  const std::size_t bytes = option == 1 ? 2 * count : count;
  if (bytes > r.Remaining()) throw Exception(std::string(what) + " runs past its record");
  std::vector<std::uint8_t> out;
  out.reserve(bytes + 1);
  out.push_back(option);
  const auto chars = r.Bytes(bytes);
  out.insert(out.end(), chars.begin(), chars.end());
  return out;
}

std::u16string StoredText(std::span<const std::uint8_t> stored) {
  std::u16string out;
  if (stored.empty()) return out;
  const auto chars = stored.subspan(1);
  if (stored[0] == 0) {
    out.reserve(chars.size());
    for (std::uint8_t c : chars) out.push_back(static_cast<char16_t>(c));
  } else {
    out.reserve(chars.size() / 2);
    // An odd byte at the end is ignored.
    for (std::size_t i = 0; i + 1 < chars.size(); i += 2)
      out.push_back(static_cast<char16_t>(Le16(chars.data() + i)));
  }
  return out;
}

std::size_t StoredLength(std::span<const std::uint8_t> stored) {
  if (stored.empty()) return 0;
  return stored[0] == 0 ? stored.size() - 1 : (stored.size() - 1) / 2;
}

std::vector<std::uint8_t> StoredFromText(std::u16string_view text) {
  bool narrow = true;
  // One character of 0x100 or above makes the whole text 16-bit.
  for (char16_t c : text) narrow = narrow && c < 0x100;
  std::vector<std::uint8_t> out;
  out.reserve(1 + text.size() * (narrow ? 1 : 2));
  out.push_back(narrow ? 0 : 1);
  for (char16_t c : text) {
    if (narrow) {
      out.push_back(static_cast<std::uint8_t>(c));
    } else {
      AppendLe16(out, c);
    }
  }
  return out;
}

}  // namespace xls
