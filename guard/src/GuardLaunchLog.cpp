#include "corvane/guard/GuardLaunchLog.hpp"

#include <algorithm>

namespace corvane {

void GuardLaunchLog::launched(const GuardEvent& event) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    if (waiting_.size() >= waitingLimit) {
      ++dropped_;
      return;
    }
    first = waiting_.empty();
    waiting_.push_back(event);
  }
  if (first && firstWaiting_) firstWaiting_();
}

void GuardLaunchLog::refusedLater(const Uuid& id, GuardDecision::Reason reason) {
  std::lock_guard lock(mutex_);
  for (std::vector<GuardEvent>* list : {&waiting_, &recent_}) {
    const auto found = std::ranges::find(*list, id, &GuardEvent::id);
    if (found == list->end()) continue;
    found->allowed = false;
    found->reason = reason;
    return;
  }
}

std::vector<GuardEvent> GuardLaunchLog::takeBatch() {
  std::lock_guard lock(mutex_);
  std::vector<GuardEvent> batch;
  batch.swap(waiting_);
  recent_.insert(recent_.begin(), batch.rbegin(), batch.rend());
  if (recent_.size() > recentLimit) recent_.resize(recentLimit);
  return batch;
}

std::vector<GuardEvent> GuardLaunchLog::recent() const {
  std::lock_guard lock(mutex_);
  return recent_;
}

std::size_t GuardLaunchLog::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace corvane
