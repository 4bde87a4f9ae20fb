// The picture store's entries: types from file names, loaded files, the FBSE
// and BLIP as written, metafiles inflated, second identifiers, entries
// without a picture, and what a read picture keeps.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "biff/XLS_MD4Hash.h"
#include "drawing/Escher2.h"
#include "drawing/EscherIds.h"
#include "escher_test_bytes.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using namespace test;

// Checks the picture store in both directions: entries loaded from buffers or a file and then
// written, and entries parsed from group bytes and written back. The helpers build the expected
// bytes field by field, and the round-trip tests use one such block both as input and as expected
// output, so a byte lost in reading shows up in writing. Loading new data into an entry and
// reading it from a group follow different rules: the first computes the identifier as the MD4 of
// the data, the second keeps what the file had.
Bytes Uid(const Bytes& data) {
  TMD4Hash md4;
  md4.Init();
  md4.Update(data);
  std::array<std::uint8_t, 16> d{};
  md4.Final(d);
  return Bytes(d.begin(), d.end());
}

Bytes Compressed(const Bytes& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes out(size);
  // EXPECT_EQ is used because ASSERT_EQ returns without a value and does not compile in a function
  // that returns one.
  EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
  out.resize(size);
  return out;
}

// An FBSE's 36 fixed bytes.
Bytes FixedBse(std::uint8_t win, std::uint8_t mac, const Bytes& uid, std::uint16_t tag,
               std::uint32_t size, std::uint32_t cRef, std::uint32_t delay, std::uint8_t cbName,
               std::uint8_t unused1, std::uint8_t unused2) {
  // The last two bytes are arguments because a read entry must write them back unchanged, whatever
  // they hold.
  return Cat({Bytes{win, mac}, uid, U16(tag), U32(size), U32(cRef), U32(delay),
              Bytes{0, cbName, unused1, unused2}});
}

Bytes MetafileHeader(std::uint32_t cbSize, std::array<std::int32_t, 6> bounds, std::uint32_t cbSave,
                     std::uint8_t compression) {
  // Comes to 4 + 24 + 4 + 2 = 34 bytes; with the 16-byte identifier before it, a metafile BLIP has
  // 50 bytes ahead of its data.
  Bytes h = U32(cbSize);
  for (std::int32_t v : bounds) Append(h, U32(static_cast<std::uint32_t>(v)));
  return Cat({h, U32(cbSave), Bytes{compression, 0xFE}});
}

Bytes Group(const Bytes& store, std::uint16_t count) {
  // Round trips compare with this byte for byte, so it also needs the empty property table and
  // split-menu record. The DGG field after 1026 is the number of clusters plus one, 2 for the
  // single cluster here.
  return Mso(0x0F, 0, 0xF000,
             Cat({Mso(0, 0, 0xF006, Cat({U32(1026), U32(2), U32(2), U32(1), U32(1), U32(2)})),
                  Mso(0x0F, count, 0xF001, store), Mso(3, 0, 0xF00B), Mso(0, 0, 0xF11E)}));
}

void Load(TEscherGroup& group, const Bytes& bytes) {
  TEscherBytes source(bytes);
  group.Load(source);
}

TEST(Picture, TypeFromTheFileNamesExtension) {
  // Letter case does not matter, and in "dir.x/a.PNG" the dot in the directory must not be taken
  // for the extension's.
  const std::pair<const char16_t*, int> cases[] = {
      {u"logo.wmf", 3}, {u"logo.emf", 2}, {u"photo.jpeg", 5}, {u"photo.JPG", 5},
      {u"a.png", 6},    {u"scan.Bmp", 7}, {u"old.pict", 4},   {u"dir.x/a.PNG", 6},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(BlipTypeFromFileName(name), type);
  // The message gives the extension in capitals; a name without one leaves the text ending in a
  // space.
  for (const auto& [name, text] : {std::pair{u"scan.tif", "Unknown picture type TIF"},
                                   std::pair{u"noext", "Unknown picture type "}}) {
    try {
      BlipTypeFromFileName(name);
      FAIL() << text;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), text);
    }
  }
}

