// The relay's non-blocking TLS to a real local server: a verified exchange both ways with the
// server's close carried as the end of the stream, and handshakes that fail with the TLS status
// the relay words as an untrusted certificate.

#include "corvane/filter/inspector/tls/UpstreamTLSConnection.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <future>

#include "Eventually.hpp"
#include "InspectorTestAuthority.hpp"
#include "TempFolder.hpp"
#include "corvane/filter/inspector/tls/PinningTracker.hpp"
#include "corvane/platform/linux/TCPNetworkConnection.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

using Bytes = NetworkConnection::Bytes;

struct TLSRig {
  explicit TLSRig(const std::filesystem::path& caFile) {
    auto made = UpstreamTLSContext::make({.caFile = caFile});
    EXPECT_TRUE(made.has_value());
    if (made) context.emplace(std::move(*made));
  }
  std::shared_ptr<UpstreamTLSConnection> connect(const std::string& name, std::uint16_t port, bool resumable = false) {
    auto tcp = std::make_shared<TCPNetworkConnection>(io.get_executor(), "127.0.0.1", port, 0);
    auto connection = resumable ? UpstreamTLSConnection::make(tcp, *context, name, port, io.get_executor())
                                : UpstreamTLSConnection::make(tcp, *context, name, io.get_executor());
    connection->setStateHandler([this](NetworkConnectionState state, std::optional<NetworkError> error) {
      states.push_back(state);
      if (error) errors.push_back(*error);
    });
    connection->start();
    return connection;
  }
  void runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + corvane::testing::patience;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      io.restart();
      io.run_for(std::chrono::milliseconds(5));
    }
  }

  asio::io_context io;
  std::optional<UpstreamTLSContext> context;
  std::vector<NetworkConnectionState> states;
  std::vector<NetworkError> errors;
};

class UpstreamTLSConnectionTest : public ::testing::Test {
 protected:
  corvane::testing::TempFolder folder;
  corvane::testing::TestAuthority serverCA{folder / "server-ca"};
  corvane::testing::TestAuthority otherCA{folder / "other-ca"};
};

TEST_F(UpstreamTLSConnectionTest, AVerifiedExchangeGoesBothWaysAndTheServersCloseEndsTheStream) {
  const auto identity = serverCA.identity("upstream.test");
  corvane::testing::LoopbackHttpServer server([](const std::string&) { return std::string(); }, &identity);
  TLSRig rig(serverCA.rootPEM);
  auto connection = rig.connect("upstream.test", server.port());
  rig.runUntil([&] { return !rig.states.empty() && rig.states.back() == NetworkConnectionState::ready; });
  ASSERT_EQ(rig.states.back(), NetworkConnectionState::ready);
  EXPECT_EQ(connection->negotiatedProtocol(), "http/1.1");

  const std::string request = "POST /items HTTP/1.1\r\nHost: upstream.test\r\nContent-Length: 5\r\n\r\nhello";
  bool sent = false;
  connection->send(Bytes(request.begin(), request.end()), SendContext::defaultMessage, true,
                   [&](std::optional<NetworkError> error) { sent = !error; });
  // The loop must run while waiting: the request may be queued behind the handshake's last write.
  rig.runUntil([&] { return !server.requests().empty(); });
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests().front(), request);
  // The handler answers nothing and closes: the reader sees the end of the stream, no error.
  bool ended = false;
  std::optional<NetworkError> readError;
  std::function<void()> readOn = [&] {
    connection->receive(1, 65536, [&](std::optional<Bytes> bytes, bool isComplete, std::optional<NetworkError> error) {
      if (error) readError = error;
      if (isComplete || error)
        ended = true;
      else if (!bytes || bytes->empty())
        readOn();
    });
  };
  readOn();
  rig.runUntil([&] { return sent && ended; });
  EXPECT_TRUE(sent);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(readError);
}

