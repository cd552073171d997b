// The Inspector's rules on real traffic: the installed filter in network namespaces of the test's
// own, curl as the watched program, real HTTP servers in the server namespace. A map-local or
// block rule answers curl itself and the server never hears of the request; map remote sends it
// to another server; rewrites reach the server and the session log as rewritten; a breakpoint
// holds the request until the test, as the application would over the filter's service, reads
// the held item and resolves it with an edit; and over TLS the rules apply after the Inspector
// has decrypted the connection. Root only.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "Eventually.hpp"
#include "InspectorDaemonTestSupport.hpp"
#include "InspectorTestAuthority.hpp"
#include "corvane/shared/inspector/InspectorPausedItem.hpp"
#include "corvane/testsupport/LoopbackHttpServer.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace testing::inspectornet;
using testing::bodyOf;
using testing::header;
using testing::headFields;
using testing::text;

// The port of the second server, the one map remote sends requests to.
constexpr std::uint16_t otherPort = 8080;

std::vector<std::uint8_t> bytes(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// A server's answer to every request: a small text naming the server and the request line read.
testing::LoopbackHttpServer::Handler answeringAs(std::string name) {
  return [name](const std::string& request) {
    const std::string body = name + " served " + request.substr(0, request.find("\r\n")) + "\n";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
  };
}

class InspectorRulesDaemonTest : public testing::InspectorDaemonTest {
 protected:
  void SetUp() override {
    InspectorDaemonTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string ns = namespaces_->server.name();
    origin_.emplace(answeringAs("origin"), nullptr, testing::listenerIn(ns, serverAddress, httpPort));
    elsewhere_.emplace(answeringAs("other"), nullptr, testing::listenerIn(ns, serverAddress, otherPort));
    ASSERT_EQ(origin_->port(), httpPort) << "the origin server could not listen in its namespace";
    ASSERT_EQ(elsewhere_->port(), otherPort) << "the other server could not listen in its namespace";
  }

  void stopServers() override {
    tls_.reset();
    elsewhere_.reset();
    origin_.reset();
  }

  // A rule of the watched program for `path` on `host`.
  InspectorRule rule(std::string title, std::string path, InspectorRuleAction action,
                     std::string host = serverAddress) const {
    InspectorRule made;
    made.id = Uuid::random();
    made.title = std::move(title);
    made.match.app = AppMatcher::path(watched_.string());
    made.match.host = std::move(host);
    made.match.path = std::move(path);
    made.action = std::move(action);
    return made;
  }

  // Starts the filter with the Inspector on for the watched program under `rules`; with
  // `decryptTLS`, with its root made (in `root_`) and the TLS server as its trusted upstream.
  void startWithRules(std::vector<InspectorRule> rules, bool decryptTLS = false) {
    if (decryptTLS) {
      authority_.emplace(folder_ / "server-authority");
      ASSERT_FALSE(authority_->rootPEM.empty());
      const TLSIdentity leaf = authority_->identity(serverName);
      tls_.emplace(answeringAs("secure"), &leaf,
                   testing::listenerIn(namespaces_->server.name(), serverAddress, tlsPort));
      ASSERT_EQ(tls_->port(), tlsPort) << "the TLS server could not listen in its namespace";
      environment_.push_back("CORVANE_INSPECTOR_UPSTREAM_CA_FILE=" + authority_->rootPEM.string());
    }
    ASSERT_NO_FATAL_FAILURE(startDaemon());
    if (decryptTLS) {
      root_ = inspectorRoot();
      ASSERT_FALSE(root_.empty());
    }
    ASSERT_NO_FATAL_FAILURE(inspectWatchedProgram({}, decryptTLS, std::move(rules)));
    ASSERT_TRUE(waitForLog("inspector proxy started")) << daemon_->log();
  }

  // The rule centre's state as the application reads it.
  InspectorRuleState ruleState() {
    const json::Value reply = app_->call("fetchInspectorRuleStateWithReply:");
    json::Result<InspectorRuleState> state = json::from<InspectorRuleState>(reply);
    EXPECT_TRUE(state.has_value()) << (state ? "" : state.error().message) << " in " << reply.dump();
    return state ? *state : InspectorRuleState{};
  }

  // The one complete session of the watched program for `path`.
  std::optional<InspectorSession> sessionOf(const std::string& path) {
    std::vector<InspectorSession> found = sessionsFor(watched_, path);
    EXPECT_EQ(found.size(), 1u) << daemon_->log();
    if (found.size() != 1) return std::nullopt;
    EXPECT_EQ(found[0].phase, SessionPhase::complete);
    return std::move(found[0]);
  }

  std::optional<testing::LoopbackHttpServer> origin_, elsewhere_, tls_;
  std::optional<testing::TestAuthority> authority_;
  fs::path root_;
};

// Map local and block answer curl themselves: the answer's status line, header fields and body
// arrive whole, the exchange is recorded with that answer and counted for its rule, and the
// server is never contacted.
TEST_F(InspectorRulesDaemonTest, LocalAnswersReachCurlAndTheServerIsNeverContacted) {
  struct Case {
    InspectorRule rule;
    std::string path, statusLine;
    std::vector<HTTPHeader> headers;
    std::string body;
  };
  const std::string blocked = "Blocked by a Corvane Inspector rule. The request did not leave this computer.\n";
  const std::vector<Case> cases{
      {rule("Local answer", "/local",
            InspectorRuleAction::mapLocal(LocalAnswer{201,
                                                      {{"Content-Type", "application/json"}, {"X-Mapped", "local"}},
                                                      bytes(R"({"mapped":true})"),
                                                      "answer.json"})),
       "/local",
       "HTTP/1.1 201 Created",
       {{"Content-Type", "application/json"}, {"X-Mapped", "local"}},
       R"({"mapped":true})"},
      {rule("No tracking", "/blocked", InspectorRuleAction::block(403)),
       "/blocked",
       "HTTP/1.1 403 Forbidden",
       {{"Content-Type", "text/plain; charset=utf-8"}},
       blocked},
  };
  std::vector<InspectorRule> rules;
  for (const Case& c : cases) rules.push_back(c.rule);
  ASSERT_NO_FATAL_FAILURE(startWithRules(rules));

  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string got = fetch(watched_, httpPort, c.path, {"-i"});
    EXPECT_TRUE(got.starts_with(c.statusLine + "\r\n")) << got << daemon_->log();
    const std::vector<HTTPHeader> fields = headFields(got);
    for (const HTTPHeader& wanted : c.headers) EXPECT_EQ(header(fields, wanted.name), wanted.value) << got;
    EXPECT_EQ(header(fields, "Content-Length"), std::to_string(c.body.size())) << got;
    EXPECT_EQ(bodyOf(got), c.body);

    const std::optional<InspectorSession> recorded = sessionOf(c.path);
    ASSERT_TRUE(recorded && recorded->response) << daemon_->log();
    EXPECT_EQ(recorded->response->status, std::stoi(c.statusLine.substr(9, 3)));
    EXPECT_EQ(text(recorded->response->body.data), c.body);
    EXPECT_TRUE(recorded->flags.contains(SessionFlag::mapped));
  }
  const InspectorRuleState state = ruleState();
  for (const Case& c : cases) EXPECT_EQ(state.hits.count(c.rule.id.text()) ? state.hits.at(c.rule.id.text()) : 0, 1);
  EXPECT_EQ(origin_->accepted(), 0) << "the server was contacted";
  EXPECT_EQ(elsewhere_->accepted(), 0);
}

