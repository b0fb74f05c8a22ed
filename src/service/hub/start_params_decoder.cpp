/*
 * Decodes a start request's JSON body into StartParams. Two forms are accepted: an object with
 * string members "path" and "arg" (other members are skipped) or an array of exactly two strings.
 * StartParamsReader walks the text with a json::Scanner that records the first failure, and every
 * helper returns false once one is recorded. Failures recorded with fail_unplaced get their
 * position from place_failure after the container's closing byte has been read.
 * decode_start_params appends a line and column to the recorded message.
 */
#include "service/hub/start_params_decoder.h"

#include "service/hub/float_text.h"
#include "service/hub/json_scanner.h"
#include "service/hub/quoted_text.h"

#include <optional>

namespace hub {

namespace {

using json::Number;
using json::Syntax;

constexpr std::string_view kStructName = "struct StartParams";
constexpr std::string_view kArrayForm = "struct StartParams with 2 elements";
constexpr std::string_view kString = "a string";

// For example -3 gives "integer `-3`"; floats are written with shortest_plain_decimal. The
// trailing return is reached only for a kind outside the three cases.
std::string describe(const Number& number) {
  switch (number.kind) {
    case Number::Kind::Unsigned: return "integer `" + std::to_string(number.unsigned_value) + "`";
    case Number::Kind::Signed: return "integer `" + std::to_string(number.signed_value) + "`";
    case Number::Kind::Float: return "floating point `" + shortest_plain_decimal(number.float_value) + "`";
  }
  return "number";
}

// Reads StartParams from the scanner's text. Every step returns false once the
// scanner holds a failure; the first failure is the one reported.
class StartParamsReader {
 public:
  explicit StartParamsReader(std::string_view body) : in_(body) {}

  // The whole body must be one StartParams value followed by nothing but white space.
  bool read(StartParams& out) { return read_struct(out) && expect_end(); }

  const json::Scanner& scanner() const { return in_; }

 private:
  enum class Field { Path, Arg, Other };

  // Chooses the form by the first non-space byte. Any other value is read only so it can be named
  // in an "invalid type ... expected struct StartParams" failure.
  bool read_struct(StartParams& out) {
    const auto start = in_.skip_whitespace();
    if (!start) return in_.fail_at_peek(Syntax::EofWhileParsingValue);
    bool ok;
    if (*start == '{') {
      in_.eat();
      ok = read_members(out);
      ok = close_object() && ok;  // the closing runs even after a failure: it moves the
                                  // position that shape failures (missing field...) report
    } else if (*start == '[') {
      in_.eat();
      ok = read_elements(out);
      ok = close_array() && ok;
    } else {
      return reject_found_value(kStructName);
    }
    // Gives an unplaced failure the position reached after the closing bracket or brace.
    if (!ok) in_.place_failure();
    return ok;
  }

  // ---- object form ----

  bool read_members(StartParams& out) {
    std::optional<std::string> path;
    std::optional<std::string> arg;
    std::string name;
    for (bool first = true;; first = false) {
      bool has_member = false;
      if (!next_member_name(first, name, has_member)) return false;
      if (!has_member) break;
      const Field field = name == "path" ? Field::Path : name == "arg" ? Field::Arg : Field::Other;
      if (field == Field::Other) {
        // An unknown member's value is skipped whatever its type.
        if (!expect_colon() || !in_.skip_value()) return false;
        continue;
      }
      std::optional<std::string>& slot = field == Field::Path ? path : arg;
      // A duplicate is refused at its second name, before its value is read.
      if (slot) return in_.fail_unplaced(field == Field::Path ? "duplicate field `path`" : "duplicate field `arg`");
      std::string value;
      if (!expect_colon() || !read_string(value)) return false;
      slot = std::move(value);
    }
    // Checked once the closing brace is seen: {"path":"a"} fails with "missing field `arg`".
    if (!path) return in_.fail_unplaced("missing field `path`");
    if (!arg) return in_.fail_unplaced("missing field `arg`");
    out = StartParams{std::move(*path), std::move(*arg)};
    return true;
  }

  // The next member's name, or has_member = false at the closing brace (which is
  // left for close_object()).
  bool next_member_name(bool first, std::string& name, bool& has_member) {
    // The first member needs no comma. {"a":1 "b":2} fails with ExpectedObjectCommaOrEnd at the
    // second quote, and {"a":1,} with TrailingComma at the brace.
    auto byte = in_.skip_whitespace();
    if (!byte) return in_.fail_at_peek(Syntax::EofWhileParsingObject);
    if (*byte == '}') {
      has_member = false;
      return true;
    }
    if (!first) {
      if (*byte != ',') return in_.fail_at_peek(Syntax::ExpectedObjectCommaOrEnd);
      in_.eat();
      byte = in_.skip_whitespace();
      if (!byte) return in_.fail_at_peek(Syntax::EofWhileParsingValue);
    }
    // A '}' reaches this check only right after a comma, since a '}' seen first returns above.
    if (*byte == '}') return in_.fail_at_peek(Syntax::TrailingComma);
    if (*byte != '"') return in_.fail_at_peek(Syntax::KeyMustBeAString);
    in_.eat();
    has_member = true;
    return in_.parse_string(name);
  }

  bool expect_colon() {
    const auto byte = in_.skip_whitespace();
    if (!byte) return in_.fail_at_peek(Syntax::EofWhileParsingObject);
    if (*byte != ':') return in_.fail_at_peek(Syntax::ExpectedColon);
    in_.eat();
    return true;
  }

