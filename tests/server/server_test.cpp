// The control server in process, with the launcher replaced by fakes: what an HTTP/1.x
// or HTTP/2 client sees on the wire, and that a blocked route holds up nothing else.
#include <utility>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <regex>
#include <thread>

#include "h2_client.h"
#include "service/hub/control_server.h"

namespace hub {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Ping's body; its 64 characters give the content-length of 64 expected below.
constexpr std::string_view DIGEST = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Lets a test hold a start request inside the launcher until it says so.
class Barrier {
 public:
  // Marks arrival, wakes wait_arrived and blocks the calling server thread until release; once
  // released, later arrivals pass straight through.
  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
  }
  // Lets the test thread know a start request is now inside the launcher fake before it sends
  // anything else.
  void wait_arrived() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return arrived_; });
  }
  // Sticky: TearDown calls it too, so a start still held at the end cannot keep the server from
  // stopping.
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool released_ = false;
};

class ServerTest : public testing::Test {
 protected:
  void SetUp() override {
    runtime_ = Runtime::create(2);
    ASSERT_NE(runtime_, nullptr);
    auto routes = std::make_shared<const RouteTable>(RouteWork{
        .expected_digest = DIGEST,
        .start =
            [this](std::string_view path, std::string_view arg) {
              // The held start records nothing until released, so starts() stays empty while it
              // waits.
              if (path == "block") barrier_.arrive_and_wait();
              // The fake runs on server threads while the test reads starts_ from its own, hence
              // the lock.
              std::lock_guard lock(mutex_);
              starts_.emplace_back(path, arg);
              return std::string();
            },
        .stop = [] { return std::string(); },
    });
    // Port 0 lets the system choose; server_->port() reports the port actually bound.
    auto started = ControlServer::start(*runtime_, routes, ListenEndpoint{{127, 0, 0, 1}, 0});
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<ControlServer>>(started));
    server_ = std::move(std::get<std::unique_ptr<ControlServer>>(started));
    // run_accept_loop blocks, so it gets a thread of its own that TearDown joins after stop.
    accept_thread_ = std::thread([this] { server_->run_accept_loop(); });
  }

  // Releasing first lets any held start finish; the server is stopped before the join so the
  // accept loop can return, and the runtime shuts down last.
  void TearDown() override {
    barrier_.release();
    if (server_) server_->stop();
    if (accept_thread_.joinable()) accept_thread_.join();
    if (runtime_) runtime_->shutdown();
  }

  // client_io_ is never run; it only backs the blocking client sockets.
  tcp::socket connect() {
    tcp::socket socket(client_io_);
    socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server_->port()));
    return socket;
  }

  // Returns a copy taken under the lock, so callers can inspect it while the server keeps working.
  std::vector<std::pair<std::string, std::string>> starts() {
    std::lock_guard lock(mutex_);
    return starts_;
  }

  asio::io_context client_io_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<ControlServer> server_;
  std::thread accept_thread_;
  Barrier barrier_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> starts_;
};

// A parsed HTTP/1.x reply whose header names keep their case and order, so tests can compare them
// exactly.
struct Http1Response {
  std::string status_line;
  std::vector<std::pair<std::string, std::string>> headers;  // names exactly as sent
  std::string body;

  std::string header(std::string_view name) const {
    for (const auto& [n, v] : headers) {
      if (n == name) return v;
    }
    return {};
  }
  std::vector<std::string> header_names() const {
    std::vector<std::string> names;
    for (const auto& [n, v] : headers) names.push_back(n);
    return names;
  }
};

