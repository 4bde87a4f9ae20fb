/*
 * Checks that TEncodeFormula turns formula text into postfix Excel 97 token bytes, and that bad
 * text raises an Exception with a fixed message. Encode hooks a new encoder to a FakeBook, which
 * answers for names and sheets, and returns the written bytes as spaced hex; Error runs the same
 * path and returns the exception text. The EncodeCase rows test one formula each, while later
 * tests cover added sheet entries, limits, buffer contents and the separators. The last test sends
 * the bytes through DecodeFormula and expects the first text again.
 */
#include "formula/EncodeFormula2.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "formula/DecodeFormula2.h"
#include "formula/FormulaText2.h"
#include "formula_bytes.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSUtils2.h"

namespace xls {
namespace {

using test::Bytes;
using test::ParseHex;
using test::SpacedHex;

// A book whose sheets are Sheet1, Sheet2, "My Sheet" and 生产, whose second
// sheet already has EXTERNSHEET entry 0, and whose names are MYNAME and Rate.
// Entries it would add are recorded.
struct FakeBook {
  // Held in upper case because Attach compares them with WideUpper of the requested name. The
  // position is the sheet index given to the encoder, so Sheet2 is 1 and My Sheet is 2.
  std::vector<std::u16string> sheets{u"SHEET1", u"SHEET2", u"MY SHEET", u"生产"};
  std::vector<std::u16string> added;
  int lookups = 0;

  void Attach(TEncodeFormula& e) {
    e.OnNameIndex = [](std::u16string_view name, std::int32_t& index) {
      const std::u16string upper = WideUpper(name);
      // A zero-based index, or -1 when unknown. The token holds the index plus one, so MyName,
      // index 0, is written as 43 01 00 00 00.
      index = upper == u"MYNAME" ? 0 : (upper == u"RATE" ? 1 : -1);
    };
    e.OnExternSheet = [this](std::u16string_view path, std::u16string_view file,
                             std::u16string_view sheet, std::u16string_view name, bool add,
                             std::int32_t& ext, std::int32_t& index) {
      ++lookups;
      // Both stay -1 for an unknown sheet. For a known sheet without an entry, asked with add
      // false, index is set while ext stays -1, which tells the two cases apart.
      ext = index = -1;
      if (!path.empty() || !file.empty()) return;
      for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (WideUpper(sheet) != sheets[i]) continue;
        index = static_cast<std::int32_t>(i);
        if (!name.empty()) index = 0;  // the sheet's first name
        if (i == 1) {
          ext = 0;
        } else if (add) {
          added.emplace_back(sheet);
          // Taken after the push because entry 0 is Sheet2's: the first added sheet gets 1, the
          // next 2.
          ext = static_cast<std::int32_t>(added.size());
        }
      }
    };
  }
};

// Runs one formula through a new encoder, so no encoder state passes from one call to the next.
// lastSheet is left alone when encoding throws.
std::string Encode(std::u16string_view text, std::size_t capacity = 8224,
                   std::int32_t* lastSheet = nullptr, FakeBook* book = nullptr) {
  FakeBook own;
  FakeBook& b = book ? *book : own;
  TEncodeFormula encoder;
  b.Attach(encoder);
  // The 0xEE fill makes bytes that are counted in n but not written show up in the hex, where
  // zeros could pass for token bytes.
  Bytes buffer(capacity, 0xEE);
  const std::size_t n = encoder.Encode(text, buffer);
  if (lastSheet) *lastSheet = encoder.LastSheetIndex();
  buffer.resize(n);
  return SpacedHex(buffer);
}

// A formula that passes against expectation shows up as "no error" in the comparison. Other
// exception types are not caught here and fail the test by themselves.
std::string Error(std::u16string_view text, std::size_t capacity = 8224) {
  try {
    Encode(text, capacity);
  } catch (const Exception& e) {
    return e.what();
  }
  return "no error";
}

struct EncodeCase {
  std::u16string_view text;
  // Operands come before their operator: 1+2*3 gives three 1E numbers, then 05 for the product and
  // 03 for the sum. 1E holds a 16-bit whole number, low byte first, so 40000 is 40 9C. Above
  // 65535, or with a fraction, 1F and an eight-byte double take its place.
  const char* bytes;
};
// Test names show the text, quoted (blanks count).
void PrintTo(const EncodeCase& c, std::ostream* os) {
  *os << '[' << Utf16ToUtf8(std::u16string(c.text)) << ']';
}

class EncodeFormula : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeFormula, WritesTheTokens) {
  EXPECT_EQ(Encode(GetParam().text), SpacedHex(ParseHex(GetParam().bytes)))
      << Utf16ToUtf8(std::u16string(GetParam().text));
}

