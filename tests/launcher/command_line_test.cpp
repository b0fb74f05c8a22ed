/*
 * Checks how append_argument and build_command_line write arguments into one command-line string,
 * each against a fixed table of expected texts. On Windows, lines built by build_command_line are
 * split again by CommandLineToArgvW, and each argument must come back unchanged. The table in
 * encodings() is shared by the exact-text test and the Windows round trip, so a row added there is
 * checked both ways.
 */
#include "service/hub/launcher/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace hub {
namespace {

// One table row: the argument passed to append_argument and the exact text it must append to an
// empty line.
struct Encoding {
  std::u16string arg;
  std::u16string written;
};

// Built once, on the first call, and returned by reference. Both the text test and the round-trip
// test read the same rows.
const std::vector<Encoding>& encodings() {
  static const std::vector<Encoding> table = {
      {u"", u"\"\""},
      {u"plain", u"plain"},
      {u"two words", u"\"two words\""},
      {u"tab\there", u"\"tab\there\""},
      {u"  ", u"\"  \""},
      {u"say\"hi\"", u"say\\\"hi\\\""},
      {u"\"", u"\\\""},
      {u"a\\\"b", u"a\\\\\\\"b"},              // one backslash before a quote: 3 and the quote
      {u"a\\\\\"b", u"a\\\\\\\\\\\"b"},        // two: 5 and the quote
      {u"C:\\dir\\file", u"C:\\dir\\file"},    // backslashes elsewhere stay as they are
      {u"ends\\", u"ends\\"},                  // bare: a final backslash needs nothing
      {u"ends\\\\", u"ends\\\\"},
      {u"has space\\", u"\"has space\\\\\""},  // quoted: the final run is doubled
      {u"has space\\\\", u"\"has space\\\\\\\\\""},
      {u"\\\\server\\share\\", u"\\\\server\\share\\"},
      {u"q \"x\" \\", u"\"q \\\"x\\\" \\\\\""},
      {u"new\nline", u"new\nline"},            // only space and tab separate arguments
      {u"h\u00e9llo \u65e5\u672c \U0001F600", u"\"h\u00e9llo \u65e5\u672c \U0001F600\""},
  };
  return table;
}

TEST(CommandLine, WritesEachArgumentByTheSplittingRules) {
  // Each row starts from an empty line. The row index in the failure message points to the row,
  // since the strings themselves are hard to read in output.
  for (std::size_t i = 0; i < encodings().size(); ++i) {
    std::u16string line;
    append_argument(line, encodings()[i].arg);
    EXPECT_EQ(line, encodings()[i].written) << "table row " << i;
  }
}

TEST(CommandLine, QuotesTheProgramPathUnchanged) {
  // The program path is written between quotes with no escaping, even when it ends in a backslash,
  // as in the second case. The argument follows after one space, and an empty argument becomes a
  // pair of quotes.
  EXPECT_EQ(build_command_line(u"C:\\Program Files\\app\\p.exe", u"x y"),
            u"\"C:\\Program Files\\app\\p.exe\" \"x y\"");
  EXPECT_EQ(build_command_line(u"C:\\dir\\", u""), u"\"C:\\dir\\\" \"\"");
}

#ifdef _WIN32
std::vector<std::u16string> split(const std::u16string& line) {
  // The 16-bit units are copied one by one into a wstring, which relies on wchar_t being 16 bits
  // on Windows. LocalFree releases the array that CommandLineToArgvW allocated.
  const std::wstring wide(line.begin(), line.end());
  int count = 0;
  LPWSTR* parts = CommandLineToArgvW(wide.c_str(), &count);
  std::vector<std::u16string> out;
  for (int i = 0; i < count; ++i) {
    const std::wstring part(parts[i]);
    out.emplace_back(part.begin(), part.end());
  }
  LocalFree(parts);
  return out;
}

// Every argument of up to five characters from the characters that matter to the
// splitting rules comes back from CommandLineToArgvW unchanged.
TEST(CommandLine, CommandLineToArgvWGivesBackEveryShortArgument) {
  const std::u16string alphabet = u"a \t\"\\";
  const std::u16string program = u"C:\\Program Files\\probe.exe";
  std::vector<std::u16string> args = {u""};
  // Builds every string of length 0 to 5 over the five characters, one length at a time. begin and
  // end bound the strings of the previous length, and each gets every character appended. That
  // gives 1 + 5 + 25 + 125 + 625 + 3125 = 3906 arguments.
  for (std::size_t begin = 0, length = 1; length <= 5; ++length) {
    const std::size_t end = args.size();
    for (std::size_t i = begin; i < end; ++i) {
      for (const char16_t c : alphabet) args.push_back(args[i] + c);
    }
    begin = end;
  }
  int failures = 0;
  for (const auto& arg : args) {
    const auto parts = split(build_command_line(program, arg));
    const bool round_trip = parts.size() == 2 && parts[0] == program && parts[1] == arg;
    // Every failure is counted, but only the first five are reported, so that one broken rule
    // cannot flood the output with thousands of lines.
    if (!round_trip && ++failures <= 5) ADD_FAILURE() << "argument of length " << arg.size() << " did not survive";
  }
  EXPECT_EQ(failures, 0);
  for (const auto& [arg, written] : encodings()) {
    const auto parts = split(build_command_line(program, arg));
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1], arg);
  }
}
#endif

}  // namespace
}  // namespace hub
