#include "corvane/app/lan/LANMonitor.hpp"

#include <QPointer>
#include <algorithm>
#include <utility>

#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

LANMonitor::LANMonitor(bool isDemo, QObject* parent) : LANMonitor(isDemo, Settings{}, parent) {}

LANMonitor::LANMonitor(bool isDemo, Settings settings, QObject* parent)
    : QObject(parent), isDemo_(isDemo), settings_(std::move(settings)) {
  timer_.setInterval(scanPeriodSeconds * 1000);
  connect(&timer_, &QTimer::timeout, this, &LANMonitor::scanNow);
  if (isDemo_) {
    if (!settings_.reader) settings_.reader = demoLANReader();
    hasBaseline_ = true;
    seedDemoDevices();
    return;
  }
  if (settings_.defaults != nullptr) hasBaseline_ = settings_.defaults->boolValue(baselineKey).value_or(false);
  if (settings_.probing) probing_ = settings_.probing();
  if (settings_.store.load) {
    // Of several stored devices with one address, the first stands.
    for (LANDevice& device : settings_.store.load()) known_.try_emplace(device.mac, std::move(device));
  }
}

LANMonitor::~LANMonitor() {
  if (settings_.timers) {
    if (pendingScan_) settings_.timers->cancel(*pendingScan_);
    if (followUps_) settings_.timers->cancel(*followUps_);
  }
}

const std::vector<LANScanResult>& demoLANResults() {
  static const std::vector<LANScanResult> results = [] {
    auto device = [](std::string mac, std::string ip, std::optional<std::string> hostname,
                     std::vector<std::string> services, bool isGateway) {
      std::ranges::sort(services);
      return LANScanResult{std::move(mac), std::move(ip),       "eth0",   std::move(hostname),
                           std::nullopt,   std::move(services), isGateway};
    };
    return std::vector<LANScanResult>{
        device("a4:83:e7:1c:22:0a", "192.168.1.1", "router.lan", {"_http._tcp."}, true),
        device("f0:18:98:3a:5b:71", "192.168.1.24", "Studio-MacBook.local", {"_smb._tcp.", "_ssh._tcp."}, false),
        device("8e:12:ab:cd:34:56", "192.168.1.31", "iPhone.local", {"_companion-link._tcp."}, false),
        device("d0:03:4b:7e:90:11", "192.168.1.42", "Living-Room.local", {"_airplay._tcp.", "_raop._tcp."}, false),
        device("64:eb:8c:44:3c:7f", "192.168.1.50", "EPSON-WF.local", {"_ipp._tcp."}, false),
        device("b8:27:eb:0d:4e:88", "192.168.1.77", std::nullopt, {}, false),
    };
  }();
  return results;
}

LANReader demoLANReader() {
  return [](std::function<void(LANReading)> done) { done(LANReading{demoLANResults(), false}); };
}

void LANMonitor::seedDemoDevices() {
  if (!settings_.clock) return;
  const Date now = settings_.clock->now();
  const std::vector<LANScanResult>& results = demoLANResults();
  for (std::size_t i = 1; i < results.size(); ++i) {
    LANDevice device = LANDevice::fromResult(results[i - 1], now);
    device.firstSeen = now - static_cast<double>(i) * 21600;
    device.lastSeen = now - static_cast<double>(i) * 60;
    known_.emplace(device.mac, std::move(device));
  }
}

std::vector<LANDevice> LANMonitor::newDevices() const {
  std::vector<LANDevice> found;
  for (const LANDevice& device : devices_) {
    if (newDeviceIDs_.contains(device.id())) found.push_back(device);
  }
  return found;
}

void LANMonitor::start() {
  if (started_) return;
  started_ = true;
  Q_EMIT started();
  scanNow();
  timer_.start();
  if (!isDemo_ && settings_.observe) observers_ = settings_.observe(*this);
}

void LANMonitor::viewAppeared() {
  if (settings_.bonjour) settings_.bonjour->start();
  if (lastScan_ && settings_.clock && settings_.clock->now() - *lastScan_ > rescanAge) scanNow();
  if (isDemo_ || followUps_ || !settings_.timers) return;
  followUp(0);
}

// The checks after an appearance: each waits its delay from the end of the one before, and a
// scan it starts runs alongside the next wait.
void LANMonitor::followUp(std::size_t step) {
  if (step >= followUpDelays.size()) {
    followUps_.reset();
    return;
  }
  std::weak_ptr<bool> alive = alive_;
  followUps_ = settings_.timers->scheduleAfter(followUpDelays[step], [this, alive, step] {
    if (!alive.lock()) return;
    if (!devices_.empty() && !isAccessRestricted_) {
      followUps_.reset();
      return;
    }
    scanNow();
    followUp(step + 1);
  });
}

void LANMonitor::pathChanged(const std::string& signature) {
  if (pathSignature_ && *pathSignature_ != signature) scheduleScan(pathChangeDelay);
  pathSignature_ = signature;
}

void LANMonitor::woke() { scheduleScan(wakeDelay); }

