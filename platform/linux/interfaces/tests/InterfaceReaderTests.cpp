// The reading of interfaces: the kind rules by table, and the kernel's own counters, flags and
// addresses read inside network namespaces of the test's own (root only).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if.h>
#include <linux/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/platform/interfaces/InterfaceReader.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

TEST(InterfaceKinds, EachLinkTakesTheFirstRuleThatHolds) {
  struct Case {
    const char* what;
    LinkFacts link;
    bool radio;
    InterfaceKind expected;
  };
  auto link = [](std::uint32_t flags, std::uint16_t type, std::string kind) {
    LinkFacts facts;
    facts.name = "x";
    facts.flags = flags;
    facts.linkType = type;
    facts.infoKind = std::move(kind);
    return facts;
  };
  const std::vector<Case> cases = {
      {"a radio nl80211 knows, whatever its name", link(IFF_UP, ARPHRD_ETHER, ""), true, InterfaceKind::wifi},
      {"a radio with the loopback flag", link(IFF_LOOPBACK, ARPHRD_ETHER, ""), true, InterfaceKind::loopback},
      {"loopback by flag", link(IFF_UP | IFF_LOOPBACK, ARPHRD_LOOPBACK, ""), false, InterfaceKind::loopback},
      {"WireGuard", link(IFF_UP | IFF_POINTOPOINT | IFF_NOARP, ARPHRD_NONE, "wireguard"), false, InterfaceKind::vpn},
      {"a tun device", link(IFF_UP | IFF_POINTOPOINT, ARPHRD_NONE, "tun"), false, InterfaceKind::vpn},
      {"PPP", link(IFF_UP | IFF_POINTOPOINT, ARPHRD_PPP, "ppp"), false, InterfaceKind::vpn},
      {"another point-to-point link", link(IFF_UP | IFF_POINTOPOINT, ARPHRD_IPGRE, "gre"), false, InterfaceKind::vpn},
      {"a physical Ethernet device", link(IFF_UP | IFF_BROADCAST, ARPHRD_ETHER, ""), false, InterfaceKind::ethernet},
      {"a radio nl80211 does not report is Ethernet-like", link(IFF_UP, ARPHRD_ETHER, ""), false,
       InterfaceKind::ethernet},
      {"veth", link(IFF_UP | IFF_BROADCAST, ARPHRD_ETHER, "veth"), false, InterfaceKind::other},
      {"a bridge", link(IFF_UP | IFF_BROADCAST, ARPHRD_ETHER, "bridge"), false, InterfaceKind::other},
      {"a tap device (tun kind, Ethernet frames)", link(IFF_UP, ARPHRD_ETHER, "tun"), false, InterfaceKind::other},
      {"an IPsec xfrm interface", link(IFF_UP | IFF_NOARP, ARPHRD_NONE, "xfrm"), false, InterfaceKind::vpn},
      {"a vti tunnel", link(IFF_UP | IFF_NOARP, ARPHRD_TUNNEL, "vti"), false, InterfaceKind::vpn},
      {"an IP-in-IP tunnel", link(IFF_UP | IFF_NOARP, ARPHRD_TUNNEL, "ipip"), false, InterfaceKind::vpn},
      {"a multipoint GRE tunnel", link(IFF_UP | IFF_NOARP, ARPHRD_IPGRE, "gre"), false, InterfaceKind::vpn},
      {"GRE carrying Ethernet frames", link(IFF_UP | IFF_BROADCAST, ARPHRD_ETHER, "gretap"), false,
       InterfaceKind::other},
      {"a tunnel is known by its kind, not its name", link(IFF_UP | IFF_BROADCAST, ARPHRD_ETHER, "veth"), false,
       InterfaceKind::other},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(classifyLink(each.link, each.radio), each.expected) << each.what;
  }
}

TEST(InterfaceKinds, RawValuesMatchExactly) {
  for (InterfaceKind kind : {InterfaceKind::wifi, InterfaceKind::ethernet, InterfaceKind::vpn, InterfaceKind::loopback,
                             InterfaceKind::other}) {
    EXPECT_EQ(interfaceKindFromRaw(rawValue(kind)), kind);
  }
  EXPECT_EQ(interfaceKindFromRaw("WiFi"), std::nullopt);
  EXPECT_EQ(interfaceKindFromRaw("Loopback"), std::nullopt);
  EXPECT_EQ(interfaceKindFromRaw(""), std::nullopt);
}

// One reading's row as text, so a namespace child can hand it back through its pipe.
std::string describe(const std::vector<InterfaceReading>& readings) {
  std::ostringstream out;
  for (const InterfaceReading& each : readings) {
    out << each.name << ' ' << rawValue(each.kind) << ' ' << each.isUp << ' ' << each.mtu << ' ' << each.bytesIn << ' '
        << each.bytesOut << ' ' << each.packetsIn << ' ' << each.packetsOut << ' ' << each.errorsIn << ' '
        << each.errorsOut << ' ' << each.drops << ' ' << (each.wifi ? 1 : 0);
    for (const std::string& address : each.addresses) out << ' ' << address;
    out << '\n';
  }
  return out.str();
}

struct Row {
  std::string name, kind;
  bool up = false;
  int mtu = 0;
  std::uint64_t counters[7] = {};
  bool wifi = false;
  std::vector<std::string> addresses;
};

std::vector<Row> rows(const std::string& text) {
  std::vector<Row> result;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    Row row;
    int wifi = 0;
    fields >> row.name >> row.kind >> row.up >> row.mtu;
    for (auto& counter : row.counters) fields >> counter;
    fields >> wifi;
    row.wifi = wifi != 0;
    std::string address;
    while (fields >> address) row.addresses.push_back(address);
    result.push_back(std::move(row));
  }
  return result;
}

