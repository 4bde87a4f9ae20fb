// Writing a whole file so that it replaces the old one in one step: the bytes
// go to a temporary file beside it (the name plus `tempSuffix`), are flushed
// to disk, and the temporary file is renamed over the old one. A reader sees
// the old file or the new one, never a part of either; after a failure the
// old file is as it was and the temporary file is gone. The space of a large
// replaced file is given back just after the call, not inside it.
//
// Errors: AtomicFileError (an xls::Exception) naming the step that failed,
// with errno; its text is "Cannot create file \"<path>\": <reason>", "Cannot
// write file ..." or "Cannot replace file ...".
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "workbook/Exception.h"

namespace xls {

enum class TAtomicStep : std::uint8_t { asCreate, asWrite, asReplace };

class AtomicFileError : public Exception {
 public:
  AtomicFileError(TAtomicStep step, int error, const std::string& text)
      : Exception(text), step_(step), error_(error) {}
  TAtomicStep Step() const { return step_; }
  int Error() const { return error_; }

 private:
  TAtomicStep step_;
  int error_;
};

// Writes `pieces` one after the other as the new content of `path`.
void WriteFileAtomically(const std::filesystem::path& path,
                         std::span<const std::span<const std::uint8_t>> pieces,
                         std::string_view tempSuffix = ".tmp");

}  // namespace xls
