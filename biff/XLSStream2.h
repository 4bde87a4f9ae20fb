// The record stream: BIFF records over the book stream of a compound document
// ("Workbook" for BIFF8, "Book" for BIFF5), over a plain BIFF2-4 file, or over
// bytes in memory.
//
// A record is a 16-bit id, a 16-bit data length (both little-endian) and that
// many data bytes; a longer logical record goes on in CONTINUE (0x003C)
// records. TXLSStream reads and writes single records, joins a record's
// CONTINUE pieces in continue mode and cuts one into pieces in split mode
// (patching the piece lengths by seeking back). TContinuedRecord and
// TContinueWriter handle whole logical records whose strings may be split
// across pieces, with the option byte repeated at the start of a piece.
//
// Ownership: TXLSStream owns what it opens (document, book stream, file). The
// source and target streams and the extra objects are the caller's and must
// outlive the open stream. A stream serves one read or one write.
//
// Errors: xls::Exception with the engine's texts ("File is not a Excel
// Workbook", "CONTINUE record is missing", "Filename is missing", and texts
// naming the record and offset for damaged data); the compound-document
// layer's OleError for failing container calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "biff/LittleEndian.h"
#include "workbook/BIFFRecs2.h"

namespace xls {

class CompoundDocument;
class TExtraObjects;
class TInputFile;
class TWriteBuffer;

// A seekable byte stream under the record stream. Seek origins: 0 from the
// start, 1 from the current position, 2 from the end.
class RawStream {
 public:
  virtual ~RawStream() = default;
  // Returns the bytes read: fewer than asked at the end, 0 past it.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes all bytes or throws; writing past the end grows the stream.
  virtual void Write(const void* buffer, std::size_t count) = 0;
  // Returns the new position; a position before the start throws.
  virtual std::uint64_t Seek(std::int64_t offset, int origin) = 0;
  virtual std::uint64_t Size() const = 0;
  // The bytes from the position on, at least `want` of them (fewer only at
  // the end); the position does not move. Valid until the next call on the
  // stream. A stream that cannot show its bytes returns an empty view and is
  // read with Read alone.
  virtual std::span<const std::uint8_t> View(std::size_t /*want*/) { return {}; }
};

// Bytes held in memory; the stream owns them.
class MemoryRawStream : public RawStream {
 public:
  MemoryRawStream() = default;
  explicit MemoryRawStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  void Write(const void* buffer, std::size_t count) override;
  std::uint64_t Seek(std::int64_t offset, int origin) override;
  std::uint64_t Size() const override { return bytes_.size(); }
  std::span<const std::uint8_t> View(std::size_t want) override;
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  std::vector<std::uint8_t> TakeBytes() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t pos_ = 0;
};

// Deciphers record data of an encrypted workbook. Installed at FILEPASS and
// kept for the rest of the read; data bytes are deciphered at their own
// book-stream positions, while record headers and BOF data pass in clear but
// still use up their keystream.
class TRecordDecryptor {
 public:
  virtual ~TRecordDecryptor() = default;
  // Deciphers `data`, read from book-stream position `position`.
  virtual void Decrypt(std::uint32_t position, std::span<std::uint8_t> data) = 0;
  // Moves the keystream over `count` bytes at `position` stored in clear.
  virtual void SkipKeystream(std::uint32_t position, std::uint32_t count) = 0;
};

struct TRecordHeader {
  std::uint16_t Id = 0;
  std::uint16_t Length = 0;
};

class TXLSStream {
 public:
  TXLSStream();
  ~TXLSStream();
  TXLSStream(const TXLSStream&) = delete;
  TXLSStream& operator=(const TXLSStream&) = delete;

