#pragma once

#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange unincluded
#include <boost/asio/awaitable.hpp>

#include <string>
#include <variant>

namespace hub {

// Why reading a request body failed, in the HTTP server's words.
struct BodyReadError {
  std::string description;
};

// The body of one request as the HTTP server delivers it. The route that needs the
// body reads it whole; routes that do not, never touch it (so an HTTP/1.1 client
// that expects "100 Continue" only gets it when the body is really wanted).
class BodyStream {
 public:
  virtual ~BodyStream() = default;

  // Reads the body to its end, whatever its framing (length-delimited, chunked,
  // HTTP/2 DATA frames). Called at most once per request.
  virtual boost::asio::awaitable<std::variant<std::string, BodyReadError>> read_all() = 0;
};

}  // namespace hub
