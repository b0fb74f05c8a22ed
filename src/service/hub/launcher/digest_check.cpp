/*
 * Checks the managed program's file before a start: file_digest_hex hashes it with SHA-256 in
 * DIGEST_READ_SIZE chunks and keeps it open, and authorise_launch passes that open file on when
 * the hex text matches, otherwise returning the refusal text.
 */
#include "service/hub/launcher/digest_check.h"

#include <array>

#include "service/hub/launcher/sha256.h"

namespace hub {

FileDigest file_digest_hex(std::string_view path) {
  std::optional<ProgramFile> file = open_program_file(path);
  if (!file) return {};
  Sha256 sha;
  std::array<unsigned char, DIGEST_READ_SIZE> buffer;
  for (;;) {
    const FileRead read = file->read(buffer);
    if (read.status == FileRead::Status::end_of_file) break;
    // A failed read returns empty hex and no file, so the start is refused.
    if (read.status == FileRead::Status::failed) return {};
    sha.update(std::span(buffer).first(read.size));
  }
  const std::optional<Sha256Digest> digest = sha.finish();
  if (!digest) return {};
  return {to_lower_hex(*digest), std::move(file)};
}

LaunchDecision authorise_launch(std::string_view path, std::string_view expected_digest) {
  FileDigest actual = file_digest_hex(path);
  // The length test refuses empty hex from a failed open or read, whatever digest is expected.
  if (actual.hex.size() == 64 && actual.hex == expected_digest && actual.file) {
    return LaunchPass{std::move(*actual.file)};
  }
  return LaunchRefusal{refusal_message(actual.hex, expected_digest)};
}

std::string refusal_message(std::string_view actual_digest, std::string_view expected_digest) {
  std::string message = "The SHA256 hash of the program requesting execution is: ";
  message += actual_digest;
  message += ". The helper program only allows execution of applications with the SHA256 hash: ";
  message += expected_digest;
  message += '.';
  return message;
}

}  // namespace hub
