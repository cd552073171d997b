// The connection relay over a played flow and upstream connection, on manual time: sniffing and
// its time-out, the modes and what each records, the TLS handshake with a real client session
// kept in memory (the leaf it sees, refusals taken as pinning, time-outs), the capture budget,
// stream coalescing, the rule relay hand-off and every way of ending, once.

#include "corvane/filter/inspector/relay/ProxyRelay.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "ProxyRelayRig.hpp"
#include "ProxyRelayTestSupport.hpp"
#include "corvane/filter/inspector/relay/InspectorRuleRelayHandOff.hpp"
#include "corvane/platform/linux/FileKeychain.hpp"
#include "corvane/platform/sim/SimulatedAppProxyTCPFlow.hpp"
#include "corvane/platform/sim/SimulatedNetworkConnection.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::bytesOf;
using testing::textOf;
using Mode = ProxyRelayMode::Case;
using R = PassThroughReason::Case;
using Rig = testing::ProxyRelayRig;

class ProxyRelayTest : public ::testing::Test, public testing::ProxyRelayRig {};

// Sniffing.

TEST_F(ProxyRelayTest, ASilentProgramIsTunnelledAsInspectedAfterThreeSecondsWithItsLaterBytesUnchanged) {
  start();
  advance(2900ms);
  EXPECT_TRUE(services->upstreams().empty()) << "decided before the time-out";
  advance(100ms);
  EXPECT_EQ(relay->mode().kind, Mode::tunnel);
  EXPECT_EQ(relay->mode().disposition, SessionDisposition::inspected());
  EXPECT_EQ(services->upstreams(), std::vector<std::string>{"192.0.2.80:443"});
  ASSERT_EQ(services->sessions().size(), 1u);
  EXPECT_EQ(services->sessions()[0].phase, SessionPhase::open);

  // The sniffing read still out delivers later bytes; they go up first, then the next ones.
  send(Bytes{0x00, 0x01, 0x02});
  send(Bytes{0x03});
  EXPECT_EQ(upstream->sends().size(), 2u);
  EXPECT_EQ(sentUpstream(), textOf(Bytes{0x00, 0x01, 0x02, 0x03}));
}

TEST_F(ProxyRelayTest, AReadCompletingAfterTheTimeOutGoesUpAfterTheSniffedBytes) {
  start();
  send(bytesOf("GE"));  // still a possible method name
  advance(3s);
  EXPECT_EQ(relay->mode().kind, Mode::tunnel);
  EXPECT_TRUE(upstream->sends().empty()) << "the up pump read past the sniffing read still out";
  send(bytesOf("T /late HTTP/1.1\r\n"));
  send(bytesOf("tail"));
  EXPECT_EQ(sentUpstream(), "GET /late HTTP/1.1\r\ntail");
}

