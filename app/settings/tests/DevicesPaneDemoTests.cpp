// The Camera and Mic pane in demo mode: the demo's simulated camera and microphone behind it and
// its switches reaching the device centre. The demo's backing is for a simulated centre only; a
// pane with no backing at all says its rows are not available.

#include <gtest/gtest.h>

#include <QPointer>

#include "ModelChangeLog.hpp"
#include "SettingsTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/filtercontrol/DemoDevices.hpp"
#include "corvane/app/settings/DeviceCenterSettings.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"

namespace corvane {
namespace {

// The shown row of that label, from any group.
QVariantMap shownRow(SettingsViewModel& model, const QString& label) {
  for (int group = 0; group < model.groups()->count(); ++group) {
    const auto* rows = qobject_cast<KeyedListModel*>(model.groups()->get(group).value("rows").value<QObject*>());
    if (const int at = rows ? rows->indexOf(label) : -1; at >= 0) return rows->get(at);
  }
  return {};
}

class DemoDevicesPane : public ::testing::Test {
 protected:
  DemoDevicesPane() {
    demo.start();
    env.deviceSettings = backing.get();
    env.pane = SettingsPane::devices;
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

TEST_F(DemoDevicesPane, ASwitchChangesItsOwnRowAndTheOtherRowsStayTheSameItems) {
  SettingsViewModel model{&env};
  KeyedListModel* rows = nullptr;
  for (int group = 0; group < model.groups()->count() && !rows; ++group) {
    auto* candidate = qobject_cast<KeyedListModel*>(model.groups()->get(group).value("rows").value<QObject*>());
    if (candidate && candidate->indexOf("Notify me when the camera starts") >= 0) rows = candidate;
  }
  ASSERT_TRUE(rows);
  const int camera = rows->indexOf("Notify me when the camera starts");
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Settings", "SettingsGroups",
                        {{"groups", QVariant::fromValue(static_cast<QObject*>(model.groups()))}, {"caption", ""}}));
  view.resize(640, 900);
  const QPointer<QObject> monitor = view.findObject("settingsRow_Monitor camera and microphone");
  const QPointer<QObject> cameraRow = view.findObject("settingsRow_Notify me when the camera starts");
  ASSERT_TRUE(monitor && cameraRow);
  testing::ModelChangeLog groupsLog(*model.groups());
  testing::ModelChangeLog rowsLog(*rows);

  model.act("notifyCamera", false);
  view.settleFrame();
  const std::string change = "change " + std::to_string(camera) + "-" + std::to_string(camera);
  EXPECT_EQ(rowsLog.take(), (std::vector<std::string>{change}));
  EXPECT_TRUE(groupsLog.take().empty()) << "no group changed";
  EXPECT_EQ(view.findObject("settingsRow_Monitor camera and microphone"), monitor.data());
  EXPECT_EQ(view.findObject("settingsRow_Notify me when the camera starts"), cameraRow.data())
      << "the switched row is updated in place";
  EXPECT_FALSE(rows->get(camera).value("on").toBool());
}

TEST(LiveDevicesPane, OnlyASimulatedCentreGetsTheDemoBackingAndAPaneWithoutBackingSaysNotAvailableYet) {
  testing::FakeSettingsEnvironment env;
  DeviceCenter live(env.clock, false);
  EXPECT_EQ(DeviceCenterSettings::forSimulated(&live), nullptr);
  EXPECT_EQ(DeviceCenterSettings::forSimulated(nullptr), nullptr);
  env.pane = SettingsPane::devices;
  SettingsViewModel model{&env};
  const QVariantMap row = shownRow(model, "Monitor camera and microphone");
  ASSERT_FALSE(row.isEmpty());
  EXPECT_EQ(row.value("value").toString(), "Not available yet");
}

}  // namespace
}  // namespace corvane
