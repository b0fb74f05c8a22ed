#pragma once

#include <string_view>

namespace hub {

// SHA-256 of the one managed program the helper may start: 64 lowercase hexadecimal
// characters, fixed when the helper is built (defined in a generated source file).
extern const std::string_view EXPECTED_DIGEST;

}  // namespace hub
