// Conversations recorded from Debian's real servers and clients through the filter (README.md in
// data/raw-captures names the command of each): read back from the session log's JSON, each
// decodes into the rows the conversation had, in conversation order, with no password shown and
// no decoder consuming past its bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "corvane/shared/inspector/RawCapture.hpp"
#include "corvane/shared/inspector/RawMessageRow.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::path(CORVANE_TEST_DATA_DIR) / "raw-captures";

RawCapture load(const std::string& name) {
  std::ifstream in(fixtures / (name + ".json"));
  std::stringstream text;
  text << in.rdbuf();
  auto capture = json::fromText<RawCapture>(text.str());
  EXPECT_TRUE(capture.has_value()) << name << ": " << (capture ? "" : capture.error().message);
  return capture.value_or(RawCapture{});
}

// How a row must read: exactly, or by its start.
struct Expected {
  std::string text;
  bool prefix = false;
  FrameDirection direction = FrameDirection::sent;
  std::optional<WireMessage::Tone> tone = std::nullopt;
};

struct Case {
  std::string fixture;
  RawProtocol protocol;
  // In conversation order; other rows may come between.
  std::vector<Expected> rows;
};

using enum FrameDirection;

const std::vector<Case> cases = {
    {"redis-resp3",
     RawProtocol::redis,
     {{"AUTH (hidden)", false, sent},
      {"+OK", false, received},
      {"HELLO 3", false, sent},
      {"%7 {server: redis, version: ", true, received},
      {"GET greeting", false, sent},
      {"$11 hello world", false, received}}},
    // redis-cli -3 over one connection: a reply of each RESP 3 type.
    {"redis-resp3-types",
     RawProtocol::redis,
     {{"HELLO 3", false, sent},
      {"%7 {server: redis, version: ", true, received},
      {"-ERR unknown command 'COMMAND'", true, received, WireMessage::Tone::error},
      {"HGETALL h", false, sent},
      {"%1 {field: value}", false, received},
      {"SMEMBERS s", false, sent},
      {"~1 [a]", false, received},
      {"ZSCORE z m", false, sent},
      {",1.5", false, received},
      {"EVAL redis.setresp(3); return true 0", false, sent},
      {"#t", false, received},
      {"DEBUG PROTOCOL verbatim", false, sent},
      {"=29 This is a verbatim\\nstring", false, received},
      {"DEBUG PROTOCOL push", false, sent},
      {">2 [server-cpu-usage, 42]", false, received},
      {"$40 Some real reply following the push reply", false, received},
      {"#f", false, received},
      {"GET k", false, sent},
      {"_ (null)", false, received},
      {"SET k 2", false, sent},
      {">2 [invalidate, [k]]", false, received},
      {"DEBUG PROTOCOL bignum", false, sent},
      {"(1234567999999999999999999999999999999", false, received}}},
    {"redis-resp3-attribute",
     RawProtocol::redis,
     {{"PING", false, sent},
      {"+PONG", false, received},
      {"DEBUG PROTOCOL attrib", false, sent},
      {"$39 Some real reply following the attribute", false, received}}},
    // pgbench's transaction in the extended query protocol, unnamed and then prepared statements.
    {"postgres-pgbench-extended",
     RawProtocol::postgres,
     {{"Startup v3.0 user=tester database=postgres", true, sent},
      {"Parse unnamed statement: BEGIN;", false, sent},
      {"Bind unnamed portal to unnamed statement", false, sent},
      {"Describe unnamed portal", false, sent},
      {"Execute unnamed portal", false, sent},
      {"Sync", false, sent},
      {"ParseComplete", false, received},
      {"BindComplete", false, received},
      {"NoData", false, received},
      {"CommandComplete BEGIN", false, received},
      {"ReadyForQuery (in transaction)", false, received},
      {"Parse unnamed statement: UPDATE pgbench_accounts SET abalance = abalance + $1 WHERE aid = $2;", false, sent},
      {"Bind unnamed portal to unnamed statement: ('", true, sent},
      {"CommandComplete UPDATE 1", false, received},
      {"Parse unnamed statement: SELECT abalance FROM pgbench_accounts WHERE aid = $1;", false, sent},
      {"RowDescription: abalance", false, received},
      {"DataRow: ", true, received},
      {"CommandComplete SELECT 1", false, received},
      {"CommandComplete INSERT 0 1", false, received},
      {"CommandComplete COMMIT", false, received},
      {"ReadyForQuery (idle)", false, received},
      {"Terminate", false, sent}}},
    {"postgres-pgbench-prepared",
     RawProtocol::postgres,
     {{"Parse statement P_0: BEGIN;", false, sent},
      {"Sync", false, sent},
      {"ParseComplete", false, received},
      {"ReadyForQuery (idle)", false, received},
      {"Bind unnamed portal to statement P_0", false, sent},
      {"BindComplete", false, received},
      {"CommandComplete BEGIN", false, received},
      {"Parse statement P_1: UPDATE pgbench_accounts SET abalance = abalance + $1 WHERE aid = $2;", false, sent},
      {"Bind unnamed portal to statement P_1: ('", true, sent},
      {"CommandComplete UPDATE 1", false, received},
      {"Bind unnamed portal to statement P_2: ('", true, sent},
      {"DataRow: ", true, received},
      {"CommandComplete INSERT 0 1", false, received},
      {"CommandComplete COMMIT", false, received},
      {"Terminate", false, sent}}},
    {"mqtt-v5",
     RawProtocol::mqtt,
     {{"CONNECT MQTT v5 client=sensor-mqttv5", true, sent},
      {"CONNACK", true, received},
      {"PUBLISH home/temperature qos 1 id ", true, sent},
      {"PUBACK", true, received}}},
    {"postgres-scram",
     RawProtocol::postgres,
     {{"Startup v3.0 user=tester database=postgres", true, sent},
      {"Password or SASL response (hidden)", true, sent},
      {"Authentication OK", true, received},
      {"Query: select id, name from (values (1, 'alice'), (2, 'bob')) as t(id, name)", false, sent},
      {"RowDescription: id, name", true, received},
      {"DataRow x 2, first: 1 | alice", true, received},
      {"CommandComplete SELECT 2", true, received}}},
    {"mysql-select",
     RawProtocol::mysql,
     {{"Handshake: MySQL ", true, received},
      {"Login user=tester", true, sent},
      {"OK, logged in", true, received},
      {"Query: select id, name from items order by id", false, sent},
      {"Result set (id, name), 3 rows, first: 1 | alice", true, received}}},
    {"mysql-error",
     RawProtocol::mysql,
     {{"Query: select * from missing_table", false, sent}, {"ERR 1146", true, received, WireMessage::Tone::error}}},
    {"postgres-error",
     RawProtocol::postgres,
     {{"Query: select * from missing_table", false, sent},
      {"ERROR 42P01: relation \"missing_table\" does not exist", false, received, WireMessage::Tone::error}}},
    {"postgres-tls",
     RawProtocol::postgres,
     {{"SSLRequest", false, sent}, {"SSL accepted, TLS follows", false, received}}},
};

