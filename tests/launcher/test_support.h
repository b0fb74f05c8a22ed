#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe_report.h"

namespace launcher_test {

// Folder of the running test program; the probe is built beside it.
std::filesystem::path own_directory();
std::filesystem::path probe_program();

// A fresh folder under the system's temporary folder, removed with its content.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& file, std::string_view bytes);

// `size` bytes of a fixed pattern whose period (251) is not a divisor of the
// read size, so chunk boundaries fall on different bytes.
std::string pattern_bytes(std::size_t size);

// Sets (or with nullopt removes) a variable of this process's environment, which
// managed processes inherit, and restores the old value when discarded.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, std::optional<std::string> value);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// The report of probe `pid` in `dir`, once it has been written; nullopt if it never
// comes (the wait is generous: Wine can be slow to start a process on a busy machine).
std::optional<ProbeReport> wait_for_report(const std::filesystem::path& dir, unsigned long pid);

// Whether the process has ended and nothing holds it any more (POSIX: reaped).
bool process_gone(unsigned long pid);

// Waits (generously) until `pid` has exited on its own; false if it does not.
bool wait_until_exited(unsigned long pid);

// Child processes of this process that still exist (running, or ended but not
// yet released: a POSIX zombie, a Windows process with open handles).
std::vector<unsigned long> child_processes();

}  // namespace launcher_test
