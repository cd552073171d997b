#include "corvane/app/devices/DeviceCenter.hpp"

#include <algorithm>

#include "corvane/app/devices/ProcessLookup.hpp"

namespace corvane {

namespace {

std::size_t slot(CaptureDevice device) { return device == CaptureDevice::camera ? 0 : 1; }

}  // namespace

DeviceCenter::DeviceCenter(ClockPtr clock, bool simulated, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), simulated_(simulated) {}

void DeviceCenter::setSimulatedAttributionAvailable(bool value) {
  if (value == simulatedAttributionAvailable_) return;
  simulatedAttributionAvailable_ = value;
  Q_EMIT simulatedAttributionAvailableChanged();
}

void DeviceCenter::setMonitoringEnabled(bool value) {
  if (value == monitoringEnabled_) return;
  if (!value) {
    for (const CaptureDevice device : {CaptureDevice::camera, CaptureDevice::microphone}) {
      if (!usages(device).empty()) simulate({}, device, clock_->now());
    }
  }
  monitoringEnabled_ = value;
  Q_EMIT monitoringEnabledChanged();
}

bool DeviceCenter::notifiesStart(CaptureDevice device) const { return notifiesStart_[slot(device)]; }

void DeviceCenter::setNotifiesStart(CaptureDevice device, bool on) {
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

std::expected<void, TerminateError> DeviceCenter::terminate(const AttributedApp& app, bool force) {
  using Kind = TerminateError::Kind;
  if (!simulated_) {
    if (!terminator_) return std::unexpected(TerminateError{Kind::missingProcess});
    return terminator_(app, force);
  }
  if (!app.pid) return std::unexpected(TerminateError{Kind::missingProcess});
  if (app.path && !force && ProcessLookup::isSystemPath(*app.path)) {
    return std::unexpected(TerminateError{Kind::protectedProcess});
  }
  const Date now = clock_->now();
  for (const CaptureDevice device : {CaptureDevice::camera, CaptureDevice::microphone}) {
    std::vector<DeviceUsage> remaining = usages(device);
    std::erase_if(remaining, [&](const DeviceUsage& usage) { return usage.app && usage.app->pid == app.pid; });
    if (remaining.size() != usages(device).size()) simulate(remaining, device, now);
  }
  return {};
}

}  // namespace corvane
