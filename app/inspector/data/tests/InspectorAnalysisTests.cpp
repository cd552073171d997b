// The analysis against a scripted session log: its pull loop, readings, calls, secret markers and
// the month's cost, with agent calls the tests hand in and, once, through the real parser.

#include "corvane/app/inspector/data/InspectorAnalysis.hpp"
#include "corvane/platform/sim/ManualClock.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "QtTestSupport.hpp"
#include "TempFolder.hpp"
#include "corvane/testsupport/EnvironmentGuard.hpp"

namespace corvane {
namespace {

// Assembled so that no complete credential sits in the source as one literal.
const std::string github = std::string("gh") + "p_" + "aB1cD2eF3gH4iJ5kL6mN7oP8qR9sT0uV1wX2";

// The filter's log as the test scripts it: each fetch waits until the test answers it.
class ScriptedFeed final : public InspectorSessionFeed {
 public:
  struct Request {
    std::int64_t cursor = 0;
    std::int64_t limit = 0;
    bool bodies = false;
    Done done;
  };
  void fetch(std::int64_t cursor, std::int64_t limit, bool bodies, Done done) override {
    requests.push_back({cursor, limit, bodies, std::move(done)});
  }
  // Answers the oldest waiting request.
  void answer(std::optional<InspectorSessionBatch> batch) {
    ASSERT_FALSE(requests.empty());
    Request request = std::move(requests.front());
    requests.pop_front();
    ++answered;
    request.done(std::move(batch));
  }
  std::deque<Request> requests;
  int answered = 0;
};

// A log that answers at once from a list of sessions, by cursor (each session's sequence).
class LogFeed final : public InspectorSessionFeed {
 public:
  void fetch(std::int64_t cursor, std::int64_t limit, bool, Done done) override {
    ++fetches;
    InspectorSessionBatch batch;
    batch.cursor = cursor;
    for (const InspectorSession& session : log) {
      if (session.sequence > cursor && static_cast<std::int64_t>(batch.sessions.size()) < limit) {
        batch.sessions.push_back(session);
        batch.cursor = session.sequence;
      }
    }
    done(batch);
  }
  std::vector<InspectorSession> log;
  int fetches = 0;
};

Date inMonth(int year, int month, int day = 15) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = 12;
  local.tm_isdst = -1;
  return Date::fromUnix(static_cast<double>(std::mktime(&local)));
}

InspectorSession session(std::int64_t sequence, std::string path = "/v1/messages") {
  InspectorSession made;
  made.id = Uuid::random();
  made.sequence = sequence;
  made.phase = SessionPhase::complete;
  made.request = HTTPRequestRecord{"POST", std::move(path), "HTTP/1.1", {{"Host", "api.example.test"}}, {}};
  made.response = HTTPResponseRecord{200, "OK", {{"Content-Type", "application/json"}}, {}};
  return made;
}

InspectorSessionBatch batchOf(std::vector<InspectorSession> sessions) {
  InspectorSessionBatch batch;
  for (const InspectorSession& one : sessions) batch.cursor = std::max(batch.cursor, one.sequence);
  batch.sessions = std::move(sessions);
  return batch;
}

class InspectorAnalysisTest : public ::testing::Test {
 protected:
  InspectorAnalysisTest() {
    prices["claude-test"] = ModelPrice{3.0, 15.0, 3.75, 0.3};
    clock->setNow(inMonth(2025, 3));
  }

  InspectorAnalysis::Options options(InspectorSessionFeedPtr feed = nullptr) {
    InspectorAnalysis::Options made;
    made.feed = std::move(feed);
    made.defaults = defaults;
    made.prices = [this](std::string_view model) -> std::optional<ModelPrice> {
      const auto found = prices.find(std::string(model));
      if (found == prices.end()) return std::nullopt;
      return found->second;
    };
    made.clock = clock;
    made.parse = [this](const InspectorSession& one, std::span<const StreamFrame>) -> std::optional<AgentCall> {
      const auto found = handedIn.find(one.id);
      if (found == handedIn.end()) return std::nullopt;
      return found->second;
    };
    // Readings on the test's own thread, still handed back through the main thread's queue.
    made.background = [](std::function<void()> work) { work(); };
    made.pause = std::chrono::minutes(10);
    return made;
  }

