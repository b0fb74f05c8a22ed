#pragma once

// The low-level half of the strict JSON reader behind start requests: whitespace,
// literals, strings, numbers and the skipping of values nobody asked for, over one
// complete buffer, with the reader's fixed failure texts and their byte offsets.
// The shape of the document (which members, which order) is the caller's business.
//
// Failures are sticky values: the first one is kept, every operation reports it by
// returning false, and later operations never replace it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hub::json {

enum class Syntax {
  EofWhileParsingValue,
  EofWhileParsingObject,
  EofWhileParsingList,
  EofWhileParsingString,
  ExpectedValue,
  ExpectedIdent,
  ExpectedColon,
  ExpectedObjectCommaOrEnd,
  ExpectedListCommaOrEnd,
  KeyMustBeAString,
  TrailingComma,
  TrailingCharacters,
  InvalidNumber,
  NumberOutOfRange,
  InvalidEscape,
  UnexpectedEndOfHexEscape,
  LoneLeadingSurrogate,
  InvalidUnicodeCodePoint,
  ControlCharacterInString,
};

std::string_view syntax_message(Syntax syntax);

// A failure and the number of bytes consumed when it was found (the byte at which
// it was detected included). Failures raised by the caller's shape rules start
// without an offset and get one from place_failure().
struct Failure {
  std::string message;
  std::optional<std::size_t> offset;
};

// Line (from 1, separated by line feeds) and column (bytes of that line up to the
// offset) of a byte offset.
struct TextPosition {
  std::size_t line;
  std::size_t column;
};
TextPosition position_of(std::string_view text, std::size_t offset);

// A number as read: whole numbers that fit 64 bits stay whole, everything else is a
// double (computed the reader's way, see Scanner::parse_number).
struct Number {
  enum class Kind { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t signed_value = 0;
  double float_value = 0;
};

class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  std::size_t offset() const { return index_; }

  // Skips JSON whitespace and returns the byte after it, or nullopt at the end.
  std::optional<unsigned char> skip_whitespace();
  std::optional<unsigned char> peek() const;
  unsigned char peek_or_null() const;  // 0 at the end of the text
  void eat() { ++index_; }             // consumes a byte that peek() returned

  // Records a failure (unless one is already kept) and returns false. fail() places
  // it at the bytes consumed so far, fail_at_peek() includes the next byte if any.
  bool fail(Syntax syntax);
  bool fail_at_peek(Syntax syntax);
  bool fail_unplaced(std::string message);
  // Gives an unplaced failure the current offset.
  void place_failure();
  const std::optional<Failure>& failure() const { return failure_; }

  // The rest of a literal whose first byte was consumed, e.g. "ull" after 'n'.
  bool parse_ident(std::string_view rest);

  // A string whose opening quote was consumed, into `out`: escapes decoded,
  // surrogate pairs joined, control characters refused, UTF-8 validated.
  bool parse_string(std::string& out);

  // A number whose sign (if any) was consumed.
  bool parse_number(bool positive, Number& out);

  // Skips one well-formed value of any kind and depth. Iterative: the nesting costs
  // one byte of heap per level, never stack.
  bool skip_value();

 private:
  std::optional<unsigned char> next();  // consumes and returns the next byte
  unsigned char next_or_null();         // the same, 0 (nothing consumed) at the end

  bool parse_escape(std::string& out);
  bool parse_unicode_escape(std::string& out);
  bool decode_hex_escape(std::uint16_t& value);

  bool parse_long_integer(bool positive, std::uint64_t significand, double& out);
  bool parse_decimal(bool positive, std::uint64_t significand, std::int32_t exponent_before_point,
                     double& out);
  bool parse_decimal_overflow(bool positive, std::uint64_t significand, std::int32_t exponent,
                              double& out);
  bool parse_exponent(bool positive, std::uint64_t significand, std::int32_t starting_exponent,
                      double& out);
  bool parse_exponent_overflow(bool positive, bool zero_significand, bool positive_exponent,
                               double& out);
  bool double_from_parts(bool positive, std::uint64_t significand, std::int32_t exponent,
                         double& out);

  bool skip_string();
  bool skip_escape();
  bool skip_integer();
  bool skip_decimal();
  bool skip_exponent();
  void skip_digits();

  std::string_view text_;
  std::size_t index_ = 0;
  std::optional<Failure> failure_;
};

}  // namespace hub::json
