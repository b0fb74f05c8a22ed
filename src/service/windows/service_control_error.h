#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace service {

// The name under which the service runs; the only one.
inline constexpr std::string_view SERVICE_NAME = "MorvaneHelperService";

// An argument of a service call held a NUL character (the call would see a shorter text).
struct ArgumentHasNulByte {
  std::string argument;  // e.g. "service name"
};

// A Windows service call failed with this system error code.
struct Winapi {
  std::uint32_t code = 0;
};

// The error of the service host's Windows service calls.
using ServiceControlError = std::variant<ArgumentHasNulByte, Winapi>;

// The category of a system error code, as its printed form names it ("NotFound",
// "PermissionDenied", ...); "Uncategorized" for codes without a category of their own.
std::string_view error_kind_name(std::uint32_t code);

// `text` as a double-quoted literal: double quotes, backslashes and control characters are
// escaped with a backslash.
std::string quoted_text(std::string_view text);

// The printed form of an error, as it follows "Error: " on standard error:
//   ArgumentHasNulByte("service name")
//   Winapi(Os { code: 1063, kind: Uncategorized, message: "..." })
std::string printed_form(const ServiceControlError& error);

}  // namespace service