  // After read_members succeeds the brace is here. After a failure other bytes can be: a ',' reads
  // as TrailingComma and anything else as TrailingCharacters.
  bool close_object() {
    const auto byte = in_.skip_whitespace();
    if (!byte) return in_.fail_at_peek(Syntax::EofWhileParsingObject);
    if (*byte == '}') {
      in_.eat();
      return true;
    }
    return in_.fail_at_peek(*byte == ',' ? Syntax::TrailingComma : Syntax::TrailingCharacters);
  }

  // ---- array form ----

  bool read_elements(StartParams& out) {
    // Exactly two strings. ["a"] fails with "invalid length 1, expected struct StartParams with 2
    // elements".
    std::string path;
    std::string arg;
    bool has_element = false;
    if (!next_element(true, path, has_element)) return false;
    if (!has_element) return in_.fail_unplaced("invalid length 0, expected " + std::string(kArrayForm));
    if (!next_element(false, arg, has_element)) return false;
    if (!has_element) return in_.fail_unplaced("invalid length 1, expected " + std::string(kArrayForm));
    out = StartParams{std::move(path), std::move(arg)};
    return true;
  }

  // The next element as a string, or has_element = false at the closing bracket
  // (which is left for close_array()).
  bool next_element(bool first, std::string& value, bool& has_element) {
    auto byte = in_.skip_whitespace();
    if (!byte) return in_.fail_at_peek(Syntax::EofWhileParsingList);
    if (*byte == ']') {
      has_element = false;
      return true;
    }
    if (!first) {
      if (*byte != ',') return in_.fail_at_peek(Syntax::ExpectedListCommaOrEnd);
      in_.eat();
      byte = in_.skip_whitespace();
      if (!byte) return in_.fail_at_peek(Syntax::EofWhileParsingValue);
    }
    // As with objects, a ']' reaches this check only after a comma: ["a",] is a trailing comma.
    if (*byte == ']') return in_.fail_at_peek(Syntax::TrailingComma);
    has_element = true;
    return read_string(value);
  }

  // Two elements were read; anything but the closing bracket is one too many.
  bool close_array() {
    const auto byte = in_.skip_whitespace();
    if (!byte) return in_.fail_at_peek(Syntax::EofWhileParsingList);
    if (*byte == ']') {
      in_.eat();
      return true;
    }
    // ["a","b",] gives TrailingComma at the ']'; ["a","b","c"] gives TrailingCharacters at the
    // third string.
    if (*byte == ',') {
      in_.eat();
      const auto after = in_.skip_whitespace();
      return in_.fail_at_peek(after == ']' ? Syntax::TrailingComma : Syntax::TrailingCharacters);
    }
    return in_.fail_at_peek(Syntax::TrailingCharacters);
  }

  // ---- values ----

  bool read_string(std::string& out) {
    const auto byte = in_.skip_whitespace();
    if (!byte) return in_.fail_at_peek(Syntax::EofWhileParsingValue);
    // {"path":5,...} fails with "invalid type: integer `5`, expected a string".
    if (*byte != '"') return reject_found_value(kString);
    in_.eat();
    return in_.parse_string(out);
  }

  // Reads the value that is not what `expected` describes, to name it in the
  // invalid-type failure; a syntax failure inside it wins.
  bool reject_found_value(std::string_view expected) {
    std::string found;
    // Any byte that cannot start a JSON value ends in ExpectedValue at that byte.
    switch (in_.peek_or_null()) {
      case 'n':
        in_.eat();
        if (!in_.parse_ident("ull")) return false;
        found = "null";
        break;
      case 't':
        in_.eat();
        if (!in_.parse_ident("rue")) return false;
        found = "boolean `true`";
        break;
      case 'f':
        in_.eat();
        if (!in_.parse_ident("alse")) return false;
        found = "boolean `false`";
        break;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9': {
        // The minus is eaten here and the sign is passed on, so parse_number starts at the digits.
        const bool positive = in_.peek_or_null() != '-';
        if (!positive) in_.eat();
        Number number;
        if (!in_.parse_number(positive, number)) return false;
        found = describe(number);
        break;
      }
      case '"': {
        in_.eat();
        std::string text;
        if (!in_.parse_string(text)) return false;
        found = "string " + debug_quoted(text);
        break;
      }
      // The position stays at the bracket or brace; the message names only the kind of container.
      case '[':  // containers are named without being read
        found = "sequence";
        break;
      case '{':
        found = "map";
        break;
      default:
        return in_.fail_at_peek(Syntax::ExpectedValue);
    }
    // The failure is placed straight after the found value was read, so "path":true is reported at
    // the column just after "true".
    in_.fail_unplaced("invalid type: " + found + ", expected " + std::string(expected));
    in_.place_failure();
    return false;
  }

  bool expect_end() {
    // A byte left after the value, other than white space, fails as TrailingCharacters.
    if (in_.skip_whitespace()) return in_.fail_at_peek(Syntax::TrailingCharacters);
    return true;
  }

  json::Scanner in_;
};

}  // namespace

std::variant<StartParams, std::string> decode_start_params(std::string_view body) {
  StartParamsReader reader(body);
  StartParams params;
  if (reader.read(params)) return params;

  // Every false from read comes with a recorded failure, so the dereference has a value.
  const json::Failure& failure = *reader.scanner().failure();
  // A failure without an offset is reported at the scanner's current offset.
  const json::TextPosition at = json::position_of(body, failure.offset.value_or(reader.scanner().offset()));
  return failure.message + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

}  // namespace hub
