#pragma once

#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange unincluded
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>
#include <boost/system/error_code.hpp>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

namespace hub {

// Error of a request body that cannot be held in memory.
const boost::system::error_category& body_memory_category();
inline boost::system::error_code body_too_large_for_memory() { return {1, body_memory_category()}; }

// A request body collected into one string. A declared length reserves at most a modest
// amount up front, so a forged huge Content-Length cannot make the server ask for the
// memory before a single byte arrived; running out of memory is a read error, not a crash.
struct BufferedBody {
  using value_type = std::string;

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, boost::system::error_code& ec) {
      constexpr std::uint64_t MAX_UP_FRONT = 16U << 20;
      ec = {};
      if (!length) return;
      try {
        body_.reserve(static_cast<std::size_t>(std::min(*length, MAX_UP_FRONT)));
      } catch (const std::bad_alloc&) {
        ec = body_too_large_for_memory();
      }
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
      ec = {};
      try {
        for (auto buffer : boost::beast::buffers_range_ref(buffers)) {
          body_.append(static_cast<const char*>(buffer.data()), buffer.size());
        }
      } catch (const std::bad_alloc&) {
        ec = body_too_large_for_memory();
        return 0;
      } catch (const std::length_error&) {
        ec = body_too_large_for_memory();
        return 0;
      }
      return boost::beast::buffer_bytes(buffers);
    }

    void finish(boost::system::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

// A request body that nobody wants: read off the connection and dropped.
struct DiscardedBody {
  struct value_type {};

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(boost::beast::http::header<isRequest, Fields>&, value_type&) {}
    void init(const boost::optional<std::uint64_t>&, boost::system::error_code& ec) { ec = {}; }
    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, boost::system::error_code& ec) {
      ec = {};
      return boost::beast::buffer_bytes(buffers);
    }
    void finish(boost::system::error_code& ec) { ec = {}; }
  };
};

}  // namespace hub
