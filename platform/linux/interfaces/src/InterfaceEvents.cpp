#include "corvane/platform/interfaces/InterfaceEvents.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "corvane/platform/linux/Threads.hpp"

namespace corvane {
namespace {

constexpr const char* threadLabel = "quillot.corvane.interfaces";

// Reads every announcement waiting on the socket; whether any came.
bool drain(int socket) {
  bool any = false;
  char buffer[16384];
  while (::recv(socket, buffer, sizeof buffer, MSG_DONTWAIT) > 0) any = true;
  return any;
}

}  // namespace

InterfaceEvents::InterfaceEvents(std::function<void()> changed, std::chrono::milliseconds coalescing)
    : changed_(std::move(changed)), coalescing_(coalescing) {
  socket_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (socket_ < 0 || stop_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
  thread_ = std::thread([this] { run(); });
  nameThread(thread_, threadLabel);
}

InterfaceEvents::~InterfaceEvents() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    (void)::write(stop_, &one, sizeof one);
    thread_.join();
  }
  if (socket_ >= 0) ::close(socket_);
  if (stop_ >= 0) ::close(stop_);
}

void InterfaceEvents::run() {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> due;
  for (;;) {
    int wait = -1;
    if (due) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now());
      wait = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    pollfd watched[2] = {{socket_, POLLIN, 0}, {stop_, POLLIN, 0}};
    const int ready = ::poll(watched, 2, wait);
    if (ready < 0 && errno != EINTR) return;
    if (watched[1].revents != 0) return;
    // An overflowing socket (ENOBUFS) lost announcements: that too is a change to read again.
    if (watched[0].revents != 0 && (drain(socket_) || (watched[0].revents & POLLERR) != 0) && !due) {
      due = Clock::now() + coalescing_;
    }
    if (due && Clock::now() >= *due) {
      due.reset();
      (void)runTask(threadLabel, changed_);
    }
  }
}

}  // namespace corvane
