#pragma once
// The live engine of camera and microphone monitoring: the camera's and the microphone's monitors
// feed their snapshots into one ledger, whose uses and events it publishes; each new event goes
// to its owner through `event`. It holds a pidfd of every program it sees on a device, so a force
// quit reaches that process or none. Main thread.

#include <QObject>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "corvane/app/devices/CaptureMonitor.hpp"
#include "corvane/app/devices/DeviceUsageLedger.hpp"
#include "corvane/app/devices/HeldProcess.hpp"
#include "corvane/app/devices/ProcessLookup.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"

namespace corvane {

class DeviceMonitor : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    std::unique_ptr<CaptureMonitor> camera;
    std::unique_ptr<CaptureMonitor> microphone;
    ClockPtr clock;
    // Where the grace of an unnamed use is timed.
    SchedulerPtr mainThread;
    std::shared_ptr<const ProcessLookup> lookup;
    DeviceUsageLedger ledger;
  };

  explicit DeviceMonitor(Parts parts, QObject* parent = nullptr);
  // This computer's devices: the V4L2 nodes of /dev and the session's sound server, a ledger of
  // 200 events with 1.5 s of grace for an unnamed use.
  static std::unique_ptr<DeviceMonitor> live(ClockPtr clock, SchedulerPtr mainThread);
  ~DeviceMonitor() override;

  bool isRunning() const { return running_; }
  void start();
  // Uses going on end without a stop event: nothing watches them any more.
  void stop();

  const std::vector<DeviceUsage>& activeUsages(CaptureDevice device) const;
  // Newest first.
  const std::vector<DeviceUsageEvent>& history() const { return ledger_.history; }
  void clearHistory();
  bool isCameraAttributionAvailable() const { return cameraAttribution_; }

  // Force quits the program behind a use (forceQuit's checks, on the process seen using it).
  std::expected<void, TerminateError> terminate(const AttributedApp& app, bool force);

 Q_SIGNALS:
  void runningChanged();
  void usagesChanged(corvane::CaptureDevice device);
  void historyChanged();
  void attributionChanged();
  void event(const corvane::DeviceUsageEvent& event);

 private:
  void receive(const std::vector<DeviceUsage>& usages, CaptureDevice device);
  void publish(const std::vector<DeviceUsageEvent>& events);
  void scheduleGrace();
  void cancelGrace();
  void setCameraAttribution(bool available);
  void holdProcesses();

  Parts parts_;
  DeviceUsageLedger ledger_;
  bool running_ = false;
  bool cameraAttribution_ = false;
  std::map<CaptureDevice, std::vector<DeviceUsage>> published_;
  std::map<CaptureDevice, std::vector<DeviceUsage>> lastSnapshots_;
  std::map<std::int32_t, std::shared_ptr<const HeldProcess>> held_;
  std::optional<Scheduler::TimerId> grace_;
};

}  // namespace corvane
