// The connection relay on real loopback sockets: a program's TLS client connects to the proxy's
// listener, the relay terminates its TLS with a leaf of a test Inspector CA (keys in a
// CORVANE_KEYCHAIN_DIR of the test's own) and relays to a real TLS server of another test CA over
// a verified upstream connection. What the program sees on the wire: the issued leaf, its answers
// over a kept-alive connection (shrinking ones exactly, as recorded), a closed connection for an
// untrusted server, and, once it refused the leaf, the real server's own certificate on its next
// connection.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "Eventually.hpp"
#include "ProxyRelayTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/filter/inspector/relay/ProxyRelay.hpp"
#include "corvane/filter/inspector/tls/UpstreamTLSConnection.hpp"
#include "corvane/platform/linux/AsioScheduler.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/SocketAppProxyTCPFlow.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

using corvane::testing::eventually;

std::string issuerName(X509* certificate) {
  char name[256] = {};
  if (certificate) X509_NAME_get_text_by_NID(X509_get_issuer_name(certificate), NID_commonName, name, sizeof name);
  return name;
}

// The program: a blocking TLS client on a socket to the proxy's listener.
class Program {
 public:
  Program(std::uint16_t port, const std::string& serverName, const std::optional<std::filesystem::path>& trust)
      : context_(SSL_CTX_new(TLS_client_method())) {
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
    if (trust) SSL_CTX_load_verify_locations(context_, trust->c_str(), nullptr);
    static constexpr unsigned char http11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    SSL_CTX_set_alpn_protos(context_, http11, sizeof http11);
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval patience{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    session_ = SSL_new(context_);
    SSL_set_fd(session_, fd_);
    SSL_set_tlsext_host_name(session_, serverName.c_str());
    SSL_set1_host(session_, serverName.c_str());
  }
  ~Program() {
    SSL_free(session_);
    ::close(fd_);
    SSL_CTX_free(context_);
  }

  bool handshake() { return SSL_connect(session_) == 1; }
  X509* peer() const { return SSL_get0_peer_certificate(session_); }
  // Sends one request and reads its answer of `bodyLength` bytes.
  std::string exchange(const std::string& request, std::size_t bodyLength) {
    SSL_write(session_, request.data(), static_cast<int>(request.size()));
    std::string answer;
    char buffer[4096];
    while (true) {
      const auto head = answer.find("\r\n\r\n");
      if (head != std::string::npos && answer.size() >= head + 4 + bodyLength) break;
      const int n = SSL_read(session_, buffer, sizeof buffer);
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
  }
  void close() {
    SSL_shutdown(session_);
    ::shutdown(fd_, SHUT_WR);
  }

 private:
  SSL_CTX* context_;
  int fd_;
  SSL* session_ = nullptr;
};

// The proxy's listener on 127.0.0.1 handing each accepted program connection to a new relay.
class ProxyRig {
 public:
  ProxyRig() {
    // The test's own TLS ends (the program, the server) write with OpenSSL's plain socket writes; a
    // peer the relay closed must not kill the test process.
    ::signal(SIGPIPE, SIG_IGN);
    ::setenv("CORVANE_KEYCHAIN_DIR", (folder / "keychain").c_str(), 1);
    inspector.emplace(paths::keychainDirectory(), folder / "inspector", "Loopback Inspector");
    server.emplace(folder / "server-ca");
    other.emplace(folder / "other-ca");
  }
  ~ProxyRig() {
    io.stop();
    if (loop.joinable()) loop.join();
  }

  // Relays to `upstreamPort`, trusting `trusted` for the real server.
  void start(std::uint16_t upstreamPort, const std::filesystem::path& trusted) {
    auto context = UpstreamTLSContext::make({.caFile = trusted});
    ASSERT_TRUE(context.has_value()) << context.error();
    upstreamContext.emplace(std::move(*context));
    services = std::make_shared<testing::RecordingRelayServices>(
        [this](asio::any_io_executor queue, const std::string& host, std::uint16_t port,
               const std::optional<std::string>& serverName) {
          return makeUpstreamConnection(std::move(queue), host, port, 0, serverName, &*upstreamContext);
        },
        [this](const std::string& host) { return inspector->leaf(host); });
    policy.isBuilt = true;
    policy.settings.enabled = true;
    policy.settings.decryptTLS = true;
    policy.settings.ports = {upstreamPort};
    remote = RemoteEndpoint{"127.0.0.1", upstreamPort, "upstream.test"};
    acceptNext();
    loop = std::thread([this] { io.run(); });
  }

  std::size_t finished() const {
    std::lock_guard lock(mutex);
    return finishedCount;
  }

  corvane::testing::TempFolder folder;
  std::optional<testing::TestAuthority> inspector;
  std::optional<testing::TestAuthority> server;
  std::optional<testing::TestAuthority> other;
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  asio::ip::tcp::acceptor acceptor{io, {asio::ip::address_v4::loopback(), 0}};
  std::shared_ptr<AsioScheduler> timers = std::make_shared<AsioScheduler>(io.get_executor());
  std::optional<UpstreamTLSContext> upstreamContext;
  std::shared_ptr<testing::RecordingRelayServices> services;
  InterceptPolicy policy;
  RemoteEndpoint remote;
  std::thread loop;
  mutable std::mutex mutex;
  std::vector<ProxyRelayPtr> relays;
  std::size_t finishedCount = 0;

 private:
  void acceptNext() {
    acceptor.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
      if (error) return;
      auto flow = std::make_shared<SocketAppProxyTCPFlow>(std::move(socket), ProxyEndpoint{remote.address, remote.port},
                                                          remote.hostname, std::nullopt);
      FlowEvent event;
      event.pid = 777;
      event.app.signingIdentifier = "com.example.loopback";
      event.app.path = "/usr/bin/loopback";
      event.remote = remote;
      auto relay = ProxyRelay::make(
          flow, event, policy,
          [this](const Uuid&) {
            std::lock_guard lock(mutex);
            ++finishedCount;
          },
          io.get_executor(), timers, std::make_shared<SystemClock>(), services);
      {
        std::lock_guard lock(mutex);
        relays.push_back(relay);
      }
      relay->start();
      acceptNext();
    });
  }
};

