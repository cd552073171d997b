// The LAN monitor's new devices: the listed ones whose id is new, in list order; changes notify
// only when something differs; start runs once.

#include "corvane/app/lan/LANMonitor.hpp"
#include "corvane/app/lan/OUIDatabase.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

LANDevice device(const char* mac, const char* ip) { return LANDevice{mac, ip}; }

TEST(LANMonitor, NewDevicesAreTheListedOnesWithANewIdInListOrder) {
  LANMonitor monitor(false);
  EXPECT_TRUE(monitor.newDevices().empty());
  monitor.setDevices({device("a", "10.0.0.1"), device("b", "10.0.0.2"), device("c", "10.0.0.3")});
  monitor.setNewDeviceIDs({"c", "a", "gone"});
  const std::vector<LANDevice> expected{device("a", "10.0.0.1"), device("c", "10.0.0.3")};
  EXPECT_EQ(monitor.newDevices(), expected) << "an id with no listed device adds nothing";
}

TEST(LANMonitor, EqualValuesNotifyNobodyAndStartRunsOnce) {
  LANMonitor monitor(true);
  int ids = 0;
  int started = 0;
  QObject::connect(&monitor, &LANMonitor::newDeviceIDsChanged, [&] { ++ids; });
  QObject::connect(&monitor, &LANMonitor::started, [&] { ++started; });
  monitor.setNewDeviceIDs({"a"});
  monitor.setNewDeviceIDs({"a"});
  EXPECT_EQ(ids, 1);
  monitor.start();
  monitor.start();
  EXPECT_EQ(started, 1);
  EXPECT_TRUE(monitor.isStarted());
}

}  // namespace
}  // namespace corvane

// The monitor over a reader that answers when the test says, a store in memory and a manual clock.
#include <deque>
#include <filesystem>
#include <fstream>

#include "TempFolder.hpp"
#include "corvane/app/lan/LANKnownStore.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

LANScanResult seen(const char* mac, const char* ip, bool gateway = false) {
  return LANScanResult{mac, ip, "eth0", std::nullopt, std::nullopt, {}, gateway};
}

struct MonitorFixture : ::testing::Test {
  testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{760000000});
  UserDefaults defaults{folder / "defaults.json", clock};
  std::vector<LANDevice> stored;
  int saves = 0;
  std::deque<std::function<void(LANReading)>> pending;
  std::vector<std::string> announced;

  LANMonitor::Settings settings() {
    LANMonitor::Settings s;
    s.reader = [this](std::function<void(LANReading)> done) { pending.push_back(std::move(done)); };
    s.store = LANKnownStore{[this] { return stored; },
                            [this](const std::vector<LANDevice>& devices) {
                              stored = devices;
                              ++saves;
                            }};
    s.clock = clock;
    s.defaults = &defaults;
    s.announce = [this](const LANDevice& device) { announced.push_back(device.mac); };
    return s;
  }

  // Answers the oldest pending reading.
  void answer(std::vector<LANScanResult> results, bool restricted = false) {
    ASSERT_FALSE(pending.empty());
    auto done = std::move(pending.front());
    pending.pop_front();
    done(LANReading{std::move(results), restricted});
  }
};

