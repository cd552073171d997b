#pragma once
// The filter's one owner of what every Inspector connection shares: the requests and responses
// held at breakpoints until the user decides, and how many exchanges each rule has matched.
//
// Each held item leaves the table exactly once, by whichever comes first of the user's decision
// (complete), its relay's time-out or the end of its connection (withdraw). Only a
// decision resumes the relay, always as a task on the relay's own queue. The lock guards the two
// tables and nothing else: no callback or log line runs under it.
//
// The filter's main builds one and hands it to the relays and to the Inspector service, which
// serves the application's rule-state and resolve requests from it, decoded at its edge.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/InspectorPausedItem.hpp"

namespace corvane {

class InspectorRuleCenter {
 public:
  // Most items held at once; a relay whose item is refused goes on unchanged.
  static constexpr std::size_t capacity = 32;

  using Resume = std::function<void(InspectorPauseDecision)>;

  // One held item while it waits.
  struct Waiting {
    InspectorPausedItem item;
    // Where the decision is delivered: the relay's own serial queue.
    SchedulerPtr queue;
    Resume resume;
  };

  InspectorRuleCenter();
  InspectorRuleCenter(const InspectorRuleCenter&) = delete;
  InspectorRuleCenter& operator=(const InspectorRuleCenter&) = delete;

  // Holds `item` under its id until a decision or a withdrawal; false, storing nothing, when the
  // table is full.
  bool pause(InspectorPausedItem item, SchedulerPtr queue, Resume resume);
  // Takes the item out and posts `resume` with the decision to its queue, never running it on the
  // caller's thread; false when no such item waits.
  bool complete(const Uuid& id, InspectorPauseDecision decision);
  // The InspectorRuleState at one instant, held items earliest first.
  InspectorRuleState ruleState() const;
  // One more match for each id of one planned exchange, in order; an id given twice counts twice.
  void recordHits(std::span<const Uuid> ruleIDs);
  // Takes the item out without resuming it (time-out, connection end); false when none waits.
  bool withdraw(const Uuid& id);

 private:
  Logger log_;
  mutable std::mutex lock_;
  std::unordered_map<Uuid, std::int64_t> hits_;
  std::unordered_map<Uuid, Waiting> waiting_;
};

using InspectorRuleCenterPtr = std::shared_ptr<InspectorRuleCenter>;

}  // namespace corvane
