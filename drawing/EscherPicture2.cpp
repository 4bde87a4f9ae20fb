/*
 * Turns one entry of the picture store into a picture and back, and builds such an entry from an
 * image file. Reading goes from LoadFromBse, which takes the fixed fields and the name, to
 * ReadBlip, which splits the BLIP and inflates a compressed metafile. Loading a file goes through
 * LoadFromStream, which sets the type and data, resets the record fields and then computes the
 * identifier, in that order. Writing relies on BlipLength and BseSize giving the exact byte counts
 * that SaveToBse puts out, because the headers are written before the data.
 */
#include "drawing/EscherPicture2.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "biff/LittleEndian.h"
#include "biff/XLSStream2.h"
#include "biff/XLS_MD4Hash.h"
#include "drawing/EscherBytes2.h"
#include "drawing/EscherGroup2.h"
#include "drawing/EscherIds.h"
#include "drawing/EscherRecords2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {

namespace {

// FBSE fixed fields.
constexpr std::size_t kBtWin32 = 0;
constexpr std::size_t kBtMacOS = 1;
// The identifier fills 16 bytes, 2 to 17, and so ends where the tag field starts.
constexpr std::size_t kUid = 2;
constexpr std::size_t kTag = 18;
constexpr std::size_t kSizeField = 20;
constexpr std::size_t kCRef = 24;
constexpr std::size_t kCbName = 33;
// Metafile header fields.
constexpr std::size_t kCbSize = 0;
// cbSave is the byte count stored in the BLIP and cbSize the count after inflating; the two are
// equal for an uncompressed metafile.
constexpr std::size_t kCbSave = 28;
constexpr std::size_t kCompression = 32;
constexpr std::uint8_t kCompressed = 0x00;
constexpr std::uint8_t kUncompressed = 0xFE;

// The BLIP instance of a picture type (one identifier).
std::uint16_t BlipInstance(std::uint8_t type) {
  switch (type) {
    case kBlipEmf:
      return 0x3D4;
    case kBlipWmf:
      return 0x216;
    case kBlipPict:
      return 0x542;
    case kBlipJpeg:
      return 0x46A;
    case kBlipPng:
      return 0x6E0;
    case kBlipDib:
      return 0x7A8;
    default:
      return 0;
  }
}

// Instances that announce a second identifier: each one-identifier instance
// (CMYK JPEG 0x6E2 and TIFF 0x6E4 among them) plus 1.
bool HasSecondUid(std::uint16_t instance) {
  // The low bit marks the second identifier: 0x46B is odd and 0x46B - 1 = 0x46A is listed, so two
  // identifiers follow, while 0x46A itself is even and has one. An odd instance whose predecessor
  // is not listed counts as having one.
  constexpr std::uint16_t kOne[] = {0x3D4, 0x216, 0x542, 0x46A, 0x6E0, 0x7A8, 0x6E2, 0x6E4};
  return (instance & 1) != 0 &&
         std::find(std::begin(kOne), std::end(kOne), instance - 1) != std::end(kOne);
}

bool IsMetafileBlip(std::uint16_t recType) {
  // The range test needs the EMF, WMF and PICT type numbers to stay consecutive (2, 3, 4).
  return recType >= Type(MsoType::BlipFirst) + kBlipEmf &&
         recType <= Type(MsoType::BlipFirst) + kBlipPict;
}

[[noreturn]] void TooShort(const char* what, std::uint32_t length) {
  throw Exception(std::string(what) + " record of " + std::to_string(length) +
                  " bytes is too short for its fields");
}

std::u16string Extension(std::u16string_view fileName) {
  // The folder part is cut off first so that a dot in it is not taken for the extension:
  // "C:\v1.2\logo" gives an empty result, "a.b.png" gives ".png". The dot stays in the result.
  const std::size_t slash = fileName.find_last_of(u"/\\");
  const std::u16string_view base =
      slash == std::u16string_view::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = base.rfind(u'.');
  return dot == std::u16string_view::npos ? std::u16string() : std::u16string(base.substr(dot));
}

// A .bmp file holds a 14-byte file header before the device-independent
// bitmap that a DIB picture stores.
constexpr std::size_t kBmpFileHeader = 14;

}  // namespace

