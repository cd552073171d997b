// The interface monitor: rates from two readings, the history and up-since bookkeeping, display
// order, the rate text, the demo readings, and (as root) real links in a namespace of the test's.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "corvane/app/traffic/InterfaceMonitor.hpp"
#include "corvane/app/traffic/ThroughputText.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/helpers/DecimalPointFormat.hpp"
#include "corvane/platform/interfaces/InterfaceReader.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

// "%f" with a full stop whatever locale the tests run under.
std::string plainNumber(double value) {
  char text[64];
  formatWithDecimalPoint(text, sizeof text, "%f", value);
  return text;
}

InterfaceReading reading(std::string name, std::uint64_t in, std::uint64_t out, bool up = true,
                         InterfaceKind kind = InterfaceKind::ethernet) {
  InterfaceReading r;
  r.name = std::move(name);
  r.kind = kind;
  r.isUp = up;
  r.mtu = 1500;
  r.bytesIn = in;
  r.bytesOut = out;
  return r;
}

const InterfaceStat& row(const InterfaceSampler& sampler, const std::string& name) {
  for (const InterfaceStat& each : sampler.interfaces()) {
    if (each.name == name) return each;
  }
  throw std::runtime_error("no row " + name);
}

TEST(InterfaceSampler, RatesComeFromTwoReadingsAtMostTenSecondsApart) {
  struct Case {
    const char* what;
    std::uint64_t firstIn, secondIn;
    double seconds;
    double expected;
  };
  const std::vector<Case> cases = {
      {"one second", 1000000, 1250000, 1, 250000},
      {"two seconds", 1000000, 1250000, 2, 125000},
      {"ten seconds is still a rate", 0, 1000, 10, 100},
      {"eleven seconds is too old", 1000000, 1250000, 11, 0},
      {"a counter that went back", 5000, 100, 1, 0},
      {"the clock stood still", 0, 500, 0, 0},
      {"the clock went back", 0, 500, -3, 0},
      {"past 2^53 the difference is exact", (std::uint64_t{1} << 60), (std::uint64_t{1} << 60) + 3, 1, 3},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    InterfaceSampler sampler;
    sampler.sample({reading("eth0", each.firstIn, 10)}, Date{100});
    EXPECT_EQ(row(sampler, "eth0").downBytesPerSecond, 0) << "no rate from a first reading";
    sampler.sample({reading("eth0", each.secondIn, 10)}, Date{100 + each.seconds});
    EXPECT_DOUBLE_EQ(row(sampler, "eth0").downBytesPerSecond, each.expected);
    EXPECT_EQ(row(sampler, "eth0").upBytesPerSecond, 0);
    EXPECT_EQ(row(sampler, "eth0").totalIn, each.secondIn);
  }
}

TEST(InterfaceSampler, DisplayOrderActiveThenBusiestThenName) {
  InterfaceSampler sampler;
  const std::vector<InterfaceReading> first = {
      reading("lo", 0, 0, true, InterfaceKind::loopback), reading("eth1", 0, 0), reading("eth0", 0, 0),
      reading("down0", 0, 0, false), reading("wg0", 0, 0, true, InterfaceKind::vpn)};
  sampler.sample(first, Date{0});
  std::vector<InterfaceReading> second = {
      reading("lo", 9000000, 9000000, true, InterfaceKind::loopback), reading("eth1", 100, 0), reading("eth0", 50, 50),
      reading("down0", 7000, 0, false), reading("wg0", 300, 0, true, InterfaceKind::vpn)};
  sampler.sample(second, Date{1});
  std::vector<std::string> names;
  for (const InterfaceStat& each : sampler.interfaces()) names.push_back(each.name);
  EXPECT_EQ(names, (std::vector<std::string>{"wg0", "eth0", "eth1", "lo", "down0"}));
  EXPECT_FALSE(row(sampler, "down0").upSince.has_value());
  EXPECT_FALSE(row(sampler, "lo").isActive()) << "a busy loopback is not active";
}

