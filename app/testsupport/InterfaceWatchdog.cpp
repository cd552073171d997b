#include "InterfaceWatchdog.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace corvane::testing {

struct InterfaceWatchdog::Shared {
  std::mutex lock;
  std::condition_variable wake;
  bool stopping = false;
  // The pings the main thread answered, counted there.
  std::atomic<std::uint64_t> answered{0};
};

InterfaceWatchdog::InterfaceWatchdog(std::chrono::milliseconds bound, std::string what,
                                     std::chrono::milliseconds period)
    : bound_(bound), period_(period), what_(std::move(what)), shared_(std::make_shared<Shared>()) {
  if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    test_ = std::string(info->test_suite_name()) + "." + info->name();
  }
  thread_ = std::thread([this] { watch(); });
}

InterfaceWatchdog::~InterfaceWatchdog() {
  {
    std::lock_guard guard(shared_->lock);
    shared_->stopping = true;
  }
  shared_->wake.notify_all();
  thread_.join();
}

void InterfaceWatchdog::watch() {
  using Clock = std::chrono::steady_clock;
  QCoreApplication* application = QCoreApplication::instance();
  if (application == nullptr) return;
  std::uint64_t sent = 0;
  Clock::time_point oldestUnanswered = Clock::now();
  std::unique_lock guard(shared_->lock);
  while (!shared_->stopping) {
    const std::uint64_t answered = shared_->answered.load();
    if (answered == sent) oldestUnanswered = Clock::now();
    // The main thread answers in order; one ping in flight at a time is enough.
    if (answered == sent) {
      ++sent;
      // Held by the ping, which may run after the watchdog is gone.
      QMetaObject::invokeMethod(
          application, [shared = shared_] { shared->answered.fetch_add(1); }, Qt::QueuedConnection);
    }
    if (Clock::now() - oldestUnanswered > bound_) {
      std::fprintf(stderr,
                   "The interface thread handled no event for %lld ms while %s: it is stuck (a layout that never "
                   "settles spins inside one frame).\n[  FAILED  ] %s\n",
                   static_cast<long long>(bound_.count()), what_.c_str(), test_.c_str());
      std::fflush(nullptr);
      std::_Exit(EXIT_FAILURE);
    }
    shared_->wake.wait_for(guard, period_);
  }
}

}  // namespace corvane::testing
