// Hostile drawing groups: lengths that overrun their container, counts that
// do not fit their records, and compressed pictures that inflate past what
// they declare. Each is a clear error, found before anything is allocated.
#include <gtest/gtest.h>
#include <zlib.h>

#include "drawing/Escher2.h"
#include "drawing/EscherIds.h"
#include "escher_test_bytes.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using namespace test;

// Builds malformed drawing groups in memory and checks the exact error text that loading each one
// gives. The helpers nest from the inside out: a picture entry's fixed bytes and BLIP go into a
// store, the store into the group container, so a case spells out just the part that is wrong.
// LoadError() turns the outcome into a string, which lets one table cover all the failures. A last
// test loads a well-formed compressed picture through the same helpers, showing that they do not
// cause the errors themselves.
Bytes Container(const Bytes& content) { return Mso(0x0F, 0, 0xF000, content); }

// The instance field of the store's header claims one entry, so callers pass exactly one.
Bytes Store(const Bytes& entries) { return Container(Mso(0x0F, 1, 0xF001, entries)); }

// Gives 36 bytes: 2 types, 16 of identifier, 2 of tag, three 32-bit fields and 4 single bytes. The
// size argument counts the BLIP with its 8-byte header, so a BLIP of 10 bytes needs 18 here to get
// past the size comparison.
Bytes Fixed(std::uint8_t type, std::uint32_t size, std::uint8_t cbName = 0) {
  return Cat({Bytes{type, type}, Bytes(16, 0), U16(0xFF), U32(size), U32(1), U32(0),
              Bytes{0, cbName, 0, 0}});
}

// A metafile BLIP in its FBSE: header fields and the bytes after them.
Bytes Metafile(std::uint32_t cbSize, std::uint32_t cbSave, std::uint8_t compression,
               const Bytes& saved) {
  // The fields before the saved bytes take 16 + 4 + 24 + 4 + 2 = 50 bytes, so 100 saved bytes make
  // the BLIP of 150 bytes named in the cbSave error.
  const Bytes blip = Mso(
      0, 0x3D4, 0xF01A,
      Cat({Bytes(16, 0), U32(cbSize), Bytes(24, 0), U32(cbSave), Bytes{compression, 0xFE}, saved}));
  // The entry gets the BLIP's true size, so that loading gets as far as the metafile fields under
  // test.
  return Store(Mso(2, 2, 0xF007, Cat({Fixed(2, static_cast<std::uint32_t>(blip.size())), blip})));
}

Bytes Deflated(const Bytes& data) {
  // compressBound() gives the worst-case size; compress2() replaces it with the size really used,
  // and the buffer is then cut to that.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9);
  out.resize(size);
  return out;
}

// Each call loads into a new group, so no case sees what an earlier one left. Input that loads
// gives "no error", which matches no expected text and so fails the comparison.
std::string LoadError(const Bytes& bytes) {
  TMSOPictures group;
  TEscherBytes source(bytes);
  try {
    group.Load(source);
  } catch (const Exception& e) {
    return e.what();
  }
  return "no error";
}

