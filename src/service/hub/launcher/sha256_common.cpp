/*
 * Hex-encodes bytes: the high nibble indexes DIGITS first, then the low one, so 0xA7 becomes "a7".
 */
#include "service/hub/launcher/sha256.h"

namespace hub {

std::string to_lower_hex(std::span<const unsigned char> bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (const unsigned char byte : bytes) {
    text.push_back(DIGITS[byte >> 4]);
    text.push_back(DIGITS[byte & 0x0F]);
  }
  return text;
}

}  // namespace hub
