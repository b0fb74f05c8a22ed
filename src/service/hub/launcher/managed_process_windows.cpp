#include <mutex>
#include <vector>

#include "service/hub/inheritance_gate.h"
#include "service/hub/launcher/command_line.h"
#include "service/hub/launcher/managed_process.h"
#include "service/hub/launcher/utf16.h"
#include "service/hub/os_error.h"

namespace hub {
namespace {

// The three handles a child starts with; the service's copies close with this.
struct StandardHandles {
  UniqueHandle input;  // stays empty when the service has no standard input
  UniqueHandle output;
  UniqueHandle error;
};

// A copy of the service's own standard input that the child can inherit.
bool duplicate_standard_input(UniqueHandle& copy) {
  const HANDLE own = GetStdHandle(STD_INPUT_HANDLE);
  if (own == nullptr || own == INVALID_HANDLE_VALUE) return true;
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &duplicate, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  copy = UniqueHandle(duplicate);
  return true;
}

bool open_inheritable_null_device(UniqueHandle& handle) {
  SECURITY_ATTRIBUTES inheritable{};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  handle = UniqueHandle(CreateFileW(L"\\\\.\\NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr));
  return handle.valid();
}

}  // namespace

ProcessId ManagedProcess::id() const { return GetProcessId(process_.get()); }

void ManagedProcess::terminate_and_wait() {
  TerminateProcess(process_.get(), 1);
  WaitForSingleObject(process_.get(), INFINITE);
  DWORD exit_code = 0;
  GetExitCodeProcess(process_.get(), &exit_code);
}

std::variant<ManagedProcess, std::string> create_managed_process(const ProgramFile&, std::string_view path,
                                                                 std::string_view arg) {
  if (arg.find('\0') != std::string_view::npos || path.find('\0') != std::string_view::npos) {
    return std::string(NUL_BYTE_MESSAGE);
  }
  const std::u16string program_path = utf8_to_utf16(path);
  const std::wstring application(program_path.begin(), program_path.end());
  const std::u16string line = build_command_line(program_path, utf8_to_utf16(arg));
  std::vector<wchar_t> command_line(line.begin(), line.end());  // CreateProcessW may write into it
  command_line.push_back(L'\0');

  // No other thread may create an inheritable handle, or see ours, until the child
  // has been created with the three below.
  std::unique_lock gate(inheritance_gate());
  StandardHandles handles;
  if (!duplicate_standard_input(handles.input) || !open_inheritable_null_device(handles.output) ||
      !open_inheritable_null_device(handles.error)) {
    return os_error_text(GetLastError());
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles.input.get();
  startup.hStdOutput = handles.output.get();
  startup.hStdError = handles.error.get();
  PROCESS_INFORMATION created{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                      nullptr, nullptr, &startup, &created)) {
    return os_error_text(GetLastError());
  }
  return ManagedProcess(UniqueHandle(created.hProcess), UniqueHandle(created.hThread));
}

}  // namespace hub
