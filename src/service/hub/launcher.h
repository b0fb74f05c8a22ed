#pragma once

#include <string>
#include <string_view>

namespace hub {

// Starts the managed program at `path` with the one argument `arg`, after checking
// the file's SHA-256 against EXPECTED_DIGEST and ending any managed process that is
// running. Returns the reply text: empty when the program was started, otherwise a
// message for the user (the refusal message or the error text). Never throws.
std::string start_managed_program(std::string_view path, std::string_view arg);

// Ends the managed process, if any, and waits until it has exited. Always returns
// the empty text.
std::string stop_managed_process();

}  // namespace hub