std::uint8_t BlipTypeFromFileName(std::u16string_view fileName) {
  std::u16string ext = WideUpper(Extension(fileName));
  if (!ext.empty()) ext.erase(0, 1);
  if (ext == u"EMF") return kBlipEmf;
  if (ext == u"WMF") return kBlipWmf;
  if (ext == u"PICT") return kBlipPict;
  if (ext == u"JPG" || ext == u"JPEG") return kBlipJpeg;
  if (ext == u"PNG") return kBlipPng;
  if (ext == u"BMP") return kBlipDib;
  throw Exception("Unknown picture type " + Utf16ToUtf8(ext));
}

std::vector<std::uint8_t> InflatePicture(std::span<const std::uint8_t> compressed,
                                         std::uint64_t declared) {
  // Both limits are tested before the output buffer is allocated, since the declared size comes
  // from the file and would otherwise decide how much memory is taken. The 64 spare bytes keep
  // very small inputs from being refused by the ratio.
  if (declared > kMaxInflatedPicture) {
    throw Exception("Compressed picture declares " + std::to_string(declared) +
                    " bytes, more than the " + std::to_string(kMaxInflatedPicture) +
                    " a picture may hold");
  }
  if (declared > kMaxDeflateRatio * static_cast<std::uint64_t>(compressed.size()) + 64) {
    throw Exception("Compressed picture of " + std::to_string(compressed.size()) +
                    " bytes cannot inflate to the " + std::to_string(declared) +
                    " bytes it declares");
  }
  // One byte of room past the declared size tells a longer result.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(declared) + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw Exception("Compressed picture: zlib cannot start");
  // Releases zlib's state on each way out of the function, the throws below included.
  struct End {
    z_stream& z;
    ~End() { inflateEnd(&z); }
  } end{z};
  z.next_in = const_cast<Bytef*>(compressed.data());
  z.avail_in = static_cast<uInt>(compressed.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // One call is enough because the whole input and the whole output buffer are at hand. With 100
  // bytes declared the buffer has 101: a stream of 100 ends with one byte free, one of 101 ends
  // but fails the total_out test, and a longer one fills the buffer without ending.
  const int rc = inflate(&z, Z_FINISH);
  if (rc == Z_STREAM_END) {
    if (z.total_out != declared) {
      throw Exception("Compressed picture inflates to " + std::to_string(z.total_out) +
                      " bytes instead of the " + std::to_string(declared) + " it declares");
    }
    out.resize(static_cast<std::size_t>(declared));
    return out;
  }
  // Must come before the Z_BUF_ERROR test, because zlib reports that code for a full output buffer
  // as well as for input that runs out.
  if (z.avail_out == 0) {
    throw Exception("Compressed picture inflates to more than the " + std::to_string(declared) +
                    " bytes it declares");
  }
  if (rc == Z_BUF_ERROR) throw Exception("Compressed picture data is cut short");
  throw Exception(std::string("Compressed picture data is damaged: ") +
                  (z.msg != nullptr ? z.msg : std::to_string(rc).c_str()));
}

// --- TMSOPicture ---------------------------------------------------------------

TMSOPicture::TMSOPicture(TEscherGroup& store, int id)
    : store_(store), id_(id), name_(u"Picture " + Utf8ToUtf16(std::to_string(id))) {
  SetNewPictureFields();
}

// Derives the record fields from type_, so type_ must be set before the call. It also zeroes the
// identifier bytes inside fbse_, so CalcUid has to run afterwards. The name bytes are emptied,
// which means that a newly loaded picture's file name is not written to its entry.
void TMSOPicture::SetNewPictureFields() {
  fbse_.fill(0);
  fbse_[kBtWin32] = type_;
  fbse_[kBtMacOS] = type_;
  fbse_[kTag] = 0xFF;
  fbse_[34] = 0x88;
  fbse_[35] = 0x02;
  fbseInstance_ = type_;
  nameBytes_.clear();
  fbseRest_.clear();
  blipType_ = static_cast<std::uint16_t>(Type(MsoType::BlipFirst) + type_);
  blipInstance_ = BlipInstance(type_);
  secondUid_ = false;
  tag_ = 0xFF;
  metaHeader_.fill(0);
  PutLe32(metaHeader_.data() + 12, 100);  // rcBounds 0, 0, 100, 100
  PutLe32(metaHeader_.data() + 16, 100);
  metaHeader_[kCompression] = kUncompressed;
  metaHeader_[kCompression + 1] = kUncompressed;  // filter: none
  blipRest_.clear();
  // An empty deflated_ is what makes BlipLength and SaveToBse use data_ and fill in the metafile
  // sizes anew.
  deflated_.clear();
}

// The identifier is stored twice, in uid_ for the BLIP and in fbse_ for the entry; both are set
// here so that they agree when saved.
void TMSOPicture::CalcUid() {
  TMD4Hash md4;
  md4.Init();
  md4.Update(data_);
  md4.Final(uid_);
  std::memcpy(fbse_.data() + kUid, uid_.data(), uid_.size());
}

bool TMSOPicture::LoadFromBse(TEscherBytes& bytes, std::int64_t& remaining) {
  constexpr char kOverrun[] = "Error while reading MSODRAWINGGROUP. Length < 0";
  if (remaining < 8) throw Exception(kOverrun);
  const TMsoHeader h = bytes.Header();
  if (h.RecType != Type(MsoType::Bse)) throw Exception("Expected record missing: BSE");
  // The length is compared as a 64-bit number, so a huge one cannot wrap: with 100 bytes
  // remaining, at most 92 may follow the 8-byte header.
  if (h.Length > remaining - 8) throw Exception(kOverrun);
  // The caller's count loses the whole entry at once; from here on `left` tracks what is unread
  // inside it.
  remaining -= 8 + static_cast<std::int64_t>(h.Length);
  std::uint32_t left = h.Length;
  if (left < fbse_.size()) TooShort("BSE", h.Length);
  fbseInstance_ = h.Instance;
  bytes.Read(fbse_.data(), fbse_.size());
  left -= static_cast<std::uint32_t>(fbse_.size());
  type_ = fbse_[kBtWin32];
  RefCount = Le32(fbse_.data() + kCRef);
  const std::uint8_t cbName = fbse_[kCbName];
  if (cbName > left) TooShort("BSE", h.Length);
  nameBytes_ = bytes.Take(cbName);
  left -= cbName;
  filename_.clear();
  // Stops at the first zero unit and ignores an odd last byte: 41 00 42 00 00 gives "AB".
  // nameBytes_ keeps all the bytes for writing back.
  for (std::size_t i = 0; i + 1 < nameBytes_.size(); i += 2) {
    const char16_t c = Le16(nameBytes_.data() + i);
    if (c == 0) break;
    filename_.push_back(c);
  }
  // An entry whose BLIP lies elsewhere (or nowhere) holds no picture here:
  // it keeps its place in the store and is written back as read.
  hasBlip_ = left > 0;
  if (!hasBlip_) return false;
  if (left < TMsoHeader::kSize) throw Exception("Expected record missing: BLIP");
  const TMsoHeader blip = bytes.Header();
  left -= TMsoHeader::kSize;
  if (blip.RecType < Type(MsoType::BlipFirst) || blip.RecType > Type(MsoType::BlipLast)) {
    throw Exception("Expected record missing: BLIP");
  }
  // The size field counts the BLIP's 8-byte header too, so a BLIP length of 1000 needs 1008 here.
  // The sum is 64-bit so that a length near the 32-bit limit does not wrap to a match.
  if (static_cast<std::uint64_t>(Le32(fbse_.data() + kSizeField)) != blip.Length + 8ull) {
    throw Exception("Blip size in BSE don't match actually blip");
  }
  if (blip.Length > left) TooShort("BSE", h.Length);
  // Type and instance must be set before ReadBlip, which chooses the layout and the number of
  // identifiers from them.
  blipType_ = blip.RecType;
  blipInstance_ = blip.Instance;
  ReadBlip(bytes, blip.Length);
  left -= blip.Length;
  fbseRest_ = bytes.Take(left);
  return true;
}

// Consumes exactly `length` bytes or throws, which lets LoadFromBse subtract the BLIP's length
// afterwards and take the rest as trailing bytes.
void TMSOPicture::ReadBlip(TEscherBytes& bytes, std::uint32_t length) {
  std::uint32_t left = length;
  if (left < 16) TooShort("BLIP", length);
  bytes.Read(uid_.data(), uid_.size());
  left -= 16;
  secondUid_ = HasSecondUid(blipInstance_);
  if (secondUid_) {
    if (left < 16) TooShort("BLIP", length);
    bytes.Read(uid2_.data(), uid2_.size());
    left -= 16;
  }
  if (IsMetafileBlip(blipType_)) {
    if (left < metaHeader_.size()) TooShort("BLIP", length);
    bytes.Read(metaHeader_.data(), metaHeader_.size());
    left -= static_cast<std::uint32_t>(metaHeader_.size());
    const std::uint32_t cbSave = Le32(metaHeader_.data() + kCbSave);
    if (cbSave > left) {
      throw Exception("Metafile of " + std::to_string(cbSave) + " bytes overruns its BLIP of " +
                      std::to_string(length) + " bytes");
    }
    std::vector<std::uint8_t> saved = bytes.Take(cbSave);
    left -= cbSave;
    if (metaHeader_[kCompression] == kCompressed) {
      // Inflating comes before the move, which empties `saved`. The compressed bytes are kept so
      // that saving need not compress again.
      data_ = InflatePicture(saved, Le32(metaHeader_.data() + kCbSize));
      deflated_ = std::move(saved);
    } else {
      data_ = std::move(saved);
    }
    blipRest_ = bytes.Take(left);
  } else {
    if (left < 1) TooShort("BLIP", length);
    tag_ = bytes.U8();
    data_ = bytes.Take(left - 1);
    blipRest_.clear();
  }
}

// A JPEG of 1000 bytes with one identifier gives 16 + 1000 + 1 = 1017, the 1 being its tag byte. A
// metafile held compressed in 40 bytes gives 16 + 40 + 34 = 90, whatever its inflated size.
std::uint64_t TMSOPicture::BlipLength() const {
  const std::size_t stored = deflated_.empty() ? data_.size() : deflated_.size();
  std::uint64_t length = 16 + (secondUid_ ? 16 : 0) + stored + blipRest_.size();
  length += IsMetafileBlip(blipType_) ? metaHeader_.size() : 1;
  return length;
}

// Must match what SaveToBse writes, as the entry's header length is taken from it. For a BLIP
// length of 1017 with no name or trailing bytes it is 8 + 36 + 8 + 1017 = 1069.
std::uint64_t TMSOPicture::BseSize() const {
  std::uint64_t size = TMsoHeader::kSize + fbse_.size() + nameBytes_.size() + fbseRest_.size();
  if (hasBlip_) size += TMsoHeader::kSize + BlipLength();
  return size;
}

void TMSOPicture::SaveToBse(TXLSStream& stream) const {
  // The current values go into a copy, so saving leaves the fields as read untouched.
  std::array<std::uint8_t, 36> fbse = fbse_;
  PutLe32(fbse.data() + kCRef, RefCount);
  fbse[kCbName] = static_cast<std::uint8_t>(nameBytes_.size());
  const std::uint64_t blipLength = hasBlip_ ? BlipLength() : 0;
  if (hasBlip_) {
    fbse[kBtWin32] = type_;
    PutLe32(fbse.data() + kSizeField, static_cast<std::uint32_t>(blipLength + 8));
  }
  WriteMSOHeader(stream, 2, fbseInstance_, Type(MsoType::Bse),
                 static_cast<std::uint32_t>(BseSize() - TMsoHeader::kSize));
  stream.Write(fbse.data(), static_cast<std::uint32_t>(fbse.size()));
  if (!nameBytes_.empty())
    stream.Write(nameBytes_.data(), static_cast<std::uint32_t>(nameBytes_.size()));
  if (hasBlip_) {
    WriteMSOHeader(stream, 0, blipInstance_, blipType_, static_cast<std::uint32_t>(blipLength));
    stream.Write(uid_.data(), static_cast<std::uint32_t>(uid_.size()));
    if (secondUid_) stream.Write(uid2_.data(), static_cast<std::uint32_t>(uid2_.size()));
    const std::vector<std::uint8_t>& stored = deflated_.empty() ? data_ : deflated_;
    if (IsMetafileBlip(blipType_)) {
      std::array<std::uint8_t, 34> header = metaHeader_;
      // Data written as it is has equal stored and inflated sizes. For compressed bytes the header
      // as read still describes them, so it goes out unchanged.
      if (deflated_.empty()) {
        PutLe32(header.data() + kCbSize, Size());
        PutLe32(header.data() + kCbSave, Size());
      }
      stream.Write(header.data(), static_cast<std::uint32_t>(header.size()));
    } else {
      stream.Write(&tag_, 1);
    }
    if (!stored.empty()) stream.Write(stored.data(), static_cast<std::uint32_t>(stored.size()));
    if (!blipRest_.empty())
      stream.Write(blipRest_.data(), static_cast<std::uint32_t>(blipRest_.size()));
  }
  if (!fbseRest_.empty())
    stream.Write(fbseRest_.data(), static_cast<std::uint32_t>(fbseRest_.size()));
}

void TMSOPicture::LoadFromFile(std::u16string_view fileName) {
  // The type is settled first, so an unknown extension raises before the file is opened.
  const std::uint8_t type = BlipTypeFromFileName(fileName);
  const std::filesystem::path path{std::u16string(fileName)};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Cannot open file \"" + path.string() + "\"");
  const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
  if (in.bad()) throw Exception("Cannot read file \"" + path.string() + "\"");
  LoadFromStream(data, fileName, type);
}