bool matches(const RawMessageRow& row, const Expected& e) {
  if (row.direction != e.direction || (e.tone && row.tone != *e.tone)) return false;
  return e.prefix ? row.text.starts_with(e.text) : row.text == e.text;
}

TEST(RecordedCaptures, EachDecodesIntoItsConversationInOrder) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const RawCapture capture = load(c.fixture);
    EXPECT_EQ(capture.detected, c.protocol);
    const auto rows = RawMessageRow::rows(capture, c.protocol);
    ASSERT_TRUE(rows.has_value());
    auto at = rows->begin();
    for (const Expected& e : c.rows) {
      at = std::find_if(at, rows->end(), [&](const RawMessageRow& row) { return matches(row, e); });
      ASSERT_NE(at, rows->end()) << "no row \"" << e.text << "\" after the ones before it";
      ++at;
    }
    for (const RawMessageRow& row : *rows) {
      // Every recorded client logged in with a password ending so.
      EXPECT_EQ(row.text.find("never-shown"), std::string::npos) << row.text;
    }
  }
}

TEST(RecordedCaptures, RowsSortByFrameThenPositionAndNoDecoderPassesItsBytes) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const RawCapture capture = load(c.fixture);
    const RawStream sent = capture.stream(FrameDirection::sent);
    const RawStream received = capture.stream(FrameDirection::received);
    const auto decoded = decodeStreams(c.protocol, sent.data, received.data);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_LE(decoded->first.consumed, static_cast<std::int64_t>(sent.data.size()));
    EXPECT_LE(decoded->second.consumed, static_cast<std::int64_t>(received.data.size()));
    EXPECT_FALSE(decoded->first.invalid);
    EXPECT_FALSE(decoded->second.invalid);

    // The frame a row begins in, from its direction's chunk starts.
    const auto frameOf = [&](const RawMessageRow& row) {
      const RawStream& stream = row.direction == FrameDirection::sent ? sent : received;
      std::int64_t frame = -1;
      for (const RawStream::ChunkStart& chunk : stream.starts) {
        if (chunk.position > row.position) break;
        frame = chunk.frameIndex;
      }
      return frame;
    };
    const auto rows = RawMessageRow::rows(capture, c.protocol).value();
    ASSERT_GE(rows.size(), c.rows.size());
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const auto before = std::tuple(frameOf(rows[i - 1]), rows[i - 1].position);
      const auto after = std::tuple(frameOf(rows[i]), rows[i].position);
      EXPECT_LE(before, after) << rows[i - 1].text << " / " << rows[i].text;
      EXPECT_LE(rows[i - 1].offset, rows[i].offset);
    }
  }
}

