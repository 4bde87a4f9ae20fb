// The FOPT property table: reading by its length, complex data after the
// entries, the instance count as held, and the accessors' answers.
#include <gtest/gtest.h>

#include "drawing/EscherBytes2.h"
#include "drawing/EscherOpt2.h"
#include "escher_test_bytes.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using namespace test;

Bytes Entry(std::uint16_t idWord, std::uint32_t value) { return Cat({U16(idWord), U32(value)}); }

std::string LoadError(const Bytes& data, std::uint32_t length) {
  TOPT opt;
  TEscherBytes bytes(data);
  try {
    opt.LoadFromStream(bytes, length, 1);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(Opt, ReadsExactlyItsLengthAndRefusesAnyOther) {
  // Two simple entries, one complex of 4 bytes, one complex of value 0.
  const Bytes table = Cat({Entry(0x0181, 0x08000041), Entry(0x8105, 4), Entry(0x0080, 7),
                           Entry(0xC186, 0), Bytes{1, 2, 3, 4}});
  const std::string kError = "Error when reading OPT items, Length <> 0";
  struct Case {
    const char* name;
    std::uint32_t length;
    std::string error;
  };
  const Case cases[] = {
      {"6n + complex sizes", 28, ""},
      {"one byte more", 29, kError},
      {"one byte less", 27, kError},
      {"cut inside an entry", 4, kError},
      {"complex size past the length", 24, kError},
  };
  Bytes padded = table;
  padded.push_back(0xEE);
  for (const Case& c : cases) EXPECT_EQ(LoadError(padded, c.length), c.error) << c.name;

  TOPT opt;
  TEscherBytes bytes(table);
  opt.LoadFromStream(bytes, 28, 9);
  ASSERT_EQ(opt.Count(), 4u);
  EXPECT_EQ(opt.InstanceCount(), 9);  // as the header gives it
  EXPECT_EQ(Bytes(opt.GetComplexData(1).begin(), opt.GetComplexData(1).end()), (Bytes{1, 2, 3, 4}));
  EXPECT_TRUE(opt.GetComplexData(3).empty());
  EXPECT_EQ(opt.GetDataSize(), 28u);
  EXPECT_EQ(opt.SaveToBuffer(false), table);
}

TEST(Opt, AComplexValueOfZeroHasNoDataAndRefusesANewValue) {
  const Bytes entry = Entry(0x8180, 0);
  TOPT opt;
  opt.LoadFromBuffer(entry, 1);
  EXPECT_TRUE(opt.GetComplexData(0).empty());
  EXPECT_EQ(opt.SaveToBuffer(false), entry);
  EXPECT_EQ(opt.SaveToBuffer(true), Cat({Mso(3, 1, 0xF00B, entry)}));
  try {
    opt.SetItemValue(0, 5);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "OPT value is complex");
  }
  EXPECT_THROW(opt.SetValue(0x0180, 5), Exception);
}

// A claimed complex size of 4 GiB is a length error, never an allocation.
TEST(Opt, AHugeComplexSizeIsALengthError) {
  const Bytes entry = Entry(0x8105, 0xFFFFFFFF);
  EXPECT_EQ(LoadError(entry, 6), "Error when reading OPT items, Length <> 0");
}

// Some writers count an array property's elements without the 6-byte array
// header before them; the header's count of entries then gives the table.
TEST(Opt, ArraysWhoseValueLeavesOutTheirHeaderAreReadByTheEntryCount) {
  // Two vertices of two 16-bit coordinates; the first coordinate, read as an
  // entry's id word, has the complex flag: reading on by the length fails.
  const Bytes vertices =
      Cat({U16(2), U16(2), U16(4), U16(0x9000), U16(0x10), U16(0x100), U16(0x200)});
  const Bytes segments = Cat({U16(3), U16(3), U16(0xFFF0), U32(1), U32(2), U32(3)});
  const Bytes name = Cat({U16(u'P'), U16(0)});
  const Bytes table = Cat({Entry(0x0181, 7), Entry(0xC145, 8), Entry(0x8146, 12), Entry(0xC380, 4),
                           vertices, segments, name});
  const auto length = static_cast<std::uint32_t>(table.size());
  TOPT opt;
  TEscherBytes bytes(table);
  opt.LoadFromStream(bytes, length, 4);
  ASSERT_EQ(opt.Count(), 4u);
  EXPECT_EQ(opt.GetItemValue(1), 8u);  // as read
  EXPECT_EQ(opt.GetComplexData(1).size(), vertices.size());
  EXPECT_EQ(opt.GetComplexData(2).size(), segments.size());
  EXPECT_EQ(opt.GetString(0x0380), u"P");
  EXPECT_EQ(opt.SaveToBuffer(false), table);

  // Only the header that matches its value is outside it, and only a count
  // that fills the table exactly is taken.
  Bytes wrongHeader = table;
  wrongHeader[4 * 6 + 4] = 5;  // the vertices' element size
  const std::string kError = "Error when reading OPT items, Length <> 0";
  EXPECT_EQ(LoadError(wrongHeader, length), kError);
  for (std::uint16_t count : {0, 3, 6}) {
    TOPT other;
    TEscherBytes again(table);
    try {
      other.LoadFromStream(again, length, count);
      ADD_FAILURE() << count << " entries read";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), kError) << count;
    }
  }
}

