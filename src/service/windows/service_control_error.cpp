#include "service/windows/service_control_error.h"

#include <cstdio>

#include "service/hub/os_error.h"

namespace service {

std::string_view error_kind_name(std::uint32_t code) {
  switch (code) {
    case 2:      // ERROR_FILE_NOT_FOUND
    case 3:      // ERROR_PATH_NOT_FOUND
    case 1060:   // ERROR_SERVICE_DOES_NOT_EXIST
      return "NotFound";
    case 5:      // ERROR_ACCESS_DENIED
    case 10013:  // WSAEACCES
      return "PermissionDenied";
    case 8:      // ERROR_NOT_ENOUGH_MEMORY
    case 14:     // ERROR_OUTOFMEMORY
      return "OutOfMemory";
    case 80:     // ERROR_FILE_EXISTS
    case 183:    // ERROR_ALREADY_EXISTS
      return "AlreadyExists";
    case 87:     // ERROR_INVALID_PARAMETER
    case 10022:  // WSAEINVAL
      return "InvalidInput";
    case 109:    // ERROR_BROKEN_PIPE
    case 232:    // ERROR_NO_DATA
      return "BrokenPipe";
    case 120:    // ERROR_CALL_NOT_IMPLEMENTED
      return "Unsupported";
    case 121:    // ERROR_SEM_TIMEOUT
    case 258:    // WAIT_TIMEOUT
    case 1460:   // ERROR_TIMEOUT
    case 10060:  // WSAETIMEDOUT
      return "TimedOut";
    case 10035:  // WSAEWOULDBLOCK
      return "WouldBlock";
    case 10048:  // WSAEADDRINUSE
      return "AddrInUse";
    case 10049:  // WSAEADDRNOTAVAIL
      return "AddrNotAvailable";
    case 10053:  // WSAECONNABORTED
      return "ConnectionAborted";
    case 10054:  // WSAECONNRESET
      return "ConnectionReset";
    case 10057:  // WSAENOTCONN
      return "NotConnected";
    case 10061:  // WSAECONNREFUSED
      return "ConnectionRefused";
    default:     // 1063 (ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) among them
      return "Uncategorized";
  }
}

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%x}", byte);
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

std::string printed_form(const ServiceControlError& error) {
  if (const auto* nul = std::get_if<ArgumentHasNulByte>(&error)) {
    return "ArgumentHasNulByte(" + quoted_text(nul->argument) + ")";
  }
  const std::uint32_t code = std::get<Winapi>(error).code;
  return "Winapi(Os { code: " + std::to_string(code) + ", kind: " + std::string(error_kind_name(code)) +
         ", message: " + quoted_text(hub::system_error_message(code)) + " })";
}

}  // namespace service
