// A bounds-checked little-endian view over bytes read from a file. Every read
// that would pass the end throws; nothing is ever read past the span.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "biff/LittleEndian.h"
#include "workbook/Exception.h"

namespace xls {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint8_t U8() { return Need(1)[0]; }
  std::uint16_t U16() { return Le16(Need(2)); }
  std::uint32_t U32() { return Le32(Need(4)); }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::uint64_t U64() {
    const std::uint64_t low = U32();
    return low | (static_cast<std::uint64_t>(U32()) << 32);
  }
  double F64() { return std::bit_cast<double>(U64()); }

  std::span<const std::uint8_t> Bytes(std::size_t n) { return {Need(n), n}; }
  void Skip(std::size_t n) { Need(n); }

  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return data_.size() - pos_; }
  // What is left, not read.
  std::span<const std::uint8_t> Rest() const { return data_.subspan(pos_); }
  bool AtEnd() const { return pos_ == data_.size(); }
  void Seek(std::size_t pos) {
    if (pos > data_.size()) Fail(pos - pos_);
    pos_ = pos;
  }

 private:
  const std::uint8_t* Need(std::size_t n) {
    if (n > data_.size() - pos_) Fail(n);
    const std::uint8_t* p = data_.data() + pos_;
    pos_ += n;
    return p;
  }
  [[noreturn]] void Fail(std::size_t n) const {
    throw Exception("Unexpected end of data: " + std::to_string(n) + " bytes wanted at offset " +
                    std::to_string(pos_) + " of " + std::to_string(data_.size()));
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
};

// The fields of a record read in order, as ByteReader reads them, from bytes
// whose length the caller has checked: nothing is checked here. For the
// reader's fast path over whole records in the stream's window, which shares
// its field decoders with the handlers.
class FieldCursor {
 public:
  explicit FieldCursor(const std::uint8_t* p) : p_(p) {}
  std::uint8_t U8() { return *p_++; }
  std::uint16_t U16() {
    const std::uint16_t v = Le16(p_);
    p_ += 2;
    return v;
  }
  std::uint32_t U32() {
    const std::uint32_t v = Le32(p_);
    p_ += 4;
    return v;
  }
  double F64() {
    const double v = LeF64(p_);
    p_ += 8;
    return v;
  }
  // The next n bytes, passed over.
  const std::uint8_t* Take(std::size_t n) {
    const std::uint8_t* at = p_;
    p_ += n;
    return at;
  }

 private:
  const std::uint8_t* p_;
};

}  // namespace xls