TEST_F(MonitorFixture, TheFirstScanWithResultsIsTheBaselineAndLaterNewcomersAreAnnouncedOnce) {
  LANMonitor monitor(false, settings());
  monitor.start();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_TRUE(monitor.isScanning());
  monitor.scanNow();
  EXPECT_EQ(pending.size(), 1u) << "a request during a scan is dropped";
  answer({});
  EXPECT_FALSE(monitor.hasBaseline()) << "an empty scan is no baseline";
  EXPECT_EQ(monitor.lastScan(), clock->now());
  EXPECT_EQ(saves, 0);

  monitor.scanNow();
  answer({seen("00:00:0a:00:00:14", "10.0.0.20"), seen("00:00:0a:00:00:01", "10.0.0.1", true),
          seen("00:00:0a:00:00:03", "10.0.0.3")});
  EXPECT_TRUE(monitor.hasBaseline());
  EXPECT_EQ(defaults.boolValue(LANMonitor::baselineKey), true);
  EXPECT_TRUE(monitor.newDeviceIDs().empty());
  EXPECT_TRUE(announced.empty());
  EXPECT_EQ(saves, 1) << "new devices are written at once";
  std::string order;
  for (const LANDevice& d : monitor.devices()) order += d.ip + " ";
  EXPECT_EQ(order, "10.0.0.1 10.0.0.3 10.0.0.20 ");

  clock->advance(std::chrono::seconds(30));
  monitor.scanNow();
  answer({seen("00:00:0a:00:00:01", "10.0.0.1", true), seen("00:00:0a:00:00:63", "10.0.0.99"),
          seen("00:00:0a:00:00:63", "10.0.0.98")});
  EXPECT_EQ(monitor.newDeviceIDs(), std::set<std::string>{"00:00:0a:00:00:63"});
  EXPECT_EQ(announced, std::vector<std::string>{"00:00:0a:00:00:63"}) << "one newcomer, though read twice";
  EXPECT_EQ(monitor.devices().size(), 3u);
  EXPECT_EQ(monitor.known().at("00:00:0a:00:00:63").ip, "10.0.0.98");
  EXPECT_EQ(monitor.known().size(), 4u) << "a device missing from a scan stays known";
  EXPECT_EQ(monitor.known().at("00:00:0a:00:00:14").lastSeen, clock->now() - 30);
  EXPECT_EQ(saves, 2);
  // Both rows of the device read twice are listed, and both are new.
  ASSERT_EQ(monitor.newDevices().size(), 2u);
  monitor.markSeen(monitor.newDevices().front());
  EXPECT_TRUE(monitor.newDeviceIDs().empty());

  // Only last-seen times move: no write within 600 s of the last, then one; and at quitting.
  clock->advance(std::chrono::seconds(60));
  monitor.scanNow();
  answer({seen("00:00:0a:00:00:01", "10.0.0.1", true)});
  EXPECT_EQ(saves, 2);
  monitor.flushIfNeeded();
  EXPECT_EQ(saves, 3);
  monitor.flushIfNeeded();
  EXPECT_EQ(saves, 3);
  clock->advance(std::chrono::seconds(100));
  monitor.scanNow();
  answer({seen("00:00:0a:00:00:01", "10.0.0.1", true)});
  EXPECT_EQ(saves, 3);
  clock->advance(std::chrono::seconds(static_cast<int>(LANMonitor::saveInterval)));
  monitor.scanNow();
  answer({seen("00:00:0a:00:00:01", "10.0.0.1", true)});
  EXPECT_EQ(saves, 4);
}

TEST_F(MonitorFixture, ABaselineFromBeforeMakesEveryUnknownDeviceNewAndStoredDevicesLoadFirstFirst) {
  ASSERT_TRUE(defaults.setBool(LANMonitor::baselineKey, true));
  LANDevice a = LANDevice::fromResult(seen("00:00:0a:00:00:01", "10.0.0.1"), Date{1});
  LANDevice again = LANDevice::fromResult(seen("00:00:0a:00:00:01", "10.0.0.77"), Date{2});
  stored = {a, again};
  LANMonitor monitor(false, settings());
  EXPECT_EQ(monitor.known().at("00:00:0a:00:00:01").ip, "10.0.0.1");
  monitor.scanNow();
  answer({seen("00:00:0a:00:00:01", "10.0.0.1"), seen("00:00:0a:00:00:02", "10.0.0.2")}, true);
  EXPECT_EQ(announced, std::vector<std::string>{"00:00:0a:00:00:02"});
  EXPECT_TRUE(monitor.isAccessRestricted());
  monitor.markAllSeen();
  EXPECT_TRUE(monitor.newDevices().empty());
}

TEST_F(MonitorFixture, MoreThanTheCapKeepsTheMostRecentlySeenAndWritesAtOnce) {
  for (std::size_t i = 0; i < 600; ++i) {
    LANDevice d{"m" + std::to_string(i), "10.1.0.1"};
    d.lastSeen = Date{static_cast<double>(i)};
    stored.push_back(d);
  }
  ASSERT_TRUE(defaults.setBool(LANMonitor::baselineKey, true));
  LANMonitor monitor(false, settings());
  monitor.scanNow();
  answer({seen("m599", "10.1.0.1")});
  EXPECT_EQ(monitor.known().size(), LANMonitor::maxKnownDevices);
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(monitor.known().count("m87"), 0u);
  EXPECT_EQ(monitor.known().count("m88"), 1u);
}

