/*
 * POSIX side of program files: opens the path read-only and close-on-exec, moves the descriptor
 * off 0 to 2, and retries reads interrupted by EINTR.
 */
#include <fcntl.h>

#include <cerrno>
#include <string>

#include "service/hub/launcher/program_file.h"

namespace hub {

UniqueFd above_standard_fds(UniqueFd fd) {
  if (!fd.valid() || fd.get() > 2) return fd;
  // F_DUPFD_CLOEXEC takes the lowest free descriptor at 3 or above; the low original closes when
  // `fd` is discarded.
  return UniqueFd(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3));
}

std::optional<ProgramFile> open_program_file(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string name(path);
  UniqueFd fd = above_standard_fds(UniqueFd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)));
  if (!fd.valid()) return std::nullopt;
  return ProgramFile(std::move(fd));
}

FileRead ProgramFile::read(std::span<unsigned char> buffer) {
  for (;;) {
    const ssize_t delivered = ::read(fd_.get(), buffer.data(), buffer.size());
    if (delivered > 0) return {FileRead::Status::data, static_cast<std::size_t>(delivered)};
    if (delivered == 0) return {FileRead::Status::end_of_file};
    if (errno != EINTR) return {FileRead::Status::failed};
  }
}

}  // namespace hub