std::string answerWith(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(ProxyRelayLoopback, AProgramSeesTheIssuedLeafAndKeepsItsDecryptedConnectionAlive) {
  ProxyRig rig;
  auto leaf = rig.server->identity("upstream.test");
  testing::LoopbackHttpServer server([](const std::string&) { return answerWith("items"); }, &leaf);
  rig.start(server.port(), rig.server->rootPEM);

  Program program(rig.acceptor.local_endpoint().port(), "upstream.test", rig.inspector->rootPEM);
  ASSERT_TRUE(program.handshake()) << "the program refused the relay's leaf";
  EXPECT_EQ(issuerName(program.peer()).find("Loopback Inspector") != std::string::npos, true)
      << issuerName(program.peer());
  for (int i = 0; i < 3; ++i) {
    const std::string request = "GET /items/" + std::to_string(i) + " HTTP/1.1\r\nHost: upstream.test\r\n\r\n";
    EXPECT_EQ(program.exchange(request, 5), answerWith("items"));
  }
  ASSERT_TRUE(server.waitForRequests(3));
  EXPECT_EQ(server.accepted(), 1) << "the kept-alive connection was not reused upstream";
  EXPECT_EQ(server.requests()[2], "GET /items/2 HTTP/1.1\r\nHost: upstream.test\r\n\r\n");

  program.close();
  ASSERT_TRUE(eventually([&] { return rig.finished() == 1; }));
  std::vector<InspectorSession> exchanges;
  for (const auto& session : rig.services->latest())
    if (session.proto == SessionProtocol::http1) exchanges.push_back(session);
  ASSERT_EQ(exchanges.size(), 3u);
  for (const auto& exchange : exchanges) {
    EXPECT_EQ(exchange.phase, SessionPhase::complete);
    EXPECT_EQ(exchange.scheme, "https");
    EXPECT_EQ(exchange.serverName, "upstream.test");
    ASSERT_TRUE(exchange.response);
    EXPECT_EQ(exchange.response->body.data, testing::bytesOf("items"));
  }
  EXPECT_EQ(rig.services->liveEntries(), 0u);
}

// The body the test server answers "/size/N/..." with: N bytes of a letter of its own per size.
std::string bodyOfSize(std::size_t size) { return std::string(size, static_cast<char>('a' + size % 26)); }

TEST(ProxyRelayLoopback, ShrinkingExchangesOnOneConnectionArriveAndAreRecordedExactly) {
  // The relay reuses its chunk storage from exchange to exchange: each smaller request and answer
  // after a larger one must carry, and record, its own bytes only.
  ProxyRig rig;
  auto leaf = rig.server->identity("upstream.test");
  testing::LoopbackHttpServer server(
      [](const std::string& request) {
        const std::size_t at = request.find("/size/");
        return answerWith(bodyOfSize(at == std::string::npos ? 0 : std::stoul(request.substr(at + 6))));
      },
      &leaf);
  rig.start(server.port(), rig.server->rootPEM);

  Program program(rig.acceptor.local_endpoint().port(), "upstream.test", rig.inspector->rootPEM);
  ASSERT_TRUE(program.handshake()) << "the program refused the relay's leaf";
  const std::vector<std::size_t> sizes = {30000, 3000, 120, 7, 0};
  std::vector<std::string> requests;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const std::string path = "/size/" + std::to_string(sizes[i]) + "/" + std::string(400 - i * 90, 'p');
    requests.push_back("GET " + path + " HTTP/1.1\r\nHost: upstream.test\r\n\r\n");
    EXPECT_EQ(program.exchange(requests.back(), sizes[i]), answerWith(bodyOfSize(sizes[i]))) << sizes[i];
  }
  ASSERT_TRUE(server.waitForRequests(sizes.size()));
  EXPECT_EQ(server.requests(), requests);

  program.close();
  ASSERT_TRUE(eventually([&] { return rig.finished() == 1; }));
  std::size_t recorded = 0;
  for (const auto& session : rig.services->latest()) {
    if (session.proto != SessionProtocol::http1) continue;
    ASSERT_TRUE(session.request && session.response);
    const std::size_t index = static_cast<std::size_t>(session.sequence - 1);
    ASSERT_LT(index, sizes.size());
    SCOPED_TRACE(sizes[index]);
    EXPECT_EQ(session.phase, SessionPhase::complete);
    EXPECT_EQ("GET " + session.request->path + " HTTP/1.1\r\nHost: upstream.test\r\n\r\n", requests[index]);
    EXPECT_EQ(session.response->body.data, testing::bytesOf(bodyOfSize(sizes[index])));
    EXPECT_EQ(session.response->body.size, static_cast<std::int64_t>(sizes[index]));
    ++recorded;
  }
  EXPECT_EQ(recorded, sizes.size());
}