TEST(HostileDrawingGroup, EachIsAClearError) {
  const Bytes bomb = Deflated(Bytes(1 << 20, 0));  // 1 MiB of zeros in about 1 KiB
  const Bytes small = Deflated(Filled(1000));
  // Half of a valid stream keeps its good header, so inflating starts and then runs out of input.
  Bytes cut = small;
  cut.resize(cut.size() / 2);
  Bytes damaged = small;
  // A zlib stream's first two bytes, read as a big-endian number, must be a multiple of 31. Level
  // 9 starts with 0x78DA = 31 * 998; 0x12DA leaves a remainder of 21, hence "incorrect header
  // check".
  damaged[0] = 0x12;
  struct Case {
    const char* name;
    Bytes bytes;
    // The whole message is compared, so the sizes and positions in it are checked too.
    std::string error;
  };
  // Positions count headers: the container claiming 4 GiB fails after 8 + 8 = 16 bytes, its DGG
  // counterpart after 16 + 20 = 36. The cluster field holds one more than the clusters stored, so
  // 0x7FFFFFFF stands for 2147483646. Entry sizes are sums as well: 36 fixed bytes and 10 more
  // give 46, and 36 + 8 + 20 give 64. The bomb declares 1000 bytes but holds 1 MiB, while the same
  // 1000-byte stream serves the case that declares 1001.
  const Case cases[] = {
      {"not a DggContainer", Mso(0x0F, 0, 0xF002), "Expected record missing: DGGContainer"},
      {"header cut by the container", Container(Bytes(4, 0)), "MSOHeader split in MSODRAWINGGROUP"},
      {"CLSID", Container(Mso(0, 0, 0xF016, Bytes(16, 0))), "CLSID in MSODRAWINGGROUP"},
      {"large unknown record", Container(Mso(0, 0, 0xF123, Bytes(8225, 0))),
       "Unknown FBT in MSODRAWINGGROUP to large"},
      {"atom past its container",
       MsoWithLength(0x0F, 0, 0xF000, 20, MsoWithLength(0, 0, 0xF123, 0xFFFFFFF0)),
       "Error while reading MSODRAWINGGROUP. Length < 0"},
      {"container claiming 4 GiB",
       MsoWithLength(0x0F, 0, 0xF000, 0xFFFFFFFF, MsoWithLength(3, 1, 0xF00B, 0xFFFFFF00)),
       "Unexpected end of drawing data: 2 bytes wanted after 16"},
      {"DGG shorter than its fields", Container(Mso(0, 0, 0xF006, Bytes(8, 0))),
       "DGG record of 8 bytes is shorter than its 16 fixed bytes"},
      {"cidcl 0x7FFFFFFF",
       Container(
           Mso(0, 0, 0xF006, Cat({U32(1026), U32(0x7FFFFFFF), U32(2), U32(1), U32(1), U32(2)}))),
       "DGG record of 24 bytes cannot hold its 2147483646 clusters"},
      {"clusters of a DGG claiming 4 GiB",
       MsoWithLength(0x0F, 0, 0xF000, 0xFFFFFFFF,
                     MsoWithLength(0, 0, 0xF006, 0xFFFFFF00,
                                   Cat({U32(1026), U32(0x10000000), U32(2), U32(1), U32(1)}))),
       "Unexpected end of drawing data: 4 bytes wanted after 36"},
      {"colours past their record", Container(Mso(0, 1000, 0xF11A, Bytes(8, 0))),
       "ColorMRU of 8 bytes cannot hold its 1000 colours"},
      {"split-menu colours past their record", Container(Mso(0, 3, 0xF11E, Bytes(8, 0))),
       "SplitMenuColors of 8 bytes cannot hold its 3 colours"},
      {"store entry not a BSE", Store(Mso(0, 0, 0xF01D, Bytes(20, 0))),
       "Expected record missing: BSE"},
      {"BSE past the store", Store(MsoWithLength(2, 5, 0xF007, 0x7FFFFFFF)),
       "Error while reading MSODRAWINGGROUP. Length < 0"},
      {"BSE of 20 bytes", Store(Mso(2, 5, 0xF007, Bytes(20, 0))),
       "BSE record of 20 bytes is too short for its fields"},
      {"name past its BSE", Store(Mso(2, 5, 0xF007, Cat({Fixed(5, 0, 200), Bytes(10, 0)}))),
       "BSE record of 46 bytes is too short for its fields"},
      {"no BLIP after the fixed bytes",
       Store(Mso(2, 5, 0xF007, Cat({Fixed(5, 12), Mso(0, 0, 0xF00B, Bytes(4, 0))}))),
       "Expected record missing: BLIP"},
      {"BLIP size not the BSE's",
       Store(Mso(2, 5, 0xF007, Cat({Fixed(5, 99), Mso(0, 0x46A, 0xF01D, Bytes(20, 0))}))),
       "Blip size in BSE don't match actually blip"},
      {"BLIP past its BSE",
       Store(Mso(2, 5, 0xF007,
                 Cat({Fixed(5, 1008), MsoWithLength(0, 0x46A, 0xF01D, 1000, Bytes(20, 0))}))),
       "BSE record of 64 bytes is too short for its fields"},
      {"BLIP length 10",
       Store(Mso(2, 5, 0xF007, Cat({Fixed(5, 18), Mso(0, 0x46A, 0xF01D, Bytes(10, 0))}))),
       "BLIP record of 10 bytes is too short for its fields"},
      {"cbSave past the BLIP", Metafile(100, 101, 0xFE, Bytes(100, 0)),
       "Metafile of 101 bytes overruns its BLIP of 150 bytes"},
      {"declares more than the limit", Metafile(kMaxInflatedPicture + 1, 8, 0x00, Bytes(8, 0)),
       "Compressed picture declares 67108865 bytes, more than the 67108864 a picture may hold"},
      {"declares more than deflate can give", Metafile(1 << 20, 20, 0x00, Bytes(20, 0)),
       "Compressed picture of 20 bytes cannot inflate to the 1048576 bytes it declares"},
      {"inflation bomb", Metafile(1000, static_cast<std::uint32_t>(bomb.size()), 0x00, bomb),
       "Compressed picture inflates to more than the 1000 bytes it declares"},
      {"inflates to less", Metafile(1001, static_cast<std::uint32_t>(small.size()), 0x00, small),
       "Compressed picture inflates to 1000 bytes instead of the 1001 it declares"},
      {"compressed data cut", Metafile(1000, static_cast<std::uint32_t>(cut.size()), 0x00, cut),
       "Compressed picture data is cut short"},
      {"compressed data damaged",
       Metafile(1000, static_cast<std::uint32_t>(damaged.size()), 0x00, damaged),
       "Compressed picture data is damaged: incorrect header check"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.bytes), c.error) << c.name;
}

TEST(HostileDrawingGroup, ACompressedPictureOfItsDeclaredSizeReads) {
  const Bytes data = Filled(1000);
  const Bytes packed = Deflated(data);
  TMSOPictures group;
  // These are the bytes of the "inflates to less" case with 1000 declared instead of 1001, so the
  // declared size must match exactly. Data() gives the inflated bytes.
  const Bytes bytes = Metafile(1000, static_cast<std::uint32_t>(packed.size()), 0x00, packed);
  TEscherBytes source(bytes);
  group.Load(source);
  EXPECT_EQ(group.GetItem(0).Data(), data);
}

}  // namespace
}  // namespace xls
