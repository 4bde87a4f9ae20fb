/*
 * Checks print settings that live mostly in a sheet's records, and the page breaks that are packed
 * into records of their own. Setters are verified by reading the raw record bytes, and getters by
 * storing bytes first, so the two directions are tested apart from each other. The page setup
 * record 0x00A1 holds paper, scale, first page, option word, resolution, margins and copies at
 * fixed offsets, while gridlines, headings and centring each have a record of their own. Page
 * break positions count from 0 in memory and are one higher in the record.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "biff/RecordStorage2.h"
#include "tests/support/Bytes.h"
#include "workbook/Exception.h"
#include "workbook/PrintSettings2.h"

namespace xls {
namespace {

using support::ParseHex;

using Bytes = std::vector<std::uint8_t>;
using PO = TPrintSetupOption;
using Fields = std::array<std::uint16_t, 3>;

// A sheet's records, given their defaults before the print settings exist.
struct SheetRecords : TRecordStorageSheet {
  // Running this in the constructor means the defaults are in place before any later member that
  // reads the records is built.
  SheetRecords() { SetDefaults(); }
};

class PrintSettingsTest : public ::testing::Test {
 protected:
  Bytes Data(std::uint16_t id) { return records.Slot(id)->Data; }
  // Replaces the whole content of the record, which lets a test put in a shorter one or one with
  // unusual flags.
  void Store(std::uint16_t id, const std::string& hex) { records.StoreDefault(id, ParseHex(hex)); }
  // The argument is a byte offset, not a word index: 4 is the first page number and 10 the option
  // word.
  std::uint16_t SetupWord(std::size_t at) { return records.Slot(0x00A1)->Word(at); }

  SheetRecords records;
  // Must stay declared after records: members are built in order of declaration, and the settings
  // are given the record storage when they are built.
  TPrintSettings print{records};
};

TEST_F(PrintSettingsTest, NewSettingsArePortraitFromPageOneWithoutMargins) {
  EXPECT_EQ(print.GetOptions(), TPrintSetupOptions({PO::psoPortrait}));
  // The default option word 0x06B6 is replaced; the resolutions stay 0.
  EXPECT_EQ(Data(0x00A1), ParseHex("00 00 64 00 01 00 01 00 01 00 02 00 00 00 00 00 "
                                   "00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 E0 3F 00 00"));
  for (std::uint16_t id : {0x002A, 0x002B, 0x0083, 0x0084}) EXPECT_EQ(Data(id), ParseHex("00 00"));
  EXPECT_EQ(print.GetStartingPage(), 1);
  EXPECT_EQ(print.GetScalingFactor(), 100);
  EXPECT_EQ(print.GetPaperSize(), TPaperSize::psNone);
  EXPECT_EQ(print.GetHeaderMargin(), 0.5);
  EXPECT_EQ(print.GetFooterMargin(), 0.5);
  for (double m : {print.MarginLeft, print.MarginRight, print.MarginTop, print.MarginBottom}) {
    EXPECT_EQ(m, -1.0);
  }
  // The unset value of -1 inch is converted like any other, which gives -2.54, so a caller working
  // in centimetres has to test for a negative margin rather than for -1.
  EXPECT_DOUBLE_EQ(print.GetMarginTopCm(), -2.54);
  EXPECT_TRUE(print.Header.empty());
  EXPECT_TRUE(print.Footer.empty());
  EXPECT_TRUE(print.HorizPagebreaks().Empty());
  EXPECT_TRUE(print.VertPagebreaks().Empty());
}

TEST_F(PrintSettingsTest, CentimetreMarginsConvertInches) {
  // Only inches are stored. The setter divides by 2.54, so 5.08 becomes 2.0, and the getter
  // multiplies, so 0.75 inches reads as 1.905.
  print.SetMarginLeftCm(2.54);
  EXPECT_DOUBLE_EQ(print.MarginLeft, 1.0);
  print.SetMarginRightCm(5.08);
  print.SetMarginTopCm(1.27);
  print.SetMarginBottomCm(0.0);
  EXPECT_DOUBLE_EQ(print.MarginRight, 2.0);
  EXPECT_DOUBLE_EQ(print.MarginTop, 0.5);
  EXPECT_EQ(print.MarginBottom, 0.0);
  print.MarginBottom = 0.75;
  EXPECT_DOUBLE_EQ(print.GetMarginBottomCm(), 1.905);
  EXPECT_DOUBLE_EQ(print.GetMarginLeftCm(), 2.54);
}

TEST_F(PrintSettingsTest, OptionsSetTheBooleanRecordsAndTheWholeSetupWord) {
  struct Case {
    TPrintSetupOptions options;
    const char* headers;
    const char* gridlines;
    const char* hcenter;
    const char* vcenter;
    // Expected option word without the first-page flag. Gridlines, headings and centring add
    // nothing to it, as they go to the four records above; the last case is 0x01 + 0x08 + 0x10 +
    // 0x20 = 0x39.
    std::uint16_t setup;
  };
  const Case cases[] = {
      {{PO::psoGridlines, PO::psoVertCenter}, "00 00", "01 00", "00 00", "01 00", 0x0000},
      {{PO::psoRowColHeading, PO::psoHorizCenter, PO::psoPortrait},
       "01 00",
       "00 00",
       "01 00",
       "00 00",
       0x0002},
      {{PO::psoLeftToRight, PO::psoNoColor, PO::psoDraftQuality, PO::psoNotes},
       "00 00",
       "00 00",
       "00 00",
       "00 00",
       0x0039},
  };
  // "No printer settings" and the rest go; the first-page flag is
  // StartingPage's and stays as it was.
  for (const std::uint16_t before : {0xFFFF, 0xFF7F}) {
    for (const Case& c : cases) {
      // The two starting words differ only in bit 0x0080. All other bits are set beforehand, so
      // any bit that SetOptions fails to clear shows up in the comparison.
      records.GetSetup().SetWord(10, before);
      print.SetOptions(c.options);
      EXPECT_EQ(Data(0x002A), ParseHex(c.headers));
      EXPECT_EQ(Data(0x002B), ParseHex(c.gridlines));
      EXPECT_EQ(Data(0x0083), ParseHex(c.hcenter));
      EXPECT_EQ(Data(0x0084), ParseHex(c.vcenter));
      // For the last case this expects 0x00B9 when the flag was set before and 0x0039 when it was
      // not.
      EXPECT_EQ(SetupWord(10), c.setup | (before & 0x0080));
      EXPECT_EQ(print.GetOptions(), c.options);
    }
  }
}

TEST_F(PrintSettingsTest, StartingPageIsPutInForce) {
  // A new sheet numbers its pages on from the sheet before.
  EXPECT_EQ(SetupWord(10) & 0x0080, 0);
  // Storing the number also sets flag 0x0080, so the word goes from 0x0002 to 0x0082. SetOptions
  // then drops portrait but keeps the flag.
  print.SetStartingPage(5);
  EXPECT_EQ(SetupWord(4), 5);
  EXPECT_EQ(SetupWord(10), 0x0082);
  print.SetOptions({PO::psoGridlines});
  EXPECT_EQ(SetupWord(10), 0x0080);
  EXPECT_EQ(print.GetOptions(), TPrintSetupOptions({PO::psoGridlines}));
  // Page 1 asked for explicitly still keeps the flag; only Clear returns to numbering on from the
  // sheet before.
  print.SetStartingPage(1);
  EXPECT_EQ(SetupWord(10), 0x0080);
  print.Clear();
  EXPECT_EQ(SetupWord(4), 1);
  EXPECT_EQ(SetupWord(10), 0x0002);
}

TEST_F(PrintSettingsTest, OptionsReadFromAFileReportSetFlagsAndRecordsHoldingOne) {
  Store(0x00A1,
        "09 00 64 00 01 00 01 00 01 00 B6 06 58 02 58 02 "
        "00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 E0 3F 01 00");
  Store(0x002B, "01 00");
  Store(0x0083, "02 00");  // only 1 means true
  // Portrait, draft and notes come from bits 0x02, 0x10 and 0x20 of the word 0x06B6. Its other set
  // bits have no option and are not reported. Gridlines come from record 0x002B, and the 2 in
  // 0x0083 leaves horizontal centring off.
  EXPECT_EQ(print.GetOptions(), TPrintSetupOptions({PO::psoGridlines, PO::psoPortrait,
                                                    PO::psoDraftQuality, PO::psoNotes}));
  EXPECT_EQ(print.GetResolution(), 600);
  EXPECT_EQ(print.GetCopies(), 1);
}

TEST_F(PrintSettingsTest, PaperSizeIsTheLowByteOfThePaperField) {
  Store(0x00A1,
        "09 01 64 00 01 00 01 00 01 00 B6 06 00 00 00 00 "
        "00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 E0 3F 00 00");
  // The stored field is 0x0109, and only its low byte, 9, names the paper. Setting a size writes
  // the whole field, so the high byte becomes 0.
  EXPECT_EQ(print.GetPaperSize(), TPaperSize::psA4);
  print.SetPaperSize(TPaperSize::psA4);
  EXPECT_EQ(Data(0x00A1)[0], 0x09);
  EXPECT_EQ(Data(0x00A1)[1], 0x00);
  // Codes past the named sizes survive.
  print.SetPaperSize(static_cast<TPaperSize>(200));
  EXPECT_EQ(static_cast<int>(print.GetPaperSize()), 200);
  EXPECT_EQ(static_cast<int>(TPaperSize::psA3ExtraTransverse), 68);
  EXPECT_EQ(static_cast<int>(TPaperSize::psEnvInvite), 47);
}

TEST_F(PrintSettingsTest, SetupFieldsAreWrittenWhereTheRecordHoldsThem) {
  print.SetPaperSize(TPaperSize::psLetter);
  print.SetScalingFactor(85);
  print.SetStartingPage(3);
  // 70000 is 0x11170, so 0x1170 is kept, stored as 70 11 and read back as 4464. No error is
  // raised.
  print.SetResolution(70000);  // a 16-bit field keeps the low 16 bits
  print.SetHeaderMargin(0.25);
  print.SetFooterMargin(1.0);
  print.SetCopies(2);
  // The first page number brings its flag 0x0080 into the option word.
  EXPECT_EQ(Data(0x00A1), ParseHex("01 00 55 00 03 00 01 00 01 00 82 00 70 11 00 00 "
                                   "00 00 00 00 00 00 D0 3F 00 00 00 00 00 00 F0 3F 02 00"));
  EXPECT_EQ(print.GetResolution(), 70000 & 0xFFFF);
  EXPECT_EQ(print.GetScalingFactor(), 85);
  EXPECT_EQ(print.GetStartingPage(), 3);
  EXPECT_EQ(print.GetHeaderMargin(), 0.25);
  EXPECT_EQ(print.GetFooterMargin(), 1.0);
  EXPECT_EQ(print.GetCopies(), 2);
}

TEST_F(PrintSettingsTest, ShortSetupReadsZeroAndIsNotGrown) {
  // These 12 bytes end right after the option word, so resolution, margins and copies lie past the
  // end. Reading them gives 0 and setting them does nothing, which leaves the record at the length
  // it was read with.
  const std::string shortSetup = "09 00 64 00 01 00 01 00 01 00 02 00";
  Store(0x00A1, shortSetup);
  EXPECT_EQ(print.GetPaperSize(), TPaperSize::psA4);
  EXPECT_EQ(print.GetResolution(), 0);
  EXPECT_EQ(print.GetHeaderMargin(), 0.0);
  EXPECT_EQ(print.GetCopies(), 0);
  print.SetCopies(2);
  print.SetFooterMargin(1.0);
  print.SetResolution(600);
  EXPECT_EQ(Data(0x00A1), ParseHex(shortSetup));
  // Even an empty record is tolerated: the option word reads as 0, and Clear skips what it cannot
  // write.
  Store(0x00A1, "");
  EXPECT_EQ(print.GetOptions(), TPrintSetupOptions());
  EXPECT_NO_THROW(print.Clear());
}

TEST_F(PrintSettingsTest, ClearKeepsThePaperSize) {
  print.SetPaperSize(TPaperSize::psA4);
  print.SetStartingPage(7);
  print.SetOptions({PO::psoGridlines});
  print.MarginTop = 2.0;
  print.Header = u"&P";
  print.HorizPagebreaks().Add();
  print.VertPagebreaks().Add();
  print.Clear();
  EXPECT_EQ(print.GetStartingPage(), 1);
  EXPECT_EQ(print.GetOptions(), TPrintSetupOptions({PO::psoPortrait}));
  EXPECT_EQ(print.MarginTop, -1.0);
  EXPECT_EQ(print.HorizPagebreaks().Count(), 0u);
  EXPECT_EQ(print.VertPagebreaks().Count(), 0u);
  // Paper size is the exception: Clear resets the first page, options, margins and breaks but
  // leaves the size that was chosen.
  EXPECT_EQ(print.GetPaperSize(), TPaperSize::psA4);
}

// Settings may be built before the records have contents. Getters then read zero or no options,
// whereas a setter raises. After SetDefaults, a call to Clear is what brings the settings to their
// normal starting state.
TEST(PrintSettings, RecordsWithoutDefaultsAreLeftForClear) {
  TRecordStorageSheet records;  // defaults not given yet
  TPrintSettings print(records);
  EXPECT_EQ(print.MarginLeft, -1.0);
  EXPECT_EQ(print.GetStartingPage(), 0);
  EXPECT_EQ(print.GetOptions(), TPrintSetupOptions());
  EXPECT_THROW(print.SetCopies(1), Exception);
  records.SetDefaults();
  print.Clear();
  EXPECT_EQ(print.GetStartingPage(), 1);
  EXPECT_EQ(print.GetOptions(), TPrintSetupOptions({PO::psoPortrait}));
}

TEST(Pagebreaks, NewBreaksSpanTheWholeSheetWhenWritten) {
  THorizPagebreaks horiz;
  THorizPagebreak& h = horiz.Add();
  EXPECT_EQ(h.Row, 0);
  EXPECT_EQ(h.Col1, 0);
  EXPECT_EQ(h.Col2, 255);
  // The fields are the position plus one, then the first and last cell of the break's extent. The
  // extent is written as it stands, without the added one.
  EXPECT_EQ(h.RecordFields(), (Fields{1, 0, 255}));

  TVertPagebreaks vert;
  TVertPagebreak& v = vert.Add();
  EXPECT_EQ(v.Col, 0);
  EXPECT_EQ(v.Row1, 0);
  EXPECT_EQ(v.Row2, 65535);
  EXPECT_EQ(v.RecordFields(), (Fields{1, 0, 65535}));
}

TEST(Pagebreaks, BreakPositionIsTheRecordValueLessOne) {
  THorizPagebreaks horiz;
  horiz.Add().Row = 9;
  EXPECT_EQ(horiz.GetItem(0).RecordFields(), (Fields{10, 0, 255}));

  // Read and written again, a file's break is unchanged.
  THorizPagebreak& h = horiz.Add();
  h.SetFromRecord(20, 2, 30);
  EXPECT_EQ(h.Row, 19);
  EXPECT_EQ(h.Col1, 2);
  EXPECT_EQ(h.Col2, 30);
  EXPECT_EQ(h.RecordFields(), (Fields{20, 2, 30}));

  TVertPagebreaks vert;
  TVertPagebreak& v = vert.Add();
  // A record value of 0 becomes position -1, which is kept so that writing it gives 0 again. Code
  // that uses the position must therefore expect -1.
  v.SetFromRecord(0, 0, 65535);
  EXPECT_EQ(v.Col, -1);
  EXPECT_EQ(v.RecordFields(), (Fields{0, 0, 65535}));
  EXPECT_EQ(vert.Count(), 1u);
  EXPECT_THROW(vert.GetItem(1), std::out_of_range);
}

TEST(Pagebreaks, FieldsOutsideSixteenBitsRaiseInsteadOfPilingUpAtTheEnd) {
  // These extremes catch arithmetic done too early: adding one to the largest 32-bit value would
  // overflow, so the range has to be checked on the position itself. The messages show that
  // original position, not the value plus one.
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  const struct {
    THorizPagebreak h;
    const char* message;
  } horiz[] = {
      {{65535, 0, 255}, "Page break row 65535 out of range"},
      {{70000, 0, 255}, "Page break row 70000 out of range"},
      {{kMax, 0, 255}, "Page break row 2147483647 out of range"},
      {{-2, 0, 255}, "Page break row -2 out of range"},
      {{9, -5, 255}, "Page break first column -5 out of range"},
      {{9, 0, 70000}, "Page break last column 70000 out of range"},
  };
  for (const auto& c : horiz) {
    try {
      c.h.RecordFields();
      // Reached only when nothing was thrown; without it, a value wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  const struct {
    TVertPagebreak v;
    const char* message;
  } vert[] = {
      {{kMin, 0, 65535}, "Page break column -2147483648 out of range"},
      {{65535, 0, 65535}, "Page break column 65535 out of range"},
      {{3, 0, kMax}, "Page break last row 2147483647 out of range"},
      {{3, -1, 65535}, "Page break first row -1 out of range"},
  };
  for (const auto& c : vert) {
    try {
      c.v.RecordFields();
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The last fields that fit, and a read record's row 0.
  EXPECT_EQ((THorizPagebreak{65534, 0, 65535}.RecordFields()), (Fields{65535, 0, 65535}));
  EXPECT_EQ((TVertPagebreak{-1, 0, 65535}.RecordFields()), (Fields{0, 0, 65535}));
  THorizPagebreaks breaks;
  breaks.Add().Row = 65535;
  // One break out of range makes the whole record fail rather than being left out.
  EXPECT_THROW(breaks.RecordData(true), Exception);
}

TEST(Pagebreaks, MoreBreaksThanOneRecordHoldsRaise) {
  const struct {
    bool biff8;
    // Largest number of breaks that fits. An entry takes 6 bytes in BIFF8 and 2 in the older form,
    // after a 2-byte count: 2 + 1370 * 6 = 8222, within the 8224 bytes of a BIFF8 record, and 2 +
    // 1039 * 2 = 2080, exactly the older limit.
    std::size_t room;
  } cases[] = {{true, 1370}, {false, 1039}};
  for (const auto& c : cases) {
    THorizPagebreaks breaks;
    // The rows stay in range, at most 1369 * 40 = 54760, and so does the extra 65000 below. The
    // error can therefore come only from the number of breaks.
    for (std::size_t i = 0; i < c.room; ++i) breaks.Add().Row = static_cast<std::int32_t>(i * 40);
    EXPECT_EQ(breaks.RecordData(c.biff8).size(), 2 + c.room * (c.biff8 ? 6 : 2));
    breaks.Add().Row = 65000;
    try {
      breaks.RecordData(c.biff8);
      ADD_FAILURE() << "accepted " << c.room + 1 << " breaks";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Too many page breaks: " + std::to_string(c.room + 1));
    }
  }
}

TEST(Pagebreaks, RecordDataOfNewBreaksSpansTheWholeSheet) {
  THorizPagebreaks horiz;
  // With no breaks the data is empty, without even a zero count, so a caller can tell that there
  // is nothing to write.
  EXPECT_TRUE(horiz.RecordData(true).empty());
  horiz.Add().Row = 9;
  horiz.Add().Row = 19;
  // After the count of 2 come rows 9 and 19 as 0A 00 and 14 00, each followed by columns 0 and
  // 255. The older form below drops the columns.
  EXPECT_EQ(horiz.RecordData(true), ParseHex("02 00 0A 00 00 00 FF 00 14 00 00 00 FF 00"));
  EXPECT_EQ(horiz.RecordData(false), ParseHex("02 00 0A 00 14 00"));

  TVertPagebreaks vert;
  vert.Add().Col = 3;
  EXPECT_EQ(vert.RecordData(true), ParseHex("01 00 04 00 00 00 FF FF"));
  EXPECT_EQ(vert.RecordData(false), ParseHex("01 00 04 00"));
}

TEST(Pagebreaks, ReadRecordRoundTripsBothForms) {
  const struct {
    const char* data;
    bool biff8;
  } cases[] = {
      {"02 00 0A 00 00 00 FF 00 14 00 02 00 10 00", true},
      {"03 00 0A 00 14 00 1E 00", false},
      {"00 00", true},
  };
  for (const auto& c : cases) {
    THorizPagebreaks horiz;
    horiz.ReadRecord(ParseHex(c.data), c.biff8);
    // A record with a count of 0 is accepted but not reproduced: it reads as no breaks, and no
    // breaks write no data.
    const Bytes expected = std::string(c.data) == "00 00" ? Bytes{} : ParseHex(c.data);
    EXPECT_EQ(horiz.RecordData(c.biff8), expected) << c.data;
    TVertPagebreaks vert;
    vert.ReadRecord(ParseHex(c.data), c.biff8);
    if (!c.biff8) {
      // The older form holds positions only: breaks span every row.
      EXPECT_EQ(vert.GetItem(2).Col, 29);
      EXPECT_EQ(vert.GetItem(2).Row1, 0);
      EXPECT_EQ(vert.GetItem(2).Row2, 65535);
    }
  }
  THorizPagebreaks horiz;
  horiz.ReadRecord(ParseHex("01 00 0A 00 02 00 10 00"), true);
  EXPECT_EQ(horiz.GetItem(0).Row, 9);
  EXPECT_EQ(horiz.GetItem(0).Col1, 2);
  EXPECT_EQ(horiz.GetItem(0).Col2, 16);
}

TEST(Pagebreaks, CountBeyondTheRecordRaisesAndAddsNothing) {
  const struct {
    const char* data;
    bool biff8;
    const char* message;
  } cases[] = {
      {"02 00 0A 00 00 00 FF 00", true,
       "Page break record holds 6 bytes of entries, too few for 2 breaks"},
      {"FF FF 0A 00", false,
       "Page break record holds 2 bytes of entries, too few for 65535 breaks"},
      {"01", true, "Unexpected end of data: 2 bytes wanted at offset 0 of 1"},
  };
  // The count is checked against the bytes that follow before any break is added. Two BIFF8 breaks
  // need 12 bytes and only 6 are there, so even the complete first entry is not kept. The last
  // case is too short to hold the count itself.
  for (const auto& c : cases) {
    THorizPagebreaks horiz;
    try {
      horiz.ReadRecord(ParseHex(c.data), c.biff8);
      ADD_FAILURE() << "accepted " << c.data;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(horiz.Count(), 0u);
  }
}

}  // namespace
}  // namespace xls
