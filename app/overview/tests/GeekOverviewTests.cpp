// The geek dashboard's cards and the simple dashboard's restriction panel and device strip, on
// the overview's view model over a fake environment, offscreen.

#include <gtest/gtest.h>

#include <QQuickItem>

#include "OverviewTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/overview/GeekCards.hpp"
#include "corvane/app/overview/OverviewViewModel.hpp"
#include "corvane/app/traffic/ThroughputText.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Case = ProtectionStatus::Case;
using testing::ViewHarness;

struct Dashboard : ::testing::Test {
  testing::FakeOverviewEnvironment env;
  std::unique_ptr<OverviewViewModel> model = std::make_unique<OverviewViewModel>(&env);
  ViewHarness view;

  bool load(int width = 1200) {
    if (!view.load("Corvane.Overview", "OverviewView", {{"model", QVariant::fromValue(model.get())}})) return false;
    view.window()->resize(width, 1400);
    qobject_cast<QQuickItem*>(view.root())->setSize({static_cast<double>(width), 1400});
    refresh();
    return true;
  }
  void refresh() {
    model->flush();
    view.settle();
    (void)view.grabImage();
    view.settle();
  }
  void live(double down, double up) {
    TrafficSnapshot snapshot;
    snapshot.generatedAt = env.now();
    snapshot.downBytesPerSecond = down;
    snapshot.upBytesPerSecond = up;
    AppTraffic app{.bundleName = "curl", .path = "/usr/bin/curl", .upBytesPerSecond = up, .downBytesPerSecond = down};
    snapshot.topApps = {app};
    env.monitor->ingest(snapshot);
  }
  QString text(const QString& name) { return view.property(name, "text").toString(); }
  bool visible(const QString& name) {
    QQuickItem* item = view.find(name);
    return item && item->isVisible();
  }
};

TEST_F(Dashboard, RecentDenialsNameTheRuleThatDecidesNowAndOpenConnectionsOnDenials) {
  Rule block;
  block.id = Uuid::random();
  block.app = AppMatcher::path("/usr/bin/mail");
  block.host = HostMatcher::exact("imap.example");
  block.action = Verdict::deny;
  env.rules.setRules({block});
  env.logFlow("mail", "imap.example", Verdict::deny, 30);
  env.logFlow("curl", "tracker.example", Verdict::deny, 20);
  env.logFlow("curl", "deb.debian.org", Verdict::allow, 10);
  env.setGeek(true);
  ASSERT_TRUE(load());
  ASSERT_EQ(model->denials()->count(), 2);
  EXPECT_EQ(model->denials()->get(0)["host"].toString(), "tracker.example");
  EXPECT_EQ(view.property("denialRow_imap.example", "visible").toBool(), true);
  EXPECT_EQ(model->denials()->get(1)["rule"].toString(), QString::fromStdString(summaryLine(block)));
  EXPECT_EQ(model->denials()->get(0)["rule"].toString(), "default verdict");
  // The rule deleted since: the row names what decides today.
  env.rules.setRules({});
  refresh();
  EXPECT_EQ(model->denials()->get(1)["rule"].toString(), "default verdict");
  ASSERT_TRUE(view.click("showAllDenied"));
  EXPECT_EQ(env.deniedShown, 1);
  EXPECT_EQ(view.property("cellActiveRules", "value").toString(), "0");

  env.log.clear();
  refresh();
  EXPECT_TRUE(visible("nothingDenied"));
  EXPECT_TRUE(visible("showAllDenied"));
}

