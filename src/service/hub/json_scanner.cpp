/*
 * Implements the byte-level scanner behind JSON parsing: byte helpers, error messages and
 * positions, decoding of strings with escapes and UTF-8 checks, parsing of numbers into unsigned,
 * signed or double values, and syntax-only skipping of strings, numbers and whole values. Every
 * method moves index_ through text_ and returns false on failure. The first failure is recorded in
 * failure_ and later ones are ignored, so callers only pass the false upward. A failure's offset
 * is either the current index, one past the byte being peeked, or left empty until place_failure
 * sets it.
 */
#include "service/hub/json_scanner.h"

#include "service/hub/utf8.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace hub::json {

namespace {

// Only JSON's four whitespace bytes count; form feed or vertical tab do not.
bool is_whitespace(unsigned char byte) {
  return byte == ' ' || byte == '\n' || byte == '\t' || byte == '\r';
}

bool is_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

// Bytes that end a run of plain string content: the closing quote, an escape and
// the control characters, which JSON never allows raw inside a string.
bool ends_plain_run(unsigned char byte) { return byte == '"' || byte == '\\' || byte < 0x20; }

// Returns -1 for a byte that is not a hex digit; decode_hex_escape checks for this.
int hex_value(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// Whether value * 10 + digit exceeds max.
template <typename T>
bool overflows(T value, T digit, T max) {
  // Checks against max / 10 and max % 10 so the multiplication never overflows. For uint64_t, max
  // / 10 = 1844674407370955161 and max % 10 = 5: that value followed by the digit 5 still fits,
  // followed by 6 it overflows. Both values must be non-negative.
  return value >= max / 10 && (value > max / 10 || digit > max % 10);
}

// The 64-bit sum of two 32-bit values cannot overflow, so clamping it keeps exponents at the int32
// limits however many digits push them.
std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = std::int64_t{a} + b;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// Exact powers of ten from 1e0 to 1e308, as the compiler rounds the literals.
constexpr std::array<double, 309> kPowersOfTen = {
    1e0,   1e1,   1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,
    1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20,  1e21,  1e22,  1e23,  1e24,  1e25,  1e26,  1e27,
    1e28,  1e29,  1e30,  1e31,  1e32,  1e33,  1e34,  1e35,  1e36,  1e37,  1e38,  1e39,  1e40,  1e41,
    1e42,  1e43,  1e44,  1e45,  1e46,  1e47,  1e48,  1e49,  1e50,  1e51,  1e52,  1e53,  1e54,  1e55,
    1e56,  1e57,  1e58,  1e59,  1e60,  1e61,  1e62,  1e63,  1e64,  1e65,  1e66,  1e67,  1e68,  1e69,
    1e70,  1e71,  1e72,  1e73,  1e74,  1e75,  1e76,  1e77,  1e78,  1e79,  1e80,  1e81,  1e82,  1e83,
    1e84,  1e85,  1e86,  1e87,  1e88,  1e89,  1e90,  1e91,  1e92,  1e93,  1e94,  1e95,  1e96,  1e97,
    1e98,  1e99,  1e100, 1e101, 1e102, 1e103, 1e104, 1e105, 1e106, 1e107, 1e108, 1e109, 1e110, 1e111,
    1e112, 1e113, 1e114, 1e115, 1e116, 1e117, 1e118, 1e119, 1e120, 1e121, 1e122, 1e123, 1e124, 1e125,
    1e126, 1e127, 1e128, 1e129, 1e130, 1e131, 1e132, 1e133, 1e134, 1e135, 1e136, 1e137, 1e138, 1e139,
    1e140, 1e141, 1e142, 1e143, 1e144, 1e145, 1e146, 1e147, 1e148, 1e149, 1e150, 1e151, 1e152, 1e153,
    1e154, 1e155, 1e156, 1e157, 1e158, 1e159, 1e160, 1e161, 1e162, 1e163, 1e164, 1e165, 1e166, 1e167,
    1e168, 1e169, 1e170, 1e171, 1e172, 1e173, 1e174, 1e175, 1e176, 1e177, 1e178, 1e179, 1e180, 1e181,
    1e182, 1e183, 1e184, 1e185, 1e186, 1e187, 1e188, 1e189, 1e190, 1e191, 1e192, 1e193, 1e194, 1e195,
    1e196, 1e197, 1e198, 1e199, 1e200, 1e201, 1e202, 1e203, 1e204, 1e205, 1e206, 1e207, 1e208, 1e209,
    1e210, 1e211, 1e212, 1e213, 1e214, 1e215, 1e216, 1e217, 1e218, 1e219, 1e220, 1e221, 1e222, 1e223,
    1e224, 1e225, 1e226, 1e227, 1e228, 1e229, 1e230, 1e231, 1e232, 1e233, 1e234, 1e235, 1e236, 1e237,
    1e238, 1e239, 1e240, 1e241, 1e242, 1e243, 1e244, 1e245, 1e246, 1e247, 1e248, 1e249, 1e250, 1e251,
    1e252, 1e253, 1e254, 1e255, 1e256, 1e257, 1e258, 1e259, 1e260, 1e261, 1e262, 1e263, 1e264, 1e265,
    1e266, 1e267, 1e268, 1e269, 1e270, 1e271, 1e272, 1e273, 1e274, 1e275, 1e276, 1e277, 1e278, 1e279,
    1e280, 1e281, 1e282, 1e283, 1e284, 1e285, 1e286, 1e287, 1e288, 1e289, 1e290, 1e291, 1e292, 1e293,
    1e294, 1e295, 1e296, 1e297, 1e298, 1e299, 1e300, 1e301, 1e302, 1e303, 1e304, 1e305, 1e306, 1e307,
    1e308,
};

}  // namespace

// Each enumerator has its own case; the text after the switch is only reached for a value outside
// the enumeration.
std::string_view syntax_message(Syntax syntax) {
  switch (syntax) {
    case Syntax::EofWhileParsingValue: return "EOF while parsing a value";
    case Syntax::EofWhileParsingObject: return "EOF while parsing an object";
    case Syntax::EofWhileParsingList: return "EOF while parsing a list";
    case Syntax::EofWhileParsingString: return "EOF while parsing a string";
    case Syntax::ExpectedValue: return "expected value";
    case Syntax::ExpectedIdent: return "expected ident";
    case Syntax::ExpectedColon: return "expected `:`";
    case Syntax::ExpectedObjectCommaOrEnd: return "expected `,` or `}`";
    case Syntax::ExpectedListCommaOrEnd: return "expected `,` or `]`";
    case Syntax::KeyMustBeAString: return "key must be a string";
    case Syntax::TrailingComma: return "trailing comma";
    case Syntax::TrailingCharacters: return "trailing characters";
    case Syntax::InvalidNumber: return "invalid number";
    case Syntax::NumberOutOfRange: return "number out of range";
    case Syntax::InvalidEscape: return "invalid escape";
    case Syntax::UnexpectedEndOfHexEscape: return "unexpected end of hex escape";
    case Syntax::LoneLeadingSurrogate: return "lone leading surrogate in hex escape";
    case Syntax::InvalidUnicodeCodePoint: return "invalid unicode code point";
    case Syntax::ControlCharacterInString:
      return "control character (\\u0000-\\u001F) found while parsing a string";
  }
  return "invalid syntax";
}

TextPosition position_of(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t last_newline = before.rfind('\n');
  const std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  const auto newlines = static_cast<std::size_t>(std::count(before.begin(), before.begin() + line_start, '\n'));
  return {newlines + 1, offset - line_start};
}

// ---- bytes and failures ----------------------------------------------------------

std::optional<unsigned char> Scanner::skip_whitespace() {
  // Returns the first non-whitespace byte without consuming it, or nullopt with index_ at the end
  // of the text.
  while (index_ < text_.size()) {
    const auto byte = static_cast<unsigned char>(text_[index_]);
    if (!is_whitespace(byte)) return byte;
    ++index_;
  }
  return std::nullopt;
}

std::optional<unsigned char> Scanner::peek() const {
  if (index_ < text_.size()) return static_cast<unsigned char>(text_[index_]);
  return std::nullopt;
}

// 0 stands for the end of the text. It is never a digit, sign, '.' or 'e', so number code treats
// the end like any other terminator; a real NUL byte looks the same.
unsigned char Scanner::peek_or_null() const { return peek().value_or(0); }

std::optional<unsigned char> Scanner::next() {
  auto byte = peek();
  if (byte) ++index_;
  return byte;
}

unsigned char Scanner::next_or_null() { return next().value_or(0); }

// The offset is index_, which is just past a byte already consumed.
bool Scanner::fail(Syntax syntax) {
  if (!failure_) failure_ = Failure{std::string(syntax_message(syntax)), index_};
  return false;
}

// The byte is peeked, not consumed, so the offset adds one to point past it, limited to the text's
// size when at the end.
bool Scanner::fail_at_peek(Syntax syntax) {
  if (!failure_) failure_ = Failure{std::string(syntax_message(syntax)), std::min(text_.size(), index_ + 1)};
  return false;
}

// Records no offset; place_failure later fills in the index at that moment. Like the other fail
// methods, it never overwrites an earlier failure.
bool Scanner::fail_unplaced(std::string message) {
  if (!failure_) failure_ = Failure{std::move(message), std::nullopt};
  return false;
}

void Scanner::place_failure() {
  if (failure_ && !failure_->offset) failure_->offset = index_;
}

// The caller has already consumed the first letter. A wrong byte is consumed before failing, so
// the error position includes it.
bool Scanner::parse_ident(std::string_view rest) {
  for (const char expected : rest) {
    const auto byte = next();
    if (!byte) return fail(Syntax::EofWhileParsingValue);
    if (*byte != static_cast<unsigned char>(expected)) return fail(Syntax::ExpectedIdent);
  }
  return true;
}

// ---- strings ----------------------------------------------------------------------

bool Scanner::parse_string(std::string& out) {
  // Starts just after the opening quote: every bare '"' ends the string, so index_ must not point
  // at the opening one. `out` is cleared here and holds partial content after a failure.
  out.clear();
  // Runs of raw bytes are validated one by one: an escape always yields complete
  // UTF-8, so the decoded string is valid exactly when every raw run is. The
  // failure is only reported at the closing quote, after any escape failure.
  bool raw_bytes_valid = true;
  // Start of the current run of raw bytes; it moves past each escape.
  std::size_t run_start = index_;
  for (;;) {
    while (index_ < text_.size() && !ends_plain_run(static_cast<unsigned char>(text_[index_]))) ++index_;
    // End of text inside a string: the failure is placed at the end.
    if (index_ == text_.size()) return fail(Syntax::EofWhileParsingString);
    const std::string_view run = text_.substr(run_start, index_ - run_start);
    switch (text_[index_]) {
      case '"':
        raw_bytes_valid = raw_bytes_valid && utf8::is_valid(run);
        out.append(run);
        ++index_;
        // Reported only now, with index_ past the closing quote, so an escape failure earlier in
        // the string takes precedence.
        if (!raw_bytes_valid) return fail(Syntax::InvalidUnicodeCodePoint);
        return true;
      case '\\':
        raw_bytes_valid = raw_bytes_valid && utf8::is_valid(run);
        out.append(run);
        ++index_;
        if (!parse_escape(out)) return false;
        run_start = index_;
        break;
      default:  // a raw control character, counted into the position
        ++index_;
        return fail(Syntax::ControlCharacterInString);
    }
  }
}

// The byte after the backslash is consumed before the check, so an invalid escape is reported past
// that byte.
bool Scanner::parse_escape(std::string& out) {
  const auto byte = next();
  if (!byte) return fail(Syntax::EofWhileParsingString);
  switch (*byte) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': return parse_unicode_escape(out);
    default: return fail(Syntax::InvalidEscape);
  }
}

