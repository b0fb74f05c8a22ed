#pragma once

#include <unistd.h>

#include <utility>

namespace hub {

// Sole owner of a POSIX file descriptor; closes it when discarded.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Moves a close-on-exec descriptor above 0, 1 and 2 if it landed there (the
// service's own standard descriptors were closed), so that setting up a child's
// standard descriptors can never overwrite it. Invalid on failure, errno set.
UniqueFd above_standard_fds(UniqueFd fd);

}  // namespace hub
