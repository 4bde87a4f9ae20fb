#include "biff/AtomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <span>
#include <string>
#include <thread>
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

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::string ErrorOf(const std::function<void()>& save, TAtomicStep& step) {
  try {
    save();
  } catch (const AtomicFileError& e) {
    step = e.Step();
    return e.what();
  }
  return "no error";
}

// Thirty saves of one target at once: each has a temporary file of its own,
// every one succeeds, and what is left is one of them, whole.
TEST_F(AtomicFileTest, ConcurrentSavesToOneTargetAllSucceed) {
  constexpr unsigned kSaves = 30;
  std::vector<Bytes> contents;
  for (unsigned i = 0; i < kSaves; ++i) contents.push_back(Pattern(100000 + i * 1000, i));
  std::vector<std::string> errors(kSaves);
  std::vector<std::thread> saves;
  for (unsigned i = 0; i < kSaves; ++i) {
    saves.emplace_back([&, i] {
      try {
        WriteFileAtomically(path_, std::vector<Piece>{contents[i]});
      } catch (const std::exception& e) {
        errors[i] = e.what();
      }
    });
  }
  for (auto& t : saves) t.join();
  EXPECT_EQ(errors, std::vector<std::string>(kSaves));
  EXPECT_NE(std::find(contents.begin(), contents.end(), ReadFile(path_)), contents.end());
  EXPECT_EQ(Names(), std::vector<std::string>{"book.xls"});
}

