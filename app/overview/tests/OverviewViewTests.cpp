// The Overview section's view model and its two dashboards, offscreen.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

#include "InstalledDesktopEntry.hpp"
#include "ModelChangeLog.hpp"
#include "OverviewTestSupport.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/overview/OverviewViewModel.hpp"
#include "corvane/app/overview/RingMapItem.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using Case = ProtectionStatus::Case;
using testing::ViewHarness;

AppTraffic program(const std::string& name, double down, double up) {
  return {.bundleName = name, .path = "/usr/bin/" + name, .upBytesPerSecond = up, .downBytesPerSecond = down};
}

struct Overview : ::testing::Test {
  testing::FakeOverviewEnvironment env;
  OverviewViewModel model{&env};
  ViewHarness view;

  bool load() {
    if (!view.load("Corvane.Overview", "OverviewView", {{"model", QVariant::fromValue(&model)}})) return false;
    view.window()->resize(1000, 900);
    qobject_cast<QQuickItem*>(view.root())->setSize({1000, 900});
    layOut();
    return true;
  }
  void refresh() {
    model.flush();
    layOut();
  }
  void layOut() {
    view.settle();
    (void)view.grabImage();
    view.settle();
  }
  void traffic(std::vector<AppTraffic> programs) {
    TrafficSnapshot snapshot;
    snapshot.generatedAt = env.now();
    for (const AppTraffic& app : programs) snapshot.downBytesPerSecond += app.downBytesPerSecond;
    snapshot.topApps = std::move(programs);
    env.monitor->ingest(snapshot);
  }
  QString text(const QString& name) { return view.property(name, "text").toString(); }
  bool visible(const QString& name) {
    QQuickItem* item = view.find(name);
    return item && item->isVisible();
  }
  std::vector<QString> trafficIds() {
    std::vector<QString> ids;
    for (const QVariantMap& row : model.topTraffic()->rows()) ids.push_back(row.value("title").toString());
    return ids;
  }
};

TEST_F(Overview, TheHeroShowsEachStateWithTheControlThatFitsIt) {
  ASSERT_TRUE(load());
  struct Row {
    ProtectionStatus state;
    QString title;
    std::vector<const char*> shown;
  };
  const std::vector<Row> rows = {
      {{Case::notInstalled}, "Off", {"heroSetUp"}},
      {{Case::needsApproval}, "Needs approval", {"heroApprove", "heroGuide"}},
      {{Case::restartRequired}, "Restart needed", {"heroGuide"}},
      {{Case::protected_}, "Protected", {"heroSwitch", "heroSwitchLabel"}},
      {{Case::locked}, "Network Lock", {"heroSwitch", "heroSwitchLabel"}},
      {{Case::problem, "The filter stopped."}, "Problem", {"heroTryAgain", "heroGuide"}},
  };
  const std::vector<const char*> controls = {"heroSetUp",    "heroApprove", "heroGuide",
                                             "heroTryAgain", "heroSwitch",  "heroSwitchLabel"};
  for (const Row& row : rows) {
    env.setState(row.state);
    refresh();
    EXPECT_EQ(text("heroTitle"), row.title);
    for (const char* control : controls) {
      const bool expected = std::ranges::find(row.shown, std::string_view{control}) != row.shown.end();
      EXPECT_EQ(visible(control), expected) << row.title.toStdString() << ": " << control;
    }
  }
  EXPECT_EQ(text("heroDetail"), "The filter stopped.");
}

TEST_F(Overview, TheHeroControlsReachTheApplication) {
  ASSERT_TRUE(load());
  env.setState({Case::problem, "The filter stopped."});
  refresh();
  view.click("heroTryAgain");
  view.click("heroGuide");
  EXPECT_EQ(env.activations, 1);
  EXPECT_EQ(env.guides, 1);

  env.setState({Case::protected_});
  refresh();
  EXPECT_EQ(text("heroSwitchLabel"), "Protection on");
  view.click("heroSwitch");
  EXPECT_EQ(env.protectionWrites, std::vector<bool>{false});
  // The switch shows what the application holds, not the click.
  EXPECT_EQ(text("heroSwitchLabel"), "Protection on");
  env.switchOn = false;
  env.switchEnabled = false;
  env.setState({Case::off});
  refresh();
  EXPECT_EQ(text("heroSwitchLabel"), "Protection off");
  EXPECT_FALSE(view.find("heroSwitch")->isEnabled());
}

TEST_F(Overview, TheDetailCountsNewConnectionsAsTheyArrive) {
  env.logFlow("curl", "deb.debian.org", Verdict::deny, 30);
  model.flush();
  QSignalSpy changed(&model, &OverviewViewModel::heroChanged);
  env.logFlow("firefox", "www.mozilla.org", Verdict::allow);
  EXPECT_EQ(changed.count(), 0) << "a burst is coalesced to one recomputation";
  model.flush();
  EXPECT_EQ(changed.count(), 1);
  const auto oldest = env.log.events().back().date;
  EXPECT_EQ(model.hero().value("detail").toString().toStdString(),
            "2 connections checked since " + env.clockTime(oldest) + ", 1 blocked.");
}

