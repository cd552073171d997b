#pragma once
// The Inspector window's view of the filter's breakpoint state: the held requests and responses
// still to be answered, the hit count of every Inspector rule, and whether the filter answered the
// latest poll. While at least one viewer is registered it polls the filter once, waits 0.5 s
// after the reply, and polls again; polls never overlap. Answers go through it: the answered item
// is hidden at once, before the filter confirms.
//
// An answer the filter never got (not connected, no reply in time) brings the item back at once
// when the latest poll still listed it, so the user can answer it again; a refused one (the filter
// no longer holds the item) stays hidden. Main thread only.

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "corvane/app/filtercontrol/InspectorRuleStateLink.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/InspectorPausedItem.hpp"

namespace corvane {

class InspectorRulesStore final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int pausedCount READ pausedCount NOTIFY pausedChanged)
  Q_PROPERTY(bool reachable READ isReachable NOTIFY reachableChanged)

 public:
  using Completion = std::function<void(InspectorPauseOutcome)>;

  static constexpr std::chrono::milliseconds pollInterval{500};

  // `mainThread` times the pause between polls; without it the store polls only once per start.
  explicit InspectorRulesStore(SchedulerPtr mainThread, QObject* parent = nullptr);
  ~InspectorRulesStore() override;

  // One viewer more; the link replaces any earlier one (the next poll uses it). The first viewer
  // starts the poll loop.
  void start(InspectorRuleStateLinkPtr link);
  // One viewer fewer (never below none); the last one ends the loop. A poll waiting for its reply
  // still publishes it.
  void stop();
  // Hides the item and sends the decision; `completion` runs once on the main thread, at once
  // without a link.
  void resolve(const Uuid& id, const InspectorPauseDecision& decision, Completion completion);

  const std::vector<InspectorPausedItem>& paused() const { return paused_; }
  const std::map<Uuid, std::int64_t>& hits() const { return hits_; }
  bool isReachable() const { return reachable_; }
  int pausedCount() const { return static_cast<int>(paused_.size()); }
  // Count of a rule, 0 when the filter has none for it.
  std::int64_t hitsFor(const Uuid& rule) const;
  // The held item of this id among the published ones.
  std::optional<InspectorPausedItem> pausedItem(const Uuid& id) const;

  int viewers() const { return viewers_; }
  bool isPolling() const { return polling_; }
  const std::set<Uuid>& answered() const { return answered_; }

 Q_SIGNALS:
  void pausedChanged();
  void hitsChanged();
  void reachableChanged();

 private:
  void poll(std::uint64_t generation);
  void pullOnce(std::function<void()> finished);
  void apply(const InspectorRuleState& state);
  void republish();
  void setPaused(std::vector<InspectorPausedItem> paused);
  void setReachable(bool reachable);

  SchedulerPtr mainThread_;
  std::vector<InspectorPausedItem> paused_;
  std::map<Uuid, std::int64_t> hits_;
  bool reachable_ = true;
  std::set<Uuid> answered_;
  // What the latest successful poll listed, so an undelivered answer can bring its item back.
  std::vector<InspectorPausedItem> listed_;
  InspectorRuleStateLinkPtr link_;
  int viewers_ = 0;
  bool polling_ = false;
  // Bumped when the loop ends, so a loop of an earlier viewing stops at its next turn.
  std::uint64_t generation_ = 0;
  std::optional<Scheduler::TimerId> timer_;
};

}  // namespace corvane
