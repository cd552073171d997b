#pragma once
// The terminal monitor's model of what the filter reports since the monitor started: the latest
// flows, the pending prompts, per-program and per-destination counts, totals, traffic reports
// and the answers given here. The filter link writes into it from its connection thread; the
// main loop copies a MonitorSnapshot out of it for every frame. Nothing is kept on disk.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "corvane/cli/MonitorRecords.hpp"
#include "corvane/cli/MonitorSnapshot.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/PromptRecords.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

class MonitorStore {
 public:
  static constexpr std::size_t eventLimit = 3000;
  static constexpr std::size_t sampleLimit = 600;
  static constexpr std::size_t decisionLimit = 200;
  // Per-program rates come from a traffic report at most this many seconds old.
  static constexpr double trafficFreshSeconds = 12;
  // A prompt stays pending this long past its deadline, so it never vanishes early.
  static constexpr double promptGraceSeconds = 1;

  // `viewer`: the user corvanectl runs as, whose programs' prompts come first.
  explicit MonitorStore(Date startedAt, std::uint32_t viewer = static_cast<std::uint32_t>(::getuid()));
  MonitorStore(const MonitorStore&) = delete;
  MonitorStore& operator=(const MonitorStore&) = delete;

  // Fixed for the run; readable without the lock.
  Date startedAt() const { return startedAt_; }

  // The operations that need the store locked: reachable only inside withLock.
  class Locked {
   public:
    // True while the filter has accepted the link's current registration.
    bool connected() const;
    void setConnected(bool connected);
    // Adds a pending prompt unless one with the same id is pending: after the prompts of users that
    // come before its own (promptInsertionIndex), never before the first.
    void addPrompt(const PromptRequest& prompt);
    // Keeps an answer newest first, at most decisionLimit of them.
    void recordDecision(const DecisionRecord& record);
    // A copy of everything; `now` decides whether the traffic report is fresh enough to give
    // the programs their rates.
    MonitorSnapshot snapshot(Date now) const;

   private:
    friend class MonitorStore;
    explicit Locked(MonitorStore& store) : store_(store) {}
    MonitorStore& store_;
  };

  // Runs `body(Locked&)` with the store locked and returns its result. The lock is not
  // re-entrant: `body` must not call the operations below.
  template <class Body>
  decltype(auto) withLock(Body&& body) {
    std::lock_guard guard(mutex_);
    Locked locked(*this);
    return std::forward<Body>(body)(locked);
  }

  // These take the lock themselves.
  // Records one flow: keeps it among the newest events, counts it, and drops the pending
  // prompts that an allow or deny of the same program and endpoint settles.
  void ingest(const FlowEvent& event);
  // Keeps the report as the latest and its machine rates as a sample.
  void ingest(TrafficSnapshot traffic);
  void removePrompt(const Uuid& id);
  // Drops the prompts whose deadline plus the grace second lies before `now`.
  void expirePrompts(Date now);

 private:
  void tally(const FlowEvent& event);
  void dropSettledPrompts(const FlowEvent& event);

  std::mutex mutex_;
  const Date startedAt_;
  bool connected_ = false;
  // A ring of the newest events, overwritten in place once full so steady ingest reuses the
  // slots' storage; newest_ is the slot of the latest event.
  std::vector<FlowEvent> events_;
  std::size_t newest_ = 0;
  std::vector<PromptRequest> prompts_;
  std::uint32_t viewer_;
  std::unordered_map<std::string, MonitorProcessStat> processes_;  // by app path
  std::unordered_map<std::string, DestinationStat> destinations_;  // by host name, else address
  Totals totals_;
  std::optional<TrafficSnapshot> traffic_;
  std::deque<RateSample> samples_;        // oldest first
  std::deque<DecisionRecord> decisions_;  // newest first
};

}  // namespace corvane
