// The installed filter with its Inspector on, in network namespaces of the test's own: a client
// namespace where the filter and the test's programs (copies of curl) run, and a server namespace
// with an HTTP server, joined by a veth pair. The Inspector watches one copy of curl; its
// connections to the watched ports go through the proxy to the real server and are recorded in the
// session log, read back over the filter's service; the other copy passes unrecorded. Killed, the
// filter leaves no redirect behind; started again, it replaces a stale table. Over TLS, with the
// server's own test authority as the filter's upstream trust and the Inspector's root given to
// curl, exchanges, event streams and a WebSocket are recorded, and a client that refuses the
// Inspector's certificate is relayed sealed afterwards. Root only.

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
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

#include "InspectorDaemonTestSupport.hpp"
#include "InspectorTestAuthority.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"
#include "corvane/testsupport/NamespaceTLSServer.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AppClient;
using testing::FilterDaemon;

using namespace testing::inspectornet;
using testing::header;
using testing::text;

// A small HTTP server on both ports: answers every request with the request line it read in its
// body, then closes.
class EchoHTTPServer {
 public:
  explicit EchoHTTPServer(const std::string& ns) {
    for (const std::uint16_t port : {httpPort, rawPort}) {
      listeners_.push_back(testing::listenerIn(ns, serverAddress, port));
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
    std::vector<pollfd> polled{
        {listeners_[0].get(), POLLIN, 0}, {listeners_[1].get(), POLLIN, 0}, {stopRead_.get(), POLLIN, 0}};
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
        const std::string answer =
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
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

// An HTTPS server for `serverName` with a leaf of the test's own authority: "/events" answers an
// event stream of two events, "/socket" upgrades to a WebSocket that sends "hello" and then reads
// until the client closes, anything else a small text answer with a header of its own.
class TLSServer {
 public:
  TLSServer(const std::string& ns, const TLSIdentity& identity)
      : server_(ns, serverAddress, tlsPort,
                testing::NamespaceTLSServer::contextFrom(identity.certificate.native(), identity.privateKey->native()),
                answer) {}

  bool ok() const { return server_.ok(); }

 private:
  static void answer(SSL* tls) {
    const std::optional<std::string> request = testing::NamespaceTLSServer::readHead(tls);
    if (!request) return;
    char buffer[4096];
    const std::string line = request->substr(0, request->find("\r\n"));
    if (line.starts_with("GET /socket ")) {
      // The accept value is not checked by the test's client.
      testing::NamespaceTLSServer::write(
          tls, std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                           "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n") +
                   "\x81\x05hello");
      while (SSL_read(tls, buffer, sizeof buffer) > 0) {
      }
      return;
    }
    if (line.starts_with("GET /events ")) {
      const std::string body = "data: one\n\nevent: update\ndata: two\n\n";
      testing::NamespaceTLSServer::write(tls, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nContent-Length: " +
                                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    } else {
      const std::string body = "secret body for " + line + "\n";
      testing::NamespaceTLSServer::write(
          tls, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nX-Test: inspected\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    SSL_shutdown(tls);
  }

  testing::NamespaceTLSServer server_;
};

class InspectorProxyDaemonTest : public testing::InspectorDaemonTest {
 protected:
  void SetUp() override {
    InspectorDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    server_.emplace(namespaces_->server.name());
    ASSERT_TRUE(server_->ok()) << "the test server could not listen in its namespace";
  }

  void stopServers() override { server_.reset(); }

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

  std::optional<EchoHTTPServer> server_;
};

// A WebSocket client over TLS from a thread inside the client namespace (so this test program is
// the connecting program): upgrades "/socket", reads the server's first message, sends one of its
// own and closes. Gives what it read, or what went wrong.
std::string webSocketExchange(const std::string& ns, const fs::path& root) {
  return testing::insideNamespace(
             ns,
             [&]() -> std::string {
               SSL_CTX* context = SSL_CTX_new(TLS_client_method());
               SSL_CTX_load_verify_locations(context, root.c_str(), nullptr);
               SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
               FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
               const timeval patience{10, 0};
               ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
               sockaddr_in address{};
               address.sin_family = AF_INET;
               address.sin_port = htons(tlsPort);
               ::inet_pton(AF_INET, serverAddress, &address.sin_addr);
               std::string outcome;
               SSL* tls = nullptr;
               if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                 outcome = "no connection";
               } else {
                 tls = SSL_new(context);
                 SSL_set_fd(tls, fd.get());
                 SSL_set_tlsext_host_name(tls, serverName);
                 SSL_set1_host(tls, serverName);
                 if (SSL_connect(tls) != 1) outcome = "handshake failed";
               }
               if (outcome.empty()) {
                 const std::string upgrade =
                     std::string("GET /socket HTTP/1.1\r\nHost: ") + serverName +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
                 SSL_write(tls, upgrade.data(), static_cast<int>(upgrade.size()));
                 std::string answer;
                 char buffer[4096];
                 while (answer.find("\r\n\r\n") == std::string::npos || answer.size() < answer.find("\r\n\r\n") + 11) {
                   const int n = SSL_read(tls, buffer, sizeof buffer);
                   if (n <= 0) break;
                   answer.append(buffer, static_cast<std::size_t>(n));
                 }
                 const auto headEnd = answer.find("\r\n\r\n");
                 if (headEnd == std::string::npos || !answer.starts_with("HTTP/1.1 101")) {
                   outcome = "no upgrade: " + answer;
                 } else {
                   const std::string frame = answer.substr(headEnd + 4);
                   outcome = "read " + (frame.size() >= 2 ? frame.substr(2) : frame);
                   // "hi there", masked as every client frame must be; then a close with 1000.
                   const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
                   std::string message = "\x81\x88";
                   message.append(reinterpret_cast<const char*>(mask), 4);
                   const std::string payload = "hi there";
                   for (std::size_t i = 0; i < payload.size(); ++i)
                     message += static_cast<char>(payload[i] ^ mask[i % 4]);
                   std::string close = "\x88\x82";
                   close.append(reinterpret_cast<const char*>(mask), 4);
                   close += static_cast<char>(0x03 ^ mask[0]);
                   close += static_cast<char>(0xe8 ^ mask[1]);
                   SSL_write(tls, message.data(), static_cast<int>(message.size()));
                   SSL_write(tls, close.data(), static_cast<int>(close.size()));
                   SSL_shutdown(tls);
                 }
               }
               if (tls) SSL_free(tls);
               SSL_CTX_free(context);
               return outcome;
             })
      .value_or("the client namespace could not be entered");
}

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

  // Its plain HTTP is recorded as an exchange on its way to the real server.
  EXPECT_EQ(fetch(watched_, httpPort, "/plain"), "served GET /plain HTTP/1.1\n") << daemon_->log();
  const std::vector<InspectorSession> plain = sessionsFor(watched_, "/plain");
  ASSERT_EQ(plain.size(), 1u) << daemon_->log();
  EXPECT_EQ(plain[0].phase, SessionPhase::complete);
  EXPECT_EQ(plain[0].scheme, "http");
  ASSERT_TRUE(plain[0].request && plain[0].response);
  EXPECT_EQ(plain[0].request->method, "GET");
  EXPECT_EQ(header(plain[0].request->headers, "Host"), serverAddress);
  EXPECT_EQ(plain[0].response->status, 200);
  EXPECT_EQ(header(plain[0].response->headers, "Content-Type"), "text/plain");
  EXPECT_EQ(text(plain[0].response->body.data), "served GET /plain HTTP/1.1\n");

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
  const auto made =
      Subprocess::run("/usr/sbin/ip", {"netns", "exec", namespaces_->client.name(), "/usr/sbin/nft", "-f", "-"}, stale);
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

// Only the owner's processes are taken: the watched program run by another user reaches the real
// server on every watched port without the proxy, and appears in no session; the owner's (root
// here) is recorded as before.
TEST_F(InspectorProxyDaemonTest, AnotherUsersConnectionsAreNeitherRedirectedNorRecorded) {
  startDaemon();
  inspectWatchedProgram();
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();
  EXPECT_NE(proxyTable().find("skuid"), std::string::npos) << proxyTable();

  const std::uint32_t other = anotherUID();
  EXPECT_EQ(fetchAs(other, watched_, rawPort, "/theirs-raw"), "served GET /theirs-raw HTTP/1.1\n") << daemon_->log();
  EXPECT_EQ(fetchAs(other, watched_, httpPort, "/theirs"), "served GET /theirs HTTP/1.1\n") << daemon_->log();
  EXPECT_EQ(fetch(watched_, httpPort, "/mine"), "served GET /mine HTTP/1.1\n") << daemon_->log();
  ASSERT_EQ(sessionsFor(watched_, "/mine").size(), 1u) << daemon_->log();
  for (const InspectorSession& s : sessions()) {
    if (s.request) {
      EXPECT_NE(s.request->path, "/theirs");
    }
    EXPECT_EQ(sent(s).find("/theirs-raw"), std::string::npos);
  }
}

// Without an owner in filter.json the Inspector intercepts nothing, and says so once.
TEST_F(InspectorProxyDaemonTest, WithoutAKnownOwnerNothingIsIntercepted) {
  startDaemon();
  std::filesystem::remove(daemon_->etc / "filter.json");
  inspectWatchedProgram();
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();
  EXPECT_TRUE(waitForLog("no owner is set (ownerUID in filter.json), so the Inspector intercepts no connection"))
      << daemon_->log();
  EXPECT_EQ(proxyTable().find("redirect"), std::string::npos) << proxyTable();
  EXPECT_EQ(fetch(watched_, rawPort, "/unowned"), "served GET /unowned HTTP/1.1\n") << daemon_->log();
  EXPECT_EQ(fetch(watched_, httpPort, "/unowned-plain"), "served GET /unowned-plain HTTP/1.1\n") << daemon_->log();
  EXPECT_TRUE(completeRawSessions(watched_, 0).empty());
  EXPECT_TRUE(sessionsFor(watched_, "/unowned-plain").empty());
  EXPECT_EQ(daemon_->log().find("no owner is set", daemon_->log().find("no owner is set") + 1), std::string::npos);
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

// Over TLS: with the server's own authority as the filter's upstream trust, curl trusting the
// Inspector's root gets the real answer and the exchange is recorded whole; so are an event stream
// and a WebSocket. A client that trusts only the real server's authority refuses the Inspector's
// certificate once, and is relayed sealed from then on.
TEST_F(InspectorProxyDaemonTest, TLSIsTerminatedRecordedAndARefusingClientPassedSealedAfterwards) {
  testing::TestAuthority authority(folder_ / "server-authority");
  ASSERT_FALSE(authority.rootPEM.empty());
  const TLSIdentity leaf = authority.identity(serverName);
  TLSServer tlsServer(namespaces_->server.name(), leaf);
  ASSERT_TRUE(tlsServer.ok()) << "the TLS test server could not listen in its namespace";
  const fs::path self = fs::canonical("/proc/self/exe");
  std::ofstream(folder_ / "filter" / "group" / "rules.json")
      << RuleStore::encodeFile({testing::rule(AppMatcher::path(watched_.string()), std::nullopt, Verdict::allow),
                                testing::rule(AppMatcher::path(self.string()), std::nullopt, Verdict::allow)})
             .value();
  environment_.push_back("CORVANE_INSPECTOR_UPSTREAM_CA_FILE=" + authority.rootPEM.string());
  startDaemon();
  const fs::path root = inspectorRoot();
  ASSERT_FALSE(root.empty());
  inspectWatchedProgram({self}, true);
  ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();

  EXPECT_EQ(fetchTLS(watched_, "/secure?q=1", root), "secret body for GET /secure?q=1 HTTP/1.1\n") << daemon_->log();
  std::vector<InspectorSession> exchange = sessionsFor(watched_, "/secure?q=1");
  ASSERT_EQ(exchange.size(), 1u) << daemon_->log();
  const InspectorSession& secure = exchange[0];
  EXPECT_EQ(secure.phase, SessionPhase::complete);
  EXPECT_EQ(secure.proto, SessionProtocol::http1);
  EXPECT_EQ(secure.scheme, "https");
  EXPECT_EQ(secure.serverName, serverName);
  EXPECT_EQ(secure.disposition, SessionDisposition::inspected());
  ASSERT_TRUE(secure.request && secure.response);
  EXPECT_EQ(secure.request->method, "GET");
  EXPECT_EQ(header(secure.request->headers, "Host"), serverName);
  EXPECT_EQ(secure.response->status, 200);
  EXPECT_EQ(header(secure.response->headers, "X-Test"), "inspected");
  EXPECT_EQ(text(secure.response->body.data), "secret body for GET /secure?q=1 HTTP/1.1\n");

  // An event stream, its events captured as frames.
  EXPECT_EQ(fetchTLS(watched_, "/events", root), "data: one\n\nevent: update\ndata: two\n\n");
  exchange = sessionsFor(watched_, "/events");
  ASSERT_EQ(exchange.size(), 1u) << daemon_->log();
  EXPECT_EQ(exchange[0].proto, SessionProtocol::serverSentEvents);
  ASSERT_TRUE(exchange[0].frames.has_value());
  std::vector<std::string> events;
  for (const StreamFrame& frame : *exchange[0].frames) events.push_back(frame.kind.name + ":" + text(frame.payload));
  EXPECT_EQ(events, (std::vector<std::string>{"message:one", "update:two"}));

  // A WebSocket from this test program, both directions' messages captured.
  EXPECT_EQ(webSocketExchange(namespaces_->client.name(), root), "read hello");
  exchange = sessionsFor(self, "/socket");
  ASSERT_FALSE(exchange.empty()) << daemon_->log();
  EXPECT_EQ(exchange.back().proto, SessionProtocol::webSocket);
  std::vector<std::string> messages;
  for (int attempt = 0; attempt < 500 && messages.size() < 2; ++attempt) {
    messages.clear();
    for (const InspectorSession& s : sessionsFor(self, "/socket")) {
      for (const StreamFrame& frame : s.frames.value_or(std::vector<StreamFrame>{})) {
        if (frame.kind.kind == FrameKind::Case::webSocketText) {
          messages.push_back(std::string(frame.direction == FrameDirection::sent ? "sent " : "received ") +
                             text(frame.payload));
        }
      }
    }
    if (messages.size() < 2) std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(messages, (std::vector<std::string>{"received hello", "sent hi there"})) << daemon_->log();

  // Trusting only the real server's authority, curl refuses the Inspector's certificate; the next
  // time the connection is passed through sealed and curl sees the real server.
  EXPECT_TRUE(fetchTLS(watched_, "/pinned", authority.rootPEM).starts_with("curl failed")) << daemon_->log();
  EXPECT_EQ(fetchTLS(watched_, "/pinned", authority.rootPEM), "secret body for GET /pinned HTTP/1.1\n")
      << daemon_->log();
  bool sealed = false;
  for (int attempt = 0; attempt < 500 && !sealed; ++attempt) {
    for (const InspectorSession& s : sessions()) {
      sealed = sealed || (s.app.path == watched_.string() && s.disposition.kind == SessionDisposition::Case::sealed &&
                          s.disposition.reason == PassThroughReason::of(PassThroughReason::Case::pinned) &&
                          s.phase == SessionPhase::complete);
    }
    if (!sealed) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(sealed) << daemon_->log();
}

}  // namespace
}  // namespace corvane