// Map remote sends the request to the other server, with the Host field following it; curl gets
// that server's answer and the request's own server never hears of it.
TEST_F(InspectorRulesDaemonTest, MapRemoteSendsTheRequestToAnotherServer) {
  ASSERT_NO_FATAL_FAILURE(startWithRules(
      {rule("Elsewhere", "/remote", InspectorRuleAction::mapRemote(RemoteTarget{"http", serverAddress, otherPort}))}));

  EXPECT_EQ(fetch(watched_, httpPort, "/remote"), "other served GET /remote HTTP/1.1\n") << daemon_->log();
  const std::vector<std::string> received = elsewhere_->requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_TRUE(received[0].starts_with("GET /remote HTTP/1.1\r\n")) << received[0];
  EXPECT_EQ(header(headFields(received[0]), "Host"), std::string(serverAddress) + ":" + std::to_string(otherPort));
  EXPECT_EQ(origin_->accepted(), 0) << "the request's own server was contacted";
  const std::optional<InspectorSession> recorded = sessionOf("/remote");
  ASSERT_TRUE(recorded && recorded->response);
  EXPECT_EQ(text(recorded->response->body.data), "other served GET /remote HTTP/1.1\n");
  EXPECT_TRUE(recorded->flags.contains(SessionFlag::mapped));
}