// Cell token 64 holds the row, the column and a flag byte, where 40 marks a relative column and 80
// a relative row: A1 ends in C0, a$1 in 40. Functions with a fixed argument count use 41 and the
// id; the others use 42, the count, then the id. SUM(A1,) is 42 02 04 00, since the empty place
// after the comma counts as an argument, written 16. Chains of ^ group to the left, so 2^3^2 is
// (2^3)^2.
INSTANTIATE_TEST_SUITE_P(
    Texts, EncodeFormula,
    ::testing::Values(
        EncodeCase{u"1+2", "1E 01 00 1E 02 00 03"},
        EncodeCase{u"1+2*3", "1E 01 00 1E 02 00 1E 03 00 05 03"},
        EncodeCase{u"(1+2)*3", "1E 01 00 1E 02 00 03 15 1E 03 00 05"},
        EncodeCase{u"((A1))", "64 00 00 00 C0 15 15"},
        EncodeCase{u"((1)+(2))", "1E 01 00 15 1E 02 00 15 03 15"}, EncodeCase{u"40000", "1E 40 9C"},
        EncodeCase{u"70000", "1F 00 00 00 00 00 17 F1 40"},
        EncodeCase{u"1.5", "1F 00 00 00 00 00 00 F8 3F"}, EncodeCase{u"-1", "1E 01 00 13"},
        EncodeCase{u"+1", "1E 01 00 12"}, EncodeCase{u"--1", "1E 01 00 13 13"},
        EncodeCase{u"$A$1", "64 00 00 00 00"}, EncodeCase{u"A1", "64 00 00 00 C0"},
        EncodeCase{u"a$1", "64 00 00 00 40"}, EncodeCase{u"$IV65536", "64 FF FF FF 80"},
        EncodeCase{u"B2:A1", "65 01 00 00 00 01 C0 00 C0"},
        EncodeCase{u"SUM(A1,IF(B1,1,2))",
                   "64 00 00 00 C0 64 00 00 01 C0 1E 01 00 1E 02 00 42 03 01 00 42 02 04 00"},
        EncodeCase{u"ABS(-1)", "1E 01 00 13 41 18 00"}, EncodeCase{u"RAND()", "41 3F 00"},
        EncodeCase{u"rand( )", "41 3F 00"}, EncodeCase{u"TRUE", "1D 01"},
        EncodeCase{u"false", "1D 00"}, EncodeCase{u"TRUE()", "41 22 00"},
        EncodeCase{u"\"abc\"", "17 03 01 61 00 62 00 63 00"},
        EncodeCase{u"Sheet2!B3", "5A 00 00 02 00 01 C0"},
        EncodeCase{u"1 + 2", "1E 01 00 19 40 00 01 1E 02 00 19 40 00 01 03"}, EncodeCase{u"", ""},
        EncodeCase{u"   ", ""},
        // Precedence as every spreadsheet reads it.
        EncodeCase{u"A1=B1+1", "64 00 00 00 C0 64 00 00 01 C0 1E 01 00 03 0B"},
        EncodeCase{u"1&2+3", "1E 01 00 1E 02 00 1E 03 00 03 08"},
        EncodeCase{u"1<=2&3", "1E 01 00 1E 02 00 1E 03 00 08 0A"},
        EncodeCase{u"1<>2", "1E 01 00 1E 02 00 0E"},
        EncodeCase{u"1-2-3", "1E 01 00 1E 02 00 04 1E 03 00 04"},
        EncodeCase{u"2^3^2", "1E 02 00 1E 03 00 07 1E 02 00 07"},
        EncodeCase{u"2*3^2", "1E 02 00 1E 03 00 1E 02 00 07 05"},
        EncodeCase{u"-1+2", "1E 01 00 13 1E 02 00 03"},
        EncodeCase{u"-2^2", "1E 02 00 13 1E 02 00 07"},
        EncodeCase{u"2^-1", "1E 02 00 1E 01 00 13 07"},
        EncodeCase{u"A1*-B1", "64 00 00 00 C0 64 00 00 01 C0 13 05"},
        EncodeCase{u"50%", "1E 32 00 14"}, EncodeCase{u"2^50%", "1E 02 00 1E 32 00 14 07"},
        EncodeCase{u"-5%", "1E 05 00 13 14"},
        // Numbers.
        EncodeCase{u"1E-5", "1F F1 68 E3 88 B5 F8 E4 3E"},
        EncodeCase{u"1E+20", "1F 40 8C B5 78 1D AF 15 44"}, EncodeCase{u"1.0", "1E 01 00"},
        EncodeCase{u"2E3", "1E D0 07"}, EncodeCase{u"65535", "1E FF FF"},
        EncodeCase{u"65536", "1F 00 00 00 00 00 00 F0 40"},
        EncodeCase{u".5", "1F 00 00 00 00 00 00 E0 3F"},
        // Blanks around operands, kept where the format has a place for them.
        EncodeCase{u"A1 + B1", "64 00 00 00 C0 19 40 00 01 64 00 00 01 C0 19 40 00 01 03"},
        EncodeCase{u" 1", "19 40 00 01 1E 01 00"}, EncodeCase{u"1 ", "1E 01 00"},
        EncodeCase{u"( 1 )", "19 40 00 01 1E 01 00 19 40 04 01 15"},
        EncodeCase{u"2* (1)", "1E 02 00 1E 01 00 19 40 02 01 15 05"},
        EncodeCase{u"SUM( A1 , B1 )",
                   "19 40 00 01 64 00 00 00 C0 19 40 00 01 64 00 00 01 C0 42 02 04 00"},
        EncodeCase{u"1 %", "1E 01 00 19 40 00 01 14"},
        EncodeCase{u"- 1", "19 40 00 01 1E 01 00 13"},
        // Strings: the two quote kinds apart, doubled quotes undoubled.
        EncodeCase{u"IF(A1,\"it's\",\"no\")",
                   "64 00 00 00 C0 17 04 01 69 00 74 00 27 00 73 00 17 02 01 6E 00 6F 00"
                   " 42 03 01 00"},
        EncodeCase{u"\"a\"\"b\"", "17 03 01 61 00 22 00 62 00"}, EncodeCase{u"\"\"", "17 00 01"},
        EncodeCase{u"'1'", "17 01 01 31 00"}, EncodeCase{u"\"生\"", "17 01 01 1F 75"},
        // Sheets, names, errors, missing arguments, reference operators.
        EncodeCase{u"'Sheet2'!$B$3", "5A 00 00 02 00 01 00"},
        EncodeCase{u"sheet2!A1:B2", "3B 00 00 00 00 01 00 00 C0 01 C0"},
        EncodeCase{u"Sheet2!#REF!", "5C 00 00 00 00 00 00"},
        EncodeCase{u"Sheet2!Rate", "59 00 00 01 00 00 00"}, EncodeCase{u"MyName", "43 01 00 00 00"},
        EncodeCase{u"rate*2", "43 02 00 00 00 1E 02 00 05"}, EncodeCase{u"#N/A", "1C 2A"},
        EncodeCase{u"#ref!+#DIV/0!", "1C 17 1C 07 03"},
        EncodeCase{u"IF(A1,,1)", "64 00 00 00 C0 16 1E 01 00 42 03 01 00"},
        EncodeCase{u"SUM(A1,)", "64 00 00 00 C0 16 42 02 04 00"},
        EncodeCase{u"SUM((A1,B1))", "64 00 00 00 C0 64 00 00 01 C0 10 15 42 01 04 00"},
        EncodeCase{u"A1,B1", "64 00 00 00 C0 64 00 00 01 C0 10"},
        EncodeCase{u"A1:B2 B1:C3", "65 00 00 01 00 00 C0 01 C0 65 00 00 02 00 01 C0 02 C0 0F"},
        EncodeCase{u"A1:B2:C3", "65 00 00 01 00 00 C0 01 C0 64 02 00 02 C0 11"},
        // Whole columns and rows: every row (every column) of the sheet, held
        // absolute; corners as given.
        EncodeCase{u"SUM(A:A)", "65 00 00 FF FF 00 40 00 40 42 01 04 00"},
        EncodeCase{u"$A:$B", "65 00 00 FF FF 00 00 01 00"},
        EncodeCase{u"b:a", "65 00 00 FF FF 01 40 00 40"},
        EncodeCase{u"IV:$IV", "65 00 00 FF FF FF 40 FF 00"},
        EncodeCase{u"1:2", "65 00 00 01 00 00 80 FF 80"},
        EncodeCase{u"$3:$1", "65 02 00 00 00 00 00 FF 00"},
        EncodeCase{u"65536:65536", "65 FF FF FF FF 00 80 FF 80"},
        EncodeCase{u"Sheet2!A:B", "3B 00 00 00 00 FF FF 00 40 01 40"},
        EncodeCase{u"'My Sheet'!1:1", "3B 01 00 00 00 00 00 00 80 FF 80"},
        EncodeCase{u"A:B 2:2", "65 00 00 FF FF 00 40 01 40 65 01 00 01 00 00 80 FF 80 0F"},
        EncodeCase{u"Rate:B2", "43 02 00 00 00 64 01 00 01 C0 11"},
        // Worksheet functions the table used to flag.
        EncodeCase{u"LENB(\"x\")", "17 01 01 78 00 41 D3 00"},
        EncodeCase{u"DATEDIF(A1,B1,\"d\")",
                   "64 00 00 00 C0 64 00 00 01 C0 17 01 01 64 00 41 5F 01"}));

