#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

namespace hub {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
#else
using NativeSocket = int;
#endif

// An IPv4 address and port to listen on.
struct ListenEndpoint {
  std::array<std::uint8_t, 4> address{127, 0, 0, 1};
  std::uint16_t port = 0;

  std::string to_string() const;  // "127.0.0.1:47890"
};

// A system error code: WSAGetLastError() on Windows, errno elsewhere.
struct SocketError {
  std::uint32_t code = 0;
};

// An accepted connection's socket, not inheritable by child processes. Closes the socket
// unless it was released to a new owner.
class AcceptedSocket {
 public:
  explicit AcceptedSocket(NativeSocket socket) : socket_(socket) {}
  AcceptedSocket(AcceptedSocket&& other) noexcept;
  AcceptedSocket& operator=(AcceptedSocket&&) = delete;
  ~AcceptedSocket();

  NativeSocket get() const { return socket_; }
  NativeSocket release();

 private:
  NativeSocket socket_;
};

// How the accept loop treats an accept error.
enum class AcceptErrorKind {
  WouldBlock,  // nothing pending: wait for readiness again
  Skip,        // connection refused, aborted or reset: accept again at once
  Pause,       // anything else: stop accepting for a while
};

// The listening socket of the control server: IPv4, stream, not inheritable, non-blocking.
class Listener {
 public:
  // Creates the socket, binds it (no socket option is set before), listens with a backlog
  // of 128, switches it to non-blocking mode and reads back the bound address.
  static std::variant<Listener, SocketError> open(const ListenEndpoint& endpoint);

  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&&) = delete;
  ~Listener();

  // The port the socket is bound to (the asked one, or the one the system chose for 0).
  std::uint16_t port() const { return port_; }

  // Blocks until a connection is pending (or the wait fails).
  void wait_readable() const;

  // Accepts one pending connection. The new socket is made non-inheritable before any
  // child process can be created.
  std::variant<AcceptedSocket, SocketError> accept() const;

  static AcceptErrorKind classify(SocketError error);

 private:
  Listener(NativeSocket socket, std::uint16_t port) : socket_(socket), port_(port) {}

  NativeSocket socket_;
  std::uint16_t port_;
};

// Sets TCP_NODELAY on a connected socket; failures are ignored.
void disable_nagle(NativeSocket socket);

}  // namespace hub
