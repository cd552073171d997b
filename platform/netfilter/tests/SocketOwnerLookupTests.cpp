#include "corvane/platform/netfilter/SocketOwnerLookup.hpp"

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "NamespaceOfItsOwn.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/netfilter/SocketDiag.hpp"

namespace corvane {
namespace {

using testing::inNetworkNamespaceOfItsOwn;
using testing::loopbackConnection;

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
  return ProcNetSocket{family, address(family, local), localPort, address(family, remote), remotePort, state, uid,
                       inode};
}

TEST(ProcNetSocketTest, ReadsTheLinesOfAllFourTables) {
  const std::vector<ParseCase> cases = {
      {"v4 listener", line("0100007F:0CEA", "00000000:0000", "0A", 122, 23160), AF_INET,
       socketOf(AF_INET, "127.0.0.1", 3306, "0.0.0.0", 0, ProcNetSocket::listen, 122, 23160)},
      {"v4 held SYN", line("0F02000A:D2A4", "2217D9AC:01BB", "02", 1000, 98765), AF_INET,
       socketOf(AF_INET, "10.0.2.15", 53924, "172.217.23.34", 443, ProcNetSocket::synSent, 1000, 98765)},
      {"v6 loopback listener",
       line("00000000000000000000000001000000:1F90", "00000000000000000000000000000000:0000", "0A", 0, 4242), AF_INET6,
       socketOf(AF_INET6, "::1", 8080, "::", 0, ProcNetSocket::listen, 0, 4242)},
      {"v6 established",
       line("B80D0120000000000000000001000000:C350", "B80D0120000000000000000002000000:0050", "01", 1000, 7), AF_INET6,
       socketOf(AF_INET6, "2001:db8::1", 50000, "2001:db8::2", 80, ProcNetSocket::established, 1000, 7)},
      {"v4-mapped in tcp6",
       line("0000000000000000FFFF00000100007F:0050", "0000000000000000FFFF00000201A8C0:E000", "01", 33, 99), AF_INET6,
       socketOf(AF_INET6, "::ffff:127.0.0.1", 80, "::ffff:192.168.1.2", 57344, 1, 33, 99)},
      {"udp with its drop counter",
       "  123: 00000000:0044 00000000:0000 07 00000000:00000000 00:00000000 00000000     0        0 17652 2 "
       "0000000000000000 0",
       AF_INET, socketOf(AF_INET, "0.0.0.0", 68, "0.0.0.0", 0, ProcNetSocket::close, 0, 17652)},
      {"heading", "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode",
       AF_INET, std::nullopt},
      {"empty", "", AF_INET, std::nullopt},
      {"v6 line read as v4",
       line("00000000000000000000000001000000:1F90", "00000000000000000000000000000000:0000", "0A", 0, 1), AF_INET,
       std::nullopt},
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
    std::ofstream(root() / std::to_string(pid) / "status") << "Name:\tfake\nUmask:\t0022\nTgid:\t" << pid << "\n";
  }
  // A thread of `process` with id `task`: its folder shows the process's fds.
  void thread(int task, int process) {
    std::filesystem::create_directories(root() / std::to_string(task));
    std::filesystem::create_directory_symlink(root() / std::to_string(process) / "fd",
                                              root() / std::to_string(task) / "fd");
    std::ofstream(root() / std::to_string(task) / "status") << "Name:\tfake\nTgid:\t" << process << "\n";
  }
  // The last pid the kernel gave out, as loadavg shows it.
  void lastPID(int pid) { std::ofstream(root() / "loadavg") << "0.10 0.20 0.30 2/345 " << pid << "\n"; }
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
  SocketOwnerLookup lookup{SocketOwnerLookup::Settings{.procRoot = proc.root(), .sockDiag = false}};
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
      {"outbound TCP on a dual-stack socket",
       packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 49152, "172.217.23.34", 80), 601, 100},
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
      {"inbound TCP v6 on a [::] listener",
       packet(AF_INET6, IPPROTO_TCP, in, "2001:db8::9", 40000, "2001:db8::1", 8080), 602, 300},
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

TEST_F(SocketOwnerLookupTest, AWholeScanRemembersEverySocketItPasses) {
  // A socket of another uid later in the same process (made before the process changed user).
  proc.table("tcp", {line("0F02000A:D2A4", "2217D9AC:01BB", "02", 1000, 501),
                     line("0F02000A:D2A9", "2217D9AC:01BB", "02", 2000, 504)});
  std::filesystem::create_symlink("socket:[504]", proc.root() / "100" / "fd" / "9");
  const std::uint64_t ticket = lookup.ticket();
  EXPECT_EQ(lookup.ownerPID(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443), ticket), 100);
  // No recent process of uid 2000, and the scan began after this packet: only its memory answers.
  EXPECT_EQ(lookup.ownerPID(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53929, "172.217.23.34", 443), ticket), 100);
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

// Processes given pids since the last look are read before all others (never a thread in place of
// its process): a socket one of them holds needs no full scan, and the scan remembers the other
// sockets it passed; one an older process holds still gets a full scan.
TEST_F(SocketOwnerLookupTest, ASocketOfAProcessStartedSinceTheLastLookIsFoundWithoutAFullScan) {
  proc.lastPID(401);
  ASSERT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443)), 100);
  ASSERT_EQ(lookup.fullScans(), 1u);
  // Another user's sockets, so no process recently seen for a uid is asked first.
  proc.table("tcp", {line("0F02000A:D2D0", "2217D9AC:01BB", "02", 3000, 530),
                     line("0F02000A:D2D1", "2217D9AC:01BB", "02", 3000, 531),
                     line("0F02000A:D2D2", "2217D9AC:01BB", "02", 3000, 532)});
  proc.process(500, {{3, "socket:[532]"}});
  proc.process(600, {{3, "socket:[530]"}});
  proc.thread(601, 600);
  proc.lastPID(601);
  std::filesystem::create_symlink("socket:[531]", proc.root() / "300" / "fd" / "9");
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53968, "172.217.23.34", 443)), 600);
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53970, "172.217.23.34", 443)), 500);
  EXPECT_EQ(lookup.fullScans(), 1u);
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53969, "172.217.23.34", 443)), 300);
  EXPECT_EQ(lookup.fullScans(), 2u);
}

