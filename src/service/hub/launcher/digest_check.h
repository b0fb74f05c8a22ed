#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "service/hub/launcher/program_file.h"

namespace hub {

// Size of the one read buffer of a digest check.
inline constexpr std::size_t DIGEST_READ_SIZE = 4096;

// The SHA-256 of a file's whole content as 64 lowercase hexadecimal characters,
// with the file still open; or the empty text and no file when the file could not
// be opened or read.
struct FileDigest {
  std::string hex;
  std::optional<ProgramFile> file;
};

FileDigest file_digest_hex(std::string_view path);

// A start may go ahead: the program file whose digest matched, kept open so that
// it cannot be replaced until its process has been created.
struct LaunchPass {
  ProgramFile program_file;
};

// A start is refused; `message` is the reply text.
struct LaunchRefusal {
  std::string message;
};

using LaunchDecision = std::variant<LaunchPass, LaunchRefusal>;

// The digest check of a start: passes when the file's digest text equals
// `expected_digest` exactly (64 lowercase hexadecimal characters).
LaunchDecision authorise_launch(std::string_view path, std::string_view expected_digest);

// The same check against the digest this helper was built to accept.
LaunchDecision authorise_launch(std::string_view path);

// "The SHA256 hash of the program requesting execution is: <actual>. The helper
// program only allows execution of applications with the SHA256 hash: <expected>."
std::string refusal_message(std::string_view actual_digest, std::string_view expected_digest);

}  // namespace hub
