#pragma once
// A thread of the test's own in a new network namespace with its loopback up, so the sockets and
// processes a test makes there meet nobody else's.

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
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

}  // namespace corvane::testing
