#include "corvane/platform/systembus/SleepWatch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/systembus/SystemBusConnection.hpp"

namespace corvane {
namespace {

const Logger& log() {
  static const Logger logger("quillot.corvane", "sleep");
  return logger;
}

int onPrepareForSleep(sd_bus_message* message, void* userdata, sd_bus_error*) {
  int sleeping = 0;
  if (sd_bus_message_read(message, "b", &sleeping) < 0) return 0;
  (*static_cast<std::function<void(bool)>*>(userdata))(sleeping != 0);
  return 0;
}

}  // namespace

SleepWatch::SleepWatch(std::function<void(bool sleeping)> changed, std::string address)
    : changed_(std::move(changed)), address_(std::move(address)) {
  stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stop_ < 0) {
    log().error(std::string("no watch on sleep and resume (") + std::strerror(errno) + ")");
    return;
  }
  thread_ = std::thread([this] { run(); });
}

SleepWatch::~SleepWatch() {
  if (stop_ < 0) return;
  const std::uint64_t one = 1;
  (void)::write(stop_, &one, sizeof one);
  thread_.join();
  ::close(stop_);
}

void SleepWatch::run() {
  SystemBusConnection connection({.address = address_});
  sd_bus_slot* match = nullptr;
  bool told = false;
  for (;;) {
    int timeout = -1;
    pollfd waiting[2] = {{stop_, POLLIN, 0}, {-1, 0, 0}};
    sd_bus* bus = connection.current();
    if (!bus || sd_bus_is_open(bus) <= 0) {
      match = sd_bus_slot_unref(match);
      auto opened = connection.bus();
      int r = opened ? 0 : opened.error();
      if (opened) {
        r = sd_bus_match_signal(*opened, &match, "org.freedesktop.login1", "/org/freedesktop/login1",
                                "org.freedesktop.login1.Manager", "PrepareForSleep", onPrepareForSleep, &changed_);
      }
      if (r < 0) {
        if (!told)
          log().info(std::string("no word of sleep and resume from the system bus (") + std::strerror(-r) + ")");
        told = true;
        match = sd_bus_slot_unref(match);
        connection.close();
        timeout = static_cast<int>(std::chrono::milliseconds(reconnectAfter).count());
      } else {
        told = false;
        bus = *opened;
      }
    }
    if (timeout < 0) {
      // Everything already read is handled before the next wait.
      int r = 0;
      while ((r = sd_bus_process(bus, nullptr)) > 0) {
      }
      if (r < 0) {
        connection.close();
        continue;
      }
      waiting[1].fd = sd_bus_get_fd(bus);
      waiting[1].events = static_cast<short>(sd_bus_get_events(bus));
      // A reply the bus waits for has a deadline of its own: looked at again within a second.
      std::uint64_t deadline = 0;
      if (sd_bus_get_timeout(bus, &deadline) >= 0 && deadline != UINT64_MAX) timeout = 1000;
    }
    // A negative descriptor (no bus) is skipped by poll.
    if (::poll(waiting, 2, timeout) < 0 && errno != EINTR) break;
    if (waiting[0].revents != 0) break;
  }
  sd_bus_slot_unref(match);
}

}  // namespace corvane