const Row* find(const std::vector<Row>& all, const std::string& name) {
  const auto at = std::find_if(all.begin(), all.end(), [&](const Row& row) { return row.name == name; });
  return at == all.end() ? nullptr : &*at;
}

// Sends `count` UDP datagrams of `size` bytes from inside the current namespace to `address`.
void sendDatagrams(const std::string& address, int count, std::size_t size) {
  const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(9);
  ::inet_pton(AF_INET, address.c_str(), &target.sin_addr);
  const std::string payload(size, 'x');
  for (int i = 0; i < count; ++i) {
    ::sendto(socket, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
  }
  ::close(socket);
}

class InterfaceReaderInNamespaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    pair_.emplace("10.203.9.1", "10.203.9.2");
    ASSERT_TRUE(pair_->ok()) << pair_->error();
    // No IPv6 chatter (router solicitations, neighbour discovery) moves the counters under the test.
    for (const auto* ns : {&pair_->client, &pair_->server}) {
      ns->shell("sysctl -qw net.ipv6.conf.cvveth.disable_ipv6=1");
    }
    const std::string tun = pair_->client.shell(
        "ip tuntap add dev cvtun0 mode tun && ip addr add 10.203.10.1 peer 10.203.10.2 dev cvtun0 && "
        "ip link set cvtun0 mtu 1420 up && echo ok");
    ASSERT_NE(tun.find("ok"), std::string::npos) << tun;
  }

  // The kernel's counter file of `device` in the client namespace.
  std::uint64_t sysfs(const std::string& device, const std::string& counter) const {
    return std::stoull("0" + pair_->client.shell("cat /sys/class/net/" + device + "/statistics/" + counter));
  }

  std::optional<testing::LinkedNamespaces> pair_;
};

TEST_F(InterfaceReaderInNamespaces, CountersFlagsKindsAndAddressesAreTheKernels) {
  // Traffic both ways between the namespaces: datagrams out of the client, and back from the server.
  ASSERT_TRUE(pair_->client.run([] {
    sendDatagrams("10.203.9.2", 40, 1000);
    return std::string("sent");
  }));
  ASSERT_TRUE(pair_->server.run([] {
    sendDatagrams("10.203.9.1", 25, 300);
    return std::string("sent");
  }));

  // The counters are compared between two equal looks at /sys, so nothing moved in between.
  const char* files[] = {"rx_bytes", "tx_bytes", "rx_packets", "tx_packets", "rx_errors", "tx_errors", "rx_dropped"};
  bool compared = false;
  for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
    std::uint64_t before[7], after[7];
    for (int i = 0; i < 7; ++i) before[i] = sysfs("cvveth", files[i]);
    const auto text = pair_->client.run([] { return describe(InterfaceReader::read()); });
    for (int i = 0; i < 7; ++i) after[i] = sysfs("cvveth", files[i]);
    ASSERT_TRUE(text.has_value());
    if (!std::equal(std::begin(before), std::end(before), std::begin(after))) continue;
    const std::vector<Row> all = rows(*text);
    const Row* veth = find(all, "cvveth");
    ASSERT_NE(veth, nullptr) << *text;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(veth->counters[i], before[i]) << files[i];
    // Real traffic, not an idle link: 40 datagrams of 1000 bytes went out, 25 of 300 came in.
    EXPECT_GE(veth->counters[1], 40u * 1000u);
    EXPECT_GE(veth->counters[0], 25u * 300u);
    EXPECT_GE(veth->counters[3], 40u);
    EXPECT_EQ(veth->kind, "other");
    EXPECT_TRUE(veth->up);
    EXPECT_EQ(veth->mtu, 1500);
    EXPECT_EQ(veth->addresses, std::vector<std::string>{"10.203.9.1"});
    EXPECT_FALSE(veth->wifi);

    const Row* loopback = find(all, "lo");
    ASSERT_NE(loopback, nullptr);
    EXPECT_EQ(loopback->kind, "loopback");
    EXPECT_TRUE(loopback->up);
    EXPECT_EQ(loopback->mtu, 65536);
    ASSERT_FALSE(loopback->addresses.empty());
    EXPECT_EQ(loopback->addresses.front(), "127.0.0.1");
    EXPECT_NE(std::find(loopback->addresses.begin(), loopback->addresses.end(), "::1"), loopback->addresses.end());

    // A tun device with no reader attached is up but not running; its own address, not the peer's.
    const Row* tun = find(all, "cvtun0");
    ASSERT_NE(tun, nullptr);
    EXPECT_EQ(tun->kind, "vpn");
    EXPECT_FALSE(tun->up);
    EXPECT_EQ(tun->mtu, 1420);
    EXPECT_EQ(tun->addresses, std::vector<std::string>{"10.203.10.1"});
    compared = true;
  }
  EXPECT_TRUE(compared) << "the counters never stood still between two looks";
}

TEST_F(InterfaceReaderInNamespaces, ALinkSetDownReadsAsNotUp) {
  pair_->client.shell("ip link set cvveth down");
  const auto text = pair_->client.run([] { return describe(InterfaceReader::read()); });
  ASSERT_TRUE(text.has_value());
  const std::vector<Row> all = rows(*text);
  const Row* veth = find(all, "cvveth");
  ASSERT_NE(veth, nullptr);
  EXPECT_FALSE(veth->up);
  // Only the links of the namespace: nothing of the machine's own.
  for (const Row& row : all) EXPECT_TRUE(row.name == "lo" || row.name == "cvveth" || row.name == "cvtun0") << row.name;
}

}  // namespace
}  // namespace corvane