bool Scanner::parse_unicode_escape(std::string& out) {
  std::uint16_t first = 0;
  if (!decode_hex_escape(first)) return false;
  // A trailing surrogate standing first fails with the LoneLeadingSurrogate message, the same one
  // used when the second unit is not a trailing surrogate.
  if (first >= 0xDC00 && first <= 0xDFFF) return fail(Syntax::LoneLeadingSurrogate);
  if (first < 0xD800 || first > 0xDBFF) {
    utf8::append(out, first);
    return true;
  }
  // A leading surrogate: a trailing one must follow as a second \u escape.
  for (const unsigned char expected : {'\\', 'u'}) {
    const auto byte = peek();
    if (!byte) return fail(Syntax::EofWhileParsingString);
    eat();
    if (*byte != expected) return fail(Syntax::UnexpectedEndOfHexEscape);
  }
  std::uint16_t second = 0;
  if (!decode_hex_escape(second)) return false;
  if (second < 0xDC00 || second > 0xDFFF) return fail(Syntax::LoneLeadingSurrogate);
  utf8::append(out, static_cast<char32_t>((((first - 0xD800u) << 10) | (second - 0xDC00u)) + 0x10000u));
  return true;
}

// If fewer than four bytes remain, index_ jumps to the end so the EOF failure is placed there.
// Each digit is consumed before its check, so an invalid digit's position includes it.
bool Scanner::decode_hex_escape(std::uint16_t& value) {
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return fail(Syntax::EofWhileParsingString);
  }
  // Four hex digits give at most 0xFFFF, so the cast to uint16_t loses nothing.
  unsigned accumulated = 0;
  for (int k = 0; k < 4; ++k) {
    const int digit = hex_value(static_cast<unsigned char>(text_[index_]));
    ++index_;
    if (digit < 0) return fail(Syntax::InvalidEscape);
    accumulated = (accumulated << 4) | static_cast<unsigned>(digit);
  }
  value = static_cast<std::uint16_t>(accumulated);
  return true;
}

