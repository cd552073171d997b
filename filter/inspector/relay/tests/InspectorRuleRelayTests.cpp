// The rule relay on the wire: a program's requests through real loopback sockets to real servers,
// under local answers, blocks, remote targets, rewrites on both sides, refusals, unreachable and
// untrusted servers, keep-alive reuse, latency on the manual clock, streamed bodies and upgrades.

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "InspectorRuleRelayTestSupport.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/sim/SimulatedNetworkConnection.hpp"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using corvane::testing::bytesOf;
using corvane::testing::LoopbackHttpServer;
using corvane::testing::rule;

std::string okAnswer(std::string_view body, std::string_view extraHeaders = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + std::string(extraHeaders) +
         "\r\n" + std::string(body);
}

class InspectorRuleRelayTest : public ::testing::Test, public corvane::testing::RuleRelayRig {};

TEST_F(InspectorRuleRelayTest, AMapLocalRuleAnswersFromTheRuleAndNoServerIsAsked) {
  LoopbackHttpServer server([](const std::string&) { return okAnswer("from the server"); });
  LocalAnswer answer;
  answer.status = 201;
  answer.headers = {{"Content-Type", "application/json"}, {"X-Local", "yes"}};
  answer.body = bytesOf("{\"local\":true}");
  // The body was read from the file when the rule was made; answering reads no file.
  answer.fileName = (folder / "gone.json").string();
  rules = {rule("local items", InspectorRuleAction::mapLocal(answer), "*", "/items*")};
  start(server.port());
  send("GET /items?page=2 HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return received.find("{\"local\":true}") != std::string::npos; }));
  EXPECT_EQ(received,
            "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nX-Local: yes\r\nContent-Length: 14\r\n\r\n"
            "{\"local\":true}");
  EXPECT_EQ(recorded.server, received);
  EXPECT_EQ(recorded.client, "GET /items?page=2 HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_EQ(recorded.flags.size(), 1u);
  EXPECT_EQ(recorded.flags[0], std::set<SessionFlag>{SessionFlag::mapped});
  EXPECT_EQ(server.accepted(), 0);
  EXPECT_TRUE(registered.empty());
  // The connection stays open for the next request.
  EXPECT_FALSE(finished());
}