  // Before opening for reading: the workbook comes from these bytes (a
  // compound document) instead of the named file. Not copied until OpenRead;
  // must stay alive until then.
  void SetSourceBytes(std::span<const std::uint8_t> bytes);
  // The same with bytes the open document shares instead of copying.
  void SetSourceBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
  // Before opening for writing: the workbook goes to this stream, at its
  // current position, at Close, instead of the named file. Not owned.
  void SetTargetStream(RawStream* target) { target_ = target; }
  // Before opening: with PreserveMacros, a read keeps the document's
  // sub-storages and the streams before the book stream here; a write creates
  // the kept streams first. Not owned.
  void SetExtraObjects(TExtraObjects* extra) { extra_ = extra; }
  void SetPreserveMacros(bool on) { preserveMacros_ = on; }
  bool PreserveMacros() const { return preserveMacros_; }

  // Opens the source bytes or the named file and tells its version. A compound
  // document without a book stream raises "File is not a Excel Workbook"; a
  // plain file whose first record is no BIFF2-4 BOF gives xvNone.
  TExcelVersion OpenRead(const std::filesystem::path& filename);
  // Creates the output: a compound document with "Workbook" (xvExcel97) or
  // "Book" (xvExcel50), or a plain file below xvExcel50. A document with no
  // target stream and an empty file name raises "Filename is missing".
  void OpenWrite(const std::filesystem::path& filename, TExcelVersion version);
  // Reads or writes records directly on `bytes` (the records of one book
  // stream, at its current position), as the given version. Not owned; Close
  // leaves the bytes to the caller.
  void OpenOn(RawStream& bytes, TExcelVersion version);
  // Ends reading or writing. What was written is delivered here: the document
  // (or plain file) is serialised into the target stream, or into a temporary
  // file beside the named one that is then renamed over it, so a failed write
  // never leaves a half-written file. Abandon() ends a write that failed
  // without delivering anything; destroying an open stream abandons it too.
  // Both are no-ops on a closed stream.
  void Close();
  void Abandon();
  // While writing a compound document: copies the kept sub-storages of the
  // extra objects into it.
  void WriteExtraStorages();
  bool IsOpen() const { return bytes_ != nullptr; }

  TExcelVersion Version() const { return version_; }
  // The largest record data of the open version: 8224 for BIFF8, 2080 before.
  std::size_t MaxRecordData() const;
  // Byte size of the book stream as the document reports it; 0 for a plain file.
  std::uint32_t BookStreamSize() const { return bookSize_; }