TEST(EncodeFormula, NamesTheSheetOfItsLast3dReference) {
  // Starts at a value that neither check expects, so a result that was never written would show.
  std::int32_t last = 9;
  EXPECT_EQ(Encode(u"Sheet2!B3", 8224, &last), "5A 00 00 02 00 01 C0");
  EXPECT_EQ(last, 1);
  EXPECT_EQ(Encode(u"A1", 8224, &last), "64 00 00 00 C0");
  EXPECT_EQ(last, -1);
}

// Adding an entry changes the workbook, so the encoder must not ask for one until the whole text
// has proved valid.
TEST(EncodeFormula, AddsMissingSheetEntriesOnlyOnceTheFormulaStands) {
  FakeBook book;
  std::int32_t last = -1;
  // Quoted names keep their case, also in any script.
  EXPECT_EQ(Encode(u"'My Sheet'!A1+'生产'!B1+'My Sheet'!C1", 8224, &last, &book),
            "5A 01 00 00 00 00 C0 5A 02 00 00 00 01 C0 03 5A 03 00 00 00 02 C0 03");
  // Entries follow the order of the text. My Sheet stands twice because FakeBook does not reuse an
  // added entry, so its two tokens hold 01 and 03.
  EXPECT_EQ(book.added, (std::vector<std::u16string>{u"My Sheet", u"生产", u"My Sheet"}));
  EXPECT_EQ(last, 2);

  FakeBook failing;
  EXPECT_THROW(Encode(u"'My Sheet'!A1+Nowhere", 8224, nullptr, &failing), Exception);
  EXPECT_TRUE(failing.added.empty());
  // The one lookup had add false, as nothing was added. Nowhere goes to OnNameIndex instead, and
  // its failure stops the work before any adding call.
  EXPECT_EQ(failing.lookups, 1);
}

