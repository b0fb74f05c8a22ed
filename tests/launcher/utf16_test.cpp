/*
 * Tests the two conversions between UTF-8 std::string and UTF-16 std::u16string: well-formed text
 * must survive both directions unchanged, while ill-formed input in either encoding must come out
 * with U+FFFD in place of each bad unit. Only utf8_to_utf16 and utf16_to_utf8 are exercised, as
 * plain functions with no shared state.
 */
#include "service/hub/launcher/utf16.h"

#include <gtest/gtest.h>

namespace hub {
namespace {

// Every case is checked in both directions, so each pair must be an exact round trip; the last
// case keeps an embedded NUL by giving explicit lengths.
TEST(Utf16, ConvertsWellFormedTextBothWays) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"C:\\plain.exe", u"C:\\plain.exe"},
      {"\xc3\xa9", u"\u00e9"},
      {"\xe6\x97\xa5\xe6\x9c\xac", u"\u65e5\u672c"},
      {"\xef\xbf\xbd", u"\ufffd"},
      {"\xf0\x9f\x98\x80", u"\U0001F600"},
      {"\xf4\x8f\xbf\xbf", u"\U0010FFFF"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  // Streaming the UTF-8 input names the failing case in the test output.
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf16_to_utf8(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf16, ReplacesIllFormedUtf8) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"\x80", u"\ufffd"},                       // stray continuation byte
      {"a\xff" "b", u"a\ufffdb"},                // never valid
      {"\xc0\xaf", u"\ufffd\ufffd"},             // overlong '/'
      {"\xe0\x80\xaf", u"\ufffd\ufffd\ufffd"},   // overlong, three bytes
      {"\xed\xa0\x80", u"\ufffd\ufffd\ufffd"},   // encoded surrogate
      {"\xf4\x90\x80\x80", u"\ufffd\ufffd\ufffd\ufffd"},  // past U+10FFFF
      {"\xe6\x97", u"\ufffd"},                   // cut short at the end
      {"\xe6\x97z", u"\ufffdz"},                 // cut short in the middle
  };
  // The expected counts show how many U+FFFD each bad sequence becomes: one per byte for overlong,
  // surrogate and out-of-range forms, but one for a whole truncated sequence.
  for (const auto& c : cases) EXPECT_EQ(utf8_to_utf16(c.utf8), c.utf16);
}

TEST(Utf16, ReplacesUnpairedSurrogates) {
  EXPECT_EQ(utf16_to_utf8(std::u16string(1, u'\xd800')), "\xef\xbf\xbd");
  // A lone low surrogate and a high surrogate with nothing after it each become their own
  // replacement, so this yields x and then two U+FFFD.
  EXPECT_EQ(utf16_to_utf8(std::u16string{u'x', u'\xdc00', u'\xd83d'}), "x\xef\xbf\xbd\xef\xbf\xbd");
}

}  // namespace
}  // namespace hub
