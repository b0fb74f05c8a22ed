#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "service/hub/listener.h"

namespace hub {
namespace {

constexpr int LISTEN_BACKLOG = 128;

SocketError last_error() { return SocketError{static_cast<std::uint32_t>(errno)}; }

sockaddr_in to_sockaddr(const ListenEndpoint& endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  std::memcpy(&address.sin_addr, endpoint.address.data(), 4);
  return address;
}

}  // namespace

AcceptedSocket::AcceptedSocket(AcceptedSocket&& other) noexcept : socket_(other.release()) {}

AcceptedSocket::~AcceptedSocket() {
  if (socket_ >= 0) ::close(socket_);
}

NativeSocket AcceptedSocket::release() {
  NativeSocket socket = socket_;
  socket_ = -1;
  return socket;
}

std::variant<Listener, SocketError> Listener::open(const ListenEndpoint& endpoint) {
  // Close-on-exec from birth: a child process never holds the control port.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return last_error();
  auto fail = [fd] {
    SocketError error = last_error();
    ::close(fd);
    return error;
  };
  // POSIX keeps a closed connection's port in TIME_WAIT and would refuse to bind it for a
  // minute after a restart; SO_REUSEADDR lifts only that (it does not allow a second
  // listener on the port, unlike the Windows option of the same name).
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);

  const sockaddr_in address = to_sockaddr(endpoint);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail();
  if (::listen(fd, LISTEN_BACKLOG) != 0) return fail();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return fail();
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return fail();
  return Listener(fd, ntohs(bound.sin_port));
}

Listener::Listener(Listener&& other) noexcept : socket_(other.socket_), port_(other.port_) { other.socket_ = -1; }

Listener::~Listener() {
  if (socket_ >= 0) ::close(socket_);
}

void Listener::wait_readable() const {
  pollfd entry{socket_, POLLIN, 0};
  while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

std::variant<AcceptedSocket, SocketError> Listener::accept() const {
  const int fd = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return last_error();
  return AcceptedSocket(fd);
}

AcceptErrorKind Listener::classify(SocketError error) {
  switch (error.code) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
      return AcceptErrorKind::WouldBlock;
    case ECONNREFUSED:
    case ECONNABORTED:
    case ECONNRESET:
      return AcceptErrorKind::Skip;
    default:
      return AcceptErrorKind::Pause;
  }
}

void disable_nagle(NativeSocket socket) {
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace hub