TEST_F(Overview, AHeldConnectionIsAnsweredFromTheWaitingStripForGoodAndForTheWholeApp) {
  ASSERT_TRUE(load());
  EXPECT_FALSE(visible("waitingStrip"));
  const PromptRequest first = env.hold("curl", "deb.debian.org");
  const PromptRequest second = env.hold("wget", "ftp.gnu.org");
  refresh();
  ASSERT_TRUE(visible("waitingStrip"));
  EXPECT_EQ(model.waitingCount(), "2");
  EXPECT_TRUE(text("waitingText").contains("deb.debian.org"));
  const QString firstRow = "waitingRow_" + QString::fromStdString(first.id.text());
  QQuickItem* row = view.find(firstRow);
  ASSERT_NE(row, nullptr);
  QQuickItem* allow = nullptr;
  for (QQuickItem* item : row->findChildren<QQuickItem*>()) {
    if (item->objectName() == "waitingAllow") allow = item;
  }
  ASSERT_NE(allow, nullptr);
  view.click(allow);
  ASSERT_EQ(env.answers->answers.size(), 1u);
  EXPECT_EQ(env.answers->answers[0].first, first.id);
  EXPECT_EQ(env.answers->answers[0].second, (PromptDecision{Verdict::allow, RuleScope::forever, RuleGranularity::app}));
  refresh();
  EXPECT_EQ(model.waitingCount(), "1");
  EXPECT_EQ(view.find(firstRow), nullptr);
  model.answer(QString::fromStdString(second.id.text()), false);
  model.answer(QString::fromStdString(second.id.text()), false);
  ASSERT_EQ(env.answers->answers.size(), 2u) << "an answered prompt is answered once";
  EXPECT_EQ(env.answers->answers[1].second.verdict, Verdict::deny);
  refresh();
  EXPECT_FALSE(visible("waitingStrip"));
}

TEST_F(Overview, TopTrafficKeepsItsOrderWithinTheMarginAndOpensTheProgram) {
  env.logFlow("spotify", "spclient.wg.spotify.com");
  traffic({program("firefox", 1000, 0), program("spotify", 900, 0), program("curl", 100, 0)});
  model.flush();
  EXPECT_EQ(trafficIds(), (std::vector<QString>{"firefox", "spotify", "curl"}));
  traffic({program("firefox", 1000, 0), program("spotify", 1250, 0), program("curl", 100, 0)});
  model.flush();
  EXPECT_EQ(trafficIds(), (std::vector<QString>{"firefox", "spotify", "curl"})) << "1250 is within 1.3 x 1000";
  traffic({program("firefox", 1000, 0), program("spotify", 1400, 0), program("curl", 100, 0)});
  model.flush();
  EXPECT_EQ(trafficIds(), (std::vector<QString>{"spotify", "firefox", "curl"}));

  ASSERT_TRUE(load());
  view.click("trafficRow_spotify");
  ASSERT_EQ(env.shownApps.size(), 1u);
  EXPECT_EQ(env.shownApps[0].path, "/usr/bin/spotify");
  view.click("trafficRow_firefox");
  EXPECT_EQ(env.shownApps.size(), 1u) << "the log never saw firefox: nothing to open";
  view.click("openMap");
  EXPECT_EQ(env.mapsOpened, 1);
}

// Every program row of both dashboards draws the program's icon from its executable's path, as
// the Apps section and Connections do: the waiting strip, the recent apps' groups, top traffic,
// and in geek mode the busiest apps and the recent denials.
TEST_F(Overview, EveryProgramRowOfTheDashboardsDrawsItsProgramsIcon) {
  env.logFlow("curl", "tracker.example", Verdict::deny, 10);
  env.logFlow("firefox", "www.mozilla.org");
  const PromptRequest held = env.hold("wget", "ftp.gnu.org");
  traffic({program("spotify", 900, 0)});
  ASSERT_TRUE(load());
  const auto iconPath = [&](const QString& name) {
    QQuickItem* icon = view.find(name);
    return icon && icon->isVisible() ? icon->property("path").toString() : QString("(no icon)");
  };
  EXPECT_EQ(iconPath("waitingIcon_" + QString::fromStdString(held.id.text())), "/usr/bin/wget");
  EXPECT_EQ(iconPath("decisionIcon_curl"), "/usr/bin/curl");
  EXPECT_EQ(iconPath("decisionIcon_firefox"), "/usr/bin/firefox");
  EXPECT_EQ(iconPath("trafficIcon_spotify"), "/usr/bin/spotify");
  view.grab("overview-simple-icons.png");

  env.setGeek(true);
  refresh();
  view.grab("overview-geek-icons.png");
  EXPECT_EQ(iconPath("waitingIcon_" + QString::fromStdString(held.id.text())), "/usr/bin/wget");
  EXPECT_EQ(iconPath("appIcon_curl"), "/usr/bin/curl");
  EXPECT_EQ(iconPath("trafficIcon_spotify"), "/usr/bin/spotify");
  EXPECT_EQ(iconPath("denialIcon_tracker.example"), "/usr/bin/curl");
  // A host row has no program and draws none.
  EXPECT_EQ(iconPath("hostIcon_tracker.example"), "(no icon)");
}