TEST_F(SocketOwnerLookupTest, ANewSocketOnAReusedDescriptorIsFoundWithoutAFullScan) {
  ASSERT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443)), 100);
  // fd 3 closed and taken by a new socket; fd 4 changed from a file to a socket.
  proc.closeFD(100, 3);
  std::filesystem::create_symlink("socket:[520]", proc.root() / "100" / "fd" / "3");
  proc.closeFD(100, 4);
  std::filesystem::create_symlink("socket:[521]", proc.root() / "100" / "fd" / "4");
  proc.table("tcp", {line("0F02000A:D2C0", "2217D9AC:01BB", "02", 1000, 520),
                     line("0F02000A:D2C1", "2217D9AC:01BB", "02", 1000, 521)});
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53952, "172.217.23.34", 443)), 100);
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53953, "172.217.23.34", 443)), 100);
  EXPECT_EQ(lookup.fullScans(), 1u);
}

TEST_F(SocketOwnerLookupTest, ASocketANewProcessOpenedAfterItWasReadIsFoundWithoutAFullScan) {
  proc.lastPID(401);
  ASSERT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443)), 100);
  ASSERT_EQ(lookup.fullScans(), 1u);
  // Two processes started since; each user's sockets its own, so no recent owner of a uid helps.
  proc.process(500, {{3, "socket:[540]"}});
  proc.process(510, {{3, "/dev/null"}, {4, "pipe:[77]"}});
  proc.lastPID(510);
  proc.table("tcp", {line("0F02000A:D2E0", "2217D9AC:01BB", "02", 3000, 540)});
  ASSERT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53984, "172.217.23.34", 443)), 500);
  // 510 was read then, holding nothing sought; it opens a socket under a number it did not have.
  std::filesystem::create_symlink("socket:[541]", proc.root() / "510" / "fd" / "5");
  proc.table("tcp", {line("0F02000A:D2E1", "2217D9AC:01BB", "02", 4000, 541)});
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53985, "172.217.23.34", 443)), 510);
  EXPECT_EQ(lookup.fullScans(), 1u);
  // A socket under a number it had before is not seen by that look; the whole scan finds it.
  proc.closeFD(510, 3);
  std::filesystem::create_symlink("socket:[542]", proc.root() / "510" / "fd" / "3");
  proc.table("tcp", {line("0F02000A:D2E2", "2217D9AC:01BB", "02", 5000, 542)});
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53986, "172.217.23.34", 443)), 510);
  EXPECT_EQ(lookup.fullScans(), 2u);
  // A new process that ended leaves no owner behind.
  std::filesystem::remove_all(proc.root() / "510");
  proc.table("tcp", {line("0F02000A:D2E3", "2217D9AC:01BB", "02", 6000, 543)});
  EXPECT_EQ(owner(packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53987, "172.217.23.34", 443)), std::nullopt);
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

TEST_F(SocketOwnerLookupTest, WhatTheKernelDoesNotKnowIsReadInTheTables) {
  // Documentation addresses: no socket of this machine has them, so sock_diag answers "none".
  proc.table("tcp", {line("010200C0:D2A4", "020200C0:01BB", "02", 1000, 501)});  // 192.0.2.1:53924 -> .2:443
  SocketOwnerLookup asking{SocketOwnerLookup::Settings{.procRoot = proc.root()}};
  const QueuedPacket p = packet(AF_INET, IPPROTO_TCP, out, "192.0.2.1", 53924, "192.0.2.2", 443);
  const std::optional<SocketOwnerLookup::Owner> found = asking.owner(p, asking.ticket());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->pid, 100);
  EXPECT_EQ(found->source, SocketOwnerLookup::Source::procNet);
  EXPECT_EQ(asking.tableReads(), 1u);
  EXPECT_EQ(asking.sockDiagFailures(), 0u);
}

// Netlink messages as the kernel writes them, one after another in a datagram.
class Datagram {
 public:
  Datagram& message(std::uint16_t type, std::uint32_t sequence, const void* payload, std::size_t size,
                    std::uint16_t flags = 0) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(size));
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    header.nlmsg_seq = sequence;
    const auto* head = reinterpret_cast<const std::uint8_t*>(&header);
    bytes.insert(bytes.end(), head, head + sizeof header);
    const auto* body = static_cast<const std::uint8_t*>(payload);
    bytes.insert(bytes.end(), body, body + size);
    bytes.resize(NLMSG_ALIGN(bytes.size()));
    return *this;
  }
  Datagram& answer(std::uint32_t sequence, const inet_diag_msg& socket, std::uint16_t flags = 0) {
    return message(SOCK_DIAG_BY_FAMILY, sequence, &socket, sizeof socket, flags);
  }
  Datagram& error(std::uint32_t sequence, int code) {
    nlmsgerr error{};
    error.error = code;
    return message(NLMSG_ERROR, sequence, &error, sizeof error);
  }
  Datagram& done(std::uint32_t sequence) {
    const int zero = 0;
    return message(NLMSG_DONE, sequence, &zero, sizeof zero, NLM_F_MULTI);
  }

  std::vector<std::uint8_t> bytes;
};

inet_diag_msg diagMessage(std::uint8_t family, std::uint16_t localPort, std::uint32_t inode) {
  inet_diag_msg message{};
  message.idiag_family = family;
  message.idiag_state = ProcNetSocket::synSent;
  message.id.idiag_sport = htons(localPort);
  message.id.idiag_dport = htons(443);
  const auto local = address(family, family == AF_INET ? "10.0.2.15" : "2001:db8::1");
  const auto remote = address(family, family == AF_INET ? "172.217.23.34" : "2001:db8::2");
  std::memcpy(message.id.idiag_src, local.data(), family == AF_INET ? 4 : 16);
  std::memcpy(message.id.idiag_dst, remote.data(), family == AF_INET ? 4 : 16);
  message.idiag_uid = 1000;
  message.idiag_inode = inode;
  return message;
}

