#include "corvane/app/filtercontrol/DemoDevices.hpp"

namespace corvane {

namespace {

AttributedApp program(std::int32_t pid, const char* bundleIdentifier, const char* path, const char* name) {
  return AttributedApp{pid, bundleIdentifier, path, name};
}

}  // namespace

const AttributedApp& DemoDevices::zoom() {
  static const AttributedApp app = program(2402, "us.zoom.Zoom", "/opt/zoom/zoom", "Zoom");
  return app;
}

const AttributedApp& DemoDevices::chrome() {
  static const AttributedApp app = program(884, "google-chrome", "/opt/google/chrome/chrome", "Google Chrome");
  return app;
}

const AttributedApp& DemoDevices::discord() {
  static const AttributedApp app = program(1203, "com.discordapp.Discord", "/usr/share/discord/Discord", "Discord");
  return app;
}

const AttributedApp& DemoDevices::cheese() {
  static const AttributedApp app = program(2611, "org.gnome.Cheese", "/usr/bin/cheese", "Cheese");
  return app;
}

const AttributedApp& DemoDevices::soundRecorder() {
  static const AttributedApp app =
      program(3010, "org.gnome.SoundRecorder", "/usr/bin/gnome-sound-recorder", "Sound Recorder");
  return app;
}

const AttributedApp& DemoDevices::firefox() {
  static const AttributedApp app = program(1788, "firefox-esr", "/usr/lib/firefox-esr/firefox-esr", "Firefox ESR");
  return app;
}

const AttributedApp& DemoDevices::obsStudio() {
  static const AttributedApp app =
      program(4120, "com.obsproject.Studio", "/var/lib/flatpak/app/com.obsproject.Studio/current/active/files/bin/obs",
              "OBS Studio");
  return app;
}

DeviceUsage DemoDevices::usage(CaptureDevice device, const std::optional<AttributedApp>& app,
                               AttributionConfidence attribution) {
  const bool camera = device == CaptureDevice::camera;
  return DeviceUsage{device, camera ? cameraUID : microphoneUID, camera ? cameraName : microphoneName, app,
                     attribution};
}

DemoDevices::DemoDevices(DeviceCenter* center, SchedulerPtr mainThread, ClockPtr clock, UserDefaultsPtr defaults)
    : center_(center),
      mainThread_(std::move(mainThread)),
      clock_(std::move(clock)),
      defaults_(std::move(defaults)),
      self_(std::make_shared<DemoDevices*>(this)) {}

DemoDevices::~DemoDevices() {
  if (task_) mainThread_->cancel(*task_);
}

std::string DemoDevices::scene() const { return defaults_->stringValue(sceneKey).value_or("live"); }

void DemoDevices::feed(CaptureDevice device, std::vector<DeviceUsage> usages, Date moment) {
  if (center_) center_->simulate(usages, device, moment);
}

void DemoDevices::start() {
  if (scene() == "none") return;
  const Date now = clock_->now();
  seedHistory(now);
  const std::string chosen = scene();
  if (chosen == "idle") return;
  constexpr auto camera = CaptureDevice::camera;
  constexpr auto microphone = CaptureDevice::microphone;
  if (chosen == "unknown") {
    if (center_ && center_->isSimulated()) center_->setSimulatedAttributionAvailable(false);
    feed(camera, {usage(camera, std::nullopt, AttributionConfidence::unknown)}, now - 95);
    feed(microphone, {usage(microphone, chrome(), AttributionConfidence::exact)}, now - 95);
    return;
  }
  feed(camera, {usage(camera, chrome(), AttributionConfidence::inferred)}, now - 372);
  feed(microphone,
       {usage(microphone, chrome(), AttributionConfidence::exact),
        usage(microphone, discord(), AttributionConfidence::exact)},
       now - 372);
  if (task_) return;
  task_ = mainThread_->scheduleRepeating(microphoneInterval, [weak = std::weak_ptr<DemoDevices*>(self_)] {
    if (const auto self = weak.lock()) (*self)->toggleMicrophone();
  });
}

void DemoDevices::toggleMicrophone() {
  constexpr auto microphone = CaptureDevice::microphone;
  discordListening_ = !discordListening_;
  std::vector<DeviceUsage> usages{usage(microphone, chrome(), AttributionConfidence::exact)};
  if (discordListening_) usages.push_back(usage(microphone, discord(), AttributionConfidence::exact));
  feed(microphone, std::move(usages), clock_->now());
}

void DemoDevices::seedHistory(Date now) {
  using enum AttributionConfidence;
  constexpr auto camera = CaptureDevice::camera;
  constexpr auto microphone = CaptureDevice::microphone;
  feed(camera, {usage(camera, zoom(), inferred)}, now - 8760);
  feed(microphone, {usage(microphone, zoom(), exact)}, now - 8760);
  feed(camera, {}, now - 7080);
  feed(microphone, {}, now - 7080);
  feed(camera, {usage(camera, firefox(), inferred)}, now - 6600);
  feed(microphone, {usage(microphone, firefox(), exact)}, now - 6600);
  feed(camera, {}, now - 6060);
  feed(microphone, {}, now - 6060);
  feed(microphone, {usage(microphone, discord(), exact)}, now - 5040);
  feed(camera, {usage(camera, obsStudio(), inferred)}, now - 4440);
  feed(camera, {}, now - 4200);
  feed(microphone, {}, now - 3660);
  feed(camera, {usage(camera, cheese(), inferred)}, now - 3120);
  feed(camera, {}, now - 2940);
  feed(microphone, {usage(microphone, std::nullopt, unknown)}, now - 2220);
  feed(microphone, {}, now - 2190);
  feed(camera, {usage(camera, std::nullopt, unknown)}, now - 1800);
  feed(camera, {}, now - 1770);
  feed(microphone, {usage(microphone, soundRecorder(), exact)}, now - 1440);
  feed(microphone, {}, now - 1140);
}

}  // namespace corvane