TEST(RecordedCaptures, AnAttributeAndItsReplyAreOneMessage) {
  const RawCapture capture = load("redis-resp3-attribute");
  const RawStream received = capture.stream(FrameDirection::received);
  const auto rows = RawMessageRow::rows(capture, RawProtocol::redis).value();
  ASSERT_FALSE(rows.empty());
  const RawMessageRow& last = rows.back();
  EXPECT_EQ(last.text, "$39 Some real reply following the attribute");
  // The row starts at the attribute's type byte and ends with the stream.
  ASSERT_LT(last.position, static_cast<std::int64_t>(received.data.size()));
  EXPECT_EQ(received.data[static_cast<std::size_t>(last.position)], '|');
  EXPECT_EQ(last.position + last.size, static_cast<std::int64_t>(received.data.size()));
}

TEST(RecordedCaptures, AnExtendedQueryReadsAsEveryStepAndItsAnswer) {
  // Each of pgbench's seven statements: Parse, Bind, Describe, Execute and Sync from the client,
  // and on the unnamed statement ParseComplete, BindComplete, a description, the completion and
  // ReadyForQuery from the server.
  const auto rows = RawMessageRow::rows(load("postgres-pgbench-extended"), RawProtocol::postgres).value();
  const auto count = [&](std::string_view start, FrameDirection direction) {
    return std::ranges::count_if(
        rows, [&](const RawMessageRow& r) { return r.direction == direction && r.text.starts_with(start); });
  };
  for (const char* step : {"Parse unnamed statement: ", "Bind unnamed portal to unnamed statement",
                           "Describe unnamed portal", "Execute unnamed portal", "Sync"}) {
    EXPECT_EQ(count(step, FrameDirection::sent), 7) << step;
  }
  for (const char* answer : {"ParseComplete", "BindComplete", "CommandComplete "}) {
    EXPECT_EQ(count(answer, FrameDirection::received), 7) << answer;
  }
  EXPECT_EQ(count("ReadyForQuery (", FrameDirection::received), 8) << "one after the login, one per statement";
  EXPECT_EQ(count("NoData", FrameDirection::received) + count("RowDescription: ", FrameDirection::received), 7);
  EXPECT_EQ(count("Bind unnamed portal to unnamed statement: ('", FrameDirection::sent), 5)
      << "BEGIN and END bind nothing";
  EXPECT_TRUE(std::ranges::none_of(rows, [](const RawMessageRow& r) { return r.tone == WireMessage::Tone::error; }));
}

TEST(RecordedCaptures, EachStaysSmallAndReadsBackTheSame) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    EXPECT_LT(fs::file_size(fixtures / (c.fixture + ".json")), 65'536u);
    const RawCapture capture = load(c.fixture);
    EXPECT_FALSE(capture.frames.empty());
    EXPECT_EQ(json::fromText<RawCapture>(json::toText(capture).value()).value(), capture);
  }
}

}  // namespace
}  // namespace corvane
