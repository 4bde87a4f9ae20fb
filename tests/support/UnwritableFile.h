// A file or folder made unwritable for this process and the programs it
// starts, as a read-only one is to its user: its mode loses the write bits,
// and for a privileged user, whom modes do not stop, it is marked immutable
// where the file system allows. Writable again, with its mode, when this
// goes. A folder so made takes no new files.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

class UnwritableFile {
 public:
  explicit UnwritableFile(const std::filesystem::path& path) : path_(path) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return;
    mode_ = st.st_mode & 07777;
    if (::chmod(path_.c_str(), mode_ & ~0222) != 0) return;
    ok_ = ::geteuid() != 0 || SetImmutable(true);
  }
  ~UnwritableFile() {
    if (immutable_) SetImmutable(false);
    if (mode_ != 0) ::chmod(path_.c_str(), mode_);
  }
  UnwritableFile(const UnwritableFile&) = delete;
  UnwritableFile& operator=(const UnwritableFile&) = delete;

  // False when it could not be made so (for a privileged user on a file
  // system without the attribute).
  bool Ok() const { return ok_; }

 private:
  bool SetImmutable(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    if (done) immutable_ = on;
    return done;
  }

  std::filesystem::path path_;
  mode_t mode_ = 0;
  bool immutable_ = false;
  bool ok_ = false;
};
