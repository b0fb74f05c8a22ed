#pragma once

#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange unincluded
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>

#include "service/hub/routes.h"

namespace hub {

// Serves one accepted connection: HTTP/2 when it opens with the HTTP/2 connection
// preface, HTTP/1.x otherwise. The socket must run on a strand of its own.
boost::asio::awaitable<void> serve_connection(boost::asio::ip::tcp::socket socket,
                                              std::shared_ptr<const RouteTable> routes,
                                              boost::asio::any_io_executor workers);

}  // namespace hub
