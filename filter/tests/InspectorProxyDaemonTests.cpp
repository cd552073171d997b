// The installed filter with its Inspector on, in network namespaces of the test's own: a client
// namespace where the filter and the test's programs (copies of curl) run, and a server namespace
// with an HTTP server, joined by a veth pair. The Inspector watches one copy of curl; its
// connections to the watched ports go through the proxy to the real server and are recorded in the
// session log, read back over the filter's service; the other copy passes unrecorded. Killed, the
// filter leaves no redirect behind; started again, it replaces a stale table. Root only.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CodeIdentityFixture.hpp"
#include "FilterDaemonTestSupport.hpp"
#include "FlowGateTestSupport.hpp"
#include "NamespaceServer.hpp"
#include "NetworkNamespace.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/platform/LinuxNetfilterKernel.hpp"
#include "corvane/platform/Subprocess.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"
#include "corvane/shared/inspector/InspectorSessionBatch.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppClient;
using testing::FilterDaemon;

constexpr const char* serverAddress = "10.232.0.2";
constexpr const char* clientAddress = "10.232.0.1";
constexpr std::uint16_t httpPort = 80;
constexpr std::uint16_t rawPort = 6379;
const fs::path curlProgram = "/usr/bin/curl";

// A small HTTP server on both ports: answers every request with the request line it read in its
// body, then closes.
class EchoHTTPServer {
 public:
  explicit EchoHTTPServer(const std::string& ns) {
    for (const std::uint16_t port : {httpPort, rawPort}) {
      listeners_.push_back(testing::insideNamespace(ns, [port] {
                             FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
                             const int on = 1;
                             ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
                             sockaddr_in address{};
                             address.sin_family = AF_INET;
                             address.sin_port = htons(port);
                             ::inet_pton(AF_INET, serverAddress, &address.sin_addr);
                             if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                                 ::listen(fd.get(), 64) != 0) {
                               return FileDescriptor();
                             }
                             return fd;
                           }).value_or(FileDescriptor()));
    }
    if (int ends[2]; ::pipe2(ends, O_CLOEXEC) == 0) {
      stopRead_ = FileDescriptor(ends[0]);
      stopWrite_ = FileDescriptor(ends[1]);
    }
    if (listeners_[0] && listeners_[1] && stopRead_) worker_ = std::thread([this] { serve(); });
  }
  ~EchoHTTPServer() {
    if (stopWrite_) (void)!::write(stopWrite_.get(), "x", 1);
    if (worker_.joinable()) worker_.join();
  }

  bool ok() const { return worker_.joinable(); }
  std::uint64_t served() const { return served_.load(); }

 private:
  void serve() {
    std::vector<pollfd> polled{{listeners_[0].get(), POLLIN, 0}, {listeners_[1].get(), POLLIN, 0},
                               {stopRead_.get(), POLLIN, 0}};
    while (::poll(polled.data(), polled.size(), -1) >= 0 && polled[2].revents == 0) {
      for (int i = 0; i < 2; ++i) {
        if ((polled[i].revents & POLLIN) == 0) continue;
        FileDescriptor connection(::accept4(polled[i].fd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) continue;
        std::string request;
        char buffer[4096];
        pollfd reading{connection.get(), POLLIN, 0};
        while (request.find("\r\n\r\n") == std::string::npos && ::poll(&reading, 1, 5000) == 1) {
          const ssize_t n = ::read(connection.get(), buffer, sizeof buffer);
          if (n <= 0) break;
          request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string line = request.substr(0, request.find("\r\n"));
        const std::string body = "served " + line + "\n";
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        (void)!::send(connection.get(), answer.data(), answer.size(), MSG_NOSIGNAL);
        ++served_;
      }
    }
  }

  std::vector<FileDescriptor> listeners_;
  FileDescriptor stopRead_;
  FileDescriptor stopWrite_;
  std::atomic<std::uint64_t> served_{0};
  std::thread worker_;
};

struct NamespacePair {
  testing::NetworkNamespace client, server;
  testing::VethPair link{client, std::string(clientAddress) + "/24", server, std::string(serverAddress) + "/24"};

  bool ok() const { return client.valid() && server.valid() && link.valid(); }
  std::string error() const { return client.error() + server.error() + link.error(); }
};

class InspectorProxyDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRootOwnedProgram("the netfilter hosts, network namespaces and the identity manifest "
                                                   "naming this test program need root")) {
      GTEST_SKIP() << *why;
    }
    if (std::optional<std::string> why = testing::networkNamespacesUnavailable()) GTEST_SKIP() << *why;
    if (!fs::exists(curlProgram)) GTEST_SKIP() << "curl is not installed (scripts/bootstrap installs it)";
    namespaces_.emplace();
    ASSERT_TRUE(namespaces_->ok()) << namespaces_->error();
    const std::string missing = testing::insideNamespace(namespaces_->client.name(), [] {
                                  const auto available = LinuxNetfilterKernel::available({});
                                  return available ? std::string() : available.error().message;
                                }).value_or("the test's namespace could not be entered");
    if (!missing.empty()) GTEST_SKIP() << "the kernel lacks what the netfilter host needs: " << missing;
    server_.emplace(namespaces_->server.name());
    ASSERT_TRUE(server_->ok()) << "the test server could not listen in its namespace";

    // The programs are copies in a folder only root may change, as the identity checks want.
    for (const fs::path& folder : {folder_.path(), folder_ / "bin"}) {
      fs::create_directories(folder);
      ::chmod(folder.c_str(), 0755);
    }
    watched_ = folder_ / "bin" / "curl-watched";
    other_ = folder_ / "bin" / "curl-other";
    for (const fs::path& copy : {watched_, other_}) {
      testing::writeBytes(copy, testing::readBytes(curlProgram));
      ::chmod(copy.c_str(), 0755);
    }
    fs::create_directories(folder_ / "filter" / "group");
    ::chmod((folder_ / "filter" / "group").c_str(), 0700);
    std::ofstream(folder_ / "filter" / "group" / "rules.json")
        << RuleStore::encodeFile({testing::rule(AppMatcher::path(watched_.string()), std::nullopt, Verdict::allow),
                                  testing::rule(AppMatcher::path(other_.string()), std::nullopt, Verdict::allow)})
               .value();
  }

  void TearDown() override {
    app_.reset();
    daemon_.reset();
    server_.reset();
    namespaces_.reset();
  }

  void startDaemon() {
    if (!daemon_) {
      daemon_.emplace(folder_ / "filter",
                      FilterDaemon::Options{"netfilter", namespaces_->client.name(), {"CORVANE_LOG_DEBUG=1"},
                                            CORVANE_INSTALLED_FILTER_EXECUTABLE, false, {}});
      testing::declareApplication(*daemon_);
    } else {
      daemon_->start();
    }
    ASSERT_GT(daemon_->pid, 0);
    ASSERT_TRUE(waitForLog("filter started", ++starts_)) << daemon_->log();
    app_.emplace(daemon_->serviceSocket());
    ASSERT_EQ(app_->call("registerWithReply:"), json::Value(true));
  }

  bool waitForLog(std::string_view line, std::size_t occurrences = 1) {
    for (int attempt = 0; attempt < 1500; ++attempt) {
      const std::string text = daemon_->log();
      std::size_t found = 0;
      for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++found;
      if (found >= occurrences) return true;
      if (::waitpid(daemon_->pid, nullptr, WNOHANG) == daemon_->pid) {
        daemon_->pid = -1;
        return false;
      }
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  // Turns the Inspector on for the watched copy of curl, as the application does.
  void inspectWatchedProgram() {
    json::Result<FilterSettings> settings = json::from<FilterSettings>(app_->call("fetchSettingsWithReply:"));
    ASSERT_TRUE(settings.has_value()) << settings.error().message;
    settings->inspector.enabled = true;
    settings->inspector.apps = {AppMatcher::path(watched_.string())};
    settings->inspector.ports = {httpPort, 443};
    settings->inspector.rawPorts = {rawPort};
    ASSERT_EQ(app_->call("updateSettings:withReply:", json::Value::array({json::to(*settings)})), json::Value(true));
  }

  // What `program` got for GET `path` on `port` of the server, or curl's complaint.
  std::string fetch(const fs::path& program, std::uint16_t port, const std::string& path) {
    SubprocessOptions options;
    options.timeLimit = 30s;
    const std::string url = "http://" + std::string(serverAddress) + ":" + std::to_string(port) + path;
    const auto result = Subprocess::run("/usr/sbin/ip", {"netns", "exec", namespaces_->client.name(), program.string(),
                                                         "-sS", "--max-time", "15", url},
                                        options);
    if (!result) return "curl did not run: " + result.error().message;
    if (!result->succeeded()) return "curl failed (" + std::to_string(result->exitStatus) + "): " + result->errorOutput;
    return result->output;
  }

  // The proxy's table in the client namespace as nft lists it; empty when there is none.
  std::string proxyTable() {
    const auto listed = Subprocess::run(
        "/usr/sbin/ip", {"netns", "exec", namespaces_->client.name(), "/usr/sbin/nft", "list", "table", "inet",
                         "corvane_proxy"});
    return listed && listed->succeeded() ? listed->output : std::string();
  }

  std::vector<InspectorSession> sessions() {
    const json::Value reply = app_->call("fetchInspectorSessionsAfter:limit:bodies:withReply:",
                                         json::Value::array({0, 200, true}));
    json::Result<InspectorSessionBatch> batch = json::from<InspectorSessionBatch>(reply);
    EXPECT_TRUE(batch.has_value()) << (batch ? "" : batch.error().message) << " in " << reply.dump();
    return batch ? batch->sessions : std::vector<InspectorSession>{};
  }

  // The complete raw sessions of `program`, once the log holds `count` of them.
  std::vector<InspectorSession> completeRawSessions(const fs::path& program, std::size_t count) {
    std::vector<InspectorSession> found;
    for (int attempt = 0; attempt < 500; ++attempt) {
      found.clear();
      for (InspectorSession& s : sessions()) {
        if (s.app.path == program.string() && s.proto == SessionProtocol::tcp && s.phase == SessionPhase::complete) {
          found.push_back(std::move(s));
        }
      }
      if (found.size() >= count) break;
      std::this_thread::sleep_for(10ms);
    }
    return found;
  }

  static std::string sent(const InspectorSession& session) {
    if (!session.raw) return {};
    const auto bytes = session.raw->stream(FrameDirection::sent).data;
    return std::string(bytes.begin(), bytes.end());
  }

  testing::TempFolder folder_;
  std::optional<NamespacePair> namespaces_;
  std::optional<EchoHTTPServer> server_;
  std::optional<FilterDaemon> daemon_;
  std::optional<AppClient> app_;
  fs::path watched_, other_;
  std::size_t starts_ = 0;
};

TEST_F(InspectorProxyDaemonTest, AWatchedProgramIsRelayedAndRecordedAndAKilledFilterLeavesNoRedirect) {
  startDaemon();
  EXPECT_TRUE(proxyTable().empty()) << "the Inspector is off, yet the proxy's table is there:\n" << proxyTable();
  inspectWatchedProgram();
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();
  const std::string table = proxyTable();
  EXPECT_NE(table.find("flags owner"), std::string::npos) << table;
  EXPECT_NE(table.find("tcp dport { 80, 443, 6379 } redirect to :"), std::string::npos) << table;

  // The watched program's connection to a raw port is relayed to the real server and recorded.
  EXPECT_EQ(fetch(watched_, rawPort, "/raw"), "served GET /raw HTTP/1.1\n") << daemon_->log();
  std::vector<InspectorSession> recorded = completeRawSessions(watched_, 1);
  ASSERT_EQ(recorded.size(), 1u) << daemon_->log();
  EXPECT_EQ(recorded[0].remote.address, serverAddress);
  EXPECT_EQ(recorded[0].remote.port, rawPort);
  EXPECT_TRUE(sent(recorded[0]).starts_with("GET /raw HTTP/1.1\r\n")) << sent(recorded[0]);
  EXPECT_GT(recorded[0].bytesReceived, 0);

  // Its plain HTTP reaches the real server through the proxy too.
  EXPECT_EQ(fetch(watched_, httpPort, "/plain"), "served GET /plain HTTP/1.1\n") << daemon_->log();

  // Another program passes by, unrecorded.
  EXPECT_EQ(fetch(other_, rawPort, "/other"), "served GET /other HTTP/1.1\n") << daemon_->log();
  EXPECT_TRUE(waitForLog("declined " + other_.string() + " " + serverAddress + ":6379: appNotWatched"))
      << daemon_->log();
  for (const InspectorSession& s : sessions()) EXPECT_NE(s.app.path, other_.string());

  // Killed, the filter takes its redirect with it.
  app_.reset();
  daemon_->kill();
  EXPECT_TRUE(proxyTable().empty()) << "a killed filter left its redirect:\n" << proxyTable();

  // A stale table of an earlier kind, left by hand, is replaced when the filter starts again with
  // the Inspector still on.
  SubprocessOptions stale;
  stale.input = "table inet corvane_proxy {\n chain leftover {\n type nat hook output priority 10;\n }\n}\n";
  const auto made = Subprocess::run("/usr/sbin/ip", {"netns", "exec", namespaces_->client.name(), "/usr/sbin/nft",
                                                     "-f", "-"},
                                    stale);
  ASSERT_TRUE(made && made->succeeded());
  startDaemon();
  ASSERT_TRUE(waitForLog("inspector proxy started", 2)) << daemon_->log();
  const std::string replaced = proxyTable();
  EXPECT_EQ(replaced.find("leftover"), std::string::npos) << replaced;
  EXPECT_NE(replaced.find("redirect to :"), std::string::npos) << replaced;
  EXPECT_EQ(fetch(watched_, rawPort, "/again"), "served GET /again HTTP/1.1\n") << daemon_->log();
  recorded = completeRawSessions(watched_, 1);
  ASSERT_EQ(recorded.size(), 1u) << daemon_->log();
  EXPECT_TRUE(sent(recorded[0]).starts_with("GET /again HTTP/1.1\r\n")) << sent(recorded[0]);

  // Stopped cleanly, it removes its table as well.
  app_.reset();
  EXPECT_EQ(daemon_->terminate(), 0);
  EXPECT_TRUE(proxyTable().empty()) << proxyTable();
}

// Turned off in the settings, the Inspector's proxy stops and its table goes; the program's
// connections then reach the server without it.
TEST_F(InspectorProxyDaemonTest, TurningTheInspectorOffStopsTheProxy) {
  startDaemon();
  inspectWatchedProgram();
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();
  json::Result<FilterSettings> settings = json::from<FilterSettings>(app_->call("fetchSettingsWithReply:"));
  ASSERT_TRUE(settings.has_value());
  settings->inspector.enabled = false;
  ASSERT_EQ(app_->call("updateSettings:withReply:", json::Value::array({json::to(*settings)})), json::Value(true));
  ASSERT_TRUE(waitForLog("inspector proxy stopped, reason 1")) << daemon_->log();
  EXPECT_TRUE(proxyTable().empty()) << proxyTable();
  EXPECT_EQ(fetch(watched_, rawPort, "/direct"), "served GET /direct HTTP/1.1\n") << daemon_->log();
  EXPECT_TRUE(completeRawSessions(watched_, 0).empty());
}

}  // namespace
}  // namespace corvane
