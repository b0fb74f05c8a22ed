/*
 * Turns a Windows error code into UTF-8 message text. Codes with the NT status bit are looked up
 * in NTDLL's message table with that bit cleared; if NTDLL's handle cannot be had, the system
 * table is used. The UTF-16 text is trimmed of trailing white space and converted. A failed lookup
 * yields a text that names both the code and FormatMessageW's error.
 */
#include <windows.h>

#include <string_view>

#include "service/hub/os_error.h"

namespace hub {
namespace {

// NTSTATUS values travel as Win32 codes with this bit set (the "customer" bit).
constexpr DWORD NT_STATUS_BIT = 0x10000000;
// Size in UTF-16 units; a message that does not fit makes FormatMessageW return 0, which leads to
// the fallback text.
constexpr DWORD MESSAGE_BUFFER_UNITS = 2048;

// The Unicode White_Space characters that fit in one UTF-16 unit; among them the "\r\n" that
// system messages end with.
bool is_white_space(wchar_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Two passes: the first call only measures the UTF-8 byte count, the second fills a string of that
// size. Empty input returns early, since a zero length counts as an error.
std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

std::string system_error_message(std::uint32_t code) {
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  HMODULE source = nullptr;
  DWORD message_id = code;
  if ((code & NT_STATUS_BIT) != 0) {
    // An NTSTATUS: its text is in NTDLL's message table, under the plain status.
    if (HMODULE ntdll = GetModuleHandleW(L"NTDLL.DLL")) {
      source = ntdll;
      // For example, 0xD0000022 is looked up as 0xC0000022.
      message_id = code & ~NT_STATUS_BIT;
      flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS;
    }
  }
  wchar_t buffer[MESSAGE_BUFFER_UNITS];
  const DWORD length = FormatMessageW(flags, source, message_id, 0, buffer, MESSAGE_BUFFER_UNITS, nullptr);
  // Zero means no text was written; GetLastError is read before any other call can change it.
  if (length == 0) {
    const DWORD format_error = GetLastError();
    return "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " + std::to_string(format_error) +
           ")";
  }
  std::wstring_view message(buffer, length);
  while (!message.empty() && is_white_space(message.back())) message.remove_suffix(1);
  return to_utf8(message);
}

}  // namespace hub