// A skipped string is checked for its escapes and control characters only: its
// content is not decoded, so neither surrogate pairing nor UTF-8 is looked at.
bool Scanner::skip_string() {
  // Like parse_string, it starts after the opening quote and leaves index_ past the closing one.
  for (;;) {
    while (index_ < text_.size() && !ends_plain_run(static_cast<unsigned char>(text_[index_]))) ++index_;
    if (index_ == text_.size()) return fail(Syntax::EofWhileParsingString);
    switch (text_[index_]) {
      case '"':
        ++index_;
        return true;
      case '\\':
        ++index_;
        if (!skip_escape()) return false;
        break;
      default:  // a raw control character, not counted into the position
        return fail(Syntax::ControlCharacterInString);
    }
  }
}

bool Scanner::skip_escape() {
  const auto byte = next();
  if (!byte) return fail(Syntax::EofWhileParsingString);
  switch (*byte) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return true;
    case 'u': {
      std::uint16_t ignored = 0;
      return decode_hex_escape(ignored);
    }
    default:
      return fail(Syntax::InvalidEscape);
  }
}

// ---- numbers ----------------------------------------------------------------------
//
// Whole numbers accumulate in 64 bits; anything with a fraction, an exponent or more
// digits becomes a double computed as significand * 10^exponent with one rounding
// per step (not the correctly rounded nearest double). That is deliberate: the
// values quoted back in "floating point `...`" messages are the ones this method
// gives, e.g. 123456789012345680000 reads as 123456789012345670000.

