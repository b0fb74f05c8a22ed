/*
 * Builds the service's route table from the build-time digest and the launcher's start and stop,
 * then starts the control server with it and runs its accept loop.
 */
#include "service/hub/control_api.h"

#include <cstdio>

#include "service/hub/expected_digest.h"
#include "service/hub/launcher.h"

namespace hub {

RouteTable make_service_route_table() {
  return RouteTable(RouteWork{
      .expected_digest = EXPECTED_DIGEST,
      .start = [](std::string_view path, std::string_view arg) { return start_managed_program(path, arg); },
      .stop = [] { return stop_managed_process(); },
  });
}

std::optional<ControlServerFailure> run_control_server(Runtime& runtime) {
  // The route table exists before the first connection can arrive.
  auto routes = std::make_shared<const RouteTable>(make_service_route_table());
  auto started = ControlServer::start(runtime, std::move(routes), CONTROL_ENDPOINT);
  // On a bind failure the text goes to standard error, flushed at once, and the failure is
  // returned to the caller.
  if (auto* failure = std::get_if<ControlServerFailure>(&started)) {
    std::fprintf(stderr, "%s\n", failure->text.c_str());
    std::fflush(stderr);
    return std::move(*failure);
  }
  // The accept loop blocks the calling thread until the server is stopped.
  std::get<std::unique_ptr<ControlServer>>(started)->run_accept_loop();
  return std::nullopt;
}

}  // namespace hub
