// The owners of redirected connections, left by the filter host for the proxy host: only what the
// redirect takes is kept, each taken once, gone after its lifetime or when the table is full or
// the redirect changes; and the loopback leg to the proxy's listeners is told apart.

#include "corvane/platform/netfilter/RedirectedFlowOwners.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>
#include <vector>

namespace corvane {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t owner = 1000;
constexpr std::uint32_t relayMark = 0x63770000;
constexpr std::uint16_t listener4 = 40123, listener6 = 40124;
const std::vector<std::uint16_t> watchedPorts{80, 443};
const std::vector<std::uint16_t> listeners{listener4, listener6};

ConnectionTuple tuple(int family, int protocol, const char* source, std::uint16_t sourcePort, const char* destination,
                      std::uint16_t destinationPort) {
  ConnectionTuple connection;
  connection.family = static_cast<std::uint8_t>(family);
  connection.protocol = static_cast<std::uint8_t>(protocol);
  EXPECT_EQ(::inet_pton(family, source, connection.source.data()), 1);
  EXPECT_EQ(::inet_pton(family, destination, connection.destination.data()), 1);
  connection.sourcePort = sourcePort;
  connection.destinationPort = destinationPort;
  return connection;
}

ConnectionTuple tcp(std::uint16_t sourcePort, std::uint16_t destinationPort = 443) {
  return tuple(AF_INET, IPPROTO_TCP, "10.0.0.2", sourcePort, "93.184.216.34", destinationPort);
}

class RedirectedFlowOwnersTest : public ::testing::Test {
 protected:
  RedirectedFlowOwnersTest() { owners.watch(watchedPorts, owner, relayMark, listeners); }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
  RedirectedFlowOwners owners{RedirectedFlowOwners::Settings{3, 10s, clock}};
};

TEST_F(RedirectedFlowOwnersTest, OnlyConnectionsTheRedirectTakesAreKeptAndEachIsTakenOnce) {
  struct Case {
    const char* name;
    ConnectionTuple connection;
    std::uint32_t mark;
    std::optional<std::uint32_t> uid;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"the owner's TCP to a watched port", tcp(50000), 0, owner, true},
      {"IPv6", tuple(AF_INET6, IPPROTO_TCP, "2001:db8::2", 50001, "2001:db8::9", 80), 0, owner, true},
      {"a port the redirect leaves alone", tcp(50002, 8443), 0, owner, false},
      {"another user's socket", tcp(50003), 0, owner + 1, false},
      {"a socket whose uid the kernel did not give", tcp(50004), 0, std::nullopt, false},
      {"a relay's own marked socket", tcp(50005), relayMark, owner, false},
      {"UDP", tuple(AF_INET, IPPROTO_UDP, "10.0.0.2", 50006, "93.184.216.34", 443), 0, owner, false},
  };
  for (const Case& c : cases) {
    owners.record(c.connection, c.mark, 4242, c.uid);
    const std::optional<RedirectedFlowOwners::Owner> taken = owners.take(c.connection);
    EXPECT_EQ(taken.has_value(), c.kept) << c.name;
    if (taken) {
      EXPECT_EQ(*taken, (RedirectedFlowOwners::Owner{4242, owner})) << c.name;
    }
    EXPECT_FALSE(owners.take(c.connection).has_value()) << c.name << ": taken a second time";
  }
  // Another connection's tuple (the same ends but another source port) finds nothing.
  owners.record(tcp(50010), 0, 77, owner);
  EXPECT_FALSE(owners.take(tcp(50011)).has_value());
  EXPECT_EQ(owners.take(tcp(50010)), (RedirectedFlowOwners::Owner{77, owner}));
}

TEST_F(RedirectedFlowOwnersTest, AnOwnerIsGoneAfterItsLifetimeAndTheOldestGoesWhenTheTableIsFull) {
  owners.record(tcp(50000), 0, 1, owner);
  clock->advanceMonotonic(9s);
  owners.record(tcp(50001), 0, 2, owner);
  clock->advanceMonotonic(1s);
  EXPECT_FALSE(owners.take(tcp(50000)).has_value()) << "kept beyond its lifetime";
  EXPECT_EQ(owners.count(), 1u);

  // Capacity 3: a fourth pushes out the oldest still kept.
  owners.record(tcp(50002), 0, 3, owner);
  owners.record(tcp(50003), 0, 4, owner);
  owners.record(tcp(50004), 0, 5, owner);
  EXPECT_EQ(owners.count(), 3u);
  EXPECT_FALSE(owners.take(tcp(50001)).has_value());
  for (const std::uint16_t port : {50002, 50003, 50004}) EXPECT_TRUE(owners.take(tcp(port)).has_value()) << port;

  // Taken tuples do not hold room: many connections recorded and taken never push out a waiting one.
  owners.record(tcp(50005), 0, 6, owner);
  for (std::uint16_t port = 51000; port < 51100; ++port) {
    owners.record(tcp(port), 0, 7, owner);
    EXPECT_TRUE(owners.take(tcp(port)).has_value());
  }
  EXPECT_EQ(owners.take(tcp(50005)), (RedirectedFlowOwners::Owner{6, owner}));
}

TEST_F(RedirectedFlowOwnersTest, ANewRedirectDropsWhatWasKeptAndNoUidWatchesNothing) {
  owners.record(tcp(50000), 0, 1, owner);
  owners.watch(watchedPorts, owner + 1, relayMark, listeners);
  EXPECT_FALSE(owners.take(tcp(50000)).has_value());
  owners.record(tcp(50001), 0, 1, owner);
  EXPECT_FALSE(owners.take(tcp(50001)).has_value()) << "the redirect no longer takes the old owner's sockets";

  owners.watch(watchedPorts, std::nullopt, relayMark, listeners);
  owners.record(tcp(50002), 0, 1, owner + 1);
  EXPECT_FALSE(owners.take(tcp(50002)).has_value());
  EXPECT_FALSE(owners.toListener(tuple(AF_INET, IPPROTO_TCP, "10.0.0.2", 50003, "127.0.0.1", listener4)));
}

TEST_F(RedirectedFlowOwnersTest, TheLoopbackLegToAListenerIsToldApart) {
  struct Case {
    const char* name;
    ConnectionTuple connection;
    bool toListener;
  };
  const std::vector<Case> cases = {
      {"IPv4 loopback, the v4 listener", tuple(AF_INET, IPPROTO_TCP, "10.0.0.2", 50000, "127.0.0.1", listener4), true},
      {"IPv6 loopback, the v6 listener", tuple(AF_INET6, IPPROTO_TCP, "2001:db8::2", 50000, "::1", listener6), true},
      {"mapped loopback", tuple(AF_INET6, IPPROTO_TCP, "::ffff:10.0.0.2", 50000, "::ffff:127.0.0.1", listener4), true},
      {"another loopback port", tuple(AF_INET, IPPROTO_TCP, "10.0.0.2", 50000, "127.0.0.1", 6379), false},
      {"a listener port elsewhere", tuple(AF_INET, IPPROTO_TCP, "10.0.0.2", 50000, "10.0.0.9", listener4), false},
      {"UDP", tuple(AF_INET, IPPROTO_UDP, "10.0.0.2", 50000, "127.0.0.1", listener4), false},
  };
  for (const Case& c : cases) EXPECT_EQ(owners.toListener(c.connection), c.toListener) << c.name;
}

}  // namespace
}  // namespace corvane