TEST_F(MonitorFixture, DemoModeWritesNothing) {
  LANMonitor monitor(true, settings());
  monitor.scanNow();
  answer({seen("00:00:0a:00:00:01", "10.0.0.1"), seen("00:00:0a:00:00:02", "10.0.0.2")});
  EXPECT_EQ(announced.size(), 2u) << "demo mode starts from its baseline";
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(defaults.boolValue(LANMonitor::baselineKey), std::nullopt);
}

TEST_F(MonitorFixture, DemoModeRemembersFiveDevicesFromEarlierDaysAndItsFirstScanAnnouncesTheSixth) {
  LANMonitor::Settings s = settings();
  s.reader = nullptr;
  LANMonitor monitor(true, std::move(s));
  const Date now = clock->now();
  ASSERT_EQ(monitor.known().size(), 5u);
  const std::vector<LANScanResult>& demo = demoLANResults();
  for (std::size_t i = 1; i <= 5; ++i) {
    const LANScanResult& result = demo[i - 1];
    ASSERT_TRUE(monitor.known().contains(result.mac)) << result.mac;
    const LANDevice& device = monitor.known().at(result.mac);
    EXPECT_EQ(device.hostname, result.hostname);
    EXPECT_EQ(device.services, result.services);
    EXPECT_EQ(device.firstSeen, now - static_cast<double>(i) * 21600) << result.mac;
    EXPECT_EQ(device.lastSeen, now - static_cast<double>(i) * 60) << result.mac;
  }
  EXPECT_FALSE(monitor.known().contains(demo[5].mac));

  monitor.start();
  ASSERT_EQ(monitor.devices().size(), 6u) << "the demo reader answers at once";
  EXPECT_FALSE(monitor.isAccessRestricted());
  EXPECT_TRUE(monitor.devices().front().isGateway) << "the router leads the list";
  EXPECT_EQ(monitor.newDeviceIDs(), std::set<std::string>{demo[5].mac});
  EXPECT_EQ(announced, std::vector<std::string>{demo[5].mac});
  for (const LANDevice& device : monitor.devices()) EXPECT_EQ(device.lastSeen, now) << device.mac;
  EXPECT_EQ(saves, 0);
  EXPECT_EQ(defaults.boolValue(LANMonitor::baselineKey), std::nullopt);
}

TEST(LANKnownStore, TheFileKeepsTheDevicesAndAnUnreadableOneIsMovedAsideNotReplaced) {
  testing::TempFolder folder;
  auto clock = std::make_shared<ManualClock>(Date{760000000});
  const std::filesystem::path file = folder / "group/lan-devices.json";
  LANKnownStore store = LANKnownStore::file(file, clock);
  EXPECT_TRUE(store.load().empty());
  EXPECT_FALSE(std::filesystem::exists(file)) << "reading nothing writes nothing";
  const LANDevice device = LANDevice::fromResult(seen("00:00:0a:00:00:01", "10.0.0.1"), Date{5});
  store.save({device});
  EXPECT_EQ(store.load(), std::vector<LANDevice>{device});
  store.save({});
  std::ifstream empty(file);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(empty), {}), "[]");

  const std::string broken = "[{\"mac\":\"m\",\"ip\":\"i\",\"services\":[],\"firstSeen\":1,\"lastSeen\":2}]";
  std::ofstream(file) << broken;
  EXPECT_TRUE(store.load().empty());
  EXPECT_FALSE(std::filesystem::exists(file));
  std::vector<std::filesystem::path> aside;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "group")) aside.push_back(entry.path());
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_TRUE(aside[0].filename().string().starts_with("lan-devices.json.unreadable-")) << aside[0];
  std::ifstream kept(aside[0]);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), broken);
  store.save({device});
  EXPECT_EQ(store.load(), std::vector<LANDevice>{device});
}

TEST(DemoLANDevices, ThePrinterShowsItsOwnMakersPrefix) {
  const auto makers = OUIDatabase::load();
  if (makers->size() == 0) GTEST_SKIP() << "ieee-data's oui.csv is not installed";
  const std::vector<LANScanResult>& demo = demoLANResults();
  const auto printer =
      std::ranges::find_if(demo, [](const LANScanResult& r) { return r.hostname == "EPSON-WF.local"; });
  ASSERT_NE(printer, demo.end());
  EXPECT_EQ(makers->vendor(printer->mac), "Seiko Epson Corporation");
}

}  // namespace
}  // namespace corvane