// Reads one response off the socket; `pending` keeps what was read beyond it.
Http1Response read_response(tcp::socket& socket, std::string& pending, bool head_request = false) {
  // Bytes left in pending by an earlier call are parsed first, which is what lets pipelined
  // replies be read one after another.
  boost::system::error_code ec;
  std::size_t end;
  while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
    char chunk[4096];
    const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
    if (ec) throw std::runtime_error("connection ended before a response head: " + ec.message());
    pending.append(chunk, n);
  }
  Http1Response response;
  std::string head = pending.substr(0, end);
  // Drops the head and its four-byte blank-line terminator, leaving only body bytes and any later
  // replies.
  pending.erase(0, end + 4);
  std::size_t line_end = head.find("\r\n");
  response.status_line = head.substr(0, line_end);
  // Each pass takes the line after the previous one; the last header line runs to the end of head
  // because the terminator has already been cut off.
  while (line_end != std::string::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
    const std::size_t colon = line.find(": ");
    response.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  // A reply to HEAD carries a content-length but no body, so nothing is read for it.
  const std::size_t length = head_request ? 0 : std::stoul(response.header("content-length"));
  // Reads until the announced body is complete; surplus bytes stay in pending for the next reply.
  while (pending.size() < length) {
    char chunk[65536];
    const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
    if (ec) throw std::runtime_error("connection ended inside a body");
    pending.append(chunk, n);
  }
  response.body = pending.substr(0, length);
  pending.erase(0, length);
  return response;
}

// Uses a fresh pending buffer, so any bytes beyond the one reply, such as a stray body, fail the
// check below.
Http1Response round_trip(tcp::socket& socket, std::string_view request, bool head_request = false) {
  asio::write(socket, asio::buffer(request));
  std::string pending;
  auto response = read_response(socket, pending, head_request);
  EXPECT_EQ(pending, "") << "nothing may follow the response";
  return response;
}

// True when the server closed the connection (after what was read already).
bool closed_by_server(tcp::socket& socket) {
  char byte;
  boost::system::error_code ec;
  socket.read_some(asio::buffer(&byte, 1), ec);
  return ec == asio::error::eof || ec == asio::error::connection_reset;
}

// The fixed-length GMT date form, for example "Sun, 06 Nov 1994 08:49:37 GMT".
const std::regex HTTP_DATE(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d GMT)");

TEST_F(ServerTest, Http11ReplyCarriesExactlyTheThreeHeadersInLowercase) {
  auto socket = connect();
  const auto response = round_trip(socket, "GET /ping HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK");
  // Both the order and the lowercase spelling of the three names are checked, with no connection
  // header on HTTP/1.1.
  EXPECT_EQ(response.header_names(), (std::vector<std::string>{"content-type", "content-length", "date"}));
  EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(response.header("content-length"), "64");
  EXPECT_TRUE(std::regex_match(response.header("date"), HTTP_DATE)) << response.header("date");
  EXPECT_EQ(response.body, DIGEST);

  // The connection stays open for the next request.
  const auto refused = round_trip(socket, "DELETE /stop HTTP/1.1\r\nHost: x\r\n\r\n");
  // The second request on the same socket shows the connection was kept open.
  EXPECT_EQ(refused.status_line, "HTTP/1.1 405 Method Not Allowed");
  EXPECT_EQ(refused.header_names(), (std::vector<std::string>{"content-type", "content-length", "date"}));
  EXPECT_EQ(refused.body, "HTTP method not allowed");
}

