// The filter executable's Inspector service, end to end: sessions recorded into the daemon's
// service (through the stand-in build's control socket, as the relays would) are read back by a
// client over the IPC wire form, by cursor, with and without bodies, with `missed` once the log
// has dropped some; the certificate authority keeps its keys in the keychain folder set for the
// daemon; and the rule state and pause answers come from the daemon's rule centre.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FilterDaemonTestSupport.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/filter/inspector/capture/InspectorSessionLog.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/InspectorSessionBatch.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

using testing::AppClient;
using testing::FilterDaemon;

constexpr std::string_view recordMethod = "recordInspectorSessions:withReply:";
constexpr std::string_view fetchMethod = "fetchInspectorSessionsAfter:limit:bodies:withReply:";

InspectorSession session(std::uint32_t n, SessionPhase phase = SessionPhase::complete) {
  InspectorSession s;
  s.id = Uuid::random();
  s.started = Date::fromUnix(1767225600 + n);
  s.app.signingIdentifier = "com.example.fetcher";
  s.app.path = "/usr/bin/fetcher";
  s.pid = 4242;
  s.remote = {"192.0.2.7", 443, "api.example.com"};
  s.serverName = "api.example.com";
  s.phase = phase;
  s.request = HTTPRequestRecord{"POST",
                                "/items/" + std::to_string(n),
                                "HTTP/1.1",
                                {{"Host", "api.example.com"}},
                                CapturedBody{5, "text/plain", {'h', 'e', 'l', 'l', 'o'}}};
  if (phase != SessionPhase::open) {
    s.response = HTTPResponseRecord{
        201, "Created", {{"Content-Type", "application/json"}}, CapturedBody{2, "application/json", {'{', '}'}}};
  }
  s.bytesSent = 120;
  s.bytesReceived = 80;
  return s;
}

json::Value sessionsArgument(const std::vector<InspectorSession>& sessions) {
  return json::Value::array({json::writeRecords(sessions, json::DateForm::referenceSeconds)});
}

json::Value fetchArguments(std::int64_t cursor, std::int64_t limit, bool bodies) {
  return json::Value::array({cursor, limit, bodies});
}

class FilterDaemonInspectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = testing::unlessRootOwnedProgram("the identity manifest is honoured only when root owns it")) {
      GTEST_SKIP() << *why;
    }
    daemon = std::make_unique<FilterDaemon>(folder.path());
    testing::declareApplication(*daemon);
    ASSERT_GT(daemon->pid, 0);
    control = daemon->control();
    ASSERT_NE(control, nullptr) << daemon->log();
    app = std::make_unique<AppClient>(daemon->serviceSocket());
  }

  void record(const std::vector<InspectorSession>& sessions) {
    auto reply = control->call(recordMethod, sessionsArgument(sessions));
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    ASSERT_EQ(*reply, json::Value({{"recorded", sessions.size()}})) << reply->dump();
  }

  // The batch as it came over the wire, checked for its exact keys, then read.
  InspectorSessionBatch fetch(std::int64_t cursor, std::int64_t limit, bool bodies) {
    const json::Value reply = app->call(fetchMethod, fetchArguments(cursor, limit, bodies));
    EXPECT_TRUE(reply.is_object()) << reply.dump();
    if (!reply.is_object()) return {};
    std::vector<std::string> keys;
    for (const auto& item : reply.items()) keys.push_back(item.key());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"cursor", "missed", "sessions"}));
    auto batch = json::from<InspectorSessionBatch>(reply);
    EXPECT_TRUE(batch.has_value()) << (batch ? "" : batch.error().message);
    return batch ? *batch : InspectorSessionBatch{};
  }

  testing::TempFolder folder;
  std::unique_ptr<FilterDaemon> daemon;
  std::unique_ptr<FilterHostControlClient> control;
  std::unique_ptr<AppClient> app;
};

