#pragma once

#include <string>
#include <string_view>

namespace hub {

// `text` (valid UTF-8) in double quotes, written the way error messages quote a
// found string: \" \\ \0 \t \r \n as such, and every other control character,
// invisible or combining code point as \u{hex}, e.g. "tab\there \u{7} é".
std::string debug_quoted(std::string_view text);

}  // namespace hub