  // Reads the next 4 bytes as a header, never deciphered. Returns the bytes
  // read: below 4 means the end of the stream.
  std::uint32_t ReadHeader(TRecordHeader& header);
  // Reads record data (joined across CONTINUE in continue mode, deciphered
  // once a decryptor is installed). Returns the data bytes read.
  std::uint32_t Read(void* buffer, std::uint32_t count);
  // Reads data that is never enciphered (BOF data).
  std::uint32_t ReadUnencrypted(void* buffer, std::uint32_t count);
  // Reads BOF data, which an encrypted book stream holds in clear; but a
  // writer that enciphers it anyway (LibreOffice does so for the BOF of an
  // embedded chart) is read too: data that is no BIFF8 BOF in clear and is
  // one deciphered is taken deciphered.
  std::uint32_t ReadBofData(void* buffer, std::uint32_t count);
  // Reads exactly `count` bytes of the current record's data or raises an
  // error naming the record: its data runs past the end of the stream.
  void ReadData(const TRecordHeader& header, void* buffer, std::uint32_t count);
  // The id of the next record, 0 at the end; the position is left unchanged.
  std::uint16_t PeekRecId();
  // Bytes of the stream after the position (0 when it is not open).
  std::uint64_t BytesLeft();
  // Whole records without copies through the stream: the next record's
  // header and data as they lie in the stream, when the stream can show them
  // (a book stream read through views, nothing deciphered, continue mode
  // off), the record is whole in the current view and its data is at most
  // maxData bytes; nullptr otherwise. Nothing is consumed: TakeRecord then
  // moves over it as ReadHeader and a Read of all its data would.
  const std::uint8_t* PeekRecord(std::uint32_t maxData) const {
    if (!windowed_ || decryptor_ != nullptr || continueMode_ || readPos_ < viewStart_ ||
        readPos_ > viewEnd_ || viewEnd_ - readPos_ < 4)
      return nullptr;
    const std::uint8_t* p = view_ + (readPos_ - viewStart_);
    const std::uint32_t length = Le16(p + 2);
    if (length > maxData || viewEnd_ - readPos_ < 4 + length) return nullptr;
    return p;
  }
  void TakeRecord() {
    const std::uint8_t* p = view_ + (readPos_ - viewStart_);
    const std::uint16_t length = Le16(p + 2);
    TakeFromWindow(4u + length, Le16(p), length);
  }
  // The unread bytes of the current read window, under the same conditions
  // as PeekRecord; empty otherwise. Valid until the next call that reads,
  // seeks or closes. Whole records at its start may be decoded where they lie
  // and passed with TakeFromWindow, as TakeRecord would pass them.
  std::span<const std::uint8_t> RecordWindow() const {
    if (!windowed_ || decryptor_ != nullptr || continueMode_ || readPos_ < viewStart_ ||
        readPos_ >= viewEnd_)
      return {};
    return {view_ + (readPos_ - viewStart_), static_cast<std::size_t>(viewEnd_ - readPos_)};
  }
  // Passes `bytes` of whole records at the window's start, the last of them
  // with this id and length.
  void TakeFromWindow(std::size_t bytes, std::uint16_t lastId, std::uint16_t lastLength) {
    pieceId_ = lastId;
    pieceLength_ = lastLength;
    pieceLeft_ = 0;
    readPos_ += bytes;
  }
  // Continue mode: Read goes on into the following CONTINUE, MSODRAWINGGROUP
  // or GELFRAME records, taking each piece's length from its header. Begin
  // right after the header of the record to be joined.
  void BeginContinueRead();
  void EndContinueRead();
  // Reads an option byte and `count` characters (UTF-16 when the option byte
  // is 1, else one byte per character code 0-255). Returns the bytes used.
  std::uint32_t ReadStrBody(std::uint32_t count, std::u16string& text);

  void WriteHeader(std::uint16_t id, std::uint16_t length);
  // A whole record of at most MaxRecordData() bytes: the header, then the
  // data through Write.
  void WriteRecord(std::uint16_t id, const void* data, std::uint16_t length);
  // A whole record as bytes: its 4-byte header (whose length must match),
  // then its data.
  void WriteWholeRecord(const std::uint8_t* record, std::size_t size);
  // Writes record data. In split mode the data is cut into pieces and 0 is
  // returned; otherwise the count.
  std::uint32_t Write(const void* buffer, std::uint32_t count);
  // Typed data writes, little-endian. They go through Write, so split mode
  // counts them.
  void WriteByte(std::uint8_t value);
  void WriteWord(std::uint16_t value);
  void WriteDWord(std::uint32_t value);
  void WriteQWord(std::uint64_t value);
  // `body` is a flag-prefixed byte string: option byte (1 UTF-16, 0 8-bit),
  // then the characters. Writes the character count as 8 or 16 bits, then the
  // body; an empty body writes only the count 0.
  void WriteStr8(std::string_view body);
  void WriteStr16(std::string_view body);
  // 16-bit count, option byte 1, UTF-16 characters; an empty text writes only
  // the count.
  void WriteWideStr16(std::u16string_view text);
  // A whole record, continued in CONTINUE records past the version's largest
  // record data.
  void WriteSplitRecord(std::uint16_t id, const void* data, std::uint32_t size);
  // Split mode. Call BeginSplit right before the record's WriteHeader; the
  // header's length is replaced by the piece lengths.
  void BeginSplit(std::int32_t limit);
  void EndSplit();
  bool Splitting() const { return splitLimit_ > 0; }