bool Scanner::parse_number(bool positive, Number& out) {
  // `positive` carries the sign; the digits start at index_. The end of the text here gives
  // EofWhileParsingValue.
  const auto first = next();
  if (!first) return fail(Syntax::EofWhileParsingValue);
  std::uint64_t significand = 0;
  if (*first == '0') {
    // "01" fails at the peeked '1'. A lone 0 goes on to the fraction and exponent checks.
    if (is_digit(peek_or_null())) return fail_at_peek(Syntax::InvalidNumber);  // one leading zero only
  } else if (*first >= '1' && *first <= '9') {
    significand = *first - '0';
    for (;;) {
      const unsigned char byte = peek_or_null();
      if (!is_digit(byte)) break;
      const std::uint64_t digit = byte - '0';
      // The overflowing digit is not consumed; parse_long_integer counts it as a power of ten.
      // Example: 18446744073709551616 keeps 1844674407370955161, and the final 6 raises the
      // exponent to 1.
      if (overflows<std::uint64_t>(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
        out.kind = Number::Kind::Float;
        return parse_long_integer(positive, significand, out.float_value);
      }
      eat();
      significand = significand * 10 + digit;
    }
  } else {
    // A byte that is neither a digit nor the end, such as the 'x' in "-x", is consumed and
    // reported as InvalidNumber.
    return fail(Syntax::InvalidNumber);
  }

  switch (peek_or_null()) {
    case '.':
      out.kind = Number::Kind::Float;
      return parse_decimal(positive, significand, 0, out.float_value);
    case 'e':
    case 'E':
      out.kind = Number::Kind::Float;
      return parse_exponent(positive, significand, 0, out.float_value);
    default:
      break;
  }
  if (positive) {
    // Positive whole numbers use the full unsigned 64-bit range.
    out.kind = Number::Kind::Unsigned;
    out.unsigned_value = significand;
    return true;
  }
  // Negative: a whole number only when it fits; -0 and anything below the 64-bit
  // minimum become doubles.
  const auto negated = static_cast<std::int64_t>(std::uint64_t{0} - significand);
  // The unsigned negation wraps around: significand 5 gives -5 (Signed), and 2^63 gives the int64
  // minimum (Signed). Significand 0 gives 0, which is not negative, so -0 becomes a double. 2^63 +
  // 1 gives 2^63 - 1, which is not negative either, so it becomes a double.
  if (negated >= 0) {
    out.kind = Number::Kind::Float;
    out.float_value = -static_cast<double>(significand);
  } else {
    out.kind = Number::Kind::Signed;
    out.signed_value = negated;
  }
  return true;
}

// Each extra whole digit is consumed and adds 1 to the exponent, so 25 digits keep the first 19
// and end with exponent 6.
bool Scanner::parse_long_integer(bool positive, std::uint64_t significand, double& out) {
  // The digits beyond 64 bits only scale the value.
  std::int32_t exponent = 0;
  for (;;) {
    switch (peek_or_null()) {
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        eat();
        exponent = saturating_add(exponent, 1);
        break;
      case '.':
        return parse_decimal(positive, significand, exponent, out);
      case 'e':
      case 'E':
        return parse_exponent(positive, significand, exponent, out);
      default:
        return double_from_parts(positive, significand, exponent, out);
    }
  }
}

// Each digit after the point joins the significand and lowers the exponent by one: "1.25" gives
// 125 and -2, then 125 / 1e2 = 1.25. At least one digit must follow the point.
bool Scanner::parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before_point,
                            double& out) {
  eat();  // '.'
  std::int32_t exponent_after_point = 0;
  for (;;) {
    const unsigned char byte = peek_or_null();
    if (!is_digit(byte)) break;
    const std::uint64_t digit = byte - '0';
    if (overflows<std::uint64_t>(significand, digit, std::numeric_limits<std::uint64_t>::max())) {
      return parse_decimal_overflow(positive, significand,
                                    saturating_add(exponent_before_point, exponent_after_point), out);
    }
    eat();
    significand = significand * 10 + digit;
    exponent_after_point = saturating_add(exponent_after_point, -1);
  }
  if (exponent_after_point == 0) {  // no digit after the point
    // "1." followed by another byte fails as InvalidNumber at that byte; "1." at the end fails as
    // EofWhileParsingValue.
    return fail_at_peek(peek() ? Syntax::InvalidNumber : Syntax::EofWhileParsingValue);
  }
  const std::int32_t exponent = saturating_add(exponent_before_point, exponent_after_point);
  const unsigned char byte = peek_or_null();
  if (byte == 'e' || byte == 'E') return parse_exponent(positive, significand, exponent, out);
  return double_from_parts(positive, significand, exponent, out);
}

