/*
 * Checks that Asio coroutines, Beast and nghttp2 build and link together.
 */
#include <utility>
#include <boost/asio.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/beast/http.hpp>
#include <nghttp2/nghttp2.h>
#include <gtest/gtest.h>
namespace asio = boost::asio;
asio::awaitable<int> f() { co_return 42; }
TEST(Smoke, Coro) {
  asio::io_context io; int v = 0;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { v = co_await f(); }, asio::detached);
  // run returns once the detached coroutine ends, so v is set before the check.
  io.run();
  EXPECT_EQ(v, 42);
  EXPECT_NE(nghttp2_version(0), nullptr);
}