// A message is a fixed opening, the text as typed, a carriage return and the detail. The detail
// shows names in upper case but quoted text as typed: foo gives FOO, 'abc' stays 'abc'. The vector
// constant message has no opening, so each row spells out its own.
TEST(EncodeFormula, RaisesWithTheTextAndTheDetail) {
  const std::string pre = "Error in formula ";
  struct Case {
    std::u16string_view text;
    std::string message;
  };
  // Rows end at 65536 and columns at IV, so A65537 and IW1 are taken as names and not found.
  // ROUND(1,2,) has three arguments, the last one empty, where ROUND takes two.
  const Case cases[] = {
      {u"{1,2}", "Vector constants not supported."},
      {u"FOO(1)", pre + "FOO(1)\rUnknown name FOO(1)"},
      {u"foo", pre + "foo\rUnknown name FOO"},
      {u"Nowhere!A1", pre + "Nowhere!A1\rUnknown name NOWHERE!A1"},
      {u"'abc'", pre + "'abc'\rUnknown name 'abc'"},
      {u"[Book.xls]Sheet1!A1", pre + "[Book.xls]Sheet1!A1\rUnknown name [BOOK.XLS]SHEET1!A1"},
      {u"GOTO(1)", pre + "GOTO(1)\rInvalid function name GOTO"},
      {u"SUM(1", pre + "SUM(1\rClosing paranthese missing in function"},
      {u"SUM(1,", pre + "SUM(1,\rClosing paranthese missing in function"},
      {u"\"abc", pre + "\"abc\rMissing quote characther in string \"abc"},
      {u"'abc", pre + "'abc\rMissing quote characther in string 'abc"},
      {u"1.2.3", pre + "1.2.3\rInvalid constant 1.2.3"},
      {u"1E", pre + "1E\rInvalid constant 1E"},
      {u"@A1", pre + "@A1\rInvalid constant @A1"},
      {u"#BAD!", pre + "#BAD!\rInvalid constant #BAD!"},
      {u"1+", pre + "1+\rInvalid symbol +"},
      {u"1+*2", pre + "1+*2\rInvalid symbol *"},
      {u"(1+2", pre + "(1+2\rInvalid symbol (1+2"},
      {u"1)", pre + "1)\rInvalid symbol )"},
      {u"1 2", pre + "1 2\rInvalid symbol 1"},
      {u"0:1", pre + "0:1\rInvalid symbol 0"},
      {u"1:65537", pre + "1:65537\rInvalid symbol 1"},
      {u"1:A", pre + "1:A\rUnknown name A"},
      {u"A:IW", pre + "A:IW\rUnknown name A"},
      // A fixed-count function with another count of arguments.
      {u"ABS(1,2)", pre + "ABS(1,2)\rInvalid symbol ABS(1,2)"},
      {u"abs()", pre + "abs()\rInvalid symbol ABS()"},
      {u"PI(1)", pre + "PI(1)\rInvalid symbol PI(1)"},
      {u"ROUND(1,2,)", pre + "ROUND(1,2,)\rInvalid symbol ROUND(1,2,)"},
      {u"[Book.xls", pre + "[Book.xls\rEnclosing characther ] missing"},
      {u"[ ]Sheet1!A1", pre + "[ ]Sheet1!A1\rInvalid filename "},
      {u"A0", pre + "A0\rUnknown name A0"},
      {u"IW1", pre + "IW1\rUnknown name IW1"},
      {u"A65537", pre + "A65537\rUnknown name A65537"},
  };
  for (const Case& c : cases) EXPECT_EQ(Error(c.text), c.message) << c.message;
}