TEST_F(ProxyRelayTest, AProgramGoneWhileSniffingOrAFlowNotOpenedEndsWithoutASession) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> act;
  };
  const std::vector<Case> cases = {
      {"end of stream", [](Rig& t) { t.send(std::nullopt); }},
      {"read error",
       [](Rig& t) {
         ASSERT_TRUE(t.flow->completeRead(std::nullopt, NetworkError{"reset", 104}));
         t.settle();
       }},
      {"end after a partial method",
       [](Rig& t) {
         t.send(bytesOf("PO"));
         t.send(std::nullopt);
       }},
      {"flow not opened", [](Rig&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    if (std::string(c.name) == "flow not opened") t.flow->failOpenWith({"flow closed", 9});
    t.start();
    c.act(t);
    EXPECT_EQ(t.finishedIDs.size(), 1u);
    EXPECT_TRUE(t.services->sessions().empty());
    EXPECT_TRUE(t.services->upstreams().empty());
    EXPECT_EQ(t.scheduler->activeTimers(), 0u) << "a timer outlived the relay";
  }
}

TEST_F(ProxyRelayTest, NothingRecognisableWithinTheSniffingLimitIsTunnelledWhole) {
  // A ClientHello that claims more than the sniffing limit, in full-size records.
  Bytes all;
  const std::size_t body = 16384;
  const std::uint32_t declared = 70000;
  start();
  for (int record = 0; record < 5 && relay->mode().kind == Mode::sniffing; ++record) {
    Bytes chunk = {22, 3, 1, static_cast<std::uint8_t>(body >> 8), static_cast<std::uint8_t>(body & 0xff)};
    Bytes payload(body, static_cast<std::uint8_t>(record + 1));
    if (record == 0) {
      payload[0] = 1;
      payload[1] = static_cast<std::uint8_t>(declared >> 16);
      payload[2] = static_cast<std::uint8_t>(declared >> 8);
      payload[3] = static_cast<std::uint8_t>(declared);
    }
    chunk.insert(chunk.end(), payload.begin(), payload.end());
    all.insert(all.end(), chunk.begin(), chunk.end());
    send(chunk);
  }
  EXPECT_EQ(relay->mode().kind, Mode::tunnel);
  EXPECT_EQ(relay->mode().disposition, SessionDisposition::inspected());
  EXPECT_EQ(sentUpstream(), textOf(all));
  EXPECT_GT(all.size(), ProxyRelay::sniffLimit);
}

// Tunnels.

TEST_F(ProxyRelayTest, SealedConnectionsPassTheClientHelloUnchangedAndReportTheirReason) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> arrange;
    std::vector<std::string> alpn;
    PassThroughReason reason;
  };
  const std::vector<Case> cases = {
      {"decryption off",
       [](Rig& t) { t.policy.settings.decryptTLS = false; },
       {"http/1.1"},
       PassThroughReason::of(R::decryptionOff)},
      {"no CA",
       [](Rig& t) { t.services->setCAState(CAStatus::State::missing); },
       {"http/1.1"},
       PassThroughReason::of(R::caNotReady)},
      {"h2 only", [](Rig&) {}, {"h2"}, PassThroughReason::of(R::unsupportedALPN)},
      {"pinned",
       [](Rig& t) { t.services->notePinning(PinningSignal::closedConnection(), t.event.app, "Shop.Example."); },
       {"http/1.1"},
       PassThroughReason::of(R::pinned)},
      {"no leaf",
       [](Rig& t) {
         t.services = std::make_shared<testing::RecordingRelayServices>(
             [&t](asio::any_io_executor, const std::string&, std::uint16_t, const std::optional<std::string>&) {
               return t.upstream;
             },
             [](const std::string&) { return std::unexpected(CertificateError::keychain(-25300)); });
       },
       {"http/1.1"},
       PassThroughReason::of(R::caNotReady)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    c.arrange(t);
    auto sink = std::make_shared<CapturingLogSink>();
    auto previous = setLogSink(sink);
    t.start();
    const Bytes hello = testing::clientHello("shop.example", c.alpn);
    t.send(hello);
    setLogSink(previous);
    EXPECT_EQ(t.relay->mode().kind, Mode::tunnel);
    EXPECT_EQ(t.services->upstreams(), std::vector<std::string>{"192.0.2.80:443"}) << "a sealed tunnel is plain TCP";
    EXPECT_EQ(t.sentUpstream(), textOf(hello));
    t.upstream->completeReceive(Bytes(300, 22), false);
    t.settle();
    t.send(std::nullopt);
    t.upstream->completeReceive(std::nullopt, true);
    t.settle();
    ASSERT_EQ(t.finishedIDs.size(), 1u);
    const auto sessions = t.services->sessions();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0].phase, SessionPhase::open);
    const InspectorSession& last = sessions[1];
    EXPECT_EQ(last.disposition, SessionDisposition::sealed(c.reason));
    EXPECT_EQ(last.phase, SessionPhase::complete);
    EXPECT_EQ(last.serverName, "shop.example");
    EXPECT_EQ(last.bytesSent, static_cast<std::int64_t>(hello.size()));
    EXPECT_EQ(last.bytesReceived, 300);
    EXPECT_EQ(last.id, t.relay->id());
    if (std::string(c.name) == "no leaf") {
      EXPECT_TRUE(sink->contains("no Corvane leaf for shop.example: keychain(-25300)"));
    }
  }
}

