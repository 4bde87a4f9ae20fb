// The one bounded source every Office drawing parser reads through, and the
// 8-byte OfficeArt record header.
//
// A source reads either bytes in memory or the record stream, where the data
// starts in the record whose header was just read and runs on into the
// records after it that continue it (CONTINUE, and for the drawing group
// further MSODRAWINGGROUP records), each piece taken with the length its own
// header gives. Reads never pass the data: a read that would raises, and so
// does a length that the source cannot still hold, before anything is
// allocated (Take). Parsers check every 32-bit length against the container
// it lies in as well; the source bounds what they allocate by the input.
//
// The source refers to the stream or the bytes, which must outlive it. Errors:
// xls::Exception ("Unexpected end of drawing data ...", "CONTINUE record is
// missing").
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace xls {

class TXLSStream;

// An OfficeArt record header: version (4 bits) and instance (12 bits) in the
// first word, the record type, the data length.
struct TMsoHeader {
  std::uint8_t Version = 0;
  std::uint16_t Instance = 0;
  std::uint16_t RecType = 0;
  std::uint32_t Length = 0;

  bool IsContainer() const { return Version == 0x0F; }
  static constexpr std::size_t kSize = 8;
  // The 8 bytes as written.
  void Put(std::uint8_t* out) const;
  static TMsoHeader Parse(const std::uint8_t* in);
};

class TEscherBytes {
 public:
  // Over bytes in memory.
  explicit TEscherBytes(std::span<const std::uint8_t> data);
  // Over the record stream, right after the header of the record whose data
  // starts here (`length` bytes of it in this piece); the data runs on into
  // the following records with one of `continuations` as id.
  TEscherBytes(TXLSStream& stream, std::uint16_t length,
               std::initializer_list<std::uint16_t> continuations);
  TEscherBytes(const TEscherBytes&) = delete;
  TEscherBytes& operator=(const TEscherBytes&) = delete;

  void Read(void* out, std::size_t count);
  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  TMsoHeader Header();
  // `length` bytes in a new block; a length the source cannot hold raises
  // before the block is allocated.
  std::vector<std::uint8_t> Take(std::uint64_t length);
  void Skip(std::uint64_t length);

  // Data bytes read so far.
  std::uint64_t Consumed() const { return consumed_; }
  // The most data bytes the source may still give (for the stream, its bytes
  // left, headers of later pieces included).
  std::uint64_t Left() const;
  // Stream: passes the rest of the current piece, so that the stream stands
  // at the next record. Memory: nothing.
  void FinishPiece();
  // Stream: the current piece is used up, so the stream stands at the next
  // record's header. Memory: always.
  bool PieceDone() const { return stream_ == nullptr || pieceLeft_ == 0; }

 private:
  [[noreturn]] void Fail(std::uint64_t wanted) const;
  void NextPiece();

  std::span<const std::uint8_t> memory_;
  std::size_t memPos_ = 0;
  TXLSStream* stream_ = nullptr;
  std::uint32_t pieceLeft_ = 0;
  std::vector<std::uint16_t> continuations_;
  std::uint64_t consumed_ = 0;
};

}  // namespace xls
