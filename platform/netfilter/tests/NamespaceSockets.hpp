#pragma once
// Plain blocking IPv4 sockets for the programs and servers that namespace tests run in their
// children: a listener on a port, a connection with a time-out, and reading a peer to its end.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>
#include <string>

#include "corvane/platform/FileDescriptor.hpp"

namespace corvane::testing {

// Listening on every address of the namespace at `port`; invalid when it cannot.
inline FileDescriptor listenOnPort(std::uint16_t port) {
  FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd.get(), 4) != 0) {
    return FileDescriptor();
  }
  return fd;
}

// Connected to `address`:`port`, reads and writes giving up after `seconds`; invalid when the
// connection fails.
inline FileDescriptor connectTo(const char* address, std::uint16_t port, int seconds = 5) {
  FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  timeval limit{seconds, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  ::inet_pton(AF_INET, address, &target.sin_addr);
  target.sin_port = htons(port);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) return FileDescriptor();
  return fd;
}

// Everything the peer sends until it ends its side (or the read times out).
inline std::string receiveAll(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const auto n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace corvane::testing
