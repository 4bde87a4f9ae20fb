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

#include "biff/LittleEndian.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"

namespace xls {

class TRecordData {
 public:
  static constexpr std::size_t kCapacity = 8224;

  void Clear() { size_ = 0; }
  void U8(std::uint8_t v) {
    Need(1);
    bytes_[kHead + size_++] = v;
  }
  void U16(std::uint16_t v) {
    Need(2);
    PutLe16(bytes_.data() + kHead + size_, v);
    size_ += 2;
  }
  void U32(std::uint32_t v) {
    Need(4);
    PutLe32(bytes_.data() + kHead + size_, v);
    size_ += 4;
  }
  void F64(double v) {
    Need(8);
    PutLeF64(bytes_.data() + kHead + size_, v);
    size_ += 8;
  }
  void Bytes(const void* data, std::size_t count) {
    Need(count);
    if (count > 0) std::memcpy(bytes_.data() + kHead + size_, data, count);
    size_ += count;
  }
  void Bytes(std::string_view s) { Bytes(s.data(), s.size()); }
  // UTF-16 units, little-endian.
  void Wide(std::u16string_view s) {
    Need(2 * s.size());
    std::uint8_t* p = bytes_.data() + kHead + size_;
    for (char16_t c : s) {
      PutLe16(p, c);
      p += 2;
    }
    size_ += 2 * s.size();
  }
  // Fills with `fill` up to `size` bytes; a longer record stays as it is.
  void Pad(std::size_t size, std::uint8_t fill) {
    if (size_ >= size) return;
    Need(size - size_);
    std::memset(bytes_.data() + kHead + size_, fill, size - size_);
    size_ = size;
  }
  std::size_t Size() const { return size_; }
  const std::uint8_t* Data() const { return bytes_.data() + kHead; }
  // Header and data go out in one write.
  void WriteTo(TXLSStream& stream, std::uint16_t id) {
    PutLe16(bytes_.data(), id);
    PutLe16(bytes_.data() + 2, static_cast<std::uint16_t>(size_));
    stream.WriteWholeRecord(bytes_.data(), kHead + size_);
  }

 private:
  static constexpr std::size_t kHead = 4;

  void Need(std::size_t count) const {
    if (count > kCapacity - size_) throw Exception("[int] Record data too long");
  }

  // The record header, then the data; only the first kHead + size_ bytes are set.
  std::array<std::uint8_t, kHead + kCapacity> bytes_;
  std::size_t size_ = 0;
};

}  // namespace xls
