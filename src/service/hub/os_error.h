#pragma once

#include <cstdint>
#include <string>

namespace hub {

// The system's message text for an error code, with trailing white space removed.
// Windows: FormatMessageW (system table; codes with bit 28 set from NTDLL's table,
// that bit cleared), or "OS Error <code> (FormatMessageW() returned error <n>)" when
// no text can be had. POSIX: the C library's text for the errno value.
std::string system_error_message(std::uint32_t code);

// system_error_message(code) + " (os error <code>)": how a system error is shown to
// a client or written on standard error.
std::string os_error_text(std::uint32_t code);

}  // namespace hub
