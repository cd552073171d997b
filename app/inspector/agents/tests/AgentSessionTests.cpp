// Agent calls grouped into sessions and what the panel reads of a session: the idle-gap edges,
// newest first, costs with confirmed and estimated prices, expected keys and new secrets, files,
// working directory, process ids, the time window and the hosts reached.

#include <gtest/gtest.h>

#include <algorithm>

#include "AgentCallBuilder.hpp"
#include "corvane/app/inspector/agents/AgentSession.hpp"

namespace corvane {
namespace {

using testing::callAt;
using testing::testEpoch;

agents::AgentPrices prices() {
  return testing::pricesOf({{"claude-sonnet-4", "Claude Sonnet 4", 3, 15, 3.75, 0.3, {}, true},
                            {"gpt-4o", "GPT-4o", 2.5, 10, 0, 1.25, {}, false}});
}

TEST(AgentSessionGroupingTest, AGapOfMoreThanTheIdleGapAfterTheLatestEndSplits) {
  struct Case {
    const char* name;
    double secondStart;
    std::size_t sessions;
  };
  // The first call ends 60 s after its start.
  const std::vector<Case> cases = {
      {"29 minutes after the end", 60 + 29 * 60, 1},
      {"exactly the gap", 60 + 1800, 1},
      {"31 minutes after the end", 60 + 31 * 60, 2},
  };
  for (const Case& c : cases) {
    const std::vector<AgentCall> calls = {callAt(0, "/usr/bin/claude", 60.0), callAt(c.secondStart)};
    EXPECT_EQ(AgentSession::sessions(calls, prices()).size(), c.sessions) << c.name;
  }
  // The latest end counts, not the previous call's: a long call keeps the session open.
  const std::vector<AgentCall> overlapping = {callAt(0, "/usr/bin/claude", 3000.0), callAt(10), callAt(3000 + 1700)};
  EXPECT_EQ(AgentSession::sessions(overlapping, prices()).size(), 1U);
  // An unknown latency counts as 0.
  const std::vector<AgentCall> unknown = {callAt(0, "/usr/bin/claude", std::nullopt), callAt(1801)};
  EXPECT_EQ(AgentSession::sessions(unknown, prices()).size(), 2U);
}

TEST(AgentSessionGroupingTest, ProgramsAreSeparateAndTheNewestActivityComesFirst) {
  AgentCall claudeEarly = callAt(0);
  AgentCall codex = callAt(100, "/usr/bin/codex", 5.0);
  AgentCall claudeLate = callAt(50, "/usr/bin/claude", 200.0);
  AgentCall claudeNext = callAt(10'000);
  const std::vector<AgentCall> calls = {claudeNext, codex, claudeLate, claudeEarly};
  const auto sessions = AgentSession::sessions(calls, prices());
  ASSERT_EQ(sessions.size(), 3U);
  EXPECT_EQ(sessions[0].calls.front().id, claudeNext.id);
  // Claude's first session ends at 250, after Codex's at 105.
  EXPECT_EQ(sessions[1].app.name, "Claude Code");
  ASSERT_EQ(sessions[1].calls.size(), 2U);
  EXPECT_EQ(sessions[1].calls[0].id, claudeEarly.id);
  EXPECT_EQ(sessions[1].calls[1].id, claudeLate.id);
  EXPECT_EQ(sessions[2].app.name, "Codex CLI");
  EXPECT_EQ(sessions[2].app.path, "/usr/bin/codex");
  // The id stays while calls are added to the session.
  const std::vector<AgentCall> more = {claudeEarly, claudeLate, callAt(300)};
  EXPECT_EQ(AgentSession::sessions(more, prices()).front().id, sessions[1].id);
  EXPECT_NE(sessions[0].id, sessions[1].id);
}

TEST(AgentSessionGroupingTest, CallsArePricedByTheirModel) {
  AgentCall answered = callAt(0);
  answered.request.model = "claude-sonnet-4";
  answered.response.model = "claude-sonnet-4-20250514";
  answered.response.usage = {1'000'000, 100'000, 0, 0};
  AgentCall estimated = callAt(1, "/usr/bin/claude");
  estimated.request.model = "gpt-4o";
  estimated.response.usage = {1'000'000, 0, 0, 0};
  AgentCall unknown = callAt(2);
  unknown.request.model = "llama-3";
  unknown.response.usage = {1000, 1000, 0, 0};
  AgentCall counting = callAt(3);
  counting.endpoint = AgentEndpoint::countTokens;
  counting.request.model = "claude-sonnet-4";
  counting.response.usage = {5000, 0, 0, 0};
  const std::vector<AgentCall> calls = {answered, estimated, unknown, counting};
  const AgentSession session = AgentSession::sessions(calls, prices()).front();
  // A token-counting call costs nothing whatever its usage; a model without a price has no entry.
  ASSERT_EQ(session.costs.size(), 3U);
  EXPECT_EQ(session.costs.at(counting.id), 0);
  EXPECT_FALSE(session.costs.contains(unknown.id));
  EXPECT_DOUBLE_EQ(session.costs.at(answered.id), 3 + 1.5);
  EXPECT_DOUBLE_EQ(session.costs.at(estimated.id), 2.5);
  EXPECT_EQ(session.estimated, std::unordered_set<Uuid>{estimated.id});
  EXPECT_DOUBLE_EQ(*session.totalCost(), 7);
  EXPECT_FALSE(AgentSession::sessions(std::vector<AgentCall>{unknown}, prices()).front().totalCost());
  // A call that names no model is priced as "unknown", when the list has that.
  agents::AgentPrices withUnknown = prices();
  withUnknown.list.models.push_back({"unknown", "Unknown", 1, 1, 0, 0, {}, true});
  AgentCall unnamed = callAt(0);
  unnamed.response.usage = {1'000'000, 0, 0, 0};
  EXPECT_DOUBLE_EQ(AgentSession::sessions(std::vector<AgentCall>{unnamed}, withUnknown).front().costs.at(unnamed.id),
                   1);
}

TEST(AgentSessionGroupingTest, KeysSentToTheirProviderAreExpectedAndOtherSecretsNewOnce) {
  const SecretFinding apiKey{
      SecretKind::anthropicKey, SecretLocation::requestHeader("x-api-key"), "sk-ant-api03-" + std::string(40, 'a'), {}};
  const SecretFinding github{SecretKind::githubToken, SecretLocation::requestBody(), "ghp_" + std::string(36, 'b'), {}};
  const SecretFinding aws{SecretKind::envSecret, SecretLocation::requestBody(), "hunter2hunter2", "AWS_SECRET"};
  AgentCall first = callAt(0);
  first.secrets = {apiKey, github};
  AgentCall second = callAt(10);
  second.secrets = {apiKey, github, aws};
  AgentCall elsewhere = callAt(20);
  elsewhere.host = "proxy.example.com";
  elsewhere.secrets = {apiKey};
  const std::vector<AgentCall> calls = {first, second, elsewhere};
  const AgentSession session = AgentSession::sessions(calls, prices()).front();
  ASSERT_EQ(session.expectedKeys.size(), 1U);
  EXPECT_EQ(session.expectedKeys[0].host, "api.anthropic.com");
  EXPECT_EQ(session.expectedKeys[0].header, "x-api-key");
  EXPECT_EQ(session.newSecrets.at(first.id), std::vector<SecretFinding>{github});
  EXPECT_EQ(session.newSecrets.at(second.id), std::vector<SecretFinding>{aws});
  // The key sent to another host is a secret that left.
  EXPECT_EQ(session.newSecrets.at(elsewhere.id), std::vector<SecretFinding>{apiKey});
  const auto findings = session.secretFindings();
  ASSERT_EQ(findings.size(), 3U);
  EXPECT_EQ(findings[0].first->id, first.id);
  EXPECT_EQ(findings[2].second, apiKey);
}

TEST(AgentSessionGroupingTest, OneValueFoundUnderTwoKindsIsOneNewSecret) {
  const std::string value = "ghp_" + std::string(36, 'c');
  const SecretFinding asToken{SecretKind::githubToken, SecretLocation::requestBody(), value, {}};
  const SecretFinding asVariable{SecretKind::envSecret, SecretLocation::requestBody(), value, "GITHUB_TOKEN"};
  AgentCall first = callAt(0);
  first.secrets = {asToken, asVariable};
  AgentCall second = callAt(10);
  second.secrets = {asVariable};
  const std::vector<AgentCall> calls = {first, second};
  const AgentSession session = AgentSession::sessions(calls, prices()).front();
  EXPECT_EQ(session.newSecrets.at(first.id), std::vector<SecretFinding>{asToken}) << "the first finding names it";
  EXPECT_FALSE(session.newSecrets.contains(second.id));
  EXPECT_EQ(session.secretFindings().size(), 1U);
}

// The calls moved in are cut as the copied ones are, whole; taken out again (a new price list),
// they are cut into the same sessions once more, with nothing lost or left behind.
TEST(AgentSessionGroupingTest, MovedCallsAreCutAsCopiedOnesAndTakenOutWhole) {
  const SecretFinding github{SecretKind::githubToken, SecretLocation::requestBody(), "ghp_" + std::string(36, 'c'), {}};
  AgentCall claude = callAt(0, "/usr/bin/claude", 30.0);
  claude.secrets = {github};
  claude.request.files = {{"/home/u/proj/a.cpp", 100}};
  AgentCall codex = callAt(5, "/usr/bin/codex", 5.0);
  codex.response.model = "gpt-4o";
  codex.response.usage = {1'000'000, 0, 0, 0};
  const std::vector<AgentCall> calls = {callAt(10'000), codex, claude, callAt(40)};
  const auto same = [](const std::vector<AgentSession>& a, const std::vector<AgentSession>& b, const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].id, b[i].id) << what;
      EXPECT_EQ(a[i].app, b[i].app) << what;
      EXPECT_EQ(a[i].calls, b[i].calls) << what;
      EXPECT_EQ(a[i].costs, b[i].costs) << what;
      EXPECT_EQ(a[i].estimated, b[i].estimated) << what;
      EXPECT_EQ(a[i].newSecrets, b[i].newSecrets) << what;
      EXPECT_EQ(a[i].expectedKeys, b[i].expectedKeys) << what;
    }
  };
  const std::vector<AgentSession> copied = AgentSession::sessions(calls, prices());
  ASSERT_EQ(copied.size(), 3U);
  std::vector<AgentCall> given = calls;
  std::vector<AgentSession> moved = AgentSession::sessions(std::move(given), prices());
  same(moved, copied, "moved in");
  EXPECT_EQ(moved[1].newSecrets.at(claude.id), std::vector<SecretFinding>{github});

  std::vector<AgentCall> taken = AgentSession::takeCalls(moved);
  EXPECT_TRUE(std::ranges::is_permutation(taken, calls)) << "every call comes out once, whole";
  for (const AgentSession& session : moved) EXPECT_TRUE(session.calls.empty());
  same(AgentSession::sessions(std::move(taken), prices()), copied, "cut again");
}

TEST(AgentSessionDetailsTest, FilesDirectoryProcessesAndWindow) {
  AgentCall one = callAt(0, "/usr/bin/claude", 30.0);
  one.request.files = {{"/home/u/proj/a.cpp", 100}, {"/home/u/proj/b.cpp", 50}};
  one.request.workingDirectory = "/home/u/proj";
  one.pid = 41;
  AgentCall two = callAt(100, "/usr/bin/claude", 20.0);
  two.request.files = {{"/home/u/proj/b.cpp", 80}, {"/home/u/proj/a.cpp", 10}, {"/etc/hosts", 5}};
  two.request.workingDirectory = "/home/u/other";
  two.pid = 42;
  AgentCall three = callAt(200, "/usr/bin/claude", 5.0);
  three.request.workingDirectory = "/home/u/proj";
  const std::vector<AgentCall> calls = {one, two, three};
  const AgentSession session = AgentSession::sessions(calls, prices()).front();
  using File = std::pair<std::string, std::int64_t>;
  EXPECT_EQ(session.filesSent(),
            (std::vector<File>{{"/home/u/proj/a.cpp", 100}, {"/home/u/proj/b.cpp", 80}, {"/etc/hosts", 5}}));
  EXPECT_EQ(session.workingDirectory(), "/home/u/proj");
  EXPECT_EQ(session.processIDs(), (std::set<std::int32_t>{41, 42}));
  EXPECT_EQ(session.window(60), (AgentTimeRange{testEpoch - 60, testEpoch + 205 + 60}));
  EXPECT_EQ(AgentSession{}.window(60), (AgentTimeRange{Date::distantPast(), Date::distantPast()}));
  EXPECT_FALSE(AgentSession::sessions(std::vector<AgentCall>{callAt(0)}, prices()).front().workingDirectory());
  // Two folders used by two calls each: the smaller text, in either order.
  AgentCall four = callAt(300, "/usr/bin/claude", 5.0);
  four.request.workingDirectory = "/home/u/other";
  for (const auto& order :
       {std::vector<AgentCall>{one, two, three, four}, std::vector<AgentCall>{two, four, one, three}}) {
    EXPECT_EQ(AgentSession::sessions(order, prices()).front().workingDirectory(), "/home/u/other");
  }
  // The session's id is the program's key and its first call's id.
  EXPECT_EQ(session.id, "Claude Code|" + one.id.text());
}

FlowEvent event(double at, std::int32_t pid, std::string host, Verdict verdict, std::string program = "/usr/bin/node",
                std::optional<std::int32_t> parent = {}) {
  FlowEvent out;
  out.id = Uuid::random();
  out.date = testEpoch + at;
  out.pid = pid;
  out.app.path = std::move(program);
  out.remote = {"203.0.113.5", 443, std::move(host)};
  out.verdict = verdict;
  if (parent) {
    out.parentPID = parent;
    out.parent = AppIdentity{};
  }
  return out;
}

TEST(AgentSessionDetailsTest, DomainsOfTheProcessesAndTheirChildrenInTheWindow) {
  const AgentTimeRange range{testEpoch, testEpoch + 100};
  const std::vector<FlowEvent> events = {
      event(10, 41, "api.anthropic.com", Verdict::allow), event(20, 41, "api.anthropic.com", Verdict::allow),
      event(30, 77, "github.com", Verdict::deny, "/usr/bin/git", 41), event(40, 41, "b.example", Verdict::ask),
      event(50, 41, "a.example", Verdict::ask),
      // Outside the window, or another process.
      event(200, 41, "late.example", Verdict::allow), event(50, 9, "other.example", Verdict::allow)};
  InspectorSession row;
  row.started = testEpoch + 60;
  row.pid = 41;
  row.serverName = "statsig.anthropic.com";
  InspectorSession logged = row;
  logged.serverName = "api.anthropic.com";
  const std::vector<InspectorSession> rows = {row, logged};
  const auto domains = AgentSession::domains("/usr/bin/claude", {41}, range, events, rows, 12);
  const std::vector<AgentDomain> expected = {{"api.anthropic.com", Verdict::allow, 2},
                                             {"a.example", Verdict::ask, 1},
                                             {"b.example", Verdict::ask, 1},
                                             {"github.com", Verdict::deny, 1},
                                             {"statsig.anthropic.com", std::nullopt, 1}};
  EXPECT_EQ(domains, expected);
  EXPECT_EQ(AgentSession::domains("/usr/bin/claude", {41}, range, events, rows, 2).size(), 2U);
  // Without process ids the program's own connections count.
  const auto byProgram = AgentSession::domains("/usr/bin/git", {}, range, events, {}, 12);
  EXPECT_EQ(byProgram, (std::vector<AgentDomain>{{"github.com", Verdict::deny, 1}}));
}

TEST(AgentSessionDetailsTest, SentencesNameTheSecretWhereItWentAndWhen) {
  const QTimeZone utc = QTimeZone::utc();
  AgentCall call = callAt(3600);
  call.request.toolResults = {{"Read", "/home/u/.env", 120, true}};
  AgentSession session;
  session.app = AgentApp::of(call.app);
  session.calls = {call};
  const std::string at = clockText(call.started, utc);
  EXPECT_EQ(session.secretText(call, {SecretKind::githubToken, SecretLocation::requestBody(), "x", {}}, utc),
            "GitHub token was sent in the request body, in a result of Read to api.anthropic.com at " + at + ".");
  EXPECT_EQ(session.secretText(call, {SecretKind::envSecret, SecretLocation::requestBody(), "x", "DB_PASSWORD"}, utc)
                .substr(0, 12),
            "DB_PASSWORD ");
  EXPECT_EQ(session.secretText(call, {SecretKind::bearerToken, SecretLocation::requestHeader("X-Token"), "x", {}}, utc),
            "Bearer token was sent in the X-Token header to api.anthropic.com at " + at + ".");
  EXPECT_EQ(session.secretText(call, {SecretKind::jwt, SecretLocation::query(), "x", {}}, utc),
            "JWT was sent in the query string to api.anthropic.com at " + at + ".");
  EXPECT_EQ(session.domainScopeText(utc),
            "Connections of Claude Code, from " + at + " to " + at + " on " +
                QDateTime::fromSecsSinceEpoch(1'800'003'600, utc).toString(QStringLiteral("yyyy-MM-dd")).toStdString() +
                ", a minute either side.");
  session.calls[0].pid = 5;
  EXPECT_TRUE(session.domainScopeText(utc).starts_with("Connections of the processes that made these calls"));
}

}  // namespace
}  // namespace corvane
