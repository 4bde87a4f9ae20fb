// TMSOPicture: one picture of the workbook's picture store: its bytes (a
// metafile held inflated), its picture type (2 EMF, 3 WMF, 4 PICT, 5 JPEG,
// 6 PNG, 7 DIB), reference count, file name and MD4 identifier, and its place
// in the store of the file it came from. Picture frames refer to it by its
// 1-based position in the store.
//
// A picture read from a file keeps what of its FBSE and BLIP records the
// model does not own (the identifiers, the Mac type, tag, delay offset, usage,
// name and trailing bytes of the FBSE; the BLIP's type, instance, second
// identifier, tag byte and the bounds and size of a metafile's header), so it
// is written back as read; only its sizes and reference count are written
// from the model. A metafile read compressed is held inflated and written
// back compressed as read (other readers draw such metafiles only so). A
// picture loaded anew gets the MD4 of its data as identifier; a metafile
// loaded anew is written uncompressed. A store entry without a picture is
// kept as its bytes.
//
// Errors: xls::Exception with "Expected record missing: BSE", "Expected
// record missing: BLIP", "Blip size in BSE don't match actually blip",
// "Unknown picture type " + extension, "Bitmap (BMP) pictures can be max
// 32767 bytes in size", "A picture with this name already exists.", "Cannot
// open file ...", and clear texts for lengths that overrun their record and
// compressed data that does not inflate to its declared size.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

class TEscherBytes;
class TEscherGroup;
class TXLSStream;

// The picture type named by a file's extension: "EMF" 2, "WMF" 3, "PICT" 4,
// "JPG" and "JPEG" 5, "PNG" 6, "BMP" 7 (any letter case); any other raises
// "Unknown picture type " and the upper-cased extension.
std::uint8_t BlipTypeFromFileName(std::u16string_view fileName);

// Inflates a zlib stream that must give exactly `declared` bytes (at most the
// absolute limit, and no more than deflate can make of `compressed`).
std::vector<std::uint8_t> InflatePicture(std::span<const std::uint8_t> compressed,
                                         std::uint64_t declared);

class TMSOPicture {
 public:
  TMSOPicture(TEscherGroup& store, int id);
  TMSOPicture(const TMSOPicture&) = delete;
  TMSOPicture& operator=(const TMSOPicture&) = delete;

  // The collection item's id and display name ("Picture " and the id).
  int Id() const { return id_; }
  const std::u16string& GetDisplayName() const { return name_; }

  const std::vector<std::uint8_t>& Data() const { return data_; }
  std::uint32_t Size() const { return static_cast<std::uint32_t>(data_.size()); }
  std::uint8_t PictureType() const { return type_; }
  // False for a store entry that holds no picture.
  bool HasPicture() const { return hasBlip_; }
  std::uint32_t RefCount = 0;
  const std::array<std::uint8_t, 16>& Uid() const { return uid_; }
  // 0-based position in the store of the file it was read from; -1 otherwise.
  std::int32_t FilePosition = -1;

  const std::u16string& Filename() const { return filename_; }
  // Refuses a name the store already holds (any letter case), then loads the
  // file.
  void SetFilename(std::u16string_view fileName);

  // One FBSE record and its BLIP; `remaining` (the bytes left in the picture
  // store) loses the whole FBSE. False for an entry without a picture, which
  // is kept and written back as read.
  bool LoadFromBse(TEscherBytes& bytes, std::int64_t& remaining);
  void SaveToBse(TXLSStream& stream) const;
  // The bytes SaveToBse writes, the FBSE header included.
  std::uint64_t BseSize() const;

  void LoadFromFile(std::u16string_view fileName);
  // The picture's bytes from `data`, taken as a file of that name and type.
  void LoadFromStream(std::span<const std::uint8_t> data, std::u16string_view fileName,
                      std::uint8_t pictureType);
  // The identifier := MD4 of the data.
  void CalcUid();

 private:
  // The BLIP record's data length.
  std::uint64_t BlipLength() const;
  void ReadBlip(TEscherBytes& bytes, std::uint32_t length);
  void SetNewPictureFields();

  TEscherGroup& store_;
  int id_;
  std::u16string name_;
  std::vector<std::uint8_t> data_;
  std::uint8_t type_ = 0;
  std::u16string filename_;
  std::array<std::uint8_t, 16> uid_{};

  // As read (or as a new picture gets them).
  bool hasBlip_ = false;
  std::array<std::uint8_t, 36> fbse_{};
  std::uint16_t fbseInstance_ = 0;
  std::vector<std::uint8_t> nameBytes_;  // the FBSE's name, cbName bytes
  std::vector<std::uint8_t> fbseRest_;   // FBSE bytes after the BLIP
  std::uint16_t blipType_ = 0;
  std::uint16_t blipInstance_ = 0;
  bool secondUid_ = false;
  std::array<std::uint8_t, 16> uid2_{};
  std::uint8_t tag_ = 0xFF;
  std::array<std::uint8_t, 34> metaHeader_{};
  std::vector<std::uint8_t> blipRest_;  // BLIP bytes after the picture data
  // A metafile's bytes as the file holds them, compressed; empty when the
  // data is written as it is.
  std::vector<std::uint8_t> deflated_;
};

}  // namespace xls
