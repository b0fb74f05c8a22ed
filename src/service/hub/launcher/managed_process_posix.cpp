#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "service/hub/inheritance_gate.h"
#include "service/hub/launcher/managed_process.h"
#include "service/hub/launcher/unique_fd.h"
#include "service/hub/os_error.h"

extern char** environ;

namespace hub {
namespace {

std::string errno_text(int error) { return os_error_text(static_cast<std::uint32_t>(error)); }

void reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Runs in the forked child, so only async-signal-safe calls. Never returns: either
// the program replaces this process, or the reason it could not is written to
// `report` (close-on-exec, so the parent reads end of file after a good exec).
[[noreturn]] void become_program(int program, int null_device, int report, char* const argv[]) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Standard input stays the service's own; output and error go to the null device.
  if (::dup2(null_device, STDOUT_FILENO) >= 0 && ::dup2(null_device, STDERR_FILENO) >= 0) {
    // Nothing else of the service reaches the program, whoever opened it and how.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // The very file whose digest passed, not whatever the path names by now.
    ::fexecve(program, argv, environ);
  }
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// The errno the child reported, or 0 when the program is running.
int read_exec_failure(int report) {
  int error = 0;
  std::size_t received = 0;
  while (received < sizeof error) {
    const ssize_t n = ::read(report, reinterpret_cast<char*>(&error) + received, sizeof error - received);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    received += static_cast<std::size_t>(n);
  }
  return received == sizeof error ? error : 0;
}

}  // namespace

ProcessId ManagedProcess::id() const { return pid_; }

void ManagedProcess::terminate_and_wait() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  reap(pid_);
  pid_ = -1;
}

std::variant<ManagedProcess, std::string> create_managed_process(const ProgramFile& program, std::string_view path,
                                                                 std::string_view arg) {
  if (arg.find('\0') != std::string_view::npos || path.find('\0') != std::string_view::npos) {
    return std::string(NUL_BYTE_MESSAGE);
  }
  std::string path_text(path);
  std::string arg_text(arg);
  char* const argv[] = {path_text.data(), arg_text.data(), nullptr};

  UniqueFd null_device = above_standard_fds(UniqueFd(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
  if (!null_device.valid()) return errno_text(errno);
  int report_pipe[2];
  if (::pipe2(report_pipe, O_CLOEXEC) < 0) return errno_text(errno);
  UniqueFd report_read = above_standard_fds(UniqueFd(report_pipe[0]));
  UniqueFd report_write = above_standard_fds(UniqueFd(report_pipe[1]));
  if (!report_read.valid() || !report_write.valid()) return errno_text(errno);

  pid_t pid = 0;
  int fork_error = 0;
  {
    std::unique_lock gate(inheritance_gate());
    pid = ::fork();
    if (pid == 0) become_program(program.native(), null_device.get(), report_write.get(), argv);
    fork_error = errno;
  }
  if (pid < 0) return errno_text(fork_error);
  report_write.reset();
  if (const int error = read_exec_failure(report_read.get()); error != 0) {
    reap(pid);
    return errno_text(error);
  }
  return ManagedProcess(pid);
}

}  // namespace hub