  // Origin 0 from the start, 1 from the current position, 2 from the end.
  std::uint32_t Seek(std::int32_t offset, int origin);
  std::uint32_t Position() {
    if (windowed_ && readPos_ <= 0xFFFFFFFFu) return static_cast<std::uint32_t>(readPos_);
    return Seek(0, 1);
  }

  // Installs the decryptor at FILEPASS; from the current position on, record
  // data is deciphered. The data of the records an encrypted book stream
  // holds in clear (RecordDataStaysClear, ClearDataBytes) is passed over.
  void SetDecryptor(std::unique_ptr<TRecordDecryptor> decryptor);
  bool Decrypting() const { return decryptor_ != nullptr; }

  // Tests `password` against a FILEPASS body (RC4: 54 bytes, shorter raises)
  // and, when it is right, deciphers with it from the current position on.
  bool SetReadPassword(std::span<const std::uint8_t> filePass, const std::u16string& password);
  // Tests `password` against a FILEPASS body; changes nothing.
  static bool CheckPassword(std::span<const std::uint8_t> filePass, const std::u16string& password);
  // After the last record is written, before Close: enciphers every record
  // after FILEPASS, which must be the second record ("Record FILEPASS
  // missing"), with `password` and the salt FILEPASS holds.
  void PrepareWriteKey(const std::u16string& password);

 private:
  TExcelVersion OpenCompound(const std::filesystem::path& filename);
  TExcelVersion OpenPlain(const TInputFile& file, std::span<const std::uint8_t> head);
  void WriteRaw(const void* buffer, std::size_t count);
  void WriteSplit(const std::uint8_t* data, std::uint32_t count);
  [[gnu::noinline]] void WriteWholeRecordSplit(const std::uint8_t* record, std::size_t size);
  std::uint32_t ReadPlain(std::uint8_t* buffer, std::uint32_t count, bool decrypt);
  std::uint32_t RawRead(std::uint8_t* buffer, std::uint32_t count);
  std::uint32_t RawReadSlow(std::uint8_t* buffer, std::uint32_t count);
  void Release();

  std::span<const std::uint8_t> source_;
  std::shared_ptr<const std::vector<std::uint8_t>> sharedSource_;
  bool hasSource_ = false;
  RawStream* target_ = nullptr;
  TExtraObjects* extra_ = nullptr;
  bool preserveMacros_ = false;

  std::unique_ptr<CompoundDocument> doc_;
  std::unique_ptr<RawStream> ownedBytes_;
  RawStream* bytes_ = nullptr;
  // The owned buffer while writing, called without the virtual hop.
  TWriteBuffer* out_ = nullptr;
  bool writing_ = false;
  bool documentInMemory_ = false;
  std::filesystem::path writePath_;
  TExcelVersion version_ = TExcelVersion::xvNone;
  std::uint32_t bookSize_ = 0;

  // Split state.
  std::int32_t splitLimit_ = 0;
  std::int32_t pieceCount_ = 0;
  std::int64_t headerPos_ = -1;

  // Data bytes left in the record piece whose header was read last.
  std::uint32_t pieceLeft_ = 0;
  std::uint32_t pieceLength_ = 0;
  std::uint16_t pieceId_ = 0;
  bool continueMode_ = false;

  std::unique_ptr<TRecordDecryptor> decryptor_;

  // Reading a book stream through views of its bytes: the position is kept
  // here (the raw stream's is set before each call on it), and reads inside
  // the current view cost a copy, not a call.
  bool windowed_ = false;
  std::uint64_t readPos_ = 0;
  const std::uint8_t* view_ = nullptr;
  std::uint64_t viewStart_ = 0;
  std::uint64_t viewEnd_ = 0;
};

// One logical record read whole: its data and the data of the CONTINUE
// records that follow it, with the piece boundaries kept, so that strings
// split across pieces can be read back.
class TContinuedRecord {
 public:
  // Reads the data of `first` (whose header was just read) and of every
  // CONTINUE record after it; the joined size is bounded by the stream.
  static TContinuedRecord Read(TXLSStream& stream, const TRecordHeader& first);
  // From bytes already split: pieces are the data of each record.
  static TContinuedRecord FromPieces(std::uint16_t id,
                                     const std::vector<std::vector<std::uint8_t>>& pieces);

