#include "service/windows/service_host.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include "service/hub/control_api.h"
#include "service/windows/wide_text.h"

namespace service {
namespace {

// The status handle, once the handler is registered: the stop control reports through it.
std::atomic<SERVICE_STATUS_HANDLE> status_handle{nullptr};
std::atomic<int> exit_code{0};

// Any non-null value: the handler keeps no state and reads no context.
int handler_context_marker;

BOOL report(SERVICE_STATUS_HANDLE handle, DWORD state, DWORD controls, DWORD win32_exit_code) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = controls;
  status.dwWin32ExitCode = win32_exit_code;
  return SetServiceStatus(handle, &status);
}

// Tells the service control manager that the service has stopped, so that it records no
// unexpected termination and can start the service again.
bool report_stopped(DWORD win32_exit_code) {
  SERVICE_STATUS_HANDLE handle = status_handle.load();
  return handle != nullptr && report(handle, SERVICE_STOPPED, 0, win32_exit_code);
}

[[noreturn]] void end_process(UINT code) {
  std::fflush(stdout);
  ExitProcess(code);
}

}  // namespace

void WINAPI service_main(DWORD, LPWSTR*) {
  // Start parameters are not used.
  std::unique_ptr<hub::Runtime> runtime = hub::Runtime::create();
  if (!runtime) return;  // no handler yet: nothing can be reported

  const std::optional<ServiceControlError> error = run_service(*runtime);
  runtime->shutdown();
  const DWORD reason = error && std::holds_alternative<Winapi>(*error) ? std::get<Winapi>(*error).code : NO_ERROR;
  report_stopped(reason);
}

std::optional<ServiceControlError> run_service(hub::Runtime& runtime) {
  SERVICE_STATUS_HANDLE handle = nullptr;
  {
    auto name = to_wide_nul(SERVICE_NAME, "service name");
    if (auto* error = std::get_if<ServiceControlError>(&name)) return *error;
    handle = RegisterServiceCtrlHandlerExW(std::get<std::wstring>(name).c_str(), &control_handler,
                                           &handler_context_marker);
    if (handle == nullptr) return Winapi{GetLastError()};
  }
  status_handle = handle;

  // The service's only progress report: running, and only stop is accepted.
  if (!report(handle, SERVICE_RUNNING, SERVICE_ACCEPT_STOP, NO_ERROR)) return Winapi{GetLastError()};

  if (const auto failure = hub::run_control_server(runtime)) {
    // The failure text is on standard error. The service never serves: show it stopped,
    // with the reason, and end.
    exit_code = 1;
    report_stopped(failure->code);
    end_process(1);
  }
  return std::nullopt;
}

DWORD WINAPI control_handler(DWORD control, DWORD, LPVOID, LPVOID) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
      // Reported stopped, the dispatcher returns on the main thread as soon as this handler
      // has answered, and the program entry ends the process there at once. Should the
      // report fail, the process ends right here.
      if (!report_stopped(NO_ERROR)) end_process(0);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

int dispatcher_exit_code() { return exit_code.load(); }

}  // namespace service
