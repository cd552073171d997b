#pragma once
// The launches the guard reports: new ones wait (at most 2,000; later ones only count) until the
// batch goes out, half a second after its first, to the front of the recent list (newest first,
// at most 500) and to the clients, oldest first. Safe from any thread.

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "corvane/guard/ExecGuard.hpp"

namespace corvane {

class GuardLaunchLog final : public LaunchSink {
 public:
  static constexpr std::size_t waitingLimit = 2000;
  static constexpr std::size_t recentLimit = 500;

  // `firstWaiting`: called (outside the lock) when a launch arrives to an empty batch, so the
  // owner sends the batch half a second later.
  explicit GuardLaunchLog(std::function<void()> firstWaiting) : firstWaiting_(std::move(firstWaiting)) {}

  void launched(const GuardEvent& event) override;
  void refusedLater(const Uuid& id, GuardDecision::Reason reason) override;

  // The waiting batch, oldest first, now at the front of the recent list; empty when none waits.
  std::vector<GuardEvent> takeBatch();
  // Newest first.
  std::vector<GuardEvent> recent() const;
  // Launches that found the batch full and were not kept.
  std::size_t dropped() const;

 private:
  std::function<void()> firstWaiting_;
  mutable std::mutex mutex_;
  std::vector<GuardEvent> waiting_;
  std::vector<GuardEvent> recent_;
  std::size_t dropped_ = 0;
};

}  // namespace corvane
