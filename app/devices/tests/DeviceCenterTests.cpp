#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace corvane {
namespace {

AttributedApp app(std::int32_t pid, const char* name) {
  return AttributedApp{pid, std::string("com.example.") + name, std::string("/Applications/") + name, name};
}

DeviceUsage use(CaptureDevice device, std::optional<AttributedApp> who,
                AttributionConfidence attribution = AttributionConfidence::exact) {
  return DeviceUsage{device, "uid", "name", std::move(who), attribution};
}

struct DeviceCenterTest : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{700000000});
  DeviceCenter center{clock};
  std::vector<DeviceUsage> announced;
  int usageSignals = 0;
  int ledgerSignals = 0;

  DeviceCenterTest() {
    QObject::connect(&center, &DeviceCenter::usageStarted, [this](const DeviceUsage& u) { announced.push_back(u); });
    QObject::connect(&center, &DeviceCenter::usagesChanged, [this](CaptureDevice) { ++usageSignals; });
    QObject::connect(&center, &DeviceCenter::sessionsChanged, [this] { ++ledgerSignals; });
  }
  Date now() const { return clock->now(); }
};

TEST_F(DeviceCenterTest, EachFedListEndsTheUsesItLacksAndStartsTheNewOnes) {
  const auto mic = CaptureDevice::microphone;
  const DeviceUsage a = use(mic, app(1, "A"));
  const DeviceUsage b = use(mic, app(2, "B"));
  center.simulate({a}, mic, now() - 300);
  center.simulate({a, b}, mic, now() - 200);
  center.simulate({b}, mic, now() - 100);
  EXPECT_EQ(center.usages(mic), std::vector<DeviceUsage>{b});
  EXPECT_TRUE(center.isInUse(mic));
  EXPECT_FALSE(center.isInUse(CaptureDevice::camera));
  const std::vector<DeviceSession> expected{{a, now() - 300, now() - 100}, {b, now() - 200, std::nullopt}};
  EXPECT_EQ(center.sessions(), expected);
  EXPECT_EQ(center.history(), std::vector<DeviceSession>{expected[0]});

  center.simulate({}, mic, now() - 50);
  EXPECT_FALSE(center.isInUse(mic));
  EXPECT_EQ(center.history().size(), 2u);
  EXPECT_EQ(center.sessions()[1].end, now() - 50);
}

TEST_F(DeviceCenterTest, TheSameListAgainChangesNothing) {
  const auto camera = CaptureDevice::camera;
  center.simulate({use(camera, app(1, "A"))}, camera, now() - 60);
  center.simulate({use(camera, app(1, "A"))}, camera, now() - 30);
  center.simulate({}, CaptureDevice::microphone, now());
  EXPECT_EQ(usageSignals, 1);
  EXPECT_EQ(ledgerSignals, 1);
  ASSERT_EQ(center.sessions().size(), 1u);
  EXPECT_EQ(center.sessions()[0].start, now() - 60);
}

TEST_F(DeviceCenterTest, OnlyStartsUnderFiveSecondsOldAreAnnounced) {
  const auto camera = CaptureDevice::camera;
  center.simulate({use(camera, app(1, "Old"))}, camera, now() - 5);
  EXPECT_TRUE(announced.empty());
  center.simulate({use(camera, app(1, "Old")), use(camera, std::nullopt, AttributionConfidence::unknown)}, camera,
                  now() - 4.9);
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_FALSE(announced[0].app.has_value());
  center.simulate({use(camera, app(1, "Old"))}, camera, now());
  EXPECT_EQ(announced.size(), 1u) << "an end is not announced";
}

TEST_F(DeviceCenterTest, AListDescribesTheDeviceItIsFedFor) {
  center.simulate({use(CaptureDevice::camera, app(1, "A"))}, CaptureDevice::microphone, now());
  ASSERT_EQ(center.usages(CaptureDevice::microphone).size(), 1u);
  EXPECT_EQ(center.usages(CaptureDevice::microphone)[0].device, CaptureDevice::microphone);
  EXPECT_FALSE(center.isInUse(CaptureDevice::camera));
}

TEST_F(DeviceCenterTest, NothingIsRecordedWhileMonitoringIsOffOrWithALiveMonitor) {
  int switchSignals = 0;
  QObject::connect(&center, &DeviceCenter::monitoringEnabledChanged, [&] { ++switchSignals; });
  center.setMonitoringEnabled(false);
  center.setMonitoringEnabled(false);
  EXPECT_EQ(switchSignals, 1);
  center.simulate({use(CaptureDevice::camera, app(1, "A"))}, CaptureDevice::camera, now());
  EXPECT_TRUE(center.sessions().empty());

  DeviceCenter live(clock, false);
  EXPECT_FALSE(live.isSimulated());
  live.simulate({use(CaptureDevice::camera, app(1, "A"))}, CaptureDevice::camera, now());
  EXPECT_TRUE(live.sessions().empty());
  EXPECT_TRUE(center.isSimulated());
}

