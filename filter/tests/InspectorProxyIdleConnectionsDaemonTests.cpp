// The installed filter's proxy with its caps as sized from the open-file limit, under two thousand
// idle redirected connections of one user: another user's program still connects, the owner's
// next connection is still relayed, the filter's service still answers, and the filter holds no
// more than the connections' own descriptors, all given back once both ends have closed.

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Eventually.hpp"
#include "InspectorDaemonTestSupport.hpp"
#include "corvane/platform/netfilter/RelayAdmission.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

using namespace testing::inspectornet;
using namespace std::chrono_literals;

constexpr int idleConnections = 2000;

// What each open descriptor of `pid` is, one a line, for a failure's message.
std::string descriptorList(pid_t pid) {
  std::string list;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
    list +=
        entry.path().filename().string() + " " + std::filesystem::read_symlink(entry.path(), ignored).string() + "\n";
  }
  return list;
}

std::size_t descriptorsOf(pid_t pid) {
  std::size_t count = 0;
  if (DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (::readdir(folder) != nullptr) ++count;
    ::closedir(folder);
  }
  return count;
}

// A process of `uid` in the namespace at `namespacePath` that opens `count` connections to
// `address`:`port` and holds them, silent, until it is told to end. Forked from a test program
// with threads, so the child makes system calls only.
class IdleConnections {
 public:
  IdleConnections(const std::string& namespacePath, std::uint32_t uid, const char* address, std::uint16_t port,
                  int count) {
    const FileDescriptor ns(::open(namespacePath.c_str(), O_RDONLY | O_CLOEXEC));
    int made[2] = {-1, -1};
    int hold[2] = {-1, -1};
    if (!ns || ::pipe2(made, O_CLOEXEC) != 0 || ::pipe2(hold, O_CLOEXEC) != 0) return;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    const timeval patience{10, 0};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(made[0]);
      ::close(hold[1]);
      if (::setns(ns.get(), CLONE_NEWNET) != 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 ||
          ::setresuid(uid, uid, uid) != 0) {
        ::_exit(2);
      }
      int opened = 0;
      for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0) break;
        // A connection the filter holds back fails the count instead of stalling the child.
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) ++opened;
      }
      if (::write(made[1], &opened, sizeof opened) != sizeof opened) ::_exit(3);
      char byte = 0;
      while (::read(hold[0], &byte, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(made[1]);
    ::close(hold[0]);
    made_ = FileDescriptor(made[0]);
    hold_ = FileDescriptor(hold[1]);
  }

  ~IdleConnections() { end(); }

  // How many connections the child opened, once it has tried them all; none when it failed.
  std::optional<int> opened() {
    if (pid_ <= 0) return std::nullopt;
    pollfd ready{made_.get(), POLLIN, 0};
    // Two thousand connections, each waiting for the filter's verdict, within a few minutes.
    if (::poll(&ready, 1, 240'000) != 1) return std::nullopt;
    int count = 0;
    if (::read(made_.get(), &count, sizeof count) != sizeof count) return std::nullopt;
    return count;
  }

  // Closes every connection (the child ends).
  void end() {
    if (pid_ <= 0) return;
    hold_ = FileDescriptor();
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  FileDescriptor made_, hold_;
};

class InspectorProxyIdleConnectionsDaemonTest : public testing::InspectorDaemonTest {
 protected:
  void SetUp() override {
    InspectorDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The filter inherits this limit and sizes its caps from it; the idle user's share must hold
    // them all, or the test would only show the cap refusing.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const RelayCaps caps = RelayCaps::fromDescriptorLimit(limit.rlim_max);
    if (caps.perUID <= idleConnections + 2) {
      GTEST_SKIP() << "the open-file hard limit " << limit.rlim_max << " gives one user " << caps.perUID
                   << " relayed connections, fewer than the " << idleConnections << " this test holds";
    }
    savedLimit_ = limit;
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0) << std::strerror(errno);

    // The idle connections' program is this one; it is allowed, so they pass the content filter.
    std::ofstream(folder_ / "filter" / "group" / "rules.json")
        << RuleStore::encodeFile({testing::rule(AppMatcher::path(watched_.string()), std::nullopt, Verdict::allow),
                                  testing::rule(AppMatcher::path(other_.string()), std::nullopt, Verdict::allow),
                                  testing::rule(AppMatcher::path(std::filesystem::canonical("/proc/self/exe").string()),
                                                std::nullopt, Verdict::allow)})
               .value();
    // The TLS port's server keeps every relayed connection in its backlog and never answers.
    idleServer_ = testing::insideNamespace(namespaces_->server.name(), [] {
                    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
                    const int on = 1;
                    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
                    sockaddr_in bound{};
                    bound.sin_family = AF_INET;
                    bound.sin_port = htons(tlsPort);
                    ::inet_pton(AF_INET, serverAddress, &bound.sin_addr);
                    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
                        ::listen(fd.get(), idleConnections + 64) != 0) {
                      return FileDescriptor();
                    }
                    return fd;
                  }).value_or(FileDescriptor());
    ASSERT_TRUE(idleServer_) << "the idle server could not listen in its namespace";
    server_.emplace([](const std::string&) { return std::string(served); }, nullptr,
                    testing::listenerIn(namespaces_->server.name(), serverAddress, rawPort));
    startDaemon();
    if (HasFatalFailure()) return;
    // The idle user owns the filter here: the proxy redirects the owner's connections only.
    std::ofstream(daemon_->etc / "filter.json") << R"({"ownerUID": )" << idleUID() << "}";
    inspectWatchedProgram();
    ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();
    ASSERT_TRUE(testing::eventually([&] {
      return proxyTable().find("skuid " + std::to_string(idleUID())) != std::string::npos;
    })) << proxyTable();
  }

  void TearDown() override {
    idle_.reset();
    InspectorDaemonTest::TearDown();
    if (savedLimit_) ::setrlimit(RLIMIT_NOFILE, &*savedLimit_);
  }

  // The user of the idle connections: made up for this test process, distinct from anotherUID().
  static std::uint32_t idleUID() { return 40000 + static_cast<std::uint32_t>(::getpid() % 20000); }

  void stopServers() override { server_.reset(); }

  static constexpr const char* served =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 7\r\nConnection: close\r\n\r\nserved\n";
  std::optional<rlimit> savedLimit_;
  FileDescriptor idleServer_;
  std::optional<testing::LoopbackHttpServer> server_;
  std::optional<IdleConnections> idle_;
};

TEST_F(InspectorProxyIdleConnectionsDaemonTest, TwoThousandIdleConnectionsLeaveOthersAndTheServiceAnswering) {
  // The first relayed fetch fills the filter's caches and starts its relay machinery.
  ASSERT_EQ(fetchAs(idleUID(), watched_, rawPort, "/first"), "served\n") << daemon_->log();
  const std::size_t before = descriptorsOf(daemon_->pid);
  ASSERT_GT(before, 0u);

  idle_.emplace("/run/netns/" + namespaces_->client.name(), idleUID(), serverAddress, tlsPort, idleConnections);
  const std::optional<int> opened = idle_->opened();
  ASSERT_TRUE(opened.has_value()) << "the idle user's process did not report" << daemon_->log();
  ASSERT_EQ(*opened, idleConnections) << daemon_->log();
  // Every one of them is the proxy's: at least the accepted socket of each stays open.
  EXPECT_TRUE(testing::eventually([&] { return descriptorsOf(daemon_->pid) >= before + idleConnections; }, 10ms))
      << "the filter holds " << descriptorsOf(daemon_->pid) << " descriptors, " << before << " before";

  // Another user's allowed program connects, the owner's next connection is relayed, and the
  // service answers, while every idle connection is still held.
  EXPECT_EQ(fetchAs(anotherUID(), watched_, rawPort, "/theirs"), "served\n") << daemon_->log();
  EXPECT_EQ(fetchAs(idleUID(), watched_, rawPort, "/owners"), "served\n") << daemon_->log();
  EXPECT_TRUE(app_->call("fetchSettingsWithReply:").is_object()) << daemon_->log();
  EXPECT_EQ(daemon_->log().find("was refused"), std::string::npos) << "a connection met a cap\n" << daemon_->log();

  // Bounded: the program's end and the upstream of each connection, and little else.
  const std::size_t held = descriptorsOf(daemon_->pid);
  EXPECT_LE(held, before + 2 * idleConnections + 64) << before << " before";

  // Closed at both ends, they give every descriptor back. A relay whose program has closed waits
  // for the server's end as a TCP half-close does; closing the listener resets its backlog.
  idle_->end();
  idleServer_ = FileDescriptor();
  // A few may stay for what the fetches left in the filter's caches, never one per connection.
  EXPECT_TRUE(testing::eventually([&] { return descriptorsOf(daemon_->pid) <= before + 32; }, 10ms))
      << "the filter holds " << descriptorsOf(daemon_->pid) << " descriptors, " << before << " before:\n"
      << descriptorList(daemon_->pid);
  EXPECT_TRUE(app_->call("fetchSettingsWithReply:").is_object()) << daemon_->log();
}

}  // namespace
}  // namespace corvane
