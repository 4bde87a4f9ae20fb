// The engine's error type. Every engine failure is raised as an Exception
// whose message is the system's English text (UTF-8), built at the throw site
// with what failed.
#pragma once

#include <stdexcept>
#include <string>

namespace xls {

class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace xls
