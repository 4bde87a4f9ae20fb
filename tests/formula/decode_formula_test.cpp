/*
 * Checks DecodeFormula, which turns the token bytes of a stored formula into its text, for BIFF8,
 * BIFF5 and older layouts. The Decode helper joins the tokens with any data that follows them,
 * passes the length of the token part and FakeNames as the callback, and returns the text as UTF-8
 * for comparison. A table of BIFF8 cases covers single tokens and malformed streams, while
 * separate tests cover relative references, array constants, separators, the older layouts and a
 * missing callback. Bad input is expected to give a message as the text, not an exception. The
 * separators are shared by all tests, so the test that changes them restores them.
 */
#include "formula/DecodeFormula2.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "formula/FormulaText2.h"
#include "formula_bytes.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"

namespace xls {
namespace {

using test::Bytes;
using test::Join;
using test::ParseHex;

constexpr auto kBiff8 = TExcelVersion::xvExcel97;
constexpr auto kBiff5 = TExcelVersion::xvExcel50;

// Answers the decoder's questions the way the handler does for a book with
// the sheets Data, Sheet2, "My Sheet" and the names MYFUNC, Rate.
void FakeNames(std::uint8_t kind, std::int32_t index, std::int32_t nameIndex, std::int32_t col,
               std::int32_t row, std::u16string& text) {
  static const std::u16string sheets[] = {u"Data", u"Sheet2", u"My Sheet"};
  static const std::u16string names[] = {u"MYFUNC", u"Rate"};
  // The kind picks the question: 0 and 1 ask for a defined name, 2 for an external name or a sheet
  // prefix, 3 for a bare sheet name, and other values for the label text of a cell.
  switch (kind) {
    case 0:
    case 1:
      // Name indexes count from 1, so 2 gives names[1], "Rate". The exception stands for a failed
      // lookup: the case with index 9 expects the decoder to catch it and show "#NAME?".
      if (nameIndex < 1 || nameIndex > 2) throw Exception("List index out of bounds");
      text = names[nameIndex - 1];
      return;
    case 2:
      // With kind 2 a nameIndex of 0 or more asks for an external name; a negative one asks for
      // the sheet prefix that goes before a 3D reference.
      if (nameIndex >= 0) {
        text = u"EOMONTH";
        return;
      }
      // Sheet indexes count from 0, unlike the name indexes above. Index 7 throws here, and the
      // table expects "#REF!A1": the prefix is replaced and the cell after it is still decoded.
      if (index < 0 || index > 2) throw Exception("List index out of bounds");
      // The same sheet as first and last gives a prefix for one sheet, such as "Sheet2!", or "'My
      // Sheet'!" where the space calls for quotes.
      text = SheetPrefixText(sheets[index], sheets[index]);
      return;
    case 3:
      // The name goes back without quotes or "!", and an index outside the list gives a text here
      // instead of raising as kind 2 does.
      text = index >= 0 && index <= 2 ? sheets[index] : u"#REF!";
      return;
    default:
      // The column comes first, although the token stores the row first: 18 06 04 00 03 00 has row
      // 4 and column 3 and shows as "label 3:4".
      text = u"label " + Utf8ToUtf16(std::to_string(col) + ":" + std::to_string(row));
      return;
  }
}

// The cell given by col and row counts from 0 and is the base for relative offsets: 2 and 5 mean
// C6. The bytes in extra are what a record keeps behind its tokens, such as the values of array
// constants.
std::string Decode(TExcelVersion v, const Bytes& tokens, const Bytes& extra = {}, int col = 0,
                   int row = 0) {
  const Bytes data = Join({tokens, extra});
  // The length covers the tokens only, so that the decoder can tell where they end and the extra
  // data begins.
  return Utf16ToUtf8(DecodeFormula(v, data, tokens.size(), 0, col, row, FakeNames));
}

// PrintTo below must stay in the same namespace as this type, because GoogleTest finds it by
// argument-dependent lookup; without it, failures would show the raw bytes of the struct.
struct DecodeCase {
  const char* what;
  Bytes tokens;
  // The expected text is UTF-8, so characters beyond ASCII are written as their byte escapes.
  const char* text;
};
// Test names say the case.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class DecodeBiff8 : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeBiff8, GivesTheText) {
  EXPECT_EQ(Decode(kBiff8, GetParam().tokens), GetParam().text) << GetParam().what;
}

// After the token byte come the row word and the column word, low byte first. The top bits of the
// column word mark the relative parts: 0x8000 the row and 0x4000 the column. So C000 gives A1,
// 4000 gives A$1, 8000 gives $A1 and 0000 gives $A$1.
const Bytes kA1 = ParseHex("44 00 00 00 C0");
const Bytes kB1 = ParseHex("44 00 00 01 C0");

// Operands come before their operator: 1E 05 00 and 1E 03 00 give 5 and 3, and 03 joins them as
// "5+3". In 42 02 04 00 the 02 is the argument count and 0004 the function, SUM. For function 00FF
// the count includes the name, so 42 02 FF 00 after MYFUNC and 1 gives "MYFUNC(1)". An operator
// that lacks an operand replaces the whole text with "<Val missing>".
INSTANTIATE_TEST_SUITE_P(
    Tokens, DecodeBiff8,
    ::testing::Values(
        DecodeCase{"add", ParseHex("1E 05 00 1E 03 00 03"), "5+3"},
        DecodeCase{
            "operators in token order",
            ParseHex("1E 01 00 1E 02 00 04 1E 03 00 05 1E 04 00 06 1E 05 00 07 1E 06 00 08"
                     " 1E 07 00 09 1E 08 00 0A 1E 09 00 0B 1E 0A 00 0C 1E 0B 00 0D 1E 0C 00 0E"),
            "1-2*3/4^5&6<7<=8=9>=10>11<>12"},
        DecodeCase{"minus", ParseHex("1E 05 00 13"), "-5"},
        DecodeCase{"plus shows nothing", ParseHex("1E 05 00 12"), "5"},
        DecodeCase{"percent", ParseHex("1E 32 00 14"), "50%"},
        DecodeCase{"integer", ParseHex("1E 40 9C"), "40000"},
        DecodeCase{"operator without operands", ParseHex("03"), "<Val missing>"},
        DecodeCase{"operator with one operand", ParseHex("1E 01 00 03"), "<Val missing>"},
        DecodeCase{"empty", {}, "[ERROR]"},
        DecodeCase{"zero byte ends", ParseHex("00 1E 01 00"), "[ERROR]"},
        DecodeCase{"zero byte after a token", ParseHex("1E 07 00 00 1E 01 00"), "7"},
        DecodeCase{"relative", ParseHex("44 00 00 00 C0"), "A1"},
        DecodeCase{"reference class", ParseHex("24 00 00 00 C0"), "A1"},
        DecodeCase{"array class", ParseHex("64 00 00 00 C0"), "A1"},
        DecodeCase{"absolute", ParseHex("44 00 00 00 00"), "$A$1"},
        DecodeCase{"absolute row", ParseHex("44 00 00 00 40"), "A$1"},
        DecodeCase{"absolute column", ParseHex("44 00 00 00 80"), "$A1"},
        DecodeCase{"last cell", ParseHex("24 FF FF FF C0"), "IV65536"},
        DecodeCase{"area", ParseHex("25 00 00 02 00 00 C0 01 80"), "A1:$B3"},
        DecodeCase{"SUM", Join({kA1, kB1, ParseHex("42 02 04 00")}), "SUM(A1,B1)"},
        DecodeCase{"RAND", ParseHex("41 3F 00"), "RAND()"},
        DecodeCase{"NA", ParseHex("41 0A 00"), "NA()"},
        DecodeCase{"MID", Join({ParseHex("17 01 00 78 1E 01 00 1E 02 00"), ParseHex("41 1F 00")}),
                   "MID(\"x\",1,2)"},
        DecodeCase{"unknown function id", Join({kA1, ParseHex("41 90 01")}), "?<400>?(A1)"},
        DecodeCase{"add-in through a defined name", ParseHex("23 01 00 00 00 1E 01 00 42 02 FF 00"),
                   "MYFUNC(1)"},
        DecodeCase{"add-in through an external name",
                   Join({ParseHex("39 00 00 01 00 00 00"), kA1, ParseHex("1E 01 00 42 03 FF 00")}),
                   "EOMONTH(A1,1)"},
        DecodeCase{"command id names itself", ParseHex("1E 01 00 1E 02 00 42 02 04 80"), "1(2)"},
        DecodeCase{"SUM attribute", ParseHex("25 00 00 02 00 00 C0 00 C0 19 10 00 00"),
                   "SUM(A1:A3)"},
        DecodeCase{"space attribute", ParseHex("1E 01 00 19 40 00 01 1E 02 00 19 40 00 01 03"),
                   "1+2"},
        DecodeCase{"choose jump table",
                   ParseHex("1E 01 00 19 04 02 00 06 00 0A 00 0E 00 1E 02 00 19 08 06 00 1E 03 00"
                            " 19 08 03 00 42 03 64 00"),
                   "CHOOSE(1,2,3)"},
        DecodeCase{"parentheses", ParseHex("1E 01 00 1E 02 00 03 15 1E 03 00 05"), "(1+2)*3"},
        DecodeCase{"missing argument", Join({kA1, ParseHex("16 1E 01 00 42 03 01 00")}),
                   "IF(A1,,1)"},
        DecodeCase{"union", Join({kA1, kB1, ParseHex("10 15")}), "(A1,B1)"},
        DecodeCase{"range", Join({kA1, kB1, ParseHex("11")}), "A1:B1"},
        DecodeCase{"intersection",
                   ParseHex("25 00 00 01 00 00 C0 01 C0 25 00 00 02 00 01 C0 02 C0 0F"),
                   "A1:B2 B1:C3"},
        DecodeCase{"string quotes doubled", ParseHex("17 03 01 61 00 22 00 62 00"), "\"a\"\"b\""},
        DecodeCase{"one-byte string is Latin-1", ParseHex("17 02 00 E9 41"),
                   "\"\xC3\xA9"
                   "A\""},
        DecodeCase{"Boolean", ParseHex("1D 01 1D 00 08"), "TRUE&FALSE"},
        DecodeCase{"errors", ParseHex("1C 2A 1C 07 03 1C 01 03"), "#N/A+#DIV/0!+#???"},
        DecodeCase{"number", ParseHex("1F 00 00 00 00 00 00 F8 3F"), "1.5"},
        DecodeCase{"large number", ParseHex("1F 00 00 90 1E C4 BC C6 42"), "50000000000000"},
        DecodeCase{"name", ParseHex("43 02 00 00 00"), "Rate"},
        DecodeCase{"name outside the list", ParseHex("43 09 00 00 00"), "#NAME?"},
        DecodeCase{"3D cell", ParseHex("5A 01 00 02 00 01 C0"), "Sheet2!B3"},
        DecodeCase{"3D area on a quoted sheet", ParseHex("3B 02 00 00 00 01 00 00 00 01 00"),
                   "'My Sheet'!$A$1:$B$2"},
        DecodeCase{"3D deleted cell", ParseHex("3C 00 00 00 00 00 00"), "Data!#REF!"},
        DecodeCase{"3D deleted cell, value class", ParseHex("5C 00 00 00 00 00 00"), "Data!#REF!"},
        DecodeCase{"3D deleted area, array class", ParseHex("7D 00 00 00 00 00 00 00 00 00 00"),
                   "Data!#REF!"},
        DecodeCase{"3D outside the list", ParseHex("5A 07 00 00 00 00 C0"), "#REF!A1"},
        DecodeCase{"deleted references", ParseHex("2A 00 00 00 00 2B 00 00 00 00 00 00 00 00 03"),
                   "#REF!+#REF!"},
        DecodeCase{"label cell", ParseHex("18 06 04 00 03 00"), "label 3:4"},
        DecodeCase{"passed-over extended token", ParseHex("1E 01 00 18 01 00 00 00 00"), "1"},
        DecodeCase{"unknown extended token", ParseHex("18 99"), "Unknown eptg[99]"},
        DecodeCase{"unknown token", ParseHex("1E 01 00 30 1E 02 00"), "Unknown ptg[30]"},
        DecodeCase{"table", ParseHex("02 00 00 00 00"), "Unknown ptg[02]"},
        DecodeCase{"command-equivalent function", ParseHex("58 00 01"), "Unknown ptg[58]"},
        DecodeCase{"byte past the tokens", ParseHex("80"), "Unknown ptg[80]"},
        DecodeCase{"cut token ends decoding", ParseHex("1E 05 00 1E 03"), "5"},
        DecodeCase{"shared or array formula", ParseHex("01 00 00 00 00"), "[ERROR]"},
        // Malformed streams report instead of raising.
        DecodeCase{"flagged function", ParseHex("1E 01 00 41 35 00"), "<Val missing>"},
        DecodeCase{"function short of arguments", ParseHex("1E 01 00 42 03 04 00"),
                   "<Val missing>"},
        DecodeCase{"parentheses around nothing", ParseHex("15"), "<Val missing>"},
        DecodeCase{"SUM of nothing", ParseHex("19 10 00 00"), "<Val missing>"},
        DecodeCase{"minus of nothing", ParseHex("13"), "<Val missing>"},
        // Worksheet functions that the table used to flag.
        DecodeCase{"LENB", ParseHex("17 01 00 78 41 D3 00"), "LENB(\"x\")"},
        DecodeCase{"DATEDIF", Join({kA1, kB1, ParseHex("17 01 00 64 41 5F 01")}),
                   "DATEDIF(A1,B1,\"d\")"},
        // The sub-expression of a tMem* token is decoded like all others.
        DecodeCase{"tMemFunc", ParseHex("29 0D 00 25 00 00 01 00 00 C0 00 C0 42 01 04 00"),
                   "SUM(A1:A2)"},
        DecodeCase{"tMemErr", ParseHex("27 00 00 00 00 05 00 44 00 00 00 C0"), "A1"},
        // As Excel writes a label intersected with a name: the extended token
        // 0x0A takes 6 bytes of the tMemFunc's 21.
        DecodeCase{
            "tMemFunc around a label",
            ParseHex("49 15 00 18 0A 00 00 0C 80 25 01 00 03 00 0C 00 0C 00 23 01 00 00 00 0F"),
            "$M$2:$M$4 MYFUNC"}));

TEST(DecodeFormula, ResolvesRelativeFormsAgainstTheCellAndWraps) {
  // Offsets -1/-1 from C6; the same bytes as a plain reference are IV65536.
  EXPECT_EQ(Decode(kBiff8, ParseHex("4C FF FF FF C0"), {}, 2, 5), "B5");
  // The second column word is 40FF: the column is relative, -1 from C, giving B, while the row
  // lacks its flag and stays the absolute 2, shown as $3. The corners are not put in order,
  // although B$3 lies above and to the left of C6.
  EXPECT_EQ(Decode(kBiff8, ParseHex("4D 00 00 02 00 00 C0 FF 40"), {}, 2, 5), "C6:B$3");
  // From the last cell, IV65536, an offset of +1 each way wraps to row 0 and column 0.
  EXPECT_EQ(Decode(kBiff8, ParseHex("2C 01 00 01 C0"), {}, 255, 65535), "A1");
  // With both flags clear the numbers are positions, not offsets, so the base cell has no effect:
  // row 5 and column 7 are $H$6.
  EXPECT_EQ(Decode(kBiff8, ParseHex("2C 05 00 07 00"), {}, 255, 65535), "$H$6");
  // BIFF5: 14-bit signed row offset and the flags in the row word.
  EXPECT_EQ(Decode(kBiff5, ParseHex("4C FF FF FF"), {}, 2, 5), "B5");
  // The row word C001 holds both flags and the offset 1. From row 16383 the sum 16384 wraps within
  // 14 bits to 0, and column 255 + 1 wraps to A.
  EXPECT_EQ(Decode(kBiff5, ParseHex("4C 01 C0 01"), {}, 255, 16383), "A1");
}

TEST(DecodeFormula, DecodesArrayConstantsRowByRow) {
  // The token holds no values, only 7 bytes of filling; the values come from the data behind all
  // tokens.
  const Bytes token = ParseHex("60 00 00 00 00 00 00 00");
  struct Case {
    const char* data;
    const char* text;
  };
  // The data starts with the column count less one in a byte and the row count less one in a word,
  // so 02 00 00 is 3 by 1. Each element is a type byte and 8 bytes of value, except a string,
  // which has a length word, an option byte and its characters. The fourth case promises two rows
  // but holds one element, so the array counts as missing.
  const Case cases[] = {
      // 3 columns, 1 row.
      {"02 00 00 01 00 00 00 00 00 00 F0 3F 01 00 00 00 00 00 00 00 40"
       " 01 00 00 00 00 00 00 08 40",
       "{1,2,3}"},
      // 2 columns, 2 rows: a string, a Boolean; an error, an empty element.
      {"01 01 00 02 02 00 00 61 22 04 01 00 00 00 00 00 00 00 10 2A 00 00 00 00 00 00 00"
       " 00 00 00 00 00 00 00 00 00",
       "{\"a\"\"\",TRUE;#N/A,}"},
      {"00 00 00 03 00 00 00 00 00 00 00 00", "Bad element ID#3 in array"},
      {"00 01 00 01 00 00 00 00 00 00 F0 3F", "<Val missing>"},
      {"", "<Val missing>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(kBiff8, token, ParseHex(c.data)), c.text) << c.data;
  // Two arrays: the second one's data follows the first one's.
  const Bytes two = Join({token, token, ParseHex("03")});
  // Each array takes 12 bytes, 3 for the size and 9 for its number, so the second one starts at
  // byte 12. Reading both from the start would give "{1}+{1}".
  EXPECT_EQ(
      Decode(kBiff8, two,
             ParseHex("00 00 00 01 00 00 00 00 00 00 F0 3F 00 00 00 01 00 00 00 00 00 00 00 40")),
      "{1}+{2}");
  // Data behind a tMemArea is passed over by the cursor.
  EXPECT_EQ(Decode(kBiff8,
                   Join({ParseHex("26 00 00 00 00 09 00 25 00 00 01 00 00 C0 00 C0"), token,
                         ParseHex("42 02 04 00")}),
                   ParseHex("01 00 00 00 01 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 F0 3F")),
            "SUM(A1:A2,{1})");
}

TEST(DecodeFormula, UsesTheSeparatorsSetting) {
  // The setting outlives this test, so it is kept here and put back at the end. An ASSERT_ macro
  // in between would return early on failure and leave the changed separators to later tests.
  const TFormulaSeparators saved = FormulaSeparators();
  // In order: the list separator, the decimal separator and the one between array rows.
  SetFormulaSeparators({u';', u',', u'|'});
  EXPECT_EQ(Decode(kBiff8, Join({kA1, kB1, ParseHex("42 02 04 00")})), "SUM(A1;B1)");
  // The union operator is "," whatever the list separator.
  EXPECT_EQ(Decode(kBiff8, Join({kA1, kB1, ParseHex("10")})), "A1,B1");
  EXPECT_EQ(Decode(kBiff8, ParseHex("1F 00 00 00 00 00 00 F8 3F")), "1,5");
  // Two columns by two rows: ";" parts the columns, "|" parts the rows, and the comma belongs to
  // the number 1,5.
  EXPECT_EQ(Decode(kBiff8, ParseHex("60 00 00 00 00 00 00 00"),
                   ParseHex("01 01 00 01 00 00 00 00 00 00 F0 3F 01 00 00 00 00 00 00 F8 3F"
                            " 01 00 00 00 00 00 00 00 40 01 00 00 00 00 00 00 08 40")),
            "{1;1,5|2;3}");
  SetFormulaSeparators(saved);
}

TEST(DecodeFormula, ReadsALongUtf16StringWhole) {
  // The 200 characters take 400 bytes, so a length mistaken for a byte count would stop halfway.
  // The "+1" behind the string shows that reading goes on at the right byte.
  const std::u16string text(200, u'\x751F');
  const std::string expected = "\"" + Utf16ToUtf8(text) + "\"+1";
  EXPECT_EQ(Decode(kBiff8, Join({test::Utf16String(text), ParseHex("1E 01 00 03")})), expected);
}

TEST(DecodeFormula, ReadsBiff5Layouts) {
  // References 4 and 7 bytes long, strings without an option byte.
  EXPECT_EQ(Decode(kBiff5, ParseHex("44 00 C0 00 45 00 C0 01 C0 00 01 03")), "A1+A1:B2");
  EXPECT_EQ(Decode(kBiff5, ParseHex("17 02 68 69")), "\"hi\"");
  // This book's sheets by index; a range of sheets; a deleted one.
  const Bytes ref3d = ParseHex("3A FF FF 00 00 00 00 00 00 00 00 01 00 01 00 01 C0 01");
  // After FF FF and 8 passed-over bytes come the first and last sheet, both 1, then the row word
  // C001 and the column byte 01, giving the relative B2 on the second sheet.
  EXPECT_EQ(Decode(kBiff5, ref3d), "Sheet2!B2");
  // The sheets 0 to 2 show as first and last name, with one pair of quotes around both because "My
  // Sheet" has a space.
  EXPECT_EQ(
      Decode(kBiff5, ParseHex("3B FF FF 00 00 00 00 00 00 00 00 00 00 02 00 00 00 01 00 00 01")),
      "'Data:My Sheet'!$A$1:$B$2");
  // FFFF as the sheet index marks a deleted sheet, which shows as a fixed text instead of a name
  // from the list.
  EXPECT_EQ(Decode(kBiff5, ParseHex("3C FF FF 00 00 00 00 00 00 00 00 FF FF FF FF 00 00 00")),
            "[DELETED]!#REF!");
  EXPECT_EQ(Decode(kBiff5, ParseHex("23 02 00 00 00 00 00 00 00 00 00 00 00 00 00")), "Rate");
  // The name index 1 sits behind the same 8 passed-over bytes, and 12 more follow it, making the
  // token 25 bytes long.
  EXPECT_EQ(
      Decode(
          kBiff5,
          ParseHex("39 FF FF 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00")),
      "MYFUNC");
  // 8-bit texts in the book's code page.
  const Bytes gbk = ParseHex("17 04 C9 FA B2 FA");
  // Calls DecodeFormula itself because the helper takes no code page. The length byte 04 counts
  // bytes, not characters: two bytes each make the two characters expected.
  EXPECT_EQ(Utf16ToUtf8(DecodeFormula(kBiff5, gbk, gbk.size(), 0, 0, 0, FakeNames, kCodePageGbk)),
            "\"\xE7\x94\x9F\xE4\xBA\xA7\"");
}

TEST(DecodeFormula, ReadsTheOlderForms) {
  // BIFF4 and before: names between 0x1A and 0x1B are external.
  const Bytes name = ParseHex("23 00 00 00 00 00 00 00 00 00 00");
  // The fixed text comes out even though a callback is given.
  EXPECT_EQ(Decode(TExcelVersion::xvExcel40, name), "[NAME]");
  EXPECT_EQ(Decode(TExcelVersion::xvExcel40, Join({ParseHex("1A 00 00 00 00 00 00 00 00 00 00"),
                                                   name, ParseHex("1B 00 00 00 00")})),
            "[EXTERNNAME]");
  // One-byte function ids up to BIFF3.
  EXPECT_EQ(Decode(TExcelVersion::xvExcel30, ParseHex("1E 01 00 22 01 04")), "SUM(1)");
  // A function with a fixed argument count has only its id after the token, here one byte instead
  // of the two in the BIFF8 case for RAND.
  EXPECT_EQ(Decode(TExcelVersion::xvExcel30, ParseHex("41 3F")), "RAND()");
}

TEST(DecodeFormula, GivesFixedTextsWithoutACallback) {
  // The helper above would pass FakeNames, so this one calls the decoder with a null callback and
  // -1 for the sheet and cell.
  auto decode = [](const char* hex) {
    const Bytes b = ParseHex(hex);
    return Utf16ToUtf8(DecodeFormula(kBiff8, b, b.size(), -1, -1, -1, nullptr));
  };
  EXPECT_EQ(decode("43 01 00 00 00"), "[EXTERNNAME]");
  EXPECT_EQ(decode("59 00 00 01 00 00 00"), "[EXTERNNAME X]");
  // Only the prefix needs the callback; the cell itself comes from the token and is still shown.
  EXPECT_EQ(decode("5A 00 00 00 00 00 C0"), "[ExternSheet]A1");
}

// The texts are not compared: a round fails by raising or crashing. A read slightly past the
// buffer may go unnoticed unless the build checks memory accesses.
TEST(DecodeFormula, NeverReadsPastRandomBytes) {
  std::uint32_t seed = 777;
  for (int round = 0; round < 20000; ++round) {
    const Bytes data = test::RandomBytes(seed, seed % 40);
    // The token part may end anywhere from 0 to the full size, so tokens get cut short and the
    // rest serves as data for arrays.
    const std::size_t length = data.empty() ? 0 : seed % (data.size() + 1);
    // Every third round, from the first on, uses the BIFF5 layout and the others BIFF8.
    const TExcelVersion v = round % 3 == 0 ? kBiff5 : kBiff8;
    DecodeFormula(v, data, length, 0, 3, 7, FakeNames);
  }
}

}  // namespace
}  // namespace xls