TEST_F(DeviceCenterTest, SwitchingMonitoringOffEndsTheUsesGoingOnAndKeepsTheHistory) {
  const auto camera = CaptureDevice::camera;
  const auto mic = CaptureDevice::microphone;
  center.simulate({use(camera, app(1, "A"))}, camera, now() - 600);
  center.simulate({}, camera, now() - 500);
  center.simulate({use(camera, app(2, "B"))}, camera, now() - 60);
  center.simulate({use(mic, app(2, "B"))}, mic, now() - 30);
  ASSERT_EQ(center.historyEventCount(), 4u) << "one ended use, two going on";

  center.setMonitoringEnabled(false);
  EXPECT_FALSE(center.isInUse(camera)) << "nothing watched is shown in use";
  EXPECT_FALSE(center.isInUse(mic));
  ASSERT_EQ(center.history().size(), 3u);
  EXPECT_EQ(center.sessions()[1].end, now());
  EXPECT_EQ(center.historyEventCount(), 6u);

  center.setMonitoringEnabled(true);
  center.simulate({use(mic, app(3, "C"))}, mic, now());
  EXPECT_TRUE(center.isInUse(mic)) << "fed again once it is back on";
}

TEST_F(DeviceCenterTest, ClearingTheHistoryForgetsEndedUsesOnly) {
  const auto camera = CaptureDevice::camera;
  center.simulate({use(camera, app(1, "A"))}, camera, now() - 300);
  center.simulate({use(camera, app(2, "B"))}, camera, now() - 200);
  const int signalsBefore = ledgerSignals;
  center.clearHistory();
  EXPECT_EQ(ledgerSignals, signalsBefore + 1);
  EXPECT_TRUE(center.history().empty());
  ASSERT_EQ(center.sessions().size(), 1u);
  EXPECT_EQ(center.sessions()[0].usage.app->displayName, "B");
  EXPECT_EQ(center.historyEventCount(), 1u);
  center.simulate({}, camera, now() - 100);
  EXPECT_EQ(center.history().size(), 1u) << "the use going on still ends as it should";
}

TEST_F(DeviceCenterTest, TheLedgerKeepsItsCapacityOfEventsDroppingTheOldestEndedUses) {
  const auto mic = CaptureDevice::microphone;
  center.simulate({use(CaptureDevice::camera, app(99, "Long"))}, CaptureDevice::camera, now() - 10000);
  for (int i = 0; i < 120; ++i) {
    center.simulate({use(mic, app(i, "A"))}, mic, now() - 5000 + 2 * i);
    center.simulate({}, mic, now() - 5000 + 2 * i + 1);
  }
  EXPECT_EQ(center.historyEventCount(), DeviceCenter::historyCapacity - 1) << "99 ended uses and one going on";
  EXPECT_EQ(center.sessions().front().usage.app->displayName, "Long") << "a use going on is never dropped";
  EXPECT_EQ(center.history().front().usage.app->pid, 21) << "the oldest ended ones went";
  EXPECT_EQ(center.history().back().usage.app->pid, 119);
}

TEST_F(DeviceCenterTest, EachDevicesStartNoticeSwitchStartsOnAndSignalsOnlyRealChanges) {
  int changes = 0;
  QObject::connect(&center, &DeviceCenter::notifySwitchesChanged, [&] { ++changes; });
  EXPECT_TRUE(center.notifiesStart(CaptureDevice::camera));
  EXPECT_TRUE(center.notifiesStart(CaptureDevice::microphone));
  center.setNotifiesStart(CaptureDevice::camera, false);
  center.setNotifiesStart(CaptureDevice::camera, false);
  EXPECT_FALSE(center.notifiesStart(CaptureDevice::camera));
  EXPECT_TRUE(center.notifiesStart(CaptureDevice::microphone)) << "each device its own";
  EXPECT_EQ(changes, 1);
}

TEST_F(DeviceCenterTest, AttributionFlagStartsTrueAndSignalsOnlyRealChanges) {
  int changes = 0;
  QObject::connect(&center, &DeviceCenter::simulatedAttributionAvailableChanged, [&] { ++changes; });
  EXPECT_TRUE(center.simulatedAttributionAvailable());
  center.setSimulatedAttributionAvailable(true);
  center.setSimulatedAttributionAvailable(false);
  center.setSimulatedAttributionAvailable(false);
  EXPECT_FALSE(center.simulatedAttributionAvailable());
  EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace corvane
