#pragma once
// Hears logind say the machine goes to sleep or has woken (PrepareForSleep on the system bus, from
// the owner of org.freedesktop.login1 alone: the bus drops the same signal from anyone else). Only
// a hint for work that is due anyway: nothing should trust it for more than "look at the clocks
// again". Without a bus (a container, a test) it keeps trying to connect, quietly after the first
// log line.

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace corvane {

class SleepWatch {
 public:
  // `changed(true)` as the machine goes to sleep, `changed(false)` once it has woken; on the
  // watch's own thread. `address`: empty for the system bus.
  explicit SleepWatch(std::function<void(bool sleeping)> changed, std::string address = {});
  // Returns once the thread has ended; a callback under way finishes first.
  ~SleepWatch();
  SleepWatch(const SleepWatch&) = delete;
  SleepWatch& operator=(const SleepWatch&) = delete;

  // How long the watch waits before connecting again to a bus it lost or never had.
  static constexpr std::chrono::seconds reconnectAfter{30};

 private:
  void run();

  std::function<void(bool)> changed_;
  std::string address_;
  int stop_ = -1;
  std::thread thread_;
};

}  // namespace corvane
