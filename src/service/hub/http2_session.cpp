/*
 * Serves one cleartext HTTP/2 connection by driving an nghttp2 server session from Asio
 * coroutines. Http2Connection::run reads from the socket and feeds the bytes to the session;
 * nghttp2 then calls back into the connection on the same strand to build Stream records from
 * request headers and data. When a request head is complete, a handler coroutine runs the route on
 * the worker executor and waits, through a timer on the strand, for the body. The finished reply
 * is posted back to the strand, where the session, the stream map and the writer flags live. At
 * most one writer coroutine drains the session's output at a time. When reading ends, run waits
 * for that writer, flushes what is left and fails every body still being received.
 */
#include "service/hub/http2_session.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <nghttp2/nghttp2.h>

#include <array>
#include <cstring>
#include <map>
#include <new>
#include <optional>

#include "service/hub/http_date.h"

namespace hub {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Advertised as the initial stream window in SETTINGS and also applied to the connection window in
// open_session, so 1 MiB may arrive unacknowledged per stream and per connection.
constexpr std::uint32_t WINDOW_SIZE = 1U << 20;           // per connection and per stream
// 16384 is HTTP/2's initial and smallest allowed frame size.
constexpr std::uint32_t MAX_FRAME_SIZE = 16384;
// Advertised to the peer in SETTINGS as 16 MiB.
constexpr std::uint32_t MAX_HEADER_LIST_SIZE = 16U << 20;
// write_pending gathers session output until at least this much is pending, then writes it at
// once; one write can exceed it by the last chunk nghttp2 returned.
constexpr std::size_t WRITE_CHUNK = 64 * 1024;

// One request stream. Everything but the request head is touched only on the
// connection's strand; the head is complete before the stream's handler starts.
struct Stream {
  // The timer is bound to the strand, so waiting on it and cancelling it both happen where the
  // rest of the stream's state is touched.
  explicit Stream(std::int32_t stream_id, const asio::any_io_executor& strand)
      : id(stream_id), body_arrived(strand) {}

  std::int32_t id;
  std::string method;
  std::string path;
  std::optional<std::string> content_type;
  bool has_origin = false;

  enum class BodyState { Receiving, Complete, Failed };
  std::string body;
  BodyState body_state = BodyState::Receiving;
  std::string body_error;
  // Used only as a signal: it is set to expire at the largest time point and is woken only by
  // cancel().
  asio::steady_timer body_arrived;  // cancelled when body_state leaves Receiving

  std::string reply_body;
  // Offset into reply_body of the next byte read_reply_body hands to nghttp2.
  std::size_t reply_sent = 0;
  // Set by on_stream_close; submit_reply checks it so no response is submitted for a stream the
  // session has already closed.
  bool closed = false;
};

// Shared ownership keeps the connection alive while run, the writer coroutine or any stream
// handler still holds a shared_ptr to it.
class Http2Connection : public std::enable_shared_from_this<Http2Connection> {
 public:
  Http2Connection(tcp::socket socket, std::shared_ptr<const RouteTable> routes, asio::any_io_executor workers)
      : socket_(std::move(socket)),
        strand_(socket_.get_executor()),
        routes_(std::move(routes)),
        workers_(std::move(workers)),
        writer_idle_(strand_) {}

  // session_ is non-null only when nghttp2_session_server_new succeeded, because open_session
  // resets it on failure.
  ~Http2Connection() {
    if (session_ != nullptr) nghttp2_session_del(session_);
  }