  // The call a test hands in for `of`.
  AgentCall& call(const InspectorSession& of, AgentUsage usage = {1000, 200, 0, 0}, bool complete = true) {
    AgentCall made;
    made.id = of.id;
    made.sequence = of.sequence;
    made.started = of.started;
    made.endpoint = AgentEndpoint::messages;
    made.request.model = "claude-test";
    made.response.usage = usage;
    made.isComplete = complete;
    return handedIn[of.id] = made;
  }

  void read(InspectorAnalysis& analysis, const InspectorSession& one) {
    analysis.absorb(InspectorAnalysis::reading(one, options().parse));
  }

  corvane::testing::EnvironmentGuard zone{"TZ", "UTC"};
  corvane::testing::TempFolder folder;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  UserDefaultsPtr defaults = std::make_shared<UserDefaults>(folder / "defaults.json", clock);
  std::map<std::string, ModelPrice> prices;
  std::unordered_map<Uuid, AgentCall> handedIn;
};

TEST_F(InspectorAnalysisTest, MonthKeysAndDisplayKeys) {
  EXPECT_EQ(InspectorAnalysis::monthKey(inMonth(2025, 3)), "2025-03");
  EXPECT_EQ(InspectorAnalysis::monthKey(inMonth(2025, 12, 31)), "2025-12");
  {
    // The last evening of March in New York is April in UTC already.
    corvane::testing::EnvironmentGuard newYork("TZ", "America/New_York");
    EXPECT_EQ(InspectorAnalysis::monthKey(Date::fromUnix(1743465600.0 - 3600)), "2025-03");
  }
  EXPECT_EQ(InspectorAnalysis::monthKey(Date::fromUnix(1743465600.0 - 3600)), "2025-03");
  EXPECT_EQ(InspectorAnalysis::monthKey(Date::fromUnix(1743465600.0)), "2025-04");

  InspectorSession connecting;
  connecting.phase = SessionPhase::connecting;
  EXPECT_EQ(InspectorAnalysis::displayKey(connecting), "connecting|-1|-1|0|0|-1|-1|-1");
  InspectorSession complete = session(1);
  complete.request->headers.assign(5, {"X-A", "1"});
  complete.request->body.data.assign(12, 'a');
  complete.response->headers.assign(7, {"X-B", "2"});
  EXPECT_EQ(InspectorAnalysis::displayKey(complete), "complete|12|0|5|7|-1|-1|-1");
  complete.frames = std::vector<StreamFrame>(2);
  complete.raw = RawCapture{};
  complete.raw->capturedSent = 10;
  complete.raw->capturedReceived = 5;
  EXPECT_EQ(InspectorAnalysis::displayKey(complete), "complete|12|0|5|7|2|0|15");
}

TEST_F(InspectorAnalysisTest, PullsFourAtATimeAndPausesAfterAShortBatch) {
  auto feed = std::make_shared<ScriptedFeed>();
  InspectorAnalysis analysis(options(feed));
  analysis.beginViewing();
  analysis.beginViewing();
  ASSERT_EQ(feed->requests.size(), 1u);
  EXPECT_EQ(feed->requests.front().cursor, 0);
  EXPECT_EQ(feed->requests.front().limit, 4);
  EXPECT_TRUE(feed->requests.front().bodies);

  feed->answer(batchOf({session(1), session(2), session(3), session(4)}));
  ASSERT_TRUE(testing::processEventsUntil([&] { return feed->requests.size() == 1; }));
  EXPECT_EQ(feed->requests.front().cursor, 4);
  EXPECT_EQ(analysis.viewers(), 2);

  // Three: the next pull waits the pause (ten minutes here), so none follows now.
  feed->answer(batchOf({session(5), session(6), session(7)}));
  testing::drainMainThread();
  EXPECT_TRUE(feed->requests.empty());
  EXPECT_EQ(analysis.cursor(), 7);

  analysis.endViewing();
  analysis.endViewing();
  analysis.endViewing();
  EXPECT_EQ(analysis.viewers(), 0);
}

TEST_F(InspectorAnalysisTest, AfterAPullWithoutBatchTheNextBatchIsDroppedAndTheLogReadAgain) {
  auto feed = std::make_shared<ScriptedFeed>();
  InspectorAnalysis::Options made = options(feed);
  made.pause = std::chrono::milliseconds(1);
  InspectorAnalysis analysis(made);
  const InspectorSession withSecret = [] {
    InspectorSession one = session(9);
    one.request->headers.push_back({"X-Token", github});
    return one;
  }();
  analysis.beginViewing();
  feed->answer(batchOf({session(1), session(2), session(3), session(4)}));
  ASSERT_TRUE(testing::processEventsUntil([&] { return !feed->requests.empty(); }));
  EXPECT_EQ(feed->requests.front().cursor, 4);
  feed->answer(std::nullopt);
  EXPECT_FALSE(analysis.reachable());
  ASSERT_TRUE(testing::processEventsUntil([&] { return !feed->requests.empty(); }));
  EXPECT_EQ(feed->requests.front().cursor, 4);

  feed->answer(batchOf({withSecret}));
  EXPECT_TRUE(analysis.reachable());
  EXPECT_EQ(analysis.cursor(), 0);
  EXPECT_TRUE(analysis.secretSessions().empty()) << "the batch that found the filter again is not applied";
  ASSERT_TRUE(testing::processEventsUntil([&] { return !feed->requests.empty(); }));
  EXPECT_EQ(feed->requests.front().cursor, 0);
  feed->answer(batchOf({withSecret}));
  ASSERT_TRUE(testing::processEventsUntil([&] { return analysis.secretSessions().contains(withSecret.id); }));
  analysis.endViewing();
}

TEST_F(InspectorAnalysisTest, AReplyToASupersededRunIsDropped) {
  auto feed = std::make_shared<ScriptedFeed>();
  InspectorAnalysis analysis(options(feed));
  analysis.beginViewing();
  feed->answer(batchOf({session(1), session(2), session(3), session(4)}));
  ASSERT_TRUE(testing::processEventsUntil([&] { return !feed->requests.empty(); }));
  ASSERT_EQ(feed->requests.front().cursor, 4);

  // The window closes and opens again while the pull from 4 is out.
  analysis.endViewing();
  analysis.beginViewing();
  ASSERT_EQ(feed->requests.size(), 2u);
  EXPECT_EQ(feed->requests.back().cursor, 0);
  InspectorSession late = session(5);
  late.request->headers.push_back({"X-Token", github});
  feed->answer(batchOf({late}));
  testing::drainMainThread();
  EXPECT_TRUE(analysis.secretSessions().empty());
  EXPECT_EQ(analysis.cursor(), 0);
  // The ended run schedules nothing: only the new run's request is waiting.
  EXPECT_EQ(feed->requests.size(), 1u);
  analysis.endViewing();
}

TEST_F(InspectorAnalysisTest, SecretsMarkSessionsAndOnlyTheRequestSideGoesIntoTheCall) {
  InspectorAnalysis analysis(options());
  InspectorSession responseOnly = session(1);
  responseOnly.response->headers.push_back({"X-Leak", github});
  call(responseOnly);
  InspectorSession both = session(2);
  both.request->headers.push_back({"X-Token", github});
  both.response->headers.push_back({"X-Leak", github});
  call(both);
  InspectorSession sealed = session(3);
  sealed.request->headers.push_back({"X-Token", github});
  sealed.disposition = SessionDisposition::sealed({});

  int markers = 0;
  QObject::connect(&analysis, &InspectorAnalysis::secretSessionsChanged, [&] { ++markers; });
  for (const InspectorSession& one : {responseOnly, both, sealed}) read(analysis, one);
  EXPECT_EQ(analysis.secretSessions(), (std::unordered_set<Uuid>{responseOnly.id, both.id}));
  EXPECT_EQ(markers, 2);
  EXPECT_TRUE(analysis.calls().at(responseOnly.id).secrets.empty());
  ASSERT_EQ(analysis.calls().at(both.id).secrets.size(), 1u);
  EXPECT_EQ(analysis.calls().at(both.id).secrets[0].location, SecretLocation::requestHeader("X-Token"));

  // Read again without its secret, a session loses its marker.
  responseOnly.response->headers.pop_back();
  read(analysis, responseOnly);
  EXPECT_EQ(analysis.secretSessions(), (std::unordered_set<Uuid>{both.id}));
}

TEST_F(InspectorAnalysisTest, ACallCountsOnceWhenCompleteAndPricedInItsOwnMonth) {
  InspectorAnalysis analysis(options());
  InspectorSession one = session(1);
  one.started = inMonth(2025, 3, 2);
  call(one, {1000, 200, 300, 400}, false);
  read(analysis, one);
  EXPECT_EQ(analysis.monthCost(), 0);
  EXPECT_TRUE(analysis.counted().empty());

  call(one, {1000, 200, 300, 400}, true);
  read(analysis, one);
  const double cost = (1000 * 3.0 + 200 * 15.0 + 400 * 3.75 + 300 * 0.3) / 1000000.0;
  EXPECT_DOUBLE_EQ(analysis.monthCost(), cost);
  EXPECT_EQ(analysis.counted(), std::vector<std::string>{one.id.text()});
  EXPECT_EQ(defaults->stringValue(InspectorAnalysis::monthKeyName), "2025-03");
  EXPECT_DOUBLE_EQ(defaults->doubleValue(InspectorAnalysis::costKey).value_or(0), cost);
  // Read again (after a restart from the log's start, say): not counted twice.
  read(analysis, one);
  EXPECT_DOUBLE_EQ(analysis.monthCost(), cost);

  struct Case {
    const char* name;
    AgentUsage usage;
    AgentEndpoint endpoint;
    std::optional<std::string> model;
    Date started;
  };
  const std::vector<Case> nothing{
      {"count tokens", {10, 10, 0, 0}, AgentEndpoint::countTokens, "claude-test", inMonth(2025, 3)},
      {"all zero", {}, AgentEndpoint::messages, "claude-test", inMonth(2025, 3)},
      {"no price", {10, 10, 0, 0}, AgentEndpoint::messages, "unpriced", inMonth(2025, 3)},
      {"no model at all", {10, 10, 0, 0}, AgentEndpoint::messages, std::nullopt, inMonth(2025, 3)},
      {"last month", {10, 10, 0, 0}, AgentEndpoint::messages, "claude-test", inMonth(2025, 2, 28)},
  };
  for (const Case& c : nothing) {
    InspectorSession other = session(2);
    other.started = c.started;
    AgentCall& handed = call(other, c.usage);
    handed.endpoint = c.endpoint;
    handed.request.model = c.model;
    read(analysis, other);
    EXPECT_DOUBLE_EQ(analysis.monthCost(), cost) << c.name;
    EXPECT_EQ(analysis.counted().size(), 1u) << c.name;
  }

  // The response's model wins over the request's.
  InspectorSession answered = session(3);
  answered.started = inMonth(2025, 3);
  AgentCall& byResponse = call(answered, {1000000, 0, 0, 0});
  byResponse.request.model = "unpriced";
  byResponse.response.model = "claude-test";
  read(analysis, answered);
  EXPECT_DOUBLE_EQ(analysis.monthCost(), cost + 3.0);
}

TEST_F(InspectorAnalysisTest, TheMonthRollsOverAtItsFirstCountedCall) {
  ASSERT_TRUE(defaults->setString(InspectorAnalysis::monthKeyName, "2025-02").has_value());
  ASSERT_TRUE(defaults->setDouble(InspectorAnalysis::costKey, 42.0).has_value());
  ASSERT_TRUE(defaults->setValue(InspectorAnalysis::countedKey, json::Value::array({"OLD"})).has_value());
  InspectorAnalysis analysis(options());
  // Another month is stored: nothing loaded, nothing written yet.
  EXPECT_EQ(analysis.monthCost(), 0);
  EXPECT_TRUE(analysis.counted().empty());
  EXPECT_EQ(defaults->doubleValue(InspectorAnalysis::costKey), 42.0);

  InspectorSession one = session(1);
  one.started = inMonth(2025, 3);
  call(one, {1000000, 0, 0, 0});
  read(analysis, one);
  EXPECT_DOUBLE_EQ(analysis.monthCost(), 3.0);
  EXPECT_EQ(defaults->stringValue(InspectorAnalysis::monthKeyName), "2025-03");
  EXPECT_EQ(defaults->value(InspectorAnalysis::countedKey), json::Value::array({one.id.text()}));

  // Loaded back when the stored month is this one.
  InspectorAnalysis again(options());
  EXPECT_DOUBLE_EQ(again.monthCost(), 3.0);
  EXPECT_EQ(again.counted(), std::vector<std::string>{one.id.text()});
  read(again, one);
  EXPECT_DOUBLE_EQ(again.monthCost(), 3.0);
}

// Demo mode gives the analysis no defaults: its month is held in memory and still adds up (it
// started again from 0 at every call before).
TEST_F(InspectorAnalysisTest, WithoutDefaultsTheMonthAddsUpAndStillRollsOver) {
  InspectorAnalysis::Options held = options();
  held.defaults = nullptr;
  InspectorAnalysis analysis(std::move(held));
  for (int i = 1; i <= 3; ++i) {
    InspectorSession one = session(i);
    one.started = inMonth(2025, 3);
    call(one, {1000000, 0, 0, 0});
    read(analysis, one);
  }
  EXPECT_DOUBLE_EQ(analysis.monthCost(), 9.0);
  EXPECT_EQ(analysis.counted().size(), 3u);

  clock->setNow(inMonth(2025, 4));
  InspectorSession april = session(4);
  april.started = inMonth(2025, 4);
  call(april, {1000000, 0, 0, 0});
  read(analysis, april);
  EXPECT_DOUBLE_EQ(analysis.monthCost(), 3.0);
  EXPECT_EQ(analysis.counted(), std::vector<std::string>{april.id.text()});
}

TEST_F(InspectorAnalysisTest, TheOldestCountedKeyIsPushedOutAndCountsAgain) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < InspectorAnalysis::maxCounted; ++i) keys.push_back(Uuid::random().text());
  InspectorSession first = session(1);
  first.started = inMonth(2025, 3);
  keys.front() = first.id.text();
  ASSERT_TRUE(defaults->setString(InspectorAnalysis::monthKeyName, "2025-03").has_value());
  ASSERT_TRUE(defaults->setValue(InspectorAnalysis::countedKey, json::Value(keys)).has_value());
  InspectorAnalysis analysis(options());
  call(first, {1000000, 0, 0, 0});
  read(analysis, first);
  EXPECT_EQ(analysis.monthCost(), 0) << "already counted";

  InspectorSession next = session(2);
  next.started = inMonth(2025, 3);
  call(next, {1000000, 0, 0, 0});
  read(analysis, next);
  ASSERT_EQ(analysis.counted().size(), InspectorAnalysis::maxCounted);
  EXPECT_EQ(analysis.counted().front(), keys[1]);
  EXPECT_EQ(analysis.counted().back(), next.id.text());
  read(analysis, first);
  EXPECT_DOUBLE_EQ(analysis.monthCost(), 6.0);
}

