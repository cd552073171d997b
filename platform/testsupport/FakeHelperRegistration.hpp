#pragma once
// A helper daemon's registration that a test sets, counting the changes asked of it; and one whose
// reading hangs until the test lets it answer.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "corvane/platform/linux/HelperRegistration.hpp"

namespace corvane::testing {

struct FakeRegistration final : HelperRegistration {
  explicit FakeRegistration(Status status) : current(status) {}
  Status status() override { return current; }
  std::expected<void, std::string> enable() override {
    ++enables;
    current = Status::enabled;
    return {};
  }
  std::expected<void, std::string> disable() override {
    ++disables;
    current = Status::disabled;
    return {};
  }

  Status current;
  int enables = 0;
  int disables = 0;
};

// A unit whose `systemctl show` hangs until the test lets it answer (at most a few seconds, so a
// read on the calling thread fails the test rather than hanging it), noting the thread it ran on.
struct HangingRegistration final : HelperRegistration {
  Status status() override {
    std::unique_lock lock(mutex);
    thread = std::this_thread::get_id();
    ++reads;
    entered.notify_all();
    answered.wait_for(lock, std::chrono::seconds(3), [&] { return released; });
    return Status::enabled;
  }
  std::expected<void, std::string> enable() override { return {}; }
  std::expected<void, std::string> disable() override { return {}; }
  void release() {
    const std::lock_guard lock(mutex);
    released = true;
    answered.notify_all();
  }
  int readsSoFar() {
    const std::lock_guard lock(mutex);
    return reads;
  }

  std::mutex mutex;
  std::condition_variable entered;
  std::condition_variable answered;
  std::thread::id thread;
  int reads = 0;
  bool released = false;
};

}  // namespace corvane::testing
