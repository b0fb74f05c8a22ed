#include "service/hub/quoted_text.h"

#include "service/hub/utf8.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace hub {

namespace {

struct CodePointRange {
  std::uint32_t first;
  std::uint32_t last;
};

// Code points above U+007E that are not printable (separators, controls, format
// characters, surrogates, private use, unassigned) or that extend the previous
// grapheme (combining marks and the like).
constexpr CodePointRange kEscapedRanges[] = {
#include "service/hub/debug_escape_table.inc"
};

// Below 0x20 is always escaped and 0x20..0x7E never. From 0x7F up, upper_bound finds the first
// range starting above cp; only the range before it can contain cp. This needs kEscapedRanges
// sorted by `first` and free of overlaps.
bool needs_unicode_escape(char32_t code_point) {
  const auto cp = static_cast<std::uint32_t>(code_point);
  if (cp < 0x20) return true;
  if (cp < 0x7F) return false;
  const auto* range = std::upper_bound(std::begin(kEscapedRanges), std::end(kEscapedRanges), cp,
                                       [](std::uint32_t value, const CodePointRange& r) { return value < r.first; });
  return range != std::begin(kEscapedRanges) && cp <= std::prev(range)->last;
}

void append_unicode_escape(std::string& out, char32_t code_point) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto cp = static_cast<std::uint32_t>(code_point);
  char digits[8];
  int count = 0;
  do {
    digits[count++] = kHex[cp & 0xF];
    cp >>= 4;
  } while (cp != 0);
  out += "\\u{";
  while (count > 0) out.push_back(digits[--count]);
  out.push_back('}');
}

}  // namespace

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    // Advances `at` past one code point; `start` keeps its first byte so the original bytes can be
    // copied below.
    const char32_t cp = utf8::decode_valid(text, at);
    switch (cp) {
      case U'\0': out += "\\0"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\\': out += "\\\\"; break;
      case U'"': out += "\\\""; break;
      default:
        if (needs_unicode_escape(cp)) {
          append_unicode_escape(out, cp);
        } else {
          // Copies the code point's own UTF-8 bytes rather than re-encoding cp.
          out.append(text.substr(start, at - start));
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace hub
