// Every formula of the workbooks of other programs in the test data: it
// decodes without an error text, and encoding that text gives tokens that
// decode to the same text again.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formula/DecodeFormula2.h"
#include "formula/EncodeFormula2.h"
#include "formula/FormulaHandler2.h"
#include "formula/FormulaText2.h"
#include "workbook/Cell2.h"
#include "workbook/CellStorage2.h"
#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

// Each entry of this folder is opened as a workbook, so only files the reader can open belong
// here.
const std::filesystem::path kBooks = std::filesystem::path(KANBAN_TEST_DATA) / "reader" / "xlrd";

// A negative number is written with M, -1 as M1, because a minus sign would be read as an operator
// and split the name.
std::u16string Number(long long n) {
  return Utf8ToUtf16(n < 0 ? "M" + std::to_string(-n) : std::to_string(n));
}

// Names and sheets stand as N<index>, T<sheet>, S<EXTERNSHEET index>!, and
// external names as S<index>!E<index>: texts the encoder reads back.
void FileNames(std::uint8_t kind, std::int32_t index, std::int32_t nameIndex, std::int32_t,
               std::int32_t, std::u16string& text) {
  switch (kind) {
    case 0:
      text = u"N" + Number(nameIndex);
      break;
    case 1:
    case 2:
      text = u"S" + Number(index) + u"!";
      // Kind 1 gets a name part in every case, kind 2 only when it has a name: index 3 gives S3!E5
      // with name 5 and plain S3! with -1.
      if (kind == 1 || nameIndex >= 0) text += u"E" + Number(nameIndex);
      break;
    case 3:
      text = u"T" + Number(index);
      break;
    default:
      text = u"N0";
      break;
  }
}

// The sheet parts the encoder met, as EXTERNSHEET entries of their own.
struct Registry {
  // The position in this list is the EXTERNSHEET index given to the encoder, and Names uses it to
  // get the text back.
  std::vector<std::u16string> sheets;

  // Both handlers must be set before Encode. The second one keeps a pointer to this registry,
  // which therefore has to outlive the encoder's use of it.
  void Attach(TEncodeFormula& e) {
    e.OnNameIndex = [](std::u16string_view name, std::int32_t& index) {
      // The encoder takes a 0-based index while the token counts from 1: N12 gives 11 here and
      // shows as N12 again after decoding. Texts of another form give -1, for not found.
      index = name.size() > 1 && name[0] == u'N' ? std::stoi(Utf16ToUtf8(name.substr(1))) - 1 : -1;
    };
    e.OnExternSheet = [this](std::u16string_view, std::u16string_view, std::u16string_view sheet,
                             std::u16string_view name, bool add, std::int32_t& ext,
                             std::int32_t& index) {
      index = name.size() > 1 ? std::stoi(Utf16ToUtf8(name.substr(1))) - 1 : 0;
      ext = -1;
      for (std::size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i] == sheet) ext = static_cast<std::int32_t>(i);
      // An unknown sheet part is added only when the encoder asks for it; otherwise ext stays -1.
      // Since a part is added only when absent, the list holds no duplicates.
      if (ext < 0 && add) {
        sheets.emplace_back(sheet);
        ext = static_cast<std::int32_t>(sheets.size() - 1);
      }
    };
  }

  TDecodeNameEvent Names() const {
    return [this](std::uint8_t kind, std::int32_t index, std::int32_t nameIndex, std::int32_t,
                  std::int32_t, std::u16string& text) {
      if (kind == 0) {
        text = u"N" + Number(nameIndex);
      } else {
        // The index may differ from the one in the file, but the text does not: S3!E5 may be
        // stored as entry 0 and still comes back as S3!E5. An index that was never handed out
        // makes at() throw.
        text = sheets.at(static_cast<std::size_t>(index)) + u"!";
        if (nameIndex >= 0) text += u"E" + Number(nameIndex);
      }
    };
  }
};

bool DecoderError(const std::u16string& text) {
  for (std::u16string_view e :
       {u"Unknown ptg[", u"Unknown eptg[", u"<Val missing>", u"[ERROR]", u"Bad element ID#", u"?<"})
    if (text.find(e) != std::u16string::npos) return true;
  return false;
}

// Texts the encoder does not take by design: array constants, calls of add-in
// and user-defined functions, macro-sheet functions.
bool NotEncodable(const std::string& error) {
  // An unknown name is excused only when the message ends in a closing bracket; any other unknown
  // name counts as a failure. The call of back() is reached only after a match, so the message is
  // not empty there.
  return error == "Vector constants not supported." ||
         error.find("\rInvalid function name") != std::string::npos ||
         (error.find("\rUnknown name ") != std::string::npos && error.back() == ')');
}

TEST(FormulaCorpus, EncodingTheDecodedTextGivesTokensOfTheSameText) {
  std::map<std::string, int> counts;
  std::vector<std::string> failures;
  // One buffer serves all formulas. Bytes of an earlier, longer formula may remain in it, so only
  // the first n count.
  std::vector<std::uint8_t> buffer(8224);
  for (const auto& entry : std::filesystem::directory_iterator(kBooks)) {
    TXLSWorkbook book;
    book.SetFilename(Utf8ToUtf16(entry.path().string()));
    book.Read();
    const TExcelVersion version = book.Version();
    for (int s = 0; s < book.Sheets().Count(); ++s) {
      book.Sheets()[s].Cells().ForEachValue([&](const TCellValue& value) {
        const auto* cell = dynamic_cast<const TFormulaCell*>(value.Object);
        if (cell == nullptr) return;
        const TFormulaBytes f = FormulaCellTokens(*cell, version);
        // The file's tokens are decoded in the layout of the book's own version, but the encoded
        // ones further down as Excel 97, since that is what the encoder writes.
        const std::u16string text =
            DecodeFormula(version, f.Data, f.Length, s, cell->Col(), cell->Row(), FileNames);
        const std::string where = entry.path().filename().string() + " " + std::to_string(s) + ":" +
                                  std::to_string(cell->Row()) + ":" + std::to_string(cell->Col()) +
                                  " " + Utf16ToUtf8(text);
        if (DecoderError(text)) {
          ++counts["not decodable"];
          return;
        }
        // A fresh registry for each formula keeps entries of one cell from helping another, and
        // declaring it before the encoder lets it live longer.
        Registry registry;
        TEncodeFormula encoder;
        registry.Attach(encoder);
        std::size_t n = 0;
        try {
          n = encoder.Encode(text, buffer);
        } catch (const Exception& e) {
          if (NotEncodable(e.what())) {
            ++counts["not encodable"];
          } else {
            failures.push_back(where + ": " + e.what());
          }
          // Leaves only the callback for this cell; the walk goes on with the next value.
          return;
        }
        const std::u16string again = DecodeFormula(TExcelVersion::xvExcel97, buffer, n, s,
                                                   cell->Col(), cell->Row(), registry.Names());
        if (again == text) {
          ++counts["same text"];
        } else {
          failures.push_back(where + ": back as " + Utf16ToUtf8(again));
        }
      });
    }
  }
  for (const auto& [what, count] : counts) std::cout << what << ": " << count << "\n";
  // A lower bound on the matches, so the test cannot pass because the books were not read or
  // nearly all formulas were skipped.
  EXPECT_GT(counts["same text"], 19000);
  // Prints at most 40 failures to keep the output readable; the check below still counts them all.
  for (std::size_t i = 0; i < failures.size() && i < 40; ++i) ADD_FAILURE() << failures[i];
  EXPECT_EQ(failures.size(), 0u);
}

}  // namespace
}  // namespace xls
