// Record data built in place before one write of its header and data: a
// fixed buffer of the largest record data (8224 bytes), so building a record
// never touches the heap. Meant as a local of the function that writes the
// record.
//
// Errors: xls::Exception "[int] Record data too long" when a record would
// outgrow the buffer (no writer builds one that large).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "biff/XLSStream2.h"
#include "workbook/Exception.h"

namespace xls {

class TRecordData {
 public:
  static constexpr std::size_t kCapacity = 8224;

  void Clear() { size_ = 0; }
  void U8(std::uint8_t v) {
    Need(1);
    bytes_[size_++] = v;
  }
  void U16(std::uint16_t v) {
    Need(2);
    bytes_[size_] = static_cast<std::uint8_t>(v);
    bytes_[size_ + 1] = static_cast<std::uint8_t>(v >> 8);
    size_ += 2;
  }
  void U32(std::uint32_t v) {
    Need(4);
    for (std::size_t i = 0; i < 4; ++i) bytes_[size_ + i] = static_cast<std::uint8_t>(v >> (8 * i));
    size_ += 4;
  }
  void F64(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    U32(static_cast<std::uint32_t>(bits));
    U32(static_cast<std::uint32_t>(bits >> 32));
  }
  void Bytes(const void* data, std::size_t count) {
    Need(count);
    if (count > 0) std::memcpy(bytes_.data() + size_, data, count);
    size_ += count;
  }
  void Bytes(std::string_view s) { Bytes(s.data(), s.size()); }
  // UTF-16 units, little-endian.
  void Wide(std::u16string_view s) {
    Need(2 * s.size());
    for (char16_t c : s) {
      bytes_[size_] = static_cast<std::uint8_t>(c);
      bytes_[size_ + 1] = static_cast<std::uint8_t>(c >> 8);
      size_ += 2;
    }
  }
  // Fills with `fill` up to `size` bytes; a longer record stays as it is.
  void Pad(std::size_t size, std::uint8_t fill) {
    if (size_ >= size) return;
    Need(size - size_);
    std::memset(bytes_.data() + size_, fill, size - size_);
    size_ = size;
  }
  std::size_t Size() const { return size_; }
  const std::uint8_t* Data() const { return bytes_.data(); }
  void WriteTo(TXLSStream& stream, std::uint16_t id) const {
    stream.WriteRecord(id, bytes_.data(), static_cast<std::uint16_t>(size_));
  }

 private:
  void Need(std::size_t count) const {
    if (count > kCapacity - size_) throw Exception("[int] Record data too long");
  }

  std::array<std::uint8_t, kCapacity> bytes_;  // only the first size_ bytes are set
  std::size_t size_ = 0;
};

}  // namespace xls