TEST_F(ServerTest, Http10KeepsTheConnectionOnlyWhenAsked) {
  {
    auto socket = connect();
    // HTTP/1.0 without keep-alive gets its reply and then a close, with no connection header.
    const auto response = round_trip(socket, "GET /ping HTTP/1.0\r\n\r\n");
    EXPECT_EQ(response.body, DIGEST);
    EXPECT_EQ(response.header("connection"), "");
    EXPECT_TRUE(closed_by_server(socket));
  }
  {
    auto socket = connect();
    const auto first = round_trip(socket, "GET /ping HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    // When HTTP/1.0 asks for keep-alive, a fourth header echoes it and the socket stays usable.
    EXPECT_EQ(first.header_names(), (std::vector<std::string>{"content-type", "content-length", "date", "connection"}));
    EXPECT_EQ(first.header("connection"), "keep-alive");
    const auto second = round_trip(socket, "POST /stop HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    // The status line says HTTP/1.1 even when the request was HTTP/1.0.
    EXPECT_EQ(second.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(second.header("content-length"), "0");
  }
}

TEST_F(ServerTest, Http11ConnectionCloseIsHonouredWithoutAConnectionHeader) {
  auto socket = connect();
  // Connection: close on HTTP/1.1 closes the socket after the reply without adding a connection
  // header.
  const auto response = round_trip(socket, "GET /ping HTTP/1.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(response.header_names(), (std::vector<std::string>{"content-type", "content-length", "date"}));
  EXPECT_TRUE(closed_by_server(socket));
}

TEST_F(ServerTest, HeadIsRefusedWithHeadersButNoBody) {
  auto socket = connect();
  const auto response = round_trip(socket, "HEAD /ping HTTP/1.1\r\n\r\n", /*head_request=*/true);
  EXPECT_EQ(response.status_line, "HTTP/1.1 405 Method Not Allowed");
  // 23 is the length of "HTTP/1.1 method not allowed" minus nothing: the 405 text "HTTP method not
  // allowed" has 23 characters.
  EXPECT_EQ(response.header("content-length"), "23");
  // Had a body been sent, it would show up in front of this reply.
  EXPECT_EQ(round_trip(socket, "GET /ping HTTP/1.1\r\n\r\n").body, DIGEST);
}

// Five requests in one write: the start body is the 9 bytes ["a","b"], and stop's 5-byte body must
// be consumed by the server although stop never reads it, or the last GET would not parse.
TEST_F(ServerTest, PipelinedRequestsAreAnsweredInOrder) {
  auto socket = connect();
  asio::write(socket, asio::buffer(std::string_view(
                          "GET /ping HTTP/1.1\r\n\r\n"
                          "POST /start HTTP/1.1\r\nContent-Length: 9\r\n\r\n[\"a\",\"b\"]"
                          "GET /nowhere HTTP/1.1\r\n\r\n"
                          "POST /stop HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello"
                          "GET /ping/again HTTP/1.1\r\n\r\n")));
  std::string pending;
  EXPECT_EQ(read_response(socket, pending).body, DIGEST);
  EXPECT_EQ(read_response(socket, pending).status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(read_response(socket, pending).status_line, "HTTP/1.1 405 Method Not Allowed");
  EXPECT_EQ(read_response(socket, pending).body, "");
  EXPECT_EQ(read_response(socket, pending).body, DIGEST);
  // Only the one start reached the launcher, in the array form.
  EXPECT_EQ(starts(), (std::vector<std::pair<std::string, std::string>>{{"a", "b"}}));
}

TEST_F(ServerTest, ContinueIsSentOnlyWhenTheStartRouteReadsTheBody) {
  const std::string body = R"({"path":"p","arg":"a"})";
  {
    auto socket = connect();
    // The body is held back until the server sends its interim reply.
    asio::write(socket, asio::buffer("POST /start HTTP/1.1\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
                                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"));
    // "HTTP/1.1 100 Continue" plus two CRLF pairs is exactly 25 bytes.
    std::string interim(25, '\0');
    asio::read(socket, asio::buffer(interim));
    EXPECT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
    const auto response = round_trip(socket, body);
    EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(starts().size(), 1U);
  }
  // Refused before the body is wanted: the final reply comes at once, never a 100.
  for (std::string_view head : {"POST /start HTTP/1.1\r\nContent-Type: text/plain\r\n",
                                "GET /ping HTTP/1.1\r\n", "POST /ping HTTP/1.1\r\n"}) {
    auto socket = connect();
    std::string pending;
    asio::write(socket, asio::buffer(std::string(head) + "Expect: 100-continue\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n"));
    const auto response = read_response(socket, pending);
    EXPECT_NE(response.status_line, "HTTP/1.1 100 Continue") << head;
    EXPECT_EQ(pending, "") << head;
  }
  // None of the refused requests reached the launcher.
  EXPECT_EQ(starts().size(), 1U);
}

TEST_F(ServerTest, ChunkedMultiMegabyteBodyIsReadWhole) {
  // 6 << 20 is 6,291,456 bytes, sent in 50,000-byte chunks, each size written in hex (50000 is
  // c350).
  const std::string arg(6 << 20, 'x');
  const std::string body = R"({"arg":")" + arg + R"(","path":"big"})";
  std::string request = "POST /start HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (std::size_t offset = 0; offset < body.size(); offset += 50000) {
    const std::string piece = body.substr(offset, 50000);
    char size[16];
    std::snprintf(size, sizeof size, "%zx", piece.size());
    request.append(size).append("\r\n").append(piece).append("\r\n");
  }
  // The zero-size chunk ends the chunked body.
  request.append("0\r\n\r\n");
  auto socket = connect();
  EXPECT_EQ(round_trip(socket, request).status_line, "HTTP/1.1 200 OK");
  const auto calls = starts();
  ASSERT_EQ(calls.size(), 1U);
  EXPECT_EQ(calls[0].first, "big");
  EXPECT_EQ(calls[0].second, arg);
}

// The server must not reserve the 10^15 announced bytes; after the single "{" and the half-close
// it answers 400 with the read error and closes.
TEST_F(ServerTest, BodyThatNeverArrivesIsAReadError) {
  auto socket = connect();
  // A huge announced body that the client never sends: no memory is taken for it up front,
  // and the read ends in a 400 when the client gives up sending.
  asio::write(socket, asio::buffer(std::string_view("POST /start HTTP/1.1\r\nContent-Length: 1000000000000000\r\n\r\n{")));
  // Half-closing gives the server end of stream while the client can still read its reply.
  socket.shutdown(tcp::socket::shutdown_send);
  std::string pending;
  const auto response = read_response(socket, pending);
  EXPECT_EQ(response.status_line, "HTTP/1.1 400 Bad Request");
  EXPECT_EQ(response.body.rfind("Request body read error: ", 0), 0U) << response.body;
  EXPECT_TRUE(closed_by_server(socket));
}

TEST_F(ServerTest, RequestThatIsNotHttpGets400AndTheConnectionCloses) {
  // No version at all, a header line without a colon, and a version that does not parse.
  for (std::string_view garbage : {"GARBAGE\r\n\r\n", "GET /ping HTTP/1.1\r\nNo colon here\r\n\r\n",
                                   "GET /ping HTTP/9.9.9\r\n\r\n"}) {
    auto socket = connect();
    asio::write(socket, asio::buffer(garbage));
    std::string pending;
    EXPECT_EQ(read_response(socket, pending).status_line, "HTTP/1.1 400 Bad Request") << garbage;
    EXPECT_TRUE(closed_by_server(socket)) << garbage;
  }
}

// All four streams are in flight at once on one connection before any is awaited.
TEST_F(ServerTest, Http2RepliesCarryTheSameHeaders) {
  test_support::H2Client client(server_->port());
  const auto ping = client.submit("GET", "/ping");
  const auto refused = client.submit("HEAD", "/ping");
  const auto start = client.submit("POST", "/start", R"({"path":"h2","arg":"x y"})",
                                   {{"content-type", "application/json; charset=utf-8"}});
  // The body "{}" would fail to decode, but the content type is refused first.
  const auto unsupported = client.submit("POST", "/start", "{}", {{"content-type", "text/plain"}});
  for (auto id : {ping, refused, start, unsupported}) ASSERT_TRUE(client.wait_for(id));

  const auto& r = client.response(ping);
  std::vector<std::string> names;
  for (const auto& [n, v] : r.headers) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{":status", "content-type", "content-length", "date"}));
  EXPECT_EQ(r.header(":status"), "200");
  EXPECT_EQ(r.header("content-type"), "text/plain; charset=utf-8");
  EXPECT_EQ(r.header("content-length"), "64");
  EXPECT_TRUE(std::regex_match(r.header("date"), HTTP_DATE));
  EXPECT_EQ(r.body, DIGEST);

  EXPECT_EQ(client.response(refused).header(":status"), "405");
  // HEAD keeps the 405's content-length of 23 with an empty body, as on HTTP/1.1.
  EXPECT_EQ(client.response(refused).header("content-length"), "23");
  EXPECT_EQ(client.response(refused).body, "");
  EXPECT_EQ(client.response(start).header(":status"), "200");
  EXPECT_EQ(client.response(start).header("content-length"), "0");
  EXPECT_EQ(client.response(unsupported).header(":status"), "415");
  EXPECT_EQ(client.response(unsupported).body, "The request's content-type is not supported");
  EXPECT_EQ(starts(), (std::vector<std::pair<std::string, std::string>>{{"h2", "x y"}}));
}

TEST_F(ServerTest, Http2BodySpanningManyFramesAndWindows) {
  test_support::H2Client client(server_->port());
  // 3 << 20 is 3,145,728 bytes, far above HTTP/2's default initial window of 65,535 bytes, so the
  // body only gets through as the window updates read in pump_once arrive.
  const std::string arg(3 << 20, 'y');
  const auto id = client.submit("POST", "/start/extra", R"({"path":"p","arg":")" + arg + "\"}");
  ASSERT_TRUE(client.wait_for(id));
  EXPECT_EQ(client.response(id).header(":status"), "200");
  ASSERT_EQ(starts().size(), 1U);
  EXPECT_EQ(starts()[0].second.size(), arg.size());
}

TEST_F(ServerTest, OriginHeaderIsForbiddenOnBothProtocols) {
  auto socket = connect();
  const auto response = round_trip(socket, "POST /stop HTTP/1.1\r\nOrigin: http://example.com\r\n\r\n");
  EXPECT_EQ(response.status_line, "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(response.body, "Forbidden");

  test_support::H2Client client(server_->port());
  // The origin header's value does not matter: even "null" is refused with 403.
  const auto id = client.submit("POST", "/start", R"(["a","b"])", {{"origin", "null"}});
  ASSERT_TRUE(client.wait_for(id));
  EXPECT_EQ(client.response(id).header(":status"), "403");
  EXPECT_TRUE(starts().empty());
}

TEST_F(ServerTest, BlockedStartHoldsUpNoOtherConnectionOrStream) {
  // HTTP/1: the start blocks its worker; a ping on another connection is still answered.
  auto blocked = connect();
  // The body ["block","one"] is exactly 15 bytes and makes the start fake wait at the barrier.
  asio::write(blocked, asio::buffer(std::string_view("POST /start HTTP/1.1\r\nContent-Length: 15\r\n\r\n[\"block\",\"one\"]")));
  // Waiting here makes sure the start is held before the other connection sends its ping.
  barrier_.wait_arrived();
  auto other = connect();
  EXPECT_EQ(round_trip(other, "GET /ping HTTP/1.1\r\n\r\n").body, DIGEST);

  // HTTP/2: another stream of a connection whose first stream is blocked.
  test_support::H2Client client(server_->port());
  const auto ping_before = client.submit("GET", "/ping");
  ASSERT_TRUE(client.wait_for(ping_before));
  EXPECT_EQ(client.response(ping_before).body, DIGEST);
  // Held starts record only after release, so an empty list proves the first start is still
  // waiting.
  EXPECT_TRUE(starts().empty()) << "the start is still held";

  barrier_.release();
  std::string pending;
  // The held request's reply arrives on its own connection only after release.
  EXPECT_EQ(read_response(blocked, pending).status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(starts().size(), 1U);
}

TEST_F(ServerTest, BlockedStreamHoldsUpNoOtherStreamOfItsConnection) {
  test_support::H2Client client(server_->port());
  // The path "block" holds this stream in the fake until release.
  const auto start = client.submit("POST", "/start", R"(["block","two"])");
  barrier_.wait_arrived();
  const auto ping = client.submit("GET", "/ping");
  ASSERT_TRUE(client.wait_for(ping));
  EXPECT_EQ(client.response(ping).body, DIGEST);
  // The start stream is still open while the ping on the same connection has its reply.
  EXPECT_FALSE(client.response(start).complete);
  barrier_.release();
  ASSERT_TRUE(client.wait_for(start));
  EXPECT_EQ(client.response(start).header(":status"), "200");
}

}  // namespace
}  // namespace hub
