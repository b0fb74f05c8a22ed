#include "service/hub/os_error.h"

namespace hub {

std::string system_error_message(std::uint32_t code) {
  return "error " + std::to_string(code);  // placeholder until the real lookup lands
}

}  // namespace hub