TEST_F(InspectorAnalysisTest, KeepsAtMostFiveThousandCallsDroppingTheEarliest) {
  InspectorAnalysis analysis(options());
  InspectorSession earliest;
  for (std::size_t i = 0; i <= InspectorAnalysis::maxCalls; ++i) {
    InspectorSession one = session(static_cast<std::int64_t>(i + 1));
    // Started out of order: the earliest is read in the middle.
    one.started = inMonth(2025, 3) + (i == 2500 ? -100000.0 : static_cast<double>(i));
    if (i == 2500) earliest = one;
    call(one, {}, false);
    read(analysis, one);
  }
  EXPECT_EQ(analysis.calls().size(), InspectorAnalysis::maxCalls);
  EXPECT_FALSE(analysis.calls().contains(earliest.id));
}

TEST_F(InspectorAnalysisTest, TheMonthlyLimitIsStoredAtEveryAssignment) {
  ASSERT_TRUE(defaults->setDouble(InspectorAnalysis::limitKey, 50.0).has_value());
  InspectorAnalysis analysis(options());
  EXPECT_EQ(analysis.monthlyLimit(), 50.0);
  int notified = 0;
  QObject::connect(&analysis, &InspectorAnalysis::monthlyLimitChanged, [&] { ++notified; });
  ASSERT_TRUE(defaults->remove(InspectorAnalysis::limitKey).has_value());
  analysis.setMonthlyLimit(50.0);
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(defaults->doubleValue(InspectorAnalysis::limitKey), 50.0);
  analysis.setMonthlyLimit(-5.0);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(defaults->doubleValue(InspectorAnalysis::limitKey), -5.0);
}

