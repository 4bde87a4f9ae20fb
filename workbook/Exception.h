// The engine's error type. Every engine failure is raised as an Exception
// whose message is the system's English text (UTF-8), built at the throw site
// with what failed.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace xls {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A message as a person reads it. The reader and the writer join their
// position prefix to the message with a bare CR ("Error on reading record #
// 3, 0204 Offs: 0000004E\r<message>"), which a terminal or a message box
// would show over the prefix: shown, each stands on a line of its own.
inline std::string MessageLines(std::string_view message) {
  std::string lines(message);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == '\r' && (i + 1 == lines.size() || lines[i + 1] != '\n')) lines[i] = '\n';
  }
  return lines;
}

}  // namespace xls
