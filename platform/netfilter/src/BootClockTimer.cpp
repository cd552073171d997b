#include "corvane/platform/netfilter/BootClockTimer.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "corvane/platform/Log.hpp"

namespace corvane {
namespace {

const Logger& log() {
  static const Logger logger("quillot.corvane.filter", "inbound");
  return logger;
}

}  // namespace

BootClockTimer::BootClockTimer(std::function<void()> fire) : fire_(std::move(fire)) {
  timer_ = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (timer_ < 0 || stop_ < 0) {
    log().error(std::string("no boot-clock timer (") + std::strerror(errno) +
                "); timed port blocks end only with the next change of the blocks");
    if (timer_ >= 0) ::close(timer_);
    if (stop_ >= 0) ::close(stop_);
    timer_ = stop_ = -1;
    return;
  }
  thread_ = std::thread([this] { run(); });
}

BootClockTimer::~BootClockTimer() {
  if (!valid()) return;
  const std::uint64_t one = 1;
  (void)::write(stop_, &one, sizeof one);
  thread_.join();
  ::close(timer_);
  ::close(stop_);
}

void BootClockTimer::wakeAt(std::optional<std::chrono::nanoseconds> at) {
  if (!valid()) return;
  itimerspec when{};
  if (at) {
    // A zero value would disarm the timer: the earliest moment it can be is one nanosecond.
    const std::chrono::nanoseconds moment = std::max(*at, std::chrono::nanoseconds(1));
    when.it_value.tv_sec = static_cast<time_t>(moment.count() / 1'000'000'000);
    when.it_value.tv_nsec = static_cast<long>(moment.count() % 1'000'000'000);
  }
  if (::timerfd_settime(timer_, TFD_TIMER_ABSTIME, &when, nullptr) != 0) {
    log().error(std::string("the boot-clock timer could not be set (") + std::strerror(errno) + ")");
  }
}

void BootClockTimer::run() {
  for (;;) {
    pollfd waiting[2] = {{timer_, POLLIN, 0}, {stop_, POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0) {
      if (errno == EINTR) continue;
      log().error(std::string("the boot-clock timer stopped (") + std::strerror(errno) + ")");
      return;
    }
    if (waiting[1].revents != 0) return;
    std::uint64_t expirations = 0;
    // Nothing to read: the timer was set anew between the wake-up and the read.
    if (::read(timer_, &expirations, sizeof expirations) != sizeof expirations) continue;
    fire_();
  }
}

}  // namespace corvane