TEST(InterfaceSampler, UpSinceHistoryAndVanishing) {
  InterfaceSampler sampler;
  for (int second = 0; second < 41; ++second) {
    sampler.sample({reading("eth0", static_cast<std::uint64_t>(second) * 100, 0), reading("down0", 0, 0, false)},
                   Date{1000.0 + second});
  }
  EXPECT_EQ(row(sampler, "eth0").upSince, Date{1000});
  ASSERT_EQ(sampler.history().at("eth0").size(), 40u);
  EXPECT_EQ(sampler.history().at("eth0").front(), 100) << "the first (0) went; each after is 100/s";
  EXPECT_EQ(sampler.history().at("down0").size(), 40u) << "a down link still gets values";
  EXPECT_EQ(sampler.history().at("down0").back(), 0);

  // Down, then up again: a new up-since. Gone, then back: rates 0, one value, new up-since.
  sampler.sample({reading("eth0", 4100, 0, false)}, Date{1041});
  EXPECT_FALSE(row(sampler, "eth0").upSince.has_value());
  EXPECT_FALSE(sampler.history().contains("down0"));
  sampler.sample({reading("eth0", 4200, 0)}, Date{1042});
  EXPECT_EQ(row(sampler, "eth0").upSince, Date{1042});
  sampler.sample({}, Date{1043});
  EXPECT_TRUE(sampler.interfaces().empty());
  EXPECT_TRUE(sampler.history().empty());
  sampler.sample({reading("eth0", 9999, 0)}, Date{1044});
  EXPECT_EQ(row(sampler, "eth0").downBytesPerSecond, 0);
  EXPECT_EQ(sampler.history().at("eth0").size(), 1u);
  EXPECT_EQ(row(sampler, "eth0").upSince, Date{1044});
}

TEST(InterfaceStatAddresses, FirstOfEachFamily) {
  InterfaceStat stat;
  stat.addresses = {"fe80::1", "10.0.0.2", "2001:db8::5", "10.0.0.3"};
  EXPECT_EQ(stat.primaryAddress(), "10.0.0.2");
  EXPECT_EQ(stat.ipv6Address(), "fe80::1");
  stat.addresses = {"fe80::1"};
  EXPECT_EQ(stat.primaryAddress(), std::nullopt);
  stat.addresses = {};
  EXPECT_EQ(stat.ipv6Address(), std::nullopt);
}

TEST(ThroughputText, RatesAndByteCounts) {
  const std::vector<std::pair<double, std::string>> rates = {
      {0, "0 B"},          {999, "999 B"},          {999.6, "1000 B"}, {1000, "1 KB"},        {999999, "1000 KB"},
      {1000000, "1.0 MB"}, {2500000000, "2.50 GB"}, {-5, "0 B"},       {std::nan(""), "0 B"}, {12.5, "13 B"},
  };
  for (const auto& [value, text] : rates) EXPECT_EQ(throughputRateText(value), text) << value;
  const std::vector<std::pair<double, std::string>> counts = {
      {0, "0 B"},         {999.4, "999 B"},      {1000, "1.0 KB"},         {99949, "99.9 KB"},
      {187400, "187 KB"}, {100500000, "101 MB"}, {12345678901, "12.3 GB"}, {-1, "0 B"},
  };
  for (const auto& [value, text] : counts) EXPECT_EQ(formatByteCount(value), text) << value;
}

