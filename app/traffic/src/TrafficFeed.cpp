#include "corvane/app/traffic/TrafficFeed.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <vector>

#include "corvane/app/traffic/TrafficFiles.hpp"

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
  if (!widget_) return;
  probeWidgetIfDue();
  // The probe answers later: this publish goes by the previous answer.
  if (widgetInstalled_ == true) writeWidgetIfDue(latest_);
}

TrafficFeed::SubscriptionId TrafficFeed::subscribe(Subscriber subscriber) {
  const SubscriptionId id = nextId_++;
  subscribers_.emplace(id, std::move(subscriber));
  return id;
}

void TrafficFeed::unsubscribe(SubscriptionId id) { subscribers_.erase(id); }

void TrafficFeed::setWidgetLink(WidgetLink link) {
  const bool first = !widget_;
  widget_ = std::move(link);
  if (first) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
      connect(application, &QCoreApplication::aboutToQuit, this, &TrafficFeed::applicationWillTerminate);
    }
  }
}

TrafficFeed::Phase TrafficFeed::phase(const TrafficSnapshot& snapshot) {
  if (snapshot.generatedAt == Date::distantPast()) return Phase::off;
  // -0.0 == 0 holds and a NaN compares unequal, as the phases want.
  if (snapshot.upBytesPerSecond == 0 && snapshot.downBytesPerSecond == 0) return Phase::idle;
  return Phase::flowing;
}

void TrafficFeed::probeWidgetIfDue() {
  const Date now = widget_->clock->now();
  if (lastProbe_ && now - *lastProbe_ < probeInterval) return;
  lastProbe_ = now;
  QPointer<TrafficFeed> self(this);
  widget_->probe([self](bool placed) {
    if (self) self->widgetProbeAnswered(placed);
  });
}

void TrafficFeed::widgetProbeAnswered(bool placed) {
  if (!widget_) return;
  const std::optional<bool> previous = widgetInstalled_;
  widgetInstalled_ = placed;
  if (!placed || previous == true) return;
  writeWidget(latest_, widget_->clock->now());
}

void TrafficFeed::writeWidgetIfDue(const TrafficSnapshot& snapshot) {
  const Date now = widget_->clock->now();
  const Phase current = phase(snapshot);
  if (writtenPhase_ && *writtenPhase_ == current && now - lastWrite_ < writeInterval) return;
  writeWidget(snapshot, now);
}

void TrafficFeed::writeWidget(const TrafficSnapshot& snapshot, Date now) {
  widget_->writer(snapshot);
  // A failed write counts as one too: the next waits for a phase change or the interval.
  lastWrite_ = now;
  writtenPhase_ = phase(snapshot);
}

void TrafficFeed::applicationWillTerminate() {
  if (!widget_ || widgetInstalled_ != true || writtenPhase_ == Phase::off) return;
  writeWidget(TrafficSnapshot::empty(), widget_->clock->now());
}

namespace {

// Whether another process holds the widget's lock: a lock we can take ourselves is not held.
bool widgetLockHeld() {
  const auto lock = widgetLockFile();
  if (!lock) return false;
  const int file = ::open(lock->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (file < 0) return false;
  const bool held = ::flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(file);
  return held;
}

}  // namespace

TrafficFeed::WidgetLink TrafficFeed::defaultWidgetLink(ClockPtr clock) {
  WidgetLink link;
  link.clock = std::move(clock);
  link.writer = [](const TrafficSnapshot& snapshot) {
    if (const auto file = widgetFileURL()) writeWidgetSnapshot(*file, snapshot);
  };
  link.probe = [](std::function<void(bool)> answer) {
    const bool placed = widgetLockHeld();
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    // Answered from the event loop, as a probe that had to wait would be.
    QMetaObject::invokeMethod(
        application, [answer = std::move(answer), placed] { answer(placed); }, Qt::QueuedConnection);
  };
  return link;
}

}  // namespace corvane
