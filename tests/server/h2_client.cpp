/*
 * Drives an HTTP/2 connection synchronously over nghttp2's in-memory API: nghttp2 builds and
 * parses frames while this class moves bytes over a blocking Boost.Asio socket. The constructor
 * connects, installs callbacks that fill responses_ by stream id and sends the initial SETTINGS;
 * submit queues a request and flushes it; wait_for repeats read, hand to nghttp2, flush until the
 * stream is closed. The callbacks reach the object through the user pointer `this`, so responses_,
 * request_bodies_ and request_sent_ are only changed inside nghttp2 calls made from these methods.
 */
#include "h2_client.h"

#include <nghttp2/nghttp2.h>

#include <array>
#include <cstring>
#include <stdexcept>

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

namespace hub::test_support {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Linear search that returns the first header of that name, or an empty string, so an absent
// header and an empty one look the same.
std::string H2Client::Response::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n == name) return v;
  }
  return {};
}

namespace {

// The entry only points into the two strings, so they must outlive the nghttp2 call that takes the
// array.
nghttp2_nv make_nv(const std::string& name, const std::string& value) {
  return nghttp2_nv{reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                    reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                    NGHTTP2_NV_FLAG_NONE};
}

}  // namespace

H2Client::H2Client(std::uint16_t port) : socket_(io_) {
  socket_.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  nghttp2_session_callbacks* callbacks = nullptr;
  nghttp2_session_callbacks_new(&callbacks);
  // Each header of a response is appended to its stream's entry in arrival order; operator[]
  // creates the entry if submit has not yet.
  nghttp2_session_callbacks_set_on_header_callback(
      callbacks, [](nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t namelen,
                    const std::uint8_t* value, std::size_t valuelen, std::uint8_t, void* user) -> int {
        auto& self = *static_cast<H2Client*>(user);
        self.responses_[frame->hd.stream_id].headers.emplace_back(
            std::string(reinterpret_cast<const char*>(name), namelen),
            std::string(reinterpret_cast<const char*>(value), valuelen));
        return 0;
      });
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(
      callbacks, [](nghttp2_session*, std::uint8_t, std::int32_t id, const std::uint8_t* data, std::size_t len,
                    void* user) -> int {
        static_cast<H2Client*>(user)->responses_[id].body.append(reinterpret_cast<const char*>(data), len);
        return 0;
      });
  // The error code is ignored, so a stream the server resets also counts as complete with whatever
  // arrived before.
  nghttp2_session_callbacks_set_on_stream_close_callback(
      callbacks, [](nghttp2_session*, std::int32_t id, std::uint32_t, void* user) -> int {
        static_cast<H2Client*>(user)->responses_[id].complete = true;
        return 0;
      });
  // `this` becomes the user data every callback above and the body read callback receive.
  nghttp2_session_client_new(&session_, callbacks, this);
  nghttp2_session_callbacks_del(callbacks);
  // An empty SETTINGS frame; the first flush sends it after the client connection preface that
  // nghttp2 emits itself.
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
  flush();
}

H2Client::~H2Client() { nghttp2_session_del(session_); }

std::int32_t H2Client::submit(std::string_view method, std::string_view path, std::string body,
                              std::vector<std::pair<std::string, std::string>> headers) {
  // These locals must stay alive until nghttp2_submit_request returns, because the name/value
  // entries point into them.
  const std::string m(method), p(path), scheme = "http", authority = "127.0.0.1";
  const std::string k_method = ":method", k_path = ":path", k_scheme = ":scheme", k_authority = ":authority";
  std::vector<nghttp2_nv> nva = {make_nv(k_method, m), make_nv(k_path, p), make_nv(k_scheme, scheme),
                                 make_nv(k_authority, authority)};
  for (const auto& [n, v] : headers) nva.push_back(make_nv(n, v));
  nghttp2_data_provider provider{};
  provider.read_callback = [](nghttp2_session*, std::int32_t id, std::uint8_t* buf, std::size_t length,
                              std::uint32_t* flags, nghttp2_data_source*, void* user) -> ssize_t {
    auto& self = *static_cast<H2Client*>(user);
    const std::string& all = self.request_bodies_[id];
    std::size_t& sent = self.request_sent_[id];
    // For example a 3 MiB body offered 16384 bytes at a time goes out in 16384-byte pieces, with
    // EOF set on the call that reaches its size.
    const std::size_t n = std::min(length, all.size() - sent);
    std::memcpy(buf, all.data() + sent, n);
    sent += n;
    if (sent == all.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  };
  // Without a body no data provider is passed, so the HEADERS frame ends the stream by itself.
  const bool with_body = !body.empty();
  const std::int32_t id =
      nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), with_body ? &provider : nullptr, nullptr);
  if (id < 0) throw std::runtime_error("nghttp2_submit_request failed");
  request_bodies_[id] = std::move(body);
  // Creates the empty entry so response(id) works before any reply has arrived.
  responses_[id];
  flush();
  return id;
}

// mem_send returns 0 once nothing is pending and a negative value on error; both end the loop.
void H2Client::flush() {
  for (;;) {
    const std::uint8_t* data = nullptr;
    const auto n = nghttp2_session_mem_send(session_, &data);
    if (n <= 0) return;
    asio::write(socket_, asio::buffer(data, static_cast<std::size_t>(n)));
  }
}

// Any read error, end of stream included, and any nghttp2 receive error end pumping; the flush
// afterwards sends what receiving produced, such as acknowledgements and window updates.
bool H2Client::pump_once() {
  std::array<std::uint8_t, 16384> buffer;
  boost::system::error_code ec;
  const std::size_t n = socket_.read_some(asio::buffer(buffer), ec);
  if (ec) return false;
  if (nghttp2_session_mem_recv(session_, buffer.data(), n) < 0) return false;
  flush();
  return true;
}

// Blocks in read_some for as long as the server sends nothing; an unknown id gets an empty entry
// and waits for a stream that never closes.
bool H2Client::wait_for(std::int32_t stream_id) {
  while (!responses_[stream_id].complete) {
    if (!pump_once()) return false;
  }
  return true;
}

}  // namespace hub::test_support
