// The kill switch's panel: what each phase shows by table, the phase read from a real centre,
// the model following the centre, and the panel drawn offscreen in the Modules pane, where its
// button switches the module off through the manager and the filter's block lifts at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <QQuickItem>
#include <QSignalSpy>

#include "../../filtercontrol/tests/RecordingRulesLink.hpp"
#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/filtercontrol/RulesClient.hpp"
#include "corvane/app/modules/ModulesCatalogModel.hpp"
#include "corvane/app/modules/VPNKillSwitchDetailModel.hpp"
#include "corvane/platform/sim/FixedSystemResolverSource.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

using testing::ViewHarness;
using Phase = VPNKillSwitchPhase;
using Node = VPNRouteDiagram::Node;

VPNPathSnapshot reading(std::vector<std::string> interfaces, bool tunnel,
                        std::map<std::string, std::vector<std::string>> connected = {}, bool satisfied = true) {
  VPNPathSnapshot snapshot;
  snapshot.defaultInterfaces = std::move(interfaces);
  snapshot.tunnelActive = tunnel;
  snapshot.networkSatisfied = satisfied;
  snapshot.configuredProfiles = std::vector<std::string>{"office"};
  snapshot.connectedServers = std::move(connected);
  return snapshot;
}

TEST(KillSwitchPanel, EachPhaseHasItsHeaderSentenceDiagramAndButton) {
  // What a phase shows whatever the interfaces; each case adds what depends on them.
  struct Look {
    std::string title, symbol;
    Tone symbolTone;
    std::string status;
    Tone edge;
    Node computer, tunnel, internet;
    VPNRouteDiagram::Link link;
    bool turnOff;
  };
  const auto end = [](std::string title, std::string detail, bool mono) {
    return Node{std::move(title), std::move(detail), mono, std::nullopt, Tone::Primary, Tone::PlateHairline};
  };
  const Look watching{"Watching for tunnel",
                      "lock.shield",
                      Tone::Secondary,
                      "No VPN tunnel seen yet. Nothing is blocked until a tunnel has been up and then drops.",
                      Tone::Clear,
                      end("This computer", "", true),
                      {"No tunnel yet", "waiting", true, "lock", Tone::Tertiary, Tone::PlateHairline},
                      end("Internet", "direct", false),
                      {Tone::Secondary, 2, 4},
                      false};
  const Look up{"Tunnel up",
                "lock.shield",
                Tone::Accent,
                "The default route runs through the VPN tunnel. If it drops, outbound traffic is blocked until it "
                "returns.",
                Tone::Clear,
                end("This computer", "", true),
                {"VPN tunnel", "", true, "lock", Tone::Primary, Tone::PlateHairline},
                end("Internet", "through the tunnel", false),
                {Tone::Accent, 0, 0},
                false};
  const Look blocking{"Kill switch blocking",
                      "shield.slash",
                      Tone::Red,
                      "The VPN tunnel dropped. Outbound traffic is blocked, except DNS, loopback and the VPN servers "
                      "below, until the tunnel is back.",
                      Tone::Red,
                      end("This computer", "wlp2s0", true),
                      {"Tunnel down", "dropped", true, "xmark", Tone::Red, Tone::Red},
                      end("Internet", "cut off", false),
                      {Tone::Red, 6, 4},
                      true};
  struct Case {
    const char* name;
    VPNKillSwitchPanel panel;
    const Look& look;
    std::optional<std::string> via;
    // The tunnel node's detail when the phase does not fix it; the status when it differs.
    std::optional<std::string> tunnelDetail;
    std::optional<std::string> status;
    std::string summary;
  };
  const std::string noTunnelYet = "No VPN tunnel yet; this computer reaches the Internet directly.";
  const Case cases[] = {
      {"watching",
       {Phase::watching, "wlp2s0", true, {}},
       watching,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       noTunnelYet},
      {"watching without a network",
       {Phase::watching, std::nullopt, false, {}},
       watching,
       std::nullopt,
       std::nullopt,
       "No usable network. Nothing is blocked until a tunnel has been up and then drops.",
       noTunnelYet},
      {"up",
       {Phase::up, "wg0", true, {"203.0.113.7"}},
       up,
       "via wg0",
       "wg0",
       std::nullopt,
       "This computer reaches the Internet through the VPN tunnel wg0."},
      {"up over no interface known",
       {Phase::up, std::nullopt, true, {}},
       up,
       std::nullopt,
       "tunnel",
       std::nullopt,
       "This computer reaches the Internet through the VPN tunnel."},
      {"up over two tunnels",
       {Phase::up, "wg0, tun0", true, {}},
       up,
       "via wg0, tun0",
       "wg0, tun0",
       std::nullopt,
       "This computer reaches the Internet through the VPN tunnel wg0, tun0."},
      {"blocking",
       {Phase::blocking, "wlp2s0", true, {"203.0.113.7"}},
       blocking,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       "The VPN tunnel is down; the Internet is cut off for this computer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VPNKillSwitchPanel& p = c.panel;
    Node tunnel = c.look.tunnel;
    if (c.tunnelDetail) tunnel.detail = *c.tunnelDetail;
    EXPECT_EQ(p.title(), c.look.title);
    EXPECT_EQ(p.symbol(), c.look.symbol);
    EXPECT_EQ(p.symbolTone(), c.look.symbolTone);
    EXPECT_EQ(p.via(), c.via);
    EXPECT_EQ(p.showsBlockingTag(), c.panel.phase == Phase::blocking);
    EXPECT_EQ(p.status(), c.status.value_or(c.look.status));
    EXPECT_EQ(p.edge(), c.look.edge);
    EXPECT_EQ(p.diagram().computer(), c.look.computer);
    EXPECT_EQ(p.diagram().tunnel(), tunnel);
    EXPECT_EQ(p.diagram().internet(), c.look.internet);
    EXPECT_EQ(p.diagram().link(), c.look.link);
    EXPECT_EQ(p.diagram().accessibilitySummary(), c.summary);
    EXPECT_EQ(p.offersTurnOff(), c.look.turnOff);
  }
}

TEST(KillSwitchPanel, WhatPassesWhileBlockingAndWhyNoServerIsKept) {
  const std::vector<KillSwitchAllowance> rows = VPNKillSwitchPanel::allowances();
  ASSERT_EQ(rows.size(), 4u);
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    EXPECT_EQ(rows[i].tag, "Allowed") << rows[i].label;
    EXPECT_EQ(rows[i].tagTone, Tone::Accent) << rows[i].label;
  }
  EXPECT_EQ(rows.back().label, "Everything else outbound");
  EXPECT_EQ(rows.back().tag, "Blocked");
  EXPECT_EQ(rows.back().tagTone, Tone::Red);
  for (const KillSwitchAllowance& row : rows) {
    EXPECT_NE(row.explanation.back(), '.') << "the lines end without a full stop: " << row.label;
  }
  // The blocking sentence names everything the list lets through, so neither says less.
  const std::string blocking = VPNKillSwitchPanel{VPNKillSwitchPhase::blocking, "wlp2s0", true, {}}.status();
  for (const auto& [label, named] :
       {std::pair{"DNS lookups", "DNS"}, std::pair{"VPN servers", "VPN servers"}, std::pair{"Loopback", "loopback"}}) {
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const auto& row) { return row.label == label; })) << label;
    EXPECT_NE(blocking.find(named), std::string::npos) << "the blocking sentence omits " << label << ": " << blocking;
  }
  EXPECT_EQ(rows[0].explanation, "to the resolvers this computer uses, so the VPN can find its server and reconnect");
  EXPECT_EQ(rows[2].explanation, "local tools on this computer keep working");
  // No server before a tunnel was up is a matter of time; none with the tunnel up or gone means
  // it was not one of NetworkManager's profiles, and it cannot come back through the block.
  EXPECT_EQ(VPNKillSwitchPanel{Phase::watching}.noServersText(), killswitch_texts::noServersYet);
  EXPECT_EQ(VPNKillSwitchPanel{Phase::up}.noServersText(), killswitch_texts::noServersKnown);
  EXPECT_EQ(VPNKillSwitchPanel{Phase::blocking}.noServersText(), killswitch_texts::noServersKnown);
}

