#pragma once

#include <string>
#include <string_view>

namespace hub {

// UTF-8 to UTF-16. Ill-formed input (stray bytes, overlong forms, encoded
// surrogates, truncated sequences) becomes U+FFFD, one per maximal ill-formed
// subpart, the way Windows' own converters do it.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

}  // namespace hub
