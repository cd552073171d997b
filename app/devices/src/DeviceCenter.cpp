#include "corvane/app/devices/DeviceCenter.hpp"

#include <algorithm>

#include "corvane/app/devices/ProcessLookup.hpp"

namespace corvane {

namespace {

std::size_t slot(CaptureDevice device) { return device == CaptureDevice::camera ? 0 : 1; }

}  // namespace

DeviceCenter::DeviceCenter(ClockPtr clock, bool simulated, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), simulated_(simulated) {}

DeviceCenter::DeviceCenter(ClockPtr clock, std::unique_ptr<DeviceMonitor> monitor, UserDefaultsPtr defaults,
                           QObject* parent)
    : QObject(parent),
      clock_(std::move(clock)),
      simulated_(false),
      defaults_(std::move(defaults)),
      monitor_(std::move(monitor)) {
  if (defaults_) monitoringEnabled_ = defaults_->boolValue(monitoringKey).value_or(true);
  if (!monitor_) return;
  connect(monitor_.get(), &DeviceMonitor::event, this, &DeviceCenter::record);
  connect(monitor_.get(), &DeviceMonitor::usagesChanged, this, &DeviceCenter::followMonitor);
  connect(monitor_.get(), &DeviceMonitor::runningChanged, this, &DeviceCenter::runningChanged);
  connect(monitor_.get(), &DeviceMonitor::attributionChanged, this, &DeviceCenter::cameraAttributionChanged);
}

DeviceCenter::~DeviceCenter() {
  // The monitor's last signals must find the centre whole.
  if (monitor_) monitor_->disconnect(this);
}

void DeviceCenter::setNotifier(std::unique_ptr<DeviceNotifier> notifier) {
  notifier_ = std::move(notifier);
  if (notifier_) {
    connect(notifier_.get(), &DeviceNotifier::enabledChanged, this, &DeviceCenter::notifySwitchesChanged);
    // Whether the desktop refuses the notices shows beside the switches.
    connect(notifier_.get(), &DeviceNotifier::authorizationChanged, this, &DeviceCenter::notifySwitchesChanged);
  }
  Q_EMIT notifySwitchesChanged();
}

void DeviceCenter::startMonitoring() {
  if (monitor_ && monitoringEnabled_) monitor_->start();
}

bool DeviceCenter::isRunning() const {
  if (monitor_) return monitor_->isRunning();
  return simulated_ && monitoringEnabled_;
}

bool DeviceCenter::isCameraAttributionAvailable() const {
  if (monitor_) return monitor_->isCameraAttributionAvailable();
  return simulated_ && simulatedAttributionAvailable_;
}

std::vector<DeviceUsageEvent> DeviceCenter::events() const {
  return monitor_ ? monitor_->history() : std::vector<DeviceUsageEvent>{};
}

std::expected<void, TerminateError> DeviceCenter::terminate(const AttributedApp& app, bool force) {
  if (monitor_) return monitor_->terminate(app, force);
  if (!simulated_) {
    if (!terminator_) return std::unexpected(TerminateError{TerminateError::Kind::missingProcess});
    return terminator_(app, force);
  }
  if (!app.pid) return std::unexpected(TerminateError{TerminateError::Kind::missingProcess});
  if (app.path && ProcessLookup::isSystemPath(*app.path) && !force) {
    return std::unexpected(TerminateError{TerminateError::Kind::protectedProcess});
  }
  for (const CaptureDevice device : {CaptureDevice::camera, CaptureDevice::microphone}) {
    std::vector<DeviceUsage> left = usages(device);
    std::erase_if(left, [&](const DeviceUsage& usage) { return usage.app && usage.app->pid == app.pid; });
    if (left.size() != usages(device).size()) simulate(left, device, clock_->now());
  }
  return {};
}

void DeviceCenter::followMonitor(CaptureDevice device) {
  std::vector<DeviceUsage> now = monitor_->activeUsages(device);
  if (now == current_[slot(device)]) return;
  current_[slot(device)] = std::move(now);
  Q_EMIT usagesChanged(device);
}

// A live event in the sessions the views read: a start opens one, a stop closes its key's.
void DeviceCenter::record(const DeviceUsageEvent& event) {
  const std::string key = usageKey(event.usage);
  if (event.transition == DeviceUsageTransition::started) {
    sessions_.push_back({event.usage, event.date, std::nullopt});
  } else {
    const auto open = std::ranges::find_if(
        sessions_, [&](const DeviceSession& session) { return !session.end && usageKey(session.usage) == key; });
    if (open != sessions_.end()) {
      open->end = std::max(event.date, open->start);
    } else {
      sessions_.push_back({event.usage, event.date, event.date});
    }
  }
  trimHistory();
  Q_EMIT sessionsChanged();
  if (event.transition != DeviceUsageTransition::started || clock_->now() - event.date >= announcementWindow) return;
  Q_EMIT usageStarted(event.usage);
  if (notifier_) notifier_->notify(event);
}

void DeviceCenter::setSimulatedAttributionAvailable(bool value) {
  if (value == simulatedAttributionAvailable_) return;
  simulatedAttributionAvailable_ = value;
  Q_EMIT simulatedAttributionAvailableChanged();
}

void DeviceCenter::setMonitoringEnabled(bool value) {
  if (defaults_) (void)defaults_->setBool(monitoringKey, value);
  if (monitor_) {
    if (value) {
      monitor_->start();
    } else {
      monitor_->stop();
      // Nothing watches the uses going on any more: they end now.
      const Date now = clock_->now();
      bool ended = false;
      for (DeviceSession& session : sessions_) {
        if (session.end) continue;
        session.end = std::max(now, session.start);
        ended = true;
      }
      if (ended) Q_EMIT sessionsChanged();
    }
  }
  if (value == monitoringEnabled_) return;
  if (!value) {
    for (const CaptureDevice device : {CaptureDevice::camera, CaptureDevice::microphone}) {
      if (!usages(device).empty()) simulate({}, device, clock_->now());
    }
  }
  monitoringEnabled_ = value;
  Q_EMIT monitoringEnabledChanged();
}

bool DeviceCenter::notifiesStart(CaptureDevice device) const {
  return notifier_ ? notifier_->isEnabled(device) : notifiesStart_[slot(device)];
}

void DeviceCenter::setNotifiesStart(CaptureDevice device, bool on) {
  if (notifier_) {
    notifier_->setEnabled(on, device);
    return;
  }
  if (notifiesStart_[slot(device)] == on) return;
  notifiesStart_[slot(device)] = on;
  Q_EMIT notifySwitchesChanged();
}

std::size_t DeviceCenter::historyEventCount() const {
  std::size_t events = 0;
  for (const DeviceSession& session : sessions_) events += session.end ? 2 : 1;
  return events;
}

void DeviceCenter::clearHistory() {
  if (monitor_) monitor_->clearHistory();
  std::erase_if(sessions_, [](const DeviceSession& s) { return s.end.has_value(); });
  Q_EMIT sessionsChanged();
}

void DeviceCenter::trimHistory() {
  std::size_t events = historyEventCount();
  // sessions_ is in the order the uses started: the first ended ones are the oldest.
  for (auto it = sessions_.begin(); events > historyCapacity && it != sessions_.end();) {
    if (it->end) {
      events -= 2;
      it = sessions_.erase(it);
    } else {
      ++it;
    }
  }
}

const std::vector<DeviceUsage>& DeviceCenter::usages(CaptureDevice device) const { return current_[slot(device)]; }

std::vector<DeviceSession> DeviceCenter::history() const {
  std::vector<DeviceSession> ended;
  std::ranges::copy_if(sessions_, std::back_inserter(ended), [](const DeviceSession& s) { return s.end.has_value(); });
  return ended;
}

void DeviceCenter::simulate(const std::vector<DeviceUsage>& usages, CaptureDevice device, Date moment) {
  if (!simulated_ || !monitoringEnabled_) return;
  std::vector<DeviceUsage> fed = usages;
  // A list fed for one device describes that device only, whatever its records say.
  for (DeviceUsage& usage : fed) usage.device = device;
  std::vector<DeviceUsage>& now = current_[slot(device)];
  if (fed == now) return;

  // Pair each running use with an equal one in the new list; the unpaired end, the rest start.
  std::vector<bool> carried(fed.size(), false);
  bool ledgerChanged = false;
  for (DeviceSession& session : sessions_) {
    if (session.end || session.usage.device != device) continue;
    bool kept = false;
    for (std::size_t i = 0; i < fed.size(); ++i) {
      if (!carried[i] && fed[i] == session.usage) {
        carried[i] = kept = true;
        break;
      }
    }
    if (!kept) {
      session.end = std::max(moment, session.start);
      ledgerChanged = true;
    }
  }
  std::vector<DeviceUsage> started;
  for (std::size_t i = 0; i < fed.size(); ++i) {
    if (carried[i]) continue;
    sessions_.push_back({fed[i], moment, std::nullopt});
    started.push_back(fed[i]);
    ledgerChanged = true;
  }
  now = std::move(fed);
  if (ledgerChanged) trimHistory();
  Q_EMIT usagesChanged(device);
  if (ledgerChanged) Q_EMIT sessionsChanged();
  const double age = clock_->now() - moment;
  if (age < announcementWindow) {
    for (const DeviceUsage& usage : started) Q_EMIT usageStarted(usage);
  }
}

}  // namespace corvane