TEST_F(ProxyRelayTest, AnUnrecognisedStreamOnARawPortIsCapturedRaw) {
  policy.settings.rawPorts = {6379};
  event.remote.port = 6379;
  start();
  send(bytesOf("*1\r\n$4\r\nPING\r\n"));
  upstream->completeReceive(bytesOf("+PONG\r\n"), true);
  settle();
  send(std::nullopt);
  ASSERT_EQ(finishedIDs.size(), 1u);
  const InspectorSession last = services->sessions().back();
  ASSERT_TRUE(last.raw) << "no raw capture on a raw port";
  EXPECT_EQ(last.raw->detected, RawProtocol::redis);
  EXPECT_EQ(last.phase, SessionPhase::complete);
  EXPECT_EQ(last.id, relay->id());
  EXPECT_EQ(last.bytesSent, 14);
}

TEST_F(ProxyRelayTest, WhenTheServerClosesFirstTheTunnelWaitsForTheProgramAndCompletesWithBothCounts) {
  start();
  send(Bytes{0x10, 0x20, 0x30});
  upstream->completeReceive(Bytes{1, 2, 3, 4, 5}, true);
  settle();
  EXPECT_EQ(flow->written(), (Bytes{1, 2, 3, 4, 5}));
  EXPECT_EQ(flow->writeCloses(), 1) << "the server's end was not carried to the program";
  EXPECT_TRUE(finishedIDs.empty());
  send(Bytes{0x40});
  send(std::nullopt);
  ASSERT_EQ(finishedIDs.size(), 1u);
  const InspectorSession last = services->sessions().back();
  EXPECT_EQ(last.phase, SessionPhase::complete);
  EXPECT_EQ(last.bytesSent, 4);
  EXPECT_EQ(last.bytesReceived, 5);
  EXPECT_TRUE(last.timing.completed.has_value());
  EXPECT_EQ(services->liveEntries(), 0u);
  EXPECT_EQ(scheduler->activeTimers(), 0u);
}

TEST_F(ProxyRelayTest, UpstreamFailuresEndTheRelayWithTheirTexts) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> arrange;
    bool tls;
    std::chrono::seconds wait;
    std::string failure;
    SessionDisposition disposition;
  };
  const auto inspected = SessionDisposition::inspected();
  const std::vector<Case> cases = {
      {"refused",
       [](Rig& t) {
         t.upstream->failWith({"Connection refused", 111});
       },
       false, 0s, "upstream unreachable: Connection refused", inspected},
      {"no answer", [](Rig& t) { t.upstream->neverReady(); }, false, 20s, "upstream timed out", inspected},
      {"no address",
       [](Rig& t) {
         t.event.remote.address.clear();
         t.event.remote.hostname.reset();
       },
       false, 0s, "upstream unreachable: no address", inspected},
      {"untrusted server",
       [](Rig& t) {
         t.upstream->failWith({"certificate verify failed", 0, -9812});
       },
       true, 0s, "upstream certificate not trusted (-9812)", inspected},
      {"other TLS failure",
       [](Rig& t) {
         t.upstream->failWith({"handshake failure", 0, -9824});
       },
       true, 0s, "upstream TLS failed (-9824)", inspected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    c.arrange(t);
    t.start();
    t.send(c.tls ? testing::clientHello("shop.example", {"http/1.1"}) : Bytes{0x01});
    if (c.wait > 0s) {
      t.advance(c.wait - 1s);
      EXPECT_TRUE(t.finishedIDs.empty()) << "ended before its time";
      t.advance(1s);
    }
    ASSERT_EQ(t.finishedIDs.size(), 1u);
    const auto sessions = t.services->sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].proto, SessionProtocol::tcp);
    EXPECT_EQ(sessions[0].phase, SessionPhase::failed);
    EXPECT_EQ(sessions[0].failure, c.failure);
    EXPECT_EQ(sessions[0].disposition, c.disposition);
    if (c.tls) {
      EXPECT_EQ(sessions[0].serverName, "shop.example");
    }
    EXPECT_EQ(t.services->liveEntries(), 0u);
    EXPECT_EQ(t.flow->readCloses(), 1);
    EXPECT_EQ(t.flow->writeCloses(), 1);
  }
}

// Plain HTTP.

