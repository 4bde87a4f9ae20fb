// A folder whose disk runs full on demand, for the tests of saves that fail
// midway. Where the system allows it (root may mount) the folder is a small
// tmpfs of its own, filled up by a file; elsewhere the writing process gets a
// file-size limit of 0, which fails every write the same way (EFBIG, "File too
// large", instead of ENOSPC). The process must ignore SIGXFSZ for that: this
// one does so when Fill limits it, a child started by the test must be made so
// (IgnoreFileSizeSignal in its start-up).
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

class FullDisk {
 public:
  FullDisk() = default;
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  ~FullDisk() {
    (void)Free();
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    if (!path_.isEmpty()) QDir().rmdir(path_);
  }

  // Makes the folder `path` (which must not exist): a tmpfs of `bytes` where it
  // can be mounted, a plain folder otherwise.
  bool Prepare(const QString& path, qint64 bytes) {
    if (!QDir().mkpath(path)) return false;
    path_ = path;
    const QByteArray options = "size=" + QByteArray::number(bytes);
    mounted_ =
        ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, options.constData()) == 0;
    return true;
  }

  QString Path() const { return path_; }
  bool IsTmpfs() const { return mounted_; }
  // What a write says once the disk is full.
  QString Reason() const {
    return mounted_ ? QStringLiteral("No space left on device") : QStringLiteral("File too large");
  }

  // From now on no write of `pid` (0: this process) finds room.
  bool Fill(pid_t pid = 0) {
    if (!mounted_) {
      if (pid == 0) IgnoreFileSizeSignal();
      limited_.push_back(pid);
      return SetLimit(pid, 0);
    }
    const QByteArray name = QFile::encodeName(QDir(path_).filePath(QStringLiteral(".fill")));
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Smaller and smaller writes, down to the last byte of the last page.
    const std::vector<char> bytes(65536, 'x');
    bool full = true;
    for (std::size_t block = bytes.size(); block > 0; block /= 2) {
      while (::write(fd, bytes.data(), block) > 0) {
      }
      if (errno != ENOSPC) full = false;
    }
    ::close(fd);
    return full;
  }

  // Room again.
  bool Free() {
    bool ok = true;
    for (const pid_t pid : limited_) ok = SetLimit(pid, RLIM_INFINITY) && ok;
    limited_.clear();
    if (mounted_) QFile::remove(QDir(path_).filePath(QStringLiteral(".fill")));
    return ok;
  }

  static void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

 private:
  static bool SetLimit(pid_t pid, rlim_t bytes) {
    rlimit limit{};
    if (::prlimit(pid, RLIMIT_FSIZE, nullptr, &limit) != 0) return false;
    limit.rlim_cur = std::min(bytes, limit.rlim_max);
    return ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0;
  }

  QString path_;
  bool mounted_ = false;
  std::vector<pid_t> limited_;
};
