#pragma once

#include <string>
#include <string_view>

namespace hub {

// Appends `arg` to a Windows command line as exactly one argument, so that
// CommandLineToArgvW and the C run-time give it back unchanged: quoted when empty
// or when it holds a space or a tab; n backslashes before a double quote become
// 2n+1 and the quote; inside quotes, a final run of backslashes is doubled.
void append_argument(std::u16string& command_line, std::u16string_view arg);

// The managed program's command line: the program path in double quotes, as it
// is (a Windows path holds no double quote), one space, then `arg`.
std::u16string build_command_line(std::u16string_view program_path, std::u16string_view arg);

}  // namespace hub
