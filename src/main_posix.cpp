// helper for native development: serves the control API on 127.0.0.1:47890 in the
// foreground. SIGTERM or SIGINT ends the process at once with exit code 0; like the
// Windows service, it leaves a running managed program running.
#include <csignal>
#include <unistd.h>

#include "service/hub/control_api.h"

namespace {

extern "C" void end_at_once(int) { _exit(0); }

}  // namespace

int main() {
  struct sigaction action {};
  action.sa_handler = &end_at_once;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  auto runtime = hub::Runtime::create();
  if (!runtime) return 1;
  return hub::run_control_server(*runtime) ? 1 : 0;
}
