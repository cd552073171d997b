#pragma once
// The application's picture of the devices on the local network. Each scan takes one reading from
// its reader, merges it into the remembered devices (keyed by hardware address), publishes the
// reading's devices in list order, marks the devices that turn up after the first scan with
// results (the baseline) as new and announces each of them, and keeps the remembered devices in
// its store: at once when something a user can see changed, otherwise at most every 600 s, and
// on flushIfNeeded. Scans start at start(), every 600 s and on scanNow(); 3 s after the network
// path changes and 5 s after a wake (the two share one pending scan); when a view of the devices
// appears and the last scan is over 60 s old; and, after an appearance, 2, 7, 17 and 37 s later
// while nothing is listed or the network is closed to this computer. One at a time: a request
// during a scan is dropped. In demo mode nothing is written and nothing is observed. Main thread
// only.

#include <QObject>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/app/lan/BonjourBrowser.hpp"
#include "corvane/app/lan/LANDevice.hpp"
#include "corvane/app/lan/LANDeviceNotifier.hpp"
#include "corvane/app/lan/LANKnownStore.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class UserDefaults;

// One reading of the network: a result per device, and whether the local network looks closed to
// this computer (a gateway known but no neighbour readable).
struct LANReading {
  std::vector<LANScanResult> results;
  bool accessRestricted = false;

  bool operator==(const LANReading&) const = default;
};

// Produces one reading and hands it to `done` on the main thread, exactly once.
using LANReader = std::function<void(std::function<void(LANReading)> done)>;

// Demo mode's six fixed devices, in their order: a router, a laptop, a phone, a speaker, a
// printer and one that announces nothing.
const std::vector<LANScanResult>& demoLANResults();
// Demo mode's reader: the six devices, never a restriction, at once.
LANReader demoLANReader();

class LANMonitor : public QObject {
  Q_OBJECT

 public:
  static constexpr int scanPeriodSeconds = 600;
  static constexpr std::size_t maxKnownDevices = 512;
  static constexpr double saveInterval = 600;
  static constexpr const char* baselineKey = "corvane.lan.baselined";
  static constexpr std::chrono::seconds pathChangeDelay{3};
  static constexpr std::chrono::seconds wakeDelay{5};
  static constexpr double rescanAge = 60;
  static constexpr std::array<std::chrono::seconds, 4> followUpDelays = {
      std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(10), std::chrono::seconds(20)};

  struct Settings {
    LANReader reader;  // none: no scan reads anything
    LANKnownStore store = LANKnownStore::memory();
    ClockPtr clock;
    UserDefaults* defaults = nullptr;  // the baseline flag; none: only in memory
    // Posts the notice of each device first seen after the baseline; none: no notices.
    std::shared_ptr<LANDeviceNotifier> notifier;
    // Also told of each such device, in scan order.
    std::function<void(const LANDevice&)> announce;
    // Started by the first viewAppeared(); the reader reads its tables.
    std::shared_ptr<BonjourBrowser> bonjour;
    // The main thread's timers for the delayed and follow-up scans; none: there are none.
    SchedulerPtr timers;
    // Started with the monitor outside demo mode: what reports path changes and wakes to it
    // (pathChanged, woke). Kept as long as the monitor.
    std::function<std::shared_ptr<void>(LANMonitor&)> observe;
    // What the reader does about probes now, read as each scan starts and on refreshProbing();
    // none: they are sent.
    std::function<LANProbing()> probing;
  };

  // A monitor with no reader: its lists stay empty. In demo mode a monitor without a reader reads
  // the demo devices, and with a clock it remembers all of them but the last from earlier days,
  // so its first scan announces that one as new.
  explicit LANMonitor(bool isDemo, QObject* parent = nullptr);
  LANMonitor(bool isDemo, Settings settings, QObject* parent = nullptr);
  ~LANMonitor() override;

  bool isDemo() const { return isDemo_; }
  // The devices of the latest scan, in list order.
  const std::vector<LANDevice>& devices() const { return devices_; }
  // Announced as new and not yet seen by the user.
  const std::set<std::string>& newDeviceIDs() const { return newDeviceIDs_; }
  // The listed devices whose id is new, in list order.
  std::vector<LANDevice> newDevices() const;
  // Every remembered device by hardware address.
  const std::map<std::string, LANDevice>& known() const { return known_; }
  bool isScanning() const { return isScanning_; }
  std::optional<Date> lastScan() const { return lastScan_; }
  bool isAccessRestricted() const { return isAccessRestricted_; }
  LANProbing probing() const { return probing_; }
  // Reads the probing setting again (the filter answered a check-in); scans at once, when started,
  // once the probes may go out.
  void refreshProbing();
  // The monitor's clock (none in a monitor without settings).
  const ClockPtr& clock() const { return settings_.clock; }
  bool hasBaseline() const { return hasBaseline_; }
  // The new-device notices' switch and permission; none without a notifier.
  LANDeviceNotifier* notifier() const { return settings_.notifier.get(); }

  // Starts scanning once; a second call does nothing.
  void start();
  bool isStarted() const { return started_; }
  // One scan unless one is running.
  void scanNow();
  void markAllSeen();
  void markSeen(const LANDevice& device);
  // Writes what is not written yet (the application is quitting).
  void flushIfNeeded();
  // A view of the devices came on screen.
  void viewAppeared();
  // The network path as a text that changes when the path does; the first only records it.
  void pathChanged(const std::string& signature);
  // The computer woke from sleep.
  void woke();

  // What a scan found; each notifies only on a change.
  void setDevices(std::vector<LANDevice> devices);
  void setNewDeviceIDs(std::set<std::string> ids);

 Q_SIGNALS:
  void devicesChanged();
  void newDeviceIDsChanged();
  void scanningChanged();
  void lastScanChanged();
  void accessRestrictedChanged();
  void probingChanged();
  void started();

 private:
  void finishScan(LANReading reading);
  void apply(const std::vector<LANScanResult>& results, Date now);
  void persist(Date now, bool changed, bool hadResults);
  void save(Date now);
  void seedDemoDevices();
  void scheduleScan(std::chrono::nanoseconds delay);
  void followUp(std::size_t step);

  bool isDemo_;
  Settings settings_;
  bool started_ = false;
  bool isScanning_ = false;
  bool isAccessRestricted_ = false;
  LANProbing probing_ = LANProbing::sent;
  bool hasBaseline_ = false;
  bool unsaved_ = false;
  std::optional<Date> lastScan_;
  Date lastSave_ = Date::distantPast();
  std::vector<LANDevice> devices_;
  std::set<std::string> newDeviceIDs_;
  std::map<std::string, LANDevice> known_;
  QTimer timer_;
  std::optional<std::string> pathSignature_;
  std::optional<Scheduler::TimerId> pendingScan_;
  std::optional<Scheduler::TimerId> followUps_;
  std::shared_ptr<void> observers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane
