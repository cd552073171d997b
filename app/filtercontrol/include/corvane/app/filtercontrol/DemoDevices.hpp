#pragma once
// Demo mode's camera and microphone: a two-and-a-half-hour history of use (meetings, a recording,
// brief uses nobody could be tied to) and, in the live scene,
// a camera and a microphone in use with a second program joining and leaving the microphone every
// 45 seconds. Fed into the application's device centre as its simulated state. Main thread only.

#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane {

class DemoDevices final {
 public:
  // "none", "idle", "unknown"; anything else (or nothing) is the live scene. Read at start only.
  static constexpr const char* sceneKey = "CorvaneDevices";
  static constexpr std::chrono::seconds microphoneInterval{45};

  static constexpr const char* cameraUID = "usb-Chicony_Electronics_Integrated_Camera_0001-video-index0";
  static constexpr const char* cameraName = "Integrated Camera";
  static constexpr const char* microphoneUID = "alsa_input.pci-0000_00_1f.3.analog-stereo";
  static constexpr const char* microphoneName = "Built-in Audio Analog Stereo";

  // The programs of the demo.
  static const AttributedApp& zoom();
  static const AttributedApp& chrome();
  static const AttributedApp& discord();
  static const AttributedApp& cheese();
  static const AttributedApp& soundRecorder();
  static const AttributedApp& firefox();
  static const AttributedApp& obsStudio();
  // One use of a demo device; no program means an unattributed use.
  static DeviceUsage usage(CaptureDevice device, const std::optional<AttributedApp>& app,
                           AttributionConfidence attribution);

  // `mainThread` runs the microphone loop; `clock` gives its moments.
  DemoDevices(DeviceCenter* center, SchedulerPtr mainThread, ClockPtr clock, UserDefaultsPtr defaults);
  ~DemoDevices();
  DemoDevices(const DemoDevices&) = delete;
  DemoDevices& operator=(const DemoDevices&) = delete;

  // Writes the history and sets up the scene the defaults choose; call once.
  void start();
  // The past uses, relative to `now`.
  void seedHistory(Date now);

  bool discordListening() const { return discordListening_; }
  bool isMicrophoneLoopRunning() const { return task_.has_value(); }

 private:
  std::string scene() const;
  void feed(CaptureDevice device, std::vector<DeviceUsage> usages, Date moment);
  void toggleMicrophone();

  QPointer<DeviceCenter> center_;
  std::optional<Scheduler::TimerId> task_;
  bool discordListening_ = true;
  SchedulerPtr mainThread_;
  ClockPtr clock_;
  UserDefaultsPtr defaults_;
  // The loop holds this object through a weak reference to it.
  std::shared_ptr<DemoDevices*> self_;
};

}  // namespace corvane
