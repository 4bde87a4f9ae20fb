#include "biff/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace xls {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Piece = std::span<const std::uint8_t>;

Bytes Pattern(std::size_t n, unsigned seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + seed + i / 509);
  return b;
}

class AtomicFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> Names() const { return dir_.Names(); }

  TempDir dir_;
  std::filesystem::path path_ = dir_.Path() / "book.xls";
};

// More pieces than one vectored write takes, empty ones among them, and an
// old file large enough to be given back apart: the new bytes in order, and a
// reader that had the old file open still reads the old bytes.
TEST_F(AtomicFileTest, ReplacesTheFileWithEveryPieceInOrder) {
  const Bytes old = Pattern(300000, 1);
  WriteFileAtomically(path_, std::vector<Piece>{old});
  ASSERT_EQ(ReadFile(path_), old);
  std::ifstream reader(path_, std::ios::binary);

  const Bytes data = Pattern(3000, 2);
  std::vector<Piece> pieces;
  Bytes expected;
  for (std::size_t i = 0; i < 2500; ++i) {
    const std::size_t n = i % 3 == 0 ? 0 : i % 7 + 1;
    pieces.emplace_back(data.data() + i % 2000, n);
    expected.insert(expected.end(), data.begin() + i % 2000, data.begin() + i % 2000 + n);
  }
  WriteFileAtomically(path_, pieces);
  EXPECT_EQ(ReadFile(path_), expected);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(reader), std::istreambuf_iterator<char>()), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"book.xls"});
}

// A write that fails halfway (the file size limit is reached inside the
// bytes) leaves the old file and no temporary file.
TEST_F(AtomicFileTest, AWriteThatFailsHalfwayLeavesTheOldFile) {
  const Bytes old = Pattern(5000, 3);
  WriteFileAtomically(path_, std::vector<Piece>{old});
  const Bytes big = Pattern(200000, 4);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  limit.rlim_cur = 70000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  try {
    WriteFileAtomically(path_,
                        std::vector<Piece>{Piece(big).first(65536), Piece(big).subspan(65536)});
    ADD_FAILURE() << "no error";
  } catch (const AtomicFileError& e) {
    EXPECT_EQ(e.Step(), TAtomicStep::asWrite);
    EXPECT_EQ(e.Error(), EFBIG);
    EXPECT_EQ(std::string(e.what()).rfind("Cannot write file \"" + path_.string() + "\": ", 0), 0u)
        << e.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(ReadFile(path_), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"book.xls"});
}

// A file that cannot be replaced (a folder holds the name) keeps its place,
// and the temporary file is removed.
TEST_F(AtomicFileTest, ANameThatCannotBeReplacedLeavesNoTemporaryFile) {
  std::filesystem::create_directories(path_ / "inner");
  const Bytes data = Pattern(100, 5);
  try {
    WriteFileAtomically(path_, std::vector<Piece>{data}, ".part");
    ADD_FAILURE() << "no error";
  } catch (const AtomicFileError& e) {
    EXPECT_EQ(e.Step(), TAtomicStep::asReplace);
    EXPECT_EQ(std::string(e.what()).rfind("Cannot replace file \"" + path_.string() + "\": ", 0),
              0u)
        << e.what();
  }
  EXPECT_TRUE(std::filesystem::is_directory(path_ / "inner"));
  EXPECT_EQ(Names(), std::vector<std::string>{"book.xls"});
}

}  // namespace
}  // namespace xls