TEST_F(Dashboard, ThroughputShowsAHintWithoutLiveFiguresAndTheChartWithThem) {
  env.setGeek(true);
  ASSERT_TRUE(load());
  EXPECT_TRUE(visible("throughputHint"));
  EXPECT_FALSE(visible("throughputChart"));
  EXPECT_TRUE(visible("autoscaleSwitch"));
  env.monitor->start();
  live(3'000'000, 80'000);
  refresh();
  ASSERT_TRUE(model->throughputCard()["fresh"].toBool());
  EXPECT_FALSE(visible("throughputHint"));
  EXPECT_TRUE(visible("throughputChart"));
  EXPECT_TRUE(visible("readoutDown"));
  EXPECT_EQ(model->throughputCard()["value"].toString(),
            "Down " + QString::fromStdString(throughputRateText(3'000'000)) + "/s, up " +
                QString::fromStdString(throughputRateText(80'000)) + "/s");
  EXPECT_FALSE(model->throughputCard()["downLine"].toList().isEmpty());

  // Off holds the fixed scale: 3 MB/s is drawn at the top edge. The choice is kept.
  ASSERT_TRUE(view.click("autoscaleSwitch"));
  refresh();
  EXPECT_FALSE(model->throughputCard()["autoscale"].toBool());
  for (const QVariant& point : model->throughputCard()["downLine"].toList()) EXPECT_DOUBLE_EQ(point.toPointF().y(), 0);
  EXPECT_EQ(env.userDefaults->boolValue(geek::autoscaleKey), false);
  OverviewViewModel again(&env);
  EXPECT_FALSE(again.throughputCard()["autoscale"].toBool());
}

TEST_F(Dashboard, DataPerAppSwitchesBetweenSinceLaunchAndThirtyDaysAndKeepsTheChoice) {
  env.storedHistory = ThroughputMonitor::demoHistory(env.now());
  env.monitor->start();
  env.setGeek(true);
  ASSERT_TRUE(load());
  EXPECT_TRUE(model->dataPerApp()["rows"].toList().isEmpty()) << "nothing measured since launch";
  EXPECT_FALSE(text("dataPerAppEmpty").isEmpty());
  model->setDataLast30(true);
  refresh();
  const QVariantList rows = model->dataPerApp()["rows"].toList();
  ASSERT_EQ(rows.size(), 6);
  EXPECT_DOUBLE_EQ(rows[0].toMap()["downFraction"].toDouble() + rows[0].toMap()["upFraction"].toDouble(), 1.0);
  EXPECT_TRUE(visible("dataRow_" + rows[0].toMap()["name"].toString()));
  EXPECT_EQ(env.userDefaults->boolValue(geek::dataLast30Key), true);
  // Thirty days of history fill all thirty columns.
  int filled = 0;
  for (const QVariant& column : model->usage()["columns"].toList())
    filled += column.toMap()["downFraction"].toDouble() > 0;
  EXPECT_EQ(filled, 30);
  EXPECT_GE(model->usage()["ticks"].toList().size(), 2);
  EXPECT_EQ(model->usage()["dayLabels"].toList().size(), 5);
}

// Data per app names a program by its desktop entry, as the Apps section does: what was measured
// since launch, and the stored history, which an older run wrote with the executable's file name.
TEST_F(Dashboard, DataPerAppNamesAProgramByItsDesktopEntry) {
  const testing::InstalledDesktopEntry& desktop = env.desktop;
  const std::string key = "deb.firefox-esr.firefox-esr";
  env.storedHistory.apps[key] = {"firefox-esr", desktop.program()};
  env.storedHistory.days[TrafficHistory::dayKey(env.now())][key] = {1'000'000, 9'000'000};
  env.monitor->start();
  env.setGeek(true);
  ASSERT_TRUE(load());
  const auto names = [&] {
    std::vector<QString> shown;
    for (const QVariant& row : model->dataPerApp()["rows"].toList()) shown.push_back(row.toMap()["name"].toString());
    return shown;
  };
  for (int i = 0; i < 3; ++i) {
    TrafficSnapshot snapshot;
    snapshot.generatedAt = env.now();
    snapshot.downBytesPerSecond = 5000;
    snapshot.topApps = {
        {.bundleName = "firefox-esr", .signingIdentifier = key, .path = desktop.program(), .downBytesPerSecond = 5000}};
    env.monitor->ingest(snapshot);
    env.after(4s);
  }
  refresh();
  EXPECT_EQ(names(), std::vector<QString>{"Firefox ESR"}) << "since launch";
  EXPECT_TRUE(visible("dataRow_Firefox ESR"));
  model->setDataLast30(true);
  refresh();
  EXPECT_EQ(names(), std::vector<QString>{"Firefox ESR"}) << "the last 30 days";
  EXPECT_EQ(env.monitor->history().apps.at(key).name, "Firefox ESR") << "the history keeps the name it shows";
}

TEST_F(Dashboard, ThePulseCountsTheLastHourAndItsTimelineRunsOnlyWhileShown) {
  env.logFlow("curl", "a.example", Verdict::allow, 3500);
  env.logFlow("curl", "a.example", Verdict::deny, 100);
  env.setGeek(true);
  model->flush();
  EXPECT_FALSE(model->timelineRunning());
  const std::size_t before = env.manualScheduler->activeTimers();
  model->setShown(true);
  model->flush();
  EXPECT_TRUE(model->timelineRunning());
  EXPECT_EQ(env.manualScheduler->activeTimers(), before + 1);
  const auto legend = [&] {
    QStringList counts;
    for (const QVariant& item : model->pulse()["legend"].toList()) counts << item.toMap()["accessible"].toString();
    return counts.join(", ");
  };
  EXPECT_EQ(legend(), "1 allowed, 0 asked, 1 denied");
  // Without a new event the hour moves on with the 15 s timeline.
  env.after(120s);
  model->flush();
  EXPECT_EQ(legend(), "0 allowed, 0 asked, 1 denied");
  const std::size_t shown = env.manualScheduler->activeTimers();
  model->setShown(false);
  EXPECT_FALSE(model->timelineRunning());
  EXPECT_EQ(env.manualScheduler->activeTimers(), shown - 1);
}

TEST_F(Dashboard, TheStripsCompactControlsSwitchProtection) {
  env.setGeek(true);
  ASSERT_TRUE(load());
  EXPECT_EQ(text("compactSwitchLabel"), "Protection");
  ASSERT_TRUE(view.click("compactSwitch"));
  ASSERT_EQ(env.protectionWrites.size(), 1u);
  EXPECT_FALSE(env.protectionWrites[0]);
  env.setState({Case::needsApproval});
  refresh();
  EXPECT_TRUE(visible("compactApprove"));
  ASSERT_TRUE(view.click("compactApprove"));
  EXPECT_EQ(env.activations, 1);
}

TEST_F(Dashboard, TheRestrictionPanelShowsOnlyWhileTheFilterJudgesTraffic) {
  ASSERT_TRUE(load());
  struct Row {
    ProtectionStatus state;
    bool shown;
  };
  for (const Row& row : std::vector<Row>{{{Case::protected_}, true},
                                         {{Case::locked}, true},
                                         {{Case::travel}, true},
                                         {{Case::problem, "The filter stopped."}, false},
                                         {{Case::off}, false},
                                         {{Case::notInstalled}, false}}) {
    env.setState(row.state);
    refresh();
    EXPECT_EQ(visible("restrictionPanel"), row.shown) << static_cast<int>(row.state.kind);
  }
  env.setState({Case::locked});
  refresh();
  // Directly under the status card.
  const QQuickItem* hero = view.find("protectionHero");
  const QQuickItem* panel = view.find("restrictionPanel");
  ASSERT_TRUE(hero && panel);
  EXPECT_NEAR(panel->y(), hero->y() + hero->height() + 18, 1);
}

TEST_F(Dashboard, TheDeviceStripSaysWhoUsesTheCameraAndMicrophone) {
  ASSERT_TRUE(load());
  DeviceStatusStripModel* strip = model->deviceStrip();
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->halves()->count(), 2);
  EXPECT_EQ(strip->halves()->get(0)["summary"].toString(), "not in use");
  DeviceUsage zoom;
  zoom.device = CaptureDevice::camera;
  zoom.app = AttributedApp{};
  zoom.app->displayName = "Zoom";
  zoom.attribution = AttributionConfidence::exact;
  env.deviceCenter.simulate({zoom}, CaptureDevice::camera, env.now());
  refresh();
  EXPECT_EQ(strip->halves()->get(0)["summary"].toString(), "Zoom, 0 s");
  EXPECT_TRUE(strip->halves()->get(0)["inUse"].toBool());
  EXPECT_FALSE(strip->halves()->get(1)["inUse"].toBool());
  EXPECT_TRUE(visible("deviceHalf-camera"));
  EXPECT_EQ(view.property("deviceStripDetails", "text").toString(), env.geek ? "Camera & Mic" : "Details");
  EXPECT_TRUE(view.click("deviceStripDetails"));
  EXPECT_EQ(env.deviceViewsFake.opened, 1);
}

TEST_F(Dashboard, AppRowsCarryTheirLastHourInThirtyColumns) {
  env.logFlow("curl", "a.example", Verdict::allow, 30);
  env.logFlow("curl", "a.example", Verdict::deny, 20);
  ASSERT_TRUE(load());
  const QVariantList groups = model->appGroups();
  ASSERT_FALSE(groups.isEmpty());
  const QVariantList activity = groups[0].toMap()["rows"].toList()[0].toMap()["activity"].toList();
  ASSERT_EQ(activity.size(), 30);
  EXPECT_EQ(activity[29].toMap()["allowed"].toLongLong(), 1);
  EXPECT_EQ(activity[29].toMap()["denied"].toLongLong(), 1);
  EXPECT_TRUE(visible("appActivity"));
}

}  // namespace
}  // namespace corvane
