#pragma once

#include <windows.h>

#include <optional>

#include "service/hub/runtime.h"
#include "service/windows/service_control_error.h"

namespace service {

// The service main function of the dispatch table: runs on a thread of its own, creates the
// runtime and runs the service task on it.
void WINAPI service_main(DWORD argc, LPWSTR* argv);

// The service task: registers control_handler, reports SERVICE_RUNNING and runs the control
// server on `runtime`. Returns when the control server has ended, or with the error of a
// service call. A control server that cannot start ends the process (exit code 1).
std::optional<ServiceControlError> run_service(hub::Runtime& runtime);

// Answers the controls of the service control manager. A stop ends the process.
DWORD WINAPI control_handler(DWORD control, DWORD event_type, LPVOID event_data, LPVOID context);

// The exit code the program entry returns once the dispatcher has finished: 0, or 1 when the
// service ended on a fatal failure.
int dispatcher_exit_code();

}  // namespace service
