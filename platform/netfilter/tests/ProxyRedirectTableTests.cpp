// The transparent proxy's redirect table: its ruleset, and in network namespaces of its own that
// a connection to a watched port reaches the relay's listener with its real destination, that the
// relay's marked sockets and other ports pass by, and that a stale table gives way at start and
// the table goes at stop or with the process that owns it.

#include "corvane/platform/netfilter/ProxyRedirectTable.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/linux/OriginalDestination.hpp"
#include "corvane/platform/linux/Subprocess.hpp"
#include "corvane/testsupport/NetworkNamespace.hpp"

namespace corvane {
namespace {

using testing::NetworkNamespace;
using testing::VethPair;

constexpr const char* clientAddress = "10.201.7.1";
constexpr const char* serverAddress = "10.201.7.2";
constexpr const char* clientAddress6 = "fd00:201:7::1";
constexpr const char* serverAddress6 = "fd00:201:7::2";
constexpr std::uint16_t watchedPort = 4711;
constexpr std::uint16_t otherPort = 4712;

TEST(ProxyRedirectTableRuleset, RedirectsTheWatchedPortsOnceEachAfterTheMarkAndLoopbackReturns) {
  const ProxyRedirectTable table;
  const std::vector<std::uint16_t> ports = {443, 80, 443, 8080};
  const std::string text = table.ruleset(ports, {39001, 39002}, 1000);
  EXPECT_NE(text.find("type nat hook output priority 10; policy accept;"), std::string::npos) << text;
  EXPECT_NE(text.find("meta skuid 1000 meta nfproto ipv4 tcp dport { 80, 443, 8080 } redirect to :39001"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("meta skuid 1000 meta nfproto ipv6 tcp dport { 80, 443, 8080 } redirect to :39002"),
            std::string::npos)
      << text;
  const auto mark = text.find("meta mark 0x63770000 return");
  const auto loopback = text.find("oifname \"lo\" return");
  const auto redirect = text.find("redirect");
  ASSERT_NE(mark, std::string::npos);
  ASSERT_NE(loopback, std::string::npos);
  EXPECT_LT(mark, redirect);
  EXPECT_LT(loopback, redirect);
  // The stale table goes in the same transaction that makes the new one.
  EXPECT_EQ(text.find("delete table inet corvane_proxy"), text.find("table inet corvane_proxy {}") + 28);
  EXPECT_LT(text.find("delete table inet corvane_proxy"), text.find("table inet corvane_proxy {\n"));

  EXPECT_EQ(table.ruleset({}, {39001, 39002}, 1000).find("redirect"), std::string::npos);
}

// Only the owner's sockets are ever redirected: every redirect names the uid, and without one
// there is none.
TEST(ProxyRedirectTableRuleset, EveryRedirectMatchesTheOwnersUIDAndNoOwnerRedirectsNothing) {
  const ProxyRedirectTable table;
  const std::vector<std::uint16_t> ports = {443, 80};
  for (const std::uint32_t uid : {0u, 1000u, 4294967294u}) {
    const std::string text = table.ruleset(ports, {39001, 39002}, uid);
    std::size_t redirects = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.find("redirect") == std::string::npos) continue;
      ++redirects;
      EXPECT_NE(line.find("meta skuid " + std::to_string(uid) + " "), std::string::npos) << line;
    }
    EXPECT_EQ(redirects, 2u) << text;
  }
  const std::string unowned = table.ruleset(ports, {39001, 39002}, std::nullopt);
  EXPECT_EQ(unowned.find("redirect"), std::string::npos) << unowned;
  // The passes for the relays' sockets and loopback stay.
  EXPECT_NE(unowned.find("meta mark 0x63770000 return"), std::string::npos) << unowned;
}

TEST(ProxyRedirectTableRuleset, TheTableIsOwnedBySocketThatMakesIt) {
  const std::string text = ProxyRedirectTable().ruleset(std::vector<std::uint16_t>{443}, {39001, 39002}, 1000);
  EXPECT_NE(text.find("table inet corvane_proxy {\n  flags owner\n"), std::string::npos) << text;
}

TEST(ProxyRedirectTableRuleset, ANameThatIsNotPlainNeverReachesNft) {
  for (const char* name : {"", "x; flush ruleset", "a b", "9table", "t\n"}) {
    ProxyRedirectTable::Settings settings;
    settings.table = name;
    const ProxyRedirectTable table(settings);
    const auto installed = table.install(std::vector<std::uint16_t>{443}, {1, 2}, 1000);
    ASSERT_FALSE(installed.has_value()) << name;
    EXPECT_NE(installed.error().find("is not a plain name"), std::string::npos) << installed.error();
    const auto removed = table.remove();
    ASSERT_FALSE(removed.has_value()) << name;
    EXPECT_NE(removed.error().find("is not a plain name"), std::string::npos) << removed.error();
  }
}

// Without the right to change the firewall (a user namespace of its own holds no capability over
// the machine's network), installing is refused with the kernel's reason.
TEST(ProxyRedirectTableRuleset, WithoutTheRightToChangeTheFirewallInstallingIsAnErrorSentence) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe[0]);
    std::string report;
    if (::unshare(CLONE_NEWUSER) != 0) {
      report = "skip: no user namespace";
    } else {
      const auto installed = ProxyRedirectTable().install(std::vector<std::uint16_t>{443}, {1, 2}, 1000);
      report = installed ? std::string("installed") : installed.error();
    }
    (void)!::write(pipe[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  if (report.starts_with("skip: ")) GTEST_SKIP() << report.substr(6);
  EXPECT_TRUE(report.starts_with("The proxy's nftables table could not be installed (")) << report;
  EXPECT_NE(report.find("Operation not permitted"), std::string::npos) << report;
}

FileDescriptor listener(int family, std::uint16_t port) {
  FileDescriptor fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (family == AF_INET6) {
    const int on6 = 1;
    ::setsockopt(fd.get(), IPPROTO_IPV6, IPV6_V6ONLY, &on6, sizeof on6);
    auto& address = reinterpret_cast<sockaddr_in6&>(storage);
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    address.sin6_port = htons(port);
    length = sizeof address;
  } else {
    auto& address = reinterpret_cast<sockaddr_in&>(storage);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    length = sizeof address;
  }
  if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(fd.get(), 16) != 0) return {};
  return fd;
}

