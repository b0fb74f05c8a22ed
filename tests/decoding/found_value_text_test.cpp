// The texts that name a found value in invalid-type messages: numbers in plain
// shortest form, strings quoted with their special characters escaped.

#include "service/hub/float_text.h"
#include "service/hub/quoted_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

TEST(FoundValueText, NumbersInShortestPlainForm) {
  const std::pair<double, std::string> cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.5, "1.5"},
      {-1.5, "-1.5"},
      {100000.0, "100000"},
      {0.1, "0.1"},
      {1e-7, "0.0000001"},
      {123.456, "123.456"},
      {9007199254740992.0, "9007199254740992"},
      {18446744073709551616.0, "18446744073709552000"},
      {1e21, "1000000000000000000000"},
      {std::numeric_limits<double>::max(), "17976931348623157" + std::string(292, '0')},
      {std::numeric_limits<double>::denorm_min(), "0." + std::string(323, '0') + "5"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(hub::shortest_plain_decimal(value), text) << text;
}

TEST(FoundValueText, StringsQuotedWithEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain 'text'", R"("plain 'text'")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {std::string("\0\t\r\n", 4), R"("\0\t\r\n")"},
      {"\x07\x1F\x7F", R"("\u{7}\u{1f}\u{7f}")"},
      {"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xEF\xBF\xBD", "\"\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80\xEF\xBF\xBD\""},
      {"\xC2\x85", R"("\u{85}")"},               // C1 control
      {"\xC2\xA0", R"("\u{a0}")"},               // no-break space
      {"\xC2\xAD", R"("\u{ad}")"},               // soft hyphen (format)
      {"e\xCC\x81", R"("e\u{301}")"},            // combining acute accent
      {"\xE2\x80\x8D", R"("\u{200d}")"},         // zero width joiner
      {"\xE2\x80\xA8", R"("\u{2028}")"},         // line separator
      {"\xE3\x80\x80", R"("\u{3000}")"},         // ideographic space
      {"\xEE\x80\x80", R"("\u{e000}")"},         // private use
      {"\xF4\x8F\xBF\xBF", R"("\u{10ffff}")"},   // unassigned
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(hub::debug_quoted(text), quoted) << quoted;
}

}  // namespace
