// The geek throughput and interfaces plates: what they compute by tables, and the views loaded
// offscreen with their models.

#include "corvane/app/traffic/GeekPlates.hpp"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <memory>

#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/traffic/GeekInterfacesPlateModel.hpp"
#include "corvane/app/traffic/GeekThroughputPlateModel.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane {
namespace {

TEST(ThroughputScale, AutoscaleRoundsUpToOneTwoOrFiveAndFixedIsOneMegabyte) {
  const std::vector<std::pair<double, double>> cases = {
      {0, 2000}, {1000, 2000}, {1852, 5000}, {4630, 10000}, {9260, 20000}, {1000000, 2000000}, {-50, 2000},
  };
  for (const auto& [peak, top] : cases) EXPECT_EQ(throughputScaleTop(true, peak), top) << peak;
  EXPECT_EQ(throughputScaleTop(true, std::nan("")), 1) << "an invalid peak";
  EXPECT_EQ(throughputScaleTop(false, 3000000), 1000000);
}

TEST(ThroughputChartGeometry, RatesAboveTheTopAreDrawnAtTheTop) {
  const std::vector<ThroughputMonitor::ChartPoint> points = {
      {0, Date{100}, 3000000, 0}, {1, Date{150}, 500000, 250000}, {2, Date{200}, 0, 1000000}};
  const auto chart = throughputChart(points, 1000000, 200, 96);
  ASSERT_EQ(chart.downLine.size(), 3u);
  EXPECT_EQ(chart.downLine[0], (ChartPointXY{0, 0})) << "3 MB/s held at the top of a 1 MB/s scale";
  EXPECT_EQ(chart.downLine[1], (ChartPointXY{100, 48}));
  EXPECT_EQ(chart.upLine[2], (ChartPointXY{200, 0}));
  EXPECT_EQ(chart.downArea.front(), (ChartPointXY{0, 96}));
  EXPECT_EQ(chart.downArea.back(), (ChartPointXY{200, 96}));
  EXPECT_EQ(chart.lastUp, (ChartPointXY{200, 0}));
  ASSERT_EQ(chart.ticks.size(), 3u);
  EXPECT_EQ(chart.ticks[1].label, "500 KB/s");
  EXPECT_EQ(chart.ticks[2].y, 0);

  const auto empty = throughputChart({}, 2000, 200, 96);
  EXPECT_TRUE(empty.downLine.empty());
  EXPECT_FALSE(empty.lastDown.has_value()) << "no points, no markers";
  const auto single = throughputChart({{0, Date{5}, 1000, 500}}, 2000, 200, 96);
  ASSERT_TRUE(single.lastDown.has_value());
  EXPECT_EQ(single.lastDown->x, 200);
}

TEST(ThroughputPlateTexts, ThreeStates) {
  TrafficSnapshot snapshot;
  snapshot.generatedAt = Date{5};
  snapshot.downBytesPerSecond = 812000;
  snapshot.upBytesPerSecond = 1500000;
  const auto off = throughputPlateTexts(true, true, snapshot);
  EXPECT_EQ(off.state, ThroughputPlateState::protectionOff);
  EXPECT_EQ(off.subtitle, "last 30 min");
  EXPECT_EQ(off.message, "No traffic data while protection is off.");
  const auto none = throughputPlateTexts(false, false, snapshot);
  EXPECT_EQ(none.state, ThroughputPlateState::noData);
  EXPECT_EQ(none.subtitle, "last 30 min");
  EXPECT_EQ(none.message, "Turn on Measure traffic volume in Settings under Traffic to see live throughput.");
  const auto live = throughputPlateTexts(false, true, snapshot);
  EXPECT_EQ(live.state, ThroughputPlateState::live);
  EXPECT_FALSE(live.subtitle.has_value());
  EXPECT_EQ(live.downLegendLabel, "Down 812 KB/s");
  EXPECT_EQ(live.upLegendLabel, "Up 1.5 MB/s");
  EXPECT_EQ(live.chartLabel, "Throughput, last 30 minutes. Down 812 KB/s, up 1.5 MB/s.");
}

InterfaceStat stat(std::string name, InterfaceKind kind, bool up, std::vector<std::string> addresses, double down = 0,
                   double upRate = 0) {
  InterfaceStat s;
  s.name = std::move(name);
  s.kind = kind;
  s.isUp = up;
  s.addresses = std::move(addresses);
  s.downBytesPerSecond = down;
  s.upBytesPerSecond = upRate;
  s.mtu = 1500;
  return s;
}

TEST(InterfacesPlate, WhichInterfacesAreListedAndTheSubtitle) {
  const std::vector<InterfaceStat> all = {
      stat("lo", InterfaceKind::loopback, true, {"127.0.0.1"}, 9e6, 9e6),
      stat("wlp2s0", InterfaceKind::wifi, false, {}),
      stat("eno1", InterfaceKind::ethernet, true, {"192.168.1.20"}),
      stat("veth0", InterfaceKind::other, true, {}),
      stat("wg0", InterfaceKind::vpn, false, {}, 10),
  };
  std::vector<std::string> names;
  for (const auto& s : listedInterfaces(all)) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"wlp2s0", "eno1", "wg0"}));
  EXPECT_EQ(interfacesSubtitle(listedInterfaces(all)), "3, 1 up");
  EXPECT_EQ(interfacesSubtitle({}), std::nullopt);
}