TEST_F(ProxyRelayTest, PlainHTTPExchangesAreRecordedOpenThenComplete) {
  event.remote.port = 80;
  start();
  send(bytesOf("GET /cart HTTP/1.1\r\nHost: shop.example\r\n\r\n"));
  EXPECT_EQ(relay->mode().kind, Mode::http);
  ASSERT_EQ(services->registered().size(), 1u);
  EXPECT_EQ(services->registered()[0].id, relay->id());
  EXPECT_EQ(services->liveEntries(), 0u) << "still registered after the connection was ready";
  EXPECT_EQ(sentUpstream(), "GET /cart HTTP/1.1\r\nHost: shop.example\r\n\r\n");
  ASSERT_EQ(services->sessions().size(), 1u);
  EXPECT_EQ(services->sessions()[0].phase, SessionPhase::open);
  EXPECT_TRUE(services->sessions()[0].timing.connected.has_value());

  upstream->completeReceive(bytesOf("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"), false);
  settle();
  EXPECT_EQ(textOf(flow->written()), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  const auto exchanges = sessionsOf(SessionProtocol::http1);
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].phase, SessionPhase::complete);
  EXPECT_EQ(exchanges[0].scheme, "http");
  ASSERT_TRUE(exchanges[0].response);
  EXPECT_EQ(exchanges[0].response->status, 200);
  EXPECT_EQ(exchanges[0].connectionID, relay->id());
}

// A request hiding a second one behind Transfer-Encoding and Content-Length goes to the server
// byte for byte, and so does the answer; the log keeps the valid request before it as an
// exchange, and the rest raw with its note: never the hidden request, whichever way the server
// read it.
TEST_F(ProxyRelayTest, APlainHTTPRequestTheParserRefusesIsPassedOnUnchangedAndRecordedRaw) {
  event.remote.port = 80;
  start();
  const std::string valid = "GET /cart HTTP/1.1\r\nHost: shop.example\r\n\r\n";
  const std::string smuggled =
      "POST / HTTP/1.1\r\nHost: shop.example\r\nTransfer-Encoding: chunked\r\nContent-Length: 4\r\n\r\n0\r\n\r\n"
      "GET /fake-logged HTTP/1.1\r\nHost: shop.example\r\n\r\n";
  send(bytesOf(valid + smuggled));
  EXPECT_EQ(sentUpstream(), valid + smuggled);
  const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 400 Bad Request\r\n\r\n";
  upstream->completeReceive(bytesOf(answer), false);
  settle();
  EXPECT_EQ(textOf(flow->written()), answer);

  std::vector<std::string> paths;
  const InspectorSession* raw = nullptr;
  const std::vector<InspectorSession> latest = services->latest();
  for (const InspectorSession& session : latest) {
    if (session.request) paths.push_back(session.request->path);
    if (session.raw) raw = &session;
  }
  EXPECT_EQ(paths, std::vector<std::string>{"/cart"});
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->proto, SessionProtocol::tcp);
  EXPECT_EQ(raw->connectionID, relay->id());
  const std::vector<std::uint8_t> sent = raw->raw->stream(FrameDirection::sent).data;
  EXPECT_EQ(std::string(sent.begin(), sent.end()), smuggled);
  const std::vector<std::uint8_t> received = raw->raw->stream(FrameDirection::received).data;
  EXPECT_EQ(std::string(received.begin(), received.end()), answer);
  EXPECT_EQ(raw->streamNote,
            "The request was not read as HTTP: It has both Transfer-Encoding and Content-Length. Its bytes were "
            "passed on unchanged and are kept raw.");
}

TEST_F(ProxyRelayTest, APlainHTTPConnectionWhoseServerIsUnreachableLeavesItsFailure) {
  event.remote.port = 80;
  upstream->failWith({"Connection refused", 111});
  start();
  send(bytesOf("GET / HTTP/1.1\r\n\r\n"));
  ASSERT_EQ(finishedIDs.size(), 1u);
  const auto sessions = services->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].phase, SessionPhase::failed);
  EXPECT_EQ(sessions[0].failure, "upstream unreachable: Connection refused");
}