TEST_F(FilterDaemonInspectorTest, AClientReadsTheRecordedSessionsByCursorOverTheWire) {
  // Nothing recorded yet: an empty batch at cursor 0.
  const InspectorSessionBatch empty = fetch(0, 100, false);
  EXPECT_TRUE(empty.sessions.empty());
  EXPECT_EQ(empty.cursor, 0);
  EXPECT_FALSE(empty.missed);

  const std::vector<InspectorSession> recorded{session(1), session(2, SessionPhase::open), session(3)};
  record(recorded);

  // A page of two, without bodies: their sizes stay, their bytes do not.
  const InspectorSessionBatch first = fetch(0, 2, false);
  ASSERT_EQ(first.sessions.size(), 2u);
  EXPECT_EQ(first.sessions[0].id, recorded[0].id);
  EXPECT_EQ(first.sessions[0].sequence, 1);
  EXPECT_EQ(first.sessions[1].id, recorded[1].id);
  EXPECT_EQ(first.sessions[1].phase, SessionPhase::open);
  EXPECT_EQ(InspectorSessionLog::revisionOf(first.cursor), 2);
  EXPECT_GE(InspectorSessionLog::epochOf(first.cursor), 1);
  EXPECT_FALSE(first.missed);
  EXPECT_EQ(first.sessions[0].request->body.size, 5);
  EXPECT_TRUE(first.sessions[0].request->body.data.empty());
  EXPECT_TRUE(first.sessions[0].response->body.data.empty());
  EXPECT_EQ(first.sessions[0].app, recorded[0].app);
  EXPECT_EQ(first.sessions[0].started, recorded[0].started);

  // The rest, with bodies: the bytes travel as Base64 and come back whole.
  const json::Value raw = app->call(fetchMethod, fetchArguments(first.cursor, 100, true));
  ASSERT_EQ(raw["sessions"].size(), 1u) << raw.dump();
  EXPECT_EQ(raw["sessions"][0]["request"]["body"]["data"], "aGVsbG8=");
  const InspectorSessionBatch rest = fetch(first.cursor, 100, true);
  ASSERT_EQ(rest.sessions.size(), 1u);
  EXPECT_EQ(rest.sessions[0].id, recorded[2].id);
  EXPECT_EQ(rest.sessions[0].sequence, 3);
  EXPECT_EQ(rest.sessions[0].request->body.data, recorded[2].request->body.data);
  EXPECT_EQ(InspectorSessionLog::revisionOf(rest.cursor), 3);
  EXPECT_GE(InspectorSessionLog::epochOf(rest.cursor), 1);

  // Nothing new: no sessions and a cursor no lower than the one sent.
  const InspectorSessionBatch idle = fetch(rest.cursor, 100, false);
  EXPECT_TRUE(idle.sessions.empty());
  EXPECT_GE(idle.cursor, rest.cursor);

  // The open session finishes: it comes again with its id and its sequence.
  InspectorSession finished = recorded[1];
  finished.phase = SessionPhase::complete;
  finished.response = HTTPResponseRecord{204, "No Content", {}, {}};
  record({finished});
  const InspectorSessionBatch again = fetch(idle.cursor, 100, false);
  ASSERT_EQ(again.sessions.size(), 1u);
  EXPECT_EQ(again.sessions[0].id, recorded[1].id);
  EXPECT_EQ(again.sessions[0].sequence, 2);
  EXPECT_EQ(again.sessions[0].phase, SessionPhase::complete);
  EXPECT_EQ(InspectorSessionLog::revisionOf(again.cursor), 4);
  EXPECT_GE(InspectorSessionLog::epochOf(again.cursor), 1);

  // The limit is clamped: 0 gives one session, 500 no more than 200.
  EXPECT_EQ(fetch(0, 0, false).sessions.size(), 1u);
  std::vector<InspectorSession> many;
  for (std::uint32_t n = 10; n < 260; ++n) many.push_back(session(n));
  record(many);
  EXPECT_EQ(fetch(0, 500, false).sessions.size(), 200u);
}

TEST_F(FilterDaemonInspectorTest, AReaderBehindTheLogsDropsIsToldItMissedSessions) {
  // The log keeps 1000 sessions: the first five of 1005 are dropped.
  std::vector<InspectorSession> many;
  for (std::uint32_t n = 0; n < 1005; ++n) many.push_back(session(n));
  record(many);
  const InspectorSessionBatch behind = fetch(0, 100, false);
  EXPECT_TRUE(behind.missed);
  ASSERT_EQ(behind.sessions.size(), 100u);
  EXPECT_EQ(behind.sessions[0].id, many[5].id);
  EXPECT_EQ(InspectorSessionLog::revisionOf(behind.cursor), 105);
  EXPECT_GE(InspectorSessionLog::epochOf(behind.cursor), 1);
  const InspectorSessionBatch next = fetch(behind.cursor, 100, false);
  EXPECT_FALSE(next.missed);
  EXPECT_EQ(next.sessions[0].id, many[105].id);
}

TEST_F(FilterDaemonInspectorTest, TheAuthorityIsCreatedWithItsKeysInTheDaemonsKeychainFolder) {
  EXPECT_EQ(app->call("inspectorCA:withReply:", json::Value::array({"status"})), json::Value({{"state", "missing"}}));
  EXPECT_FALSE(fs::exists(daemon->keychain));
  const json::Value created = app->call("inspectorCA:withReply:", json::Value::array({"create"}));
  ASSERT_TRUE(created.is_object()) << created.dump();
  EXPECT_EQ(created["state"], "ready");
  EXPECT_TRUE(created["commonName"].get<std::string>().starts_with("Corvane Inspector CA, ")) << created.dump();
  EXPECT_TRUE(created.contains("certificate"));
  EXPECT_TRUE(fs::exists(daemon->group / "inspector-ca.json"));
  ASSERT_TRUE(fs::is_directory(daemon->keychain));
  EXPECT_EQ(std::distance(fs::directory_iterator(daemon->keychain), fs::directory_iterator()), 1);
  EXPECT_EQ(app->call("inspectorCA:withReply:", json::Value::array({"reset"})), json::Value({{"state", "missing"}}));
}

TEST_F(FilterDaemonInspectorTest, TheRuleStateAndPauseAnswersComeFromTheRuleCentre) {
  EXPECT_EQ(app->call("fetchInspectorRuleStateWithReply:"),
            json::Value({{"paused", json::Value::array()}, {"hits", json::Value::object()}}));
  const json::Value decision{{"action", "continueUnchanged"}, {"delaySeconds", 0}, {"pauseResponse", false}};
  // Nothing is held: a readable decision for an unknown item, and an unreadable one, resolve nothing.
  EXPECT_EQ(
      app->call("resolveInspectorPause:decision:withReply:", json::Value::array({Uuid::random().text(), decision})),
      json::Value(false));
  EXPECT_EQ(app->call("resolveInspectorPause:decision:withReply:",
                      json::Value::array({Uuid::random().text(), json::Value{{"action", "continueUnchanged"}}})),
            json::Value(false));
}

}  // namespace
}  // namespace corvane