TEST_F(InspectorAnalysisTest, DisplayMasksAndRecomputesOnlyWhenTheSessionGrew) {
  InspectorAnalysis analysis(options());
  InspectorSession one = session(1);
  one.request->headers.push_back({"X-Token", github});
  auto [masked, findings] = analysis.display(one);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(masked.request->headers.back().value.find(github), std::string::npos);
  EXPECT_TRUE(masked.flags.contains(SessionFlag::secret));

  // Same key text: the cached copy, though a header value changed.
  InspectorSession edited = one;
  edited.request->headers.back().value = "plain";
  EXPECT_EQ(analysis.display(edited).second.size(), 1u);
  // More body bytes: read again.
  edited.request->body.data = {'x'};
  EXPECT_TRUE(analysis.display(edited).second.empty());

  // Sealed sessions are not scanned.
  InspectorSession sealed = one;
  sealed.id = Uuid::random();
  sealed.disposition = SessionDisposition::sealed({});
  auto [untouched, none] = analysis.display(sealed);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(untouched, sealed);
}

TEST_F(InspectorAnalysisTest, FullSessionsWalksTheLogForTheShownSessions) {
  auto feed = std::make_shared<LogFeed>();
  for (std::int64_t i = 1; i <= 30; ++i) {
    InspectorSession one = session(i);
    one.response->body.data = {'{', '}'};
    feed->log.push_back(one);
  }
  InspectorAnalysis analysis(options(feed));
  auto shown = [](InspectorSession one) {
    one.response->body.data.clear();
    return one;
  };
  InspectorSession gone = session(99);
  std::optional<std::vector<InspectorSession>> result;
  analysis.fullSessions({shown(feed->log[20]), gone, shown(feed->log[2])},
                        [&](auto full) { result = std::move(full); });
  ASSERT_TRUE(testing::processEventsUntil([&] { return result.has_value(); }));
  ASSERT_EQ(result->size(), 3u);
  EXPECT_EQ((*result)[0], feed->log[20]);
  EXPECT_EQ((*result)[1], gone);
  EXPECT_EQ((*result)[2], feed->log[2]);
  // Eight a fetch to the end of the log (the missing one is looked for), and one more that ends it.
  EXPECT_EQ(feed->fetches, 5);

  result.reset();
  const int before = feed->fetches;
  analysis.fullSessions({shown(feed->log[1])}, [&](auto full) { result = std::move(full); });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)[0], feed->log[1]);
  EXPECT_EQ(feed->fetches - before, 1) << "the walk stops once it found every session";

  InspectorAnalysis unlinked(options());
  result.reset();
  unlinked.fullSessions({gone}, [&](auto full) { result = std::move(full); });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ((*result)[0], gone);
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// An exchange as Claude Code sends it, streamed back in the body.
InspectorSession claudeStream(std::int64_t sequence, Date started, SessionPhase phase) {
  InspectorSession made = session(sequence);
  made.started = started;
  made.phase = phase;
  made.pid = 812;
  made.serverName = "api.anthropic.com";
  const std::string request =
      R"({"model": "claude-test", "stream": true, "messages": [{"role": "user", "content": "hi"}]})";
  made.request->body =
      CapturedBody{static_cast<std::int64_t>(request.size()), "application/json", {request.begin(), request.end()}};
  made.request->headers.push_back({"X-Token", github});
  std::string stream =
      "event: message_start\ndata: {\"type\":\"message_start\",\"message\":{\"model\":\"claude-test\","
      "\"usage\":{\"input_tokens\":1000,\"output_tokens\":1}}}\n\n";
  if (phase == SessionPhase::complete) {
    stream +=
        "event: message_delta\ndata: {\"type\":\"message_delta\",\"delta\":{\"stop_reason\":\"end_turn\"},"
        "\"usage\":{\"output_tokens\":200}}\n\n";
  }
  made.response->headers = {{"Content-Type", "text/event-stream"}, {"X-Leak", github}};
  made.response->body =
      CapturedBody{static_cast<std::int64_t>(stream.size()), "text/event-stream", {stream.begin(), stream.end()}};
  return made;
}