TEST_F(UpstreamTLSConnectionTest, AnAnsweredRequestIsReadBack) {
  const auto identity = serverCA.identity("upstream.test");
  corvane::testing::LoopbackHttpServer server(
      [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"); }, &identity);
  TLSRig rig(serverCA.rootPEM);
  auto connection = rig.connect("upstream.test", server.port());
  const std::string request = "GET / HTTP/1.1\r\nHost: upstream.test\r\n\r\n";
  rig.runUntil([&] { return !rig.states.empty() && rig.states.back() == NetworkConnectionState::ready; });
  connection->send(Bytes(request.begin(), request.end()), SendContext::defaultMessage, true, nullptr);
  std::string answer;
  std::function<void()> readOn = [&] {
    connection->receive(1, 65536, [&](std::optional<Bytes> bytes, bool, std::optional<NetworkError> error) {
      if (bytes) answer.append(bytes->begin(), bytes->end());
      if (!error && answer.size() < 40) readOn();
    });
  };
  readOn();
  rig.runUntil([&] { return answer.size() >= 40; });
  EXPECT_EQ(answer, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
}

TEST_F(UpstreamTLSConnectionTest, UntrustedAndMisnamedServersFailWithTheirTLSStatus) {
  struct Case {
    std::string name;
    std::string leafHost;
    bool trusted;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"unknown authority", "upstream.test", false, "upstream certificate not trusted (-9812)"},
      {"another host's leaf", "other.test", true, "upstream certificate not trusted (-9843)"},
  };
  for (const auto& c : cases) {
    const auto identity = serverCA.identity(c.leafHost);
    corvane::testing::LoopbackHttpServer server([](const std::string&) { return std::string(); }, &identity);
    TLSRig rig(c.trusted ? serverCA.rootPEM : otherCA.rootPEM);
    auto connection = rig.connect("upstream.test", server.port());
    rig.runUntil([&] { return !rig.states.empty() && rig.states.back() == NetworkConnectionState::failed; });
    ASSERT_FALSE(rig.states.empty()) << c.name;
    EXPECT_EQ(rig.states.back(), NetworkConnectionState::failed) << c.name;
    ASSERT_EQ(rig.errors.size(), 1u) << c.name;
    ASSERT_TRUE(rig.errors[0].tlsStatus) << c.name;
    EXPECT_EQ(upstreamFailureText(UpstreamFailure::ofTLSStatus(*rig.errors[0].tlsStatus)), c.text) << c.name;
    EXPECT_TRUE(server.requests().empty()) << c.name;
  }
}

// A request and its whole answer; the server's session tickets are read on the way.
std::string exchange(TLSRig& rig, UpstreamTLSConnection& connection) {
  const std::string request = "GET / HTTP/1.1\r\nHost: upstream.test\r\n\r\n";
  connection.send(Bytes(request.begin(), request.end()), SendContext::defaultMessage, true, nullptr);
  std::string answer;
  bool over = false;
  std::function<void()> readOn = [&] {
    connection.receive(1, 65536, [&](std::optional<Bytes> bytes, bool complete, std::optional<NetworkError> error) {
      if (bytes) answer.append(bytes->begin(), bytes->end());
      if (error || complete || answer.size() >= 40)
        over = true;
      else
        readOn();
    });
  };
  readOn();
  rig.runUntil([&] { return over; });
  return answer;
}

TEST_F(UpstreamTLSConnectionTest, AVerifiedSessionIsResumedOnlyForItsOwnServerNameAndPort) {
  const auto identity = serverCA.identity("upstream.test");
  const auto answer = [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"); };
  corvane::testing::LoopbackHttpServer server(answer, &identity);
  corvane::testing::LoopbackHttpServer otherPort(answer, &identity);
  TLSRig rig(serverCA.rootPEM);
  const auto ready = [&](const std::shared_ptr<UpstreamTLSConnection>& /*connection*/) {
    rig.states.clear();
    rig.errors.clear();
    rig.runUntil([&] {
      return !rig.states.empty() && (rig.states.back() == NetworkConnectionState::ready ||
                                     rig.states.back() == NetworkConnectionState::failed);
    });
    return !rig.states.empty() && rig.states.back() == NetworkConnectionState::ready;
  };

  auto first = rig.connect("upstream.test", server.port(), true);
  ASSERT_TRUE(ready(first));
  EXPECT_FALSE(first->resumedSession());
  EXPECT_EQ(exchange(rig, *first), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  EXPECT_EQ(rig.context->resumableCount(), 1u);

  auto second = rig.connect("upstream.test", server.port(), true);
  ASSERT_TRUE(ready(second));
  EXPECT_TRUE(second->resumedSession());
  EXPECT_EQ(exchange(rig, *second), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");

  // Another port of the same name is a full, verified handshake.
  auto elsewhere = rig.connect("upstream.test", otherPort.port(), true);
  ASSERT_TRUE(ready(elsewhere));
  EXPECT_FALSE(elsewhere->resumedSession());
  // Another name on the same server is verified afresh, and this leaf is not for it.
  auto misnamed = rig.connect("other.test", server.port(), true);
  EXPECT_FALSE(ready(misnamed));
  ASSERT_EQ(rig.errors.size(), 1u);
  ASSERT_TRUE(rig.errors[0].tlsStatus);
  EXPECT_EQ(*rig.errors[0].tlsStatus, upstreamTLSStatus::hostNameMismatch);
}

TEST_F(UpstreamTLSConnectionTest, AServerThatFailsVerificationLeavesNoSessionToResume) {
  const auto identity = serverCA.identity("upstream.test");
  corvane::testing::LoopbackHttpServer server(
      [](const std::string&) { return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"); }, &identity);
  TLSRig rig(otherCA.rootPEM);
  for (int attempt = 0; attempt < 2; ++attempt) {
    rig.states.clear();
    rig.errors.clear();
    auto connection = rig.connect("upstream.test", server.port(), true);
    rig.runUntil([&] { return !rig.states.empty() && rig.states.back() == NetworkConnectionState::failed; });
    ASSERT_EQ(rig.errors.size(), 1u) << attempt;
    ASSERT_TRUE(rig.errors[0].tlsStatus) << attempt;
    EXPECT_EQ(*rig.errors[0].tlsStatus, upstreamTLSStatus::unknownRoot) << attempt;
    EXPECT_EQ(rig.context->resumableCount(), 0u) << attempt;
  }
}

TEST_F(UpstreamTLSConnectionTest, ARefusedPortFailsWithoutATLSStatus) {
  TLSRig rig(serverCA.rootPEM);
  std::uint16_t closedPort;
  {
    corvane::testing::LoopbackHttpServer gone([](const std::string&) { return std::string(); });
    closedPort = gone.port();
  }
  auto connection = rig.connect("upstream.test", closedPort);
  rig.runUntil([&] { return !rig.states.empty() && rig.states.back() == NetworkConnectionState::failed; });
  ASSERT_EQ(rig.errors.size(), 1u);
  EXPECT_FALSE(rig.errors[0].tlsStatus);
}

}  // namespace
}  // namespace corvane