// A symlink planted where a temporary file could go, at the old fixed name
// and at one of the names now drawn, never leads the save to the file it
// points at.
TEST_F(AtomicFileTest, APlantedSymlinkBesideTheTargetIsNeverWrittenThrough) {
  const fs::path victim = dir_.Path() / "victim";
  const Bytes kept = Pattern(50, 6);
  WriteBytes(victim, kept);
  fs::create_symlink(victim, dir_.Path() / "book.xls.tmp");
  fs::create_symlink(victim, dir_.Path() / "book.xls.tmp-AAAAAAAA");
  const Bytes data = Pattern(70, 7);
  WriteFileAtomically(path_, std::vector<Piece>{data});
  EXPECT_EQ(ReadFile(path_), data);
  EXPECT_EQ(ReadFile(victim), kept);
  EXPECT_TRUE(fs::is_symlink(dir_.Path() / "book.xls.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir_.Path() / "book.xls.tmp-AAAAAAAA"));
}

// Saving through a symlink replaces the file it names, wherever that is; the
// link stays a link. A dangling link names the file to create.
TEST_F(AtomicFileTest, SavingThroughASymlinkReplacesTheFileItNames) {
  fs::create_directory(dir_.Path() / "real");
  const fs::path real = dir_.Path() / "real" / "target.xls";
  struct Case {
    const char* name;
    std::vector<std::pair<fs::path, fs::path>> links;  // link, what it holds
    bool exists;
  };
  const Case cases[] = {
      {"relative", {{path_, "real/target.xls"}}, true},
      {"absolute", {{path_, real}}, true},
      {"chain", {{path_, "step"}, {dir_.Path() / "step", "real/../real/target.xls"}}, true},
      {"dangling", {{path_, "real/target.xls"}}, false},
  };
  unsigned seed = 10;
  for (const Case& c : cases) {
    fs::remove(real);
    for (const auto& link : c.links) fs::remove(link.first);
    if (c.exists) WriteBytes(real, Pattern(200000, seed));
    for (const auto& link : c.links) fs::create_symlink(link.second, link.first);
    const Bytes data = Pattern(3000, ++seed);
    WriteFileAtomically(path_, std::vector<Piece>{data});
    EXPECT_EQ(ReadFile(real), data) << c.name;
    for (const auto& link : c.links) EXPECT_TRUE(fs::is_symlink(link.first)) << c.name;
    EXPECT_EQ(fs::directory_iterator(dir_.Path() / "real")->path(), real) << c.name;
  }
}

// A name that holds no regular file (reached directly or through a link) is
// refused before anything is written, and stays what it was.
TEST_F(AtomicFileTest, ANameThatIsNoRegularFileIsRefused) {
  const fs::path fifo = dir_.Path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path socket = dir_.Path() / "socket";
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  // A device node of its own (the null device's numbers), where the test may
  // make one: nothing is ever written to it.
  const fs::path device = dir_.Path() / "device";
  const bool haveDevice = ::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  fs::create_symlink("fifo", dir_.Path() / "link-to-fifo");
  fs::create_directory(dir_.Path() / "folder");

  struct Case {
    const char* name;
    std::string reason;
  };
  std::vector<Case> cases = {{"fifo", "not a regular file"},
                             {"socket", "not a regular file"},
                             {"link-to-fifo", "not a regular file"},
                             {"folder", std::strerror(EISDIR)}};
  if (haveDevice) cases.push_back({"device", "not a regular file"});
  const auto before = Names();
  const Bytes data = Pattern(100, 8);
  for (const Case& c : cases) {
    const fs::path target = dir_.Path() / c.name;
    TAtomicStep step{};
    EXPECT_EQ(ErrorOf([&] { WriteFileAtomically(target, std::vector<Piece>{data}); }, step),
              "Cannot replace file \"" + target.string() + "\": " + c.reason)
        << c.name;
    EXPECT_EQ(step, TAtomicStep::asReplace) << c.name;
  }
  ::close(s);
  EXPECT_EQ(Names(), before);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_socket(socket));
  if (haveDevice) {
    EXPECT_TRUE(fs::is_character_file(device));
  }
  EXPECT_TRUE(fs::is_symlink(dir_.Path() / "link-to-fifo"));
}

// The new file takes the old one's mode, whatever the creation mask says; a
// file new to the folder gets the mask's.
TEST_F(AtomicFileTest, TheReplacedFileKeepsItsMode) {
  const mode_t mask = ::umask(022);
  const Bytes data = Pattern(100, 9);
  for (const mode_t mode : {0600, 0640, 0604, 0755, 0666, 04750}) {
    WriteBytes(path_, data);
    ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
    WriteFileAtomically(path_, std::vector<Piece>{data});
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
  }
  const fs::path fresh = dir_.Path() / "new.xls";
  WriteFileAtomically(fresh, std::vector<Piece>{data});
  struct stat st {};
  ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  ::umask(mask);
}

// The owner and group stay too, where the saving user may give them (the
// test can show it only with the right to change owners).
TEST_F(AtomicFileTest, TheReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged user can give a file away";
  const Bytes data = Pattern(100, 10);
  WriteBytes(path_, data);
  ASSERT_EQ(::chown(path_.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  WriteFileAtomically(path_, std::vector<Piece>{data});
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Runs `body` as an unprivileged user when the test runs privileged, so that
// file modes count.
void Unprivileged(const fs::path& folder, const std::function<void()>& body) {
  if (::geteuid() != 0) return body();
  fs::permissions(folder, fs::perms::all);
  ASSERT_EQ(::setegid(65534), 0);
  ASSERT_EQ(::seteuid(65534), 0);
  body();
  ASSERT_EQ(::seteuid(0), 0);
  ASSERT_EQ(::setegid(0), 0);
}

// A file its user may not write is refused as any program would refuse it,
// and stays as it was.
TEST_F(AtomicFileTest, AReadOnlyTargetIsRefused) {
  const Bytes old = Pattern(100, 11);
  WriteBytes(path_, old);
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);
  std::string error;
  TAtomicStep step{};
  Unprivileged(dir_.Path(), [&] {
    error = ErrorOf([&] { WriteFileAtomically(path_, std::vector<Piece>{Pattern(10, 12)}); }, step);
  });
  EXPECT_EQ(error, "Cannot replace file \"" + path_.string() + "\": " + std::strerror(EACCES));
  EXPECT_EQ(step, TAtomicStep::asReplace);
  EXPECT_EQ(ReadFile(path_), old);
  EXPECT_EQ(Names(), std::vector<std::string>{"book.xls"});
}

// A save killed midway (here by the file size limit) leaves its temporary
// file; the next save removes it, but not the one a running save holds.
TEST_F(AtomicFileTest, TemporaryFilesOfAKilledSaveAreRemovedByTheNext) {
  const Bytes big = Pattern(200000, 13);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{70000, 70000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_DFL);
    try {
      WriteFileAtomically(path_, std::vector<Piece>{big});
    } catch (...) {
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  const auto left = Names();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].rfind("book.xls.tmp-", 0), 0u) << left[0];

  // A running save's temporary file: held locked by its save.
  const fs::path live = dir_.Path() / "book.xls.tmp-Live0001";
  const int held = ::open(live.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Names of other files and other saves are not its own.
  WriteBytes(dir_.Path() / "book.xls.tmp-short", {});
  WriteBytes(dir_.Path() / "other.xls.tmp-Stale001", {});

  const Bytes data = Pattern(500, 14);
  WriteFileAtomically(path_, std::vector<Piece>{data});
  EXPECT_EQ(ReadFile(path_), data);
  EXPECT_EQ(Names(), (std::vector<std::string>{"book.xls", "book.xls.tmp-Live0001",
                                               "book.xls.tmp-short", "other.xls.tmp-Stale001"}));
  ::close(held);
  WriteFileAtomically(path_, std::vector<Piece>{data});
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"book.xls", "book.xls.tmp-short", "other.xls.tmp-Stale001"}));
}

// A name as long as a folder entry takes still leaves room for the
// temporary file's letters.
TEST_F(AtomicFileTest, ATargetNameOfFullLengthIsSaved) {
  const std::string name = std::string(251, 'n') + ".xls";
  const Bytes data = Pattern(100, 15);
  WriteFileAtomically(dir_.Path() / name, std::vector<Piece>{data});
  EXPECT_EQ(ReadFile(dir_.Path() / name), data);
  EXPECT_EQ(Names(), std::vector<std::string>{name});
}

}  // namespace
}  // namespace xls