TEST(Picture, BitmapsUpTo32767BytesLoadWithoutTheirFileHeader) {
  TMSOPictures store;
  // 32767 is the largest size accepted, counted with the 14-byte file header that is then dropped,
  // so 32753 bytes are held. One byte more is refused.
  Bytes bmp = Filled(32767);
  bmp[0] = 'B';
  bmp[1] = 'M';
  TMSOPicture& picture = store.Add();
  picture.LoadFromStream(bmp, u"scan.bmp", kBlipDib);
  EXPECT_EQ(picture.Data(), Bytes(bmp.begin() + 14, bmp.end()));
  EXPECT_EQ(picture.Filename(), u"scan.bmp");
  bmp.push_back(0);
  try {
    store.Add().LoadFromStream(bmp, u"scan2.BMP", kBlipDib);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Bitmap (BMP) pictures can be max 32767 bytes in size");
  }
}

TEST(Picture, SettingFilenameLoadsTheFileOnceANameIsNew) {
  // The process id in the name keeps test runs at the same time out of each other's files.
  const auto dir =
      std::filesystem::temp_directory_path() / ("escher-picture-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "logo.wmf";
  const Bytes wmf = Filled(200, 9);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // SetFilename() reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wmf.data()), 200);
  TMSOPictures store;
  TMSOPicture& picture = store.Add();
  picture.SetFilename(path.u16string());
  EXPECT_EQ(picture.Data(), wmf);
  EXPECT_EQ(picture.PictureType(), kBlipWmf);
  EXPECT_EQ(picture.RefCount, 0u);
  EXPECT_EQ(Bytes(picture.Uid().begin(), picture.Uid().end()), Uid(wmf));
  auto upper = path.u16string();
  upper.replace(upper.size() - 3, 3, u"WMF");
  // The name differs only in the case of its extension and still counts as taken, both for the
  // entry that holds it and for a new one. Using picture after further Add() calls relies on
  // entries staying where they are.
  for (TMSOPicture* p : {&picture, &store.Add()}) {
    try {
      p->SetFilename(upper);
      FAIL() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "A picture with this name already exists.");
    }
  }
  EXPECT_THROW(store.Add().SetFilename((dir / "missing.png").u16string()), Exception);
  // The file is gone before the store is written, so the output has to come from the data held in
  // memory.
  std::filesystem::remove_all(dir);

  // A WMF goes out as a WMF BLIP with a metafile header, uncompressed.
  const Bytes data = GroupData(store);
  // Uncompressed means 0xFE as the compression byte and the same length, 200, in both size fields.
  const Bytes blip =
      Mso(0, 0x216, 0xF01B,
          Cat({Uid(wmf), MetafileHeader(200, {0, 0, 100, 100, 0, 0}, 200, 0xFE), wmf}));
  ASSERT_EQ(blip.size(), 8 + 200 + 50);
  const auto at = std::search(data.begin(), data.end(), blip.begin(), blip.end());
  EXPECT_NE(at, data.end());
  // With no name stored, the entry's 36 fixed bytes and 8-byte header lie directly before the
  // BLIP. Offset 2 in that header is the low byte of the record type 0xF007.
  EXPECT_EQ(data[at - data.begin() - 36 - 8 + 2], 0x07);  // its FBSE
}

// Held inflated, written back as the file has it: other readers draw a
// metafile only when it is compressed.
TEST(Picture, ACompressedMetafileIsHeldInflatedAndWrittenBackCompressed) {
  const Bytes emf = Filled(5000, 2);
  const Bytes packed = Compressed(emf);
  const auto size = static_cast<std::uint32_t>(packed.size());
  const std::array<std::int32_t, 6> bounds = {0, 0, 96, 20, 907494, 189309};
  // Not the MD4 of the data, so writing it back proves that a read identifier is kept and not
  // computed again.
  const Bytes oldUid(16, 0xAB);
  const Bytes blip =
      Mso(0, 0x3D4, 0xF01A, Cat({oldUid, MetafileHeader(5000, bounds, size, 0x00), packed}));
  const Bytes fbse = Mso(2, 2, 0xF007,
                         Cat({FixedBse(2, 4, oldUid, 0xFF, static_cast<std::uint32_t>(blip.size()),
                                       7, 0, 0, 0xFF, 0x02),
                              blip}));
  TMSOPictures store;
  Load(store, Group(fbse, 1));
  ASSERT_EQ(store.Count(), 1u);
  TMSOPicture& picture = store.GetItem(0);
  EXPECT_EQ(picture.Data(), emf);
  EXPECT_EQ(picture.PictureType(), kBlipEmf);
  EXPECT_EQ(picture.RefCount, 7u);
  // Besides the compressed data this covers the reference count of 7, the bounds and the two
  // unused bytes.
  EXPECT_EQ(SpacedHex(GroupData(store)), SpacedHex(Group(fbse, 1)));

  // New data goes out as it is, uncompressed, with its own identifier.
  picture.LoadFromStream(emf, u"new.emf", kBlipEmf);
  // The data is the same as before, yet the identifier, bounds and compression all change: loading
  // must drop what was read from the file.
  const Bytes plain =
      Mso(0, 0x3D4, 0xF01A,
          Cat({Uid(emf), MetafileHeader(5000, {0, 0, 100, 100, 0, 0}, 5000, 0xFE), emf}));
  const Bytes data = GroupData(store);
  EXPECT_NE(std::search(data.begin(), data.end(), plain.begin(), plain.end()), data.end());
}

