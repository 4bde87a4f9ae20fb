#include "biff/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace xls {

namespace {

[[noreturn]] void Fail(TAtomicStep step, int error, const std::filesystem::path& path,
                       const char* reason = nullptr) {
  const char* what = step == TAtomicStep::asCreate  ? "Cannot create file \""
                     : step == TAtomicStep::asWrite ? "Cannot write file \""
                                                    : "Cannot replace file \"";
  throw AtomicFileError(step, error,
                        what + path.string() + "\": " + (reason ? reason : std::strerror(error)));
}

// Closes a descriptor on every way out.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  // The close's own result: a write the kernel still held may fail only here.
  int Reset(int fd = -1) {
    const int rc = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = fd;
    return rc;
  }

 private:
  int fd_;
};

// The file a save replaces: `path` with its symlinks followed. `existing` is
// empty when no file is there yet (a dangling link names the file to create).
struct TTarget {
  std::filesystem::path path;
  std::optional<struct stat> existing;
};

TTarget ResolveTarget(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  // As many links as the kernel follows in one path.
  for (int links = 0; links <= 40; ++links) {
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) {
      if (errno == ENOENT) return {at, std::nullopt};
      Fail(TAtomicStep::asCreate, errno, path);
    }
    if (!S_ISLNK(st.st_mode)) return {at, st};
    std::string link(PATH_MAX + 1, '\0');
    const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n < 0) Fail(TAtomicStep::asCreate, errno, path);
    if (n > PATH_MAX) Fail(TAtomicStep::asCreate, ENAMETOOLONG, path);
    link.resize(static_cast<std::size_t>(n));
    const std::filesystem::path next(link);
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  Fail(TAtomicStep::asCreate, ELOOP, path);
}

// A name that is there must be a regular file the caller may write, as for
// any program that opens it to write.
void CheckReplaceable(const TTarget& target, const std::filesystem::path& path) {
  if (!target.existing) return;
  const mode_t mode = target.existing->st_mode;
  if (S_ISDIR(mode)) Fail(TAtomicStep::asReplace, EISDIR, path);
  if (!S_ISREG(mode)) Fail(TAtomicStep::asReplace, EINVAL, path, "not a regular file");
  if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
    Fail(TAtomicStep::asReplace, errno, path);
}

constexpr std::size_t kRandomLetters = 8;
constexpr char kLetters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t kLetterCount = sizeof kLetters - 1;

// "<name><suffix>-": cut so that the whole temporary name fits a folder
// entry, never inside a UTF-8 character.
std::string TempPrefix(const std::filesystem::path& target, std::string_view suffix) {
  std::string name = target.filename().string();
  const std::size_t room = NAME_MAX - kRandomLetters - 1;
  std::size_t keep = room > suffix.size() ? room - suffix.size() : 0;
  if (name.size() > keep) {
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    name.resize(keep);
  }
  return name.append(suffix).append("-");
}

bool IsTempName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kRandomLetters || name.substr(0, prefix.size()) != prefix)
    return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::memchr(kLetters, c, kLetterCount) != nullptr; });
}

std::string RandomLetters() {
  std::uint8_t bytes[kRandomLetters] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Before the kernel's pool is ready: the name is claimed exclusively in
    // any case, so a name from the clock, the process and a count will do.
    static std::atomic<std::uint64_t> counter{0};
    std::uint64_t mix =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    mix ^= (static_cast<std::uint64_t>(::getpid()) << 32) + ++counter;
    for (auto& b : bytes) {
      mix = (mix ^ (mix >> 29)) * 0xBF58476D1CE4E5B9u;
      b = static_cast<std::uint8_t>(mix >> 56);
    }
  }
  std::string letters;
  for (std::uint8_t b : bytes) letters += kLetters[b % kLetterCount];
  return letters;
}

int LockExclusive(int fd, int flags) {
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | flags);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

// A save holds its temporary file locked from its creation to the rename, so
// one whose lock can be taken was left by a save that no longer runs. The
// name is checked to still be that file before it goes: the lock may have
// been taken just after its save renamed it into place.
void RemoveStaleTemps(const std::filesystem::path& folder, std::string_view prefix) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;  // the save itself reports a folder it cannot use
  const int dirFd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTempName(entry->d_name, prefix)) continue;
    Fd fd(::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat held {};
    struct stat named {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &held) != 0 || !S_ISREG(held.st_mode)) continue;
    if (LockExclusive(fd.Get(), LOCK_NB) != 0) continue;
    if (::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
      ::unlinkat(dirFd, entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

// Creates and locks a temporary file of its own beside the target. A name
// another save's clean-up removed between the creation and the lock is given
// up for a new one.
int CreateTemp(const std::filesystem::path& folder, const std::string& prefix,
               std::filesystem::path& temp, const std::filesystem::path& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder / (prefix + RandomLetters());
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (fd.Get() < 0) {
      if (errno == EEXIST) continue;
      Fail(TAtomicStep::asCreate, errno, path);
    }
    struct stat st {};
    if (LockExclusive(fd.Get(), 0) != 0 || ::fstat(fd.Get(), &st) != 0) {
      const int err = errno;
      ::unlink(temp.c_str());
      Fail(TAtomicStep::asCreate, err, path);
    }
    if (st.st_nlink > 0) return fd.Release();
  }
  Fail(TAtomicStep::asCreate, EEXIST, path);
}

// The old file's owner, group and mode; the owner first, since a change of
// owner clears the set-id bits. An owner the caller may not give is left.
bool TakeOwnerAndMode(int fd, const struct stat& old) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, -1, old.st_gid);
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0;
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
  const TTarget target = ResolveTarget(path);
  CheckReplaceable(target, path);
  std::filesystem::path folder = target.path.parent_path();
  if (folder.empty()) folder = ".";
  const std::string prefix = TempPrefix(target.path, tempSuffix);
  RemoveStaleTemps(folder, prefix);

  std::filesystem::path temp;
  Fd fd(CreateTemp(folder, prefix, temp, path));
  const auto fail = [&](TAtomicStep step, int err) {
    ::unlink(temp.c_str());
    fd.Reset();
    Fail(step, err, path);
  };
  if (target.existing && !TakeOwnerAndMode(fd.Get(), *target.existing))
    fail(TAtomicStep::asCreate, errno);
  if (!WriteAll(fd.Get(), pieces) || ::fsync(fd.Get()) != 0) fail(TAtomicStep::asWrite, errno);
  // The lock is held across the rename, so no clean-up takes the file for a
  // stale one while it still has its temporary name.
  const int replaced = HoldReplaced(target.path);
  if (::rename(temp.c_str(), target.path.c_str()) != 0) {
    const int err = errno;
    if (replaced >= 0) ::close(replaced);
    fail(TAtomicStep::asReplace, err);
  }
  ReleaseReplaced(replaced);
  fd.Reset();
}

}  // namespace xls
