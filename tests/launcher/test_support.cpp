/*
 * Helpers shared by the launcher tests: finding the probe next to the test program, private
 * scratch folders, environment changes undone on scope exit, and checks on child processes.
 * Waiting is done by polling through `wait_for`, every 10 ms for up to 60 s. That polling serves
 * both reading a probe's report and spotting a POSIX zombie. Children are found by matching the
 * parent id, in a toolhelp snapshot on Windows and in /proc/<pid>/stat elsewhere.
 */
#include "test_support.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace launcher_test {
namespace {

using namespace std::chrono_literals;
constexpr auto PATIENCE = 60s;

// The condition is tested at least once, and once more after every 10 ms sleep. The result is
// false only after the deadline has passed.
template <typename Condition>
bool wait_for(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

unsigned long own_pid() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

}  // namespace

std::filesystem::path own_directory() {
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // GetModuleFileNameW returns the number of characters written, so resizing cuts the unused part
  // of the 32768-character buffer.
  buffer.resize(length);
  return std::filesystem::path(buffer).parent_path();
#else
  // /proc/self/exe is the Linux link to the running program.
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

std::filesystem::path probe_program() {
#ifdef _WIN32
  return own_directory() / "launcher_probe.exe";
#else
  return own_directory() / "launcher_probe";
#endif
}

ScratchDir::ScratchDir() {
  static std::atomic<unsigned> counter{0};
  const auto base = std::filesystem::temp_directory_path();
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // Process ids come round again (quickly under Wine): a folder that exists
  // already belongs to someone else, so take the next name.
  do {
    // The name joins pid, a steady-clock stamp and a per-process counter. create_directory returns
    // false when the folder exists, and that moves on to the next counter.
    path_ = base / ("launcher-test-" + std::to_string(own_pid()) + "-" + std::to_string(stamp) + "-" +
                    std::to_string(counter++));
  } while (!std::filesystem::create_directory(path_));
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string pattern_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Byte i is (i*131+7) mod 251: i=0 gives 7, i=1 gives 138, and i=2 gives 269-251 = 18. No byte
  // reaches 251.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
  return bytes;
}

namespace {

std::optional<std::string> get_environment(const std::string& name) {
#ifdef _WIN32
  // Each byte is widened to one UTF-16 unit, which is correct only for ASCII names.
  const std::wstring wide(name.begin(), name.end());
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  // The sizing call counts the terminator and the reading call does not, so the resize drops it.
  value.resize(GetEnvironmentVariableW(wide.c_str(), value.data(), size));
  return utf8_of(std::filesystem::path(value));
#else
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
#endif
}

void put_environment(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // Through the Win32 block, which is what CreateProcessW hands a child.
  const std::wstring wide(name.begin(), name.end());
  // An absent value deletes the variable; a present one is decoded from UTF-8 through path_of.
  SetEnvironmentVariableW(wide.c_str(), value ? path_of(*value).wstring().c_str() : nullptr);
#else
  if (value) {
    setenv(name.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
#endif
}

}  // namespace

// old_ is read before the new value is put, so the destructor restores the previous value, or its
// absence.
ScopedEnvironment::ScopedEnvironment(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), old_(get_environment(name_)) {
  put_environment(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { put_environment(name_, old_); }

std::optional<ProbeReport> wait_for_report(const std::filesystem::path& dir, unsigned long pid) {
  const auto file = dir / (std::to_string(pid) + ".report");
  std::optional<ProbeReport> report;
  // Under Wine a just-renamed file can briefly refuse to open; a whole report
  // parses, so keep reading until one does.
  wait_for([&] {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    // parse_report rejects a file that lacks its end line or has a malformed line, so a partly
    // readable report is retried until it parses.
    report = parse_report(text.str());
    return report.has_value();
  });
  return report;
}

bool process_gone(unsigned long pid) {
#ifdef _WIN32
  for (const unsigned long child : child_processes()) {
    if (child == pid) return false;
  }
  return true;
#else
  // Signal 0 only checks that the process exists. An unreaped zombie still exists, so this stays
  // false until it is collected.
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

bool wait_until_exited(unsigned long pid) {
#ifdef _WIN32
  // A process that can no longer be opened is taken as already ended.
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return true;
  // PATIENCE / 1ms gives the 60000 ms timeout.
  const bool exited = WaitForSingleObject(process, static_cast<DWORD>(PATIENCE / 1ms)) == WAIT_OBJECT_0;
  CloseHandle(process);
  return exited;
#else
  // Ended but not reaped: the process is a zombie ("Z" in its stat line).
  return wait_for([&] {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    // The state follows ") " after the command name, and rfind copes with a ')' inside that name.
    // A missing stat file gives an empty line, which counts as exited.
    return close == std::string::npos || line.substr(close + 2, 1) == "Z";
  });
#endif
}

std::vector<unsigned long> child_processes() {
  std::vector<unsigned long> children;
  const unsigned long self = own_pid();
#ifdef _WIN32
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) throw std::runtime_error("no process snapshot");
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    // A snapshot entry counts when its parent id is this process, excluding this process itself.
    if (entry.th32ParentProcessID == self && entry.th32ProcessID != self) children.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
#else
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only all-digit entries in /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    // After ") " come the state and then the parent pid.
    std::istringstream rest(line.substr(close + 2));
    std::string state;
    unsigned long parent = 0;
    rest >> state >> parent;
    // Zombies still have a stat file naming their parent, so unreaped children are listed too.
    if (parent == self) children.push_back(std::stoul(name));
  }
#endif
  return children;
}

}  // namespace launcher_test
