/*
 * Sniffs the first bytes of an accepted connection to choose between the HTTP/2 and HTTP/1.x
 * sessions, then hands the socket and everything already read to the chosen one. Reading stops as
 * soon as the bytes either hold the whole preface or stop matching its start.
 */
#include "service/hub/connection.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "service/hub/http1_session.h"
#include "service/hub/http2_session.h"

namespace hub {

namespace asio = boost::asio;

asio::awaitable<void> serve_connection(asio::ip::tcp::socket socket, std::shared_ptr<const RouteTable> routes,
                                       asio::any_io_executor workers) {
  // Read until the first bytes either are the HTTP/2 preface or cannot become it.
  boost::beast::flat_buffer buffer;
  bool http2 = false;
  for (;;) {
    const auto data = buffer.data();
    const std::string_view received(static_cast<const char*>(data.data()), data.size());
    if (received.size() >= HTTP2_PREFACE.size()) {
      http2 = received.starts_with(HTTP2_PREFACE);
      break;
    }
    // For example, "GET /" differs from the preface at its first byte, so HTTP/1.x is chosen
    // without another read.
    if (!HTTP2_PREFACE.starts_with(received)) break;
    boost::system::error_code ec;
    const std::size_t n =
        co_await socket.async_read_some(buffer.prepare(4096), asio::redirect_error(asio::use_awaitable, ec));
    // A read error or end of stream before the choice ends the connection without any reply.
    if (ec) co_return;
    buffer.commit(n);
  }
  if (http2) {
    const auto data = buffer.data();
    // The bytes already read, preface included, go to the HTTP/2 session as text.
    std::string received(static_cast<const char*>(data.data()), data.size());
    co_await serve_http2(std::move(socket), std::move(received), std::move(routes), std::move(workers));
  } else {
    co_await serve_http1(socket, buffer, *routes);
  }
}

}  // namespace hub
