#include "corvane/platform/SocketOwnerLookup.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempFolder.hpp"

namespace corvane {
namespace {

// The kernel prints address words in the machine's byte order; these lines are as an x86 prints them.
static_assert(std::endian::native == std::endian::little);

std::array<std::uint8_t, 16> address(int family, const char* text) {
  std::array<std::uint8_t, 16> bytes{};
  EXPECT_EQ(::inet_pton(family, text, bytes.data()), 1) << text;
  return bytes;
}

const char* const tail = " 00000000:00000000 00:00000000 00000000";

std::string line(const std::string& local, const std::string& remote, const std::string& state, int uid,
                 std::uint64_t inode) {
  return "   7: " + local + " " + remote + " " + state + tail + "  " + std::to_string(uid) + "        0 " +
         std::to_string(inode) + " 1 0000000000000000 100 0 0 10 0";
}

struct ParseCase {
  const char* name;
  std::string text;
  std::uint8_t family;
  std::optional<ProcNetSocket> expected;
};

ProcNetSocket socketOf(std::uint8_t family, const char* local, std::uint16_t localPort, const char* remote,
                       std::uint16_t remotePort, std::uint8_t state, std::uint32_t uid, std::uint64_t inode) {
  return ProcNetSocket{family, address(family, local), localPort, address(family, remote), remotePort, state, uid, inode};
}

TEST(ProcNetSocketTest, ReadsTheLinesOfAllFourTables) {
  const std::vector<ParseCase> cases = {
      {"v4 listener", line("0100007F:0CEA", "00000000:0000", "0A", 122, 23160), AF_INET,
       socketOf(AF_INET, "127.0.0.1", 3306, "0.0.0.0", 0, ProcNetSocket::listen, 122, 23160)},
      {"v4 held SYN", line("0F02000A:D2A4", "2217D9AC:01BB", "02", 1000, 98765), AF_INET,
       socketOf(AF_INET, "10.0.2.15", 53924, "172.217.23.34", 443, ProcNetSocket::synSent, 1000, 98765)},
      {"v6 loopback listener", line("00000000000000000000000001000000:1F90", "00000000000000000000000000000000:0000",
                                    "0A", 0, 4242),
       AF_INET6, socketOf(AF_INET6, "::1", 8080, "::", 0, ProcNetSocket::listen, 0, 4242)},
      {"v6 established", line("B80D0120000000000000000001000000:C350", "B80D0120000000000000000002000000:0050", "01",
                              1000, 7),
       AF_INET6, socketOf(AF_INET6, "2001:db8::1", 50000, "2001:db8::2", 80, ProcNetSocket::established, 1000, 7)},
      {"v4-mapped in tcp6", line("0000000000000000FFFF00000100007F:0050", "0000000000000000FFFF00000201A8C0:E000",
                                 "01", 33, 99),
       AF_INET6, socketOf(AF_INET6, "::ffff:127.0.0.1", 80, "::ffff:192.168.1.2", 57344, 1, 33, 99)},
      {"udp with its drop counter",
       "  123: 00000000:0044 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 17652 2 "
       "0000000000000000 0",
       AF_INET, socketOf(AF_INET, "0.0.0.0", 68, "0.0.0.0", 0, ProcNetSocket::close, 0, 17652)},
      {"heading", "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode",
       AF_INET, std::nullopt},
      {"empty", "", AF_INET, std::nullopt},
      {"v6 line read as v4", line("00000000000000000000000001000000:1F90", "00000000000000000000000000000000:0000",
                                  "0A", 0, 1),
       AF_INET, std::nullopt},
      {"short address", line("0100007:0CEA", "00000000:0000", "0A", 0, 1), AF_INET, std::nullopt},
      {"not hexadecimal", line("0100007G:0CEA", "00000000:0000", "0A", 0, 1), AF_INET, std::nullopt},
      {"long port", line("0100007F:00CEA", "00000000:0000", "0A", 0, 1), AF_INET, std::nullopt},
      {"no inode", "   0: 0100007F:0CEA 00000000:0000 0A 00000000:00000000 00:00000000 00000000   122", AF_INET,
       std::nullopt},
      {"negative uid", line("0100007F:0CEA", "00000000:0000", "0A", -1, 1), AF_INET, std::nullopt},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(parseProcNetSocket(c.text, c.family), c.expected) << c.name;
  }
}

// A /proc of the test's own: the socket tables and processes with fd links.
class FakeProc {
 public:
  FakeProc() { std::filesystem::create_directories(root() / "net"); }

