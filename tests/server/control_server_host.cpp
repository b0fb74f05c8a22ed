// Runs the service's control API in the foreground, for end-to-end tests with real clients.
//   control-server-host          the service's endpoint, 127.0.0.1:47890
//   control-server-host <port>   127.0.0.1:<port>; 0 lets the system choose
// Prints "listening on <port>" once it accepts connections.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "service/hub/control_api.h"

int main(int argc, char** argv) {
  auto runtime = hub::Runtime::create();
  if (!runtime) return 1;
  if (argc < 2) {
    return hub::run_control_server(*runtime) ? 1 : 0;
  }
  const auto port = static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 10));
  auto routes = std::make_shared<const hub::RouteTable>(hub::make_service_route_table());
  auto started = hub::ControlServer::start(*runtime, routes, hub::ListenEndpoint{{127, 0, 0, 1}, port});
  if (auto* failure = std::get_if<hub::ControlServerFailure>(&started)) {
    std::fprintf(stderr, "%s\n", failure->text.c_str());
    return 1;
  }
  auto& server = *std::get<std::unique_ptr<hub::ControlServer>>(started);
  std::printf("listening on %u\n", static_cast<unsigned>(server.port()));
  std::fflush(stdout);
  server.run_accept_loop();
  return 0;
}
