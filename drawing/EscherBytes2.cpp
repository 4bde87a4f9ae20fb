/*
 * Reads drawing data from memory or from a chain of stream records as one run of bytes. The
 * numeric and header readers all go through Read, which crosses from one record to the next by way
 * of NextPiece. pieceLeft_ holds what the current record still has to give, and consumed_ counts
 * data bytes without the record headers between them.
 */
#include "drawing/EscherBytes2.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "biff/LittleEndian.h"
#include "biff/XLSStream2.h"
#include "workbook/Exception.h"

namespace xls {

void TMsoHeader::Put(std::uint8_t* out) const {
  // Version 0xF with instance 0x123 makes 0x123F, stored as the bytes 3F 12.
  PutLe16(out, static_cast<std::uint16_t>((Version & 0x0F) | (Instance << 4)));
  PutLe16(out + 2, RecType);
  PutLe32(out + 4, Length);
}

TMsoHeader TMsoHeader::Parse(const std::uint8_t* in) {
  const std::uint16_t word = Le16(in);
  return {static_cast<std::uint8_t>(word & 0x0F), static_cast<std::uint16_t>(word >> 4),
          Le16(in + 2), Le32(in + 4)};
}

TEscherBytes::TEscherBytes(std::span<const std::uint8_t> data) : memory_(data) {}

TEscherBytes::TEscherBytes(TXLSStream& stream, std::uint16_t length,
                           std::initializer_list<std::uint16_t> continuations)
    : stream_(&stream), pieceLeft_(length), continuations_(continuations) {}

void TEscherBytes::Fail(std::uint64_t wanted) const {
  throw Exception("Unexpected end of drawing data: " + std::to_string(wanted) +
                  " bytes wanted after " + std::to_string(consumed_));
}

// Called with the current piece used up, so that the stream stands at a record header.
void TEscherBytes::NextPiece() {
  TRecordHeader next;
  if (stream_->ReadHeader(next) < 4) Fail(1);
  if (std::find(continuations_.begin(), continuations_.end(), next.Id) == continuations_.end()) {
    throw Exception("CONTINUE record is missing");
  }
  pieceLeft_ = next.Length;
}

void TEscherBytes::Read(void* out, std::size_t count) {
  auto* p = static_cast<std::uint8_t*>(out);
  if (stream_ == nullptr) {
    // memPos_ never exceeds the size, so the subtraction can not wrap, whereas memPos_ + count
    // could.
    if (count > memory_.size() - memPos_) Fail(count);
    if (count > 0) std::memcpy(p, memory_.data() + memPos_, count);
    memPos_ += count;
    consumed_ += count;
    return;
  }
  // An empty piece uses up its 4-byte header, so the loop ends with the stream.
  std::size_t done = 0;
  while (done < count) {
    // The next header is read only when more bytes are wanted: 10 bytes with 4 left take 4, open
    // the next piece and take 6. A read that ends exactly with its piece leaves the following
    // record untouched.
    if (pieceLeft_ == 0) {
      NextPiece();
      continue;
    }
    const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(count - done, pieceLeft_));
    const std::uint32_t got = stream_->Read(p + done, want);
    pieceLeft_ -= got;
    done += got;
    consumed_ += got;
    if (got < want) Fail(count - done);
  }
}

std::uint8_t TEscherBytes::U8() {
  std::uint8_t b;
  Read(&b, 1);
  return b;
}

std::uint16_t TEscherBytes::U16() {
  std::uint8_t b[2];
  Read(b, 2);
  return Le16(b);
}

std::uint32_t TEscherBytes::U32() {
  std::uint8_t b[4];
  Read(b, 4);
  return Le32(b);
}

TMsoHeader TEscherBytes::Header() {
  std::uint8_t b[TMsoHeader::kSize];
  Read(b, sizeof b);
  return TMsoHeader::Parse(b);
}

std::uint64_t TEscherBytes::Left() const {
  if (stream_ == nullptr) return memory_.size() - memPos_;
  return stream_->BytesLeft();
}

std::vector<std::uint8_t> TEscherBytes::Take(std::uint64_t length) {
  // For a stream this is an upper bound that includes later headers, so Read can still fail after
  // the allocation.
  if (length > Left()) Fail(length);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(length));
  Read(out.data(), out.size());
  return out;
}

void TEscherBytes::Skip(std::uint64_t length) {
  if (length > Left()) Fail(length);
  if (stream_ == nullptr) {
    memPos_ += static_cast<std::size_t>(length);
    consumed_ += length;
    return;
  }
  // Goes through Read so that piece borders are handled: 1300 bytes pass as 512, 512 and 276.
  std::uint8_t scratch[512];
  while (length > 0) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length, sizeof scratch));
    Read(scratch, n);
    length -= n;
  }
}

void TEscherBytes::FinishPiece() {
  if (stream_ == nullptr || pieceLeft_ == 0) return;
  std::uint8_t scratch[512];
  while (pieceLeft_ > 0) {
    const std::uint32_t n = std::min<std::uint32_t>(pieceLeft_, sizeof scratch);
    // Reads the stream directly, because Read could run on into the next record; these bytes are
    // not added to consumed_.
    const std::uint32_t got = stream_->Read(scratch, n);
    pieceLeft_ -= got;
    if (got < n) Fail(pieceLeft_);
  }
}

}  // namespace xls