// The Inspector touches only the owner's processes: the watched program run by another user, under
// a map-local rule for its very request, reaches the real server with its own body, and nothing of
// it is recorded; the owner's request under the same rule still gets the rule's answer.
TEST_F(InspectorRulesDaemonTest, AnotherUsersRequestReachesTheRealServerAndIsNeverRecorded) {
  const InspectorRule local = rule("Local answer", "/local",
                                   InspectorRuleAction::mapLocal(LocalAnswer{
                                       200, {{"Content-Type", "text/plain"}}, bytes("echo mapped\n"), "script.sh"}));
  ASSERT_NO_FATAL_FAILURE(startWithRules({local}));
  EXPECT_NE(proxyTable().find("skuid"), std::string::npos) << proxyTable();

  const std::string theirs = "body of another user";
  EXPECT_EQ(fetchAs(anotherUID(), watched_, httpPort, "/local", {"--data-binary", theirs}),
            "origin served POST /local HTTP/1.1\n")
      << daemon_->log();
  const std::vector<std::string> received = origin_->requests();
  ASSERT_EQ(received.size(), 1u) << daemon_->log();
  EXPECT_EQ(bodyOf(received[0]), theirs);

  // The owner (root here) is intercepted: the rule answers.
  EXPECT_EQ(fetch(watched_, httpPort, "/local"), "echo mapped\n") << daemon_->log();
  const std::vector<InspectorSession> recorded = sessionsFor(watched_, "/local");
  ASSERT_EQ(recorded.size(), 1u) << daemon_->log();
  ASSERT_TRUE(recorded[0].request.has_value());
  EXPECT_EQ(recorded[0].request->method, "GET");
  for (const InspectorSession& s : sessions()) {
    if (s.request) {
      EXPECT_EQ(text(s.request->body.data).find(theirs), std::string::npos);
    }
  }
  EXPECT_EQ(origin_->accepted(), 1);
  const InspectorRuleState state = ruleState();
  EXPECT_EQ(state.hits.count(local.id.text()) ? state.hits.at(local.id.text()) : 0, 1);
}

// Map remote to a host name: the relay's connection goes to an address only, and is judged as the
// program's there. The program's rules refuse the other server's port, so that connection is
// refused whether the target is written as a name or as an address, and the other server never
// hears of it; a name on the port the rules allow is served. The name resolves through a hosts
// file of the test's client namespace (the filter resolves as any program there does).
TEST_F(InspectorRulesDaemonTest, MapRemoteToANameIsJudgedByTheProgramsRules) {
  nameInClientNamespace("mirror.test", serverAddress);
  std::ofstream(folder_ / "filter" / "group" / "rules.json")
      << RuleStore::encodeFile(
             {testing::rule(AppMatcher::path(watched_.string()), std::nullopt, Verdict::allow, httpPort),
              testing::rule(AppMatcher::path(watched_.string()), std::nullopt, Verdict::deny, otherPort)})
             .value();
  ASSERT_NO_FATAL_FAILURE(startWithRules(
      {rule("By name", "/by-name", InspectorRuleAction::mapRemote(RemoteTarget{"http", "mirror.test", otherPort})),
       rule("By address", "/by-address",
            InspectorRuleAction::mapRemote(RemoteTarget{"http", serverAddress, otherPort})),
       rule("By name, allowed", "/by-name-allowed",
            InspectorRuleAction::mapRemote(RemoteTarget{"http", "mirror.test", httpPort}))}));

  for (const std::string target : {"mirror.test", serverAddress}) {
    const std::string path = target == serverAddress ? "/by-address" : "/by-name";
    SCOPED_TRACE(path);
    const std::string got = fetch(watched_, httpPort, path);
    EXPECT_EQ(got.find("other served"), std::string::npos) << got << daemon_->log();
    EXPECT_NE(got.find("Corvane Inspector could not reach " + target + ":" + std::to_string(otherPort) + ": "),
              std::string::npos)
        << got << daemon_->log();
    // Refused by the filter, not lost on the way: the name resolved, and the connection was reset.
    EXPECT_EQ(got.find("could not resolve"), std::string::npos) << got;
    EXPECT_NE(got.find("refused"), std::string::npos) << got;
  }
  EXPECT_EQ(elsewhere_->accepted(), 0) << "a port the program's rules deny was reached";
  // A name whose target the program's rules allow is reached: its connection was claimed for the
  // program by the address it resolved to, not refused as nobody's.
  EXPECT_EQ(fetch(watched_, httpPort, "/by-name-allowed"), "origin served GET /by-name-allowed HTTP/1.1\n")
      << daemon_->log();
  const std::vector<std::string> received = origin_->requests();
  ASSERT_EQ(received.size(), 1u) << daemon_->log();
  EXPECT_EQ(header(headFields(received[0]), "Host"), "mirror.test");
}