  // `self` keeps the connection alive for the whole coroutine. The received bytes, which include
  // the preface, are fed to the session before the first socket read.
  asio::awaitable<void> run(std::string received) {
    auto self = shared_from_this();
    if (!open_session()) co_return;
    bool healthy = feed(received.data(), received.size());
    std::array<char, 16384> buffer;
    // Reading stops when the session wants neither to read nor to write, when nghttp2 reports a
    // fatal error, or when the socket read fails.
    while (healthy && (nghttp2_session_want_read(session_) != 0 || nghttp2_session_want_write(session_) != 0)) {
      // Started before each read so frames queued by the last feed (SETTINGS, replies,
      // WINDOW_UPDATE) go out while the next bytes are awaited.
      kick_writer();
      error_code ec;
      const std::size_t n =
          co_await socket_.async_read_some(asio::buffer(buffer), asio::redirect_error(asio::use_awaitable, ec));
      // A read error leaves the loop, and the shutdown path still runs.
      if (ec) break;
      healthy = feed(buffer.data(), n);
    }
    // Send what is still due (a GOAWAY after a protocol error, for one), then end.
    while (writing_) {
      // Waits for a writer started by kick_writer. write_loop cancels this timer once writing_ is
      // false, and run checks the flag again after each wake. Both run on the strand, so the
      // cancel cannot arrive between the check and the wait.
      writer_idle_.expires_at(asio::steady_timer::time_point::max());
      error_code ec;
      co_await writer_idle_.async_wait(asio::redirect_error(asio::use_awaitable, ec));
    }
    // Holding writing_ keeps kick_writer from starting a second writer during the final flush.
    writing_ = true;
    co_await write_pending();
    // From here on kick_writer and submit_reply do nothing, so replies that handlers finish later
    // are dropped.
    closed_ = true;
    // Wakes every handler still waiting in wait_for_body, which then gets BodyReadError
    // "connection closed".
    for (auto& [id, stream] : streams_) fail_body(*stream, "connection closed");
    error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }

 private:
  // The body of one stream, as its handler on a worker thread reads it.
  class BodyOfStream final : public BodyStream {
   public:
    // Holding both shared_ptrs keeps the connection and the Stream alive while the handler reads,
    // even after on_stream_close has erased the stream from streams_.
    BodyOfStream(std::shared_ptr<Http2Connection> connection, std::shared_ptr<Stream> stream)
        : connection_(std::move(connection)), stream_(std::move(stream)) {}

    asio::awaitable<std::variant<std::string, BodyReadError>> read_all() override {
      // wait_for_body is spawned on the strand because body_state, body and the timer are only
      // touched there; the handler suspends until that coroutine returns the body or the error.
      auto body = co_await asio::co_spawn(connection_->strand_, wait_for_body(stream_), asio::use_awaitable);
      // That completion may resume this handler inside the connection's strand. Leave it
      // before the route's blocking work runs, or every stream of the connection would
      // wait for that work.
      co_await asio::post(connection_->workers_, asio::use_awaitable);
      co_return body;
    }

   private:
    // Loops because a wake only means the state may have changed. The state leaves Receiving only
    // through complete_body or fail_body, and both cancel the timer.
    static asio::awaitable<std::variant<std::string, BodyReadError>> wait_for_body(std::shared_ptr<Stream> stream) {
      while (stream->body_state == Stream::BodyState::Receiving) {
        stream->body_arrived.expires_at(asio::steady_timer::time_point::max());
        error_code ec;
        co_await stream->body_arrived.async_wait(asio::redirect_error(asio::use_awaitable, ec));
      }
      if (stream->body_state == Stream::BodyState::Complete) co_return std::move(stream->body);
      co_return BodyReadError{stream->body_error};
    }

    std::shared_ptr<Http2Connection> connection_;
    std::shared_ptr<Stream> stream_;
  };

