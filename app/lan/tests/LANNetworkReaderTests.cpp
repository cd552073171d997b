// The live reading on a real network: a bridge joining this computer (the client), a gateway that
// answers PTR queries, and five devices the client never talked to.

#include "corvane/app/lan/LANNetworkReader.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>

#include <memory>
#include <sstream>

#include "LANBridge.hpp"
#include "QtTestSupport.hpp"
#include "corvane/app/lan/OUIDatabase.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

class LANNetworkReaderOnABridge : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    ASSERT_TRUE(network.ok()) << network.error();
  }

  testing::LANBridge network;
  testing::NetworkNamespace& client = network.client;
  testing::NetworkNamespace& gateway = network.gateway;
};

TEST_F(LANNetworkReaderOnABridge, OneReadingListsTheGatewayAndEveryDeviceWithNames) {
  auto responder = gateway.spawn(testing::answerPTRQueries);
  ASSERT_TRUE(responder.waitReady());
  const auto text = client.run([] {
    LANNetworkReaderSettings settings;
    settings.clock = std::make_shared<ManualClock>(Date{760000000});
    settings.names = std::make_shared<ReverseDNSCache>();
    const LANReading reading = readLANNetwork(settings);
    std::ostringstream out;
    out << (reading.accessRestricted ? "restricted" : "open") << "\n";
    for (const LANScanResult& r : reading.results) {
      out << r.ip << " " << r.mac << " " << r.interface.value_or("-") << " " << r.dnsName.value_or("-") << " "
          << (r.isGateway ? "gateway" : "device") << "\n";
    }
    return out.str();
  });
  responder.kill();
  ASSERT_TRUE(text.has_value());
  // The kernel dumps in its own order; the monitor orders the devices. Compare as a set.
  std::istringstream lines(*text);
  std::string state;
  std::getline(lines, state);
  EXPECT_EQ(state, "open");
  std::set<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.insert(line);
  const std::set<std::string> expected{
      "10.206.0.1 00:00:0c:00:00:01 eth0 gateway-box gateway", "10.206.0.11 3c:5a:b4:00:00:0b eth0 - device",
      "10.206.0.12 00:14:22:00:00:0c eth0 - device",           "10.206.0.13 b8:27:eb:00:00:0d eth0 - device",
      "10.206.0.14 f0:d5:bf:00:00:0e eth0 - device",           "10.206.0.15 0a:11:22:33:44:0f eth0 - device",
  };
  EXPECT_EQ(rows, expected) << *text;

  const auto makers = OUIDatabase::load();
  if (makers->size() == 0) GTEST_SKIP() << "ieee-data is not installed";
  EXPECT_EQ(makers->vendor("00:00:0c:00:00:01"), "Cisco Systems, Inc");
  EXPECT_EQ(makers->vendor("b8:27:eb:00:00:0d"), "Raspberry Pi Foundation");
  EXPECT_EQ(makers->vendor("0a:11:22:33:44:0f"), std::nullopt) << "a locally administered address names no maker";
}

TEST_F(LANNetworkReaderOnABridge, AWidePrefixSweepsTheNearestThousandAndTwentyFourAndNothingOffThePrefixes) {
  // Another /16 address on the client. The kernel asks once for each address (one solicitation),
  // and an ARP counter of the client sees every request: 1 024 into the /16, none outside both.
  const std::string added = client.shell(
      "ip addr add 10.207.50.1/16 dev eth0 && sysctl -qw net.ipv4.neigh.eth0.mcast_solicit=1 && "
      "printf \"%s\\n\" \"table arp cvsweep {\" \" chain out {\" \"  type filter hook output priority 0;\" "
      "\"  arp operation request arp daddr ip 10.207.0.0/16 counter\" "
      "\"  arp operation request arp daddr ip 10.206.0.0/24 counter\" "
      "\"  arp operation request arp daddr ip != { 10.206.0.0/24, 10.207.0.0/16 } counter\" \" }\" \"}\" "
      "| nft -f - && echo ok");
  ASSERT_NE(added.find("ok"), std::string::npos) << added;
  const auto text = client.run([] {
    LANNetworkReaderSettings settings;
    (void)readLANNetwork(settings);
    return std::string("done");
  });
  ASSERT_EQ(text, "done");
  const std::string counters = client.shell("nft list table arp cvsweep | grep -o \"packets [0-9]*\"");
  // The /16's 1 024, the /24's 253 (not the client's own, the gateway's one or the broadcast), none elsewhere.
  EXPECT_EQ(counters, "packets 1024\npackets 253\npackets 0\n");
}

// A live reading as the monitor makes it: on its own thread, back on the main thread, the sweep
// having made the kernel resolve every device (an ARP request for each) and the gateway named.
TEST_F(LANNetworkReaderOnABridge, ALiveReadingSweepsAndListsEveryDeviceWithTheGatewaysName) {
  auto responder = gateway.spawn(testing::answerPTRQueries);
  ASSERT_TRUE(responder.waitReady());
  const std::string counting = client.shell(
      "printf \"%s\\n\" \"table arp cvsweep {\" \" chain out {\" "
      "\"  type filter hook output priority 0;\" \"  arp operation request counter\" \" }\" \"}\" | nft -f - && "
      "echo ok");
  ASSERT_NE(counting.find("ok"), std::string::npos) << counting;
  const auto text = client.run([] {
    int argc = 0;
    std::unique_ptr<QCoreApplication> own;
    if (QCoreApplication::instance() == nullptr) own = std::make_unique<QCoreApplication>(argc, nullptr);
    LANNetworkReaderSettings settings;
    settings.clock = std::make_shared<ManualClock>(Date{760000000});
    settings.names = std::make_shared<ReverseDNSCache>();
    std::optional<LANReading> reading;
    liveLANReader(settings)([&reading](LANReading r) { reading = std::move(r); });
    if (!testing::processEventsUntil([&] { return reading.has_value(); }, std::chrono::seconds(20))) {
      return std::string("no reading");
    }
    std::set<std::string> rows;
    for (const LANScanResult& r : reading->results) {
      rows.insert(r.ip + " " + r.dnsName.value_or("-") + " " + (r.isGateway ? "gateway" : "device") + "\n");
    }
    std::string out;
    for (const std::string& row : rows) out += row;
    return out;
  });
  EXPECT_EQ(text,
            "10.206.0.1 gateway-box gateway\n10.206.0.11 - device\n10.206.0.12 - device\n10.206.0.13 - device\n"
            "10.206.0.14 - device\n10.206.0.15 - device\n");
  const std::string counter = client.shell("nft list table arp cvsweep | grep -o \"packets [0-9]*\"");
  EXPECT_NE(counter, "packets 0\n") << "the sweep made the kernel ask";
  responder.kill();
}

}  // namespace
}  // namespace corvane