// Header and JSON body rewrites: the server receives the rewritten request, curl the rewritten
// response, and the session log holds both as they really went.
TEST_F(InspectorRulesDaemonTest, RewritesReachTheServerAndTheRecordedSession) {
  using Op = RewriteOperation::Op;
  ASSERT_NO_FATAL_FAILURE(startWithRules({rule("Rewrite", "/rewrite",
                                               InspectorRuleAction::rewrite({
                                                   {RewriteSide::request, Op::setHeader("X-Team", "rewritten")},
                                                   {RewriteSide::request, Op::removeHeader("X-Drop")},
                                                   {RewriteSide::request, Op::setJSON("model", R"("large")")},
                                                   {RewriteSide::request, Op::setJSON("options.n", "3")},
                                                   {RewriteSide::response, Op::setHeader("X-Answered", "by rule")},
                                               }))}));

  const std::string sentBody = R"({"model":"small","options":{"n":1}})";
  const std::string rewrittenBody = R"({"model":"large","options":{"n":3}})";
  const std::string got = fetch(watched_, httpPort, "/rewrite",
                                {"-i", "-H", "X-Team: original", "-H", "X-Drop: yes", "-H",
                                 "Content-Type: application/json", "--data-binary", sentBody});
  EXPECT_TRUE(got.starts_with("HTTP/1.1 200 OK\r\n")) << got << daemon_->log();
  EXPECT_EQ(header(headFields(got), "X-Answered"), "by rule") << got;
  EXPECT_EQ(bodyOf(got), "origin served POST /rewrite HTTP/1.1\n");

  const std::vector<std::string> received = origin_->requests();
  ASSERT_EQ(received.size(), 1u) << daemon_->log();
  const std::vector<HTTPHeader> fields = headFields(received[0]);
  EXPECT_EQ(header(fields, "X-Team"), "rewritten") << received[0];
  EXPECT_EQ(header(fields, "X-Drop"), "") << received[0];
  EXPECT_EQ(header(fields, "Content-Length"), std::to_string(rewrittenBody.size())) << received[0];
  EXPECT_EQ(bodyOf(received[0]), rewrittenBody);

  const std::optional<InspectorSession> recorded = sessionOf("/rewrite");
  ASSERT_TRUE(recorded && recorded->request && recorded->response) << daemon_->log();
  EXPECT_EQ(recorded->request->method, "POST");
  EXPECT_EQ(header(recorded->request->headers, "X-Team"), "rewritten");
  EXPECT_EQ(header(recorded->request->headers, "X-Drop"), "");
  EXPECT_EQ(text(recorded->request->body.data), rewrittenBody);
  EXPECT_EQ(header(recorded->response->headers, "X-Answered"), "by rule");
  EXPECT_TRUE(recorded->flags.contains(SessionFlag::mapped));
}

