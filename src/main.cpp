// helper.exe: runs only as the Windows service MorvaneHelperService, started by the service
// control manager. Started any other way it prints one error line and exits with code 1.
#include <windows.h>

#include <cstdio>
#include <string>

#include "service/windows/service_control_error.h"
#include "service/windows/service_host.h"
#include "service/windows/wide_text.h"

namespace {

std::wstring utf8_to_wide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                        static_cast<int>(wide.size()));
  wide.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
  return wide;
}

// One line on standard error: UTF-16 to a console, UTF-8 bytes to a file or pipe. A failure
// to write is ignored.
void write_error_line(const std::string& line) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  DWORD mode = 0;
  DWORD written = 0;
  if (GetConsoleMode(error, &mode)) {
    const std::wstring wide = utf8_to_wide(line);
    WriteConsoleW(error, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    WriteFile(error, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
}

int fail(const service::ServiceControlError& error) {
  write_error_line("Error: " + service::printed_form(error) + "\n");
  return 1;
}

}  // namespace

int main() {
  // Command-line arguments are not read.
  auto name = service::to_wide_nul(service::SERVICE_NAME, "service name");
  if (auto* error = std::get_if<service::ServiceControlError>(&name)) return fail(*error);
  std::wstring& service_name = std::get<std::wstring>(name);

  const SERVICE_TABLE_ENTRYW dispatch_table[] = {
      {service_name.data(), &service::service_main},
      {nullptr, nullptr},
  };
  // While the service runs, the main thread stays in here; the control handler runs on it.
  if (!StartServiceCtrlDispatcherW(dispatch_table)) return fail(service::Winapi{GetLastError()});
  // The service has reported itself stopped. End the process at once: no drain, no
  // clean-up of the worker threads, and a running managed program keeps running.
  std::fflush(stdout);
  ExitProcess(static_cast<UINT>(service::dispatcher_exit_code()));
}
