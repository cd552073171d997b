// The installed filter's proxy against connections it must not relay: one made straight to a
// listener of the proxy is closed at once and costs the filter no descriptor that stays, however
// many come; one beyond its uid's cap of open connections is refused at once, while another
// user's connections and the filter's own service still answer.

#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.hpp"
#include "InspectorDaemonTestSupport.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"
#include "corvane/testsupport/NamespaceSockets.hpp"

namespace corvane {
namespace {

using namespace testing::inspectornet;

// A connection of either family from the calling thread's namespace; reads give up after five
// seconds. Minus the error number when it failed.
int connectTo(const std::string& address, std::uint16_t port) {
  FileDescriptor fd = testing::connectAny(address, port);
  // The failed connect's error; closing the socket that failed leaves it.
  if (!fd) return -errno;
  return fd.release();
}

// Whether the peer ended the connection (an end or a reset, perhaps while it was being made),
// without waiting.
bool endedByPeer(int fd) {
  if (fd == -ECONNRESET) return true;
  char byte = 0;
  const auto n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
  return n == 0 || (n < 0 && errno == ECONNRESET);
}

std::size_t descriptorsOf(pid_t pid) {
  std::size_t count = 0;
  if (DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
    while (::readdir(folder) != nullptr) ++count;
    ::closedir(folder);
  }
  return count;
}

class InspectorProxyLimitsDaemonTest : public testing::InspectorDaemonTest {
 protected:
  static constexpr std::size_t perUIDCap = 2;

  void SetUp() override {
    InspectorDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Low caps, so a handful of idle connections reaches them.
    environment_.push_back("CORVANE_PROXY_RELAYS_PER_UID=" + std::to_string(perUIDCap));
    environment_.push_back("CORVANE_PROXY_RELAYS_TOTAL=40");
    // The real server of the TLS port takes connections into its backlog and never answers, so
    // the connections carried there stay open and idle.
    idleServer_ = testing::listenerIn(namespaces_->server.name(), serverAddress, tlsPort);
    ASSERT_TRUE(idleServer_) << "the idle server could not listen in its namespace";
    server_.emplace([](const std::string&) { return std::string(served); }, nullptr,
                    testing::listenerIn(namespaces_->server.name(), serverAddress, rawPort));
    startDaemon();
    inspectWatchedProgram();
    ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();
  }

  // The proxy's listener ports, from its redirect rules (IPv4 first).
  std::vector<std::uint16_t> listenerPorts() {
    std::vector<std::uint16_t> ports;
    const std::string table = proxyTable();
    const std::regex redirect("redirect to :([0-9]+)");
    for (auto it = std::sregex_iterator(table.begin(), table.end(), redirect); it != std::sregex_iterator(); ++it) {
      ports.push_back(static_cast<std::uint16_t>(std::stoi((*it)[1])));
    }
    return ports;
  }

  // Connections made in the client namespace, as this test program (root, the owner here).
  std::vector<int> connectInClient(const std::string& address, std::uint16_t port, int count) {
    return testing::insideNamespace(namespaces_->client.name(),
                                    [&] {
                                      std::vector<int> made;
                                      for (int i = 0; i < count; ++i) made.push_back(connectTo(address, port));
                                      return made;
                                    })
        .value_or(std::vector<int>{});
  }

  void stopServers() override { server_.reset(); }

