#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "service/windows/service_control_error.h"

namespace service {

// `text` (UTF-8) as a NUL-terminated UTF-16 string for a Windows call. A NUL inside the
// text would cut it short there, so it is an error naming `argument`.
std::variant<std::wstring, ServiceControlError> to_wide_nul(std::string_view text, std::string_view argument);

}  // namespace service