  const std::filesystem::path& root() const { return folder_.path(); }

  void table(const std::string& name, const std::vector<std::string>& lines) {
    std::ofstream out(root() / "net" / name);
    out << "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    for (const std::string& text : lines) out << text << "\n";
  }
  void process(int pid, const std::vector<std::pair<int, std::string>>& fds) {
    const std::filesystem::path fd = root() / std::to_string(pid) / "fd";
    std::filesystem::create_directories(fd);
    for (const auto& [number, target] : fds) std::filesystem::create_symlink(target, fd / std::to_string(number));
  }
  void closeFD(int pid, int fd) { std::filesystem::remove(root() / std::to_string(pid) / "fd" / std::to_string(fd)); }

 private:
  testing::TempFolder folder_;
};

QueuedPacket packet(int family, int protocol, QueuedPacket::Hook hook, const char* source, std::uint16_t sourcePort,
                    const char* destination, std::uint16_t destinationPort) {
  QueuedPacket p;
  p.hook = hook;
  p.connection.family = static_cast<std::uint8_t>(family);
  p.connection.protocol = static_cast<std::uint8_t>(protocol);
  p.connection.source = address(family, source);
  p.connection.destination = address(family, destination);
  p.connection.sourcePort = sourcePort;
  p.connection.destinationPort = destinationPort;
  return p;
}

constexpr auto out = QueuedPacket::Hook::output;
constexpr auto in = QueuedPacket::Hook::input;

class SocketOwnerLookupTest : public ::testing::Test {
 protected:
  SocketOwnerLookupTest() {
    proc.table("tcp", {
                          line("0F02000A:D2A4", "2217D9AC:01BB", "02", 1000, 501),  // 10.0.2.15:53924 -> :443
                          line("00000000:0016", "00000000:0000", "0A", 0, 502),     // *:22
                          line("0100007F:0016", "00000000:0000", "0A", 0, 503),     // 127.0.0.1:22
                          line("0F02000A:D2A5", "2217D9AC:01BB", "06", 1000, 0),    // TIME_WAIT, no socket
                      });
    proc.table("tcp6", {
                           line("0000000000000000FFFF00000F02000A:C000", "0000000000000000FFFF00002217D9AC:0050", "02",
                                1000, 601),  // mapped 10.0.2.15:49152 -> :80
                           line("00000000000000000000000000000000:1F90", "00000000000000000000000000000000:0000", "0A",
                                1000, 602),  // [::]:8080
                           line("B80D0120000000000000000001000000:C350", "B80D0120000000000000000002000000:0050", "02",
                                1000, 603),  // [2001:db8::1]:50000 -> :80
                       });
    proc.table("udp", {
                          line("00000000:14E9", "00000000:0000", "07", 1000, 701),  // *:5353 unconnected
                          line("0F02000A:14E9", "08080808:0035", "01", 1000, 702),  // 10.0.2.15:5353 -> 8.8.8.8:53
                      });
    proc.table("udp6", {line("B80D0120000000000000000001000000:EA60", "00000000000000000000000000000000:0000", "07",
                             1000, 801)});  // [2001:db8::1]:60000
    proc.process(100, {{3, "socket:[501]"}, {4, "/dev/null"}, {5, "socket:[601]"}, {6, "socket:[603]"}});
    proc.process(200, {{7, "socket:[502]"}, {8, "socket:[503]"}});
    proc.process(300, {{3, "socket:[602]"}, {4, "socket:[701]"}, {5, "socket:[702]"}, {6, "socket:[801]"}});
    // Only numeric entries are processes; a numeric link is never followed.
    std::filesystem::create_directories(proc.root() / "self" / "fd");
    std::filesystem::create_symlink("socket:[999]", proc.root() / "self" / "fd" / "3");
    proc.process(400, {{3, "socket:[998]"}});
    std::filesystem::create_symlink(proc.root() / "400", proc.root() / "401");
  }