  static constexpr const char* served =
      "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 7\r\nConnection: close\r\n\r\nserved\n";
  FileDescriptor idleServer_;
  std::optional<testing::LoopbackHttpServer> server_;
};

TEST_F(InspectorProxyLimitsDaemonTest, AConnectionStraightToAListenerIsClosedAtOnceAndCostsTheFilterNothing) {
  const std::vector<std::uint16_t> ports = listenerPorts();
  ASSERT_EQ(ports.size(), 2u) << proxyTable();
  // As many connections as `attempts`, alternating the families; how many the filter ended.
  auto straightToListeners = [&](int attempts) {
    return testing::insideNamespace(namespaces_->client.name(), [&] {
      std::size_t count = 0;
      for (int i = 0; i < attempts; ++i) {
        const bool v6 = i % 2 == 1;
        const int fd = connectTo(v6 ? "::1" : "127.0.0.1", v6 ? ports[1] : ports[0]);
        // Reset while connecting: ended by the filter all the same.
        if (fd == -ECONNRESET) {
          ++count;
          continue;
        }
        if (fd < 0) {
          ADD_FAILURE() << "connection " << i << " failed: " << std::strerror(-fd);
          continue;
        }
        char byte = 0;
        // Ended by the filter, not by the read's time-out.
        const auto n = ::recv(fd, &byte, 1, 0);
        if (n == 0 || (n < 0 && errno == ECONNRESET)) ++count;
        ::close(fd);
      }
      return count;
    });
  };
  // The first ones fill the filter's caches of this test program's identity.
  ASSERT_EQ(straightToListeners(20).value_or(0), 20u) << daemon_->log();
  const std::size_t before = descriptorsOf(daemon_->pid);
  ASSERT_GT(before, 0u);
  const auto closed = straightToListeners(200);
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(*closed, 200u) << daemon_->log();
  EXPECT_TRUE(testing::eventually([&] { return descriptorsOf(daemon_->pid) <= before; }))
      << "the filter holds " << descriptorsOf(daemon_->pid) << " descriptors, " << before << " before";
  EXPECT_TRUE(waitForLog("straight to the proxy's own listener")) << daemon_->log();
  // One line for the flood, not one per connection.
  const std::string log = daemon_->log();
  std::size_t lines = 0;
  for (auto at = log.find("straight to the proxy's own listener"); at != std::string::npos;
       at = log.find("straight to the proxy's own listener", at + 1)) {
    ++lines;
  }
  EXPECT_LT(lines, 5u) << log;

  // The redirect still delivers to the loopback listeners.
  EXPECT_EQ(fetch(watched_, rawPort, "/after"), "served\n") << daemon_->log();
}

TEST_F(InspectorProxyLimitsDaemonTest, AConnectionBeyondItsUidsCapIsRefusedAtOnceWhileOthersStillAnswer) {
  // One more idle connection than the owner's cap allows: exactly one is ended, the rest stay.
  std::vector<int> idle = connectInClient(serverAddress, tlsPort, static_cast<int>(perUIDCap) + 1);
  ASSERT_EQ(idle.size(), perUIDCap + 1);
  for (const int fd : idle) ASSERT_TRUE(fd >= 0 || fd == -ECONNRESET) << std::strerror(-fd);
  auto ended = [&] {
    return static_cast<std::size_t>(std::count_if(idle.begin(), idle.end(), [](int fd) { return endedByPeer(fd); }));
  };
  EXPECT_TRUE(testing::eventually([&] { return ended() == 1; })) << daemon_->log();
  EXPECT_TRUE(waitForLog("A redirected connection of uid " + std::to_string(::getuid()) + " was refused"))
      << daemon_->log();
  // Another one of the owner's is refused too while the others are held.
  std::vector<int> more = connectInClient(serverAddress, tlsPort, 1);
  ASSERT_EQ(more.size(), 1u);
  EXPECT_TRUE(testing::eventually([&] { return endedByPeer(more[0]); })) << daemon_->log();

  // Another user's connection, and the filter's own service, are not held up.
  EXPECT_EQ(fetchAs(anotherUID(), watched_, rawPort, "/theirs"), "served\n") << daemon_->log();
  EXPECT_TRUE(app_->call("fetchSettingsWithReply:").is_object()) << daemon_->log();
  EXPECT_EQ(ended(), 1u) << "a held connection was ended";

  for (const int fd : idle) {
    if (fd >= 0) ::close(fd);
  }
  if (more[0] >= 0) ::close(more[0]);
}

}  // namespace
}  // namespace corvane
