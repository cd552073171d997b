#include "corvane/app/filtercontrol/DemoDevices.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "TempFolder.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using enum AttributionConfidence;
constexpr auto camera = CaptureDevice::camera;
constexpr auto microphone = CaptureDevice::microphone;

struct DemoDevicesTest : ::testing::Test {
  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{790000000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  DeviceCenter center{clock};
  int usageSignals = 0;
  std::vector<DeviceUsage> announced;

  DemoDevicesTest() {
    QObject::connect(&center, &DeviceCenter::usagesChanged, [this](CaptureDevice) { ++usageSignals; });
    QObject::connect(&center, &DeviceCenter::usageStarted, [this](const DeviceUsage& u) { announced.push_back(u); });
  }

  std::unique_ptr<DemoDevices> started(std::optional<std::string> scene, DeviceCenter* target = nullptr) {
    if (scene) {
      EXPECT_TRUE(defaults->setString(DemoDevices::sceneKey, *scene).has_value());
    }
    auto devices = std::make_unique<DemoDevices>(target ? target : &center, scheduler, clock, defaults);
    devices->start();
    return devices;
  }

  static DeviceUsage on(CaptureDevice device, std::optional<AttributedApp> app, AttributionConfidence how) {
    return DemoDevices::usage(device, app, how);
  }

  std::vector<DeviceSession> expectedHistory(Date now) const {
    return {
        {on(camera, DemoDevices::zoom(), inferred), now - 8760, now - 7080},
        {on(microphone, DemoDevices::zoom(), exact), now - 8760, now - 7080},
        {on(camera, DemoDevices::firefox(), inferred), now - 6600, now - 6060},
        {on(microphone, DemoDevices::firefox(), exact), now - 6600, now - 6060},
        {on(microphone, DemoDevices::discord(), exact), now - 5040, now - 3660},
        {on(camera, DemoDevices::obsStudio(), inferred), now - 4440, now - 4200},
        {on(camera, DemoDevices::cheese(), inferred), now - 3120, now - 2940},
        {on(microphone, std::nullopt, unknown), now - 2220, now - 2190},
        {on(camera, std::nullopt, unknown), now - 1800, now - 1770},
        {on(microphone, DemoDevices::soundRecorder(), exact), now - 1440, now - 1140},
    };
  }
};

TEST_F(DemoDevicesTest, TheDemoDevicesAndProgramsAreTheOnesShown) {
  EXPECT_EQ(on(camera, std::nullopt, unknown),
            (DeviceUsage{camera, "usb-Chicony_Electronics_Integrated_Camera_0001-video-index0", "Integrated Camera",
                         std::nullopt, unknown}));
  EXPECT_EQ(on(microphone, std::nullopt, exact).deviceUID, "alsa_input.pci-0000_00_1f.3.analog-stereo");
  EXPECT_EQ(on(microphone, std::nullopt, exact).deviceName, "Built-in Audio Analog Stereo");
  const AttributedApp expected[] = {
      {2402, "us.zoom.Zoom", "/opt/zoom/zoom", "Zoom"},
      {884, "google-chrome", "/opt/google/chrome/chrome", "Google Chrome"},
      {1203, "com.discordapp.Discord", "/usr/share/discord/Discord", "Discord"},
      {2611, "org.gnome.Cheese", "/usr/bin/cheese", "Cheese"},
      {3010, "org.gnome.SoundRecorder", "/usr/bin/gnome-sound-recorder", "Sound Recorder"},
      {1788, "firefox-esr", "/usr/lib/firefox-esr/firefox-esr", "Firefox ESR"},
      {4120, "com.obsproject.Studio", "/var/lib/flatpak/app/com.obsproject.Studio/current/active/files/bin/obs",
       "OBS Studio"},
  };
  EXPECT_EQ(DemoDevices::zoom(), expected[0]);
  EXPECT_EQ(DemoDevices::chrome(), expected[1]);
  EXPECT_EQ(DemoDevices::discord(), expected[2]);
  EXPECT_EQ(DemoDevices::cheese(), expected[3]);
  EXPECT_EQ(DemoDevices::soundRecorder(), expected[4]);
  EXPECT_EQ(DemoDevices::firefox(), expected[5]);
  EXPECT_EQ(DemoDevices::obsStudio(), expected[6]);
}

TEST_F(DemoDevicesTest, SceneNoneFeedsNothing) {
  const auto devices = started("none");
  scheduler->advance(10min);
  EXPECT_EQ(usageSignals, 0);
  EXPECT_TRUE(center.sessions().empty());
  EXPECT_FALSE(devices->isMicrophoneLoopRunning());
  EXPECT_EQ(scheduler->activeTimers(), 0u);
}

TEST_F(DemoDevicesTest, SceneIdleWritesTheSixPastUsesAndLeavesTheDevicesFree) {
  const Date now = clock->now();
  const auto devices = started("idle");
  EXPECT_EQ(center.sessions(), expectedHistory(now));
  EXPECT_FALSE(center.isInUse(camera));
  EXPECT_FALSE(center.isInUse(microphone));
  EXPECT_TRUE(announced.empty());
  EXPECT_FALSE(devices->isMicrophoneLoopRunning());
  EXPECT_TRUE(center.simulatedAttributionAvailable());
}

TEST_F(DemoDevicesTest, SceneUnknownShowsAnUnattributedCameraAndStaysStill) {
  const Date now = clock->now();
  const auto devices = started("unknown");
  EXPECT_FALSE(center.simulatedAttributionAvailable());
  EXPECT_EQ(center.usages(camera), std::vector<DeviceUsage>{on(camera, std::nullopt, unknown)});
  EXPECT_EQ(center.usages(microphone), std::vector<DeviceUsage>{on(microphone, DemoDevices::chrome(), exact)});
  const auto& sessions = center.sessions();
  ASSERT_EQ(sessions.size(), 12u);
  EXPECT_EQ(sessions[10], (DeviceSession{on(camera, std::nullopt, unknown), now - 95, std::nullopt}));
  EXPECT_EQ(sessions[11], (DeviceSession{on(microphone, DemoDevices::chrome(), exact), now - 95, std::nullopt}));
  EXPECT_TRUE(announced.empty());
  const int signalsBefore = usageSignals;
  scheduler->advance(5min);
  EXPECT_EQ(usageSignals, signalsBefore);
  EXPECT_FALSE(devices->isMicrophoneLoopRunning());
}

TEST_F(DemoDevicesTest, SceneUnknownLeavesALiveCentresAttributionAlone) {
  DeviceCenter live(clock, false);
  const auto devices = started("unknown", &live);
  EXPECT_TRUE(live.simulatedAttributionAvailable());
  EXPECT_TRUE(live.sessions().empty());
}

TEST_F(DemoDevicesTest, LiveSceneTogglesDiscordOnTheMicrophoneEvery45Seconds) {
  const Date now = clock->now();
  const auto devices = started(std::nullopt);
  const std::vector<DeviceUsage> both{on(microphone, DemoDevices::chrome(), exact),
                                      on(microphone, DemoDevices::discord(), exact)};
  const std::vector<DeviceUsage> chromeOnly{both[0]};
  const std::vector<DeviceUsage> cameraUse{on(camera, DemoDevices::chrome(), inferred)};

  EXPECT_EQ(center.history(), expectedHistory(now));
  EXPECT_EQ(center.usages(camera), cameraUse);
  EXPECT_EQ(center.usages(microphone), both);
  EXPECT_EQ(center.sessions().back().start, now - 372);
  EXPECT_TRUE(announced.empty()) << "neither the history nor the initial use is announced";
  EXPECT_TRUE(devices->isMicrophoneLoopRunning());
  EXPECT_TRUE(devices->discordListening());

  scheduler->advance(44s);
  EXPECT_EQ(center.usages(microphone), both);
  scheduler->advance(1s);
  EXPECT_EQ(center.usages(microphone), chromeOnly);
  EXPECT_FALSE(devices->discordListening());
  EXPECT_EQ(center.history().back().end, now + 45);
  EXPECT_TRUE(announced.empty());

  scheduler->advance(45s);
  EXPECT_EQ(center.usages(microphone), both);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0], both[1]);
  EXPECT_EQ(center.sessions().back(), (DeviceSession{both[1], now + 90, std::nullopt}));
  EXPECT_EQ(center.usages(camera), cameraUse);
}

TEST_F(DemoDevicesTest, AnyOtherSceneValueIsTheLiveScene) {
  for (const char* value : {"live", "Live", "NONE", "Idle", "unknown ", ""}) {
    SCOPED_TRACE(value);
    DeviceCenter fresh(clock);
    const auto devices = started(value, &fresh);
    EXPECT_TRUE(devices->isMicrophoneLoopRunning());
    EXPECT_EQ(fresh.usages(microphone).size(), 2u);
    EXPECT_TRUE(fresh.simulatedAttributionAvailable());
  }
}

TEST_F(DemoDevicesTest, TheLoopEndsWithTheObject) {
  auto devices = started("live");
  devices.reset();
  EXPECT_EQ(scheduler->activeTimers(), 0u);
  const auto before = center.usages(microphone);
  scheduler->advance(2min);
  EXPECT_EQ(center.usages(microphone), before);
}

}  // namespace
}  // namespace corvane