TEST(EncodeFormula, LimitsSignsStringsAndNesting) {
  const std::u16string signs63 = std::u16string(63, u'-') + u"1";
  EXPECT_NO_THROW(Encode(signs63));
  EXPECT_EQ(Error(u"-" + signs63),
            "Error in formula " + Utf16ToUtf8(u"-" + signs63) + "\rTo many unary operators");
  // A string token holds its length in one byte, as in 17 03 01 for abc, so 255 characters is the
  // most it can state.
  const std::u16string s255 = u"\"" + std::u16string(255, u'x') + u"\"";
  EXPECT_NO_THROW(Encode(s255));
  const std::u16string s256 = u"\"" + std::u16string(256, u'x') + u"\"";
  EXPECT_EQ(Error(s256),
            "Error in formula " + Utf16ToUtf8(s256) + "\rStrings can have max 255 characthers");
  const std::u16string deep255 = std::u16string(255, u'(') + u"1" + std::u16string(255, u')');
  EXPECT_NO_THROW(Encode(deep255));
  const std::u16string deep = std::u16string(256, u'(') + u"1" + std::u16string(256, u')');
  EXPECT_EQ(Error(deep),
            "Error in formula " + Utf16ToUtf8(deep) + "\rNesting deeper than 255 levels");
  // Long operator chains do not nest.
  std::u16string chain = u"1";
  // 2000 additions take 2001 numbers of 3 bytes and 2000 operators of 1, together 8003 bytes,
  // which fits the default 8224. Beyond 2055 additions the buffer would overflow instead.
  for (int i = 0; i < 2000; ++i) chain += u"+1";
  EXPECT_NO_THROW(Encode(chain));
}

