// Damaged and encrypted workbooks written by other programs: each gives a
// clear error, never a crash or a silently empty workbook.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "workbook/CodePage.h"
#include "workbook/Exception.h"
#include "workbook/XLSWorkbook.h"

namespace xls {
namespace {

const std::filesystem::path kData = std::filesystem::path(KANBAN_TEST_DATA) / "reader";

// The error of reading `file`, or "<read>" when it reads.
std::string ReadError(const std::filesystem::path& file, const char* password = nullptr) {
  TXLSWorkbook book;
  book.SetFilename(Utf8ToUtf16(file.string()));
  if (password != nullptr) {
    const std::u16string pw = Utf8ToUtf16(password);
    book.OnPassword = [pw](TXLSWorkbook&, std::u16string& out) { out = pw; };
  }
  try {
    book.Read();
  } catch (const Exception& e) {
    return e.what();
  }
  return "<read>";
}

// poi-fuzz.xls is damaged only where python3-xlrd reads past it too; it is
// compared with xlrd's reading instead (reader.cmake).
TEST(ReaderCorpus, DamagedFilesGiveAClearError) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kData / "malformed")) {
    if (entry.path().filename() == "poi__poi-fuzz.xls") continue;
    const std::string error = ReadError(entry.path());
    EXPECT_NE(error, "<read>") << entry.path();
    EXPECT_GT(error.size(), 10u) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 5);
}

TEST(ReaderCorpus, EncryptionOtherThanStandardRc4IsRefused) {
  struct Case {
    const char* file;
    const char* password;
    const char* error;
  };
  const Case cases[] = {
      {"poi__xor-encryption-abc.xls", "abc", "File encrypted with non-standard key. French?"},
      {"poi__60284.xls", nullptr, "File encrypted with non-standard key. French?"},
      {"poi__35897-type4.xls", "freedom", "CryptoAPI encryption is not supported."},
      {"sheetjs__password_2002_128_enhanced.xls", "password",
       "CryptoAPI encryption is not supported."},
      {"sheetjs__password_2002_128_enhrsa.xls", "password",
       "CryptoAPI encryption is not supported."},
      {"sheetjs__password_2002_128_enhrsasc.xls", nullptr,
       "CryptoAPI encryption is not supported."},
      {"sheetjs__password_2002_128_strong.xls", "password",
       "CryptoAPI encryption is not supported."},
      {"sheetjs__password_2002_40_972000.xls", nullptr, "File is encrypted. Password required."},
      {"sheetjs__password_2002_40_972000.xls", "wrong", "Invalid password"},
  };
  for (const Case& c : cases) {
    const std::string error = ReadError(kData / "encrypted" / c.file, c.password);
    EXPECT_THAT(error, testing::StartsWith("Error on reading record # ")) << c.file;
    EXPECT_THAT(error, testing::EndsWith(c.error)) << c.file;
  }
}

// Standard RC4: with its password the book deciphers (sheet names and cells
// come after FILEPASS, so a wrong key could not give them).
TEST(ReaderCorpus, StandardRc4ReadsWithItsPassword) {
  TXLSWorkbook book;
  book.SetFilename(
      Utf8ToUtf16((kData / "encrypted" / "sheetjs__password_2002_40_972000.xls").string()));
  book.OnPassword = [](TXLSWorkbook&, std::u16string& pw) { pw = Utf8ToUtf16("password"); };
  ASSERT_NO_THROW(book.Read());
  ASSERT_EQ(book.Sheets().Count(), 3);
  EXPECT_EQ(book.Sheets()[0].GetName(), u"Sheet1");
  EXPECT_EQ(book.Sheets()[2].GetName(), u"Sheet3");
  std::u16string text;
  book.Sheets()[0].GetAsString(1, 1, text);
  EXPECT_EQ(text, u"10");
  book.Sheets()[0].GetAsString(0, 3, text);
  EXPECT_EQ(text, u"4");
}

}  // namespace
}  // namespace xls
