#pragma once
// A filter for the update lock coordinator: connected or not, it keeps each request until the test
// answers it, so the order and count of requests can be checked.

#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "corvane/app/updates/UpdateLockFilter.hpp"

namespace corvane::testing {

class FakeUpdateLockFilter : public UpdateLockFilter {
 public:
  bool clientExists = true;
  bool connected = true;
  std::optional<UnitActivation> activationState;

  std::deque<std::function<void(std::optional<FilterSettings>)>> settingsRequests;
  std::deque<std::function<void(std::optional<std::string>)>> versionRequests;
  struct LockRequest {
    std::optional<Date> until;
    std::function<void(bool)> done;
  };
  std::deque<LockRequest> lockRequests;
  std::vector<std::optional<Date>> locksAsked;

  template <class Queue>
  static typename Queue::value_type take(Queue& queue) {
    if (queue.empty()) throw std::logic_error("no such request is waiting");
    auto front = std::move(queue.front());
    queue.pop_front();
    return front;
  }

  bool hasClient() const override { return clientExists; }
  bool isConnected() const override { return connected; }
  void fetchSettings(std::function<void(std::optional<FilterSettings>)> done) override {
    settingsRequests.push_back(std::move(done));
  }
  void fetchFilterVersion(std::function<void(std::optional<std::string>)> done) override {
    versionRequests.push_back(std::move(done));
  }
  void setUpdateLock(std::optional<Date> until, std::function<void(bool)> done) override {
    locksAsked.push_back(until);
    lockRequests.push_back({until, std::move(done)});
  }
  std::optional<UnitActivation> activation() const override { return activationState; }

  // Answers the oldest settings request with a lock date (none: no lock in the settings).
  void answerSettings(std::optional<Date> lock) {
    FilterSettings settings;
    settings.updateLockUntil = lock;
    take(settingsRequests)(settings);
  }
  void failSettings() { take(settingsRequests)(std::nullopt); }
  void answerVersion(std::optional<std::string> version) { take(versionRequests)(std::move(version)); }
  void answerLock(bool ok) {
    if (lockRequests.empty()) throw std::logic_error("no lock request is waiting");
    LockRequest request = std::move(lockRequests.front());
    lockRequests.pop_front();
    request.done(ok);
  }
};

}  // namespace corvane::testing