TEST(Opt, AccessorsAnswerForMissingAndPresentProperties) {
  TOPT opt;
  EXPECT_EQ(opt.GetValue(0x0181), -1);
  EXPECT_EQ(opt.GetBlipId(), -1);
  EXPECT_EQ(opt.GetTextId(), 0u);
  EXPECT_EQ(opt.GetString(0x0105), u"");
  opt.SetString(0x0105, u"none");  // absent: nothing added
  EXPECT_EQ(opt.Count(), 0u);
  try {
    opt.SetBlipId(3);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Shape has no Blip Id");
  }

  opt.Add(0x0080, 0x1234);
  opt.Add(0x0104, 3, true);
  opt.Add(0x0104, 9, true);
  opt.AddString(0x0105, u"logo.png");
  opt.AddComplex(0x0145, 1)[0] = 0x55;  // one byte: no string in it
  EXPECT_EQ(opt.InstanceCount(), 0);    // adding leaves the count as held
  opt.UpdateInstanceCount();
  EXPECT_EQ(opt.InstanceCount(), 5);
  EXPECT_EQ(opt.GetTextId(), 0x1234u);
  EXPECT_EQ(opt.GetBlipId(), 3);  // the first blip id only
  opt.SetBlipId(2);
  EXPECT_EQ(opt.GetItemValue(1), 2u);
  EXPECT_EQ(opt.GetItemValue(2), 9u);
  EXPECT_EQ(opt.GetIdWord(3), 0xC105);
  EXPECT_EQ(opt.GetItemValue(3), 18u);
  EXPECT_EQ(opt.GetString(0x0105), u"logo.png");
  EXPECT_EQ(opt.GetString(0x0145), u"");
  opt.SetString(0x0105, u"x");
  EXPECT_EQ(opt.GetItemValue(3), 4u);
  EXPECT_EQ(opt.GetString(0x0105), u"x");
  EXPECT_EQ(opt.IndexOf(0x0104), 1);
  EXPECT_EQ(opt.IndexOf(0x0999), -1);

  TOPT copy;
  copy.Add(0x01C0, 1);
  opt.CopyTo(copy);
  EXPECT_EQ(copy.Count(), 6u);
  EXPECT_EQ(copy.InstanceCount(), 5);  // the source's count of properties
  EXPECT_EQ(copy.GetString(0x0105), u"x");
}

}  // namespace
}  // namespace xls
