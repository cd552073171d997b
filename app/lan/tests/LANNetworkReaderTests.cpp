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

#include "NetworkNamespace.hpp"
#include "QtTestSupport.hpp"
#include "corvane/app/lan/OUIDatabase.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

namespace corvane {
namespace {

// Answers each PTR query with one name: "gateway-box.lan" for the gateway's own address, and for
// any other one a name that only repeats the address.
std::string answerPTRQueries() {
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(53);
  if (::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return "bind failed";
  testing::NamespaceChild::signalReady();
  int answered = 0;
  pollfd wait{socket, POLLIN, 0};
  while (::poll(&wait, 1, 20000) > 0) {
    std::uint8_t query[512];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got = ::recvfrom(socket, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 12) continue;
    std::vector<std::uint8_t> reply(query, query + got);
    reply[2] = 0x81;
    reply[3] = 0x80;
    reply[7] = 1;
    // The address's last byte is the question's first label.
    const std::string last(reinterpret_cast<const char*>(query + 13), query[12]);
    const std::string target = last == "1" ? "gateway-box" : "10-206-0-" + last;
    const std::vector<std::uint8_t> record{0xc0, 0x0c, 0, 12, 0, 1,
                                           0,    0,    0, 60, 0, static_cast<std::uint8_t>(target.size() + 6)};
    reply.insert(reply.end(), record.begin(), record.end());
    reply.push_back(static_cast<std::uint8_t>(target.size()));
    reply.insert(reply.end(), target.begin(), target.end());
    reply.insert(reply.end(), {3, 'l', 'a', 'n', 0});
    ::sendto(socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    ++answered;
  }
  return std::to_string(answered);
}

class LANNetworkReaderOnABridge : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    std::string commands =
        "ip -n " + bridge.name() + " link add br0 type bridge && ip -n " + bridge.name() + " link set br0 up";
    auto join = [&](const testing::NetworkNamespace& ns, int port, const std::string& address, const std::string& mac) {
      const std::string peer = "p" + std::to_string(port);
      commands += " && ip -n " + ns.name() + " link add eth0 type veth peer name " + peer + " netns " + bridge.name() +
                  " && ip -n " + bridge.name() + " link set " + peer + " master br0 up && ip -n " + ns.name() +
                  " link set eth0 address " + mac + " && ip -n " + ns.name() + " addr add " + address +
                  "/24 dev eth0 && ip -n " + ns.name() + " link set eth0 up";
    };
    join(client, 0, "10.206.0.50", "02:00:00:00:00:50");
    join(gateway, 1, "10.206.0.1", "00:00:0c:00:00:01");
    const char* macs[] = {"00:1b:63:00:00:0b", "a4:83:e7:00:00:0c", "b8:27:eb:00:00:0d", "f0:d5:bf:00:00:0e",
                          "0a:11:22:33:44:0f"};
    for (int i = 0; i < 5; ++i) join(devices[i], 2 + i, "10.206.0." + std::to_string(11 + i), macs[i]);
    commands += " && ip -n " + client.name() + " route add default via 10.206.0.1 && echo ok";
    const std::string output = testing::commandOutput(commands);
    ASSERT_NE(output.find("ok"), std::string::npos) << output;
  }

  testing::NetworkNamespace bridge, client, gateway;
  testing::NetworkNamespace devices[5];
};

TEST_F(LANNetworkReaderOnABridge, OneReadingListsTheGatewayAndEveryDeviceWithNames) {
  auto responder = gateway.spawn(answerPTRQueries);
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
      "10.206.0.1 00:00:0c:00:00:01 eth0 gateway-box gateway", "10.206.0.11 00:1b:63:00:00:0b eth0 - device",
      "10.206.0.12 a4:83:e7:00:00:0c eth0 - device",           "10.206.0.13 b8:27:eb:00:00:0d eth0 - device",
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

// A live reading as the monitor makes it: the filter's state is asked as the reading starts, and
// while it judges, nothing is sent (no ARP request the sweep would cause, no PTR query), so the
// reading lists only what the kernel already knew, without names.
TEST_F(LANNetworkReaderOnABridge, WhileTheFilterJudgesALiveReadingSendsNothingAndListsOnlyKnownHosts) {
  auto responder = gateway.spawn(answerPTRQueries);
  ASSERT_TRUE(responder.waitReady());
  const std::string known = client.shell(
      "ip neigh replace 10.206.0.1 lladdr 00:00:0c:00:00:01 dev eth0 nud reachable && printf \"%s\\n\" \"table arp "
      "cvsweep {\" \" chain out {\" "
      "\"  type filter hook output priority 0;\" \"  arp operation request counter\" \" }\" \"}\" | nft -f - && "
      "echo ok");
  ASSERT_NE(known.find("ok"), std::string::npos) << known;
  struct Case {
    bool judging;
    std::string rows;
  };
  const Case cases[] = {
      {true, "10.206.0.1 - gateway\n"},
      {false,
       "10.206.0.1 gateway-box gateway\n10.206.0.11 - device\n10.206.0.12 - device\n10.206.0.13 - device\n"
       "10.206.0.14 - device\n10.206.0.15 - device\n"},
  };
  for (const Case& c : cases) {
    const auto text = client.run([&c] {
      int argc = 0;
      std::unique_ptr<QCoreApplication> own;
      if (QCoreApplication::instance() == nullptr) own = std::make_unique<QCoreApplication>(argc, nullptr);
      LANNetworkReaderSettings settings;
      settings.clock = std::make_shared<ManualClock>(Date{760000000});
      settings.names = std::make_shared<ReverseDNSCache>();
      int asked = 0;
      settings.filterJudges = [&asked, judging = c.judging] {
        ++asked;
        return judging;
      };
      std::optional<LANReading> reading;
      liveLANReader(settings)([&reading](LANReading r) { reading = std::move(r); });
      if (!testing::processEventsUntil([&] { return reading.has_value(); }, std::chrono::seconds(20))) {
        return std::string("no reading");
      }
      std::set<std::string> rows;
      for (const LANScanResult& r : reading->results) {
        rows.insert(r.ip + " " + r.dnsName.value_or("-") + " " + (r.isGateway ? "gateway" : "device") + "\n");
      }
      std::string out = "asked " + std::to_string(asked) + (reading->probesSkipped ? " silent" : "") + "\n";
      for (const std::string& row : rows) out += row;
      return out;
    });
    EXPECT_EQ(text, std::string(c.judging ? "asked 1 silent\n" : "asked 1\n") + c.rows)
        << (c.judging ? "judging" : "not judging");
    const std::string counter = client.shell("nft list table arp cvsweep | grep -o \"packets [0-9]*\"");
    if (c.judging) {
      EXPECT_EQ(counter, "packets 0\n") << "no ARP request while the filter judges";
    }
  }
  responder.kill();
}

}  // namespace
}  // namespace corvane