// The dropped digits lie after the point, so the exponent is left as it was.
bool Scanner::parse_decimal_overflow(bool positive, std::uint64_t significand, std::int32_t exponent,
                                     double& out) {
  // Digits that no longer fit are dropped.
  skip_digits();
  const unsigned char byte = peek_or_null();
  if (byte == 'e' || byte == 'E') return parse_exponent(positive, significand, exponent, out);
  return double_from_parts(positive, significand, exponent, out);
}

// Takes an optional sign and at least one digit, then adds the exponent to the one collected so
// far: "1.5e3" gives 15 with -1 + 3 = 2, so 1500.
bool Scanner::parse_exponent(bool positive, std::uint64_t significand, std::int32_t starting_exponent,
                             double& out) {
  eat();  // 'e' or 'E'
  bool positive_exponent = true;
  const unsigned char sign = peek_or_null();
  if (sign == '+') {
    eat();
  } else if (sign == '-') {
    eat();
    positive_exponent = false;
  }
  const auto first = next();
  // "1e" at the end fails as EOF; "1e+x" fails as InvalidNumber with the 'x' consumed.
  if (!first) return fail(Syntax::EofWhileParsingValue);
  if (!is_digit(*first)) return fail(Syntax::InvalidNumber);
  std::int32_t exponent = *first - '0';
  for (;;) {
    const unsigned char byte = peek_or_null();
    if (!is_digit(byte)) break;
    eat();
    const std::int32_t digit = byte - '0';
    // The digit is already consumed, and the overflow path skips the rest of the exponent digits.
    if (overflows<std::int32_t>(exponent, digit, std::numeric_limits<std::int32_t>::max())) {
      return parse_exponent_overflow(positive, significand == 0, positive_exponent, out);
    }
    exponent = exponent * 10 + digit;
  }
  const std::int32_t final_exponent =
      positive_exponent ? saturating_add(starting_exponent, exponent) : saturating_add(starting_exponent, -exponent);
  return double_from_parts(positive, significand, final_exponent, out);
}

