#pragma once
// Plain blocking sockets for the programs and servers that namespace tests run in their children:
// a listener on a port, connections with a time-out, and reading a peer to its end.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cstdint>
#include <string>

#include "corvane/platform/helpers/FileDescriptor.hpp"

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

// A blocking connection of either family to `address`:`port`, from `sourcePort` when given;
// reads give up after five seconds. Invalid when the connection fails, with the error in `failure`
// when given.
inline FileDescriptor connectAny(const std::string& address, std::uint16_t port, std::uint16_t sourcePort = 0,
                                 int* failure = nullptr) {
  sockaddr_storage target{};
  socklen_t length = 0;
  const bool v6 = address.find(':') != std::string::npos;
  if (v6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&target);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(port);
    ::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
    length = sizeof *in6;
  } else {
    auto* in = reinterpret_cast<sockaddr_in*>(&target);
    in->sin_family = AF_INET;
    in->sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &in->sin_addr);
    length = sizeof *in;
  }
  FileDescriptor fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  timeval limit{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (sourcePort != 0) {
    const int yes = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_storage source{};
    source.ss_family = v6 ? AF_INET6 : AF_INET;
    if (v6) {
      reinterpret_cast<sockaddr_in6*>(&source)->sin6_port = htons(sourcePort);
    } else {
      reinterpret_cast<sockaddr_in*>(&source)->sin_port = htons(sourcePort);
    }
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&source), length) != 0) {
      if (failure != nullptr) *failure = errno;
      return FileDescriptor();
    }
  }
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&target), length) != 0) {
    if (failure != nullptr) *failure = errno;
    return FileDescriptor();
  }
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
