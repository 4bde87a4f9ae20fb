/*
 * Opens a path, refuses it unless the opened descriptor is a regular file, and serves its bytes
 * from the start. The size taken in the constructor is the upper bound for Head and ReadAll. Both
 * go through ReadFrom0, whose pread calls name their own offset, so no call depends on an earlier
 * one.
 */
#include "biff/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "workbook/Exception.h"

namespace xls {

namespace {

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, const char* reason) {
  throw Exception(std::string(what) + " \"" + path.string() + "\": " + reason);
}

}  // namespace

TInputFile::TInputFile(const std::filesystem::path& path) : path_(path) {
  // Not blocking: opening a fifo to read would wait for a writer.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) Fail("Cannot open file", path, std::strerror(errno));
  struct stat st {};
  const char* refused = nullptr;
  // Asks the open descriptor, not the path, so the answer holds for the file that will be read.
  if (::fstat(fd_, &st) != 0) {
    refused = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    refused = std::strerror(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    refused = "not a regular file";
  }
  // A throwing constructor runs no destructor, so the descriptor is closed here; the reason was
  // fetched before close could change errno.
  if (refused != nullptr) {
    ::close(fd_);
    Fail("Cannot open file", path, refused);
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

TInputFile::~TInputFile() { ::close(fd_); }

std::vector<std::uint8_t> TInputFile::Head(std::size_t count) const {
  return ReadFrom0(std::min<std::uint64_t>(count, size_));
}

std::vector<std::uint8_t> TInputFile::ReadAll() const { return ReadFrom0(size_); }

std::vector<std::uint8_t> TInputFile::ReadFrom0(std::uint64_t count) const {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      // A signal came before any byte was read; the same offset is tried again.
      if (errno == EINTR) continue;
      Fail("Cannot read file", path_, std::strerror(errno));
    }
    if (n == 0) break;  // the file shrank since it was opened
    // pread may return less than asked, so the loop goes on from the new offset.
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace xls