TEST(SocketDiagAnswerTest, ReadsAnswersAndRefusesWhatDoesNotParse) {
  constexpr std::uint32_t seq = 7;
  const inet_diag_msg v4 = diagMessage(AF_INET, 53924, 501);
  const inet_diag_msg v6 = diagMessage(AF_INET6, 50000, 603);
  inet_diag_msg otherFamily = v4;
  otherFamily.idiag_family = AF_UNIX;
  using Expected = std::expected<bool, SocketDiagError>;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> datagram;
    Expected result;
    std::vector<std::uint32_t> inodes;
  };
  auto bytes = [](Datagram d) { return d.bytes; };
  auto cut = [](std::vector<std::uint8_t> d, std::size_t size) {
    d.resize(size);
    return d;
  };
  auto setLength = [](std::vector<std::uint8_t> d, std::uint32_t length) {
    std::memcpy(d.data(), &length, sizeof length);
    return d;
  };
  const std::vector<std::uint8_t> one = bytes(Datagram().answer(seq, v4));
  const std::vector<Case> cases = {
      {"one answer", one, false, {501}},
      {"part of a dump", bytes(Datagram().answer(seq, v4, NLM_F_MULTI).answer(seq, v6, NLM_F_MULTI)), true, {501, 603}},
      {"end of a dump", bytes(Datagram().answer(seq, v6, NLM_F_MULTI).done(seq)), false, {603}},
      {"late answer to an earlier request", bytes(Datagram().answer(seq - 1, v6).answer(seq, v4)), false, {501}},
      {"only a late answer", bytes(Datagram().answer(seq - 1, v6)), true, {}},
      {"no such socket", bytes(Datagram().error(seq, -ENOENT)), false, {}},
      {"refused", bytes(Datagram().error(seq, -EPERM)), std::unexpected(SocketDiagError::failed), {}},
      {"empty", {}, true, {}},
      {"half a header", cut(one, 10), std::unexpected(SocketDiagError::malformed), {}},
      {"cut answer", cut(one, one.size() - 4), std::unexpected(SocketDiagError::malformed), {}},
      {"length past the end",
       setLength(one, static_cast<std::uint32_t>(one.size() + 8)),
       std::unexpected(SocketDiagError::malformed),
       {}},
      {"length shorter than a header", setLength(one, 8), std::unexpected(SocketDiagError::malformed), {}},
      {"answer shorter than a socket",
       setLength(one, NLMSG_LENGTH(8)),
       std::unexpected(SocketDiagError::malformed),
       {}},
      {"error without its code",
       bytes(Datagram().message(NLMSG_ERROR, seq, "\0\0", 2)),
       std::unexpected(SocketDiagError::malformed),
       {}},
      {"not an internet socket",
       bytes(Datagram().answer(seq, otherFamily)),
       std::unexpected(SocketDiagError::malformed),
       {}},
      {"unknown message",
       bytes(Datagram().message(0x77, seq, &v4, sizeof v4)),
       std::unexpected(SocketDiagError::malformed),
       {}},
  };
  for (const Case& c : cases) {
    std::vector<ProcNetSocket> sockets;
    EXPECT_EQ(readSocketDiagAnswer(c.datagram, seq, sockets), c.result) << c.name;
    if (!c.result) continue;
    std::vector<std::uint32_t> inodes;
    for (const ProcNetSocket& socket : sockets) inodes.push_back(static_cast<std::uint32_t>(socket.inode));
    EXPECT_EQ(inodes, c.inodes) << c.name;
  }

  std::vector<ProcNetSocket> sockets;
  ASSERT_EQ(readSocketDiagAnswer(bytes(Datagram().answer(seq, v6)), seq, sockets), false);
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(sockets[0],
            socketOf(AF_INET6, "2001:db8::1", 50000, "2001:db8::2", 443, ProcNetSocket::synSent, 1000, 603));

  // Every cut of a two-message datagram is refused or read up to the cut, never past it.
  const std::vector<std::uint8_t> two = bytes(Datagram().answer(seq, v4, NLM_F_MULTI).answer(seq, v6, NLM_F_MULTI));
  for (std::size_t size = 0; size < two.size(); ++size) {
    std::vector<ProcNetSocket> some;
    const Expected read = readSocketDiagAnswer(cut(two, size), seq, some);
    const bool whole = size == 0 || size == one.size();
    EXPECT_EQ(read.has_value(), whole) << size;
    if (whole) {
      EXPECT_EQ(some.size(), size == 0 ? 0u : 1u) << size;
    }
  }
}

// A socket of this process, with its own address.
class Socket {
 public:
  Socket(int family, int type) : family_(family), fd_(::socket(family, type | SOCK_CLOEXEC, 0)) {}
  int fd() const { return fd_.get(); }

  void bindTo(const char* text, std::uint16_t port = 0) {
    sockaddr_storage storage = endpoint(text, port);
    ASSERT_EQ(::bind(fd(), reinterpret_cast<sockaddr*>(&storage), length()), 0) << std::strerror(errno);
  }
  void connectTo(const char* text, std::uint16_t port) {
    sockaddr_storage storage = endpoint(text, port);
    ASSERT_EQ(::connect(fd(), reinterpret_cast<sockaddr*>(&storage), length()), 0) << std::strerror(errno);
  }
  std::uint16_t port() const {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    EXPECT_EQ(::getsockname(fd(), reinterpret_cast<sockaddr*>(&storage), &size), 0);
    return family_ == AF_INET ? ntohs(reinterpret_cast<sockaddr_in&>(storage).sin_port)
                              : ntohs(reinterpret_cast<sockaddr_in6&>(storage).sin6_port);
  }

 private:
  sockaddr_storage endpoint(const char* text, std::uint16_t port) const {
    sockaddr_storage storage{};
    if (family_ == AF_INET) {
      auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
      v4.sin_family = AF_INET;
      v4.sin_port = htons(port);
      EXPECT_EQ(::inet_pton(AF_INET, text, &v4.sin_addr), 1);
    } else {
      auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
      v6.sin6_family = AF_INET6;
      v6.sin6_port = htons(port);
      EXPECT_EQ(::inet_pton(AF_INET6, text, &v6.sin6_addr), 1);
    }
    return storage;
  }
  socklen_t length() const { return family_ == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }

  int family_;
  FileDescriptor fd_;
};

