#include "service/hub/float_text.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

namespace hub {

std::string shortest_plain_decimal(double value) {
  // Scientific form gives the shortest round-trip digits and their exponent,
  // e.g. "-1.2345e+20"; the layout is redone below.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));

  std::string out;
  std::string_view rest = scientific;
  if (!rest.empty() && rest.front() == '-') {
    out.push_back('-');
    rest.remove_prefix(1);
  }
  const std::size_t e = rest.find('e');
  std::string digits;
  for (const char c : rest.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  const long exponent = std::strtol(std::string(rest.substr(e + 1)).c_str(), nullptr, 10);

  // The decimal point goes after `integer_digits` digits of `digits`.
  const long integer_digits = exponent + 1;
  const auto digit_count = static_cast<long>(digits.size());
  if (integer_digits <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-integer_digits), '0');
    out += digits;
  } else if (integer_digits >= digit_count) {
    out += digits;
    out.append(static_cast<std::size_t>(integer_digits - digit_count), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(integer_digits));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(integer_digits));
  }
  return out;
}

}  // namespace hub
