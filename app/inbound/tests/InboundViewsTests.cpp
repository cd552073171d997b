// The Inbound section and the inbound firewall's page over a real module manager: what they show
// for a scan, what their actions ask of the manager, and the views drawn offscreen.

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include "ModelChangeLog.hpp"
#include "RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/inbound/InboundFirewallDetailModel.hpp"
#include "corvane/app/inbound/InboundSectionModel.hpp"
#include "corvane/platform/SystemResolverSource.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using enum TransportProtocol;
using testing::ViewHarness;

class InboundViews : public ::testing::Test {
 protected:
  InboundViews() {
    rules.setLink(link);
    rules.receiveSettings(FilterSettings{});
    ModuleActivations installed;
    installed.installed = {"inboundFirewall"};
    installed.enabled = {"inboundFirewall"};
    modules.setActivations(installed);
  }
  ModuleManager::Parts parts() {
    return ModuleManager::Parts{clock,
                                std::make_shared<SystemResolvers>(std::make_shared<FixedSystemResolverSource>()),
                                InboundBlockStore(folder / "inbound-blocks.json", clock),
                                ModuleActivationsStore(folder / "modules.json", clock),
                                nullptr,
                                {},
                                folder / "GeoIP",
                                false,
                                {}};
  }
  void scan(std::vector<Listener> rows) {
    modules.listenerScan = [rows] { return rows; };
    modules.refreshListeners();
  }
  static std::vector<Listener> desktop() {
    return {
        {"zeta", 30, "127.0.0.1", 9000, tcp, "LISTEN"}, {"sshd", 20, "*", 22, tcp, "LISTEN"},
        {"avahi", 10, "*", 5353, udp, std::nullopt},    {"avahi", 10, "127.0.0.1", 5353, tcp, "LISTEN"},
        {"Avahi", 11, "*", 8080, tcp, "LISTEN"},        {"web", 40, "*", 8080, tcp, "LISTEN"},
        {"web", 40, "*", 8080, udp, std::nullopt},
    };
  }
  static QStringList groupIds(InboundSectionModel& section) {
    QStringList ids;
    for (int i = 0; i < section.groups()->count(); ++i) ids.push_back(section.groups()->get(i)["id"].toString());
    return ids;
  }
  // The rows of the group at `index`.
  static KeyedListModel* groupRows(InboundSectionModel& section, int index) {
    return qobject_cast<KeyedListModel*>(section.groups()->get(index)["rows"].value<QObject*>());
  }
  static QVariantMap row(InboundSectionModel& section, const QString& id) {
    for (int i = 0; i < section.groups()->count(); ++i) {
      const KeyedListModel* rows = groupRows(section, i);
      if (const int at = rows ? rows->indexOf(id) : -1; at >= 0) return rows->get(at);
    }
    return {};
  }
  static QString counter(InboundSectionModel& section, const char* id, const char* key = "value") {
    return section.counters()->get(section.counters()->indexOf(QLatin1String(id)))[key].toString();
  }

  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{790'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  RulesClient rules{scheduler, clock, std::make_shared<UserDefaults>(folder / "defaults.json", clock)};
  std::shared_ptr<testing::RecordingRulesLink> link = std::make_shared<testing::RecordingRulesLink>();
  ModuleManager modules{&rules.filterSettings(), parts()};
};

TEST_F(InboundViews, TheSectionGroupsSortsCountsAndFilters) {
  InboundSectionModel section(&modules, clock);
  EXPECT_FALSE(section.hasListeners());
  EXPECT_EQ(section.placeholderTitle(), "Nothing is listening");
  scan(desktop());
  EXPECT_EQ(section.listenerCount(), "7 listeners");
  // Reachable groups first, names without regard to case, then the lower pid; loopback-only last.
  EXPECT_EQ(groupIds(section), (QStringList{"avahi|10", "Avahi|11", "sshd|20", "web|40", "zeta|30"}));
  const KeyedListModel* avahiRows = groupRows(section, 0);
  ASSERT_TRUE(avahiRows);
  ASSERT_EQ(avahiRows->count(), 2);
  EXPECT_EQ(avahiRows->get(0)["id"], "udp:10:*:5353");  // reachable before loopback
  EXPECT_EQ(section.groups()->get(0)["portCount"], "2 ports");
  EXPECT_EQ(section.groups()->get(0)["pidText"], "pid 10");
  EXPECT_EQ(row(section, "tcp:30:127.0.0.1:9000")["scope"], "This computer only");
  EXPECT_EQ(row(section, "tcp:30:127.0.0.1:9000")["status"], "local only");
  EXPECT_EQ(row(section, "tcp:20:*:22")["scope"], "All interfaces");
  EXPECT_EQ(row(section, "tcp:20:*:22")["status"], "accepting");
  EXPECT_EQ(counter(section, "listening"), "7");
  EXPECT_EQ(counter(section, "reachable"), "5");
  EXPECT_EQ(counter(section, "blocked"), "0");
  EXPECT_EQ(counter(section, "blocked", "red"), "false");

  // Blocking TCP 8080 for 15 minutes marks every TCP listener on 8080, in every group.
  // The rows tell their own changes: the counters' "blocked" cell among them.
  QSignalSpy changed(section.counters(), &QAbstractItemModel::dataChanged);
  section.block("tcp:40:*:8080", 1);
  EXPECT_EQ(modules.inboundBlocks().entries, (std::vector<InboundBlockList::Entry>{{8080, tcp, clock->now() + 900}}));
  EXPECT_GE(changed.count(), 1);
  EXPECT_EQ(row(section, "tcp:40:*:8080")["status"], "blocked, 15m left");
  EXPECT_EQ(row(section, "tcp:11:*:8080")["blocked"], true);
  EXPECT_EQ(row(section, "udp:40:*:8080")["blocked"], false);
  EXPECT_EQ(counter(section, "blocked"), "2");
  EXPECT_EQ(counter(section, "blocked", "red"), "true");
  EXPECT_EQ(row(section, "tcp:40:*:8080")["menuHeading"], "Block inbound to port 8080 for");

  section.selectFilter("blocked");
  EXPECT_EQ(groupIds(section), (QStringList{"Avahi|11", "web|40"}));
  section.selectFilter("reachable");
  EXPECT_EQ(groupIds(section), (QStringList{"avahi|10", "Avahi|11", "sshd|20", "web|40"}));
  section.selectFilter("nonsense");
  EXPECT_EQ(section.filter(), "reachable");

  // The remaining time moves on with the ticks; past its end the block no longer holds.
  clock->advance(std::chrono::seconds(600));
  section.tick();
  EXPECT_EQ(row(section, "tcp:40:*:8080")["status"], "blocked, 5m left");
  clock->advance(std::chrono::seconds(301));
  section.tick();
  EXPECT_EQ(row(section, "tcp:40:*:8080")["status"], "accepting");
  EXPECT_EQ(counter(section, "blocked"), "0");

  section.block("tcp:20:*:22", 0);
  EXPECT_EQ(row(section, "tcp:20:*:22")["status"], "blocked");
  section.unblock("tcp:20:*:22");
  // The expired entry went with the change too.
  EXPECT_TRUE(modules.inboundBlocks().entries.empty());
}

TEST_F(InboundViews, WithTheModuleOffTheBannerShowsAndTurnOnSwitchesItOn) {
  ModuleActivations off = modules.activations();
  off.enabled.clear();
  modules.setActivations(off);
  InboundSectionModel section(&modules, clock);
  scan(desktop());
  EXPECT_FALSE(section.moduleOn());
  EXPECT_EQ(row(section, "tcp:20:*:22")["status"], "");
  section.block("tcp:20:*:22", 0);
  EXPECT_EQ(row(section, "tcp:20:*:22")["status"], "blocked");
  section.turnOn();
  EXPECT_TRUE(section.moduleOn());
  EXPECT_TRUE(modules.isOn(ModuleID::inboundFirewall));
  EXPECT_EQ(row(section, "tcp:30:127.0.0.1:9000")["status"], "local only");
}

TEST_F(InboundViews, ThePageCountsAsksForAScanOnlyWhenNoneIsKnownAndOpensOnlyInGeek) {
  InboundFirewallDetailModel detail(&modules);
  EXPECT_EQ(detail.title(), "0 ports blocked");
  EXPECT_EQ(detail.subtitle(), "No listeners seen yet.");
  int scans = 0;
  modules.listenerScan = [&scans] {
    ++scans;
    return std::vector<Listener>{{"cupsd", 5, "127.0.0.1", 631, tcp, "LISTEN"}};
  };
  detail.appear();
  EXPECT_EQ(scans, 1);
  detail.appear();
  EXPECT_EQ(scans, 1) << "listeners are known";
  modules.updateInboundBlock(true, 631, tcp, std::nullopt);
  EXPECT_EQ(detail.title(), "1 port blocked, 1 listener");
  EXPECT_EQ(detail.subtitle(), "0 accept connections from the network, 1 only from this computer.");
  // Each transport is its own entry; an expired one counts until the next change.
  modules.updateInboundBlock(true, 631, udp, clock->now() + 1);
  clock->advance(std::chrono::seconds(5));
  EXPECT_EQ(detail.title(), "2 ports blocked, 1 listener");

  QSignalSpy opened(&detail, &InboundFirewallDetailModel::openRequested);
  detail.open();
  EXPECT_EQ(opened.count(), 0);
  detail.setGeekMode(true);
  detail.open();
  EXPECT_EQ(opened.count(), 1);
}

TEST_F(InboundViews, TheViewsDrawTheirStatesAndTheirControlsCallTheModel) {
  scan(desktop());
  InboundSectionModel section(&modules, clock);
  {
    ViewHarness view;
    ASSERT_TRUE(
        view.loadData("import QtQuick\nimport Corvane.Inbound\n"
                      "InboundSectionView { required property var panel; width: 900; height: 800; model: panel }",
                      {{"panel", QVariant::fromValue(&section)}}));
    view.settle();
    EXPECT_FALSE(view.property("inboundOffBanner", "visible").toBool());
    EXPECT_TRUE(view.property("inboundList", "visible").toBool());
    ASSERT_TRUE(view.click("inboundCounter-reachable"));
    EXPECT_EQ(section.filter(), "reachable");
    EXPECT_FALSE(view.property("inboundUnblock-tcp:20:*:22", "visible").toBool());
    // "1 hour" in the row's Block menu.
    QObject* hour = view.findObject("inboundBlockFor2-tcp:20:*:22");
    ASSERT_NE(hour, nullptr);
    EXPECT_EQ(hour->property("text").toString(), "1 hour");
    QMetaObject::invokeMethod(hour, "triggered");
    EXPECT_EQ(modules.inboundBlocks().entries, (std::vector<InboundBlockList::Entry>{{22, tcp, clock->now() + 3600}}));
    section.block("tcp:20:*:22", 0);
    view.settle();
    ASSERT_TRUE(view.click("inboundUnblock-tcp:20:*:22"));
    EXPECT_TRUE(modules.inboundBlocks().entries.empty());
    EXPECT_FALSE(view.grab("inbound-section.png").isEmpty());
  }
  InboundFirewallDetailModel detail(&modules);
  ViewHarness page({.dark = true});
  ASSERT_TRUE(page.load("Corvane.Inbound", "InboundFirewallDetail", {{"model", QVariant::fromValue(&detail)}}));
  EXPECT_TRUE(page.property("inboundSimpleNote", "visible").toBool());
  EXPECT_FALSE(page.property("inboundOpen", "visible").toBool());
  detail.setGeekMode(true);
  page.settle();
  EXPECT_TRUE(page.property("inboundOpen", "visible").toBool());
  QSignalSpy opened(&detail, &InboundFirewallDetailModel::openRequested);
  ASSERT_TRUE(page.click("inboundOpen"));
  EXPECT_EQ(opened.count(), 1);
}

TEST_F(InboundViews, ATickChangesTheRowWhoseTimeMovedAndLeavesAnOpenMenuOpen) {
  scan(desktop());
  InboundSectionModel section(&modules, clock);
  section.block("tcp:40:*:8080", 1);
  const int web = static_cast<int>(groupIds(section).indexOf("web|40"));
  ASSERT_GE(web, 0);
  KeyedListModel* webRows = groupRows(section, web);
  ASSERT_TRUE(webRows);
  const int tcpRow = webRows->indexOf("tcp:40:*:8080");
  ASSERT_GE(tcpRow, 0);
  testing::ModelChangeLog groupsLog(*section.groups());
  testing::ModelChangeLog countersLog(*section.counters());
  testing::ModelChangeLog webLog(*webRows);

  ViewHarness view;
  ASSERT_TRUE(
      view.loadData("import QtQuick\nimport Corvane.Inbound\n"
                    "InboundSectionView { required property var panel; width: 900; height: 800; model: panel }",
                    {{"panel", QVariant::fromValue(&section)}}));
  view.settleFrame();
  const QPointer<QObject> blockedRow = view.findObject("inboundRow-tcp:40:*:8080");
  ASSERT_TRUE(blockedRow);
  ASSERT_TRUE(view.click("inboundBlock-tcp:20:*:22"));
  view.settle();
  ASSERT_TRUE(view.property("inboundBlock-tcp:20:*:22", "open").toBool());

  clock->advance(std::chrono::seconds(600));
  section.tick();
  view.settleFrame();
  EXPECT_EQ(row(section, "tcp:40:*:8080")["status"], "blocked, 5m left");
  const std::string change = "change " + std::to_string(tcpRow) + "-" + std::to_string(tcpRow);
  EXPECT_EQ(webLog.take(), (std::vector<std::string>{change})) << "the UDP row of the group is as it was";
  EXPECT_TRUE(groupsLog.take().empty()) << "no group changed";
  EXPECT_TRUE(countersLog.take().empty());
  EXPECT_EQ(view.findObject("inboundRow-tcp:40:*:8080"), blockedRow.data()) << "the row is updated in place";
  EXPECT_TRUE(view.property("inboundBlock-tcp:20:*:22", "open").toBool()) << "the tick kept the menu open";
}

}  // namespace
}  // namespace corvane
