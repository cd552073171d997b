#pragma once
// A root model link for tests: its values are fields the test sets, and every call is recorded.

#include <functional>
#include <optional>
#include <vector>

#include "corvane/app/kit/RootModelLink.hpp"

namespace corvane::testing {

class FakeModelLink : public RootModelLink {
 public:
  NetworkRestrictions values;
  Date clock{1000};
  std::optional<UpdateLockState> record;
  bool client = true;
  std::optional<Verdict> verdict;

  // What was called.
  std::vector<std::pair<bool, bool>> restrictionsSet;
  std::vector<bool> installingSet;
  std::vector<bool> unlocks;
  int restarts = 0;
  std::vector<std::chrono::milliseconds> lifts;
  std::function<void(bool)> pendingLift;
  std::vector<std::pair<std::optional<Verdict>, AppIdentity>> verdictsSet;
  std::vector<AppIdentity> verdictsAsked;

  void set(NetworkRestrictions restrictions) {
    values = restrictions;
    Q_EMIT changed();
  }

  NetworkRestrictions restrictions() const override { return values; }
  Date now() const override { return clock; }
  void setRestrictions(bool networkLock, bool travelMode) override {
    restrictionsSet.emplace_back(networkLock, travelMode);
    values.networkLock = networkLock;
    values.travelMode = travelMode;
    Q_EMIT changed();
  }
  std::optional<UpdateLockState> updateLock() const override { return record; }
  void setUpdateInstalling(bool installing) override { installingSet.push_back(installing); }
  bool hasFilterClient() const override { return client; }
  void liftUpdateLock(std::chrono::milliseconds timeout, std::function<void(bool)> done) override {
    lifts.push_back(timeout);
    pendingLift = std::move(done);
  }
  void unlockUpdate(bool success) override { unlocks.push_back(success); }
  void restartMachine() override { ++restarts; }
  std::optional<Verdict> appVerdict(const AppIdentity& app) const override {
    const_cast<FakeModelLink*>(this)->verdictsAsked.push_back(app);
    return verdict;
  }
  void setAppVerdict(std::optional<Verdict> chosen, const AppIdentity& app) override {
    verdictsSet.emplace_back(chosen, app);
    verdict = chosen;
    Q_EMIT changed();
  }
};

}  // namespace corvane::testing
