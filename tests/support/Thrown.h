// The message of what a call raises, for tests that compare it with the
// engine's texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "workbook/Exception.h"

namespace xls::support {

inline constexpr std::string_view kNothingRaised = "(nothing raised)";

// The xls::Exception's message, or kNothingRaised when the call returns.
inline std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception& e) {
    return e.what();
  }
  return std::string(kNothingRaised);
}

}  // namespace xls::support