  // Registers the callbacks with `this` as user data, then queues the server SETTINGS and the
  // wider connection window. Nothing is sent until write_pending drains the session.
  bool open_session() {
    nghttp2_session_callbacks* callbacks = nullptr;
    if (nghttp2_session_callbacks_new(&callbacks) != 0) return false;
    nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, &on_begin_headers);
    nghttp2_session_callbacks_set_on_header_callback(callbacks, &on_header);
    nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, &on_frame_recv);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, &on_data_chunk_recv);
    nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, &on_stream_close);
    const int rv = nghttp2_session_server_new(&session_, callbacks, this);
    // The session keeps its own copy of the callbacks, so the set can be freed right after the
    // session is created.
    nghttp2_session_callbacks_del(callbacks);
    if (rv != 0) {
      session_ = nullptr;
      return false;
    }
    const nghttp2_settings_entry settings[] = {
        {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, WINDOW_SIZE},
        {NGHTTP2_SETTINGS_MAX_FRAME_SIZE, MAX_FRAME_SIZE},
        {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, MAX_HEADER_LIST_SIZE},
    };
    if (nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings)) != 0) return false;
    // The connection window starts at 64 KiB by protocol; widen it to match the streams.
    return nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, WINDOW_SIZE) == 0;
  }

  // nghttp2 invokes the on_* callbacks synchronously inside mem_recv, so they run on the strand. A
  // negative result is a fatal session error, and run stops reading but still flushes the GOAWAY.
  bool feed(const char* data, std::size_t size) {
    const auto consumed = nghttp2_session_mem_recv(session_, reinterpret_cast<const std::uint8_t*>(data), size);
    kick_writer();
    return consumed >= 0;
  }

  // writing_ guarantees at most one writer coroutine; closed_ stops any writer once the connection
  // is ending.
  void kick_writer() {
    if (writing_ || closed_) return;
    writing_ = true;
    asio::co_spawn(strand_, write_loop(shared_from_this()), asio::detached);
  }

  // Holds the connection through `self` while writing. The cancel wakes run if it is waiting to
  // flush the last frames.
  static asio::awaitable<void> write_loop(std::shared_ptr<Http2Connection> self) {
    co_await self->write_pending();
    self->writer_idle_.cancel();
  }

  // Writes everything the session has to send; clears writing_ when done.
  asio::awaitable<void> write_pending() {
    // Repeats until nghttp2 has nothing more to send, since reply bodies and control frames can
    // become due while a write is in flight. A write error marks the connection closed and closes
    // the socket, which makes run's pending read fail.
    for (;;) {
      std::string out;
      while (out.size() < WRITE_CHUNK) {
        const std::uint8_t* data = nullptr;
        const auto n = nghttp2_session_mem_send(session_, &data);
        if (n <= 0) break;
        out.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
      }
      if (out.empty()) break;
      error_code ec;
      co_await asio::async_write(socket_, asio::buffer(out), asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        closed_ = true;
        socket_.close(ec);
        break;
      }
    }
    // Cleared on every exit, on a write error too, so run's wait loop and kick_writer see the
    // writer as finished.
    writing_ = false;
  }

  // Handlers run on workers_, off the strand, so a route that blocks does not stall the session.
  void start_handler(std::shared_ptr<Stream> stream) {
    asio::co_spawn(workers_, handle_stream(shared_from_this(), std::move(stream)), asio::detached);
  }

  // The route runs on a worker. Its reply is posted to the strand because session_ and Stream's
  // reply fields may only be touched there.
  static asio::awaitable<void> handle_stream(std::shared_ptr<Http2Connection> self, std::shared_ptr<Stream> stream) {
    BodyOfStream body(self, stream);
    // A named request: GCC 12 destroys temporaries of a co_await expression twice.
    const RouteRequest request{.method = stream->method,
                               .target = stream->path,
                               .content_type = stream->content_type,
                               .has_origin = stream->has_origin,
                               .body = &body};
    TextReply reply = co_await self->routes_->route_request(request);
    // The lambda's copy of `stream` keeps the Stream alive until the reply is submitted, even if
    // the stream has closed in the meantime.
    asio::post(self->strand_, [self, stream, reply = std::move(reply)]() mutable {
      self->submit_reply(*stream, std::move(reply));
    });
  }

  // Drops the reply when the connection or the stream has closed. The header name/value pairs
  // point into the local strings; nghttp2_submit_response copies them, so they only have to live
  // for this call.
  void submit_reply(Stream& stream, TextReply reply) {
    if (closed_ || stream.closed) return;
    const std::string status = std::to_string(reply.status);
    const std::string length = std::to_string(reply.body.size());
    const std::string& date = current_http_date();
    // nghttp2_nv takes non-const pointers; the const_cast only satisfies the type, since the bytes
    // are only read.
    auto header = [](std::string_view name, std::string_view value) {
      return nghttp2_nv{reinterpret_cast<std::uint8_t*>(const_cast<char*>(name.data())),
                        reinterpret_cast<std::uint8_t*>(const_cast<char*>(value.data())), name.size(), value.size(),
                        NGHTTP2_NV_FLAG_NONE};
    };
    const nghttp2_nv headers[] = {header(":status", status), header("content-type", TEXT_PLAIN_UTF8),
                                  header("content-length", length), header("date", date)};
    // The body is moved into the Stream, because read_reply_body reads it later as DATA frames are
    // produced.
    stream.reply_body = std::move(reply.body);
    nghttp2_data_provider provider{};
    provider.source.ptr = &stream;
    provider.read_callback = &read_reply_body;
    // For an empty body or a HEAD request no data provider is passed, so the HEADERS frame ends
    // the stream. content-length still gives the full body size, which HEAD needs.
    const bool with_body = !stream.reply_body.empty() && stream.method != "HEAD";
    nghttp2_submit_response(session_, stream.id, headers, std::size(headers), with_body ? &provider : nullptr);
    kick_writer();
  }

  // Completes only a body still in Receiving, so a body already failed stays failed. The cancel
  // wakes wait_for_body.
  void complete_body(Stream& stream) {
    if (stream.body_state != Stream::BodyState::Receiving) return;
    stream.body_state = Stream::BodyState::Complete;
    stream.body_arrived.cancel();
  }

  // Only the first failure is kept. The swap releases the buffer's memory, which clear() alone
  // would keep.
  static void fail_body(Stream& stream, std::string why) {
    if (stream.body_state != Stream::BodyState::Receiving) return;
    stream.body_state = Stream::BodyState::Failed;
    stream.body_error = std::move(why);
    std::string().swap(stream.body);
    stream.body_arrived.cancel();
  }

  // Returns null for ids without a request record, such as streams already closed and erased.
  Stream* find_stream(std::int32_t id) {
    auto found = streams_.find(id);
    return found == streams_.end() ? nullptr : found->second.get();
  }

  // user_data is the Http2Connection pointer given to nghttp2_session_server_new in open_session.
  static Http2Connection& self(void* user_data) { return *static_cast<Http2Connection*>(user_data); }

  // A record is created only for request HEADERS, keyed by stream id. Trailer HEADERS on an
  // existing stream have a different category and leave the record alone.
  static int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
    if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_REQUEST) {
      auto& connection = self(user_data);
      connection.streams_[frame->hd.stream_id] = std::make_shared<Stream>(frame->hd.stream_id, connection.strand_);
    }
    return 0;
  }

  // Only request header blocks are read. A repeated :method or :path overwrites the earlier value,
  // and any origin field sets has_origin.
  static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name, std::size_t name_length,
                       const std::uint8_t* value, std::size_t value_length, std::uint8_t, void* user_data) {
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
    Stream* stream = self(user_data).find_stream(frame->hd.stream_id);
    if (stream == nullptr) return 0;
    const std::string_view field(reinterpret_cast<const char*>(name), name_length);
    const std::string_view text(reinterpret_cast<const char*>(value), value_length);
    if (field == ":method") {
      stream->method = text;
    } else if (field == ":path") {
      stream->path = text;
    } else if (field == "content-type") {
      if (!stream->content_type) stream->content_type.emplace(text);  // only the first one counts
    } else if (field == "origin") {
      stream->has_origin = true;
    }
    return 0;
  }

  // A request HEADERS frame starts the handler once the head is complete; if it also carries
  // END_STREAM the body is marked complete first, so a body-less request never waits. Trailer
  // HEADERS with END_STREAM only complete the body.
  static int on_frame_recv(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
    auto& connection = self(user_data);
    const bool end_stream = (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
    switch (frame->hd.type) {
      case NGHTTP2_HEADERS: {
        auto found = connection.streams_.find(frame->hd.stream_id);
        if (found == connection.streams_.end()) break;
        if (end_stream) connection.complete_body(*found->second);
        if (frame->headers.cat == NGHTTP2_HCAT_REQUEST) connection.start_handler(found->second);
        break;
      }
      case NGHTTP2_DATA:
        // A DATA frame with END_STREAM completes the body, after on_data_chunk_recv has appended
        // its bytes.
        if (Stream* stream = connection.find_stream(frame->hd.stream_id); stream != nullptr && end_stream) {
          connection.complete_body(*stream);
        }
        break;
      default:
        break;
    }
    return 0;
  }

  // Appends each DATA chunk to the body. After a failure, or once the body is complete, further
  // chunks are dropped. Returning 0 keeps the connection open when one stream's body cannot be
  // held in memory.
  static int on_data_chunk_recv(nghttp2_session*, std::uint8_t, std::int32_t stream_id, const std::uint8_t* data,
                                std::size_t length, void* user_data) {
    Stream* stream = self(user_data).find_stream(stream_id);
    if (stream == nullptr || stream->body_state != Stream::BodyState::Receiving) return 0;
    try {
      stream->body.append(reinterpret_cast<const char*>(data), length);
    } catch (const std::exception&) {
      fail_body(*stream, "the body does not fit in memory");
    }
    return 0;
  }

  // Marks the stream closed so submit_reply skips it and fails a body still being received. It
  // then erases the map entry; a running handler still holds the Stream through its shared_ptr.
  static int on_stream_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t error_code, void* user_data) {
    auto& connection = self(user_data);
    auto found = connection.streams_.find(stream_id);
    if (found == connection.streams_.end()) return 0;
    Stream& stream = *found->second;
    stream.closed = true;
    fail_body(stream, std::string("stream closed: ") + nghttp2_http2_strerror(error_code));
    connection.streams_.erase(found);
    return 0;
  }

  // Copies at most `length` bytes from reply_sent onward and sets EOF once the whole body has been
  // handed over. For example, a 10-byte body with length 16384 gives n = 10 and EOF in one call.
  static ssize_t read_reply_body(nghttp2_session*, std::int32_t, std::uint8_t* buffer, std::size_t length,
                                 std::uint32_t* data_flags, nghttp2_data_source* source, void*) {
    auto& stream = *static_cast<Stream*>(source->ptr);
    // reply_sent never passes reply_body.size(), so this difference cannot wrap.
    const std::size_t n = std::min(length, stream.reply_body.size() - stream.reply_sent);
    std::memcpy(buffer, stream.reply_body.data() + stream.reply_sent, n);
    stream.reply_sent += n;
    if (stream.reply_sent == stream.reply_body.size()) *data_flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  tcp::socket socket_;
  // The socket's own executor, which the caller must make a strand, so all connection state is
  // serialized on it.
  asio::any_io_executor strand_;
  std::shared_ptr<const RouteTable> routes_;
  asio::any_io_executor workers_;
  nghttp2_session* session_ = nullptr;
  // Request streams by id, from their first HEADERS until on_stream_close.
  std::map<std::int32_t, std::shared_ptr<Stream>> streams_;
  // True while a writer coroutine owns the socket's send side.
  bool writing_ = false;
  // Set once the connection is ending or a write failed; it stops new writers and new replies.
  bool closed_ = false;
  // Signals that a writer has finished, woken by cancel() in write_loop.
  asio::steady_timer writer_idle_;
};

}  // namespace

asio::awaitable<void> serve_http2(tcp::socket socket, std::string received, std::shared_ptr<const RouteTable> routes,
                                  asio::any_io_executor workers) {
  // A shared_ptr is required because run and every handler call shared_from_this().
  auto connection = std::make_shared<Http2Connection>(std::move(socket), std::move(routes), std::move(workers));
  co_await connection->run(std::move(received));
}

}  // namespace hub
