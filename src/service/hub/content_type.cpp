/*
 * Decides whether a Content-Type value names JSON. names_json rejects any byte outside visible
 * ASCII and tab, trims spaces and tabs at both ends, then runs MediaTypeReader over the rest. The
 * reader moves one cursor through the text, reading the type, the subtype and each parameter, and
 * fails on anything left over. Only after a successful parse are the type and the suffix-stripped
 * subtype compared without regard to case.
 */
#include "service/hub/content_type.h"

namespace hub {

namespace {

bool is_visible_ascii_or_tab(unsigned char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); }

bool is_whitespace(unsigned char c) { return c == ' ' || c == '\t'; }

bool is_token_char(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// Text allowed in a quoted string as is; the visible-ASCII rule above has already
// ruled out everything else except the quote and the backslash.
bool is_quoted_text_char(unsigned char c) { return c != '"' && c != '\\'; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

class MediaTypeReader {
 public:
  explicit MediaTypeReader(std::string_view text) : text_(text) {}

  // Reads the whole value; false when it is not a well-formed media type.
  bool read(std::string_view& type, std::string_view& subtype) {
    // token() returns empty when the cursor is not on a token character, and read() treats that as
    // a missing type or subtype.
    type = token();
    if (type.empty() || !consume('/')) return false;
    subtype = token();
    if (subtype.empty()) return false;
    for (;;) {
      skip_whitespace();
      if (at_end()) return true;
      if (!consume(';')) return false;
      skip_whitespace();
      // For example, in "application/json; ;charset=x" the empty parameter between the semicolons
      // is skipped, and a trailing "; " is also accepted.
      if (at_end() || peek() == ';') continue;  // an empty parameter
      if (!parameter()) return false;
    }
  }

 private:
  bool at_end() const { return at_ == text_.size(); }
  unsigned char peek() const { return static_cast<unsigned char>(text_[at_]); }

  bool consume(char c) {
    if (at_end() || peek() != static_cast<unsigned char>(c)) return false;
    ++at_;
    return true;
  }

  void skip_whitespace() {
    while (!at_end() && is_whitespace(peek())) ++at_;
  }

  std::string_view token() {
    const std::size_t start = at_;
    while (!at_end() && is_token_char(peek())) ++at_;
    return text_.substr(start, at_ - start);
  }

  bool parameter() {
    // Parameter names and unquoted values must each be a non-empty token, so any whitespace around
    // "=" makes the value fail.
    if (token().empty() || !consume('=')) return false;
    if (consume('"')) return quoted_string_rest();
    return !token().empty();
  }

  bool quoted_string_rest() {
    for (;;) {
      // A quoted string that runs to the end of the text without its closing quote is rejected.
      if (at_end()) return false;
      const unsigned char c = peek();
      ++at_;
      if (c == '"') return true;
      if (c == '\\') {
        // A backslash as the last character leaves the quoted pair unfinished, so the value is
        // rejected.
        if (at_end()) return false;
        ++at_;  // a quoted pair: any allowed character
      } else if (!is_quoted_text_char(c)) {
        return false;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

std::string_view trim_whitespace(std::string_view text) {
  while (!text.empty() && is_whitespace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && is_whitespace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

bool names_json(std::string_view content_type) {
  for (const char c : content_type) {
    if (!is_visible_ascii_or_tab(static_cast<unsigned char>(c))) return false;
  }
  std::string_view type;
  std::string_view subtype;
  if (!MediaTypeReader(trim_whitespace(content_type)).read(type, subtype)) return false;
  // The suffix starts at the last '+' that is not the subtype's first character.
  const std::size_t plus = subtype.rfind('+');
  // For example, "problem+json" becomes "problem" and fails, and "json+x" becomes "json". "+json"
  // keeps its leading plus, because the plus is at position 0, so it fails.
  if (plus != std::string_view::npos && plus > 0) subtype = subtype.substr(0, plus);
  return equals_ignoring_case(type, "application") && equals_ignoring_case(subtype, "json");
}

}  // namespace hub
