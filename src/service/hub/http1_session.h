#pragma once

#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange unincluded
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "service/hub/routes.h"

namespace hub {

// Serves HTTP/1.0 and HTTP/1.1 requests on one connection, in order, until the client
// closes it or a request ends it. `buffer` holds bytes already read from the socket.
boost::asio::awaitable<void> serve_http1(boost::asio::ip::tcp::socket& socket, boost::beast::flat_buffer& buffer,
                                         const RouteTable& routes);

}  // namespace hub