// An exponent beyond int32: 1e99999999999 is out of range, while 0e99999999999 and 1e-99999999999
// both become a zero with the number's sign.
bool Scanner::parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exponent,
                                      double& out) {
  if (!zero_significand && positive_exponent) return fail(Syntax::NumberOutOfRange);
  skip_digits();
  out = positive ? 0.0 : -0.0;
  return true;
}

// Within ±308 this is one multiply or divide by a table power. A larger negative exponent first
// divides by 1e308 and moves the exponent up by 308 until it fits: 1e-400 becomes 1e-308, then
// 1e-308 / 1e92, which rounds to 0. A larger positive exponent with a nonzero value is out of
// range.
bool Scanner::double_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent,
                                double& out) {
  double value = static_cast<double>(significand);
  for (;;) {
    // Taken in 64 bits because negating the int32 minimum, which saturating_add can produce, would
    // overflow in 32.
    const std::int64_t magnitude = exponent < 0 ? -std::int64_t{exponent} : std::int64_t{exponent};
    if (magnitude < static_cast<std::int64_t>(kPowersOfTen.size())) {
      if (exponent >= 0) {
        value *= kPowersOfTen[static_cast<std::size_t>(magnitude)];
        // For example, 2e308 multiplies to infinity and is reported as out of range.
        if (std::isinf(value)) return fail(Syntax::NumberOutOfRange);
      } else {
        value /= kPowersOfTen[static_cast<std::size_t>(magnitude)];
      }
      break;
    }
    // A zero significand, or one that underflowed to zero, stays zero for any exponent: 0e400 is
    // 0.
    if (value == 0.0) break;
    if (exponent >= 0) return fail(Syntax::NumberOutOfRange);
    value /= 1e308;
    exponent += 308;
  }
  out = positive ? value : -value;
  return true;
}

void Scanner::skip_digits() {
  while (is_digit(peek_or_null())) eat();
}

// A skipped number is checked for its form only; its value is never computed, so it
// cannot be out of range.
bool Scanner::skip_integer() {
  // Checks the same form as parse_number without computing a value. At the end of the text `first`
  // is 0, so the failure is InvalidNumber, not an EOF error.
  const unsigned char first = next_or_null();
  if (first == '0') {
    if (is_digit(peek_or_null())) return fail_at_peek(Syntax::InvalidNumber);
  } else if (first >= '1' && first <= '9') {
    skip_digits();
  } else {
    return fail(Syntax::InvalidNumber);
  }
  switch (peek_or_null()) {
    case '.': return skip_decimal();
    case 'e': case 'E': return skip_exponent();
    default: return true;
  }
}

// At least one digit must follow the point; otherwise the failure is placed at the peeked byte.
bool Scanner::skip_decimal() {
  eat();  // '.'
  if (!is_digit(peek_or_null())) return fail_at_peek(Syntax::InvalidNumber);
  skip_digits();
  const unsigned char byte = peek_or_null();
  if (byte == 'e' || byte == 'E') return skip_exponent();
  return true;
}

bool Scanner::skip_exponent() {
  eat();  // 'e' or 'E'
  const unsigned char sign = peek_or_null();
  if (sign == '+' || sign == '-') eat();
  // The byte checked here is consumed, so an invalid exponent's position includes it.
  if (!is_digit(next_or_null())) return fail(Syntax::InvalidNumber);
  skip_digits();
  return true;
}

