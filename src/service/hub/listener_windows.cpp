/*
 * Opens an IPv4 TCP listening socket on Windows and accepts connections from it, keeping every
 * socket it creates non-inheritable by child processes. Listener::open starts Winsock once,
 * creates the socket, binds, listens, makes it non-blocking and reads back the bound port.
 * wait_readable blocks until a connection is pending, accept takes it, and classify sorts an
 * accept error into retry, skip or pause. accept holds a shared lock on the inheritance gate from
 * the accept call until the new socket's inherit flag is cleared.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "service/hub/inheritance_gate.h"
#include "service/hub/listener.h"

namespace hub {
namespace {

constexpr int LISTEN_BACKLOG = 128;

// Reads the thread's Winsock error; callers read it before closesocket or any other socket call
// can replace it.
SocketError last_error() { return SocketError{static_cast<std::uint32_t>(WSAGetLastError())}; }

// WSAStartup 2.2, once per process, before the first socket call.
void ensure_winsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

// On failure returns INVALID_SOCKET with the Winsock error set. Only WSAEPROTOTYPE or WSAEINVAL
// from the first attempt lead to the fallback; any other error is returned at once.
SOCKET create_non_inheritable_socket() {
  SOCKET socket = WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket != INVALID_SOCKET) return socket;
  const int error = WSAGetLastError();
  if (error != WSAEPROTOTYPE && error != WSAEINVAL) return INVALID_SOCKET;
  // Systems that do not know WSA_FLAG_NO_HANDLE_INHERIT: clear the flag by hand.
  socket = WSASocketW(AF_INET, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_OVERLAPPED);
  if (socket == INVALID_SOCKET) return INVALID_SOCKET;
  if (!SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0)) {
    const DWORD set_error = GetLastError();
    closesocket(socket);
    // SetHandleInformation reports through GetLastError, so its code is stored as the Winsock
    // error after closesocket, and the caller's last_error sees this cause.
    WSASetLastError(static_cast<int>(set_error));
    return INVALID_SOCKET;
  }
  return socket;
}

// The first four bytes of endpoint.address are copied as they stand, so they must already be in
// network order (127, 0, 0, 1 for loopback); only the port is converted.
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
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

NativeSocket AcceptedSocket::release() {
  NativeSocket socket = socket_;
  socket_ = INVALID_SOCKET;
  return socket;
}

std::variant<Listener, SocketError> Listener::open(const ListenEndpoint& endpoint) {
  ensure_winsock();
  const SOCKET socket = create_non_inheritable_socket();
  if (socket == INVALID_SOCKET) return last_error();
  // Reads the error before closesocket can change it; every failure after creation goes through
  // here, so the socket is always closed.
  auto fail = [socket] {
    SocketError error = last_error();
    closesocket(socket);
    return error;
  };
  // No socket option before bind: neither SO_REUSEADDR (which would let another program
  // take the port over) nor SO_EXCLUSIVEADDRUSE.
  const sockaddr_in address = to_sockaddr(endpoint);
  if (bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return fail();
  if (listen(socket, LISTEN_BACKLOG) != 0) return fail();
  u_long non_blocking = 1;
  // An accept with nothing pending then returns WSAEWOULDBLOCK, which classify maps to WouldBlock,
  // instead of stalling the loop.
  if (ioctlsocket(socket, FIONBIO, &non_blocking) != 0) return fail();
  sockaddr_in bound{};
  int length = sizeof bound;
  // Reads back the port actually bound: an endpoint with port 0 yields the port the system picked.
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return fail();
  return Listener(socket, ntohs(bound.sin_port));
}

Listener::Listener(Listener&& other) noexcept : socket_(other.socket_), port_(other.port_) {
  other.socket_ = INVALID_SOCKET;
}

Listener::~Listener() {
  if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

void Listener::wait_readable() const {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(static_cast<SOCKET>(socket_), &readable);
  // Winsock ignores the first argument. With no timeout this waits until a connection is pending
  // or select fails; the result is not checked, so accept surfaces any problem.
  select(0, &readable, nullptr, nullptr, nullptr);
}

std::variant<AcceptedSocket, SocketError> Listener::accept() const {
  // An accepted socket may be born inheritable; it must not be handed to a child process
  // that is created at this very moment on a worker thread.
  std::shared_lock gate(inheritance_gate());
  const SOCKET socket = ::accept(socket_, nullptr, nullptr);
  if (socket == INVALID_SOCKET) return last_error();
  AcceptedSocket accepted(socket);
  // Cleared while the gate is still held. On failure the return destroys `accepted`, which closes
  // the socket, and the GetLastError code is reported.
  if (!SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0)) {
    return SocketError{static_cast<std::uint32_t>(GetLastError())};
  }
  return accepted;
}

// WouldBlock means try again, Skip covers failures of the one connection being accepted, and every
// other code, including SetHandleInformation's, maps to Pause.
AcceptErrorKind Listener::classify(SocketError error) {
  switch (error.code) {
    case WSAEWOULDBLOCK:
    case WSAEINTR:
      return AcceptErrorKind::WouldBlock;
    case WSAECONNREFUSED:
    case WSAECONNABORTED:
    case WSAECONNRESET:
      return AcceptErrorKind::Skip;
    default:
      return AcceptErrorKind::Pause;
  }
}

void disable_nagle(NativeSocket socket) {
  const BOOL on = TRUE;
  setsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

}  // namespace hub