bool hasIPv6Loopback() {
  Socket probe(AF_INET6, SOCK_DGRAM);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  return probe.fd() >= 0 && ::bind(probe.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

struct SystemCase {
  const char* name;
  QueuedPacket packet;
  SocketOwnerLookup::Source source;
};

void expectOwnedHere(SocketOwnerLookup& lookup, const std::vector<SystemCase>& cases) {
  for (const SystemCase& c : cases) {
    const std::optional<SocketOwnerLookup::Owner> found = lookup.owner(c.packet, lookup.ticket());
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->pid, ::getpid()) << c.name;
    EXPECT_EQ(found->source, c.source) << c.name;
  }
}

constexpr auto diag = SocketOwnerLookup::Source::sockDiag;

// Sockets of this process, found through sock_diag without reading the tables.
TEST(SocketOwnerLookupSystemTest, FindsThisProcessThroughTheKernel) {
  struct Family {
    int family;
    const char* loopback;
    const char* any;
  };
  std::vector<Family> families{{AF_INET, "127.0.0.1", "0.0.0.0"}};
  if (hasIPv6Loopback()) families.push_back({AF_INET6, "::1", "::"});
  for (const Family& f : families) {
    Socket listener(f.family, SOCK_STREAM);
    listener.bindTo(f.loopback);
    ASSERT_EQ(::listen(listener.fd(), 4), 0);
    Socket wildcardListener(f.family, SOCK_STREAM);
    wildcardListener.bindTo(f.any);
    ASSERT_EQ(::listen(wildcardListener.fd(), 4), 0);
    Socket client(f.family, SOCK_STREAM);
    client.connectTo(f.loopback, listener.port());

    Socket unconnected(f.family, SOCK_DGRAM);
    unconnected.bindTo(f.any);
    Socket bound(f.family, SOCK_DGRAM);
    bound.bindTo(f.loopback);
    Socket connected(f.family, SOCK_DGRAM);
    connected.bindTo(f.loopback);
    connected.connectTo(f.loopback, unconnected.port());

    const int family = f.family;
    const char* here = f.loopback;
    expectOwnedHere(
        *std::make_unique<SocketOwnerLookup>(),
        {
            {"outbound TCP", packet(family, IPPROTO_TCP, out, here, client.port(), here, listener.port()), diag},
            {"inbound TCP", packet(family, IPPROTO_TCP, in, here, 40001, here, listener.port()), diag},
            {"inbound TCP, wildcard listener",
             packet(family, IPPROTO_TCP, in, here, 40001, here, wildcardListener.port()), diag},
            {"UDP, connected", packet(family, IPPROTO_UDP, out, here, connected.port(), here, unconnected.port()),
             diag},
            {"UDP, bound to the address", packet(family, IPPROTO_UDP, out, here, bound.port(), here, 53), diag},
            {"UDP, wildcard", packet(family, IPPROTO_UDP, in, here, 53, here, unconnected.port()), diag},
        });
  }
}

TEST(SocketOwnerLookupSystemTest, FindsTheDualStackSocketOfAnIPv4Flow) {
  if (!hasIPv6Loopback()) GTEST_SKIP() << "no IPv6 loopback on this machine";
  Socket listener(AF_INET6, SOCK_STREAM);
  listener.bindTo("::");
  ASSERT_EQ(::listen(listener.fd(), 4), 0);
  Socket client(AF_INET6, SOCK_STREAM);
  client.connectTo("::ffff:127.0.0.1", listener.port());
  Socket datagram(AF_INET6, SOCK_DGRAM);
  datagram.bindTo("::");

  SocketOwnerLookup lookup;
  expectOwnedHere(
      lookup,
      {
          {"outbound TCP", packet(AF_INET, IPPROTO_TCP, out, "127.0.0.1", client.port(), "127.0.0.1", listener.port()),
           diag},
          {"inbound TCP", packet(AF_INET, IPPROTO_TCP, in, "127.0.0.1", 40001, "127.0.0.1", listener.port()), diag},
          {"UDP", packet(AF_INET, IPPROTO_UDP, out, "127.0.0.1", datagram.port(), "127.0.0.1", 53), diag},
      });
  EXPECT_EQ(lookup.tableReads(), 0u);
  EXPECT_EQ(lookup.sockDiagFailures(), 0u);
}

// A redirect to a local listener rewrites the packet before the queue sees it: the packet names
// the listener, the program's socket the destination it asked for. The socket is still named
// by the kernel, by its local end, without reading the tables.
TEST(SocketOwnerLookupSystemTest, NamesTheSocketOfARedirectedConnectionAtOnce) {
  struct Family {
    int family;
    int socketFamily;
    const char* connectTo;
    const char* here;
  };
  std::vector<Family> families{{AF_INET, AF_INET, "127.0.0.2", "127.0.0.1"}};
  if (hasIPv6Loopback()) {
    families.push_back({AF_INET6, AF_INET6, "::1", "::1"});
    families.push_back({AF_INET, AF_INET6, "::ffff:127.0.0.2", "127.0.0.1"});
  }
  for (const Family& f : families) {
    const std::string name = std::string(f.connectTo) + " from a socket of family " + std::to_string(f.socketFamily);
    // The destination the program asked for, and the listener the redirect sends it to.
    Socket asked(f.socketFamily, SOCK_STREAM);
    asked.bindTo(f.socketFamily == AF_INET ? f.connectTo : (f.family == AF_INET ? "::" : f.connectTo));
    ASSERT_EQ(::listen(asked.fd(), 4), 0) << name;
    Socket proxy(f.family, SOCK_STREAM);
    proxy.bindTo(f.here);
    ASSERT_EQ(::listen(proxy.fd(), 4), 0) << name;
    Socket client(f.socketFamily, SOCK_STREAM);
    client.connectTo(f.connectTo, asked.port());

    SocketOwnerLookup lookup;
    const QueuedPacket redirected = packet(f.family, IPPROTO_TCP, out, f.here, client.port(), f.here, proxy.port());
    const std::optional<SocketOwnerLookup::Owner> found = lookup.owner(redirected, lookup.ticket());
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->pid, ::getpid()) << name;
    EXPECT_EQ(found->source, diag) << name;
    // Once its holder is known, it is named without any scan, its uid from the same answer.
    EXPECT_EQ(lookup.ownerPIDAtOnce(redirected), ::getpid()) << name;
    const SocketOwnerSource::SocketOwner both = lookup.socketOwner(redirected, lookup.ticket(), true);
    EXPECT_EQ(both.pid, ::getpid()) << name;
    EXPECT_EQ(both.uid, ::getuid()) << name;
    EXPECT_EQ(lookup.tableReads(), 0u) << name;
    EXPECT_EQ(lookup.sockDiagFailures(), 0u) << name;
  }
}