TEST(EncodeFormula, FillsTheBufferExactlyAndLeavesItAsItWasOnFailure) {
  // 1+2 is 7 bytes.
  EXPECT_EQ(Encode(u"1+2", 7), "1E 01 00 1E 02 00 03");
  EXPECT_EQ(Error(u"1+2", 6), "Formula buffer overflow.");
  // Used directly because the Encode helper loses its buffer when an exception leaves it. No
  // callbacks are attached, so FOO must raise Exception even without OnNameIndex.
  TEncodeFormula encoder;
  Bytes buffer(16, 0xEE);
  EXPECT_THROW(encoder.Encode(u"1+2+FOO", buffer), Exception);
  EXPECT_EQ(buffer, Bytes(16, 0xEE));
  // The full formula needs 15 bytes, four numbers of 3 and three operators. The first 7, for 1+2,
  // would fit into 9, yet none may be written.
  EXPECT_THROW(encoder.Encode(u"1+2+3+4", std::span(buffer).first(9)), Exception);
  EXPECT_EQ(buffer, Bytes(16, 0xEE));
}

TEST(EncodeFormula, SplitsArgumentsAtTheListSeparator) {
  // The separators are set outside the encoder and outlast this test, so the old ones are kept and
  // put back. EXPECT_ rather than ASSERT_ lets a mismatch still reach the restore.
  const TFormulaSeparators saved = FormulaSeparators();
  SetFormulaSeparators({u';', u',', u';'});
  // With the comma as decimal sign 1,5 is the number 1.5, so SUM gets two arguments.
  EXPECT_EQ(Encode(u"SUM(A1;1,5)"), "64 00 00 00 C0 1F 00 00 00 00 00 00 F8 3F 42 02 04 00");
  // "," is the union operator there.
  EXPECT_EQ(Encode(u"SUM(A1,B1)"), "64 00 00 00 C0 64 00 00 01 C0 10 42 01 04 00");
  SetFormulaSeparators(saved);
}

// Text -> tokens -> text gives the text back, for the forms the decoder writes.
TEST(EncodeFormula, EncodesWhatTheDecoderWritesBackToTheSameText) {
  // Just text in the decoder's own spelling can come back unchanged. 1.0 and 1 give the same
  // bytes, for example, so 1.0 has no place here.
  const std::u16string_view texts[] = {
      u"SUM(A1:B2,$C$3)*2",
      u"IF(A1>=1,\"a\"\"b\",-B1%)",
      u"'My Sheet'!A1+Sheet2!$B$2:C3",
      u"A1:B2 B1:C3",
      u"(A1,B1)",
      u"1E+20+0.00001-1.5E-20",
      u"#N/A&#REF!",
      u"IF(A1,,1)",
      u"-2^-2&TRUE",
      u"Sheet2!#REF!+MyName",
      u"CHOOSE(1,2,3)",
      u"\"生产\"&生产!A1",
  };
  for (std::u16string_view text : texts) {
    // A new book for each text makes the added entries start again at 1, in step with the places
    // in added.
    FakeBook book;
    TEncodeFormula encoder;
    book.Attach(encoder);
    Bytes buffer(1024);
    const std::size_t n = encoder.Encode(text, buffer);
    buffer.resize(n);
    const auto names = [&book](std::uint8_t kind, std::int32_t index, std::int32_t nameIndex,
                               std::int32_t, std::int32_t, std::u16string& out) {
      if (kind == 0) out = nameIndex == 1 ? u"MyName" : u"Rate";
      // Entry 0 is Sheet2's; the added entries follow in the order added.
      if (kind == 2) {
        // Undoes the numbering in FakeBook, where entry 1 is added[0].
        const std::u16string sheet = index == 0 ? u"Sheet2" : book.added[index - 1];
        out = SheetPrefixText(sheet, sheet);
      }
    };
    EXPECT_EQ(Utf16ToUtf8(DecodeFormula(TExcelVersion::xvExcel97, buffer, n, 0, 0, 0, names)),
              Utf16ToUtf8(std::u16string(text)));
  }
}

}  // namespace
}  // namespace xls