// ---- skipping whole values ---------------------------------------------------------

bool Scanner::skip_value() {
  // The containers still open around the current one, outermost first.
  std::vector<unsigned char> open_containers;
  // The container that the value about to be scanned belongs to. It is empty for the top-level
  // value and right after a container opens, when the opened byte takes its role.
  std::optional<unsigned char> enclosing;

  for (;;) {
    const auto start = skip_whitespace();
    // The end of the text where a value must start.
    if (!start) return fail_at_peek(Syntax::EofWhileParsingValue);

    std::optional<unsigned char> opened;
    switch (*start) {
      case 'n': eat(); if (!parse_ident("ull")) return false; break;
      case 't': eat(); if (!parse_ident("rue")) return false; break;
      case 'f': eat(); if (!parse_ident("alse")) return false; break;
      case '-': eat(); if (!skip_integer()) return false; break;
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        if (!skip_integer()) return false;
        break;
      case '"': eat(); if (!skip_string()) return false; break;
      case '[':
      case '{':
        // The current container moves onto the stack, so the new one is innermost. Nesting lives
        // in this heap vector, not in recursion, so depth is limited only by memory.
        if (enclosing) open_containers.push_back(*enclosing);
        enclosing.reset();
        eat();
        opened = *start;
        break;
      default:
        return fail_at_peek(Syntax::ExpectedValue);
    }

    // The container the next byte belongs to, and whether a value was just completed
    // inside it (so that a comma may follow).
    bool after_value;
    unsigned char container;
    // A container that was just opened holds no value yet. A comma cannot follow, but a closing
    // bracket can (an empty container).
    if (opened) {
      after_value = false;
      container = *opened;
    } else if (enclosing) {
      after_value = true;
      container = *enclosing;
      enclosing.reset();
    } else if (!open_containers.empty()) {
      after_value = true;
      container = open_containers.back();
      open_containers.pop_back();
    } else {
      // A top-level scalar ends the scan with index_ just past it; whatever follows is left to the
      // caller.
      return true;  // a scalar on its own
    }

    // Close every container that ends here; stop at a comma or at the next value.
    for (;;) {
      const auto byte = skip_whitespace();
      if (!byte) {
        return fail_at_peek(container == '[' ? Syntax::EofWhileParsingList : Syntax::EofWhileParsingObject);
      }
      // A comma is accepted only after a value: in "[,1]" the comma is not taken here and then
      // fails as ExpectedValue. "[1,]" gets past the comma and then fails the same way at ']'.
      if (*byte == ',' && after_value) {
        eat();
        break;
      }
      // A closing byte of the wrong kind does not close: "[1}" fails with ExpectedListCommaOrEnd.
      const bool closes = (*byte == ']' && container == '[') || (*byte == '}' && container == '{');
      if (!closes) {
        if (after_value) {
          return fail_at_peek(container == '[' ? Syntax::ExpectedListCommaOrEnd
                                               : Syntax::ExpectedObjectCommaOrEnd);
        }
        // Just after an opening byte, anything that does not close it is scanned as the first
        // value.
        break;
      }
      eat();
      // The outermost container has closed, so the whole value has been scanned.
      if (open_containers.empty()) return true;
      container = open_containers.back();
      open_containers.pop_back();
      // The closed container counts as a finished value of its parent, so a comma or another close
      // may follow.
      after_value = true;
    }

    // Every object member, after its opening byte or after a comma, needs a string key checked as
    // skip_string does and then a colon.
    if (container == '{') {  // a member name and its colon come before the value
      const auto quote = skip_whitespace();
      if (!quote) return fail_at_peek(Syntax::EofWhileParsingObject);
      if (*quote != '"') return fail_at_peek(Syntax::KeyMustBeAString);
      eat();
      if (!skip_string()) return false;
      const auto colon = skip_whitespace();
      if (!colon) return fail_at_peek(Syntax::EofWhileParsingObject);
      if (*colon != ':') return fail_at_peek(Syntax::ExpectedColon);
      eat();
    }
    // The next iteration scans the member or element value inside this container.
    enclosing = container;
  }
}

}  // namespace hub::json
