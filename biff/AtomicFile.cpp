#include "biff/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace xls {

namespace {

[[noreturn]] void Fail(TAtomicStep step, int error, const std::filesystem::path& path) {
  const char* what = step == TAtomicStep::asCreate  ? "Cannot create file \""
                     : step == TAtomicStep::asWrite ? "Cannot write file \""
                                                    : "Cannot replace file \"";
  throw AtomicFileError(step, error, what + path.string() + "\": " + std::strerror(error));
}

// Every byte of `pieces` in as few calls as the kernel allows; false with
// errno set on a failure.
bool WriteAll(int fd, std::span<const std::span<const std::uint8_t>> pieces) {
  std::vector<iovec> iov;
  iov.reserve(pieces.size());
  for (const auto& piece : pieces) {
    if (!piece.empty()) {
      iov.push_back({const_cast<std::uint8_t*>(piece.data()), piece.size()});
    }
  }
  std::size_t first = 0;
  while (first < iov.size()) {
    const int count = static_cast<int>(std::min<std::size_t>(iov.size() - first, IOV_MAX));
    ssize_t n = ::writev(fd, iov.data() + first, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write: go on from the first byte not written.
    while (n > 0 && first < iov.size()) {
      auto done = static_cast<std::size_t>(n);
      if (done >= iov[first].iov_len) {
        n -= static_cast<ssize_t>(iov[first].iov_len);
        ++first;
      } else {
        iov[first].iov_base = static_cast<std::uint8_t*>(iov[first].iov_base) + done;
        iov[first].iov_len -= done;
        n = 0;
      }
    }
  }
  return true;
}

// The blocks of a replaced file are given back when its last reference goes:
// for a large file that takes milliseconds (more with online discard), which
// the caller need not wait for. A reference is held across the rename and
// dropped on a short-lived thread of its own.
constexpr off_t kReleaseApart = 64 * 1024;

int HoldReplaced(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      st.st_size < kReleaseApart) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void ReleaseReplaced(int fd) {
  if (fd < 0) return;
  try {
    std::thread([fd] { ::close(fd); }).detach();
  } catch (const std::system_error&) {
    ::close(fd);
  }
}

}  // namespace

void WriteFileAtomically(const std::filesystem::path& path,
                         std::span<const std::span<const std::uint8_t>> pieces,
                         std::string_view tempSuffix) {
  std::filesystem::path temp = path;
  temp += tempSuffix;
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail(TAtomicStep::asCreate, errno, path);
  if (!WriteAll(fd, pieces) || ::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    Fail(TAtomicStep::asWrite, err, path);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    Fail(TAtomicStep::asWrite, err, path);
  }
  const int replaced = HoldReplaced(path);
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    if (replaced >= 0) ::close(replaced);
    ::unlink(temp.c_str());
    Fail(TAtomicStep::asReplace, err, path);
  }
  ReleaseReplaced(replaced);
}

}  // namespace xls
