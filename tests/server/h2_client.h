#pragma once

#include <utility>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct nghttp2_session;

namespace hub::test_support {

// A small blocking HTTP/2 client (prior knowledge) for tests: submit requests as streams,
// then pump the connection until the streams you care about are answered.
class H2Client {
 public:
  struct Response {
    bool complete = false;
    std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, :status included
    std::string body;
    std::string header(std::string_view name) const;
  };

  explicit H2Client(std::uint16_t port);
  ~H2Client();

  // Submits a request; returns its stream id.
  std::int32_t submit(std::string_view method, std::string_view path, std::string body = {},
                      std::vector<std::pair<std::string, std::string>> headers = {});

  // Reads and writes until the stream is answered (or the connection ends: then false).
  bool wait_for(std::int32_t stream_id);

  const Response& response(std::int32_t stream_id) const { return responses_.at(stream_id); }

 private:
  void flush();
  bool pump_once();

  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  nghttp2_session* session_ = nullptr;
  std::map<std::int32_t, Response> responses_;
  std::map<std::int32_t, std::string> request_bodies_;
  std::map<std::int32_t, std::size_t> request_sent_;
};

}  // namespace hub::test_support