TEST_F(ProxyRelayTest, LiveWebSocketUpdatesAreCoalescedAndTheFinalStateGoesAtOnce) {
  event.remote.port = 80;
  start();
  send(bytesOf("GET /ws HTTP/1.1\r\nHost: shop.example\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"));
  upstream->completeReceive(
      bytesOf("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n"), false);
  settle();
  const std::size_t before = services->batches().size();
  for (int frame = 0; frame < 100; ++frame) {
    upstream->completeReceive(Bytes{0x81, 0x02, 'h', 'i'}, false);
    settle();
    advance(2ms);
  }
  auto openUpdates = [&] {
    int count = 0;
    const auto batches = services->batches();
    for (std::size_t i = before; i < batches.size(); ++i)
      for (const auto& s : batches[i])
        if (s.proto == SessionProtocol::webSocket && s.phase == SessionPhase::open) ++count;
    return count;
  };
  EXPECT_LE(openUpdates(), 1) << "more than one intermediate update within 0.2 s";
  upstream->completeReceive(Bytes{0x88, 0x00}, true);
  settle();
  send(std::nullopt);
  ASSERT_EQ(finishedIDs.size(), 1u);
  EXPECT_LE(openUpdates(), 1);
  const auto streams = sessionsOf(SessionProtocol::webSocket);
  ASSERT_EQ(streams.size(), 1u);
  EXPECT_EQ(streams[0].phase, SessionPhase::complete);
  EXPECT_EQ(streams[0].frameCount, 101);
}

TEST_F(ProxyRelayTest, AUsedUpCaptureBudgetStopsCaptureButNotTheRelay) {
  services =
      std::make_shared<testing::RecordingRelayServices>([this](asio::any_io_executor, const std::string&, std::uint16_t,
                                                               const std::optional<std::string>&) { return upstream; },
                                                        nullptr, 64);
  event.remote.port = 80;
  start();
  const std::string request =
      "POST /upload HTTP/1.1\r\nHost: shop.example\r\nContent-Length: 200\r\n\r\n" + std::string(200, 'x');
  send(bytesOf(request));
  const auto exchanges = sessionsOf(SessionProtocol::http1);
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].phase, SessionPhase::failed);
  EXPECT_EQ(exchanges[0].failure, "Inspector capture memory used up, capture stopped for this connection");
  upstream->completeReceive(bytesOf("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n"), false);
  settle();
  EXPECT_EQ(textOf(flow->written()), "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(sentUpstream(), request) << "the body was not relayed whole";
  relay->cancel();
  EXPECT_EQ(services->captureBudget().consumers(), 0u);
  EXPECT_EQ(services->captureBudget().total(), 0);
}

TEST_F(ProxyRelayTest, StoppingALiveRelayRecordsItsFinalStateAndClosesEverythingOnce) {
  start();
  send(Bytes{0x05, 0x06});
  relay->cancel();
  relay->cancel();
  settle();
  ASSERT_EQ(finishedIDs.size(), 1u);
  EXPECT_EQ(services->sessions().back().phase, SessionPhase::complete);
  EXPECT_EQ(services->sessions().back().bytesSent, 2);
  EXPECT_EQ(flow->readCloses(), 1);
  EXPECT_EQ(flow->writeCloses(), 1);
  EXPECT_TRUE(upstream->cancelled());
  EXPECT_EQ(scheduler->activeTimers(), 0u);
  const std::size_t recorded = services->sessions().size();
  upstream->completeReceive(bytesOf("late"), false);
  settle();
  advance(30s);
  EXPECT_EQ(services->sessions().size(), recorded);
  EXPECT_TRUE(flow->written().empty());
}

// TLS with the program.

class DecryptTest : public ProxyRelayTest {
 protected:
  std::unique_ptr<testing::MemoryTLSClient> client(bool trustInspector = true) {
    return std::make_unique<testing::MemoryTLSClient>(
        "shop.example", std::vector<std::string>{"http/1.1"},
        trustInspector ? std::optional(authority().rootPEM) : std::nullopt);
  }
  // The program's ClientHello reaches the relay, which decides to decrypt and presents its leaf.
  void hello(testing::MemoryTLSClient& program) {
    start();
    send(program.output());
    ASSERT_EQ(relay->mode().kind, Mode::decrypt);
    converse(program);
  }
};