// Triggers within the delay of each other give one scan, one delay after the last.
void LANMonitor::scheduleScan(std::chrono::nanoseconds delay) {
  if (!settings_.timers) return;
  if (pendingScan_) settings_.timers->cancel(*pendingScan_);
  std::weak_ptr<bool> alive = alive_;
  pendingScan_ = settings_.timers->scheduleAfter(delay, [this, alive] {
    if (!alive.lock()) return;
    pendingScan_.reset();
    scanNow();
  });
}

void LANMonitor::refreshProbing() {
  const LANProbing now = settings_.probing ? settings_.probing() : LANProbing::sent;
  if (now == probing_) return;
  probing_ = now;
  Q_EMIT probingChanged();
  // The probes may go out now: the devices they find need not wait for the next scan.
  if (probing_ == LANProbing::sent && started_ && !isScanning_) scanNow();
}

void LANMonitor::scanNow() {
  if (isScanning_ || !settings_.reader || !settings_.clock) return;
  isScanning_ = true;
  refreshProbing();
  Q_EMIT scanningChanged();
  QPointer<LANMonitor> self(this);
  settings_.reader([self](LANReading reading) {
    if (self) self->finishScan(std::move(reading));
  });
}

void LANMonitor::finishScan(LANReading reading) {
  if (reading.accessRestricted != isAccessRestricted_) {
    isAccessRestricted_ = reading.accessRestricted;
    Q_EMIT accessRestrictedChanged();
  }
  apply(reading.results, settings_.clock->now());
  isScanning_ = false;
  Q_EMIT scanningChanged();
}

void LANMonitor::apply(const std::vector<LANScanResult>& results, Date now) {
  std::vector<LANDevice> current;
  std::vector<LANDevice> newcomers;
  bool changed = false;
  for (const LANScanResult& result : results) {
    const auto found = known_.find(result.mac);
    if (found != known_.end()) {
      if (found->second.merge(result, now)) changed = true;
      current.push_back(found->second);
    } else {
      LANDevice device = LANDevice::fromResult(result, now);
      known_.emplace(device.mac, device);
      current.push_back(device);
      newcomers.push_back(std::move(device));
      changed = true;
    }
  }
  std::ranges::stable_sort(current, LANDevice::listOrder);
  setDevices(std::move(current));
  if (lastScan_ != now) {
    lastScan_ = now;
    Q_EMIT lastScanChanged();
  }
  if (hasBaseline_) {
    if (!newcomers.empty()) {
      for (const LANDevice& device : newcomers) newDeviceIDs_.insert(device.mac);
      Q_EMIT newDeviceIDsChanged();
      for (const LANDevice& device : newcomers) {
        if (settings_.notifier) settings_.notifier->post(device);
        if (settings_.announce) settings_.announce(device);
      }
    }
  } else if (!results.empty()) {
    hasBaseline_ = true;
    if (!isDemo_ && settings_.defaults != nullptr) (void)settings_.defaults->setBool(baselineKey, true);
  }
  persist(now, changed, !results.empty());
}

void LANMonitor::persist(Date now, bool changed, bool hadResults) {
  if (isDemo_) return;
  bool atOnce = changed;
  if (known_.size() > maxKnownDevices) {
    std::vector<LANDevice> all;
    for (auto& [mac, device] : known_) all.push_back(std::move(device));
    std::ranges::sort(all, [](const LANDevice& a, const LANDevice& b) { return a.lastSeen > b.lastSeen; });
    all.resize(maxKnownDevices);
    known_.clear();
    for (LANDevice& device : all) known_.emplace(device.mac, std::move(device));
    unsaved_ = atOnce = true;
  } else if (changed || hadResults) {
    unsaved_ = true;
  }
  if (!unsaved_) return;
  if (!atOnce && now - lastSave_ < saveInterval) return;
  save(now);
}

void LANMonitor::save(Date now) {
  if (settings_.store.save) {
    std::vector<LANDevice> all;
    all.reserve(known_.size());
    for (const auto& [mac, device] : known_) all.push_back(device);
    settings_.store.save(all);
  }
  lastSave_ = now;
  unsaved_ = false;
}

void LANMonitor::flushIfNeeded() {
  if (unsaved_ && !isDemo_ && settings_.clock) save(settings_.clock->now());
}

void LANMonitor::markAllSeen() {
  if (newDeviceIDs_.empty()) return;
  newDeviceIDs_.clear();
  Q_EMIT newDeviceIDsChanged();
}

void LANMonitor::markSeen(const LANDevice& device) {
  if (newDeviceIDs_.erase(device.mac) > 0) Q_EMIT newDeviceIDsChanged();
}

void LANMonitor::setDevices(std::vector<LANDevice> devices) {
  if (devices == devices_) return;
  devices_ = std::move(devices);
  Q_EMIT devicesChanged();
}

void LANMonitor::setNewDeviceIDs(std::set<std::string> ids) {
  if (ids == newDeviceIDs_) return;
  newDeviceIDs_ = std::move(ids);
  Q_EMIT newDeviceIDsChanged();
}

}  // namespace corvane
