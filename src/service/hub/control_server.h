#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "service/hub/listener.h"
#include "service/hub/routes.h"
#include "service/hub/runtime.h"

namespace hub {

// Where the service listens: IPv4 loopback only, fixed when the service is built.
inline constexpr ListenEndpoint CONTROL_ENDPOINT{{127, 0, 0, 1}, 47890};

// A start-up failure of the control server. It is fatal for the service.
struct ControlServerFailure {
  std::uint32_t code = 0;  // the system error code
  std::string text;        // "error binding to 127.0.0.1:47890: error creating server listener: ..."
};

// The listener and the accept loop of the control API.
class ControlServer {
 public:
  // Binds the endpoint and gets ready to accept; connections are served on `runtime`
  // with `routes`.
  static std::variant<std::unique_ptr<ControlServer>, ControlServerFailure> start(
      Runtime& runtime, std::shared_ptr<const RouteTable> routes, const ListenEndpoint& endpoint);

  std::uint16_t port() const { return listener_.port(); }

  // Accepts connections on the calling thread, each one a task of its own on the runtime,
  // until stop() is called. Accept errors never end it.
  void run_accept_loop();

  // Makes run_accept_loop return; callable from any thread. Open connections are left
  // to the runtime.
  void stop();

 private:
  ControlServer(Runtime& runtime, std::shared_ptr<const RouteTable> routes, Listener listener,
                ListenEndpoint endpoint);

  void accept_one();
  void pause_accepting();

  Runtime& runtime_;
  std::shared_ptr<const RouteTable> routes_;
  Listener listener_;
  ListenEndpoint endpoint_;
  std::atomic<bool> stopping_{false};
  std::mutex pause_mutex_;
  std::condition_variable pause_wakeup_;
};

}  // namespace hub
