#pragma once

#include <utility>  // before Asio: Boost 1.74's awaitable.hpp uses std::exchange unincluded
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <memory>
#include <thread>
#include <vector>

namespace hub {

// One worker per logical processor, as the system reports it; at least 1.
unsigned worker_thread_count();

// The asynchronous runtime: an I/O and timer driver run by a pool of worker threads.
// Connections and HTTP/2 streams are tasks on it. The thread that owns it does not run
// it: that thread runs the accept loop.
class Runtime {
 public:
  // Starts `workers` threads; nullptr when a thread cannot be started.
  static std::unique_ptr<Runtime> create(unsigned workers = worker_thread_count());

  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::io_context& io() { return io_; }

  // Cancels every remaining task and joins the workers. Idempotent.
  void shutdown();

 private:
  Runtime() = default;

  boost::asio::io_context io_;
  std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> workers_;
};

}  // namespace hub