class KillSwitchPanelModel : public ::testing::Test {
 protected:
  KillSwitchPanelModel() {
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
    // Readings are handed to the centre by the test; nothing of this machine's is watched.
    parts.killSwitchMonitor = VPNKillSwitchCenter::MonitorFactory{};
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

TEST_F(KillSwitchPanelModel, ThePhaseFollowsTheCentreAndAnOffCentreIsWatchingWhateverItSaw) {
  VPNKillSwitchCenter& centre = modules.vpnKillSwitch();
  int turnOffs = 0;
  VPNKillSwitchDetailModel model(&centre, [&] { ++turnOffs; });
  QSignalSpy changed(&model, &VPNKillSwitchDetailModel::changed);
  EXPECT_EQ(model.phase(), VPNKillSwitchDetailModel::Watching);

  centre.setActive(true);
  centre.apply(reading({"wlp2s0"}, false));
  EXPECT_EQ(model.phase(), VPNKillSwitchDetailModel::Watching) << "no tunnel seen: nothing is armed";
  EXPECT_FALSE(model.hasServers());

  centre.apply(reading({"wg0"}, true, {{"office", {"wg2.example.net", "203.0.113.7"}}}));
  EXPECT_EQ(model.phase(), VPNKillSwitchDetailModel::Up);
  EXPECT_EQ(model.via(), "via wg0");
  EXPECT_EQ(model.servers(), (QStringList{"203.0.113.7", "wg2.example.net"}));
  const int afterUp = static_cast<int>(changed.count());
  centre.apply(reading({"wg0"}, true, {{"office", {"wg2.example.net", "203.0.113.7"}}}));
  EXPECT_EQ(changed.count(), afterUp) << "the same reading again changes nothing";

  centre.apply(reading({"wlp2s0"}, false));
  EXPECT_EQ(model.phase(), VPNKillSwitchDetailModel::Blocking);
  EXPECT_TRUE(model.offersTurnOff());
  EXPECT_EQ(model.servers().size(), 2) << "the servers stay while blocking, so the tunnel can come back";
  EXPECT_EQ(model.computerNode()["detail"].toString(), "wlp2s0");
  EXPECT_EQ(model.linkStrokeStyle(), static_cast<int>(Qt::DashLine));
  EXPECT_EQ(model.linkDashPattern(), (QList<qreal>{3.0, 2.0})) << "6 on, 4 off at a 2-point line";
  model.turnOff();
  EXPECT_EQ(turnOffs, 1);

  centre.setActive(false);
  EXPECT_EQ(model.phase(), VPNKillSwitchDetailModel::Watching);
  EXPECT_FALSE(model.offersTurnOff());
  EXPECT_FALSE(model.hasServers());
}

TEST_F(KillSwitchPanelModel, ThePaneShowsThePanelWhileOnAndItsButtonLiftsTheBlockAtOnce) {
  ModulesCatalogModel catalog(&modules, &rules.filterSettings(), &profiles);
  catalog.select("vpnKillSwitch");
  catalog.turnOn("vpnKillSwitch");
  ASSERT_EQ(catalog.panel(), ModulesCatalogModel::KillSwitchPanel);
  VPNKillSwitchCenter& centre = modules.vpnKillSwitch();
  centre.apply(reading({"wg0"}, true, {{"office", {"203.0.113.7"}}}));
  EXPECT_EQ(catalog.detailStatus(), "Tunnel up via wg0");
  centre.apply(reading({"wlp2s0"}, false));
  ASSERT_TRUE(rules.settings().killSwitchActive);
  EXPECT_EQ(catalog.detailStatus(), "Blocking, tunnel dropped");

  for (const bool dark : {false, true}) {
    ViewHarness view({.dark = dark});
    ASSERT_TRUE(view.load("Corvane.Modules", "VPNKillSwitchDetail",
                          {{"model", QVariant::fromValue(catalog.killSwitchPanel())}}));
    view.root()->setProperty("width", 640);
    view.settle();
    EXPECT_EQ(view.property("killSwitchTitle", "text").toString(), "Kill switch blocking");
    EXPECT_TRUE(view.property("killSwitchBlockingTag", "visible").toBool());
    EXPECT_FALSE(view.property("killSwitchVia", "visible").toBool());
    EXPECT_EQ(view.property("tunnelNodeTitle", "text").toString(), "Tunnel down");
    EXPECT_EQ(view.property("computerNodeDetail", "text").toString(), "wlp2s0");
    EXPECT_EQ(view.property("internetNodeDetail", "text").toString(), "cut off");
    EXPECT_EQ(view.property("killSwitchServer", "text").toString(), "203.0.113.7");
    EXPECT_FALSE(view.property("killSwitchNoServers", "visible").toBool());
    EXPECT_TRUE(view.property("turnOffKillSwitch", "visible").toBool());
    view.grab(dark ? "killswitch-panel-dark.png" : "killswitch-panel-light.png");
    // As narrow as the settings pane leaves it: the diagram stands upright and nothing is wider
    // than the panel.
    view.window()->resize(300, 1100);
    view.root()->setProperty("width", 300);
    view.settle();
    auto* diagram = view.find<QQuickItem>("routeDiagram");
    ASSERT_NE(diagram, nullptr);
    EXPECT_TRUE(diagram->property("stacked").toBool());
    EXPECT_LE(diagram->width(), 300.0);
    // The plate grows with its wrapped rows: the button at the bottom is inside it.
    view.root()->setProperty("height", view.root()->property("implicitHeight"));
    view.settle();
    auto* button = view.find<QQuickItem>("turnOffKillSwitch");
    ASSERT_NE(button, nullptr);
    auto* plate = qobject_cast<QQuickItem*>(view.root());
    ASSERT_NE(plate, nullptr);
    EXPECT_LE(button->mapToItem(plate, QPointF(0, button->height())).y(), plate->height());
    view.grab(dark ? "killswitch-panel-narrow-dark.png" : "killswitch-panel-narrow-light.png");
  }

  ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Modules", "ModulesCatalog", {{"model", QVariant::fromValue(&catalog)}}));
  // Tall enough for the whole panel, so the button is in view.
  view.window()->resize(900, 1400);
  view.root()->setProperty("width", 900);
  view.root()->setProperty("height", 1400);
  view.settle();
  ASSERT_TRUE(view.property("killSwitchDetail", "visible").toBool());
  ASSERT_TRUE(view.click("turnOffKillSwitch"));
  view.settle();
  EXPECT_FALSE(modules.isOn(ModuleID::vpnKillSwitch)) << "the button switches the module off through the manager";
  EXPECT_FALSE(rules.settings().killSwitchActive) << "and the block is lifted at once";
  EXPECT_TRUE(rules.settings().vpnServerEndpoints.empty());
  EXPECT_EQ(catalog.panel(), ModulesCatalogModel::NoPanel);
}

}  // namespace
}  // namespace corvane