  std::optional<pid_t> owner(const QueuedPacket& p) { return lookup.ownerPID(p, lookup.ticket()); }

  FakeProc proc;
  SocketOwnerLookup lookup{SocketOwnerLookup::Settings{proc.root()}};
};

TEST_F(SocketOwnerLookupTest, FindsTheSocketOfEachKindOfConnection) {
  struct Case {
    const char* name;
    QueuedPacket packet;
    std::optional<std::uint64_t> inode;
    std::optional<pid_t> pid;
  };
  const std::vector<Case> cases = {
      {"outbound TCP, held SYN", packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443), 501, 100},
      {"outbound TCP on a dual-stack socket", packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 49152, "172.217.23.34", 80),
       601, 100},
      {"outbound TCP v6", packet(AF_INET6, IPPROTO_TCP, out, "2001:db8::1", 50000, "2001:db8::2", 80), 603, 100},
      {"outbound TCP, other peer", packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.35", 443),
       std::nullopt, std::nullopt},
      {"TIME_WAIT has no socket", packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53925, "172.217.23.34", 443),
       std::nullopt, std::nullopt},
      {"inbound TCP, exact listener first", packet(AF_INET, IPPROTO_TCP, in, "192.0.2.9", 40000, "127.0.0.1", 22), 503,
       200},
      {"inbound TCP, wildcard listener", packet(AF_INET, IPPROTO_TCP, in, "192.0.2.9", 40000, "10.0.2.15", 22), 502,
       200},
      {"inbound TCP v4 on a [::] listener", packet(AF_INET, IPPROTO_TCP, in, "192.0.2.9", 40000, "10.0.2.15", 8080),
       602, 300},
      {"inbound TCP v6 on a [::] listener", packet(AF_INET6, IPPROTO_TCP, in, "2001:db8::9", 40000, "2001:db8::1", 8080),
       602, 300},
      {"inbound TCP, no listener", packet(AF_INET, IPPROTO_TCP, in, "192.0.2.9", 40000, "10.0.2.15", 23), std::nullopt,
       std::nullopt},
      {"outbound UDP, connected socket first", packet(AF_INET, IPPROTO_UDP, out, "10.0.2.15", 5353, "8.8.8.8", 53), 702,
       300},
      {"outbound UDP, unconnected wildcard", packet(AF_INET, IPPROTO_UDP, out, "10.0.2.15", 5353, "1.1.1.1", 53), 701,
       300},
      {"inbound UDP v6", packet(AF_INET6, IPPROTO_UDP, in, "2001:db8::7", 53, "2001:db8::1", 60000), 801, 300},
      {"UDP v6 from another local address", packet(AF_INET6, IPPROTO_UDP, out, "2001:db8::5", 60000, "2001:db8::7", 53),
       std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ProcNetSocket> socket = lookup.localSocket(c.packet, lookup.ticket());
    EXPECT_EQ(socket ? std::optional(socket->inode) : std::nullopt, c.inode) << c.name;
    EXPECT_EQ(owner(c.packet), c.pid) << c.name;
  }
}

TEST_F(SocketOwnerLookupTest, NeverTakesAnOwnerFromALinkOrANonNumericEntry) {
  proc.table("tcp", {line("0F02000A:D2A4", "2217D9AC:01BB", "02", 1000, 998),
                     line("0F02000A:D2A6", "2217D9AC:01BB", "02", 1000, 999)});
  // Socket 998 is held by 400 (found there) and seen through the link 401 (never followed).
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443)), 400);
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53926, "172.217.23.34", 443)), std::nullopt);
}

