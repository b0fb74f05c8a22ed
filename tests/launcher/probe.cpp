// A stand-in managed program for the launcher's tests. Without LAUNCHER_PROBE_DIR
// it just runs until it is ended. With it, it first writes a report of what it
// received (see probe_report.h) to <dir>/<pid>.report.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "probe_report.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#include <winternl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using launcher_test::NO_HANDLE;
using launcher_test::NULL_DEVICE;
using launcher_test::ProbeReport;

namespace {

#ifdef _WIN32
// Converts a NUL-terminated wide string to UTF-8. With length -1 the size reported counts the
// terminator, so the string is made one byte shorter; the second call writes all `size` bytes, the
// last into the string's own terminator slot. A failed first call (0) yields an empty string.
std::string to_utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The kernel object name behind a handle ("\Device\Null" for the null device on
// Windows; Wine has a name of its own, so the probe compares against a fresh open).
std::wstring object_name(HANDLE handle) {
  using QueryObject = NTSTATUS(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
  // NtQueryObject is looked up at run time in ntdll; if it is not found, the name is empty, which
  // `describe` never treats as the null device.
  const auto query = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  alignas(8) unsigned char buffer[2048];
  ULONG length = 0;
  if (query == nullptr || query(handle, 1 /* ObjectNameInformation */, buffer, sizeof buffer, &length) < 0) return {};
  const auto* name = reinterpret_cast<const UNICODE_STRING*>(buffer);
  if (name->Buffer == nullptr) return {};
  // UNICODE_STRING's Length counts bytes, not characters: a 24-byte name is 12 wide characters.
  return std::wstring(name->Buffer, name->Length / sizeof(wchar_t));
}

// Reports the null device only when three things hold: both object names are non-empty, they are
// equal, and a 6-byte write succeeds. Anything else is reported as "other" with its file type and
// name.
std::string describe(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return std::string(NO_HANDLE);
  const HANDLE null_device = CreateFileW(L"\\\\.\\NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr);
  const std::wstring expected = object_name(null_device);
  CloseHandle(null_device);
  const std::wstring actual = object_name(handle);
  DWORD written = 0;
  // The write shows that the handle is open for writing, not just that it is the right object.
  const bool writable = WriteFile(handle, "probe\n", 6, &written, nullptr) && written == 6;
  if (!expected.empty() && actual == expected && writable) return std::string(NULL_DEVICE);
  return "other: type " + std::to_string(GetFileType(handle)) + " " + to_utf8(actual.c_str());
}

// Reads one byte at a time, so nothing past the newline is taken from the pipe. It stops at a
// newline, end of input or a read error, and the newline is dropped.
std::string read_stdin_line() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return std::string(NO_HANDLE);
  std::string line;
  char c = 0;
  DWORD got = 0;
  while (ReadFile(input, &c, 1, &got, nullptr) && got == 1 && c != '\n') line.push_back(c);
  return line;
}

// On Windows the runtime's argc/argv are ignored. The wide command line is split again with
// CommandLineToArgvW, so arguments outside the ANSI code page arrive intact as UTF-8.
std::vector<std::string> arguments(int, char**) {
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(to_utf8(split[i]));
  LocalFree(split);
  return out;
}

unsigned long own_pid() { return GetCurrentProcessId(); }
#else
// fstat fails on a descriptor that is not open, which is reported as NO_HANDLE. The null device is
// recognised by being a character device with the same st_rdev as /dev/null.
std::string describe(int fd) {
  struct stat actual {};
  struct stat null_device {};
  if (fstat(fd, &actual) != 0) return std::string(NO_HANDLE);
  // The write runs before the comparison, so a descriptor opened read-only on /dev/null does not
  // count as the null device.
  const bool writable = write(fd, "probe\n", 6) == 6;
  if (stat("/dev/null", &null_device) == 0 && S_ISCHR(actual.st_mode) && actual.st_rdev == null_device.st_rdev &&
      writable) {
    return std::string(NULL_DEVICE);
  }
  return "other: mode " + std::to_string(actual.st_mode);
}

std::string read_stdin_line() {
  // F_GETFD fails when descriptor 0 is not open at all.
  if (fcntl(STDIN_FILENO, F_GETFD) < 0) return std::string(NO_HANDLE);
  std::string line;
  char c = 0;
  while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

unsigned long own_pid() { return static_cast<unsigned long>(getpid()); }
#endif

// The report is written under <pid>.partial and renamed only after the inner scope has closed the
// stream. `wait_for_report` looks only for the .report name, so it never sees a half-written file.
void write_report(const std::filesystem::path& dir, const ProbeReport& report) {
  const auto name = std::to_string(report.pid);
  const auto partial = dir / (name + ".partial");
  {
    std::ofstream out(partial, std::ios::binary);
    out << launcher_test::format_report(report);
  }
  std::filesystem::rename(partial, dir / (name + ".report"));  // readers never see half a report
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* dir = std::getenv(launcher_test::PROBE_DIR_VARIABLE)) {
    ProbeReport report;
    report.pid = own_pid();
    report.argv = arguments(argc, argv);
#ifdef _WIN32
    report.stdout_kind = describe(STD_OUTPUT_HANDLE);
    report.stderr_kind = describe(STD_ERROR_HANDLE);
#else
    report.stdout_kind = describe(STDOUT_FILENO);
    report.stderr_kind = describe(STDERR_FILENO);
#endif
    // stdin is read only on request, because the read blocks until a newline arrives or input
    // ends.
    if (std::getenv(launcher_test::PROBE_STDIN_VARIABLE) != nullptr) report.stdin_line = read_stdin_line();
    report.current_directory = launcher_test::utf8_of(std::filesystem::current_path());
    write_report(launcher_test::path_of(dir), report);
    // Without the exit variable, control falls through to the endless sleep, so the probe keeps
    // running until it is ended.
    if (std::getenv(launcher_test::PROBE_EXIT_VARIABLE) != nullptr) return 0;
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
