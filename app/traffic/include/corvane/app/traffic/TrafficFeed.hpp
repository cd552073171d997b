#pragma once
// The application's feed of the filter's traffic snapshots: the latest one, observable, and the
// subscribers that are handed every snapshot published. Main thread only.
//
// With a widget link it also keeps the widget's snapshot file current while the widget is placed:
// it asks at most every 600 s whether it is (only while snapshots arrive), writes the file when
// the traffic phase (off, idle, flowing) changes or 60 s after the last write, and writes the
// empty snapshot when the application quits, so the widget shows that measurement stopped.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "corvane/platform/Clock.hpp"
#include "corvane/shared/traffic/TrafficSnapshot.hpp"

namespace corvane {

class TrafficFeed : public QObject {
  Q_OBJECT

 public:
  using Subscriber = std::function<void(const TrafficSnapshot&)>;
  using SubscriptionId = std::uint64_t;

  enum class Phase { off, idle, flowing };

  // How the feed reaches the widget. `probe` answers later, on the main thread, whether the
  // widget is placed; `writer` writes the file (and tells the widget to look, where it must be
  // told).
  struct WidgetLink {
    ClockPtr clock;
    std::function<void(const TrafficSnapshot&)> writer;
    std::function<void(std::function<void(bool placed)> answer)> probe;
  };

  static constexpr double probeInterval = 600;
  static constexpr double writeInterval = 60;

  // Starts with the empty snapshot as latest and no subscribers. The application model makes the
  // application's one feed; tests make their own.
  explicit TrafficFeed(QObject* parent = nullptr);

  const TrafficSnapshot& latest() const { return latest_; }

  // Stores the snapshot as latest (latestChanged only when it differs) and hands it to every
  // subscriber, equal or not, in the order they subscribed; then probes and writes the widget's
  // file when due.
  void publish(const TrafficSnapshot& snapshot);

  SubscriptionId subscribe(Subscriber subscriber);
  void unsubscribe(SubscriptionId id);

  // Without a link (tests, demo) no widget file is written.
  void setWidgetLink(WidgetLink link);
  // Writes the empty snapshot when the widget is placed and the last write was not already off.
  // Run when the application quits.
  void applicationWillTerminate();

  // off: the empty snapshot's date; idle: both rates exactly 0; flowing otherwise.
  static Phase phase(const TrafficSnapshot& snapshot);

  // The default link: traffic.json at widgetFileURL(); the widget counts as placed while its
  // single-instance lock (widgetLockFile()) is held. The widget watches the file
  // itself, so nothing needs telling.
  static WidgetLink defaultWidgetLink(ClockPtr clock);

 Q_SIGNALS:
  void latestChanged();

 private:
  void probeWidgetIfDue();
  void widgetProbeAnswered(bool placed);
  void writeWidgetIfDue(const TrafficSnapshot& snapshot);
  void writeWidget(const TrafficSnapshot& snapshot, Date now);

  TrafficSnapshot latest_;
  SubscriptionId nextId_ = 1;
  std::map<SubscriptionId, Subscriber> subscribers_;

  std::optional<WidgetLink> widget_;
  std::optional<bool> widgetInstalled_;
  std::optional<Date> lastProbe_;
  Date lastWrite_ = Date::distantPast();
  std::optional<Phase> writtenPhase_;
};

}  // namespace corvane
