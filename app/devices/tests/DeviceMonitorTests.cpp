#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "RecordingNotifier.hpp"
#include "TempFolder.hpp"
#include "corvane/app/devices/DeviceCenter.hpp"
#include "corvane/app/devices/DeviceMonitor.hpp"
#include "corvane/app/devices/DeviceUsageLedger.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Transition = DeviceUsageTransition;

DeviceUsage named(CaptureDevice device, std::int32_t pid) {
  return {device, "node", "Camera", AttributedApp{pid, std::nullopt, "/opt/app" + std::to_string(pid), std::nullopt},
          AttributionConfidence::exact};
}

DeviceUsage unnamed(CaptureDevice device) {
  return {device, "node", "Camera", std::nullopt, AttributionConfidence::unknown};
}

std::vector<std::pair<Transition, std::string>> summary(const std::vector<DeviceUsageEvent>& events) {
  std::vector<std::pair<Transition, std::string>> out;
  for (const DeviceUsageEvent& event : events) out.emplace_back(event.transition, usageKey(event.usage));
  return out;
}

TEST(DeviceUsage, KeysAndLabelsNameTheUseAsFarAsItIsKnown) {
  const struct {
    DeviceUsage usage;
    std::string key;
    std::string label;
  } cases[] = {
      {named(CaptureDevice::camera, 42), "camera|node|pid:42", "app42"},
      {{CaptureDevice::microphone, std::nullopt, std::nullopt,
        AttributedApp{std::nullopt, "org.gnome.Cheese", std::nullopt, "Cheese"}, AttributionConfidence::inferred},
       "microphone|-|bundle:org.gnome.Cheese",
       "Cheese"},
      {{CaptureDevice::microphone, "mic", std::nullopt,
        AttributedApp{std::nullopt, std::nullopt, "/usr/bin/arecord", std::nullopt}, AttributionConfidence::exact},
       "microphone|mic|path:/usr/bin/arecord",
       "arecord"},
      {{CaptureDevice::camera, "c", std::nullopt, AttributedApp{7, std::nullopt, std::nullopt, ""},
        AttributionConfidence::exact},
       "camera|c|pid:7",
       "PID 7"},
      {{CaptureDevice::camera, "c", std::nullopt, AttributedApp{}, AttributionConfidence::unknown},
       "camera|c|unknown",
       "Unknown app"},
      {unnamed(CaptureDevice::camera), "camera|node|unknown", ""},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(usageKey(each.usage), each.key);
    if (each.usage.app) {
      EXPECT_EQ(label(*each.usage.app), each.label) << each.key;
    }
  }
}

TEST(DeviceUsageLedger, NamedUsesCountAtOnceUnnamedOnesAfterTheirGraceAndStopsComeFirst) {
  DeviceUsageLedger ledger;
  ledger.historyCapacity = 5;
  const auto camera = CaptureDevice::camera;
  const Date t{1000};
  const DeviceUsage a = named(camera, 1), b = named(camera, 2), blind = unnamed(camera);

  EXPECT_EQ(summary(ledger.update({a, a}, camera, t)),
            (std::vector<std::pair<Transition, std::string>>{{Transition::started, usageKey(a)}}))
      << "the same use twice is one use";
  EXPECT_TRUE(ledger.update({a, blind}, camera, t + 1).empty()) << "an unnamed use waits";
  EXPECT_EQ(ledger.earliestPending(), t + 1);
  EXPECT_TRUE(ledger.update({a, blind}, camera, t + 2.4).empty());
  EXPECT_EQ(summary(ledger.update({b, blind}, camera, t + 2.5)),
            (std::vector<std::pair<Transition, std::string>>{{Transition::stopped, usageKey(a)},
                                                             {Transition::started, usageKey(b)},
                                                             {Transition::started, usageKey(blind)}}));
  EXPECT_FALSE(ledger.earliestPending());
  // Newest first, the stop before the starts that came with it.
  EXPECT_EQ(ledger.history.front().transition, Transition::started);
  EXPECT_EQ(ledger.history.at(2).transition, Transition::stopped);

  // An unnamed use gone within its grace leaves nothing; the other device's waiting use stays.
  const DeviceUsage mic = unnamed(CaptureDevice::microphone);
  EXPECT_TRUE(ledger.update({mic}, CaptureDevice::microphone, t + 3).empty());
  EXPECT_EQ(summary(ledger.update({}, camera, t + 4)).size(), 2u);
  EXPECT_FALSE(ledger.active.contains(camera));
  EXPECT_EQ(ledger.earliestPending(), t + 3);
  EXPECT_TRUE(ledger.update({}, CaptureDevice::microphone, t + 4).empty());
  EXPECT_FALSE(ledger.earliestPending());
  EXPECT_EQ(ledger.history.size(), 5u) << "cut to its capacity, the oldest dropped";
  EXPECT_EQ(ledger.history.back().transition, Transition::stopped) << "a's start went";
  EXPECT_EQ(usageKey(ledger.history.back().usage), usageKey(a));
}

