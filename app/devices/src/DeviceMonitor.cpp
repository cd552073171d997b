#include "corvane/app/devices/DeviceMonitor.hpp"

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <set>

#include "corvane/app/devices/CameraMonitor.hpp"
#include "corvane/app/devices/MicrophoneMonitor.hpp"

namespace corvane {

namespace {

const std::vector<DeviceUsage> noUsages;
constexpr CaptureDevice devices[] = {CaptureDevice::camera, CaptureDevice::microphone};

}  // namespace

DeviceMonitor::DeviceMonitor(Parts parts, QObject* parent)
    : QObject(parent), parts_(std::move(parts)), ledger_(std::move(parts_.ledger)) {
  for (const CaptureDevice device : devices) {
    CaptureMonitor* monitor = device == CaptureDevice::camera ? parts_.camera.get() : parts_.microphone.get();
    if (!monitor) continue;
    connect(monitor, &CaptureMonitor::snapshot, this,
            [this, device](const std::vector<DeviceUsage>& usages) { receive(usages, device); });
  }
  if (parts_.camera) {
    connect(parts_.camera.get(), &CaptureMonitor::attributionChanged, this, [this](bool available) {
      if (running_) setCameraAttribution(available);
    });
  }
}

DeviceMonitor::~DeviceMonitor() { cancelGrace(); }

std::unique_ptr<DeviceMonitor> DeviceMonitor::live(ClockPtr clock, SchedulerPtr mainThread) {
  auto soundServer = std::make_shared<SensorLogStream>();
  auto camera = std::make_unique<CameraMonitor>(CameraMonitor::Settings{});
  camera->setSoundServer(soundServer);
  Parts parts;
  parts.camera = std::move(camera);
  parts.microphone = std::make_unique<MicrophoneMonitor>(std::move(soundServer));
  parts.clock = std::move(clock);
  parts.mainThread = std::move(mainThread);
  parts.lookup = std::make_shared<const ProcessLookup>(ProcessLookup::Settings{"/proc", nullptr});
  parts.ledger.historyCapacity = 200;
  parts.ledger.unattributedGrace = 1.5;
  return std::make_unique<DeviceMonitor>(std::move(parts));
}

void DeviceMonitor::start() {
  if (running_) return;
  running_ = true;
  Q_EMIT runningChanged();
  if (parts_.microphone) parts_.microphone->start();
  if (parts_.camera) parts_.camera->start();
  setCameraAttribution(parts_.camera && parts_.camera->attributionAvailable());
}

void DeviceMonitor::stop() {
  if (!running_) return;
  running_ = false;
  if (parts_.microphone) parts_.microphone->stop();
  if (parts_.camera) parts_.camera->stop();
  cancelGrace();
  lastSnapshots_.clear();
  ledger_.active.clear();
  ledger_.pending.clear();
  held_.clear();
  for (const CaptureDevice device : devices) {
    if (published_[device].empty()) continue;
    published_[device].clear();
    Q_EMIT usagesChanged(device);
  }
  setCameraAttribution(false);
  Q_EMIT runningChanged();
}

const std::vector<DeviceUsage>& DeviceMonitor::activeUsages(CaptureDevice device) const {
  const auto found = published_.find(device);
  return found == published_.end() ? noUsages : found->second;
}

void DeviceMonitor::clearHistory() {
  ledger_.history.clear();
  Q_EMIT historyChanged();
}

void DeviceMonitor::receive(const std::vector<DeviceUsage>& usages, CaptureDevice device) {
  if (!running_) return;
  lastSnapshots_[device] = usages;
  publish(ledger_.update(usages, device, parts_.clock->now()));
  scheduleGrace();
}

void DeviceMonitor::publish(const std::vector<DeviceUsageEvent>& events) {
  holdProcesses();
  for (const CaptureDevice device : devices) {
    const auto found = ledger_.active.find(device);
    const std::vector<DeviceUsage>& now = found == ledger_.active.end() ? noUsages : found->second;
    if (published_[device] == now) continue;
    published_[device] = now;
    Q_EMIT usagesChanged(device);
  }
  if (events.empty()) return;
  Q_EMIT historyChanged();
  for (const DeviceUsageEvent& each : events) Q_EMIT event(each);
}

// A pidfd of each program on a device, taken while it is seen there, kept while it stays.
void DeviceMonitor::holdProcesses() {
  std::set<std::int32_t> seen;
  for (const auto& [device, usages] : ledger_.active) {
    for (const DeviceUsage& usage : usages) {
      if (usage.app && usage.app->pid) seen.insert(*usage.app->pid);
    }
  }
  std::erase_if(held_, [&](const auto& entry) { return !seen.contains(entry.first); });
  for (const std::int32_t pid : seen) {
    if (!held_.contains(pid)) {
      if (auto process = HeldProcess::take(pid)) held_.emplace(pid, std::move(process));
    }
  }
}

void DeviceMonitor::cancelGrace() {
  if (grace_ && parts_.mainThread) parts_.mainThread->cancel(*grace_);
  grace_.reset();
}

// Only a later update releases a use waiting for its grace, and a quiet device sends none: this
// timer is that update.
void DeviceMonitor::scheduleGrace() {
  cancelGrace();
  const std::optional<Date> earliest = ledger_.earliestPending();
  if (!earliest || !parts_.mainThread) return;
  const double delay = std::max(0.0, *earliest + ledger_.unattributedGrace - parts_.clock->now()) + 0.05;
  const QPointer<DeviceMonitor> self(this);
  grace_ = parts_.mainThread->scheduleAfter(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(delay)), [self] {
        if (!self || !self->running_) return;
        self->grace_.reset();
        const Date now = self->parts_.clock->now();
        std::vector<DeviceUsageEvent> events;
        for (const auto& [device, usages] : self->lastSnapshots_) {
          for (DeviceUsageEvent& each : self->ledger_.update(usages, device, now)) events.push_back(std::move(each));
        }
        self->publish(events);
        self->scheduleGrace();
      });
}

void DeviceMonitor::setCameraAttribution(bool available) {
  if (available == cameraAttribution_) return;
  cameraAttribution_ = available;
  Q_EMIT attributionChanged();
}

std::expected<void, TerminateError> DeviceMonitor::terminate(const AttributedApp& app, bool force) {
  const HeldProcess* held = nullptr;
  if (app.pid) {
    if (const auto found = held_.find(*app.pid); found != held_.end()) held = found->second.get();
  }
  static const ProcessLookup standard({"/proc", nullptr});
  return forceQuit(app, held, force, parts_.lookup ? *parts_.lookup : standard);
}

}  // namespace corvane
