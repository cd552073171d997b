#pragma once
// Watches the interface thread while a step of a view test runs. A thread of its own posts a ping
// to the main thread's event loop every `period`; when one goes unanswered for `bound`, the main
// thread is stuck (a layout that never settles spins inside one frame, and no event is handled
// again), so the watchdog reports the test failed, naming `what`, and ends the process: waiting
// would hang the test run for good. It times nothing else: a slow step that still answers passes.
//
//   {
//     testing::InterfaceWatchdog watch(std::chrono::seconds(5), "the panel filled after it was laid out");
//     log.append(flow);
//     view.settleFrame();
//   }

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace corvane::testing {

class InterfaceWatchdog {
 public:
  InterfaceWatchdog(std::chrono::milliseconds bound, std::string what,
                    std::chrono::milliseconds period = std::chrono::milliseconds(50));
  // Stops watching; the step is over.
  ~InterfaceWatchdog();
  InterfaceWatchdog(const InterfaceWatchdog&) = delete;
  InterfaceWatchdog& operator=(const InterfaceWatchdog&) = delete;

 private:
  struct Shared;
  void watch();

  std::chrono::milliseconds bound_;
  std::chrono::milliseconds period_;
  std::string what_;
  std::string test_;
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace corvane::testing
