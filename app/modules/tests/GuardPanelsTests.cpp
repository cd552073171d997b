// The process guard's and the Wi-Fi guard's panels: their rows and lines by table, their models
// over the module manager's centres, and the views offscreen inside the catalogue.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "DesktopWords.hpp"
#include "QtTestSupport.hpp"
#include "RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/GuardDemo.hpp"
#include "corvane/app/modules/ModulesCatalogModel.hpp"
#include "corvane/app/modules/ProcessGuardDetailModel.hpp"
#include "corvane/app/modules/WifiGuardDetailModel.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using enum ModuleID;
using testing::ViewHarness;

std::vector<std::string> states(const GuardHealthChain& chain) {
  std::vector<std::string> out;
  for (const GuardStepRow& row : guardStepRows(chain)) out.push_back(row.state);
  return out;
}

TEST(ProcessGuardPanelRows, EachStepPlacedAgainstTheChain) {
  using S = GuardSetupStage;
  using C = GuardClientState;
  struct Case {
    GuardHealthChain chain;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {GuardHealthChain::make(false, S::active, C::running), {"current", "notYet", "notYet", "notYet"}},
      {GuardHealthChain::make(true, S::failed, std::nullopt), {"failed", "notYet", "notYet", "notYet"}},
      {GuardHealthChain::make(true, S::awaitingReboot, std::nullopt), {"done", "current", "notYet", "notYet"}},
      {GuardHealthChain::make(true, S::active, C::needsFullDiskAccess), {"done", "done", "current", "notYet"}},
      {GuardHealthChain::make(true, S::active, C::notEntitled), {"done", "done", "done", "failed"}},
      {GuardHealthChain::make(true, S::failed, C::running), {"done", "done", "done", "done"}},
  };
  for (const Case& c : cases) EXPECT_EQ(states(c.chain), c.expected);
  const auto rows = guardStepRows(GuardHealthChain::make(true, S::active, C::failed));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].stateText, "Failed");
  EXPECT_EQ(rows[0].stateText, "Done");
  for (const GuardStepRow& row : rows) {
    EXPECT_FALSE(testing::namesAnotherSystem(row.title + " " + row.detail)) << row.title;
  }
}

TEST(ProcessGuardPanelRows, EachStateHasItsMarkItsEmphasisAndItsName) {
  using S = GuardSetupStage;
  using C = GuardClientState;
  using M = ProcessGuardDetailModel;
  struct Expected {
    GuardStepState kind;
    M::StepState named;
    std::string symbol;
    bool emphasized;
  };
  const Expected done{GuardStepState::done, M::StepDone, "checkmark", false};
  const Expected current{GuardStepState::current, M::StepCurrent, "", true};
  const Expected failed{GuardStepState::failed, M::StepFailed, "xmark.circle.fill", true};
  const Expected notYet{GuardStepState::notYet, M::StepNotYet, "", false};
  struct Case {
    GuardHealthChain chain;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      {GuardHealthChain::make(false, S::active, C::running), {current, notYet, notYet, notYet}},
      {GuardHealthChain::make(true, S::failed, std::nullopt), {failed, notYet, notYet, notYet}},
      {GuardHealthChain::make(true, S::active, C::needsFullDiskAccess), {done, done, current, notYet}},
      {GuardHealthChain::make(true, S::active, C::notEntitled), {done, done, done, failed}},
  };
  for (const Case& c : cases) {
    const std::vector<GuardStepRow> rows = guardStepRows(c.chain);
    ASSERT_EQ(rows.size(), c.expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].kind, c.expected[i].kind) << i;
      EXPECT_EQ(M::stateFor(rows[i].kind), c.expected[i].named) << i;
      EXPECT_EQ(rows[i].symbol, c.expected[i].symbol) << i;
      EXPECT_EQ(rows[i].emphasized, c.expected[i].emphasized) << i;
    }
  }
}