// A capture monitor the test drives: each snapshot as the test sends it.
class FakeMonitor final : public CaptureMonitor {
 public:
  int starts = 0;
  int stops = 0;
  bool attribution = true;
  std::vector<DeviceUsage> current;
  void start() override {
    ++starts;
    Q_EMIT snapshot(current);
  }
  void stop() override { ++stops; }
  bool attributionAvailable() const override { return attribution; }
  void send(std::vector<DeviceUsage> usages) {
    current = std::move(usages);
    Q_EMIT snapshot(current);
  }
};

struct LiveFixture : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800000000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  FakeMonitor* camera = nullptr;
  FakeMonitor* microphone = nullptr;

  std::unique_ptr<DeviceMonitor> makeMonitor() {
    DeviceMonitor::Parts parts;
    auto cameraMonitor = std::make_unique<FakeMonitor>();
    auto microphoneMonitor = std::make_unique<FakeMonitor>();
    camera = cameraMonitor.get();
    microphone = microphoneMonitor.get();
    parts.camera = std::move(cameraMonitor);
    parts.microphone = std::move(microphoneMonitor);
    parts.clock = clock;
    parts.mainThread = scheduler;
    return std::make_unique<DeviceMonitor>(std::move(parts));
  }
};

TEST_F(LiveFixture, AnUnnamedUseStartsAfterItsGraceWithoutAnotherSnapshot) {
  auto monitor = makeMonitor();
  std::vector<DeviceUsageEvent> events;
  QObject::connect(monitor.get(), &DeviceMonitor::event, [&](const DeviceUsageEvent& e) { events.push_back(e); });
  camera->send({unnamed(CaptureDevice::camera)});
  EXPECT_TRUE(monitor->activeUsages(CaptureDevice::camera).empty()) << "ignored while stopped";

  monitor->start();
  EXPECT_EQ(camera->starts, 1);
  EXPECT_EQ(microphone->starts, 1);
  EXPECT_TRUE(events.empty());
  scheduler->advance(1500ms);
  EXPECT_TRUE(events.empty());
  scheduler->advance(60ms);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].transition, Transition::started);
  EXPECT_EQ(monitor->activeUsages(CaptureDevice::camera).size(), 1u);

  // A named use counts with the snapshot that brings it.
  microphone->send({named(CaptureDevice::microphone, 77)});
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(monitor->history().size(), 2u);

  // An unnamed use gone within its grace: nothing at all.
  microphone->send({named(CaptureDevice::microphone, 77), unnamed(CaptureDevice::microphone)});
  scheduler->advance(500ms);
  microphone->send({named(CaptureDevice::microphone, 77)});
  scheduler->advance(3s);
  EXPECT_EQ(events.size(), 2u);

  // Stopping ends the uses without events and keeps the history; a start begins afresh.
  monitor->stop();
  EXPECT_EQ(camera->stops, 1);
  EXPECT_TRUE(monitor->activeUsages(CaptureDevice::camera).empty());
  EXPECT_TRUE(monitor->activeUsages(CaptureDevice::microphone).empty());
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(monitor->history().size(), 2u);
  EXPECT_FALSE(monitor->isCameraAttributionAvailable());
  microphone->current = {named(CaptureDevice::microphone, 77)};
  monitor->start();
  EXPECT_EQ(events.size(), 3u) << "the use seen again is a new start";
  EXPECT_TRUE(monitor->isCameraAttributionAvailable());
}

