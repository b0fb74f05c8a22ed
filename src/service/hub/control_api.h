#pragma once

#include <optional>

#include "service/hub/control_server.h"
#include "service/hub/routes.h"
#include "service/hub/runtime.h"

namespace hub {

// The service's route table: ping answers EXPECTED_DIGEST, start and stop drive the
// launcher.
RouteTable make_service_route_table();

// The service's control server: the service's route table on 127.0.0.1:47890, the accept
// loop on the calling thread. Returns only when it cannot start; the failure text has then
// been written to standard error.
std::optional<ControlServerFailure> run_control_server(Runtime& runtime);

}  // namespace hub