TEST(SocketOwnerLookupSystemTest, NeverGuessesBetweenSocketsSharingALocalEnd) {
  Socket first(AF_INET, SOCK_STREAM);
  Socket second(AF_INET, SOCK_STREAM);
  Socket listenerA(AF_INET, SOCK_STREAM);
  Socket listenerB(AF_INET, SOCK_STREAM);
  listenerA.bindTo("127.0.0.2");
  listenerB.bindTo("127.0.0.3");
  ASSERT_EQ(::listen(listenerA.fd(), 4), 0);
  ASSERT_EQ(::listen(listenerB.fd(), 4), 0);
  const int on = 1;
  ASSERT_EQ(::setsockopt(first.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
  ASSERT_EQ(::setsockopt(second.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on), 0);
  first.bindTo("127.0.0.1");
  second.bindTo("127.0.0.1", first.port());
  first.connectTo("127.0.0.2", listenerA.port());
  second.connectTo("127.0.0.3", listenerB.port());

  // The tables hold neither (no socket names this remote end): no owner rather than a guess.
  FakeProc proc;
  proc.table("tcp", {});
  SocketOwnerLookup lookup{SocketOwnerLookup::Settings{.procRoot = proc.root()}};
  const QueuedPacket redirected = packet(AF_INET, IPPROTO_TCP, out, "127.0.0.1", first.port(), "127.0.0.1", 1);
  EXPECT_FALSE(lookup.findSocket(redirected, lookup.ticket()));
  EXPECT_EQ(lookup.sockDiagFailures(), 0u);
}

// The kernel's view of a TCP socket of this process, by its four ends.
std::optional<ProcNetSocket> kernelSocket(std::uint16_t localPort, std::uint16_t remotePort) {
  SocketDiag diag;
  SocketDiagQuery query;
  query.family = AF_INET;
  query.protocol = IPPROTO_TCP;
  query.local = address(AF_INET, "127.0.0.1");
  query.remote = query.local;
  query.localPort = localPort;
  query.remotePort = remotePort;
  const auto found = diag.find(query);
  return found ? *found : std::nullopt;
}

// Waits until the kernel holds the socket in `state` (the other end's steps are the kernel's
// own, done in a moment); false when it never does.
bool reachesState(std::uint16_t localPort, std::uint16_t remotePort, std::uint8_t state) {
  for (int look = 0; look < 500; ++look) {
    const std::optional<ProcNetSocket> socket = kernelSocket(localPort, remotePort);
    if (socket && socket->state == state) return true;
    ::usleep(10'000);
  }
  return false;
}

// The holder of a connection already let through, for the fast path's flows: found through
// sock_diag whatever the socket is bound to, and none for a socket no process holds any more,
// all without reading the socket tables (a hundred thousand lines under a stream of short
// connections). Only where sock_diag is not asked are the tables read.
TEST(SocketOwnerLookupSystemTest, NamesTheHolderOfAnOpenConnectionAndNoneOfAClosedOneWithoutTheTables) {
  constexpr std::uint8_t finWait2 = 0x05;
  constexpr std::uint8_t timeWait = 0x06;
  enum class Kind { open, dualStack, boundToDevice, orphaned, timeWait, noSocket, withoutSockDiag };
  const struct {
    const char* name;
    Kind kind;
    bool owned;
    std::uint64_t tableReads;
  } cases[] = {
      {"open", Kind::open, true, 0},
      {"open, from a dual-stack socket", Kind::dualStack, true, 0},
      {"bound to a device", Kind::boundToDevice, true, 0},
      {"closed by this end, the other end still open", Kind::orphaned, false, 0},
      {"closed by both ends, in time-wait", Kind::timeWait, false, 0},
      {"no socket at all", Kind::noSocket, false, 0},
      {"open, sock_diag not asked", Kind::withoutSockDiag, true, 1},
  };
  for (const auto& c : cases) {
    Socket listener(AF_INET, SOCK_STREAM);
    listener.bindTo("127.0.0.1");
    ASSERT_EQ(::listen(listener.fd(), 4), 0) << c.name;
    if (c.kind == Kind::dualStack && !hasIPv6Loopback()) continue;
    auto client = std::make_unique<Socket>(c.kind == Kind::dualStack ? AF_INET6 : AF_INET, SOCK_STREAM);
    if (c.kind == Kind::boundToDevice) {
      ASSERT_EQ(::setsockopt(client->fd(), SOL_SOCKET, SO_BINDTODEVICE, "lo", 3), 0) << std::strerror(errno);
    }
    client->connectTo(c.kind == Kind::dualStack ? "::ffff:127.0.0.1" : "127.0.0.1", listener.port());
    FileDescriptor accepted(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    ASSERT_TRUE(accepted) << c.name;
    const std::uint16_t localPort = client->port();
    const std::uint16_t remotePort = c.kind == Kind::noSocket ? 1 : listener.port();
    if (c.kind == Kind::orphaned || c.kind == Kind::timeWait) {
      client.reset();
      ASSERT_TRUE(reachesState(localPort, remotePort, finWait2)) << c.name;
      if (c.kind == Kind::timeWait) {
        accepted = FileDescriptor();
        ASSERT_TRUE(reachesState(localPort, remotePort, timeWait)) << c.name;
      }
    }
    SocketOwnerLookup lookup{SocketOwnerLookup::Settings{.sockDiag = c.kind != Kind::withoutSockDiag}};
    const QueuedPacket probe = packet(AF_INET, IPPROTO_TCP, out, "127.0.0.1", localPort, "127.0.0.1", remotePort);
    const std::optional<pid_t> owner = lookup.openConnectionOwnerPID(probe, lookup.ticket());
    EXPECT_EQ(owner, c.owned ? std::optional<pid_t>(::getpid()) : std::nullopt) << c.name;
    EXPECT_EQ(lookup.tableReads(), c.tableReads) << c.name;
    EXPECT_EQ(lookup.sockDiagFailures(), 0u) << c.name;
  }
}

// Many at once, as each turn asks for the fast path's flows: the ones no socket names by all four
// ends (bound to a device, or gone) are sought together, on several local ports at once, and each
// answer stays with its own connection.
TEST(SocketOwnerLookupSystemTest, NamesTheHoldersOfManyConnectionsInOneAskEachByItsOwnEnds) {
  Socket listener(AF_INET, SOCK_STREAM);
  listener.bindTo("127.0.0.1");
  ASSERT_EQ(::listen(listener.fd(), 8), 0);
  std::vector<std::unique_ptr<Socket>> clients;
  std::vector<FileDescriptor> accepted;
  const auto connectOne = [&](bool toDevice) -> std::uint16_t {
    auto client = std::make_unique<Socket>(AF_INET, SOCK_STREAM);
    if (toDevice) {
      EXPECT_EQ(::setsockopt(client->fd(), SOL_SOCKET, SO_BINDTODEVICE, "lo", 3), 0) << std::strerror(errno);
    }
    client->connectTo("127.0.0.1", listener.port());
    accepted.emplace_back(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    const std::uint16_t port = client->port();
    clients.push_back(std::move(client));
    return port;
  };
  const std::uint16_t firstOnDevice = connectOne(true);
  const std::uint16_t open = connectOne(false);
  const std::uint16_t secondOnDevice = connectOne(true);
  const auto probe = [&](std::uint16_t localPort, std::uint16_t remotePort) {
    return packet(AF_INET, IPPROTO_TCP, out, "127.0.0.1", localPort, "127.0.0.1", remotePort);
  };
  const std::vector<QueuedPacket> probes = {
      probe(firstOnDevice, listener.port()),
      probe(open, 1),  // its port, another connection's: no socket has these ends
      probe(open, listener.port()),
      probe(secondOnDevice, listener.port()),
      probe(secondOnDevice, 1),
  };
  const std::vector<std::optional<pid_t>> expected = {::getpid(), std::nullopt, ::getpid(), ::getpid(), std::nullopt};
  SocketOwnerLookup lookup;
  EXPECT_EQ(lookup.openConnectionOwnerPIDs(probes, lookup.ticket()), expected);
  // The lone one on a device is sought on its own port.
  EXPECT_EQ(lookup.openConnectionOwnerPIDs(std::span(probes.data() + 3, 2), lookup.ticket()),
            std::vector<std::optional<pid_t>>(expected.begin() + 3, expected.end()));
  EXPECT_EQ(lookup.tableReads(), 0u);
  EXPECT_EQ(lookup.sockDiagFailures(), 0u);
}

TEST(SocketOwnerLookupSystemTest, FindsThisProcessInTheRealProc) {
  Socket listener(AF_INET, SOCK_STREAM);
  listener.bindTo("127.0.0.1");
  ASSERT_EQ(::listen(listener.fd(), 4), 0);
  Socket client(AF_INET, SOCK_STREAM);
  client.connectTo("127.0.0.1", listener.port());
  Socket datagram(AF_INET, SOCK_DGRAM);
  datagram.bindTo("0.0.0.0");

  SocketOwnerLookup lookup{SocketOwnerLookup::Settings{.sockDiag = false}};
  constexpr auto tables = SocketOwnerLookup::Source::procNet;
  expectOwnedHere(
      lookup,
      {
          {"outbound TCP", packet(AF_INET, IPPROTO_TCP, out, "127.0.0.1", client.port(), "127.0.0.1", listener.port()),
           tables},
          {"inbound TCP", packet(AF_INET, IPPROTO_TCP, in, "127.0.0.1", 40001, "127.0.0.1", listener.port()), tables},
          {"UDP", packet(AF_INET, IPPROTO_UDP, out, "127.0.0.1", datagram.port(), "127.0.0.1", 53), tables},
      });
}

// A forked child that holds its parent's descriptors, and one it replaced under the same number:
// the new process's read skips only what it shares with its parent, so both of its own sockets
// are found among the new processes (no scan of every process), and the parent's stays the
// parent's.
TEST(SocketOwnerLookupSystemTest, NamesAForkedChildsOwnSocketsAmongTheSocketsItInherited) {
  Socket listener(AF_INET, SOCK_STREAM);
  listener.bindTo("127.0.0.1");
  ASSERT_EQ(::listen(listener.fd(), 8), 0);
  Socket inherited(AF_INET, SOCK_STREAM);
  inherited.connectTo("127.0.0.1", listener.port());
  Socket replaced(AF_INET, SOCK_STREAM);
  replaced.connectTo("127.0.0.1", listener.port());

  SocketOwnerLookup lookup;
  const QueuedPacket parentsOwn =
      packet(AF_INET, IPPROTO_TCP, out, "127.0.0.1", inherited.port(), "127.0.0.1", listener.port());
  ASSERT_EQ(lookup.ownerPID(parentsOwn, lookup.ticket()), ::getpid());
  const std::uint64_t scans = lookup.fullScans();

  int ready[2], done[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(done, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(done[1]);
    ::close(ready[0]);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(listener.port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::uint16_t ports[2] = {};
    for (int i = 0; i < 2; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) ::_exit(1);
      sockaddr_in local{};
      socklen_t length = sizeof local;
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
      ports[i] = ntohs(local.sin_port);
      // The first takes the number of a descriptor the parent still has open.
      if (i == 0 && (::dup2(fd, replaced.fd()) < 0 || ::close(fd) != 0)) ::_exit(1);
    }
    if (::write(ready[1], ports, sizeof ports) != sizeof ports) ::_exit(1);
    char wait = 0;
    [[maybe_unused]] const ssize_t got = ::read(done[0], &wait, 1);
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  std::uint16_t ports[2] = {};
  const bool told = ::read(ready[0], ports, sizeof ports) == sizeof ports;
  ::close(ready[0]);
  std::optional<pid_t> underOldNumber, underNewNumber, parents;
  if (told) {
    underOldNumber = lookup.ownerPID(
        packet(AF_INET, IPPROTO_TCP, out, "127.0.0.1", ports[0], "127.0.0.1", listener.port()), lookup.ticket());
    underNewNumber = lookup.ownerPID(
        packet(AF_INET, IPPROTO_TCP, out, "127.0.0.1", ports[1], "127.0.0.1", listener.port()), lookup.ticket());
    parents = lookup.ownerPID(parentsOwn, lookup.ticket());
  }
  ::close(done[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(told) << "the child could not connect";
  EXPECT_EQ(underOldNumber, child);
  EXPECT_EQ(underNewNumber, child);
  EXPECT_EQ(parents, ::getpid());
  EXPECT_EQ(lookup.fullScans(), scans) << "the child's own sockets were only found by a scan of every process";
}

// Every holder of a socket, in the fake /proc: the processes of the socket's uid and of its
// user's subordinate uids are read, others not unless none of the first holds it; each search
// reads them afresh.
class EveryHolderTest : public ::testing::Test {
 protected:
  static constexpr int socketUID = 1000;
  static constexpr int subordinateUID = 200005;
  static constexpr int otherUID = 1001;

  EveryHolderTest() {
    if (::geteuid() != 0) return;
    proc.table("tcp", {line("0F02000A:D2A4", "2217D9AC:01BB", "02", socketUID, 900)});  // 10.0.2.15:53924 -> :443
    // Another user's range, and one that ends just before the process of another uid's.
    std::ofstream(proc.root() / "subuid") << "someone:100000:65536\n1000:200000:10\n1000:1000:1\nbroken line\n";
  }

  // Process `pid` run by `uid`, holding `sockets`.
  void process(int pid, int uid, const std::vector<std::uint64_t>& sockets) {
    std::vector<std::pair<int, std::string>> fds;
    for (const std::uint64_t inode : sockets)
      fds.emplace_back(3 + fds.size(), "socket:[" + std::to_string(inode) + "]");
    proc.process(pid, fds);
    const std::filesystem::path folder = proc.root() / std::to_string(pid);
    ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(uid), 0), 0);
  }

  // Another process under the same pid.
  void replace(int pid, int uid, const std::vector<std::uint64_t>& sockets) {
    gone(pid);
    process(pid, uid, sockets);
  }
  void gone(int pid) {
    std::filesystem::rename(proc.root() / std::to_string(pid), proc.root() / ("gone-" + std::to_string(++replaced)));
  }

  std::vector<pid_t> holders() {
    std::vector<pid_t> found = lookup.holderPIDs(outbound, lookup.ticket());
    std::sort(found.begin(), found.end());
    return found;
  }

  int replaced = 0;
  FakeProc proc;
  SocketOwnerLookup lookup{SocketOwnerLookup::Settings{
      .procRoot = proc.root(), .sockDiag = false, .subordinateUIDs = proc.root() / "subuid"}};
  const QueuedPacket outbound = packet(AF_INET, IPPROTO_TCP, out, "10.0.2.15", 53924, "172.217.23.34", 443);
};

TEST_F(EveryHolderTest, ReadsTheProcessesThatMayHoldTheSocketsUIDsSockets) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the fake processes owners needs root";
  process(100, socketUID, {900, 901});
  process(200, socketUID, {900});
  process(300, otherUID, {900});  // handed over by a process of the socket's uid: that holder answers for it
  process(400, subordinateUID, {900});
  process(500, 100005, {900});  // another user's subordinate uid
  process(600, 200010, {900});  // just past the user's range
  process(700, otherUID, {901});
  EXPECT_EQ(holders(), (std::vector<pid_t>{100, 200, 400}));
  EXPECT_EQ(lookup.fullScans(), 0u);
  EXPECT_EQ(lookup.uidReadings(), 1u);
}

TEST_F(EveryHolderTest, ReadsEveryProcessWhenNoneOfTheSocketsUIDHoldsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the fake processes owners needs root";
  process(100, socketUID, {901});
  process(300, otherUID, {900});
  process(301, 0, {900});
  EXPECT_EQ(holders(), (std::vector<pid_t>{300, 301}));
  EXPECT_EQ(lookup.fullScans(), 1u);
}

TEST_F(EveryHolderTest, EachSearchReadsTheProcessesAsTheyAreNow) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving the fake processes owners needs root";
  process(100, socketUID, {900});
  process(300, otherUID, {900});
  EXPECT_EQ(holders(), (std::vector<pid_t>{100}));
  // The pid now names a process of one of the user's subordinate uids, then another user's again.
  replace(300, subordinateUID, {900});
  EXPECT_EQ(holders(), (std::vector<pid_t>{100, 300}));
  replace(300, otherUID, {900});
  EXPECT_EQ(holders(), (std::vector<pid_t>{100}));
  // A holder gone is named no more; the socket's other holder then is.
  gone(100);
  EXPECT_EQ(holders(), (std::vector<pid_t>{300}));
  // The user is given the other uid as a subordinate one: the file is read again.
  std::ofstream(proc.root() / "subuid") << "1000:1001:1\n";
  process(101, socketUID, {900});
  EXPECT_EQ(holders(), (std::vector<pid_t>{101, 300}));
}

// Real processes, in a network namespace of the test's own: the holders of a socket as the
// kernel shows them, whichever way they came by it.

// Passes `fd` over the Unix socket `channel`.
bool sendDescriptor(int channel, int fd) {
  char byte = 'f';
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  return ::sendmsg(channel, &message, MSG_NOSIGNAL) == 1;
}

int receiveDescriptor(int channel) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  if (::recvmsg(channel, &message, MSG_CMSG_CLOEXEC) != 1) return -1;
  const cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (!header || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

bool sendNumber(int channel, int value) { return ::send(channel, &value, sizeof value, MSG_NOSIGNAL) == sizeof value; }

std::optional<int> receiveNumber(int channel) {
  pollfd waiting{channel, POLLIN, 0};
  if (::poll(&waiting, 1, 10'000) <= 0) return std::nullopt;
  int value = 0;
  if (::recv(channel, &value, sizeof value, 0) != sizeof value) return std::nullopt;
  return value;
}

// Waits for a command byte; false once the test has let go of the channel.
bool awaitCommand(int channel, char& command) { return ::recv(channel, &command, 1, 0) == 1; }

// A process of the test's own, running `body` with its end of a channel that carries numbers and
// descriptors; killed when dropped.
class Process {
 public:
  explicit Process(const std::function<void(int)>& body) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pair[0]);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      body(pair[1]);
      ::_exit(0);
    }
    ::close(pair[1]);
    channel_ = FileDescriptor(pair[0]);
  }
  ~Process() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }
  int channel() const { return channel_.get(); }
  bool command(char c) const { return ::send(channel(), &c, 1, MSG_NOSIGNAL) == 1; }

 private:
  pid_t pid_ = -1;
  FileDescriptor channel_;
};

// Runs as `uid`; false when it could not change.
bool become(uid_t uid) { return ::setresuid(uid, uid, uid) == 0; }

// Commands of the processes below.
constexpr char closeIt = 'c';
constexpr char endTheChild = 'e';
constexpr char sendIt = 's';
constexpr char takeOn = 'u';

// Connects as `uid` and tells the local port; keeps its socket until told to close it or hand it
// back over the channel. With `child`, forks one that keeps it too (told by its pid), run by
// `childSetUp` first.
std::function<void(int)> connector(uid_t uid, std::uint16_t port, bool child,
                                   const std::function<void()>& childSetUp = {}) {
  return [=](int channel) {
    if (!become(uid)) ::_exit(1);
    std::uint16_t localPort = 0;
    int fd = loopbackConnection(port, localPort);
    if (fd < 0 || !sendNumber(channel, localPort)) ::_exit(1);
    pid_t kept = 0;
    if (child) {
      const pid_t parent = ::getpid();
      kept = ::fork();
      if (kept == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent gone before the line above sends no signal: the child would outlive the test,
        // holding its output open for ctest.
        if (::getppid() != parent) ::_exit(0);
        if (childSetUp) childSetUp();
        for (;;) ::pause();
      }
      if (kept < 0 || !sendNumber(channel, kept)) ::_exit(1);
    }
    char command = 0;
    while (awaitCommand(channel, command)) {
      if (command == closeIt) {
        ::close(fd);
        fd = -1;
      } else if (command == sendIt) {
        if (!sendDescriptor(channel, fd)) ::_exit(1);
      } else if (command == endTheChild && kept > 0) {
        ::kill(kept, SIGKILL);
        ::waitpid(kept, nullptr, 0);
        kept = 0;
      }
      if (!sendNumber(channel, 0)) ::_exit(1);
    }
  };
}

// Takes a descriptor from the channel and keeps it, run as `uid`; told, it takes on the uid 1 of
// the user namespace it made before (whose map the test writes).
std::function<void(int)> keeper(uid_t uid, bool ownUserNamespace) {
  return [=](int channel) {
    if (ownUserNamespace && ::unshare(CLONE_NEWUSER) != 0) ::_exit(1);
    if (!ownUserNamespace && !become(uid)) ::_exit(1);
    if (!sendNumber(channel, 0)) ::_exit(1);
    const int fd = receiveDescriptor(channel);
    if (fd < 0 || !sendNumber(channel, 0)) ::_exit(1);
    char command = 0;
    while (awaitCommand(channel, command)) {
      if (command == takeOn && !become(1)) ::_exit(1);
      if (!sendNumber(channel, 0)) ::_exit(1);
    }
  };
}

bool told(const Process& process, char command) {
  return process.command(command) && receiveNumber(process.channel()) == 0;
}

TEST(EveryHolderSystemTest, NamesEveryProcessHoldingTheSocketHoweverItCameByIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "processes of other uids need root";
  // Uids of this test's own, so that no other process on the machine runs as them.
  const uid_t uid = 600000 + static_cast<uid_t>(::getpid() % 100000) * 4;
  const uid_t otherUID = uid + 1;
  const uid_t namespaceUID = uid + 2;

  enum class Kind {
    forkedChild,
    undumpableChild,
    exitedChild,
    sentToTheSameUID,
    sentToAnotherUIDAndKept,
    sentToAnotherUIDAndClosed,
    inAUserNamespaceAsAnotherUID,
  };
  const struct {
    const char* name;
    Kind kind;
  } cases[] = {
      {"a forked child keeps it", Kind::forkedChild},
      {"a forked child that made itself undumpable keeps it", Kind::undumpableChild},
      {"the forked child that kept it has exited", Kind::exitedChild},
      {"sent to a process of the same uid", Kind::sentToTheSameUID},
      {"sent to a process of another uid, kept by the sender", Kind::sentToAnotherUIDAndKept},
      {"sent to a process of another uid, closed by the sender", Kind::sentToAnotherUIDAndClosed},
      {"sent to a process that took another uid in a user namespace of its own", Kind::inAUserNamespaceAsAnotherUID},
  };
  // The uid the user may take on in a user namespace of its own.
  const testing::TempFolder folder;
  std::ofstream(folder.path() / "subuid") << uid << ":" << namespaceUID << ":1\n";
  inNetworkNamespaceOfItsOwn([&] {
    Socket listener(AF_INET, SOCK_STREAM);
    listener.bindTo("127.0.0.1");
    ASSERT_EQ(::listen(listener.fd(), 16), 0);
    SocketOwnerLookup lookup{SocketOwnerLookup::Settings{.subordinateUIDs = folder.path() / "subuid"}};
    for (const auto& c : cases) {
      const bool child = c.kind == Kind::forkedChild || c.kind == Kind::undumpableChild || c.kind == Kind::exitedChild;
      std::function<void()> setUp;
      if (c.kind == Kind::undumpableChild) setUp = [] { ::prctl(PR_SET_DUMPABLE, 0); };
      Process connecting(connector(uid, listener.port(), child, setUp));
      const std::optional<int> localPort = receiveNumber(connecting.channel());
      ASSERT_TRUE(localPort) << c.name << ": the connection was not made";
      std::vector<pid_t> expected{connecting.pid()};
      if (child) {
        const std::optional<int> kept = receiveNumber(connecting.channel());
        ASSERT_TRUE(kept) << c.name;
        if (c.kind != Kind::exitedChild) expected.push_back(*kept);
      }
      std::unique_ptr<Process> receiving;
      if (!child) {
        const bool ownUserNamespace = c.kind == Kind::inAUserNamespaceAsAnotherUID;
        const uid_t receiver = c.kind == Kind::sentToTheSameUID ? uid : otherUID;
        receiving = std::make_unique<Process>(keeper(receiver, ownUserNamespace));
        ASSERT_EQ(receiveNumber(receiving->channel()), 0) << c.name;
        if (ownUserNamespace) {
          // The process's uid 0 is the socket's uid, its uid 1 the user's subordinate one.
          std::ofstream map("/proc/" + std::to_string(receiving->pid()) + "/uid_map");
          map << "0 " << uid << " 1\n1 " << namespaceUID << " 1\n";
          map.close();
          ASSERT_TRUE(map) << c.name << ": the user namespace's map was refused";
        }
        // Through this process, which lets go of its copy at once.
        ASSERT_TRUE(connecting.command(sendIt)) << c.name;
        const int passed = receiveDescriptor(connecting.channel());
        ASSERT_GE(passed, 0) << c.name;
        ASSERT_EQ(receiveNumber(connecting.channel()), 0) << c.name;
        ASSERT_TRUE(sendDescriptor(receiving->channel(), passed)) << c.name;
        ::close(passed);
        ASSERT_EQ(receiveNumber(receiving->channel()), 0) << c.name;
        if (ownUserNamespace) {
          ASSERT_TRUE(told(*receiving, takeOn)) << c.name;
        }
        if (c.kind == Kind::sentToAnotherUIDAndClosed) {
          ASSERT_TRUE(told(connecting, closeIt)) << c.name;
          expected = {receiving->pid()};
        } else if (c.kind != Kind::sentToAnotherUIDAndKept) {
          expected.push_back(receiving->pid());
        }
      }
      if (c.kind == Kind::exitedChild) {
        // Named while it held the socket, then no more.
        const std::vector<pid_t> before =
            lookup.holderPIDs(packet(AF_INET, IPPROTO_TCP, out, "127.0.0.1", static_cast<std::uint16_t>(*localPort),
                                     "127.0.0.1", listener.port()),
                              lookup.ticket());
        EXPECT_EQ(before.size(), 2u) << c.name;
        ASSERT_TRUE(told(connecting, endTheChild)) << c.name;
      }
      std::vector<pid_t> found =
          lookup.holderPIDs(packet(AF_INET, IPPROTO_TCP, out, "127.0.0.1", static_cast<std::uint16_t>(*localPort),
                                   "127.0.0.1", listener.port()),
                            lookup.ticket());
      std::sort(found.begin(), found.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(found, expected) << c.name;
    }
    // The sender kept its copy wherever it was handed on, so every process was read only where it
    // had let go of it.
    EXPECT_EQ(lookup.fullScans(), 1u);
  });
}

}  // namespace
}  // namespace corvane
