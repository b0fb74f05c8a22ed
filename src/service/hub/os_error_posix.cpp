#include <string.h>

#include "service/hub/os_error.h"

namespace hub {
namespace {

// strerror_r comes in two shapes (GNU returns the text, XSI fills the buffer);
// these overloads take whichever the C library has.
[[maybe_unused]] const char* message_of(char* gnu_result, const char*) { return gnu_result; }
[[maybe_unused]] const char* message_of(int xsi_result, const char* buffer) {
  return xsi_result == 0 ? buffer : nullptr;
}

}  // namespace

std::string system_error_message(std::uint32_t code) {
  char buffer[256] = {};
  const char* text = message_of(strerror_r(static_cast<int>(code), buffer, sizeof buffer), buffer);
  if (text == nullptr) return "Unknown error " + std::to_string(static_cast<int>(code));
  return text;
}

}  // namespace hub
