// A workbook file opened to read. Only a regular file is read: a folder, a
// fifo (which would block the read forever) or a device (which may never end)
// is refused when it is opened, before a byte is read; the file's first bytes
// tell what it is before the rest is read.
//
// Errors: xls::Exception "Cannot open file \"<path>\": <reason>" ("No such
// file or directory", "Is a directory", "not a regular file", ...) and
// "Cannot read file \"<path>\": <reason>".
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace xls {

class TInputFile {
 public:
  explicit TInputFile(const std::filesystem::path& path);
  ~TInputFile();
  TInputFile(const TInputFile&) = delete;
  TInputFile& operator=(const TInputFile&) = delete;

  std::uint64_t Size() const { return size_; }
  // The first `count` bytes, fewer when the file is shorter.
  std::vector<std::uint8_t> Head(std::size_t count) const;
  // The whole file.
  std::vector<std::uint8_t> ReadAll() const;

 private:
  std::vector<std::uint8_t> ReadFrom0(std::uint64_t count) const;

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace xls