TEST_F(DecryptTest, TheProgramSeesTheLeafAndItsExchangeIsDecryptedBothWays) {
  auto program = client();
  hello(*program);
  ASSERT_TRUE(program->connected()) << "the program refused the leaf";
  EXPECT_EQ(program->alpn(), "http/1.1");
  char issuer[256];
  X509_NAME_get_text_by_NID(X509_get_issuer_name(program->peer()), NID_commonName, issuer, sizeof issuer);
  EXPECT_NE(std::string(issuer).find("Relay Test"), std::string::npos) << issuer;
  EXPECT_EQ(services->upstreams(), std::vector<std::string>{"192.0.2.80:443 tls shop.example"});

  program->write("GET /cart HTTP/1.1\r\nHost: shop.example\r\n\r\n");
  converse(*program);
  EXPECT_EQ(sentUpstream(), "GET /cart HTTP/1.1\r\nHost: shop.example\r\n\r\n");
  upstream->completeReceive(bytesOf("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nitems"), false);
  converse(*program);
  EXPECT_EQ(program->received(), "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nitems");
  const auto exchanges = sessionsOf(SessionProtocol::http1);
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].phase, SessionPhase::complete);
  EXPECT_EQ(exchanges[0].scheme, "https");
  EXPECT_EQ(exchanges[0].serverName, "shop.example");
  EXPECT_TRUE(exchanges[0].timing.tlsEstablished.has_value());
  EXPECT_EQ(relay->connection().serverName, "shop.example");
}

TEST_F(DecryptTest, ALeafTheTLSLayerRefusesEndsTheRelayWithTheTerminationFailure) {
  services = std::make_shared<testing::RecordingRelayServices>(
      [this](asio::any_io_executor, const std::string&, std::uint16_t, const std::optional<std::string>&) {
        return upstream;
      },
      [this](const std::string& host) -> std::expected<TLSIdentity, CertificateError> {
        auto identity = authority().leaf(host);
        if (identity) identity->privateKey = *P256PrivateKey::generate();  // not the certificate's key
        return identity;
      });
  auto sink = std::make_shared<CapturingLogSink>();
  auto previous = setLogSink(sink);
  start();
  send(testing::clientHello("shop.example", {"http/1.1"}));
  setLogSink(previous);
  ASSERT_EQ(finishedIDs.size(), 1u);
  const InspectorSession last = services->sessions().back();
  ASSERT_TRUE(last.failure);
  EXPECT_TRUE(last.failure->starts_with("Corvane could not terminate TLS (listener: ")) << *last.failure;
  EXPECT_EQ(last.phase, SessionPhase::failed);
  EXPECT_TRUE(sink->contains("TLS listener failed: "));
}

TEST_F(DecryptTest, AClientHelloWithoutANameUsesTheFlowsHostNameLowerCasedWithoutItsDot) {
  event.remote.hostname = "Shop.Example.";
  start();
  send(testing::clientHello(std::nullopt, {}));
  EXPECT_EQ(relay->mode().kind, Mode::decrypt);
  EXPECT_EQ(relay->connection().serverName, "shop.example");
  EXPECT_EQ(services->upstreams(), std::vector<std::string>{"192.0.2.80:443 tls shop.example"});
}

TEST_F(DecryptTest, ACertificateAlertFromTheProgramMarksItPinnedAtOnceAndItsNextConnectionIsSealed) {
  auto program = client(false);
  hello(*program);
  EXPECT_TRUE(program->failed());
  ASSERT_EQ(finishedIDs.size(), 1u) << "the refusal was not taken at once";
  ASSERT_EQ(services->pinningSignals().size(), 1u);
  EXPECT_EQ(services->pinningSignals()[0], PinningSignal::certificateAlert(48));
  const auto sessions = services->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].failure, "the app refused the Corvane certificate; relayed sealed from now on");
  EXPECT_EQ(sessions[0].disposition, SessionDisposition::inspected());

  Rig next;
  next.services = services;
  next.start();
  next.send(testing::clientHello("shop.example", {"http/1.1"}));
  EXPECT_EQ(next.relay->mode().disposition, SessionDisposition::sealed(PassThroughReason::of(R::pinned)));
}

TEST_F(DecryptTest, AProgramThatClosesDuringTheHandshakeIsMarkedPinnedASecondLater) {
  auto program = client();
  start();
  send(program->output());
  settle();
  ASSERT_FALSE(flow->written().empty()) << "no server flight";
  send(std::nullopt);
  advance(900ms);
  EXPECT_TRUE(finishedIDs.empty());
  advance(100ms);
  ASSERT_EQ(finishedIDs.size(), 1u);
  ASSERT_EQ(services->pinningSignals().size(), 1u);
  EXPECT_EQ(services->pinningSignals()[0], PinningSignal::closedConnection());
  EXPECT_EQ(services->sessions().back().failure, "the app refused the Corvane certificate; relayed sealed from now on");
}

