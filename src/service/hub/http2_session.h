#pragma once

#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange unincluded
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>

#include "service/hub/routes.h"

namespace hub {

// The first bytes of every HTTP/2 connection (prior knowledge, no upgrade).
inline constexpr std::string_view HTTP2_PREFACE = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";

// Serves one HTTP/2 connection over cleartext. `socket` must run on a strand: the
// connection's state lives there. Each stream's request is handled as a task of its own on
// `workers`, so a route that blocks one worker holds up no other stream.
// `received` holds the bytes already read (the preface included).
boost::asio::awaitable<void> serve_http2(boost::asio::ip::tcp::socket socket, std::string received,
                                         std::shared_ptr<const RouteTable> routes,
                                         boost::asio::any_io_executor workers);

}  // namespace hub