TEST(InterfaceMonitor, SamplesOnceAtStartThenEverySecondUntilStopped) {
  auto clock = std::make_shared<ManualClock>(Date{500});
  auto scheduler = std::make_shared<ManualScheduler>(clock);
  InterfaceMonitor monitor(InterfaceMonitor::demoReader(clock), clock, scheduler);
  int changes = 0;
  QObject::connect(&monitor, &InterfaceMonitor::changed, [&] { ++changes; });
  monitor.start();
  ASSERT_EQ(monitor.interfaces().size(), 3u);
  EXPECT_EQ(monitor.interfaces()[0].downBytesPerSecond, 0) << "the demo's first sample has no rates";
  scheduler->advance(std::chrono::seconds(1));
  const InterfaceStat& wifi = monitor.interfaces()[0];
  EXPECT_EQ(wifi.name, "wlp2s0");
  EXPECT_GT(wifi.downBytesPerSecond, 620000);
  EXPECT_LT(wifi.downBytesPerSecond, 820000);
  ASSERT_TRUE(wifi.wifi.has_value());
  EXPECT_EQ(wifi.wifi->ssid, "Studio");
  EXPECT_EQ(monitor.activeInterfaces().size(), 2u) << "lo is not active";
  scheduler->advance(std::chrono::seconds(2));
  EXPECT_EQ(monitor.history().at("wlp2s0").size(), 4u);
  EXPECT_EQ(changes, 4);
  monitor.stop();
  EXPECT_FALSE(monitor.isRunning());
  scheduler->advance(std::chrono::seconds(5));
  EXPECT_EQ(monitor.history().at("wlp2s0").size(), 4u) << "nothing sampled while stopped, nothing lost";
  monitor.start();
  monitor.start();
  EXPECT_EQ(scheduler->activeTimers(), 1u) << "a second start replaces the timer";
}

TEST(InterfaceMonitorInNamespace, RealTrafficShowsAsARateFromTheSecondSample) {
  if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
  testing::LinkedNamespaces pair("10.204.3.1", "10.204.3.2");
  ASSERT_TRUE(pair.ok()) << pair.error();
  pair.client.shell("sysctl -qw net.ipv6.conf.cvveth.disable_ipv6=1");
  pair.server.shell("sysctl -qw net.ipv6.conf.cvveth.disable_ipv6=1");
  // Two readings in the namespace with 64 datagrams of 1200 bytes sent between them.
  const auto text = pair.client.run([] {
    const auto first = InterfaceReader::read();
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(9);
    ::inet_pton(AF_INET, "10.204.3.2", &target.sin_addr);
    const std::string payload(1200, 'x');
    for (int i = 0; i < 64; ++i) {
      ::sendto(socket, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
    }
    ::close(socket);
    const auto second = InterfaceReader::read();
    InterfaceSampler sampler;
    sampler.sample(first, Date{0});
    std::string rows;
    for (const auto& stat : sampler.interfaces()) rows += stat.name + " " + plainNumber(stat.upBytesPerSecond) + "\n";
    sampler.sample(second, Date{2});
    std::uint64_t sentBetween = 0;
    for (std::size_t i = 0; i < second.size(); ++i) {
      if (second[i].name == "cvveth") {
        for (const auto& before : first) {
          if (before.name == "cvveth") sentBetween = second[i].bytesOut - before.bytesOut;
        }
      }
    }
    for (const auto& stat : sampler.interfaces()) {
      if (stat.name == "cvveth") {
        rows += "second " + plainNumber(stat.upBytesPerSecond) + " " + std::to_string(sentBetween) + " " +
                std::string(rawValue(stat.kind)) + " " + (stat.isActive() ? "active" : "inactive") + "\n";
      }
    }
    return rows;
  });
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("cvveth 0.000000\n"), std::string::npos) << *text;
  const auto at = text->find("second ");
  ASSERT_NE(at, std::string::npos) << *text;
  std::istringstream fields(text->substr(at + 7));
  double rate = 0;
  std::uint64_t sent = 0;
  std::string kind, active;
  fields >> rate >> sent >> kind >> active;
  EXPECT_GE(sent, 64u * 1200u);
  EXPECT_DOUBLE_EQ(rate, static_cast<double>(sent) / 2);
  EXPECT_EQ(kind, "other");
  EXPECT_EQ(active, "active");
}

}  // namespace
}  // namespace corvane