TEST(InterfacesPlate, RowTextsUpAndDown) {
  const auto up = interfaceRowTexts(stat("eno1", InterfaceKind::ethernet, true, {"10.0.0.2"}, 0, 1234));
  EXPECT_TRUE(up.showsRates);
  EXPECT_EQ(up.downRate, "0 B/s");
  EXPECT_EQ(up.upRate, "1 KB/s");
  EXPECT_EQ(up.nameTone, Tone::Primary);
  EXPECT_EQ(up.accessibleLabel, "eno1, Ethernet, up, down 0 B/s, up 1 KB/s");
  const auto down = interfaceRowTexts(stat("wlp2s0", InterfaceKind::wifi, false, {}, 50));
  EXPECT_FALSE(down.showsRates);
  EXPECT_EQ(down.kindTone, Tone::Tertiary);
  EXPECT_EQ(down.accessibleLabel, "wlp2s0, Wi-Fi, down");
  EXPECT_EQ(interfaceKindLabel(InterfaceKind::vpn), "VPN");
  EXPECT_EQ(interfaceKindLabel(InterfaceKind::other), "Other");
}

TEST(InterfacesPlate, DetailCells) {
  InterfaceStat s = stat("eno1", InterfaceKind::ethernet, true, {"fe80::1c2a:3bff:fe4d:9e01", "192.168.1.20"});
  s.totalIn = 1234567890;
  s.totalOut = 98765;
  s.upSince = Date{100};
  auto cells = interfaceDetailCells(s, "09:41");
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_EQ(cells[0], (KVCellTexts{"IPv4", "192.168.1.20", Tone::Primary, false}));
  EXPECT_EQ(cells[1], (KVCellTexts{"IPv6", "fe80::1c2a:3bff:fe4d:9e01", Tone::Secondary, true}));
  EXPECT_EQ(cells[2].value, "1500");
  EXPECT_EQ(cells[3], (KVCellTexts{"Errors / drops", "0 / 0", Tone::Secondary, false}));
  EXPECT_EQ(cells[4], (KVCellTexts{"Total in", "1.2 GB", Tone::Accent, false}));
  EXPECT_EQ(cells[5].value, "98.8 KB");
  EXPECT_EQ(cells[6].value, "09:41");
  s.addresses = {};
  s.errorsOut = 1;
  s.upSince.reset();
  cells = interfaceDetailCells(s, "");
  EXPECT_EQ(cells[0], (KVCellTexts{"IPv4", "none", Tone::Secondary, false}));
  EXPECT_EQ(cells[1].value, "none");
  EXPECT_EQ(cells[3], (KVCellTexts{"Errors / drops", "1 / 0", Tone::Red, false}));
  EXPECT_EQ(cells[6].value, "not up");
  s.errorsOut = 0;
  s.drops = 1;
  EXPECT_EQ(interfaceDetailCells(s, "")[3].tone, Tone::Red);
}

