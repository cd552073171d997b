#pragma once
// Changes of links, addresses and routes as rtnetlink announces them (the link, IPv4 and IPv6
// address and route groups of the creating thread's network namespace), watched on a thread of
// their own and coalesced: `changed` runs once `coalescing` has passed since the first change of a
// burst, so a VPN coming up (a link, its addresses, its routes) is one call. What changed is not
// said: the caller reads again.

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace corvane {

class InterfaceEvents {
 public:
  static constexpr std::chrono::milliseconds defaultCoalescing{200};

  // `changed` runs on the watcher's thread. Without a netlink socket nothing is ever called
  // (watching()).
  explicit InterfaceEvents(std::function<void()> changed, std::chrono::milliseconds coalescing = defaultCoalescing);
  // Stops the thread; no call starts afterwards.
  ~InterfaceEvents();
  InterfaceEvents(const InterfaceEvents&) = delete;
  InterfaceEvents& operator=(const InterfaceEvents&) = delete;

  bool watching() const { return thread_.joinable(); }

 private:
  void run();

  std::function<void()> changed_;
  std::chrono::milliseconds coalescing_;
  int socket_ = -1;
  int stop_ = -1;
  std::thread thread_;
};

}  // namespace corvane