  std::uint16_t Id() const { return id_; }
  const std::vector<std::uint8_t>& Data() const { return data_; }
  // Offsets into Data() where each piece after the first starts.
  const std::vector<std::size_t>& Boundaries() const { return boundaries_; }

 private:
  std::uint16_t id_ = 0;
  std::vector<std::uint8_t> data_;
  std::vector<std::size_t> boundaries_;
};

// A bounds-checked cursor over a TContinuedRecord. Plain reads run across
// piece boundaries (runs, phonetic blocks may be split anywhere); Chars reads
// characters that may go on in the next piece behind a repeated option byte.
// Every read past the data raises an error naming the record.
class TContinuedReader {
 public:
  explicit TContinuedReader(const TContinuedRecord& record) : rec_(record) {}
  std::uint8_t U8();
  std::uint16_t U16();
  std::uint32_t U32();
  void Bytes(void* out, std::size_t count);
  void Skip(std::size_t count);
  // Reads `count` characters whose option byte (bit 0: UTF-16) has just been
  // read. At each piece boundary inside the characters the next piece starts
  // with a fresh option byte, which may switch between 8-bit and UTF-16.
  std::u16string Chars(std::size_t count, std::uint8_t option);
  // The same characters as one run of bytes across the pieces, with no
  // option byte at a boundary: what writers that cut a record wherever its
  // limit falls leave behind (a UTF-16 character may be cut in half).
  std::u16string JoinedChars(std::size_t count, std::uint8_t option);
  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return rec_.Data().size() - pos_; }
  // Bytes left before the next piece boundary (or the end).
  std::size_t LeftInPiece() const;

 private:
  [[noreturn]] void Fail(std::size_t wanted) const;
  void Need(std::size_t count) const;
  const TContinuedRecord& rec_;
  std::size_t pos_ = 0;
};

// Builds one logical record and its CONTINUE records in memory with a piece
// limit (8224 for BIFF8, 2080 before), then writes them out.
class TContinueWriter {
 public:
  TContinueWriter(std::uint16_t id, std::size_t limit);

  // Data that may be split anywhere.
  void Bytes(const void* data, std::size_t count);
  void U8(std::uint8_t v);
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  // Starts a new CONTINUE piece unless `count` bytes fit in the current one,
  // so that a block (a string header, a formatting run) is never split.
  void KeepTogether(std::size_t count);
  // Characters of a string whose header (with its option byte) is written:
  // when they do not fit, the rest goes on in a CONTINUE that starts with the
  // option byte again (0 or 1). UTF-16 characters are never cut in half.
  void Chars(std::u16string_view text, bool wide);
  // Starts a new piece (a CONTINUE record).
  void NewPiece();

  std::size_t Room() const { return limit_ - pieces_.back().size(); }
  // Byte offset of the next data byte from the start of the first header
  // (headers included), and from the start of the current piece's header.
  std::size_t Offset() const;
  std::size_t OffsetInPiece() const { return 4 + pieces_.back().size(); }
  const std::vector<std::vector<std::uint8_t>>& Pieces() const { return pieces_; }

  void WriteTo(TXLSStream& stream) const;
  // The records as bytes (headers and data).
  std::vector<std::uint8_t> Serialize() const;

 private:
  std::uint16_t id_;
  std::size_t limit_;
  std::vector<std::vector<std::uint8_t>> pieces_;
  std::size_t closed_ = 0;  // bytes of the pieces before the last, headers included
};

}  // namespace xls