std::uint16_t portOf(int fd) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
  return storage.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(storage).sin6_port)
                                       : ntohs(reinterpret_cast<sockaddr_in&>(storage).sin_port);
}

// Connects (with a mark when given) and says whether it connected.
FileDescriptor connectTo(const std::string& address, std::uint16_t port, std::uint32_t mark = 0) {
  const bool v6 = address.find(':') != std::string::npos;
  FileDescriptor fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (mark != 0) ::setsockopt(fd.get(), SOL_SOCKET, SO_MARK, &mark, sizeof mark);
  timeval limit{5, 0};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (v6) {
    auto& a = reinterpret_cast<sockaddr_in6&>(storage);
    a.sin6_family = AF_INET6;
    ::inet_pton(AF_INET6, address.c_str(), &a.sin6_addr);
    a.sin6_port = htons(port);
    length = sizeof a;
  } else {
    auto& a = reinterpret_cast<sockaddr_in&>(storage);
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    a.sin_port = htons(port);
    length = sizeof a;
  }
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&storage), length) != 0) return {};
  return fd;
}

// Waits for one connection on the listener.
FileDescriptor acceptOne(int fd, int milliseconds = 5000) {
  pollfd waiting{fd, POLLIN, 0};
  if (::poll(&waiting, 1, milliseconds) != 1) return {};
  return FileDescriptor(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
}

class ProxyRedirectTableNamespaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = testing::networkNamespacesUnavailable()) GTEST_SKIP() << "Skipped: " << *reason << ".";
    ASSERT_TRUE(client_.valid()) << client_.error();
    ASSERT_TRUE(server_.valid()) << server_.error();
    VethPair pair(client_, std::string(clientAddress) + "/24", server_, std::string(serverAddress) + "/24");
    ASSERT_TRUE(pair.valid()) << pair.error();
    const auto v6 = client_.shell(std::string("ip -6 addr add ") + clientAddress6 + "/64 dev cvveth nodad && echo ok");
    const auto v6server =
        server_.shell(std::string("ip -6 addr add ") + serverAddress6 + "/64 dev cvveth nodad && echo ok");
    ASSERT_NE(v6.find("ok"), std::string::npos) << v6;
    ASSERT_NE(v6server.find("ok"), std::string::npos) << v6server;
  }

  NetworkNamespace client_;
  NetworkNamespace server_;
};

