#include "corvane/app/traffic/TrafficFeed.hpp"

#include <vector>

namespace corvane {

TrafficFeed::TrafficFeed(QObject* parent) : QObject(parent), latest_(TrafficSnapshot::empty()) {}

void TrafficFeed::publish(const TrafficSnapshot& snapshot) {
  const bool changed = !(latest_ == snapshot);
  latest_ = snapshot;
  if (changed) Q_EMIT latestChanged();
  // A copy of the list: a subscriber may subscribe or unsubscribe while it is called.
  std::vector<Subscriber> subscribers;
  subscribers.reserve(subscribers_.size());
  for (const auto& [id, subscriber] : subscribers_) subscribers.push_back(subscriber);
  for (const auto& subscriber : subscribers) subscriber(latest_);
}

TrafficFeed::SubscriptionId TrafficFeed::subscribe(Subscriber subscriber) {
  const SubscriptionId id = nextId_++;
  subscribers_.emplace(id, std::move(subscriber));
  return id;
}

void TrafficFeed::unsubscribe(SubscriptionId id) { subscribers_.erase(id); }

}  // namespace corvane
