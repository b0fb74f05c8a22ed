#include "service/hub/http1_session.h"

#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>

#include <array>
#include <limits>
#include <string>

#include "service/hub/http1_bodies.h"
#include "service/hub/http_reply.h"

namespace hub {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Limit of one request head (request line and headers).
constexpr std::uint32_t HEADER_LIMIT = 64 * 1024;
// No limit on a body's length: it is read as long as it fits in memory. (Beast 1.74 takes
// boost::none for "no limit" but then refuses every Content-Length, so the largest value.)
constexpr std::uint64_t NO_BODY_LIMIT = std::numeric_limits<std::uint64_t>::max();
// What is read and dropped, at most, while a connection winds down after its last reply.
constexpr std::size_t LINGER_LIMIT = 4 << 20;

using HeaderParser = http::request_parser<http::empty_body>;

// The body of an HTTP/1 request, read from the connection when a route asks for it.
class Http1BodyStream final : public BodyStream {
 public:
  Http1BodyStream(tcp::socket& socket, beast::flat_buffer& buffer, HeaderParser& header, bool expects_continue)
      : socket_(socket), buffer_(buffer), header_(header), expects_continue_(expects_continue) {}

  asio::awaitable<std::variant<std::string, BodyReadError>> read_all() override {
    read_ = true;
    error_code ec;
    if (expects_continue_) {
      // The client waits for this before it sends the body.
      static constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
      co_await asio::async_write(socket_, asio::buffer(CONTINUE.data(), CONTINUE.size()),
                                 asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return fail(ec);
    }
    http::request_parser<BufferedBody> parser(std::move(header_));
    parser.body_limit(NO_BODY_LIMIT);
    co_await http::async_read(socket_, buffer_, parser, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return fail(ec);
    co_return std::move(parser.get().body());
  }

  bool read() const { return read_; }
  bool failed() const { return failed_; }

 private:
  BodyReadError fail(const error_code& ec) {
    failed_ = true;
    return BodyReadError{ec.message()};
  }

  tcp::socket& socket_;
  beast::flat_buffer& buffer_;
  HeaderParser& header_;
  bool expects_continue_;
  bool read_ = false;
  bool failed_ = false;
};

asio::awaitable<bool> write_all(tcp::socket& socket, const std::string& bytes) {
  error_code ec;
  co_await asio::async_write(socket, asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec;
}

// Ends the connection without losing the last reply: stop sending, then read what the
// client still sends until it closes (a close with unread data would reset the connection
// and could destroy the reply before the client read it).
asio::awaitable<void> close_gracefully(tcp::socket& socket) {
  error_code ec;
  socket.shutdown(tcp::socket::shutdown_send, ec);
  std::array<char, 16384> sink;
  std::size_t drained = 0;
  while (!ec && drained < LINGER_LIMIT) {
    drained += co_await socket.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
  }
  socket.close(ec);
}

bool is_protocol_error(const error_code& ec) {
  return ec.category() == http::make_error_code(http::error::bad_method).category() &&
         ec != http::error::end_of_stream && ec != http::error::partial_message;
}

}  // namespace

asio::awaitable<void> serve_http1(tcp::socket& socket, beast::flat_buffer& buffer, const RouteTable& routes) {
  for (;;) {
    HeaderParser header;
    header.header_limit(HEADER_LIMIT);
    header.body_limit(NO_BODY_LIMIT);
    error_code ec;
    co_await http::async_read_header(socket, buffer, header, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (!is_protocol_error(ec)) co_return;
      const std::string bad_request = format_http1_reply(400, "", false, false);
      if (co_await write_all(socket, bad_request)) co_await close_gracefully(socket);
      co_return;
    }

    // Everything the reply needs from the head is taken now: reading the body consumes it.
    const auto& head = header.get();
    const std::string method(head.method_string());
    const std::string target(head.target());
    std::optional<std::string> content_type;
    if (auto field = head.find(http::field::content_type); field != head.end()) content_type.emplace(field->value());
    const bool has_origin = head.find(http::field::origin) != head.end();
    const bool head_request = method == "HEAD";
    const bool keep_alive = header.keep_alive();
    const bool keep_alive_header = keep_alive && head.version() < 11;
    const bool expects_continue = head.version() >= 11 && beast::iequals(head[http::field::expect], "100-continue");
    const bool has_body = !header.is_done();

    Http1BodyStream body(socket, buffer, header, expects_continue);
    // A named request: GCC 12 destroys temporaries of a co_await expression twice.
    const RouteRequest request{.method = method,
                               .target = target,
                               .content_type = std::move(content_type),
                               .has_origin = has_origin,
                               .body = &body};
    const TextReply reply = co_await routes.route_request(request);

    bool close = !keep_alive || body.failed();
    if (has_body && !body.read() && expects_continue) close = true;  // the client never sent it
    const std::string reply_bytes = format_http1_reply(reply.status, reply.body, head_request, keep_alive_header && !close);
    if (!co_await write_all(socket, reply_bytes)) co_return;
    if (!close && has_body && !body.read()) {
      // An ignored body still has to come off the connection before the next request.
      http::request_parser<DiscardedBody> discard(std::move(header));
      discard.body_limit(NO_BODY_LIMIT);
      co_await http::async_read(socket, buffer, discard, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
    }
    if (close) {
      co_await close_gracefully(socket);
      co_return;
    }
  }
}

}  // namespace hub
