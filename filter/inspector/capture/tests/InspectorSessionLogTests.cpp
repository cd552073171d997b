// The session log: sequence numbers and revisions, the three bounds and their eviction order, the
// cursor, `missed` under eviction and after a restart of the filter, and stripped batches.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "corvane/filter/inspector/capture/InspectorSessionLog.hpp"

namespace corvane {
namespace {

Uuid id(std::uint32_t n) {
  Uuid value;
  value.bytes[12] = static_cast<std::uint8_t>(n >> 24);
  value.bytes[13] = static_cast<std::uint8_t>(n >> 16);
  value.bytes[14] = static_cast<std::uint8_t>(n >> 8);
  value.bytes[15] = static_cast<std::uint8_t>(n);
  return value;
}

InspectorSession session(std::uint32_t n, std::size_t bodyBytes = 0) {
  InspectorSession s;
  s.id = id(n);
  s.app.path = "/usr/bin/curl";
  s.remote = {"192.0.2.7", 80, std::nullopt};
  s.request = HTTPRequestRecord{"GET", "/" + std::to_string(n), "HTTP/1.1", {}, {}};
  s.response = HTTPResponseRecord{200, "OK", {}, CapturedBody{static_cast<std::int64_t>(bodyBytes), "text/plain", {}}};
  s.response->body.data.assign(bodyBytes, 'b');
  return s;
}

std::vector<std::string> paths(const InspectorSessionBatch& batch) {
  std::vector<std::string> out;
  for (const auto& s : batch.sessions) out.push_back(s.request->path);
  return out;
}

TEST(InspectorSessionLog, TheFirstSessionGetsSequenceOneAndRevisionOne) {
  InspectorSessionLog log;
  const InspectorSession stored = log.record(session(1));
  EXPECT_EQ(stored.sequence, 1);
  ASSERT_NE(log.find(id(1)), nullptr);
  EXPECT_EQ(log.find(id(1))->revision, 1);
  const InspectorSessionBatch batch = log.batch(0, 10, true);
  EXPECT_EQ(paths(batch), std::vector<std::string>{"/1"});
  EXPECT_EQ(batch.sessions[0].sequence, 1);
  EXPECT_EQ(batch.cursor, 1);
  EXPECT_FALSE(batch.missed);
}

TEST(InspectorSessionLog, ARecordedAgainSessionKeepsItsSequenceAndMovesToTheEndOfTheFeed) {
  InspectorSessionLog log;
  log.record(session(1, 10));
  log.record(session(2, 20));
  const std::int64_t retainedBefore = log.retained();
  InspectorSession update = session(1, 50);
  update.sequence = 99;  // the log's own number wins
  const InspectorSession stored = log.record(update);
  EXPECT_EQ(stored.sequence, 1);
  EXPECT_EQ(log.count(), 2);
  EXPECT_EQ(log.find(id(1))->revision, 3);
  EXPECT_EQ(log.bodyBytes(), 70);
  EXPECT_EQ(log.retained(), retainedBefore + 40);

  // A client that had fetched up to revision 1 receives session 1 once more, after session 2.
  const InspectorSessionBatch batch = log.batch(1, 10, true);
  EXPECT_EQ(paths(batch), (std::vector<std::string>{"/2", "/1"}));
  EXPECT_EQ(batch.cursor, 3);
  EXPECT_EQ(log.record(session(3)).sequence, 3);
}

TEST(InspectorSessionLog, The1001stSessionEvictsTheFirstRecordedEvenWhenJustUpdated) {
  InspectorSessionLog log;
  for (std::uint32_t n = 1; n <= 1000; ++n) log.record(session(n));
  log.record(session(1));  // revision 1001
  EXPECT_EQ(log.count(), 1000);
  EXPECT_EQ(log.evictedRevision(), 0);
  log.record(session(1001));
  EXPECT_EQ(log.count(), 1000);
  EXPECT_EQ(log.find(id(1)), nullptr);
  EXPECT_NE(log.find(id(2)), nullptr);
  EXPECT_EQ(log.evictedRevision(), 1001);
  EXPECT_TRUE(log.batch(0, 200, false).missed);
  EXPECT_TRUE(log.batch(1000, 200, false).missed);
  EXPECT_FALSE(log.batch(1001, 200, false).missed);

  // Evicted and recorded again, it is new to the log: a fresh sequence at the end of the order.
  EXPECT_EQ(log.record(session(1)).sequence, 1002);
  EXPECT_EQ(log.find(id(2)), nullptr);
}

TEST(InspectorSessionLog, ADefaultLogKeeps64MiBOfBodies) {
  InspectorSessionLog log;
  for (std::uint32_t n = 1; n <= 70; ++n) log.record(session(n, 1'048'576));
  EXPECT_EQ(log.count(), 64);
  EXPECT_EQ(log.bodyBytes(), 67'108'864);
  EXPECT_EQ(log.find(id(6)), nullptr);
  EXPECT_NE(log.find(id(7)), nullptr);
  EXPECT_LE(log.retained(), InspectorSessionLog::defaultMemoryBudget);
}

TEST(InspectorSessionLog, ASessionOverTheByteBudgetStaysAloneUntilTheNextOne) {
  InspectorSessionLog log(1000, 1'000, 1'000'000);
  log.record(session(1, 5'000));
  EXPECT_EQ(log.count(), 1);
  EXPECT_EQ(log.bodyBytes(), 5'000);
  log.record(session(2, 10));
  EXPECT_EQ(log.count(), 1);
  EXPECT_EQ(log.find(id(1)), nullptr);
  EXPECT_EQ(log.bodyBytes(), 10);
}

TEST(InspectorSessionLog, TheByteBudgetEvictsTheOldestUntilItFits) {
  InspectorSessionLog log(1000, 1'000, 1'000'000);
  for (std::uint32_t n = 1; n <= 4; ++n) log.record(session(n, 300));
  EXPECT_EQ(log.count(), 3);
  EXPECT_EQ(log.bodyBytes(), 900);
  EXPECT_EQ(log.find(id(1)), nullptr);
  log.record(session(5, 650));
  EXPECT_EQ(log.count(), 2);  // 4 and 5: 300 + 650
  EXPECT_NE(log.find(id(4)), nullptr);
}

TEST(InspectorSessionLog, FramesAndRawCapturesCountAsBodyBytes) {
  InspectorSession s = session(1);
  StreamFrame frame;
  frame.kind = FrameKind::sseEvent("tick");
  frame.eventID = "7";
  frame.payload.assign(10, 'd');
  s.frames = std::vector{frame, frame};
  s.raw = RawCapture{};
  s.raw->append(std::vector<std::uint8_t>(40, 0), FrameDirection::sent, s.id, 0);
  s.raw->append(std::vector<std::uint8_t>(2, 0), FrameDirection::received, s.id, 0);
  EXPECT_EQ(InspectorSessionLog::bodySize(s), 2 * (10 + 1 + 4) + 42);
}

TEST(InspectorSessionLog, TheMemoryBudgetCountsRetainedSizeFramesIncluded) {
  InspectorSession framed = session(1);
  framed.frames = std::vector<StreamFrame>(20);  // 20 × 160 bytes of overhead, no content
  const std::int64_t big = framed.retainedSize();
  InspectorSessionLog log(1000, 1'000'000, big + session(2).retainedSize() - 1);
  log.record(framed);
  EXPECT_EQ(log.retained(), big);
  log.record(session(2));
  EXPECT_EQ(log.count(), 1);
  EXPECT_EQ(log.find(id(1)), nullptr);
  EXPECT_EQ(log.retained(), session(2).retainedSize());
}

TEST(InspectorSessionLog, LimitsKeepAtLeastOneSession) {
  InspectorSessionLog log;
  for (std::uint32_t n = 1; n <= 3; ++n) log.record(session(n));
  for (std::int64_t limit : {0, -5, 1}) {
    const auto batch = log.batch(0, limit, true);
    EXPECT_EQ(paths(batch), std::vector<std::string>{"/1"}) << limit;
    EXPECT_EQ(batch.cursor, 1) << limit;
  }
  const auto all = log.batch(0, 5, true);
  EXPECT_EQ(paths(all), (std::vector<std::string>{"/1", "/2", "/3"}));
  EXPECT_EQ(all.cursor, 3);
  // Paging with the returned cursor reads every session once.
  const auto next = log.batch(log.batch(0, 2, true).cursor, 2, true);
  EXPECT_EQ(paths(next), std::vector<std::string>{"/3"});
}

TEST(InspectorSessionLog, ACursorAtTheRevisionGetsNothingNewAndTheSameCursor) {
  InspectorSessionLog log;
  EXPECT_EQ(log.batch(0, 10, true), (InspectorSessionBatch{{}, 0, false}));
  log.record(session(1));
  log.record(session(2));
  EXPECT_EQ(log.batch(2, 10, true), (InspectorSessionBatch{{}, 2, false}));
}

TEST(InspectorSessionLog, ACursorFromBeforeARestartIsToldItMissedSessionsAndStartsOver) {
  InspectorSessionLog earlier;
  for (std::uint32_t n = 1; n <= 50; ++n) earlier.record(session(n));
  const std::int64_t kept = earlier.batch(0, 200, false).cursor;
  ASSERT_EQ(kept, 50);

  InspectorSessionLog restarted;
  for (std::uint32_t n = 100; n < 103; ++n) restarted.record(session(n));
  const auto batch = restarted.batch(kept, 200, false);
  EXPECT_TRUE(batch.sessions.empty());
  EXPECT_EQ(batch.cursor, 0);
  EXPECT_TRUE(batch.missed);
  // The client starts over from 0 and loses nothing the new log holds.
  const auto again = restarted.batch(batch.cursor, 200, false);
  EXPECT_EQ(paths(again), (std::vector<std::string>{"/100", "/101", "/102"}));
  EXPECT_FALSE(again.missed);
}

// The new log has already recorded more than the client had read: without the epoch its cursor
// would be served from the middle of the new log.
TEST(InspectorSessionLog, ACursorFromAnEarlierEpochStartsOverEvenOnceTheNewLogPassedIt) {
  constexpr std::int64_t before = 5, after = 6;
  InspectorSessionLog earlier(InspectorSessionLog::defaultCapacity, InspectorSessionLog::defaultByteBudget,
                              InspectorSessionLog::defaultMemoryBudget, before);
  for (std::uint32_t n = 1; n <= 3; ++n) earlier.record(session(n));
  const std::int64_t kept = earlier.batch(0, 200, false).cursor;
  EXPECT_EQ(InspectorSessionLog::epochOf(kept), before);
  EXPECT_EQ(InspectorSessionLog::revisionOf(kept), 3);

  InspectorSessionLog restarted(InspectorSessionLog::defaultCapacity, InspectorSessionLog::defaultByteBudget,
                                InspectorSessionLog::defaultMemoryBudget, after);
  for (std::uint32_t n = 100; n < 110; ++n) restarted.record(session(n));
  struct Case {
    const char* name;
    std::int64_t cursor;
  };
  for (const Case c : {Case{"earlier epoch", kept}, Case{"no epoch", 3},
                       Case{"epoch beyond any", std::numeric_limits<std::int64_t>::max()}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(restarted.batch(c.cursor, 200, false), (InspectorSessionBatch{{}, 0, true}));
  }
  const auto again = restarted.batch(0, 200, false);
  EXPECT_EQ(again.sessions.size(), 10u);
  EXPECT_FALSE(again.missed);
  EXPECT_EQ(again.cursor, InspectorSessionLog::cursor(after, 10));

  // The log's own cursors page on as before, and one past its revision is an earlier log's too.
  const auto first = restarted.batch(0, 4, false);
  EXPECT_EQ(first.cursor, InspectorSessionLog::cursor(after, 4));
  EXPECT_EQ(paths(restarted.batch(first.cursor, 2, false)), (std::vector<std::string>{"/104", "/105"}));
  EXPECT_EQ(restarted.batch(again.cursor, 10, false), (InspectorSessionBatch{{}, again.cursor, false}));
  EXPECT_EQ(restarted.batch(InspectorSessionLog::cursor(after, 11), 10, false), (InspectorSessionBatch{{}, 0, true}));
}

TEST(InspectorSessionLog, FreshEpochsAreInRangeAndSurviveTheCursor) {
  for (int n = 0; n < 100; ++n) {
    const std::int64_t epoch = InspectorSessionLog::freshEpoch();
    ASSERT_GE(epoch, 1);
    ASSERT_LE(epoch, InspectorSessionLog::maximumEpoch);
    const std::int64_t cursor = InspectorSessionLog::cursor(epoch, (std::int64_t{1} << 40) - 1);
    ASSERT_GT(cursor, 0);
    EXPECT_EQ(InspectorSessionLog::epochOf(cursor), epoch);
    EXPECT_EQ(InspectorSessionLog::revisionOf(cursor), (std::int64_t{1} << 40) - 1);
  }
}

TEST(InspectorSessionLog, BatchesWithoutBodiesStripOnlyTheirCopies) {
  InspectorSession s = session(1, 100);
  s.request->body = CapturedBody{4, "application/json", {'{', '}', ' ', ' '}};
  s.frames = std::vector<StreamFrame>(2);
  s.frameCount = 5;
  s.droppedFrames = 3;
  s.streamNote = "inflated";
  s.grpc = GRPCCallRecord{"s", "m", std::nullopt, std::nullopt, {}, {}};
  s.raw = RawCapture{};
  s.raw->append(std::vector<std::uint8_t>(8, 1), FrameDirection::sent, s.id, 0);
  s.raw->truncatedReceived = true;
  s.raw->detected = RawProtocol::redis;
  s.serverName = "a.example";
  s.connectionID = id(77);
  s.flags = {SessionFlag::mapped};
  s.timing.completed = 1.5;
  s.failure = "x";
  s.scheme = "http";
  InspectorSessionLog log;
  const InspectorSession stored = log.record(s);

  InspectorSession expected = stored;
  expected.request->body.data.clear();
  expected.response->body.data.clear();
  expected.frames.reset();
  expected.raw->frames.clear();
  const auto stripped = log.batch(0, 10, false);
  ASSERT_EQ(stripped.sessions.size(), 1u);
  EXPECT_EQ(stripped.sessions[0], expected);
  EXPECT_EQ(stripped.sessions[0].response->body.size, 100);

  EXPECT_EQ(log.batch(0, 10, true).sessions[0], stored);
}

TEST(InspectorSessionLog, TheOrderStaysUnderTwiceTheKeptSessions) {
  InspectorSessionLog log(10, 1'000'000, 100'000'000);
  for (std::uint32_t n = 1; n <= 500; ++n) {
    log.record(session(n % 37 == 0 ? n - 1 : n));
    const std::size_t kept = log.order().size() - log.orderStart();
    ASSERT_EQ(static_cast<std::int64_t>(kept), log.count());
    ASSERT_LT(log.order().size(), 2 * kept) << n;
  }
}

TEST(InspectorSessionBatchJson, HasItsThreeKeysAndReadsBack) {
  InspectorSessionLog log;
  log.record(session(1, 3));
  const InspectorSessionBatch batch = log.batch(0, 10, true);
  const json::Value v = json::to(batch);
  EXPECT_EQ(v.size(), 3u);
  EXPECT_EQ(v["cursor"], 1);
  EXPECT_EQ(v["missed"], false);
  EXPECT_EQ(v["sessions"].size(), 1u);
  EXPECT_EQ(*json::from<InspectorSessionBatch>(v), batch);
  for (const char* key : {"sessions", "cursor", "missed"}) {
    json::Value missing = v;
    missing.erase(key);
    EXPECT_FALSE(json::from<InspectorSessionBatch>(missing)) << key;
  }
}

}  // namespace
}  // namespace corvane
