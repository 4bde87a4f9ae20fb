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

TEST(ReaderCorpus, DamagedFilesGiveAClearError) {
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kData / "malformed")) {
    const std::string error = ReadError(entry.path());
    EXPECT_NE(error, "<read>") << entry.path();
    EXPECT_GT(error.size(), 10u) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 6);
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
      {"sheetjs__password_2002_128_enhanced.xls", "password", "CryptoAPI encryption is not supported."},
      {"sheetjs__password_2002_128_enhrsa.xls", "password", "CryptoAPI encryption is not supported."},
      {"sheetjs__password_2002_128_enhrsasc.xls", nullptr, "CryptoAPI encryption is not supported."},
      {"sheetjs__password_2002_128_strong.xls", "password", "CryptoAPI encryption is not supported."},
      {"sheetjs__password_2002_40_972000.xls", nullptr, "File is encrypted. Password required."},
      {"sheetjs__password_2002_40_972000.xls", "wrong", "Invalid password"},
  };
  for (const Case& c : cases) {
    const std::string error = ReadError(kData / "encrypted" / c.file, c.password);
    EXPECT_THAT(error, testing::StartsWith("Error on reading record # ")) << c.file;
    EXPECT_THAT(error, testing::EndsWith(c.error)) << c.file;
  }
}

}  // namespace
}  // namespace xls
