#include "service/hub/control_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include <chrono>

#include "service/hub/connection.h"
#include "service/hub/os_error.h"

namespace hub {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// After an accept error that is not about one connection, accepting rests this long.
constexpr auto ACCEPT_PAUSE = std::chrono::seconds(1);

ControlServerFailure startup_failure(const ListenEndpoint& endpoint, std::uint32_t code) {
  return ControlServerFailure{
      code, "error binding to " + endpoint.to_string() + ": error creating server listener: " + os_error_text(code)};
}

}  // namespace

std::variant<std::unique_ptr<ControlServer>, ControlServerFailure> ControlServer::start(
    Runtime& runtime, std::shared_ptr<const RouteTable> routes, const ListenEndpoint& endpoint) {
  auto opened = Listener::open(endpoint);
  if (auto* error = std::get_if<SocketError>(&opened)) return startup_failure(endpoint, error->code);
  return std::unique_ptr<ControlServer>(
      new ControlServer(runtime, std::move(routes), std::get<Listener>(std::move(opened)), endpoint));
}

ControlServer::ControlServer(Runtime& runtime, std::shared_ptr<const RouteTable> routes, Listener listener,
                             ListenEndpoint endpoint)
    : runtime_(runtime), routes_(std::move(routes)), listener_(std::move(listener)), endpoint_(endpoint) {
  endpoint_.port = listener_.port();
}

void ControlServer::run_accept_loop() {
  while (!stopping_) {
    listener_.wait_readable();
    if (stopping_) break;
    accept_one();
  }
}

void ControlServer::accept_one() {
  auto accepted = listener_.accept();
  if (auto* error = std::get_if<SocketError>(&accepted)) {
    if (Listener::classify(*error) == AcceptErrorKind::Pause) pause_accepting();
    return;
  }
  AcceptedSocket& native = std::get<AcceptedSocket>(accepted);

  // Each connection runs on a strand of its own, on the worker threads.
  const auto strand = asio::make_strand(runtime_.io());
  tcp::socket socket(strand);
  boost::system::error_code ec;
  socket.assign(tcp::v4(), native.get(), ec);
  if (ec) {
    if (Listener::classify(SocketError{static_cast<std::uint32_t>(ec.value())}) == AcceptErrorKind::Pause) {
      pause_accepting();
    }
    return;  // `native` closes the connection
  }
  native.release();
  disable_nagle(socket.native_handle());
  // A connection whose own address cannot be read is dropped; the server goes on.
  socket.local_endpoint(ec);
  if (ec) {
    socket.close(ec);
    return;
  }
  asio::co_spawn(strand, serve_connection(std::move(socket), routes_, runtime_.io().get_executor()), asio::detached);
}

void ControlServer::pause_accepting() {
  std::unique_lock lock(pause_mutex_);
  pause_wakeup_.wait_for(lock, ACCEPT_PAUSE, [this] { return stopping_.load(); });
}

void ControlServer::stop() {
  {
    std::lock_guard lock(pause_mutex_);
    stopping_ = true;
  }
  pause_wakeup_.notify_all();
  // Wake the accept loop from its wait for readiness with a connection of our own.
  asio::io_context io;
  tcp::socket wake(io);
  boost::system::error_code ec;
  wake.connect(tcp::endpoint(asio::ip::make_address_v4(endpoint_.address), endpoint_.port), ec);
}

}  // namespace hub
