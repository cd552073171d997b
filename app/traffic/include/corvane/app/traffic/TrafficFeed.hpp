#pragma once
// The application's feed of the filter's traffic snapshots: the latest one, observable, and the
// subscribers that are handed every snapshot published. Main thread only.
//
// The widget's snapshot file is not written here yet: it belongs with the widget, which does not
// exist on this platform; it will subscribe to the feed.

#include <QObject>
#include <cstdint>
#include <functional>
#include <map>

#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

class TrafficFeed : public QObject {
  Q_OBJECT

 public:
  using Subscriber = std::function<void(const TrafficSnapshot&)>;
  using SubscriptionId = std::uint64_t;

  // Starts with the empty snapshot as latest and no subscribers. The application model makes the
  // application's one feed; tests make their own.
  explicit TrafficFeed(QObject* parent = nullptr);

  const TrafficSnapshot& latest() const { return latest_; }

  // Stores the snapshot as latest (latestChanged only when it differs) and hands it to every
  // subscriber, equal or not, in the order they subscribed.
  void publish(const TrafficSnapshot& snapshot);

  SubscriptionId subscribe(Subscriber subscriber);
  void unsubscribe(SubscriptionId id);

 Q_SIGNALS:
  void latestChanged();

 private:
  TrafficSnapshot latest_;
  SubscriptionId nextId_ = 1;
  std::map<SubscriptionId, Subscriber> subscribers_;
};

}  // namespace corvane