TEST_F(SocketOwnerLookupTest, OneReadingAndOneScanServeABurst) {
  const QueuedPacket first = packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443);
  const QueuedPacket second = packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 49152, "172.217.23.34", 80);
  const QueuedPacket third = packet(AF_INET6, IPPROTO_TCP, out, "2001:db8::1", 50000, "2001:db8::2", 80);
  // All three arrived before any reading.
  const std::uint64_t ticket = lookup.ticket();
  EXPECT_EQ(lookup.ownerPID(first, ticket), 100);
  EXPECT_EQ(lookup.ownerPID(second, ticket), 100);
  EXPECT_EQ(lookup.ownerPID(third, ticket), 100);
  EXPECT_EQ(lookup.tableReads(), 1u);
  EXPECT_EQ(lookup.fullScans(), 1u);

  // A packet that arrives later needs a new reading, but its owner is remembered.
  EXPECT_EQ(owner(first), 100);
  EXPECT_EQ(lookup.tableReads(), 2u);
  EXPECT_EQ(lookup.fullScans(), 1u);
}

TEST_F(SocketOwnerLookupTest, ANewSocketOfTheSameUserIsSoughtInItsRecentProcessesFirst) {
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443)), 100);
  ASSERT_EQ(lookup.fullScans(), 1u);
  // A socket the first scan never saw, in the same process.
  proc.table("tcp", {line("0F02000A:D2B0", "2217D9AC:01BB", "02", 1000, 510)});
  std::filesystem::create_symlink("socket:[510]", proc.root() / "100" / "fd" / "9");
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53936, "172.217.23.34", 443)), 100);
  EXPECT_EQ(lookup.fullScans(), 1u);
}

TEST_F(SocketOwnerLookupTest, ASocketThatChangedHandsIsFoundAgain) {
  const QueuedPacket p = packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443);
  ASSERT_EQ(owner(p), 100);
  // Passed to a child (another uid's process), then closed by the parent.
  proc.process(500, {{3, "socket:[501]"}});
  proc.closeFD(100, 3);
  EXPECT_EQ(owner(p), 500);
  // The process ended: no owner, and no cache answers for it.
  std::filesystem::remove_all(proc.root() / "500");
  EXPECT_EQ(owner(p), std::nullopt);
}

TEST_F(SocketOwnerLookupTest, MissingTablesAndProcessesAreNoOwner) {
  std::filesystem::remove_all(proc.root() / "net");
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443)), std::nullopt);
  QueuedPacket other = packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443);
  other.connection.protocol = 132;  // SCTP: not looked up
  EXPECT_EQ(owner(other), std::nullopt);
}

// A socket of this process: found in the real /proc.
class Socket {
 public:
  Socket(int family, int type) : fd_(::socket(family, type | SOCK_CLOEXEC, 0)) {}
  ~Socket() {
    if (fd_ >= 0) ::close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::uint16_t portOf(int fd, sockaddr_in& address) {
  socklen_t length = sizeof address;
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  return ntohs(address.sin_port);
}

TEST(SocketOwnerLookupSystemTest, FindsThisProcessInTheRealProc) {
  Socket listener(AF_INET, SOCK_STREAM);
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener.fd(), reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
  ASSERT_EQ(::listen(listener.fd(), 4), 0);
  const std::uint16_t serverPort = portOf(listener.fd(), bound);

  Socket client(AF_INET, SOCK_STREAM);
  ASSERT_EQ(::connect(client.fd(), reinterpret_cast<sockaddr*>(&bound), sizeof bound), 0);
  sockaddr_in local{};
  const std::uint16_t clientPort = portOf(client.fd(), local);

  Socket datagram(AF_INET, SOCK_DGRAM);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  ASSERT_EQ(::bind(datagram.fd(), reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  const std::uint16_t udpPort = portOf(datagram.fd(), any);

  SocketOwnerLookup lookup;
  auto owner = [&](const QueuedPacket& p) { return lookup.ownerPID(p, lookup.ticket()); };
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "127.0.0.1", clientPort, "127.0.0.1", serverPort)), ::getpid());
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, in, "127.0.0.1", 40001, "127.0.0.1", serverPort)), ::getpid());
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_UDP, out, "127.0.0.1", udpPort, "127.0.0.1", 53)), ::getpid());
}

}  // namespace
}  // namespace corvane
