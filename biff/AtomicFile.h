// Writing a whole file so that it replaces the old one in one step: the bytes
// go to a temporary file beside it, are flushed to disk, and the temporary
// file is renamed over the old one. A reader sees the old file or the new one,
// never a part of either; after a failure the old file is as it was and the
// temporary file is gone. The space of a large replaced file is given back
// just after the call, not inside it.
//
// The target: a symlink is followed, and the file it names is replaced (the
// link stays a link); a name that is not a regular file (a folder, a fifo, a
// device node, a socket) is refused before anything is written, and so is a
// file the caller may not write. The new file keeps the old one's mode (and,
// where the caller may set them, its owner and group).
//
// The temporary file: "<name><tempSuffix>-" and eight random letters or
// digits, created exclusively (never through a symlink) in the target's
// folder and locked (flock) for as long as the save runs. Saves to one target
// therefore never share a temporary file, and a save removes the temporary
// files of that target that no running save holds: those of a save killed
// midway.
//
// Errors: AtomicFileError (an xls::Exception) naming the step that failed,
// with errno; its text is "Cannot create file \"<path>\": <reason>", "Cannot
// write file ..." or "Cannot replace file ...", <path> as the caller gave it.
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