TEST(ProxyRelayLoopback, AnUntrustedServerClosesTheProgramsConnectionAndRecordsWhy) {
  ProxyRig rig;
  auto leaf = rig.server->identity("upstream.test");
  testing::LoopbackHttpServer server([](const std::string&) { return answerWith("never"); }, &leaf);
  rig.start(server.port(), rig.other->rootPEM);

  Program program(rig.acceptor.local_endpoint().port(), "upstream.test", rig.inspector->rootPEM);
  EXPECT_FALSE(program.handshake()) << "the program reached a server the relay could not verify";
  ASSERT_TRUE(eventually([&] { return rig.finished() == 1; }));
  const auto sessions = rig.services->latest();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].proto, SessionProtocol::tcp);
  EXPECT_EQ(sessions[0].phase, SessionPhase::failed);
  EXPECT_EQ(sessions[0].failure, "upstream certificate not trusted (-9812)");
  EXPECT_EQ(sessions[0].serverName, "upstream.test");
  EXPECT_TRUE(server.requests().empty());
}

TEST(ProxyRelayLoopback, AProgramThatRefusesTheLeafGetsTheRealServerSealedNextTime) {
  ProxyRig rig;
  auto leaf = rig.server->identity("upstream.test");
  testing::LoopbackHttpServer server([](const std::string&) { return answerWith("sealed"); }, &leaf);
  rig.start(server.port(), rig.server->rootPEM);
  {
    // It trusts only the real server's authority, as a pinning program would.
    Program refusing(rig.acceptor.local_endpoint().port(), "upstream.test", rig.server->rootPEM);
    EXPECT_FALSE(refusing.handshake());
  }
  ASSERT_TRUE(eventually([&] { return rig.finished() == 1; }));
  ASSERT_EQ(rig.services->pinningSignals().size(), 1u);
  EXPECT_EQ(rig.services->pinningSignals()[0].kind, PinningSignal::Case::alert);
  EXPECT_EQ(rig.services->latest().back().failure,
            "the app refused the Corvane certificate; relayed sealed from now on");

  Program again(rig.acceptor.local_endpoint().port(), "upstream.test", rig.server->rootPEM);
  ASSERT_TRUE(again.handshake()) << "the second connection was not passed through sealed";
  EXPECT_EQ(issuerName(again.peer()).find("Test Server") != std::string::npos, true) << issuerName(again.peer());
  EXPECT_EQ(again.exchange("GET / HTTP/1.1\r\nHost: upstream.test\r\n\r\n", 6), answerWith("sealed"));
  again.close();
  ASSERT_TRUE(eventually([&] { return rig.finished() == 2; }));
  const InspectorSession last = rig.services->latest().back();
  EXPECT_EQ(last.disposition, SessionDisposition::sealed(PassThroughReason::of(PassThroughReason::Case::pinned)));
  EXPECT_EQ(last.phase, SessionPhase::complete);
  EXPECT_GT(last.bytesSent, 0);
  EXPECT_GT(last.bytesReceived, 0);
}

}  // namespace
}  // namespace corvane
