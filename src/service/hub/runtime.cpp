/*
 * Sizes and runs a thread pool that drives one io_context. create installs a work guard before
 * starting threads, so run does not return while the context is idle. shutdown drops the guard,
 * stops the context and joins each worker; the destructor calls it.
 */
#include "service/hub/runtime.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace hub {

unsigned worker_thread_count() {
#ifdef _WIN32
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  const long processors = static_cast<long>(info.dwNumberOfProcessors);
#else
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
#endif
  // sysconf returns -1 on failure; zero or a negative count falls back to 1.
  return processors > 0 ? static_cast<unsigned>(processors) : 1U;
}

std::unique_ptr<Runtime> Runtime::create(unsigned workers) {
  std::unique_ptr<Runtime> runtime(new Runtime());
  runtime->work_ = std::make_unique<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>>(
      runtime->io_.get_executor());
  // std::thread reports a thread it cannot start with std::system_error; any other exception
  // propagates.
  try {
    // Zero workers is treated as one.
    for (unsigned i = 0; i < (workers == 0 ? 1U : workers); ++i) {
      runtime->workers_.emplace_back([io = &runtime->io_] { io->run(); });
    }
  } catch (const std::system_error&) {
    return nullptr;  // the destructor stops and joins what was started
  }
  return runtime;
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  // After stop, run returns in every worker even with handlers still queued; those handlers are
  // not run. workers_ is cleared, so a second call has nothing to join.
  work_.reset();
  io_.stop();
  for (auto& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  workers_.clear();
}

}  // namespace hub