// The filter reports a program by its executable's file name; the card names it as the Apps
// section does, by its desktop entry, and draws the entry's icon for its path.
TEST_F(Overview, TopTrafficNamesAProgramByItsDesktopEntry) {
  const testing::InstalledDesktopEntry& desktop = env.desktop;
  traffic({{.bundleName = "firefox-esr",
            .signingIdentifier = "deb.firefox-esr.firefox-esr",
            .path = desktop.program(),
            .downBytesPerSecond = 2000},
           program("curl", 100, 0)});
  model.flush();
  EXPECT_EQ(trafficIds(), (std::vector<QString>{"Firefox ESR", "curl"}));
  ASSERT_TRUE(load());
  EXPECT_TRUE(view.find("trafficRow_Firefox ESR"));
  EXPECT_EQ(view.property("trafficIcon_Firefox ESR", "path").toString(), QString::fromStdString(desktop.program()));
}

TEST_F(Overview, TheModeSwapsTheDashboardsAndTheGeekOneCountsTheLog) {
  env.logFlow("curl", "deb.debian.org", Verdict::deny, 20);
  env.logFlow("curl", "deb.debian.org", Verdict::allow, 10);
  env.logFlow("firefox", "www.mozilla.org", Verdict::ask);
  ASSERT_TRUE(load());
  const auto shown = [&] {
    auto* dashboard = view.property("overviewDashboard", "item").value<QQuickItem*>();
    return dashboard ? dashboard->childItems().value(0)->objectName() : QString{};
  };
  EXPECT_EQ(shown(), "simpleOverview");
  env.setGeek(true);
  refresh();
  EXPECT_EQ(shown(), "geekOverview");
  EXPECT_EQ(view.property("cellConnections", "value").toString(), "3");
  EXPECT_EQ(view.property("cellDenied", "value").toString(), "1");
  EXPECT_EQ(view.property("cellDenied", "detail").toString(), "33% of all");
  EXPECT_EQ(view.property("cellDefault", "value").toString(), "Ask");
  EXPECT_EQ(text("stripTitle"), "Protected");
  ASSERT_EQ(model.topHosts()->count(), 2);
  EXPECT_EQ(model.topHosts()->get(0).value("title").toString(), "deb.debian.org");
  view.click("appRow_curl");
  ASSERT_EQ(env.shownApps.size(), 1u);
  EXPECT_EQ(env.shownApps[0].path, "/usr/bin/curl");
  EXPECT_EQ(text("usageEmpty"), "Turn on Measure traffic volume in Settings under Traffic to chart daily usage.");
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST_F(Overview, TheRecentAppsMoveBetweenTheGroupsAsTheirDecisionChanges) {
  ASSERT_TRUE(load());
  EXPECT_TRUE(visible("recentAppsEmpty"));
  env.logFlow("curl", "deb.debian.org", Verdict::deny);
  env.logFlow("firefox", "www.mozilla.org");
  env.verdicts["/usr/bin/firefox"] = Verdict::allow;
  refresh();
  EXPECT_FALSE(visible("recentAppsEmpty"));
  ASSERT_EQ(model.appGroups().size(), 2);
  const auto group = [&](int at) { return model.appGroups()[at].toMap(); };
  EXPECT_EQ(group(0).value("title").toString(), "No decision yet");
  EXPECT_EQ(group(0).value("rows").toList()[0].toMap().value("name").toString(), "curl");
  EXPECT_EQ(group(1).value("title").toString(), "Decided");
  // Blocking curl as a whole decides it: it joins firefox.
  model.setAppVerdict("path:/usr/bin/curl", static_cast<int>(Verdict::deny));
  EXPECT_EQ(env.verdicts.at("/usr/bin/curl"), Verdict::deny);
  refresh();
  ASSERT_EQ(model.appGroups().size(), 1);
  EXPECT_EQ(group(0).value("detail").toString(), "2 apps");
  // Ask removes the decision.
  model.setAppVerdict("path:/usr/bin/curl", static_cast<int>(Verdict::ask));
  EXPECT_FALSE(env.verdicts.contains("/usr/bin/curl"));
  refresh();
  EXPECT_EQ(model.appGroups().size(), 2);
}

TEST_F(Overview, ARecentAppsRowStaysShownWhileOtherAppsComeAndItsActivityChanges) {
  ASSERT_TRUE(load());
  env.logFlow("curl", "deb.debian.org");
  refresh();
  const QPointer<QQuickItem> curl = view.find("appRow_curl");
  ASSERT_FALSE(curl.isNull());
  env.logFlow("firefox", "www.mozilla.org");
  env.logFlow("curl", "ftp.debian.org");
  refresh();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Updated in place: the same row, not one made anew for the changed list.
  ASSERT_FALSE(curl.isNull());
  EXPECT_EQ(view.find("appRow_curl"), curl.data());
  ASSERT_NE(view.find("appRow_firefox"), nullptr);
  const QVariantList rows = model.appGroups()[0].toMap().value("rows").toList();
  ASSERT_EQ(rows.size(), 2);
  // The view's rows are the plain groups' rows, in their order.
  const QQuickItem* first = view.find("appRow_" + rows[0].toMap().value("name").toString());
  const QQuickItem* second = view.find("appRow_" + rows[1].toMap().value("name").toString());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_LT(first->mapToScene({0, 0}).y(), second->mapToScene({0, 0}).y());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST_F(Overview, ANarrowWindowPutsTheHeroControlsBelowTheStatus) {
  ASSERT_TRUE(load());
  const auto below = [&] {
    QQuickItem* controls = view.find("heroControls");
    QQuickItem* detail = view.find("heroDetail");
    return controls->mapToScene({0, 0}).y() > detail->mapToScene({0, detail->height()}).y();
  };
  EXPECT_FALSE(below());
  qobject_cast<QQuickItem*>(view.root())->setSize({560, 900});
  view.window()->resize(560, 900);
  layOut();
  EXPECT_TRUE(below());
}

TEST_F(Overview, TheRingMapPaintsTheLogAndAClickOnAProgramOpensIt) {
  env.logFlow("curl", "deb.debian.org");
  env.logFlow("curl", "security.ubuntu.com");
  ASSERT_TRUE(load());
  auto* map = view.find<RingMapItem>("ringMap");
  ASSERT_NE(map, nullptr);
  EXPECT_GT(map->paintedFrames(), 0);
  RingMapModel* ring = model.ringMap();
  EXPECT_EQ(ring->summary(), "1 apps talking to 2 servers, 0 connections blocked.");
  EXPECT_TRUE(ring->animating()) << "shown in a visible window of the active application";
  // Where the program is drawn now (it may still glide after the card found its size).
  const auto shown = ring->scene().position("path:/usr/bin/curl");
  ASSERT_TRUE(shown);
  const MapPoint curl = *shown;
  const QPointF at = map->mapToScene({curl.x, curl.y});
  QTest::mouseClick(view.window(), Qt::LeftButton, Qt::NoModifier, at.toPoint());
  view.settle();
  ASSERT_EQ(env.shownApps.size(), 1u);
  EXPECT_EQ(env.shownApps[0].path, "/usr/bin/curl");
  // The section hidden (another one selected): the map stops and schedules no frame.
  qobject_cast<QQuickItem*>(view.root())->setVisible(false);
  view.settle();
  EXPECT_FALSE(ring->animating());
  const std::size_t frames = ring->frames();
  env.after(std::chrono::seconds(5));
  EXPECT_EQ(ring->frames(), frames);
}

TEST_F(Overview, ABusiestHostWhoseCountsChangeIsUpdatedWhereItIs) {
  env.setGeek(true);
  env.logFlow("curl", "deb.debian.org", Verdict::allow, 20);
  env.logFlow("curl", "deb.debian.org", Verdict::allow, 10);
  env.logFlow("firefox", "www.mozilla.org", Verdict::allow, 5);
  ASSERT_TRUE(load());
  refresh();
  const QPointer<QObject> debian = view.findObject("hostRow_deb.debian.org");
  const QPointer<QObject> mozilla = view.findObject("hostRow_www.mozilla.org");
  ASSERT_TRUE(debian && mozilla);
  testing::ModelChangeLog log(*model.topHosts());
  env.logFlow("firefox", "www.mozilla.org", Verdict::deny);
  refresh();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"change 1-1"})) << "the busiest row is as it was";
  EXPECT_EQ(model.topHosts()->get(1).value("denied").toInt(), 1);
  view.settleFrame();
  EXPECT_EQ(view.findObject("hostRow_deb.debian.org"), debian.data());
  EXPECT_EQ(view.findObject("hostRow_www.mozilla.org"), mozilla.data()) << "the changed row is the same item";
}

}  // namespace
}  // namespace corvane
