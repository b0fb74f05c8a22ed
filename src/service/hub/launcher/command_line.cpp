/*
 * Builds the managed program's command line: the quoted program path, then one argument escaped in
 * a single pass by append_argument.
 */
#include "service/hub/launcher/command_line.h"

namespace hub {

void append_argument(std::u16string& command_line, std::u16string_view arg) {
  const bool quoted = arg.empty() || arg.find_first_of(u" \t") != std::u16string_view::npos;
  if (quoted) command_line.push_back(u'"');
  std::size_t backslashes = 0;  // length of the run just copied
  for (const char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
    } else {
      // The run of n backslashes is already copied, so n+1 more make 2n+1: two backslashes before
      // a quote end up as five.
      if (c == u'"') command_line.append(backslashes + 1, u'\\');
      backslashes = 0;
    }
    command_line.push_back(c);
  }
  if (quoted) {
    // Doubling the final run keeps the closing quote from being read as escaped.
    command_line.append(backslashes, u'\\');
    command_line.push_back(u'"');
  }
}

std::u16string build_command_line(std::u16string_view program_path, std::u16string_view arg) {
  std::u16string line;
  line.reserve(program_path.size() + arg.size() * 2 + 6);
  line.push_back(u'"');
  line.append(program_path);
  line.append(u"\" ");
  append_argument(line, arg);
  return line;
}

}  // namespace hub
