/*
 * Converts between UTF-8 and UTF-16 without failing, with each ill-formed piece becoming U+FFFD.
 * The decoder checks the lead byte, holds the second byte to a narrower range for some leads and
 * the others to 10xxxxxx, and builds the code point six bits at a time. append_utf16 splits values
 * above U+FFFF into a surrogate pair. The encoder joins valid surrogate pairs and passes every
 * other unit to utf8::append.
 */
#include "service/hub/launcher/utf16.h"

#include <cstdint>

#include "service/hub/utf8.h"

namespace hub {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

void append_utf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    // Example: U+1F600 minus 0x10000 is 0xF600; 0xF600 >> 10 is 0x3D, giving 0xD83D, and 0xF600 &
    // 0x3FF is 0x200, giving 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

bool is_continuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::u16string utf8_to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    // Length of the sequence and the allowed range of its second byte (Unicode
    // table 3-7), which rules out overlong forms, surrogates and values past U+10FFFF.
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      cp = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      append_utf16(out, REPLACEMENT);
      ++i;
      continue;
    }
    std::size_t consumed = 1;
    bool complete = true;
    for (; consumed < length; ++consumed) {
      if (i + consumed >= text.size()) {
        complete = false;
        break;
      }
      const auto byte = static_cast<std::uint8_t>(text[i + consumed]);
      const bool in_range = consumed == 1 ? (byte >= low && byte <= high) : is_continuation(byte);
      if (!in_range) {
        complete = false;
        break;
      }
      cp = (cp << 6) | (byte & 0x3F);
    }
    append_utf16(out, complete ? cp : REPLACEMENT);
    // On a bad byte `consumed` stops before it, so that byte is read again as a lead; E2 41 yields
    // U+FFFD and then 'A'.
    i += consumed;
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      utf8::append(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      utf8::append(out, REPLACEMENT);
    } else {
      utf8::append(out, unit);
    }
  }
  return out;
}

}  // namespace hub