TEST_F(DecryptTest, AStalledHandshakeTimesOutAfterTwentySecondsWithoutPinning) {
  auto program = client();
  start();
  send(program->output());
  advance(19900ms);
  EXPECT_TRUE(finishedIDs.empty());
  advance(100ms);
  ASSERT_EQ(finishedIDs.size(), 1u);
  EXPECT_TRUE(services->pinningSignals().empty());
  const InspectorSession last = services->sessions().back();
  EXPECT_EQ(last.failure, "TLS handshake with the app failed (timed out)");
  EXPECT_EQ(last.proto, SessionProtocol::tcp);
  EXPECT_EQ(last.phase, SessionPhase::failed);
  EXPECT_EQ(last.serverName, "shop.example");
}

TEST_F(DecryptTest, WhenBothDecryptedLegsEndTheProgramsLegHasFiveSeconds) {
  auto program = client();
  hello(*program);
  ASSERT_TRUE(program->connected());
  program->closeNotify();
  converse(*program);
  upstream->completeReceive(std::nullopt, true);
  converse(*program);
  EXPECT_EQ(upstream->sends().back().context, SendContext::finalMessage) << "the program's close did not go up";
  advance(4900ms);
  EXPECT_TRUE(finishedIDs.empty());
  advance(100ms);
  ASSERT_EQ(finishedIDs.size(), 1u);
  EXPECT_EQ(scheduler->activeTimers(), 0u);
}

// The rule relay hand-off.

class FakeHandOff final : public RuleRelayHandOff {
 public:
  class FakeRelay final : public Relay {
   public:
    void readRequest() override { ++reads; }
    bool finished() const override { return torn > 0 || ended; }
    void finish(std::optional<std::string>) override { ++torn; }
    int reads = 0;
    int torn = 0;
    bool ended = false;
    RelayPipePtr app;
    Origin origin;
    Hooks hooks;
  };

  RelayPtr makeRelay(RelayPipePtr app, AppProxyTCPFlowPtr, Origin origin, asio::any_io_executor, Hooks hooks) override {
    relay = std::make_shared<FakeRelay>();
    relay->app = std::move(app);
    relay->origin = std::move(origin);
    relay->hooks = std::move(hooks);
    return relay;
  }

  std::shared_ptr<FakeRelay> relay;
};

class RuleHandOffTest : public ProxyRelayTest {
 protected:
  void SetUp() override {
    services->setRules({ruleFor("shop.example")});
    services->setHandOff(handOff);
  }
  static InspectorRule ruleFor(const std::string& host) {
    InspectorRule rule;
    rule.id = Uuid::random();
    rule.enabled = true;
    rule.match.host = host;
    rule.action.value = InspectorRuleAction::Block{};
    return rule;
  }
  std::shared_ptr<FakeHandOff> handOff = std::make_shared<FakeHandOff>();
};

TEST_F(RuleHandOffTest, PlainHTTPUnderRulesGoesToTheRuleRelayWhoseFlagsMarkLaterSessions) {
  event.remote.port = 80;
  start();
  send(bytesOf("GET /a HTTP/1.1\r\nHost: shop.example\r\n\r\n"));
  ASSERT_TRUE(handOff->relay);
  EXPECT_EQ(handOff->relay->reads, 1);
  EXPECT_FALSE(handOff->relay->origin.serverName);
  EXPECT_EQ(handOff->relay->origin.pid, 4242);
  EXPECT_TRUE(services->upstreams().empty()) << "the rule relay connects upstream itself";

  auto& hooks = handOff->relay->hooks;
  hooks.client(bytesOf("GET /a HTTP/1.1\r\nHost: shop.example\r\n\r\n"));
  hooks.flags({SessionFlag::breakpoint});
  hooks.server(bytesOf("HTTP/1.1 204 No Content\r\n\r\n"));
  const auto sessions = services->sessions();
  ASSERT_EQ(sessions.size(), 2u);
  EXPECT_TRUE(sessions[0].flags.empty());
  EXPECT_EQ(sessions[1].phase, SessionPhase::complete);
  EXPECT_EQ(sessions[1].flags, std::set<SessionFlag>{SessionFlag::breakpoint});

  handOff->relay->ended = true;
  hooks.finished(std::nullopt);
  EXPECT_EQ(finishedIDs.size(), 1u) << "a plain HTTP rule relay's end ends the relay at once";
  EXPECT_EQ(handOff->relay->torn, 0) << "a rule relay that ended was torn down again";
}

