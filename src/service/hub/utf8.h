#pragma once

// UTF-8 helpers: checking, encoding and decoding code points.

#include <cstddef>
#include <string>
#include <string_view>

namespace hub::utf8 {

// Well-formed UTF-8 as Unicode defines it: shortest forms only, no surrogates,
// nothing above U+10FFFF.
bool is_valid(std::string_view bytes);

// Appends the UTF-8 form of a Unicode scalar value (not a surrogate, at most U+10FFFF).
void append(std::string& out, char32_t code_point);

// Decodes the code point that starts at `at` in text known to be valid UTF-8 and
// advances `at` past it.
char32_t decode_valid(std::string_view text, std::size_t& at);

}  // namespace hub::utf8