void TMSOPicture::LoadFromStream(std::span<const std::uint8_t> data, std::u16string_view fileName,
                                 std::uint8_t pictureType) {
  const bool bmp = WideUpper(Extension(fileName)) == u".BMP";
  // The limit follows the name's extension, not pictureType, and counts the file header. It is
  // tested before a field changes, so a refused bitmap leaves the picture as it was.
  if (bmp && data.size() > kMaxBmpFile) {
    throw Exception("Bitmap (BMP) pictures can be max 32767 bytes in size");
  }
  filename_ = std::u16string(fileName);
  type_ = pictureType;
  RefCount = 0;
  FilePosition = -1;
  // A DIB picture holds the bitmap without the file's own header.
  if (pictureType == kBlipDib && data.size() >= kBmpFileHeader && data[0] == 'B' &&
      data[1] == 'M') {
    data = data.subspan(kBmpFileHeader);
  }
  data_.assign(data.begin(), data.end());
  // Needs the new type_, and must precede CalcUid, whose identifier it would otherwise wipe from
  // fbse_.
  SetNewPictureFields();
  hasBlip_ = true;
  CalcUid();
}

void TMSOPicture::SetFilename(std::u16string_view fileName) {
  const std::u16string wanted = WideUpper(fileName);
  // Names are compared whole, folder included, so the same file name under two different paths
  // does not clash. The check comes before loading, so a refusal changes nothing.
  for (std::size_t i = 0; i < store_.Count(); ++i) {
    if (WideUpper(store_.GetItem(i).Filename()) == wanted) {
      throw Exception("A picture with this name already exists.");
    }
  }
  LoadFromFile(fileName);
}

}  // namespace xls