TEST(ProcessGuardPanelRows, StatusLineFollowsTheChainOnceAGuardReports) {
  const auto line = [](std::optional<GuardHealthChain> chain) {
    ModuleStatusInputs in;
    in.installed = in.enabled = true;
    in.guardChain = chain;
    in.guardMode = "Protect";
    return moduleStatusLine(ModuleManifest::manifest(processGuard), in);
  };
  using S = GuardSetupStage;
  EXPECT_EQ(line(std::nullopt), (ModuleStatusLine{"Guard not available yet", Tone::AmberMark}));
  EXPECT_EQ(line(GuardHealthChain{}), (ModuleStatusLine{"Watching, Protect", Tone::Accent}));
  EXPECT_EQ(line(GuardHealthChain::make(true, S::failed, std::nullopt)),
            (ModuleStatusLine{"Guard failed to start", Tone::Red}));
  EXPECT_EQ(line(GuardHealthChain::make(true, S::needsApproval, std::nullopt)),
            (ModuleStatusLine{"Needs administrator approval", Tone::AmberMark}));
  EXPECT_EQ(line(GuardHealthChain::make(true, S::active, std::nullopt)), (ModuleStatusLine{"Starting", std::nullopt}));
}

class GuardPanels : public ::testing::Test {
 protected:
  GuardPanels() {
    rules.setLink(link);
    rules.receiveSettings(FilterSettings{});
  }
  ModuleManager::Parts parts() {
    ModuleManager::Parts parts{clock,
                               std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
                               InboundBlockStore(folder / "inbound-blocks.json", clock),
                               ModuleActivationsStore(folder / "modules.json", clock),
                               nullptr,
                               {},
                               folder / "GeoIP",
                               false,
                               {}};
    // The Wi-Fi guard's network is the test's, never this computer's.
    parts.wifiMonitor = WifiGuardCenter::MonitorFactory{};
    return parts;
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{790'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  RulesClient rules{scheduler, clock, std::make_shared<UserDefaults>(folder / "defaults.json", clock)};
  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
  ModuleManager modules{&rules.filterSettings(), parts()};
  SceneProfilesManager profiles{&rules.filterSettings(), &modules,
                                SceneProfilesStore(folder / "scene-profiles.json", clock)};
};

TEST_F(GuardPanels, TheProcessGuardPanelFollowsTheGuardAndTheModule) {
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  ProcessGuardDetailModel& panel = *catalog.processGuardPanel();
  catalog.select("processGuard");
  EXPECT_EQ(catalog.detailPanel(), "") << "the panel shows once the module is on";
  catalog.turnOn("processGuard");
  EXPECT_EQ(catalog.detailPanel(), "processGuard");
  EXPECT_EQ(panel.steps()[0].toMap().value("state").toString(), "current");
  EXPECT_EQ(panel.statusTitle(), "Not watching yet");
  EXPECT_EQ(panel.statusSubtitle(), "Finish the highlighted step above.");
  EXPECT_EQ(catalog.detailStatus(), "Guard not available yet");

  QSignalSpy changed(&panel, &ProcessGuardDetailModel::changed);
  modules.processGuard().report(GuardSetupStage::active, GuardClientState::needsFullDiskAccess, GuardMode::off);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(panel.steps()[2].toMap().value("state").toString(), "current");
  EXPECT_EQ(catalog.detailStatus(), "Some filesystems unwatched");
  modules.processGuard().report(GuardSetupStage::active, GuardClientState::needsFullDiskAccess, GuardMode::off);
  EXPECT_EQ(changed.count(), 1) << "the same report changes nothing";

  modules.processGuard().report(GuardSetupStage::active, GuardClientState::running, GuardMode::off);
  EXPECT_TRUE(panel.watching());
  EXPECT_EQ(panel.modeText(), "Monitor") << "a configuration that says off reads as monitor";
  EXPECT_EQ(catalog.detailStatus(), "Watching, Monitor");

  catalog.turnOff("processGuard");
  EXPECT_EQ(catalog.detailPanel(), "");
  catalog.askRemoval();
  catalog.confirmRemoval();
  EXPECT_EQ(panel.steps()[0].toMap().value("state").toString(), "current")
      << "a removed module starts again at installing, whatever the guard said";
}

TEST_F(GuardPanels, TheProcessGuardPageSaysWhatTheGuardDoesAndKeepsTheNoticeSwitch) {
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  ProcessGuardDetailModel& panel = *catalog.processGuardPanel();
  panel.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  ProcessGuardCenter& guard = modules.processGuard();
  guard.setDefaults(std::make_shared<UserDefaults>(folder / "defaults.json", clock));
  modules.install(processGuard);
  guard.setUnitState(SystemUnitState::Case::active);
  guard.setConnected(true);
  guard.receiveStatus(GuardStatus{GuardClientState::running, std::nullopt, GuardMode::protect, true, "1", 1204, 3});
  guard.report(GuardSetupStage::active, GuardClientState::running, GuardMode::protect);
  panel.refresh();
  EXPECT_EQ(panel.statusTitle(), "Watching, Protect");
  EXPECT_EQ(panel.statusSubtitle(), "1,204 launches seen, 3 blocked.");
  EXPECT_EQ(panel.shieldTone(), Tone::Accent);
  EXPECT_TRUE(panel.showsFailsOpen());
  EXPECT_FALSE(panel.hasIssue());
  catalog.setGeekMode(false);
  EXPECT_FALSE(panel.showsOpenProcesses()) << "simple mode";
  catalog.setGeekMode(true);
  EXPECT_TRUE(panel.showsOpenProcesses());
  QSignalSpy opened(&panel, &ProcessGuardDetailModel::openRequested);
  panel.openProcesses();
  EXPECT_EQ(opened.count(), 1);

  panel.setNotifyBlocked(false);
  EXPECT_FALSE(guard.notifyBlocked());
  ProcessGuardCenter restarted(false);
  restarted.setDefaults(std::make_shared<UserDefaults>(folder / "defaults.json", clock));
  EXPECT_FALSE(restarted.notifyBlocked()) << "the switch outlives a restart";
}

TEST_F(GuardPanels, DemoModePlaysAGuardThatWatches) {
  ProcessGuardCenter guard(true);
  EXPECT_FALSE(guard.hasGuard());
  guard.setActive(true);
  EXPECT_TRUE(guard.hasGuard());
  EXPECT_EQ(guard.healthChain(true), GuardHealthChain{});
  const std::size_t played = demoGuardLaunches(Date::now()).size();
  ASSERT_EQ(guard.log().events.size(), played);
  EXPECT_EQ(std::ranges::count(guard.log().events, false, &GuardEvent::allowed), 3) << "a download twice, one more";
  EXPECT_EQ(guard.status()->launchesSeen, 4821);
  guard.setActive(false);
  guard.setActive(true);
  EXPECT_EQ(guard.log().events.size(), 2 * played) << "switched on again: the launches again at the front";
}

TEST_F(GuardPanels, TheWifiPanelListsTrustedNetworksByIdAndDropsOne) {
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  WifiGuardDetailModel& panel = *catalog.wifiGuardPanel();
  WifiGuardCenter& guard = modules.wifiGuard();
  catalog.select("wifiGuard");
  catalog.turnOn("wifiGuard");
  EXPECT_EQ(catalog.detailPanel(), "wifiGuard");
  EXPECT_FALSE(panel.hasTrusted());
  EXPECT_EQ(panel.titleWords(), "No network");
  EXPECT_EQ(panel.symbol(), "wifi.slash");

  guard.setTrusted({"wifi|wlp2s0@10.0.0.10", "wifi|wlp2s0@10.0.0.9", "wired|enp3s0"});
  ASSERT_EQ(panel.networks()->rowCount(), 3);
  EXPECT_EQ(panel.networks()->rows()[0].id, "wifi|wlp2s0@10.0.0.9");
  guard.setCurrentNetwork(NetworkIdentity{NetworkKind::wifi, "wlp2s0@10.0.0.10", ""});
  EXPECT_EQ(panel.status(), "Trusted.");
  EXPECT_EQ(catalog.detailStatus(), "Trusted network");
  EXPECT_EQ(panel.symbolTone(), Tone::Accent);
  EXPECT_EQ(catalog.detailTone(), Tone::Accent);
  EXPECT_TRUE(panel.networks()->rows()[1].current);

  QSignalSpy removed(panel.networks(), &QAbstractItemModel::rowsRemoved);
  QSignalSpy inserted(panel.networks(), &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(panel.networks(), &QAbstractItemModel::modelReset);
  panel.untrust("wifi|wlp2s0@10.0.0.10");
  EXPECT_EQ(removed.count(), 1);
  EXPECT_EQ(inserted.count(), 0);
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(panel.networks()->rowCount(), 2);
  EXPECT_EQ(panel.status(), "Untrusted; guard is on.");
  EXPECT_TRUE(guard.isGuarding());
  EXPECT_EQ(catalog.detailStatus(), "Untrusted network, guard is on");
  EXPECT_EQ(panel.symbolTone(), Tone::Amber);
  EXPECT_EQ(catalog.detailTone(), Tone::AmberMark);
  EXPECT_TRUE(catalog.detailDotShown());
  // The network's button trusts it again.
  panel.pressButton();
  EXPECT_EQ(panel.status(), "Trusted.");
  EXPECT_EQ(panel.networks()->rowCount(), 3);
  EXPECT_EQ(inserted.count(), 1);
  panel.pressButton();
  EXPECT_EQ(panel.status(), "Untrusted; guard is on.");

  guard.setTrusted({"wifi|wlp2s0@10.0.0.1", "wifi|wlp2s0@10.0.0.9", "wired|enp3s0"});
  EXPECT_EQ(inserted.count(), 2) << "one network more, one row more";
  EXPECT_EQ(panel.networks()->rows()[0].id, "wifi|wlp2s0@10.0.0.1");
  guard.setTrusted({"wired|enp3s0", "wifi|wlp2s0@10.0.0.9"});
  EXPECT_EQ(removed.count(), 3);
}

// At the width the settings pane leaves the catalogue, the guard's line in the module list and
// every host the Wi-Fi guard lists show whole.
TEST_F(GuardPanels, ANarrowCatalogueCutsNeitherTheGuardsLineNorTheHosts) {
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  modules.install(processGuard);
  modules.install(wifiGuard);
  modules.processGuard().report(GuardSetupStage::active, GuardClientState::needsFullDiskAccess, GuardMode::protect);
  const auto plainHTTP = [](const char* path, const char* host) {
    FlowEvent event;
    event.id = Uuid::random();
    event.date = Date{790'000'000};
    event.app = AppIdentity{std::nullopt, std::nullopt, path, std::nullopt};
    event.remote = {"192.0.2.80", 80, std::string(host)};
    event.direction = FlowDirection::outbound;
    event.verdict = Verdict::allow;
    return event;
  };
  modules.wifiGuard().setEventsProvider([&] {
    return std::vector<FlowEvent>{plainHTTP("/usr/bin/apt", "deb.debian.org"),
                                  plainHTTP("/usr/bin/curl", "detectportal.firefox.com"),
                                  plainHTTP("/usr/lib/firefox/firefox", "captive.cafe-corner.example")};
  });
  modules.wifiGuard().setCurrentNetwork(NetworkIdentity{NetworkKind::wifi, "wlp2s0@10.1.0.1", "Cafe Corner"});
  for (const int width : {660, 1100}) {
    ViewHarness view;
    ASSERT_TRUE(view.load("Corvane.Modules", "ModulesCatalog", {{"model", QVariant::fromValue(&catalog)}}));
    view.window()->resize(width, 900);
    view.root()->setProperty("width", width);
    view.root()->setProperty("height", 900);
    catalog.select("wifiGuard");
    view.settle();
    auto* guardRow = view.find<QQuickItem>("moduleRow-processGuard");
    ASSERT_NE(guardRow, nullptr);
    auto* guardLine = guardRow->findChild<QQuickItem*>("moduleStatus");
    ASSERT_NE(guardLine, nullptr);
    EXPECT_EQ(guardLine->property("text").toString(), "Some filesystems unwatched");
    EXPECT_FALSE(guardLine->property("truncated").toBool()) << width;
    for (const char* id :
         {"apt|deb.debian.org", "curl|detectportal.firefox.com", "firefox|captive.cafe-corner.example"}) {
      auto* host = view.find<QQuickItem>(QStringLiteral("offenderHost-") + QString::fromLatin1(id));
      ASSERT_NE(host, nullptr) << id;
      ASSERT_TRUE(corvane::testing::processEventsUntil([host] { return host->width() > 0; })) << id;
      EXPECT_FALSE(host->property("truncated").toBool()) << id << " at " << width;
    }
  }
}

TEST_F(GuardPanels, TheViewsDrawTheStepsAndForgetANetwork) {
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  modules.install(processGuard);
  modules.install(wifiGuard);
  modules.processGuard().report(GuardSetupStage::active, GuardClientState::failed, GuardMode::protect);
  modules.wifiGuard().setTrusted({"wifi|wlp2s0@192.168.1.1", "wired|enp3s0"});
  for (const bool dark : {false, true}) {
    modules.wifiGuard().setCurrentNetwork(std::nullopt);
    ViewHarness view({.dark = dark});
    ASSERT_TRUE(view.load("Corvane.Modules", "ModulesCatalog", {{"model", QVariant::fromValue(&catalog)}}));
    view.window()->resize(700, 700);
    view.root()->setProperty("width", 700);
    view.root()->setProperty("height", 700);
    catalog.select("processGuard");
    view.settle();
    EXPECT_TRUE(view.property("processGuardDetail", "visible").toBool());
    EXPECT_FALSE(view.property("wifiGuardDetail", "visible").toBool());
    EXPECT_EQ(view.property("guardStepState-watching", "text").toString(), "Failed");
    EXPECT_EQ(view.property("guardStepState-install", "text").toString(), "Done");
    EXPECT_EQ(view.property("guardStatusTitle", "text").toString(), "Not watching yet");
    EXPECT_FALSE(view.property("guardFailsOpen", "visible").toBool()) << "only while it watches";
    {
      // Narrow as the settings pane leaves it: nothing in the detail is wider than its column.
      auto* summary = view.find<QQuickItem>("moduleDetailSummary");
      auto* panel = view.find<QQuickItem>("processGuardDetail");
      ASSERT_NE(summary, nullptr);
      ASSERT_NE(panel, nullptr);
      EXPECT_LE(summary->width(), summary->parentItem()->width());
      EXPECT_LE(panel->width(), summary->parentItem()->width());
    }
    view.grab(dark ? "modules-process-guard-dark.png" : "modules-process-guard-light.png");

    catalog.select("wifiGuard");
    view.settle();
    EXPECT_TRUE(view.property("wifiGuardDetail", "visible").toBool());
    EXPECT_FALSE(view.property("processGuardDetail", "visible").toBool());
    EXPECT_EQ(view.property("networkTitle", "text").toString(), "No network");
    EXPECT_FALSE(view.property("networkButton", "visible").toBool());
    EXPECT_FALSE(view.property("trustedEmpty", "visible").toBool());
    modules.wifiGuard().setCurrentNetwork(NetworkIdentity{NetworkKind::wifi, "wlp2s0@10.1.0.1", "Cafe Corner"});
    view.settle();
    EXPECT_EQ(view.property("networkTitle", "text").toString(), "Wi-Fi, gateway ");
    EXPECT_EQ(view.property("networkTitleValue", "text").toString(), "10.1.0.1");
    EXPECT_EQ(view.property("networkStatus", "text").toString(), "Untrusted; guard is on.");
    {
      auto* panel = view.find<QQuickItem>("wifiGuardDetail");
      auto* verdict = view.find<QQuickItem>("networkButton");
      ASSERT_NE(panel, nullptr);
      ASSERT_NE(verdict, nullptr);
      // The panel has just come into view: its column lays it out at the next polish.
      ASSERT_TRUE(corvane::testing::processEventsUntil([panel] { return panel->width() > 0; }));
      EXPECT_LE(verdict->mapToItem(panel, QPointF(verdict->width(), 0)).x(), panel->width())
          << "the button stays inside a narrow pane";
    }
    view.grab(dark ? "modules-wifi-guard-dark.png" : "modules-wifi-guard-light.png");
  }
  modules.wifiGuard().setCurrentNetwork(std::nullopt);
  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Modules", "ModulesCatalog", {{"model", QVariant::fromValue(&catalog)}}));
  view.window()->resize(1100, 700);
  view.root()->setProperty("width", 1100);
  view.root()->setProperty("height", 700);
  view.settle();
  ASSERT_TRUE(view.click("untrust-wired|enp3s0"));
  view.settle();
  EXPECT_EQ(modules.wifiGuard().trusted(), (std::set<std::string>{"wifi|wlp2s0@192.168.1.1"}));
  ASSERT_TRUE(view.click("untrust-wifi|wlp2s0@192.168.1.1"));
  view.settle();
  EXPECT_TRUE(view.property("trustedEmpty", "visible").toBool());
}

TEST(GuardStepLook, EachStateDrawsItsMarkRingTitleAndWord) {
  struct Case {
    const char* state;
    GuardStepLook look;
  };
  const Case cases[] = {
      {"done", {Tone::Accent, Tone::Clear, Tone::Tertiary, Tone::Primary, Tone::Secondary}},
      {"failed", {Tone::Red, Tone::Clear, Tone::Tertiary, Tone::Primary, Tone::Red}},
      {"current", {Tone::Accent, Tone::AmberMark, Tone::AmberMark, Tone::Primary, Tone::AmberMark}},
      {"notYet", {Tone::Accent, Tone::Clear, Tone::Tertiary, Tone::Secondary, Tone::Secondary}},
  };
  for (const Case& c : cases) EXPECT_EQ(guardStepLook(c.state), c.look) << c.state;
}

}  // namespace
}  // namespace corvane
