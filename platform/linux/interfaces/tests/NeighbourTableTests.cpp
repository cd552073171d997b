#include "corvane/platform/interfaces/NeighbourTable.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libmnl/libmnl.h>
#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

TEST(NeighbourTexts, HardwareAddressesAreSixUnicastBytesInLowerCase) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {{0x00, 0x1b, 0x63, 0x84, 0x45, 0xe6}, "00:1b:63:84:45:e6"},
      {{0xaa, 0xbb, 0xcc, 0x00, 0x11, 0x22}, "aa:bb:cc:00:11:22"},
      {{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}, "02:00:00:00:00:01"},
      {{0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, std::nullopt},
      {{0x01, 0x00, 0x5e, 0x00, 0x00, 0xfb}, std::nullopt},
      {{0, 0, 0, 0, 0, 0}, std::nullopt},
      {{0x00, 0x1b, 0x63, 0x84, 0x45}, std::nullopt},
      {{0x00, 0x1b, 0x63, 0x84, 0x45, 0xe6, 0x01}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(macText(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
}

TEST(NeighbourTexts, TypedHardwareAddressesNormalise) {
  struct Case {
    const char* text;
    std::optional<std::string> mac;
  };
  const Case cases[] = {
      {"0:1b:63:84:45:e6", "00:1b:63:84:45:e6"},
      {"AA:BB:CC:0:11:22", "aa:bb:cc:00:11:22"},
      {"00a:1:2:3:4:5", "0a:01:02:03:04:05"},
      {"1g:1:2:3:4:5", std::nullopt},
      {"aa::cc:00:11:22", std::nullopt},
      {"aa:bb:cc:00:11", std::nullopt},
      {"aa:bb:cc:00:11:22:33", std::nullopt},
      {"100:bb:cc:00:11:22", std::nullopt},
      {"ff:ff:ff:ff:ff:ff", std::nullopt},
      {"1:0:5e:0:0:fb", std::nullopt},
      {"0:0:0:0:0:0", std::nullopt},
      {"(incomplete)", std::nullopt},
      {"+a:bb:cc:00:11:22", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizedMAC(c.text), c.mac) << c.text;
}

TEST(NeighbourTexts, IPv4TextsAreFourDecimalBytes) {
  struct Case {
    const char* text;
    bool ipv4;
  };
  const Case cases[] = {
      {"192.168.1.1", true},
      {"0.0.0.0", true},
      {"255.255.255.255", true},
      {"192.168.1", false},
      {"192.168.1.256", false},
      {"192.168..1", false},
      {"192.168.1.1.", false},
      {"a.b.c.d", false},
      {"1.2.3.-4", false},
      {"1.2.3.+4", false},
      {"", false},
      {"0001.2.3.4", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isIPv4Text(c.text), c.ipv4) << c.text;
}

TEST(NeighbourTexts, ProcARPKeepsCompleteEthernetEntriesOnceEach) {
  const std::string text =
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "192.168.1.1      0x1         0x2         00:1b:63:84:45:e6     *        eth0\n"
      "192.168.1.7      0x1         0x0         00:00:00:00:00:00     *        eth0\n"
      "192.168.1.9      0x1         0x6         a4:83:e7:00:00:09     *        wlan0\n"
      "192.168.1.10     0x1         0x2         00:1B:63:84:45:E6     *        eth0\n"
      "192.168.1.11     0x1         0x2         ff:ff:ff:ff:ff:ff     *        eth0\n"
      "192.168.1.12     0x200       0x2         0a:00:00:00:00:12     *        ib0\n"
      "192.168.1.300    0x1         0x2         0a:00:00:00:00:13     *        eth0\n"
      "192.168.1.14     0x1         0x2         0a:00:00:00:00:14     *\n"
      "\n";
  const std::vector<ARPEntry> expected{{"192.168.1.1", "00:1b:63:84:45:e6", "eth0"},
                                       {"192.168.1.9", "a4:83:e7:00:00:09", "wlan0"}};
  EXPECT_EQ(neighboursFromProcARP(text), expected);
  EXPECT_TRUE(neighboursFromProcARP("").empty());
  // A first line is the header even when it looks like an entry.
  EXPECT_TRUE(neighboursFromProcARP("192.168.1.1 0x1 0x2 00:1b:63:84:45:e6 * eth0\n").empty());
}

// Netlink replies built as the kernel lays them out.
struct Replies {
  std::vector<std::uint8_t> bytes;

  void neighbour(std::uint8_t family, std::uint16_t state, int index, const std::vector<std::uint8_t>& destination,
                 const std::vector<std::uint8_t>& link) {
    std::vector<std::uint8_t> buffer(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr* message = mnl_nlmsg_put_header(buffer.data());
    message->nlmsg_type = RTM_NEWNEIGH;
    auto* header = static_cast<ndmsg*>(mnl_nlmsg_put_extra_header(message, sizeof(ndmsg)));
    header->ndm_family = family;
    header->ndm_state = state;
    header->ndm_ifindex = index;
    if (!destination.empty()) mnl_attr_put(message, NDA_DST, destination.size(), destination.data());
    if (!link.empty()) mnl_attr_put(message, NDA_LLADDR, link.size(), link.data());
    append(message);
  }

  void route(std::uint8_t destinationLength, std::uint8_t type, std::uint32_t table,
             const std::vector<std::uint8_t>& gateway, std::optional<std::uint32_t> metric) {
    std::vector<std::uint8_t> buffer(MNL_SOCKET_BUFFER_SIZE);
    nlmsghdr* message = mnl_nlmsg_put_header(buffer.data());
    message->nlmsg_type = RTM_NEWROUTE;
    auto* header = static_cast<rtmsg*>(mnl_nlmsg_put_extra_header(message, sizeof(rtmsg)));
    header->rtm_family = AF_INET;
    header->rtm_dst_len = destinationLength;
    header->rtm_type = type;
    header->rtm_table = static_cast<std::uint8_t>(table < 256 ? table : std::uint32_t{RT_TABLE_UNSPEC});
    mnl_attr_put_u32(message, RTA_TABLE, table);
    if (!gateway.empty()) mnl_attr_put(message, RTA_GATEWAY, gateway.size(), gateway.data());
    if (metric) mnl_attr_put_u32(message, RTA_PRIORITY, *metric);
    append(message);
  }

  void append(const nlmsghdr* message) {
    const auto* begin = reinterpret_cast<const std::uint8_t*>(message);
    bytes.insert(bytes.end(), begin, begin + MNL_ALIGN(message->nlmsg_len));
  }
};

std::optional<std::string> indexName(std::uint32_t index) {
  if (index == 0) return std::nullopt;
  return "if" + std::to_string(index);
}

TEST(NeighbourReplies, ValidIPv4NeighboursWithAHardwareAddressAreKeptInOrderOnceEach) {
  Replies replies;
  const std::vector<std::uint8_t> mac1{0x00, 0x1b, 0x63, 0x84, 0x45, 0xe6};
  replies.neighbour(AF_INET, NUD_REACHABLE, 2, {10, 0, 0, 1}, mac1);
  replies.neighbour(AF_INET, NUD_STALE, 2, {10, 0, 0, 20}, {0x02, 0, 0, 0, 0, 0x20});
  replies.neighbour(AF_INET, NUD_FAILED, 2, {10, 0, 0, 21}, {0x02, 0, 0, 0, 0, 0x21});
  replies.neighbour(AF_INET, NUD_INCOMPLETE, 2, {10, 0, 0, 22}, {});
  replies.neighbour(AF_INET, NUD_NOARP, 2, {10, 0, 0, 23}, {0x02, 0, 0, 0, 0, 0x23});
  replies.neighbour(AF_INET, NUD_PERMANENT, 3, {10, 0, 0, 24}, {0x02, 0, 0, 0, 0, 0x24});
  replies.neighbour(AF_INET, NUD_DELAY, 0, {10, 0, 0, 25}, {0x02, 0, 0, 0, 0, 0x25});
  replies.neighbour(AF_INET, NUD_PROBE, 2, {10, 0, 0, 26}, mac1);
  replies.neighbour(AF_INET, NUD_REACHABLE, 2, {224, 0, 0, 251}, {0x01, 0x00, 0x5e, 0, 0, 0xfb});
  replies.neighbour(AF_INET, NUD_REACHABLE, 2, {10, 0, 0, 27}, {0x02, 0, 0, 0, 0x27});
  replies.neighbour(AF_INET, NUD_REACHABLE, 2, {10, 0, 0}, {0x02, 0, 0, 0, 0, 0x28});
  replies.neighbour(AF_INET6, NUD_REACHABLE, 2, std::vector<std::uint8_t>(16, 0xfe), {0x02, 0, 0, 0, 0, 0x29});
  const std::vector<ARPEntry> expected{
      {"10.0.0.1", "00:1b:63:84:45:e6", "if2"},
      {"10.0.0.20", "02:00:00:00:00:20", "if2"},
      {"10.0.0.24", "02:00:00:00:00:24", "if3"},
      {"10.0.0.25", "02:00:00:00:00:25", std::nullopt},
  };
  EXPECT_EQ(neighboursFromReplies(replies.bytes, indexName), expected);

  // A reply cut short ends the walk and keeps what came before it.
  std::vector<std::uint8_t> cut = replies.bytes;
  Replies one;
  one.neighbour(AF_INET, NUD_REACHABLE, 2, {10, 0, 0, 1}, mac1);
  cut.resize(one.bytes.size() + 10);
  EXPECT_EQ(neighboursFromReplies(cut, indexName), std::vector<ARPEntry>{expected[0]});
  EXPECT_TRUE(neighboursFromReplies({}, indexName).empty());
}

TEST(NeighbourReplies, TheGatewayIsTheMainTablesDefaultRouteOfLeastMetric) {
  Replies replies;
  replies.route(24, RTN_UNICAST, RT_TABLE_MAIN, {}, std::nullopt);
  replies.route(0, RTN_UNICAST, 100, {10, 9, 9, 9}, 1);
  replies.route(0, RTN_UNREACHABLE, RT_TABLE_MAIN, {10, 8, 8, 8}, 0);
  replies.route(0, RTN_UNICAST, RT_TABLE_MAIN, {192, 168, 1, 254}, 600);
  replies.route(0, RTN_UNICAST, RT_TABLE_MAIN, {192, 168, 1, 1}, 100);
  replies.route(0, RTN_UNICAST, RT_TABLE_MAIN, {192, 168, 1, 2}, 100);
  replies.route(8, RTN_UNICAST, RT_TABLE_MAIN, {10, 0, 0, 1}, 0);
  EXPECT_EQ(gatewayFromReplies(replies.bytes), "192.168.1.1");

  Replies none;
  none.route(0, RTN_UNICAST, 100, {10, 9, 9, 9}, 1);
  none.route(0, RTN_UNICAST, RT_TABLE_MAIN, {}, 0);
  EXPECT_EQ(gatewayFromReplies(none.bytes), std::nullopt);
  // A route without a metric counts as metric 0.
  Replies unmetred;
  unmetred.route(0, RTN_UNICAST, RT_TABLE_MAIN, {172, 16, 0, 1}, 5);
  unmetred.route(0, RTN_UNICAST, RT_TABLE_MAIN, {172, 16, 0, 2}, std::nullopt);
  EXPECT_EQ(gatewayFromReplies(unmetred.bytes), "172.16.0.2");
}

std::string describe(const NeighbourReading& reading) {
  std::ostringstream out;
  out << reading.method << " " << reading.gateway.value_or("none") << "\n";
  for (const ARPEntry& entry : reading.entries) {
    out << entry.ip << " " << entry.mac << " " << entry.interface.value_or("-") << "\n";
  }
  return out.str();
}

class NeighbourTableInNamespaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    pair_.emplace("10.204.3.1", "10.204.3.2");
    ASSERT_TRUE(pair_->ok()) << pair_->error();
  }
  std::optional<testing::LinkedNamespaces> pair_;
};

TEST_F(NeighbourTableInNamespaces, TheKernelsNeighboursAndGatewayAreRead) {
  const std::string server = pair_->server.shell("cat /sys/class/net/cvveth/address");
  const std::string setUp = pair_->client.shell(
      "ip route add default via 10.204.3.2 metric 50 && ip route add default via 10.204.3.9 metric 900 && "
      "ip neigh add 10.204.3.30 lladdr 0a:00:00:00:00:30 dev cvveth nud permanent && "
      "ip neigh add 10.204.3.31 lladdr 0a:00:00:00:00:31 dev cvveth nud failed; "
      "ip neigh add 10.204.3.32 lladdr 01:00:5e:00:00:32 dev cvveth nud permanent && echo ok");
  ASSERT_NE(setUp.find("ok"), std::string::npos) << setUp;
  // A datagram to the server makes the kernel resolve it: the reading sees what ARP learnt.
  const auto text = pair_->client.run([] {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(9);
    ::inet_pton(AF_INET, "10.204.3.2", &target.sin_addr);
    ::sendto(socket, "", 0, 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
    ::close(socket);
    // Resolution takes a round trip; the dump is read until it shows the server, a bounded number of times.
    NeighbourReading reading;
    for (int attempt = 0; attempt < 200; ++attempt) {
      reading = NeighbourTable::read("/nonexistent");
      if (reading.entries.size() >= 2) break;
      ::usleep(10000);
    }
    // The kernel dumps in its hash order: compare the entries as a set.
    std::ranges::sort(reading.entries, {}, &ARPEntry::ip);
    // /proc/net/arp, the fallback, lists the same neighbours.
    std::ifstream file("/proc/net/arp");
    const std::string arp{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    NeighbourReading fallback{neighboursFromProcARP(arp), reading.gateway, "proc"};
    std::ranges::sort(fallback.entries, {}, &ARPEntry::ip);
    return describe(reading) + describe(fallback);
  });
  ASSERT_TRUE(text.has_value());
  std::string mac = server.substr(0, server.find('\n'));
  const std::string entries = "10.204.3.2 " + mac + " cvveth\n10.204.3.30 0a:00:00:00:00:30 cvveth\n";
  EXPECT_EQ(*text, "rtnetlink 10.204.3.2\n" + entries + "proc 10.204.3.2\n" + entries) << *text;
}

}  // namespace
}  // namespace corvane
