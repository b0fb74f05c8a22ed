// Asks the service control manager what sc.exe under Wine cannot: any control code, the
// service's process id and exit code, and a process's exit code.
//   svc_probe control <service> <code>   -> "ok state=<n>" or "error <win32 error>"
//   svc_probe status <service>           -> "state=<n> exit=<win32 exit code> pid=<pid>"
//   svc_probe wait-exit <pid>            -> "waiting", then "exit=<code>" once it ended
//   svc_probe start-watch <service>      -> starts it, then "exit=<code>" once its process
//                                           ended ("missed" if it ended before it was seen)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

struct ServiceHandle {
  SC_HANDLE manager = nullptr;
  SC_HANDLE service = nullptr;
  ~ServiceHandle() {
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
  }
};

bool open_service(const wchar_t* name, ServiceHandle& handle) {
  handle.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (!handle.manager) return false;
  handle.service = OpenServiceW(handle.manager, name, SERVICE_ALL_ACCESS);
  return handle.service != nullptr;
}

int control(const wchar_t* name, DWORD code) {
  ServiceHandle handle;
  if (!open_service(name, handle)) {
    std::printf("error %lu\n", GetLastError());
    return 1;
  }
  SERVICE_STATUS status{};
  if (!ControlService(handle.service, code, &status)) {
    std::printf("error %lu\n", GetLastError());
    return 0;
  }
  std::printf("ok state=%lu\n", status.dwCurrentState);
  return 0;
}

int status(const wchar_t* name) {
  ServiceHandle handle;
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!open_service(name, handle) ||
      !QueryServiceStatusEx(handle.service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                            &needed)) {
    std::printf("error %lu\n", GetLastError());
    return 1;
  }
  std::printf("state=%lu exit=%lu pid=%lu\n", status.dwCurrentState, status.dwWin32ExitCode, status.dwProcessId);
  return 0;
}

// Waits for the process to end, prints its exit code and closes the handle.
int print_exit_code(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  std::printf("exit=%lu\n", code);
  return 0;
}

int wait_exit(DWORD pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) {
    std::printf("error %lu\n", GetLastError());
    return 1;
  }
  std::printf("waiting\n");
  std::fflush(stdout);
  return print_exit_code(process);
}

int start_watch(const wchar_t* name) {
  ServiceHandle handle;
  if (!open_service(name, handle) || !StartServiceW(handle.service, 0, nullptr)) {
    std::printf("error %lu\n", GetLastError());
    return 1;
  }
  // Catch the process while it lives: a handle keeps its exit code readable afterwards.
  for (int attempt = 0; attempt < 200000; ++attempt) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(handle.service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                             sizeof status, &needed) &&
        status.dwProcessId != 0) {
      HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, status.dwProcessId);
      if (!process) break;
      return print_exit_code(process);
    }
    if (status.dwCurrentState == SERVICE_STOPPED && attempt > 0) break;
  }
  std::printf("missed\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring command = argc > 1 ? argv[1] : L"";
  if (command == L"control" && argc == 4) return control(argv[2], std::wcstoul(argv[3], nullptr, 10));
  if (command == L"status" && argc == 3) return status(argv[2]);
  if (command == L"wait-exit" && argc == 3) return wait_exit(std::wcstoul(argv[2], nullptr, 10));
  if (command == L"start-watch" && argc == 3) return start_watch(argv[2]);
  std::fprintf(stderr, "usage: svc_probe control <service> <code> | status <service> | wait-exit <pid> | start-watch <service>\n");
  return 2;
}