TEST_F(InspectorRuleRelayTest, ABlockRuleRefusesWithItsStatusAndAConnectionCloseEndsTheRelay) {
  LoopbackHttpServer server([](const std::string&) { return okAnswer("never"); });
  rules = {rule("no tracking", InspectorRuleAction::block(403), "api.example", "/track")};
  start(server.port());
  send("POST /track HTTP/1.1\r\nHost: api.example\r\nConnection: close\r\nContent-Length: 3\r\n\r\nabc");
  ASSERT_TRUE(until([&] { return finished() && programSawEnd; }));
  const std::string text(InspectorRulePlan::blockText);
  EXPECT_EQ(received, "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                          std::to_string(text.size()) + "\r\n\r\n" + text);
  EXPECT_EQ(recorded.finished, std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_EQ(server.accepted(), 0);
}

TEST_F(InspectorRuleRelayTest, AMapRemoteRuleSendsTheRequestToTheOtherServerWithItsHost) {
  LoopbackHttpServer origin([](const std::string&) { return okAnswer("origin"); });
  LoopbackHttpServer staging([](const std::string&) { return okAnswer("staging"); });
  rules = {rule("to staging", InspectorRuleAction::mapRemote({"http", "127.0.0.1", staging.port()}))};
  start(origin.port());
  send("GET /v1/models HTTP/1.1\r\nHost: api.example\r\nAccept: */*\r\n\r\n");
  ASSERT_TRUE(until([&] { return received.find("staging") != std::string::npos; }));
  ASSERT_FALSE(staging.requests().empty());
  const std::string expected =
      "GET /v1/models HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(staging.port()) + "\r\nAccept: */*\r\n\r\n";
  EXPECT_EQ(staging.requests()[0], expected);
  EXPECT_EQ(recorded.client, expected);
  EXPECT_EQ(received, okAnswer("staging"));
  EXPECT_EQ(origin.accepted(), 0);
  // The registry named the target by its host, not the program's address.
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].address, "");
  EXPECT_EQ(registered[0].hostname, std::optional<std::string>("127.0.0.1"));
  EXPECT_EQ(registered[0].port, staging.port());
  EXPECT_TRUE(registry.entries.empty());
}

// The rig's services with a resolver of the test's own: each name's addresses, or a failure; a
// held resolution answers only when the test says. Records the registry as each connection is
// asked for.
class ResolvingServices final : public RuleRelayServices {
 public:
  ResolvingServices(std::shared_ptr<RuleRelayServices> real, const ProxiedFlowRegistry& registry)
      : real_(std::move(real)), registry_(registry) {}
  std::vector<InspectorRule> rules() override { return real_->rules(); }
  void registerUpstream(ProxiedFlowRegistry::Entry entry) override { real_->registerUpstream(std::move(entry)); }
  void unregister(const Uuid& id) override { real_->unregister(id); }
  NetworkConnectionPtr connection(const asio::any_io_executor& queue, const std::string& host, std::uint16_t port,
                                  const std::optional<std::string>& tlsServerName) override {
    connected.push_back(host);
    registeredAtConnection.push_back(registry_.entries.size());
    return real_->connection(queue, host, port, tlsServerName);
  }
  void resolve(const asio::any_io_executor& queue, const std::string& host, std::uint16_t, Resolved done) override {
    asked.push_back(host);
    if (hold) {
      held = std::move(done);
      return;
    }
    const auto found = names.find(host);
    std::expected<std::vector<std::string>, std::string> answer =
        found == names.end() ? std::expected<std::vector<std::string>, std::string>(std::unexpected("Host not found"))
                             : std::expected<std::vector<std::string>, std::string>(found->second);
    asio::post(queue, [done = std::move(done), answer = std::move(answer)] { done(answer); });
  }
  InspectorRuleCenter& ruleCenter() override { return real_->ruleCenter(); }
  InspectorCaptureBudget& captureBudget() override { return real_->captureBudget(); }

  std::map<std::string, std::vector<std::string>> names;
  bool hold = false;
  Resolved held;
  std::vector<std::string> asked;
  std::vector<std::string> connected;
  std::vector<std::size_t> registeredAtConnection;

 private:
  std::shared_ptr<RuleRelayServices> real_;
  const ProxiedFlowRegistry& registry_;
};

// A target named by a host name: the relay resolves it, registers every address it has (IPv4
// and IPv6) as the program's before it connects, tries them in turn, and removes them all once
// the attempt ends; the content filter, which sees only the address, so finds the program.
TEST_F(InspectorRuleRelayTest, AMapRemoteRuleToANameRegistersEveryAddressBeforeConnecting) {
  LoopbackHttpServer originServer([](const std::string&) { return okAnswer("origin"); });
  LoopbackHttpServer staging([](const std::string&) { return okAnswer("staging"); });
  auto resolving = std::make_shared<ResolvingServices>(services, registry);
  // The server listens on 127.0.0.1 only: the first two addresses refuse the connection.
  resolving->names["mirror.test"] = {"::1", "127.0.0.2", "127.0.0.1"};
  rules = {rule("to the mirror", InspectorRuleAction::mapRemote({"http", "mirror.test", staging.port()}))};
  startWith(resolving, originServer.port());
  send("GET /v1/models HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return received.find("staging") != std::string::npos; }));
  EXPECT_EQ(resolving->asked, std::vector<std::string>{"mirror.test"});
  EXPECT_EQ(resolving->connected, (std::vector<std::string>{"::1", "127.0.0.2", "127.0.0.1"}));
  // Every address was registered before the first connection was made.
  EXPECT_EQ(resolving->registeredAtConnection.front(), 3u);
  ASSERT_EQ(registered.size(), 3u);
  for (std::size_t i = 0; i < registered.size(); ++i) {
    EXPECT_EQ(registered[i].address, resolving->names["mirror.test"][i]);
    EXPECT_EQ(registered[i].hostname, std::optional<std::string>("mirror.test"));
    EXPECT_EQ(registered[i].port, staging.port());
    EXPECT_EQ(registered[i].pid, 4242);
    EXPECT_EQ(registered[i].app, origin.app);
    EXPECT_EQ(registered[i].id, registered[0].id);
  }
  ASSERT_FALSE(staging.requests().empty());
  EXPECT_EQ(staging.requests()[0],
            "GET /v1/models HTTP/1.1\r\nHost: mirror.test:" + std::to_string(staging.port()) + "\r\n\r\n");
  EXPECT_EQ(originServer.accepted(), 0);
  // The attempt ended: none of its entries is left.
  EXPECT_TRUE(registry.entries.empty());
}

TEST_F(InspectorRuleRelayTest, ANameThatDoesNotResolveGetsAFiveHundredTwoAndRegistersNothing) {
  LoopbackHttpServer originServer([](const std::string&) { return okAnswer("origin"); });
  auto resolving = std::make_shared<ResolvingServices>(services, registry);
  rules = {rule("to nowhere", InspectorRuleAction::mapRemote({"http", "nowhere.test", 8080}))};
  startWith(resolving, originServer.port());
  send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return finished() && programSawEnd; }));
  const std::string body =
      "Corvane Inspector could not reach nowhere.test:8080: could not resolve nowhere.test (Host not found)\n";
  EXPECT_EQ(received, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_TRUE(registered.empty());
  EXPECT_TRUE(resolving->connected.empty());
  EXPECT_EQ(originServer.accepted(), 0);
}

TEST_F(InspectorRuleRelayTest, AResolutionThatAnswersAfterTheRelayEndedRegistersNothing) {
  auto resolving = std::make_shared<ResolvingServices>(services, registry);
  resolving->hold = true;
  rules = {rule("to the mirror", InspectorRuleAction::mapRemote({"http", "mirror.test", 8080}))};
  startWith(resolving, 8080);
  send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return static_cast<bool>(resolving->held); }));
  relay->stop();
  settle();
  resolving->held(std::vector<std::string>{"127.0.0.1"});
  settle();
  EXPECT_TRUE(registered.empty());
  EXPECT_TRUE(resolving->connected.empty());
}

TEST_F(InspectorRuleRelayTest, HeaderAndJSONRewritesArriveRewrittenUpstreamAndInTheRecord) {
  std::string seen;
  LoopbackHttpServer server([](const std::string&) {
    return okAnswer("{\"model\":\"big\",\"usage\":{\"tokens\":7}}", "Content-Type: application/json\r\n");
  });
  rules = {rule("rewrite", InspectorRuleAction::rewrite({
                               {RewriteSide::request, RewriteOperation::Op::setHeader("X-Debug", "1")},
                               {RewriteSide::request, RewriteOperation::Op::removeHeader("Cookie")},
                               {RewriteSide::request, RewriteOperation::Op::setJSON("model", "small")},
                               {RewriteSide::response, RewriteOperation::Op::setJSON("usage.tokens", "0")},
                               {RewriteSide::response, RewriteOperation::Op::setHeader("X-Rewritten", "yes")},
                           }))};
  start(server.port());
  const std::string body = "{\"model\":\"big\",\"stream\":false}";
  send("POST /v1/chat HTTP/1.1\r\nHost: api.example\r\nCookie: a=b\r\nAccept-Encoding: gzip\r\nContent-Length: " +
       std::to_string(body.size()) + "\r\n\r\n" + body);
  ASSERT_TRUE(until([&] { return received.find("\"tokens\":0") != std::string::npos; }));
  ASSERT_FALSE(server.requests().empty());
  const std::string rewrittenBody = "{\"model\":\"small\",\"stream\":false}";
  // The response body is read by a rule, so the server is asked for it without content coding.
  const std::string expected =
      "POST /v1/chat HTTP/1.1\r\nHost: api.example\r\nContent-Length: " + std::to_string(rewrittenBody.size()) +
      "\r\nX-Debug: 1\r\n\r\n" + rewrittenBody;
  EXPECT_EQ(server.requests()[0], expected);
  EXPECT_EQ(recorded.client, expected);
  const std::string answer = "{\"model\":\"big\",\"usage\":{\"tokens\":0}}";
  EXPECT_EQ(received, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answer.size()) +
                          "\r\nContent-Type: application/json\r\nX-Rewritten: yes\r\n\r\n" + answer);
  EXPECT_EQ(recorded.server, received);
}

TEST_F(InspectorRuleRelayTest, AKeptAliveConnectionCarriesTwoExchangesOverOneUpstreamConnection) {
  LoopbackHttpServer server(
      [](const std::string& request) { return okAnswer(request.starts_with("GET /a") ? "first" : "second"); });
  rules = {
      rule("tag", InspectorRuleAction::rewrite({{RewriteSide::request, RewriteOperation::Op::setHeader("X-T", "1")}}))};
  start(server.port());
  send("GET /a HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return received.find("first") != std::string::npos; }));
  send("GET /b HTTP/1.1\r\nHost: api.example\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(until([&] { return finished(); }));
  EXPECT_EQ(received, okAnswer("first") + okAnswer("second"));
  EXPECT_EQ(server.accepted(), 1);
  EXPECT_EQ(recorded.flags.size(), 2u);
  EXPECT_EQ(recorded.finished, std::vector<std::optional<std::string>>{std::nullopt});
}

TEST_F(InspectorRuleRelayTest, AnUnreadableRequestGetsTheFourHundredTextAndEndsTheConnection) {
  LoopbackHttpServer server([](const std::string&) { return okAnswer("never"); });
  rules = {rule("any", InspectorRuleAction::slow({0, 0}))};
  start(server.port());
  send("THIS IS NOT HTTP\r\n\r\n");
  ASSERT_TRUE(until([&] { return finished() && programSawEnd; }));
  const std::string text =
      "Corvane Inspector rules apply to this connection, and this request is not HTTP/1 they can read, so it was "
      "not sent. Its first line is not an HTTP/1 request or status line.\n";
  EXPECT_EQ(received, "HTTP/1.1 400 Bad Request\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text);
  EXPECT_EQ(recorded.client, "THIS IS NOT HTTP\r\n\r\n");
  EXPECT_EQ(recorded.finished, std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_EQ(server.accepted(), 0);
}

// Requests a server may frame otherwise than the relay: each is answered 400 naming what is wrong,
// the connection ends and nothing reaches the server, so no hidden second request slips past.
struct SmuggledRequest {
  const char* name;
  std::string bytes;
  std::string reason;
};

class InspectorRuleRelaySmuggling : public ::testing::TestWithParam<SmuggledRequest>,
                                    public corvane::testing::RuleRelayRig {};

TEST_P(InspectorRuleRelaySmuggling, IsAnsweredFourHundredWithItsReasonAndTheConnectionEnds) {
  LoopbackHttpServer server([](const std::string&) { return okAnswer("never"); });
  rules = {rule("any", InspectorRuleAction::slow({0, 0}))};
  start(server.port());
  send(GetParam().bytes);
  ASSERT_TRUE(until([&] { return finished() && programSawEnd; }));
  const std::string text =
      "Corvane Inspector rules apply to this connection, and this request is not HTTP/1 they can read, so it was "
      "not sent. " +
      GetParam().reason + "\n";
  EXPECT_EQ(received, "HTTP/1.1 400 Bad Request\r\nContent-Length: " + std::to_string(text.size()) + "\r\n\r\n" + text);
  EXPECT_EQ(server.accepted(), 0);
  EXPECT_TRUE(server.requests().empty());
}

const std::string chunkedPost = "POST /up HTTP/1.1\r\nHost: api.example\r\nTransfer-Encoding: chunked\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Forms, InspectorRuleRelaySmuggling,
    ::testing::Values(
        SmuggledRequest{
            "LengthWithChunked",
            "POST / HTTP/1.1\r\nHost: api.example\r\nContent-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n"
            "0\r\n\r\nGET /fake-logged HTTP/1.1\r\nHost: api.example\r\n\r\n",
            "It has both Transfer-Encoding and Content-Length."},
        SmuggledRequest{"ChunkedNotLast",
                        "POST / HTTP/1.1\r\nHost: api.example\r\nTransfer-Encoding: chunked, gzip\r\n\r\n",
                        "Its Transfer-Encoding does not end in chunked."},
        SmuggledRequest{"DifferingLengths",
                        "POST / HTTP/1.1\r\nHost: api.example\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nabc",
                        "Its Content-Length is not one decimal number."},
        SmuggledRequest{"FoldedHeader",
                        "GET / HTTP/1.1\r\nHost: api.example\r\nX-A: 1\r\n Transfer-Encoding: chunked\r\n\r\n",
                        "A header is continued on a line starting with white space."},
        SmuggledRequest{"BareLineFeed", "GET /fake-logged HTTP/1.1\nHost: api.example\r\n\r\n",
                        "A line ends without CR LF."},
        SmuggledRequest{"SpaceBeforeColon", "POST / HTTP/1.1\r\nHost: api.example\r\nContent-Length : 3\r\n\r\nabc",
                        "A header line has no name, white space before its colon, no colon, or a control character."},
        SmuggledRequest{"ChunkSizeNotHex", chunkedPost + "3z\r\nabc\r\n0\r\n\r\n",
                        "Its chunked body has a malformed chunk size or chunk ending."},
        SmuggledRequest{"ChunkSizeOverflowing", chunkedPost + "10000000000000003\r\nabc\r\n0\r\n\r\n",
                        "Its chunked body has a malformed chunk size or chunk ending."},
        SmuggledRequest{"ChunkExtensionWithBareLineFeed", chunkedPost + "3;x\nabc\r\n0\r\n\r\n",
                        "A line ends without CR LF."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InspectorRuleRelayTest, WithTheRulesSwitchedOffAnUnreadableRequestPassesThrough) {
  LoopbackHttpServer server([](const std::string&) { return okAnswer("passed"); });
  start(server.port());
  // Nothing applies any more: the bytes go to the server as they are.
  send("GET /x HTTP/1.1\r\nHost: api.example\r\nContent-Length: nope\r\n\r\n");
  ASSERT_TRUE(until([&] { return !server.requests().empty(); }));
  EXPECT_EQ(server.requests().at(0), "GET /x HTTP/1.1\r\nHost: api.example\r\nContent-Length: nope\r\n\r\n");
  closeProgramSide();
  ASSERT_TRUE(until([&] { return finished(); }));
}

TEST_F(InspectorRuleRelayTest, AnUnreachableTargetGetsAFiveHundredTwoNamingIt) {
  std::uint16_t closedPort;
  {
    LoopbackHttpServer gone([](const std::string&) { return std::string(); });
    closedPort = gone.port();
  }
  LoopbackHttpServer origin([](const std::string&) { return okAnswer("origin"); });
  rules = {rule("to nowhere", InspectorRuleAction::mapRemote({"http", "127.0.0.1", closedPort}))};
  start(origin.port());
  send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return finished() && programSawEnd; }));
  EXPECT_TRUE(received.starts_with("HTTP/1.1 502 Bad Gateway\r\n")) << received;
  EXPECT_NE(received.find("Corvane Inspector could not reach 127.0.0.1:" + std::to_string(closedPort) +
                          ": Connection refused\n"),
            std::string::npos)
      << received;
  EXPECT_EQ(recorded.finished, std::vector<std::optional<std::string>>{std::nullopt});
  EXPECT_TRUE(registry.entries.empty());
}

TEST_F(InspectorRuleRelayTest, AnHTTPSOriginIsVerifiedAndAnUntrustedOneEndsWithoutAnAnswer) {
  {
    const auto identity = authority.identity("api.example");
    LoopbackHttpServer server([](const std::string&) { return okAnswer("secure"); }, &identity);
    rules = {rule("tag",
                  InspectorRuleAction::rewrite({{RewriteSide::request, RewriteOperation::Op::setHeader("X-T", "1")}}))};
    start(server.port(), "api.example");
    send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
    ASSERT_TRUE(until([&] { return received.find("secure") != std::string::npos; }));
    EXPECT_EQ(server.requests().at(0), "GET / HTTP/1.1\r\nHost: api.example\r\nX-T: 1\r\n\r\n");
    relay->stop();
  }
  corvane::testing::TestAuthority stranger(folder / "stranger");
  const auto identity = stranger.identity("api.example");
  LoopbackHttpServer server([](const std::string&) { return okAnswer("secure"); }, &identity);
  received.clear();
  recorded = {};
  start(server.port(), "api.example");
  send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return finished(); }));
  EXPECT_EQ(recorded.finished,
            std::vector<std::optional<std::string>>{std::string("upstream certificate not trusted (-9812)")});
  settle();
  EXPECT_EQ(received, "");
}

TEST_F(InspectorRuleRelayTest, ALocalAnswerWaitsForTheSlowRulesLatencyOnTheClock) {
  LocalAnswer answer;
  answer.status = 200;
  answer.body = bytesOf("late");
  rules = {rule("slow", InspectorRuleAction::slow({2000, 0})), rule("local", InspectorRuleAction::mapLocal(answer))};
  start(9);
  send("GET / HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return !recorded.flags.empty(); }));
  advance(1999ms);
  EXPECT_EQ(received, "");
  advance(1ms);
  ASSERT_TRUE(until([&] { return received.find("late") != std::string::npos; }));
}

TEST_F(InspectorRuleRelayTest, APacedResponseKeepsToItsRateOnTheClock) {
  const std::string big(50'000, 'x');
  LoopbackHttpServer server([&](const std::string&) { return okAnswer(big); });
  rules = {rule("slow", InspectorRuleAction::slow({0, 80}))};
  start(server.port());
  send("GET /big HTTP/1.1\r\nHost: api.example\r\n\r\n");
  const auto started = clock->monotonic();
  ASSERT_TRUE(until([&] {
    if (received.size() < okAnswer(big).size() && scheduler->activeTimers() > 1) scheduler->advance(100ms);
    return received.size() >= okAnswer(big).size();
  }));
  // 80 kbit/s is 10,000 bytes a second: the response takes about five seconds of the clock.
  const double seconds = std::chrono::duration<double>(clock->monotonic() - started).count();
  const double kbit = static_cast<double>(okAnswer(big).size()) * 8 / 1000 / seconds;
  EXPECT_NEAR(kbit, 80.0, 8.0) << seconds;
  EXPECT_EQ(received, okAnswer(big));
}

TEST_F(InspectorRuleRelayTest, AWebSocketUpgradePassesThroughWithTheUpgradedBytesInTheHooks) {
  LoopbackHttpServer server([](const std::string& request) {
    if (request.starts_with("GET /ws"))
      return std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
    return okAnswer("echo:" + request.substr(0, 4));
  });
  rules = {rule("hold answers", InspectorRuleAction::breakpoint({false, true}))};
  start(server.port());
  send("GET /ws HTTP/1.1\r\nHost: api.example\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n");
  ASSERT_TRUE(until([&] { return received.find("101 Switching") != std::string::npos; }));
  // After the upgrade the relay copies bytes; the test server reads them as another request.
  send("PING / HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(until([&] { return received.find("echo:PING") != std::string::npos; }));
  EXPECT_NE(recorded.client.find("PING / HTTP/1.1"), std::string::npos);
  EXPECT_NE(recorded.server.find("echo:PING"), std::string::npos);
  closeProgramSide();
  ASSERT_TRUE(until([&] { return finished(); }));
  EXPECT_EQ(recorded.finished, std::vector<std::optional<std::string>>{std::nullopt});
}

// The rig's services, with an upstream connection the test plays instead of a real one.
class PlayedUpstreamServices final : public RuleRelayServices {
 public:
  PlayedUpstreamServices(std::shared_ptr<RuleRelayServices> real, std::shared_ptr<SimulatedNetworkConnection> played)
      : real_(std::move(real)), played_(std::move(played)) {}
  std::vector<InspectorRule> rules() override { return real_->rules(); }
  void registerUpstream(ProxiedFlowRegistry::Entry entry) override { real_->registerUpstream(std::move(entry)); }
  void unregister(const Uuid& id) override { real_->unregister(id); }
  NetworkConnectionPtr connection(const asio::any_io_executor&, const std::string&, std::uint16_t,
                                  const std::optional<std::string>&) override {
    return played_;
  }
  InspectorRuleCenter& ruleCenter() override { return real_->ruleCenter(); }
  InspectorCaptureBudget& captureBudget() override { return real_->captureBudget(); }

 private:
  std::shared_ptr<RuleRelayServices> real_;
  std::shared_ptr<SimulatedNetworkConnection> played_;
};

TEST_F(InspectorRuleRelayTest, AServerThatNeverAnswersTheConnectionGetsAFiveHundredTwoAfterTwentySeconds) {
  auto played = std::make_shared<SimulatedNetworkConnection>(io.get_executor());
  played->neverReady();
  services = nullptr;
  auto real = std::make_shared<FilterRuleRelayServices>(FilterRuleRelayServices::Parts{
      [this] { return rules; }, [this](ProxiedFlowRegistry::Entry e) { registry.registerEntry(std::move(e)); },
      [this](const Uuid& id) { registry.unregister(id); }, nullptr, 0, center, budget});
  rules = {
      rule("tag", InspectorRuleAction::rewrite({{RewriteSide::request, RewriteOperation::Op::setHeader("X-T", "1")}}))};
  startWith(std::make_shared<PlayedUpstreamServices>(real, played), 8443);
  send("GET /wait HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return played->started(); }));
  EXPECT_EQ(registry.entries.size(), 1u);
  advance(19'999ms);
  EXPECT_EQ(received, "");
  advance(1ms);
  ASSERT_TRUE(until([&] { return finished() && programSawEnd; }));
  const std::string body = "Corvane Inspector could not reach api.example:8443: timed out\n";
  EXPECT_EQ(received, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  EXPECT_TRUE(registry.entries.empty());
  EXPECT_TRUE(played->cancelled());
}

TEST_F(InspectorRuleRelayTest, ARelayEndedWhileConnectingLeavesNoRegistryEntryBehind) {
  auto played = std::make_shared<SimulatedNetworkConnection>(io.get_executor());
  played->neverReady();
  rules = {
      rule("tag", InspectorRuleAction::rewrite({{RewriteSide::request, RewriteOperation::Op::setHeader("X-T", "1")}}))};
  startWith(std::make_shared<PlayedUpstreamServices>(services, played), 8443);
  send("GET /wait HTTP/1.1\r\nHost: api.example\r\n\r\n");
  ASSERT_TRUE(until([&] { return played->started(); }));
  ASSERT_EQ(registry.entries.size(), 1u);
  relay->stop();
  EXPECT_TRUE(registry.entries.empty());
  EXPECT_TRUE(played->cancelled());
  advance(30s);
  EXPECT_TRUE(recorded.finished.empty());
  EXPECT_EQ(received, "");
}

TEST_F(InspectorRuleRelayTest, AProgramThatExpectsContinueGetsItFromTheRelayAndTheServerSeesTheWholeRequest) {
  LoopbackHttpServer server([](const std::string&) { return okAnswer("stored"); });
  rules = {
      rule("tag", InspectorRuleAction::rewrite({{RewriteSide::request, RewriteOperation::Op::setHeader("X-T", "1")}}))};
  start(server.port());
  send("PUT /f HTTP/1.1\r\nHost: api.example\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
  ASSERT_TRUE(until([&] { return received == "HTTP/1.1 100 Continue\r\n\r\n"; }));
  EXPECT_TRUE(server.requests().empty());
  send("data");
  ASSERT_TRUE(until([&] { return received.find("stored") != std::string::npos; }));
  EXPECT_EQ(server.requests().at(0), "PUT /f HTTP/1.1\r\nHost: api.example\r\nContent-Length: 4\r\nX-T: 1\r\n\r\ndata");
  // The relay's own 100 Continue is reported to no hook.
  EXPECT_EQ(recorded.server, okAnswer("stored"));
}

TEST_F(InspectorRuleRelayTest, AnUploadOverTheLimitStreamsUnderHeaderRulesAndIsRefusedUnderABreakpoint) {
  ScopedLogCapture logs;
  const std::size_t size = 20u << 20;
  auto upload = [&] {
    const std::string head =
        "POST /upload HTTP/1.1\r\nHost: api.example\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n";
    return std::thread([this, head, size] {
      std::string chunk(1 << 16, 'u');
      ::send(program.get(), head.data(), head.size(), MSG_NOSIGNAL);
      for (std::size_t sent = 0; sent < size; sent += chunk.size()) {
        if (::send(program.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) return;
      }
    });
  };
  {
    LoopbackHttpServer server([](const std::string&) { return okAnswer("got it"); });
    rules = {rule("tag",
                  InspectorRuleAction::rewrite({{RewriteSide::request, RewriteOperation::Op::setHeader("X-T", "1")}}))};
    start(server.port());
    auto sender = upload();
    ASSERT_TRUE(until([&] { return received.find("got it") != std::string::npos; }));
    sender.join();
    const auto request = server.requests().at(0);
    EXPECT_TRUE(request.starts_with(
        "POST /upload HTTP/1.1\r\nHost: api.example\r\nX-T: 1\r\nContent-Length: 20971520\r\n\r\nuuu"))
        << request.substr(0, 120);
    EXPECT_EQ(request.size(), request.find("\r\n\r\n") + 4 + size);
    EXPECT_EQ(recorded.client.size(), request.size());
    EXPECT_TRUE(logs.sink().contains("request over the rules limit streamed, no rule reads its body"));
    EXPECT_FALSE(finished());
    relay->stop();
  }
  LoopbackHttpServer server([](const std::string&) { return okAnswer("never"); });
  rules = {rule("hold", InspectorRuleAction::breakpoint({true, false}))};
  received.clear();
  recorded = {};
  programSawEnd = false;
  start(server.port());
  auto sender = upload();
  const bool ended = until([&] { return finished() && programSawEnd; });
  closeFlow();
  sender.join();
  ASSERT_TRUE(ended);
  EXPECT_TRUE(received.starts_with("HTTP/1.1 413 Content Too Large\r\n")) << received.substr(0, 80);
  EXPECT_NE(received.find("this request is larger than they can read (16 MB). Turn the rule off to send it.\n"),
            std::string::npos);
  EXPECT_EQ(server.accepted(), 0);
}

}  // namespace
}  // namespace corvane