TEST_F(ProxyRedirectTableNamespaceTest, AWatchedPortReachesTheListenerWithItsRealDestination) {
  // The real server answers on both ports: what passes by the redirect reaches it.
  auto serverSide = server_.spawn([] {
    FileDescriptor watched = listener(AF_INET, watchedPort);
    FileDescriptor other = listener(AF_INET, otherPort);
    if (!watched || !other) return std::string("no server listener");
    testing::NamespaceChild::signalReady();
    std::ostringstream seen;
    for (int connection = 0; connection < 2; ++connection) {
      pollfd waiting[2] = {{watched.get(), POLLIN, 0}, {other.get(), POLLIN, 0}};
      if (::poll(waiting, 2, 10000) <= 0) break;
      const int ready = (waiting[0].revents & POLLIN) != 0 ? watched.get() : other.get();
      FileDescriptor accepted(::accept4(ready, nullptr, nullptr, SOCK_CLOEXEC));
      seen << "server:" << portOf(ready) << "\n";
    }
    return seen.str();
  });
  ASSERT_TRUE(serverSide.waitReady()) << "the server in the other namespace did not start";

  const auto result = client_.run([] {
    std::ostringstream out;
    FileDescriptor relay = listener(AF_INET, 0);
    FileDescriptor relay6 = listener(AF_INET6, 0);
    if (!relay || !relay6) return std::string("no relay listener");
    const ProxyRedirectTable table;
    const std::vector<std::uint16_t> ports = {watchedPort};
    // The test runs as root: root is the owner here.
    if (auto installed = table.install(ports, {portOf(relay.get()), portOf(relay6.get())}, ::getuid()); !installed) {
      return installed.error();
    }
    for (const char* destination : {serverAddress, serverAddress6}) {
      FileDescriptor program = connectTo(destination, watchedPort);
      const bool v6 = std::string(destination).find(':') != std::string::npos;
      FileDescriptor accepted = acceptOne(v6 ? relay6.get() : relay.get());
      if (!program || !accepted) {
        out << destination << ": not redirected\n";
        continue;
      }
      const auto original = originalDestination(accepted.get());
      out << destination << ": "
          << (original ? original->address + " " + std::to_string(original->port) : original.error()) << "\n";
    }
    // The relay's own marked socket and a port nobody watches reach the real server.
    FileDescriptor marked = connectTo(serverAddress, watchedPort, table.settings().upstreamMark);
    out << "marked " << (marked ? "connected" : "failed") << " relayed " << (acceptOne(relay.get(), 200) ? "yes" : "no")
        << "\n";
    FileDescriptor unwatched = connectTo(serverAddress, otherPort);
    out << "unwatched " << (unwatched ? "connected" : "failed") << " relayed "
        << (acceptOne(relay.get(), 200) ? "yes" : "no") << "\n";
    if (auto removed = table.remove(); !removed) out << removed.error() << "\n";
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::string(serverAddress) + ": " + serverAddress + " 4711\n" + serverAddress6 + ": " +
                         serverAddress6 + " 4711\n" + "marked connected relayed no\nunwatched connected relayed no\n");
  const auto served = serverSide.wait();
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(*served, "server:4711\nserver:4712\n");
}

// Root's connection to a watched port passes by to the real server; one of the owner's sockets (a
// child that became the owner's uid) reaches the relay. The table read back names the uid.
TEST_F(ProxyRedirectTableNamespaceTest, OnlyTheOwnersSocketsAreRedirected) {
  const std::uint32_t owner = 20000 + static_cast<std::uint32_t>(::getpid() % 20000);
  auto serverSide = server_.spawn([] {
    FileDescriptor watched = listener(AF_INET, watchedPort);
    if (!watched) return std::string("no server listener");
    testing::NamespaceChild::signalReady();
    FileDescriptor accepted = acceptOne(watched.get(), 10000);
    return std::string(accepted ? "server reached\n" : "server not reached\n");
  });
  ASSERT_TRUE(serverSide.waitReady()) << "the server in the other namespace did not start";

  const auto result = client_.run([owner] {
    std::ostringstream out;
    FileDescriptor relay = listener(AF_INET, 0);
    FileDescriptor relay6 = listener(AF_INET6, 0);
    if (!relay || !relay6) return std::string("no relay listener");
    const ProxyRedirectTable table;
    const std::vector<std::uint16_t> ports = {watchedPort};
    if (auto installed = table.install(ports, {portOf(relay.get()), portOf(relay6.get())}, owner); !installed) {
      return installed.error();
    }
    const auto listed = Subprocess::run("/usr/sbin/nft", {"list", "table", "inet", "corvane_proxy"});
    const std::string& text = listed ? listed->output : std::string();
    out << "listed skuid " << (text.find("skuid " + std::to_string(owner)) != std::string::npos) << "\n";

    FileDescriptor ofRoot = connectTo(serverAddress, watchedPort);
    out << "root " << (ofRoot ? "connected" : "failed") << " relayed " << (acceptOne(relay.get(), 200) ? "yes" : "no")
        << "\n";

    const pid_t child = ::fork();
    if (child == 0) {
      if (::setresgid(owner, owner, owner) != 0 || ::setresuid(owner, owner, owner) != 0) ::_exit(2);
      FileDescriptor ofOwner = connectTo(serverAddress, watchedPort);
      ::_exit(ofOwner ? 0 : 1);
    }
    FileDescriptor accepted = acceptOne(relay.get());
    int status = 0;
    ::waitpid(child, &status, 0);
    out << "owner " << (WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "connected" : "failed") << " relayed "
        << (accepted ? "yes" : "no");
    if (accepted) {
      const auto original = originalDestination(accepted.get());
      out << " to " << (original ? original->address + " " + std::to_string(original->port) : original.error());
    }
    out << "\n";
    if (auto removed = table.remove(); !removed) out << removed.error() << "\n";
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, std::string("listed skuid 1\nroot connected relayed no\nowner connected relayed yes to ") +
                         serverAddress + " 4711\n");
  const auto served = serverSide.wait();
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(*served, "server reached\n");
}

TEST_F(ProxyRedirectTableNamespaceTest, AStaleTableIsReplacedAtStartAndRemovedAtStop) {
  const auto result = client_.run([] {
    std::ostringstream out;
    // What an earlier run left: a chain this run does not make.
    SubprocessOptions stale;
    stale.input = "table inet corvane_proxy {\n chain leftover {\n type nat hook output priority 10;\n }\n}\n";
    const auto made = Subprocess::run("/usr/sbin/nft", {"-f", "-"}, stale);
    if (!made || !made->succeeded()) return std::string("could not make the stale table");
    const ProxyRedirectTable table;
    const std::vector<std::uint16_t> ports = {watchedPort};
    if (auto installed = table.install(ports, {39001, 39002}, 1000); !installed) return installed.error();
    const auto listed = Subprocess::run("/usr/sbin/nft", {"list", "table", "inet", "corvane_proxy"});
    const std::string& text = listed ? listed->output : std::string();
    out << "leftover " << (text.find("leftover") != std::string::npos) << " output "
        << (text.find("chain output") != std::string::npos) << " redirect "
        << (text.find("redirect to :39001") != std::string::npos) << "\n";
    if (auto removed = table.remove(); !removed) return removed.error();
    const auto gone = Subprocess::run("/usr/sbin/nft", {"list", "tables"});
    out << "after stop " << (gone && gone->output.find("corvane_proxy") == std::string::npos ? "gone" : "left") << "\n";
    // Stopping again with nothing there is not an error.
    out << "second stop " << (table.remove() ? "ok" : "failed") << "\n";
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, "leftover 0 output 1 redirect 1\nafter stop gone\nsecond stop ok\n");
}

// The table lives only as long as the process that made it: killed outright, nothing is left
// redirecting connections to its listeners. While it lives, no other process may replace it.
TEST_F(ProxyRedirectTableNamespaceTest, TheTableGoesWithTheProcessThatOwnsIt) {
  const auto result = client_.run([] {
    std::ostringstream out;
    int ready[2];
    if (::pipe(ready) != 0) return std::string("no pipe");
    const pid_t owner = ::fork();
    if (owner == 0) {
      ::close(ready[0]);
      const ProxyRedirectTable table;
      const char answer = table.install(std::vector<std::uint16_t>{watchedPort}, {39001, 39002}, 1000) ? 'y' : 'n';
      (void)!::write(ready[1], &answer, 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char answer = 0;
    if (::read(ready[0], &answer, 1) != 1 || answer != 'y') return std::string("the owner could not install");
    const auto listed = Subprocess::run("/usr/sbin/nft", {"list", "tables"});
    out << "while it runs "
        << (listed && listed->output.find("corvane_proxy") != std::string::npos ? "present" : "gone") << "\n";
    const auto taken = ProxyRedirectTable().install(std::vector<std::uint16_t>{otherPort}, {39003, 39004}, 1000);
    out << "another install " << (taken ? std::string("succeeded") : taken.error()) << "\n";
    ::kill(owner, SIGKILL);
    ::waitpid(owner, nullptr, 0);
    const auto after = Subprocess::run("/usr/sbin/nft", {"list", "tables"});
    out << "after kill " << (after && after->output.find("corvane_proxy") == std::string::npos ? "gone" : "left")
        << "\n";
    return out.str();
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result,
            "while it runs present\nanother install The proxy's nftables table could not be installed (Could not "
            "process rule: Operation not permitted).\nafter kill gone\n");
}

}  // namespace
}  // namespace corvane
