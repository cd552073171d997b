// Raw captures: the per-direction and per-frame budgets, the rebuilt streams, the JSON form and the
// protocol guess from the first bytes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/RawCapture.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::size_t count, std::uint8_t fill = 'x') { return Bytes(count, fill); }
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

const Uuid session = [] {
  Uuid id;
  id.bytes[15] = 9;
  return id;
}();

TEST(RawCapture, CutsALargeChunkToOneFrameOf64KiB) {
  RawCapture c;
  EXPECT_TRUE(c.append(bytes(70'000), FrameDirection::sent, session, 0.5));
  ASSERT_EQ(c.frames.size(), 1u);
  const StreamFrame& f = c.frames[0];
  EXPECT_EQ(f.size, 70'000);
  EXPECT_EQ(f.payload.size(), 65'536u);
  EXPECT_EQ(f.index, 0);
  EXPECT_EQ(f.offset, 0.5);
  EXPECT_EQ(f.sessionID, session);
  EXPECT_EQ(f.kind, FrameKind::raw());
  EXPECT_FALSE(f.eventID || f.retry || f.closeCode || f.closeReason || f.fragments || f.inflated);
  EXPECT_TRUE(c.truncatedSent);
  EXPECT_FALSE(c.truncatedReceived);
  EXPECT_EQ(c.capturedSent, 65'536);
  EXPECT_EQ(c.capturedReceived, 0);
}

TEST(RawCapture, AFullDirectionRefusesMoreWhileTheOtherStillRecords) {
  RawCapture c;
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(c.append(bytes(65'536), FrameDirection::received, session, 0));
  EXPECT_EQ(c.capturedReceived, RawCapture::directionLimit);
  EXPECT_FALSE(c.truncatedReceived);
  EXPECT_FALSE(c.append(bytes(1), FrameDirection::received, session, 0));
  EXPECT_TRUE(c.truncatedReceived);
  EXPECT_EQ(c.frames.size(), 16u);
  EXPECT_TRUE(c.append(bytes(1), FrameDirection::sent, session, 0));
  EXPECT_EQ(c.frames.back().index, 16);
}

TEST(RawCapture, TheLastBytesOfADirectionBudgetAreKeptAsACutFrame) {
  RawCapture c;
  for (int i = 0; i < 15; ++i) ASSERT_TRUE(c.append(bytes(65'536), FrameDirection::sent, session, 0));
  ASSERT_TRUE(c.append(bytes(60'000), FrameDirection::sent, session, 0));
  ASSERT_TRUE(c.append(bytes(10'000), FrameDirection::sent, session, 0));
  EXPECT_EQ(c.frames.back().payload.size(), 65'536u - 60'000u);
  EXPECT_EQ(c.frames.back().size, 10'000);
  EXPECT_TRUE(c.truncatedSent);
  EXPECT_EQ(c.capturedSent, RawCapture::directionLimit);
}

TEST(RawCapture, The10001stChunkAddsNoFrame) {
  RawCapture c;
  for (int i = 0; i < 10'000; ++i) {
    ASSERT_TRUE(c.append(bytes(1), i % 2 ? FrameDirection::sent : FrameDirection::received, session, 0));
  }
  EXPECT_FALSE(c.truncatedSent || c.truncatedReceived);
  EXPECT_FALSE(c.append(bytes(1), FrameDirection::sent, session, 0));
  EXPECT_EQ(c.frames.size(), 10'000u);
  EXPECT_TRUE(c.truncatedSent);
  EXPECT_FALSE(c.truncatedReceived);
}

TEST(RawCapture, AnEmptyChunkAddsNothing) {
  RawCapture c;
  EXPECT_FALSE(c.append({}, FrameDirection::sent, session, 0));
  EXPECT_EQ(c, RawCapture{});
}

TEST(RawCapture, IndexesRunOverBothDirectionsAndFramesHaveTheirOwnIds) {
  RawCapture c;
  c.append(bytes("a"), FrameDirection::sent, session, 0.1);
  c.append(bytes("b"), FrameDirection::received, session, 0.2);
  c.append(bytes("c"), FrameDirection::sent, session, 0.3);
  ASSERT_EQ(c.frames.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(c.frames[i].index, i);
  EXPECT_NE(c.frames[0].id, c.frames[2].id);
  EXPECT_EQ(c.frames[1].direction, FrameDirection::received);
}

TEST(RawCapture, StreamStopsAfterTheFirstCutFrame) {
  RawCapture c;
  c.append(bytes(3, 'a'), FrameDirection::sent, session, 1);
  c.append(bytes(2, 'r'), FrameDirection::received, session, 2);
  c.append(bytes(70'000, 'b'), FrameDirection::sent, session, 3);
  c.truncatedSent = false;  // only the cut frame itself may end the stream here
  c.append(bytes(4, 'c'), FrameDirection::sent, session, 4);

  const RawStream sent = c.stream(FrameDirection::sent);
  EXPECT_EQ(sent.data.size(), 3u + 65'536u);
  EXPECT_EQ(sent.starts, (std::vector<RawStream::ChunkStart>{{0, 0, 1}, {3, 2, 3}}));
  EXPECT_FALSE(sent.isComplete);

  const RawStream received = c.stream(FrameDirection::received);
  EXPECT_EQ(received.data, bytes(2, 'r'));
  EXPECT_EQ(received.starts, (std::vector<RawStream::ChunkStart>{{0, 1, 2}}));
  EXPECT_TRUE(received.isComplete);
  c.truncatedReceived = true;
  EXPECT_FALSE(c.stream(FrameDirection::received).isComplete);
}

TEST(RawCaptureJson, LeavesOutDetectedWhenNoneAndRequiresTheRest) {
  RawCapture c;
  c.append(bytes("PING\r\n"), FrameDirection::sent, session, 0);
  json::Value v = json::to(c);
  EXPECT_FALSE(v.contains("detected"));
  EXPECT_EQ(v.size(), 5u);
  auto back = json::from<RawCapture>(v);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, c);

  c.detected = RawProtocol::redis;
  EXPECT_EQ(json::to(c)["detected"], "redis");
  EXPECT_EQ(*json::from<RawCapture>(json::to(c)), c);

  for (const char* key : {"frames", "capturedSent", "capturedReceived", "truncatedSent", "truncatedReceived"}) {
    json::Value missing = json::to(c);
    missing.erase(key);
    EXPECT_FALSE(json::from<RawCapture>(missing)) << key;
  }
  json::Value unknown = json::to(c);
  unknown["detected"] = "memcached";
  EXPECT_FALSE(json::from<RawCapture>(unknown));
  unknown["detected"] = "unknown";
  EXPECT_EQ(json::from<RawCapture>(unknown)->detected, RawProtocol::unknown);
}

struct DetectCase {
  const char* name;
  Bytes sent;
  Bytes received;
  std::optional<RawProtocol> protocol;
};

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes mysqlGreeting = concat({{0x4a, 0x00, 0x00, 0x00, 0x0a}, bytes("8.0.36\0")});

class RawProtocolDetection : public ::testing::TestWithParam<DetectCase> {};

TEST_P(RawProtocolDetection, GuessesFromTheFirstBytes) {
  EXPECT_EQ(detectRawProtocol(GetParam().sent, GetParam().received), GetParam().protocol);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawProtocolDetection,
    ::testing::Values(
        DetectCase{"PostgresSSLRequest", {0, 0, 0, 8, 0x04, 0xd2, 0x16, 0x2f}, {}, RawProtocol::postgres},
        DetectCase{"PostgresStartup30",
                   concat({{0, 0, 0, 0x29, 0, 3, 0, 0}, bytes("user\0postgres\0")}),
                   {},
                   RawProtocol::postgres},
        DetectCase{"PostgresStartup32", {0, 0, 0, 9, 0, 3, 0, 2, 0}, {}, RawProtocol::postgres},
        DetectCase{"PostgresCancel", {0, 0, 0, 16, 0x04, 0xd2, 0x16, 0x2e, 1, 2, 3, 4}, {}, RawProtocol::postgres},
        DetectCase{"PostgresGSS", {0, 0, 0, 8, 0x04, 0xd2, 0x16, 0x30}, {}, RawProtocol::postgres},
        DetectCase{"PostgresOtherCode", {0, 0, 0, 8, 0x04, 0xd2, 0x16, 0x31}, {}, std::nullopt},
        DetectCase{"PostgresSevenBytes", {0, 0, 0, 8, 0x04, 0xd2, 0x16}, {}, std::nullopt},
        DetectCase{"Mqtt311",
                   concat({{0x10, 0x12, 0x00, 0x04}, bytes("MQTT"), {0x04, 0x02, 0x00, 0x3c}}),
                   {},
                   RawProtocol::mqtt},
        DetectCase{"Mqtt31", concat({{0x10, 0x14, 0x00, 0x06}, bytes("MQIsdp"), {0x03, 0x02}}), {}, RawProtocol::mqtt},
        DetectCase{"MqttSevenBytes", concat({{0x10, 0x05, 0x00}, bytes("MQTT")}), {}, std::nullopt},
        DetectCase{"MqttNameBeyond16Bytes", concat({{0x10}, bytes(16, 0), bytes("MQTT")}), {}, std::nullopt},
        DetectCase{"RedisArray", bytes("*1\r\n$4\r\nPING\r\n"), {}, RawProtocol::redis},
        DetectCase{
            "RedisMarkerWithin64", concat({bytes("*1"), bytes(58, ' '), bytes("\r\n$")}), {}, RawProtocol::redis},
        DetectCase{"RedisMarkerBeyond64", concat({bytes("*1"), bytes(62, ' '), bytes("\r\n$")}), {}, std::nullopt},
        DetectCase{"RedisInline", bytes("PING\r\n"), bytes("+PONG\r\n"), std::nullopt},
        DetectCase{"MysqlGreetingAlone", {}, mysqlGreeting, RawProtocol::mysql},
        DetectCase{"FailedMqttStillReachesMysql", {0x10, 1, 2}, mysqlGreeting, RawProtocol::mysql},
        DetectCase{"FailedRedisStillReachesMysql", bytes("*x"), mysqlGreeting, RawProtocol::mysql},
        DetectCase{"MysqlWrongVersion", {}, {0x4a, 0, 0, 0, 9}, std::nullopt},
        DetectCase{"MysqlWrongSequence", {}, {0x4a, 0, 0, 1, 10}, std::nullopt},
        DetectCase{"NothingAtAll", {}, {}, std::nullopt},
        DetectCase{"Http", bytes("GET / HTTP/1.1\r\n"), bytes("HTTP/1.1 200 OK\r\n"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
