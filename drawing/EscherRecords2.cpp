/*
 * Writes OfficeArt record headers, draws text ids and keeps uninterpreted records in a flat list
 * in the order they were added. SaveToStream replays that list, and GetDataSize gives its byte
 * count beforehand for enclosing lengths.
 */
#include "drawing/EscherRecords2.h"

#include <chrono>
#include <random>

#include "biff/XLSStream2.h"
#include "workbook/Exception.h"

namespace xls {

void WriteMSOHeader(TXLSStream& stream, std::uint8_t version, std::uint16_t instance,
                    std::uint16_t recType, std::uint32_t length) {
  std::uint8_t b[TMsoHeader::kSize];
  TMsoHeader{version, instance, recType, length}.Put(b);
  stream.Write(b, sizeof b);
}

std::uint32_t RandomTextId() {
  // Seeded once, at the first call, and then shared by later calls.
  static std::mt19937 random{std::random_device{}()};
  const auto ticks =
      static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
  // The sum is unsigned and wraps past 32 bits, so ids need not rise with time.
  return std::uniform_int_distribution<std::uint32_t>(0, 65534)(random) + ticks;
}

void TMSORecords::AddRecord(const TMsoHeader& header, std::span<const std::uint8_t> data) {
  if (data.size() != header.Length) {
    throw Exception("[int] OfficeArt record data does not match its header");
  }
  records_.push_back({header, {data.begin(), data.end()}, false});
}

void TMSORecords::AddHeader(const TMsoHeader& header) {
  if (!header.IsContainer())
    throw Exception("[int] OfficeArt record data does not match its header");
  // Header.Length keeps the children's size although no data is stored here, so the length is not
  // checked against the data as in AddRecord.
  records_.push_back({header, {}, true});
}

void TMSORecords::CopyTo(TMSORecords& dest) const {
  dest.records_.insert(dest.records_.end(), records_.begin(), records_.end());
}

std::uint64_t TMSORecords::GetDataSize() const {
  std::uint64_t size = 0;
  // Counts the bytes held, not Header.Length: a container of length 100 kept as its header adds 8,
  // and its children add their own sizes.
  for (const Record& r : records_) size += TMsoHeader::kSize + r.Data.size();
  return size;
}

void TMSORecords::SaveToStream(TXLSStream& stream) const {
  for (const Record& r : records_) {
    // The length comes from the header, so a container kept as its header alone still announces
    // the children that must follow it.
    WriteMSOHeader(stream, r.Header.Version, r.Header.Instance, r.Header.RecType, r.Header.Length);
    if (!r.Data.empty()) stream.Write(r.Data.data(), static_cast<std::uint32_t>(r.Data.size()));
  }
}

}  // namespace xls