TEST_F(RuleHandOffTest, RulesForTheFlowsHostNameOrAddressOnlyApplyWithARuleRelay) {
  struct Case {
    const char* name;
    std::string ruleHost;
    bool withRuleRelay;
    bool applies;
  };
  const std::vector<Case> cases = {
      {"the host name", "shop.example", true, true},
      {"the address", "192.0.2.80", true, true},
      {"another host", "other.example", true, false},
      {"no rule relay", "shop.example", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig t;
    auto ruleRelays = std::make_shared<FakeHandOff>();
    t.services->setRules({ruleFor(c.ruleHost)});
    if (c.withRuleRelay) t.services->setHandOff(ruleRelays);
    t.event.remote.port = 80;
    t.start();
    t.send(bytesOf("GET / HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(ruleRelays->relay != nullptr, c.applies);
    EXPECT_EQ(t.services->upstreams().empty(), c.applies) << "the rule relay connects upstream itself";
  }
}

TEST_F(RuleHandOffTest, DecryptedTLSUnderRulesHandsTheDecryptedStreamOverAfterTheHandshake) {
  auto program =
      std::make_unique<testing::MemoryTLSClient>("shop.example", std::vector<std::string>{}, authority().rootPEM);
  start();
  send(program->output());
  converse(*program);
  ASSERT_TRUE(program->connected());
  EXPECT_TRUE(services->upstreams().empty());
  ASSERT_TRUE(handOff->relay);
  EXPECT_EQ(handOff->relay->origin.serverName, "shop.example");

  program->write("GET /rule HTTP/1.1\r\n\r\n");
  converse(*program);
  std::optional<std::string> read;
  handOff->relay->app->read([&](std::optional<Bytes> bytes, std::optional<NetworkError>) {
    if (bytes) read = textOf(*bytes);
  });
  settle();
  EXPECT_EQ(read, "GET /rule HTTP/1.1\r\n\r\n");

  handOff->relay->hooks.finished(std::nullopt);
  advance(4900ms);
  EXPECT_TRUE(finishedIDs.empty()) << "a decrypted rule relay's end gives the program's leg 5 s";
  advance(100ms);
  ASSERT_EQ(finishedIDs.size(), 1u);
  EXPECT_EQ(handOff->relay->torn, 1);
}

TEST_F(RuleHandOffTest, ARuleRelayFailureEndsTheRelayWithItsText) {
  event.remote.port = 80;
  start();
  send(bytesOf("GET / HTTP/1.1\r\n\r\n"));
  ASSERT_TRUE(handOff->relay);
  handOff->relay->hooks.finished(std::string("map remote target unreachable"));
  ASSERT_EQ(finishedIDs.size(), 1u);
  EXPECT_EQ(services->sessions().back().failure, "map remote target unreachable");
}

// The filter's own hand-off: the rule relay answers on the connection relay's queue, and what it
// carries is recorded as the connection's sessions with the plan's flags.
TEST_F(RuleHandOffTest, TheRuleRelayBehindTheHandOffAnswersABlockedRequestAndEndsWithTheProgram) {
  auto center = std::make_shared<InspectorRuleCenter>();
  services->setHandOff(std::make_shared<InspectorRuleRelayHandOff>(services, center, clock));
  event.remote.port = 80;
  start();
  send(bytesOf("GET /cart HTTP/1.1\r\nHost: shop.example\r\n\r\n"));
  settle();
  const std::string text(InspectorRulePlan::blockText);
  EXPECT_EQ(textOf(flow->written()),
            "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                std::to_string(text.size()) + "\r\n\r\n" + text);
  EXPECT_TRUE(services->upstreams().empty()) << "a blocked request reaches no server";
  const auto sessions = services->sessions();
  ASSERT_FALSE(sessions.empty());
  EXPECT_EQ(sessions.back().phase, SessionPhase::complete);
  EXPECT_EQ(sessions.back().flags, std::set<SessionFlag>{SessionFlag::mapped});
  EXPECT_TRUE(finishedIDs.empty()) << "the kept-alive connection waits for the next request";
  send(std::nullopt);
  settle();
  EXPECT_EQ(finishedIDs.size(), 1u);
}

}  // namespace
}  // namespace corvane
