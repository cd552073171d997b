#include "corvane/app/inspector/rules/InspectorRulesStore.hpp"

#include <QPointer>
#include <algorithm>
#include <utility>

namespace corvane {

InspectorRulesStore::InspectorRulesStore(SchedulerPtr mainThread, QObject* parent)
    : QObject(parent), mainThread_(std::move(mainThread)) {}

InspectorRulesStore::~InspectorRulesStore() {
  if (timer_ && mainThread_) mainThread_->cancel(*timer_);
}

std::int64_t InspectorRulesStore::hitsFor(const Uuid& rule) const {
  const auto found = hits_.find(rule);
  return found == hits_.end() ? 0 : found->second;
}

std::optional<InspectorPausedItem> InspectorRulesStore::pausedItem(const Uuid& id) const {
  const auto found = std::ranges::find(paused_, id, &InspectorPausedItem::id);
  if (found == paused_.end()) return std::nullopt;
  return *found;
}

void InspectorRulesStore::start(InspectorRuleStateLinkPtr link) {
  link_ = std::move(link);
  if (viewers_++ > 0) return;
  polling_ = true;
  poll(generation_);
}

void InspectorRulesStore::stop() {
  if (viewers_ == 0) return;
  if (--viewers_ > 0) return;
  polling_ = false;
  ++generation_;
  if (timer_ && mainThread_) mainThread_->cancel(*timer_);
  timer_.reset();
}

void InspectorRulesStore::poll(std::uint64_t generation) {
  if (generation != generation_ || !polling_) return;
  QPointer<InspectorRulesStore> self(this);
  pullOnce([self, generation] {
    if (!self || generation != self->generation_ || !self->polling_ || !self->mainThread_) return;
    self->timer_ = self->mainThread_->scheduleAfter(pollInterval, [self, generation] {
      if (!self) return;
      self->timer_.reset();
      self->poll(generation);
    });
  });
}

void InspectorRulesStore::pullOnce(std::function<void()> finished) {
  if (!link_) {
    setReachable(false);
    finished();
    return;
  }
  QPointer<InspectorRulesStore> self(this);
  link_->fetchRuleState([self, finished = std::move(finished)](std::optional<InspectorRuleState> state) {
    if (!self) return;
    if (state) {
      self->apply(*state);
    } else {
      self->setReachable(false);
    }
    finished();
  });
}

void InspectorRulesStore::apply(const InspectorRuleState& state) {
  setReachable(true);
  std::set<Uuid> listedIds;
  for (const InspectorPausedItem& item : state.paused) listedIds.insert(item.id);
  std::erase_if(answered_, [&](const Uuid& id) { return !listedIds.contains(id); });
  listed_ = state.paused;
  republish();

  std::map<Uuid, std::int64_t> hits;
  for (const auto& [key, count] : state.hits) {
    if (const std::optional<Uuid> id = Uuid::parse(key)) hits[*id] = count;
  }
  if (hits != hits_) {
    hits_ = std::move(hits);
    Q_EMIT hitsChanged();
  }
}

void InspectorRulesStore::republish() {
  std::vector<InspectorPausedItem> shown;
  shown.reserve(listed_.size());
  for (const InspectorPausedItem& item : listed_) {
    if (!answered_.contains(item.id)) shown.push_back(item);
  }
  setPaused(std::move(shown));
}

void InspectorRulesStore::resolve(const Uuid& id, const InspectorPauseDecision& decision, Completion completion) {
  answered_.insert(id);
  std::vector<InspectorPausedItem> kept = paused_;
  std::erase_if(kept, [&](const InspectorPausedItem& item) { return item.id == id; });
  setPaused(std::move(kept));
  if (!link_) {
    // Nothing left: the item stays as the latest poll showed it, hidden no longer.
    answered_.erase(id);
    republish();
    if (completion) completion(InspectorPauseOutcome::notDelivered);
    return;
  }
  QPointer<InspectorRulesStore> self(this);
  link_->resolvePause(id, decision, [self, id, completion = std::move(completion)](InspectorPauseOutcome outcome) {
    if (self && outcome == InspectorPauseOutcome::notDelivered) {
      // The filter still holds what it never heard about: back in the queue while it is listed.
      self->answered_.erase(id);
      self->republish();
    }
    if (completion) completion(outcome);
  });
}

void InspectorRulesStore::setPaused(std::vector<InspectorPausedItem> paused) {
  if (paused == paused_) return;
  paused_ = std::move(paused);
  Q_EMIT pausedChanged();
}

void InspectorRulesStore::setReachable(bool reachable) {
  if (reachable == reachable_) return;
  reachable_ = reachable;
  Q_EMIT reachableChanged();
}

}  // namespace corvane