TEST(InterfacesPlate, WiFiWellNameChannelAndMeter) {
  struct Case {
    WiFiInfo wifi;
    std::string name, channel, word;
    int lit;
    std::string txRate;
  };
  const std::vector<Case> cases = {
      {{"Studio", -55, -92, 866.7, 44, "5 GHz", 80}, "Studio", "ch 44, 5 GHz, 80 MHz", "Excellent", 5, "867 Mb/s"},
      {{"cafe", -62, -82, 0.5, 6, "2.4 GHz", 20}, "cafe", "ch 6, 2.4 GHz, 20 MHz", "Good", 4, "1 Mb/s"},
      {{"x", -70, -82, 54, 0, "", 0}, "x", "ch 0", "Fair", 3, "54 Mb/s"},
      {{"y", -71, -82, 54, 1, "", 0}, "y", "ch 1", "Weak", 2, "54 Mb/s"},
      {{std::nullopt, 0, 0, 0, 0, "", 0}, "Wi-Fi", "ch 0", "Weak", 2, "0 Mb/s"},
      {{std::nullopt, -60, -50, 0, 0, "", 0}, "Wi-Fi", "ch 0", "Weak", 2, "0 Mb/s"},
  };
  for (const Case& each : cases) {
    const auto well = wifiWellTexts(each.wifi);
    EXPECT_EQ(well.networkName, each.name);
    EXPECT_EQ(well.channelLine, each.channel);
    EXPECT_EQ(well.meterWord, each.word) << well.snr;
    EXPECT_EQ(well.litBars, each.lit);
    EXPECT_EQ(well.cells[3].value, each.txRate);
  }
  const auto exact = wifiWellTexts({"s", -60, -90, 1, 1, "", 0});
  EXPECT_EQ(exact.meterWord, "Excellent") << "30 dB exactly";
  EXPECT_EQ(exact.cells[0].value, "-60 dBm");
  EXPECT_EQ(exact.cells[2].value, "30 dB");
  EXPECT_EQ(exact.meterLabel, "Signal Excellent, 30 decibels signal to noise");
  EXPECT_EQ(wifiWellTexts({"s", -70, -90, 1, 1, "", 0}).meterWord, "Good");
  EXPECT_EQ(wifiWellTexts({"s", -78, -90, 1, 1, "", 0}).meterWord, "Fair");
}

TEST(InterfacesPlate, SparklinePoints) {
  EXPECT_TRUE(sparklinePoints({}, 100, 22).empty());
  EXPECT_TRUE(sparklinePoints({5}, 100, 22).empty());
  const auto flat = sparklinePoints({0, 0, 0}, 100, 22);
  ASSERT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat[1], (ChartPointXY{50, 22})) << "all zeros lie on the bottom edge";
  const auto rising = sparklinePoints({0, 50, 100}, 100, 22);
  EXPECT_EQ(rising[2], (ChartPointXY{100, 0}));
  EXPECT_EQ(rising[1], (ChartPointXY{50, 11}));
}

// --- The views --------------------------------------------------------------------------------

struct Monitors {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800000000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  TrafficFeed feed;
  ThroughputMonitor throughput{{&feed, {}, clock, scheduler, {}, {}, {}}};
  InterfaceMonitor interfaces{InterfaceMonitor::demoReader(clock), clock, scheduler};
};

TEST(GeekThroughputPlateView, ShowsTheMessageUntilTrafficThenTheChartAndKeepsTheAutoscaleChoice) {
  testing::TempFolder folder;
  auto defaults = std::make_shared<UserDefaults>(folder.path() / "defaults.json", std::make_shared<ManualClock>());
  Monitors m;
  m.throughput.start();
  GeekThroughputPlateModel model(&m.throughput, defaults, false);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Traffic", "GeekThroughputPlate", {{"model", QVariant::fromValue(&model)}}));
  view.window()->resize(360, 220);
  view.settle();
  EXPECT_EQ(view.property("plateTitle", "text").toString(), "Throughput");
  // The plate asks for the height of its header and message.
  EXPECT_GT(view.root()->property("implicitHeight").toDouble(), 50);
  EXPECT_EQ(view.property("plateSubtitle", "text").toString(), "last 30 min");
  EXPECT_TRUE(view.property("plateMessage", "visible").toBool());
  EXPECT_FALSE(view.property("chartBlock", "visible").toBool());

  for (int i = 0; i < 30; ++i) {
    m.clock->setNow(m.clock->now() + 1);
    TrafficSnapshot s;
    s.generatedAt = m.clock->now();
    s.downBytesPerSecond = 400000 + 1000 * i;
    s.upBytesPerSecond = 90000;
    m.feed.publish(s);
  }
  model.flush();
  view.settle();
  EXPECT_TRUE(view.property("chartBlock", "visible").toBool());
  EXPECT_FALSE(view.property("plateSubtitle", "visible").toBool());
  EXPECT_EQ(view.property("legendDownRate", "text").toString(), "429 KB/s");
  EXPECT_EQ(view.property("legendUpRate", "text").toString(), "90 KB/s");
  EXPECT_EQ(model.scaleTop(), 500000);
  EXPECT_EQ(model.downLine().size(), 31) << "the zero sample of the start, then each snapshot";

  ASSERT_TRUE(view.click("autoscaleSwitch"));
  EXPECT_FALSE(model.autoscale());
  EXPECT_EQ(model.scaleTop(), 1000000);
  EXPECT_EQ(defaults->boolValue(GeekThroughputPlateModel::autoscaleKey), false);
  GeekThroughputPlateModel again(&m.throughput, defaults, false);
  EXPECT_FALSE(again.autoscale()) << "the choice is kept across launches";

  model.setProtectionOff(true);
  view.settle();
  EXPECT_EQ(view.property("plateMessage", "text").toString(), "No traffic data while protection is off.");
  const QQuickItem* legend = view.find<QQuickItem>("liveLegend");
  EXPECT_TRUE(legend == nullptr || !legend->isVisible()) << "no legend without live figures";
}

