#pragma once
// What the application knows of camera and microphone use: the programs on each device now, a
// ledger of past uses and the user's switches (monitoring, a start notice per device). Without a
// live device monitor (demo mode) its state is fed by simulate() and the switches live in memory,
// as the demo's state does. With one, the monitor's events feed the same state, fresh starts go to
// the start notifier, and the switches are kept in the user's defaults ("corvane.devices.monitoring",
// on unless switched off; the notifier's own keys). Main thread only.

#include <QObject>
#include <array>
#include <expected>
#include <functional>
#include <vector>

#include <expected>
#include <memory>

#include "corvane/app/devices/DeviceMonitor.hpp"
#include "corvane/app/devices/DeviceNotifier.hpp"
#include "corvane/app/devices/DeviceUsage.hpp"
#include "corvane/app/devices/HeldProcess.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class DeviceCenter : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isSimulated READ isSimulated CONSTANT)
  Q_PROPERTY(bool simulatedAttributionAvailable READ simulatedAttributionAvailable WRITE
                 setSimulatedAttributionAvailable NOTIFY simulatedAttributionAvailableChanged)
  Q_PROPERTY(bool monitoringEnabled READ monitoringEnabled WRITE setMonitoringEnabled NOTIFY monitoringEnabledChanged)

 public:
  // A use that started less than this many seconds ago is announced; older ones only recorded.
  static constexpr double announcementWindow = 5;
  // The ledger keeps at most this many start and stop events; the oldest ended uses go first.
  static constexpr std::size_t historyCapacity = 200;

  // `simulated`: the centre has no live device monitor and takes its state from simulate().
  // `clock` tells how old a start is when it is fed.
  explicit DeviceCenter(ClockPtr clock, bool simulated = true, QObject* parent = nullptr);

  static constexpr const char* monitoringKey = "corvane.devices.monitoring";
  // The live centre: `monitor` watches the devices (required), `defaults` keeps the switches
  // (none: in memory). The monitor does not start until startMonitoring().
  DeviceCenter(ClockPtr clock, std::unique_ptr<DeviceMonitor> monitor, UserDefaultsPtr defaults,
               QObject* parent = nullptr);
  ~DeviceCenter() override;

  // The live monitor; none when simulated.
  DeviceMonitor* monitor() const { return monitor_.get(); }
  // The start notifier; none until one is set (and never in demo mode).
  DeviceNotifier* notifier() const { return notifier_.get(); }
  // Posts fresh starts from now on; its switches become the start-notice switches.
  void setNotifier(std::unique_ptr<DeviceNotifier> notifier);
  // Starts the live monitor when the monitoring switch is on (the application's start).
  void startMonitoring();
  // Whether anything watches the devices now: the live monitor runs, or (simulated) the switch.
  bool isRunning() const;
  // Whether camera uses can be tied to programs now.
  bool isCameraAttributionAvailable() const;
  // The start and stop events the live monitor recorded, newest first; empty when simulated.
  std::vector<DeviceUsageEvent> events() const;
  // Force quits the program behind a live use; a simulated centre ends its uses as the program
  // ending would (missingProcess without a pid, protectedProcess for a system program not forced).
  std::expected<void, TerminateError> terminate(const AttributedApp& app, bool force);

  bool isSimulated() const { return simulated_; }

  // False marks camera attribution as unavailable in the simulated state.
  bool simulatedAttributionAvailable() const { return simulatedAttributionAvailable_; }
  void setSimulatedAttributionAvailable(bool value);

  // The user's switch; while off nothing fed is recorded. Switching it off ends the uses going on
  // now (nothing watches them any more); the history stays.
  bool monitoringEnabled() const { return monitoringEnabled_; }
  void setMonitoringEnabled(bool value);

  // The user's switch for a notice when `device` starts being used; on until switched off.
  bool notifiesStart(CaptureDevice device) const;
  void setNotifiesStart(CaptureDevice device, bool on);

  // The complete use of `device` at `moment` (an empty list: the device is free). Uses not in the
  // list end at `moment`, new ones start there. Ignored unless simulated and monitoring.
  void simulate(const std::vector<DeviceUsage>& usages, CaptureDevice device, Date moment);

  const std::vector<DeviceUsage>& usages(CaptureDevice device) const;
  bool isInUse(CaptureDevice device) const { return !usages(device).empty(); }
  // Every use recorded, in the order they started (ended ones and those still going on).
  const std::vector<DeviceSession>& sessions() const { return sessions_; }
  // The uses that have ended.
  std::vector<DeviceSession> history() const;
  // The start and stop events the ledger holds: two for an ended use, one for one going on.
  std::size_t historyEventCount() const;
  // Forgets the ended uses; those going on stay.
  void clearHistory();

  // The user's force quit of the program behind a use. With a live monitor it goes to the
  // monitor's force quit (through the process held when the use was seen); simulated, it ends
  // the program's uses on both devices as its real end would, and kills nothing.
  using Terminator = std::function<std::expected<void, TerminateError>(const AttributedApp& app, bool force)>;
  // A live centre's force quit when it has no monitor of its own (tests); without either it
  // answers missingProcess.
  void setTerminator(Terminator terminator) { terminator_ = std::move(terminator); }

 Q_SIGNALS:
  void simulatedAttributionAvailableChanged();
  void monitoringEnabledChanged();
  void notifySwitchesChanged();
  void usagesChanged(corvane::CaptureDevice device);
  void sessionsChanged();
  // A fresh start: a program began to use a device just now.
  void usageStarted(const corvane::DeviceUsage& usage);
  void runningChanged();
  void cameraAttributionChanged();

 private:
  void trimHistory();
  void record(const DeviceUsageEvent& event);
  void followMonitor(CaptureDevice device);

  ClockPtr clock_;
  bool simulated_;
  bool simulatedAttributionAvailable_ = true;
  bool monitoringEnabled_ = true;
  std::array<bool, 2> notifiesStart_{true, true};
  std::array<std::vector<DeviceUsage>, 2> current_;
  std::vector<DeviceSession> sessions_;
  Terminator terminator_;
  UserDefaultsPtr defaults_;
  std::unique_ptr<DeviceNotifier> notifier_;
  std::unique_ptr<DeviceMonitor> monitor_;
};

}  // namespace corvane