// Instances 0x46B and the like carry a second identifier before the data.
TEST(Picture, ASecondIdentifierIsReadAndKept) {
  const Bytes jpeg = Filled(64, 0xD8);
  const Bytes uid = Uid(jpeg);
  // The second identifier adds 16 bytes before the tag byte. A reader that overlooked it would
  // return data beginning with bytes of 0x22.
  const Bytes blip = Mso(0, 0x46B, 0xF01D, Cat({uid, Bytes(16, 0x22), Bytes{0xFF}, jpeg}));
  const Bytes fbse =
      Mso(2, 5, 0xF007,
          Cat({FixedBse(5, 5, uid, 0xFF, static_cast<std::uint32_t>(blip.size()), 1, 0, 0, 0, 0),
               blip}));
  TMSOPictures store;
  Load(store, Group(fbse, 1));
  EXPECT_EQ(store.GetItem(0).Data(), jpeg);
  EXPECT_EQ(SpacedHex(GroupData(store)), SpacedHex(Group(fbse, 1)));
}

// Store entries without a picture keep their places (picture frames refer to
// pictures by position) and go back as read; a read picture keeps its FBSE's
// name and other fields.
TEST(Picture, EntriesWithoutAPictureKeepTheirPlaces) {
  const Bytes png = Filled(80, 0x89);
  const Bytes uid = Uid(png);
  // Four UTF-16 units make the 8 bytes given as the name's length; the terminating zero is counted
  // there but is not part of Filename().
  const Bytes name = Cat({U16(u'a'), U16(u'.'), U16(u'p'), U16(0)});
  const Bytes blip = Mso(0, 0x6E0, 0xF01E, Cat({uid, Bytes{0x00}, png}));
  // The first entry has type 0, the second a type but size 0, and the third has its name before
  // the BLIP and a stray byte 0x5A after it, which must survive as well.
  const Bytes store = Cat({
      Mso(2, 0, 0xF007, FixedBse(0, 0, Bytes(16, 0), 0xFF, 0, 0, 0, 0, 0x34, 0x01)),
      Mso(2, 5, 0xF007, FixedBse(5, 5, Bytes(16, 0), 0xFF, 0, 0, 0xFFFFFFFF, 0, 0x03, 0x00)),
      Mso(2, 6, 0xF007,
          Cat({FixedBse(6, 6, uid, 0, static_cast<std::uint32_t>(blip.size()), 2, 0, 8, 0xDC, 0x00),
               name, blip, Bytes{0x5A}})),
  });
  TMSOPictures group;
  Load(group, Group(store, 3));
  ASSERT_EQ(group.Count(), 3u);
  EXPECT_FALSE(group.GetItem(0).HasPicture());
  EXPECT_FALSE(group.GetItem(1).HasPicture());
  ASSERT_TRUE(group.GetItem(2).HasPicture());
  EXPECT_EQ(group.GetItem(2).Data(), png);
  EXPECT_EQ(group.GetItem(2).Filename(), u"a.p");
  std::vector<std::int32_t> positions;
  group.GetFileBlipIds(positions);
  // Positions start at 0 and count the entries without a picture, so the only real picture is at
  // 2.
  EXPECT_EQ(positions, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_EQ(SpacedHex(GroupData(group)), SpacedHex(Group(store, 3)));
}

TEST(Picture, NamesComeFromTheCollectionsRunningId) {
  TMSOPictures store;
  EXPECT_EQ(store.Add().GetDisplayName(), u"Picture 0");
  // Clear() empties the store but does not restart the running id, so the next name is 1 and not 0
  // again.
  store.Clear();
  EXPECT_EQ(store.Add().GetDisplayName(), u"Picture 1");
}

}  // namespace
}  // namespace xls