TEST(GeekThroughputPlateModelChanges, NotifiesOnlyWhenWhatItShowsChanged) {
  Monitors m;
  m.throughput.start();
  GeekThroughputPlateModel model(&m.throughput, nullptr, false);
  int changes = 0;
  QObject::connect(&model, &GeekThroughputPlateModel::changed, [&] { ++changes; });
  model.flush();
  EXPECT_EQ(changes, 0) << "the same state and texts";
  model.setAutoscale(false);
  EXPECT_EQ(changes, 1);
  model.setAutoscale(false);
  EXPECT_EQ(changes, 1);
  TrafficSnapshot s;
  s.generatedAt = m.clock->now();
  s.downBytesPerSecond = 1000;
  m.feed.publish(s);
  model.flush();
  EXPECT_EQ(changes, 2) << "live now";
}

TEST(GeekInterfacesPlateView, RowsOpenIntoTheirDetailAndTheDemoOpensItsRadio) {
  Monitors m;
  m.interfaces.start();
  m.scheduler->advance(std::chrono::seconds(3));
  GeekInterfacesPlateModel model(&m.interfaces, true);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Traffic", "GeekInterfacesPlate", {{"model", QVariant::fromValue(&model)}}));
  view.window()->resize(380, 420);
  view.settle();
  EXPECT_EQ(view.property("plateSubtitle", "text").toString(), "2, 2 up");
  EXPECT_EQ(model.rowCount(), 2) << "lo is not listed";
  EXPECT_NE(view.findObject("interfaceRow_wlp2s0"), nullptr);
  EXPECT_EQ(view.findObject("interfaceRow_lo"), nullptr);
  EXPECT_TRUE(model.isOpen("wlp2s0")) << "the demo shows its radio open";
  EXPECT_TRUE(view.property("detail_wlp2s0", "active").toBool());
  EXPECT_EQ(view.property("wifiName", "text").toString(), "Studio");
  EXPECT_EQ(view.property("channelLine", "text").toString(), "ch 44, 5 GHz, 80 MHz");

  ASSERT_TRUE(view.click("rowLabel_wg0"));
  EXPECT_TRUE(model.isOpen("wg0"));
  view.settle();
  EXPECT_TRUE(view.property("detail_wg0", "active").toBool());
  ASSERT_TRUE(view.click("rowLabel_wlp2s0"));
  view.settle();
  EXPECT_FALSE(view.property("detail_wlp2s0", "active").toBool());
  // Appearing again with a row open opens nothing more.
  model.appeared();
  EXPECT_FALSE(model.isOpen("wlp2s0"));

  // The rows follow the monitor by name: a sample later, the same rows, still open.
  m.scheduler->advance(std::chrono::seconds(1));
  model.flush();
  view.settle();
  EXPECT_TRUE(model.isOpen("wg0"));
  EXPECT_EQ(model.rowCount(), 2);
}

TEST(GeekInterfacesPlateView, NothingListedShowsTheEmptyText) {
  Monitors m;
  InterfaceMonitor none([] { return std::vector<InterfaceReading>{}; }, m.clock, m.scheduler);
  none.start();
  GeekInterfacesPlateModel model(&none, false);
  testing::ViewHarness view;
  ASSERT_TRUE(view.load("Corvane.Traffic", "GeekInterfacesPlate", {{"model", QVariant::fromValue(&model)}}));
  EXPECT_TRUE(view.property("emptyText", "visible").toBool());
  EXPECT_EQ(view.property("emptyText", "text").toString(), "No active interfaces.");
  EXPECT_FALSE(view.property("plateSubtitle", "visible").toBool());
}

}  // namespace
}  // namespace corvane
