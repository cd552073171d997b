#include "corvane/platform/interfaces/NeighbourSweep.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

std::uint32_t address(const char* text) {
  in_addr value{};
  ::inet_pton(AF_INET, text, &value);
  return ntohl(value.s_addr);
}

std::vector<std::string> texts(const std::vector<std::uint32_t>& addresses) {
  std::vector<std::string> out;
  for (std::uint32_t a : addresses) out.push_back(dottedIPv4(a));
  return out;
}

TEST(NeighbourSweepTargets, EachPrefixsHostsNearestTheOwnAddressFirst) {
  struct Case {
    const char* name;
    std::vector<OnLinkPrefix> prefixes;
    std::size_t limit;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"a /29 in its middle",
       {{address("10.0.0.3"), 29, "e"}},
       1024,
       {"10.0.0.2", "10.0.0.4", "10.0.0.1", "10.0.0.5", "10.0.0.6"}},
      {"at the low end",
       {{address("10.0.0.1"), 29, "e"}},
       1024,
       {"10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"}},
      {"at the high end",
       {{address("10.0.0.6"), 29, "e"}},
       1024,
       {"10.0.0.5", "10.0.0.4", "10.0.0.3", "10.0.0.2", "10.0.0.1"}},
      {"cut to the nearest", {{address("10.0.0.3"), 29, "e"}}, 3, {"10.0.0.2", "10.0.0.4", "10.0.0.1"}},
      {"a /31 has two hosts", {{address("10.0.0.4"), 31, "e"}}, 1024, {"10.0.0.5"}},
      {"a /32 none", {{address("10.0.0.4"), 32, "e"}}, 1024, {}},
      {"a /30", {{address("192.168.5.1"), 30, "e"}}, 1024, {"192.168.5.2"}},
      {"two addresses of this computer in one prefix: neither swept, none twice",
       {{address("10.0.0.2"), 29, "a"}, {address("10.0.0.1"), 29, "b"}},
       1024,
       {"10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"}},
      {"two prefixes in turn",
       {{address("10.0.0.1"), 30, "a"}, {address("10.1.0.1"), 30, "b"}},
       1024,
       {"10.0.0.2", "10.1.0.2"}},
      {"the address at the top of the space", {{address("255.255.255.253"), 30, "e"}}, 1024, {"255.255.255.254"}},
      {"an invalid length", {{address("10.0.0.1"), 33, "e"}}, 1024, {}},
      {"no limit", {{address("10.0.0.3"), 29, "e"}}, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(texts(NeighbourSweep::targets(c.prefixes, c.limit)), c.expected) << c.name;
}

TEST(NeighbourSweepTargets, AWidePrefixSweepsTheNearestThousandAndTwentyFour) {
  const std::vector<OnLinkPrefix> prefixes{{address("172.20.100.7"), 16, "e"}};
  const std::vector<std::uint32_t> swept = NeighbourSweep::targets(prefixes);
  ASSERT_EQ(swept.size(), 1024u);
  const std::uint32_t own = address("172.20.100.7");
  std::uint32_t farthest = 0;
  for (std::uint32_t a : swept) {
    EXPECT_EQ(a >> 16, own >> 16) << dottedIPv4(a);
    EXPECT_NE(a, own);
    farthest = std::max(farthest, a > own ? a - own : own - a);
  }
  // 512 on each side: nothing farther than 512 away, and all of them within it.
  EXPECT_EQ(farthest, 512u);
  std::vector<std::uint32_t> sorted = swept;
  std::ranges::sort(sorted);
  EXPECT_EQ(std::ranges::unique(sorted).begin(), sorted.end());
  EXPECT_EQ(dottedIPv4(swept.front()), "172.20.100.6");
  // A /16 near its own network address: the nearest lie above, never below the network.
  const std::vector<OnLinkPrefix> low{{address("172.20.0.2"), 16, "e"}};
  const std::vector<std::uint32_t> lowSwept = NeighbourSweep::targets(low);
  ASSERT_EQ(lowSwept.size(), 1024u);
  EXPECT_EQ(dottedIPv4(*std::ranges::min_element(lowSwept)), "172.20.0.1");
  EXPECT_EQ(dottedIPv4(*std::ranges::max_element(lowSwept)), "172.20.4.1");
}

class NeighbourSweepInNamespaces : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    pair_.emplace("10.205.4.1", "10.205.4.2");
    ASSERT_TRUE(pair_->ok()) << pair_->error();
  }
  std::optional<testing::LinkedNamespaces> pair_;
};

TEST_F(NeighbourSweepInNamespaces, OnlyLinksThatAreUpAndReachNeighboursGivePrefixes) {
  const std::string setUp = pair_->client.shell(
      "ip addr add 10.205.40.9/16 dev cvveth && ip link add cvdown type veth peer name cvdown2 && ip addr add "
      "10.205.50.1/24 dev cvdown && "
      "ip tuntap add dev cvtun mode tun && ip addr add 10.205.60.1 peer 10.205.60.2 dev cvtun && ip link set cvtun up "
      "&& "
      "echo ok");
  ASSERT_NE(setUp.find("ok"), std::string::npos) << setUp;
  const auto text = pair_->client.run([] {
    std::ostringstream out;
    for (const OnLinkPrefix& p : NeighbourSweep::onLinkPrefixes()) {
      out << dottedIPv4(p.address) << "/" << int(p.length) << " " << p.interface << "\n";
    }
    return out.str();
  });
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, "10.205.4.1/24 cvveth\n10.205.40.9/16 cvveth\n");
}

TEST_F(NeighbourSweepInNamespaces, EachTargetGetsOneEmptyDatagramOnTheDiscardPort) {
  // The server listens on the discard port and counts what arrives from the client.
  auto listener = pair_->server.spawn([] {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(NeighbourSweep::discardPort);
    if (::bind(socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return std::string("bind failed");
    testing::NamespaceChild::signalReady();
    std::ostringstream out;
    pollfd wait{socket, POLLIN, 0};
    // Everything the sweep sent has arrived once the line is quiet for a while.
    while (::poll(&wait, 1, 1500) > 0) {
      char byte;
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got = ::recvfrom(socket, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &length);
      char name[INET_ADDRSTRLEN] = {};
      ::inet_ntop(AF_INET, &from.sin_addr, name, sizeof name);
      out << got << " " << name << "\n";
    }
    return out.str();
  });
  ASSERT_TRUE(listener.waitReady());
  const auto sent = pair_->client.run([] {
    const std::vector<OnLinkPrefix> prefixes = NeighbourSweep::onLinkPrefixes();
    const std::vector<std::uint32_t> targets = NeighbourSweep::targets(prefixes, 4);
    std::size_t pauses = 0;
    const std::size_t taken = NeighbourSweep::send(
        targets, [&](std::chrono::nanoseconds gap) { pauses += gap == std::chrono::milliseconds(5) ? 1 : 100; });
    std::ostringstream out;
    for (const std::string& t : texts(targets)) out << t << " ";
    out << taken << " " << pauses;
    return out.str();
  });
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(*sent, "10.205.4.2 10.205.4.3 10.205.4.4 10.205.4.5 4 3");
  const auto received = listener.wait();
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(*received, "0 10.205.4.1\n");
  // The kernel asked for every other address too: they stand in its table, unanswered.
  const std::string table = pair_->client.shell("ip -4 neigh show dev cvveth");
  for (const char* other : {"10.205.4.3 ", "10.205.4.4 ", "10.205.4.5 "}) {
    EXPECT_NE(table.find(other), std::string::npos) << other << " in " << table;
  }
}

}  // namespace
}  // namespace corvane
