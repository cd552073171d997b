#include "corvane/filter/inspector/rules/InspectorRuleCenter.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

InspectorRuleCenter::InspectorRuleCenter() : log_("quillot.corvane.filter", "inspector") {}

bool InspectorRuleCenter::pause(InspectorPausedItem item, SchedulerPtr queue, Resume resume) {
  const std::string title = item.ruleTitle;
  const InspectorPausedItem::Phase phase = item.phase;
  const std::string program = item.app.signingIdentifier.value_or(item.app.path);
  std::optional<Waiting> replaced;
  {
    std::lock_guard guard(lock_);
    if (waiting_.size() >= capacity) return false;
    const Uuid id = item.id;
    Waiting entry{std::move(item), std::move(queue), std::move(resume)};
    if (const auto found = waiting_.find(id); found != waiting_.end()) {
      replaced = std::exchange(found->second, std::move(entry));
    } else {
      waiting_.emplace(id, std::move(entry));
    }
  }
  log_.info("breakpoint " + escapedForLog(title) + " paused a " + std::string(text(phase)) + " for " +
            escapedForLog(program));
  return true;
}

bool InspectorRuleCenter::complete(const Uuid& id, InspectorPauseDecision decision) {
  std::optional<Waiting> entry;
  {
    std::lock_guard guard(lock_);
    const auto found = waiting_.find(id);
    if (found == waiting_.end()) return false;
    entry = std::move(found->second);
    waiting_.erase(found);
  }
  entry->queue->post(
      [resume = std::move(entry->resume), decision = std::move(decision)]() mutable { resume(std::move(decision)); });
  return true;
}

InspectorRuleState InspectorRuleCenter::ruleState() const {
  InspectorRuleState state;
  {
    std::lock_guard guard(lock_);
    state.paused.reserve(waiting_.size());
    for (const auto& [id, entry] : waiting_) state.paused.push_back(entry.item);
    for (const auto& [rule, count] : hits_) state.hits[rule.text()] = count;
  }
  std::sort(state.paused.begin(), state.paused.end(),
            [](const InspectorPausedItem& a, const InspectorPausedItem& b) { return a.pausedAt < b.pausedAt; });
  return state;
}

void InspectorRuleCenter::recordHits(std::span<const Uuid> ruleIDs) {
  std::lock_guard guard(lock_);
  for (const Uuid& rule : ruleIDs) ++hits_[rule];
}

bool InspectorRuleCenter::withdraw(const Uuid& id) {
  std::optional<Waiting> entry;
  {
    std::lock_guard guard(lock_);
    const auto found = waiting_.find(id);
    if (found == waiting_.end()) return false;
    // Destroyed after the lock is let go: the relay's callback may hold what outlives it.
    entry = std::move(found->second);
    waiting_.erase(found);
  }
  return true;
}

}  // namespace corvane
