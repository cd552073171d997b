#pragma once
// A thread of the test's own in a new network namespace with its loopback up, so the sockets and
// processes a test makes there meet nobody else's; and a loopback connection made there.

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <thread>

#include "corvane/platform/helpers/FileDescriptor.hpp"

namespace corvane::testing {

// Runs `work` on a thread of its own, in a new network namespace with its loopback up.
inline void inNetworkNamespaceOfItsOwn(const std::function<void()>& work) {
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) {
      ADD_FAILURE() << "no network namespace: " << std::strerror(errno);
      return;
    }
    const FileDescriptor control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (!control || ::ioctl(control.get(), SIOCGIFFLAGS, &request) != 0) {
      ADD_FAILURE() << "no loopback: " << std::strerror(errno);
      return;
    }
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(control.get(), SIOCSIFFLAGS, &request) != 0) {
      ADD_FAILURE() << "the loopback does not come up: " << std::strerror(errno);
      return;
    }
    work();
  }).join();
}

// A connection from 127.0.0.1 to `port`, and its local port; -1 when it could not be made.
inline int loopbackConnection(std::uint16_t port, std::uint16_t& localPort) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return -1;
  sockaddr_in local{};
  socklen_t length = sizeof local;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
  localPort = ntohs(local.sin_port);
  return fd;
}

}  // namespace corvane::testing
