// The listening sockets as the inbound firewall lists them: identity, scope and the rows made from
// the kernel's sockets.

#include <gtest/gtest.h>
#include <netinet/in.h>

#include <filesystem>

#include "TempFolder.hpp"
#include "corvane/app/modules/Listener.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

TEST(Listener, IdentityAndScope) {
  struct Case {
    std::string address;
    std::string scope;
    bool loopback;
  };
  const std::vector<Case> cases = {
      {"*", "All interfaces", false},
      {"127.0.0.1", "This computer only", true},
      {"::1", "This computer only", true},
      {"127.0.0.53", "This computer only", true},
      {"192.168.1.5", "192.168.1.5", false},
      {"fe80::1", "fe80::1", false},
      {"::ffff:127.0.0.1", "::ffff:127.0.0.1", false},
  };
  for (const Case& c : cases) {
    const Listener row{"sshd", 512, c.address, 49152, TransportProtocol::tcp, "LISTEN"};
    EXPECT_EQ(row.scopeLabel(), c.scope) << c.address;
    EXPECT_EQ(row.isLoopback(), c.loopback) << c.address;
  }
  EXPECT_EQ((Listener{"sshd", 512, "*", 49152, TransportProtocol::tcp, "LISTEN"}.id()), "tcp:512:*:49152");
  EXPECT_EQ((Listener{"avahi", 0, "::1", 5353, TransportProtocol::udp, std::nullopt}.id()), "udp:0:::1:5353");
}

ProcNetSocket socketOf(std::uint8_t family, std::uint16_t port, std::uint64_t inode, bool tcp) {
  ProcNetSocket socket;
  socket.family = family;
  socket.localPort = port;
  socket.inode = inode;
  socket.state = tcp ? ProcNetSocket::listen : 0;
  return socket;
}

TEST(Listener, RowsNameAddressesWithoutBracketsAndOwnersOfUnseenProcesses) {
  testing::TempFolder proc;
  fs::create_directories(proc / "700" / "fd");
  fs::create_symlink("socket:[11]", proc / "700" / "fd" / "3");
  fs::create_symlink("socket:[12]", proc / "700" / "fd" / "4");
  fs::create_symlink("socket:[13]", proc / "700" / "fd" / "5");
  fs::create_symlink("/usr/sbin/cupsd", proc / "700" / "exe");

  ProcNetSocket v6Loopback = socketOf(AF_INET6, 631, 11, true);
  v6Loopback.localAddress[15] = 1;
  // An IPv4 and an IPv6 wildcard of one process on one port are one row.
  const ProcNetSocket v4Any = socketOf(AF_INET, 5000, 12, false);
  const ProcNetSocket v6Any = socketOf(AF_INET6, 5000, 13, false);
  // Root's socket, whose process this user cannot read.
  ProcNetSocket foreign = socketOf(AF_INET, 22, 99, true);
  foreign.uid = 0;
  ProcNetSocket unnamed = socketOf(AF_INET, 2049, 98, true);
  unnamed.uid = 4'000'000'000u;
  // A UDP socket with a peer is not a listener.
  ProcNetSocket connected = socketOf(AF_INET, 40000, 14, false);
  connected.remotePort = 53;

  const std::vector<Listener> rows =
      Listener::fromSockets({v6Loopback, v4Any, v6Any, foreign, unnamed, connected}, proc.path());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (Listener{"root", 0, "*", 22, TransportProtocol::tcp, "LISTEN"}));
  EXPECT_EQ(rows[1], (Listener{"cupsd", 700, "::1", 631, TransportProtocol::tcp, "LISTEN"}));
  EXPECT_EQ(rows[1].scopeLabel(), "This computer only");
  EXPECT_EQ(rows[2], (Listener{"uid 4000000000", 0, "*", 2049, TransportProtocol::tcp, "LISTEN"}));
  EXPECT_EQ(rows[3], (Listener{"cupsd", 700, "*", 5000, TransportProtocol::udp, std::nullopt}));
}

}  // namespace
}  // namespace corvane
