/*
 * Appends the numeric code to the system text, e.g. "<text> (os error 5)".
 */
#include "service/hub/os_error.h"

namespace hub {

std::string os_error_text(std::uint32_t code) {
  return system_error_message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace hub