TEST_F(LiveFixture, TheLiveCentreRecordsTheMonitorsEventsAnnouncesFreshStartsAndKeepsItsSwitches) {
  testing::TempFolder folder;
  auto defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  auto desktop = std::make_shared<testing::RecordingNotifier>();
  {
    DeviceCenter center(clock, makeMonitor(), defaults);
    center.setNotifier(std::make_unique<DeviceNotifier>(desktop, defaults));
    EXPECT_FALSE(center.isSimulated());
    EXPECT_TRUE(center.monitoringEnabled()) << "on for a new user";
    EXPECT_FALSE(center.isRunning());
    center.startMonitoring();
    EXPECT_TRUE(center.isRunning());

    camera->send({named(CaptureDevice::camera, 9)});
    ASSERT_EQ(center.usages(CaptureDevice::camera).size(), 1u);
    ASSERT_EQ(desktop->posted.size(), 1u);
    EXPECT_EQ(desktop->posted[0].title, "Camera in use");
    EXPECT_EQ(desktop->posted[0].body, "app9 started using the camera.");
    EXPECT_EQ(desktop->posted[0].thread, "corvane.devices");

    center.setNotifiesStart(CaptureDevice::microphone, false);
    microphone->send({named(CaptureDevice::microphone, 9)});
    EXPECT_EQ(desktop->posted.size(), 1u) << "the microphone's notices are off";

    clock->advance(10s);
    camera->send({});
    EXPECT_TRUE(center.usages(CaptureDevice::camera).empty());
    ASSERT_EQ(center.history().size(), 1u);
    EXPECT_EQ(*center.history()[0].end - center.history()[0].start, 10);
    EXPECT_EQ(center.events().size(), 3u);

    center.setMonitoringEnabled(false);
    EXPECT_FALSE(center.isRunning());
    EXPECT_EQ(microphone->stops, 1);
    EXPECT_TRUE(center.usages(CaptureDevice::microphone).empty());
    EXPECT_EQ(center.history().size(), 2u) << "the use going on ended with the switch";

    center.clearHistory();
    EXPECT_TRUE(center.history().empty());
    EXPECT_TRUE(center.events().empty());
  }
  EXPECT_EQ(defaults->boolValue(DeviceCenter::monitoringKey), false);
  EXPECT_EQ(defaults->boolValue("corvane.devices.notify.microphone"), false);
  DeviceCenter again(clock, makeMonitor(), defaults);
  again.setNotifier(std::make_unique<DeviceNotifier>(desktop, defaults));
  again.startMonitoring();
  EXPECT_FALSE(again.isRunning()) << "the switch was kept off";
  EXPECT_FALSE(again.notifiesStart(CaptureDevice::microphone));
  EXPECT_TRUE(again.notifiesStart(CaptureDevice::camera));
}

TEST(DeviceNotifier, TheSentenceSaysHowSureTheProgramIs) {
  const AttributedApp cheese{std::nullopt, std::nullopt, std::nullopt, "Cheese"};
  EXPECT_EQ(DeviceNotifier::startSentence({CaptureDevice::camera, {}, {}, cheese, AttributionConfidence::exact}),
            "Cheese started using the camera.");
  EXPECT_EQ(
      DeviceNotifier::startSentence({CaptureDevice::microphone, {}, {}, std::nullopt, AttributionConfidence::inferred}),
      "Probably Unknown app started using the microphone. Attribution is inferred.");
  EXPECT_EQ(DeviceNotifier::startSentence({CaptureDevice::camera, {}, {}, cheese, AttributionConfidence::unknown}),
            "An app started using the camera. Corvane could not tell which one.");
}

TEST(DeviceNotifier, AStartWaitsForThePermissionAndGoesOnlyIfAllowed) {
  const DeviceUsageEvent start{Uuid::random(), Date{1}, DeviceUsageTransition::started,
                               named(CaptureDevice::camera, 3)};
  for (const bool grants : {true, false}) {
    auto desktop = std::make_shared<testing::RecordingNotifier>();
    desktop->status = NotificationAuthorization::notDetermined;
    desktop->grants = grants;
    DeviceNotifier notifier(desktop, nullptr);
    notifier.notify(start);
    EXPECT_EQ(desktop->requests, 1);
    EXPECT_EQ(desktop->posted.size(), grants ? 1u : 0u);
    EXPECT_EQ(notifier.isBlockedBySystem(), !grants);
    notifier.notify({Uuid::random(), Date{2}, DeviceUsageTransition::stopped, start.usage});
    EXPECT_EQ(desktop->posted.size(), grants ? 1u : 0u) << "a stop is never announced";
  }
  DeviceNotifier demo(nullptr, nullptr);
  demo.notify(start);
  EXPECT_TRUE(demo.isEnabled(CaptureDevice::camera));
}

}  // namespace
}  // namespace corvane
