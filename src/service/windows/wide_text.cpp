#include "service/windows/wide_text.h"

#include <windows.h>

namespace service {

std::variant<std::wstring, ServiceControlError> to_wide_nul(std::string_view text, std::string_view argument) {
  if (text.find('\0') != std::string_view::npos) return ArgumentHasNulByte{std::string(argument)};
  std::wstring wide;
  if (!text.empty()) {
    const int size = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (units <= 0) return Winapi{GetLastError()};
    wide.resize(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), units);
  }
  return wide;  // c_str() is NUL-terminated
}

}  // namespace service