// A breakpoint holds the request: the test reads the held item over the filter's service, the
// server has seen nothing yet, and the decision with an edited header field is what the server
// receives; curl then completes. The item is resolved once only.
TEST_F(InspectorRulesDaemonTest, ABreakpointHoldsTheRequestUntilAnEditedDecision) {
  const InspectorRule held = rule("Hold it", "/held", InspectorRuleAction::breakpoint(BreakpointOptions{true, false}));
  ASSERT_NO_FATAL_FAILURE(startWithRules({held}));

  std::future<std::string> answer = std::async(std::launch::async, [this] {
    return fetch(watched_, httpPort, "/held", {"-H", "X-Stage: original"});
  });
  std::optional<InspectorPausedItem> item;
  EXPECT_TRUE(testing::eventually(
      [&] {
        for (const InspectorPausedItem& paused : ruleState().paused) {
          if (paused.ruleID == held.id) item = paused;
        }
        return item.has_value();
      },
      10ms))
      << daemon_->log();
  if (!item) {
    // Without a held item curl ends by itself within its own time limit.
    answer.wait();
    FAIL() << "no held item appeared";
  }
  EXPECT_EQ(item->ruleTitle, "Hold it");
  EXPECT_EQ(item->phase, InspectorPausedItem::Phase::request);
  EXPECT_EQ(item->app.path, watched_.string());
  EXPECT_FALSE(item->response.has_value());
  EXPECT_EQ(item->request.method, "GET");
  EXPECT_EQ(item->request.url, "http://" + std::string(serverAddress) + "/held");
  EXPECT_EQ(header(item->request.headers, "X-Stage"), "original");
  EXPECT_TRUE(origin_->requests().empty()) << "the held request reached the server";

  InspectorPauseDecision decision;
  decision.action = InspectorPauseDecision::Action::execute;
  decision.request = item->request;
  for (HTTPHeader& field : decision.request->headers) {
    if (field.name == "X-Stage") field.value = "edited";
  }
  decision.request->headers.push_back({"X-Edited", "yes"});
  const json::Value resolve = json::Value::array({item->id.text(), json::to(decision)});
  EXPECT_EQ(app_->call("resolveInspectorPause:decision:withReply:", resolve), json::Value(true));

  EXPECT_EQ(answer.get(), "origin served GET /held HTTP/1.1\n") << daemon_->log();
  const std::vector<std::string> received = origin_->requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(header(headFields(received[0]), "X-Stage"), "edited") << received[0];
  EXPECT_EQ(header(headFields(received[0]), "X-Edited"), "yes") << received[0];

  // Resolved, the item is gone: a second decision finds nothing.
  EXPECT_EQ(app_->call("resolveInspectorPause:decision:withReply:", resolve), json::Value(false));
  const InspectorRuleState after = ruleState();
  EXPECT_TRUE(after.paused.empty());
  EXPECT_EQ(after.hits.count(held.id.text()) ? after.hits.at(held.id.text()) : 0, 1);
  const std::optional<InspectorSession> recorded = sessionOf("/held");
  ASSERT_TRUE(recorded && recorded->request);
  EXPECT_EQ(header(recorded->request->headers, "X-Stage"), "edited");
  EXPECT_TRUE(recorded->flags.contains(SessionFlag::breakpoint));
}

// Over TLS the rules apply to the decrypted exchange: the header rewrite reaches the real server
// inside its TLS and is recorded in the https session.
TEST_F(InspectorRulesDaemonTest, RulesApplyAfterTheInspectorDecryptsTLS) {
  ASSERT_NO_FATAL_FAILURE(
      startWithRules({rule("Rewrite secure", "/secure",
                           InspectorRuleAction::rewrite(
                               {{RewriteSide::request, RewriteOperation::Op::setHeader("X-Team", "rewritten")}}),
                           serverName)},
                     true));

  EXPECT_EQ(fetchTLS(watched_, "/secure", root_, {"-H", "X-Team: original"}), "secure served GET /secure HTTP/1.1\n")
      << daemon_->log();
  const std::vector<std::string> received = tls_->requests();
  ASSERT_EQ(received.size(), 1u) << daemon_->log();
  EXPECT_EQ(header(headFields(received[0]), "X-Team"), "rewritten") << received[0];
  EXPECT_EQ(header(headFields(received[0]), "Host"), serverName) << received[0];

  const std::optional<InspectorSession> recorded = sessionOf("/secure");
  ASSERT_TRUE(recorded && recorded->request) << daemon_->log();
  EXPECT_EQ(recorded->scheme, "https");
  EXPECT_EQ(recorded->serverName, serverName);
  EXPECT_EQ(header(recorded->request->headers, "X-Team"), "rewritten");
  EXPECT_TRUE(recorded->flags.contains(SessionFlag::mapped));
}

}  // namespace
}  // namespace corvane