TEST_F(InspectorAnalysisTest, TheRealParserFillsTheCallsFromTheLog) {
  auto feed = std::make_shared<LogFeed>();
  const Date march = inMonth(2025, 3);
  const InspectorSession streaming = claudeStream(1, march, SessionPhase::open);
  InspectorSession notAnAgent = session(2, "/v1/models");
  notAnAgent.request->method = "GET";
  InspectorSession ended = claudeStream(3, march, SessionPhase::complete);
  ended.id = streaming.id;  // the same exchange, recorded again when it ended
  feed->log = {streaming, notAnAgent, ended};

  InspectorAnalysis::Options real = options(feed);
  real.parse = {};  // the analysis's own parser
  InspectorAnalysis analysis(real);
  analysis.beginViewing();
  ASSERT_TRUE(testing::processEventsUntil([&] { return analysis.cursor() == 3; }));
  testing::drainMainThread();

  ASSERT_EQ(analysis.calls().size(), 1u);
  const AgentCall& call = analysis.calls().at(streaming.id);
  EXPECT_EQ(call.sequence, 3);
  EXPECT_EQ(call.host, "api.anthropic.com");
  EXPECT_EQ(call.provider, AgentProvider::anthropic);
  EXPECT_EQ(call.endpoint, AgentEndpoint::messages);
  EXPECT_EQ(call.request.model, "claude-test");
  EXPECT_TRUE(call.request.stream);
  EXPECT_EQ(call.response.usage, (AgentUsage{1000, 200, 0, 0}));
  EXPECT_EQ(call.response.stopReason, "end_turn");
  EXPECT_TRUE(call.isComplete);
  EXPECT_EQ(call.pid, 812);
  // Only the request side's secret goes into the call.
  ASSERT_EQ(call.secrets.size(), 1u);
  EXPECT_EQ(call.secrets[0].location, SecretLocation::requestHeader("X-Token"));
  // Counted once, when complete: 1000 input and 200 output tokens at 3 and 15 dollars a million.
  EXPECT_DOUBLE_EQ(analysis.monthCost(), (1000 * 3.0 + 200 * 15.0) / 1e6);
  analysis.endViewing();
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

TEST_F(InspectorAnalysisTest, AnInterpretersCallsAreNamedByTheScriptWhileItsProcessRuns) {
  InspectorSession exchange = session(1);
  exchange.app.path = "/usr/bin/node";
  exchange.pid = 4100;
  exchange.started = inMonth(2025, 3);
  InspectorSession unnamed = session(2);
  unnamed.app.path = "/usr/bin/curl";
  call(exchange);
  call(unnamed);
  // The process as the namer sees it now: running, then gone.
  std::optional<std::string> running = "/home/ada/tools/review.mjs";
  std::vector<std::int32_t> asked;
  InspectorAnalysis::ScriptNamer scripts = [&](const AppIdentity& app, std::int32_t pid, Date started) {
    EXPECT_EQ(started, exchange.started);
    EXPECT_EQ(app.path, "/usr/bin/node");
    asked.push_back(pid);
    return running;
  };
  InspectorAnalysis analysis(options());
  analysis.absorb(InspectorAnalysis::reading(exchange, options().parse, scripts));
  ASSERT_TRUE(analysis.calls().contains(exchange.id));
  EXPECT_EQ(analysis.calls().at(exchange.id).script, "/home/ada/tools/review.mjs");
  // A session without a process is never asked about.
  analysis.absorb(InspectorAnalysis::reading(unnamed, options().parse, scripts));
  EXPECT_EQ(asked, std::vector<std::int32_t>{4100});
  EXPECT_EQ(analysis.calls().at(unnamed.id).script, std::nullopt);

  // Read again after the process ended, the call keeps its script and changes nothing.
  running.reset();
  int changes = 0;
  QObject::connect(&analysis, &InspectorAnalysis::callsChanged, [&] { ++changes; });
  analysis.absorb(InspectorAnalysis::reading(exchange, options().parse, scripts));
  EXPECT_EQ(analysis.calls().at(exchange.id).script, "/home/ada/tools/review.mjs");
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace corvane
