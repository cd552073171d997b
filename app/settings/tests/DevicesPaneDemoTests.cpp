// The Camera and Mic pane in demo mode: the demo's simulated camera and microphone behind it and
// its switches reaching the device centre. The demo's backing is for a simulated centre only; a
// pane with no backing at all says its rows are not available.

#include <gtest/gtest.h>

#include "SettingsTestSupport.hpp"
#include "corvane/app/filtercontrol/DemoDevices.hpp"
#include "corvane/app/settings/DeviceCenterSettings.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"

namespace corvane {
namespace {

class DemoDevicesPane : public ::testing::Test {
 protected:
  DemoDevicesPane() {
    demo.start();
    env.deviceSettings = backing.get();
    env.pane = SettingsPane::devices;
  }
  QVariantMap shownRow(const SettingsViewModel& model, const QString& label) const {
    for (const QVariant& group : model.groups()) {
      for (const QVariant& row : group.toMap().value("rows").toList()) {
        if (row.toMap().value("label").toString() == label) return row.toMap();
      }
    }
    return {};
  }

  testing::FakeSettingsEnvironment env;
  DeviceCenter center{env.clock, true};
  DemoDevices demo{&center, env.scheduler, env.clock, env.defaults};
  std::unique_ptr<DeviceCenterSettings> backing = DeviceCenterSettings::forSimulated(&center);
};

TEST_F(DemoDevicesPane, ShowsTheDemosDevicesAndItsSwitchesReachTheCentre) {
  ASSERT_NE(backing, nullptr);
  SettingsViewModel model{&env};
  ASSERT_EQ(model.paneView(), SettingsViewModel::DevicesPane);
  for (const char* label :
       {"Monitor camera and microphone", "Notify me when the camera starts", "Notify me when the microphone starts"}) {
    const QVariantMap row = shownRow(model, label);
    EXPECT_EQ(row.value("control").toString(), "toggle") << label;
    EXPECT_TRUE(row.value("on").toBool()) << label;
    EXPECT_TRUE(row.value("enabled").toBool()) << label;
  }
  EXPECT_EQ(shownRow(model, "Camera attribution").value("value").toString(), "Holders read from the kernel");
  // Ten uses of the demo's past and three going on: a start and a stop each, a start each.
  ASSERT_EQ(center.historyEventCount(), 23u);
  const QVariantMap history = shownRow(model, "History");
  EXPECT_EQ(history.value("value").toString(), "23 of 200 events");
  EXPECT_TRUE(history.value("buttons").toList().at(0).toMap().value("enabled").toBool());

  model.act("clearHistory");
  EXPECT_TRUE(center.history().empty());
  EXPECT_EQ(shownRow(model, "History").value("value").toString(), "3 of 200 events") << "the uses going on stay";

  model.act("notifyCamera", false);
  EXPECT_FALSE(center.notifiesStart(CaptureDevice::camera));
  EXPECT_FALSE(shownRow(model, "Notify me when the camera starts").value("on").toBool());
  EXPECT_TRUE(shownRow(model, "Notify me when the microphone starts").value("on").toBool());

  model.act("monitoring", false);
  EXPECT_FALSE(center.monitoringEnabled());
  EXPECT_FALSE(center.isInUse(CaptureDevice::camera)) << "the tray shows nothing in use";
  EXPECT_FALSE(shownRow(model, "Monitor camera and microphone").value("on").toBool());
  EXPECT_EQ(shownRow(model, "Camera attribution").value("value").toString(), "Monitor stopped");
  EXPECT_FALSE(shownRow(model, "Notify me when the microphone starts").value("enabled").toBool());
  EXPECT_EQ(shownRow(model, "History").value("value").toString(), "6 of 200 events");
}

TEST_F(DemoDevicesPane, TheDemosUnattributedCameraReadsAsUnavailable) {
  center.setSimulatedAttributionAvailable(false);
  SettingsViewModel model{&env};
  EXPECT_EQ(shownRow(model, "Camera attribution").value("value").toString(),
            "Unavailable, camera apps show as unknown");
}

TEST(LiveDevicesPane, OnlyASimulatedCentreGetsTheDemoBackingAndAPaneWithoutBackingSaysNotAvailableYet) {
  testing::FakeSettingsEnvironment env;
  DeviceCenter live(env.clock, false);
  EXPECT_EQ(DeviceCenterSettings::forSimulated(&live), nullptr);
  EXPECT_EQ(DeviceCenterSettings::forSimulated(nullptr), nullptr);
  env.pane = SettingsPane::devices;
  SettingsViewModel model{&env};
  bool found = false;
  for (const QVariant& group : model.groups()) {
    for (const QVariant& row : group.toMap().value("rows").toList()) {
      if (row.toMap().value("label").toString() != "Monitor camera and microphone") continue;
      found = true;
      EXPECT_EQ(row.toMap().value("value").toString(), "Not available yet");
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace corvane
