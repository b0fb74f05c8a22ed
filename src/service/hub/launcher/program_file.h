#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#ifdef _WIN32
#include "service/hub/launcher/unique_handle.h"
#else
#include "service/hub/launcher/unique_fd.h"
#endif

namespace hub {

// The outcome of one read from a program file.
struct FileRead {
  enum class Status { data, end_of_file, failed };
  Status status;
  std::size_t size = 0;  // bytes delivered when status is data
};

// A program file opened for the digest check: read access, shared with readers
// only, not inheritable. While it is open no other program can write, rename or
// delete the file (Windows), and on POSIX the very file hashed is what runs.
class ProgramFile {
 public:
#ifdef _WIN32
  explicit ProgramFile(UniqueHandle handle) : handle_(std::move(handle)) {}
  HANDLE native() const { return handle_.get(); }
#else
  explicit ProgramFile(UniqueFd fd) : fd_(std::move(fd)) {}
  int native() const { return fd_.get(); }
#endif

  // One synchronous read at the current position into `buffer`.
  FileRead read(std::span<unsigned char> buffer);

 private:
#ifdef _WIN32
  UniqueHandle handle_;
#else
  UniqueFd fd_;
#endif
};

// Opens the file that `path` (UTF-8) names, without search or added extension.
// nullopt when it cannot be opened, `path` holding a NUL included.
std::optional<ProgramFile> open_program_file(std::string_view path);

}  // namespace hub
