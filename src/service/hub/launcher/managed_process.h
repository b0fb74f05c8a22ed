#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "service/hub/launcher/program_file.h"

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace hub {

#ifdef _WIN32
using ProcessId = DWORD;
#else
using ProcessId = pid_t;
#endif

// The reply when the argument cannot be passed to a program.
inline constexpr std::string_view NUL_BYTE_MESSAGE = "nul byte found in provided data";

// A started managed program. Owns what process creation returned (Windows: the
// process and main-thread handles; POSIX: the child, which only this object reaps).
// Discarding it releases that and leaves the process running.
class ManagedProcess {
 public:
#ifdef _WIN32
  ManagedProcess(UniqueHandle process, UniqueHandle thread)
      : process_(std::move(process)), thread_(std::move(thread)) {}
#else
  explicit ManagedProcess(pid_t pid) : pid_(pid) {}
  ManagedProcess(ManagedProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ManagedProcess& operator=(ManagedProcess&& other) noexcept {
    pid_ = std::exchange(other.pid_, -1);
    return *this;
  }
#endif

  ProcessId id() const;

  // Ends the process (Windows: TerminateProcess with exit code 1; POSIX: SIGKILL)
  // and waits for it without a time limit. Failures are ignored: a process that
  // has ended already just ends the wait at once.
  void terminate_and_wait();

 private:
#ifdef _WIN32
  UniqueHandle process_;
  UniqueHandle thread_;
#else
  pid_t pid_ = -1;
#endif
};

// Starts the program at `path`, whose open file is `program`, with the one
// argument `arg`: standard input is the service's own, standard output and error
// go to the null device, environment and current directory are inherited.
// Returns the new process, or the reply text of the failure: NUL_BYTE_MESSAGE, or a
// system error as os_error_text() shows it.
std::variant<ManagedProcess, std::string> create_managed_process(const ProgramFile& program,
                                                                 std::string_view path, std::string_view arg);

}  // namespace hub
