// MQTT packets of versions 3.1 to 5: CONNECT with its password hidden, the levels the server's side
// is read with, reason codes and their tones, and the bytes that stop a direction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corvane/shared/inspector/MQTTDecoder.hpp"

namespace corvane {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Tone = WireMessage::Tone;

Bytes str(std::string_view s) {
  Bytes out = {static_cast<std::uint8_t>(s.size() >> 8), static_cast<std::uint8_t>(s.size() & 0xFF)};
  for (char c : s) out.push_back(static_cast<std::uint8_t>(c));
  return out;
}
Bytes raw(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  // Byte by byte: g++ 12 warns falsely on inserting a short braced list into a vector.
  for (const auto& p : parts) {
    for (std::uint8_t b : p) out.push_back(b);
  }
  return out;
}
Bytes packet(std::uint8_t first, const Bytes& body) {
  Bytes out = {first};
  std::size_t n = body.size();
  do {
    std::uint8_t b = n & 0x7F;
    n >>= 7;
    if (n) b |= 0x80;
    out.push_back(b);
  } while (n);
  for (std::uint8_t b : body) out.push_back(b);
  return out;
}

Bytes connect311(std::uint8_t flags, std::string_view clientID) {
  Bytes body = cat({str("MQTT"), {4, flags, 0, 60}, str(clientID)});
  if (flags & 0x04) body = cat({body, str("status/gone"), str("offline-payload")});
  if (flags & 0x80) body = cat({body, str("alice")});
  if (flags & 0x40) body = cat({body, str("pa55word")});
  return packet(0x10, body);
}

std::vector<std::string> texts(const WireDecodeResult& r) {
  std::vector<std::string> out;
  for (const auto& m : r.messages) out.push_back(m.text);
  return out;
}

TEST(MQTTDecoder, ConnectShowsLoginWithoutThePassword) {
  const Bytes full = connect311(0x02 | 0x80 | 0x40 | 0x04, "sensor-1");
  const auto d = MQTTDecoder::describe(full, true, std::nullopt);
  ASSERT_EQ(d.result.messages.size(), 1u);
  EXPECT_EQ(d.result.messages[0].text,
            "CONNECT MQTT v3.1.1 client=sensor-1 keepalive 60s clean will=status/gone user=alice password=(hidden)");
  EXPECT_EQ(d.result.messages[0].tone, Tone::command);
  EXPECT_EQ(d.result.messages[0].text.find("pa55word"), std::string::npos);
  EXPECT_EQ(d.result.messages[0].text.find("offline-payload"), std::string::npos);
  EXPECT_EQ(d.level, 4);
  EXPECT_EQ(d.result.consumed, static_cast<std::int64_t>(full.size()));

  const Bytes old = packet(0x10, cat({str("MQIsdp"), {3, 0, 0, 10}, str("")}));
  const auto d31 = MQTTDecoder::describe(old, true, std::nullopt);
  ASSERT_EQ(d31.result.messages.size(), 1u);
  EXPECT_EQ(d31.result.messages[0].text, "CONNECT MQIsdp v3.1 client=(empty) keepalive 10s");
  EXPECT_EQ(d31.level, 3);

  // MQTT 5: connect and will properties skipped, among them authentication data.
  const Bytes five = packet(0x10, cat({str("MQTT"),
                                       {5, 0xC4, 0, 30},
                                       {6, 0x15},
                                       str("abc"),
                                       str("c5"),
                                       {2, 0x01, 0x01},
                                       str("w/t"),
                                       str("bye"),
                                       str("bob"),
                                       str("s3cret")}));
  const auto d5 = MQTTDecoder::describe(five, true, std::nullopt);
  ASSERT_EQ(d5.result.messages.size(), 1u);
  EXPECT_EQ(d5.result.messages[0].text, "CONNECT MQTT v5 client=c5 keepalive 30s will=w/t user=bob password=(hidden)");
  EXPECT_EQ(d5.level, 5);
}

struct ServerCase {
  std::string name;
  std::uint8_t level;
  Bytes bytes;
  std::string text;
  Tone tone;
};

TEST(MQTTDecoder, ServerPacketsByLevel) {
  const std::vector<ServerCase> cases = {
      {"connack 5 not authorized", 5, packet(0x20, {0, 0x87, 0}), "CONNACK not authorized", Tone::error},
      {"connack 5 success", 5, packet(0x20, {1, 0x00, 0}), "CONNACK success", Tone::reply},
      {"connack 4 refused", 4, packet(0x20, {0, 5}), "CONNACK refused: not authorized", Tone::error},
      {"connack 4 unknown", 4, packet(0x20, {0, 9}), "CONNACK refused (9)", Tone::error},
      {"connack 4 accepted", 4, packet(0x20, {0, 0}), "CONNACK accepted", Tone::reply},
      {"puback 5 reason", 5, packet(0x40, {0, 3, 0x10}), "PUBACK id 3 no matching subscribers", Tone::reply},
      {"puback 5 error", 5, packet(0x40, {0, 3, 0x97}), "PUBACK id 3 quota exceeded", Tone::error},
      {"puback 4", 4, packet(0x40, {0, 3, 0x10}), "PUBACK id 3", Tone::reply},
      {"pubcomp missing id", 4, packet(0x70, {}), "PUBCOMP id ?", Tone::reply},
      {"unsuback 5 keeps its codes", 5, packet(0xB0, {0, 2, 0, 0x11}), "UNSUBACK id 2", Tone::reply},
      {"suback 4", 4, packet(0x90, {0, 1, 1, 0x80}), "SUBACK id 1: qos 1, failure", Tone::error},
      {"suback 5", 5, packet(0x90, {0, 1, 0, 2, 0x87}), "SUBACK id 1: qos 2, not authorized", Tone::error},
      {"suback granted", 4, packet(0x90, {0, 1, 0, 2}), "SUBACK id 1: qos 0, qos 2", Tone::reply},
      {"pingresp", 4, packet(0xD0, {}), "PINGRESP", Tone::reply},
      {"disconnect 5", 5, packet(0xE0, {0x8E}), "DISCONNECT session taken over", Tone::error},
      {"disconnect 4", 4, packet(0xE0, {}), "DISCONNECT", Tone::reply},
      {"auth unknown reason", 4, packet(0xF0, {0x95}), "AUTH reason 0x95", Tone::reply},
      {"auth without reason", 5, packet(0xF0, {}), "AUTH", Tone::reply},
      {"publish qos 1 retain", 4, packet(0x33, cat({str("a/b"), {0, 7}, raw("hello")})),
       "PUBLISH a/b qos 1 id 7 retain: hello", Tone::reply},
      {"publish empty dup qos 0", 4, packet(0x38, str("a/b")), "PUBLISH a/b qos 0 dup: (empty)", Tone::reply},
      {"publish 5 properties skipped", 5, packet(0x30, cat({str("t"), {2, 0x01, 0x01}, raw("on")})),
       "PUBLISH t qos 0: on", Tone::reply},
      {"publish without topic", 4, packet(0x30, {0}), "PUBLISH ? qos 0: \\x00", Tone::reply},
  };
  for (const auto& c : cases) {
    const auto d = MQTTDecoder::describe(c.bytes, false, c.level);
    ASSERT_EQ(d.result.messages.size(), 1u) << c.name;
    EXPECT_EQ(d.result.messages[0].text, c.text) << c.name;
    EXPECT_EQ(d.result.messages[0].tone, c.tone) << c.name;
    EXPECT_EQ(d.result.consumed, static_cast<std::int64_t>(c.bytes.size())) << c.name;
    EXPECT_FALSE(d.result.invalid) << c.name;
  }
}

TEST(MQTTDecoder, SubscriptionsAreCommandsOnEitherSide) {
  const Bytes sub = packet(0x82, cat({{0, 1}, str("a/#"), {1}, str("b"), {0}}));
  for (bool client : {true, false}) {
    const auto d = MQTTDecoder::describe(sub, client, 4);
    ASSERT_EQ(d.result.messages.size(), 1u);
    EXPECT_EQ(d.result.messages[0].text, "SUBSCRIBE id 1: a/# (qos 1), b (qos 0)");
    EXPECT_EQ(d.result.messages[0].tone, Tone::command);
  }
  const Bytes unsub = packet(0xA2, cat({{0, 4}, {0}, str("x/y"), str("z")}));
  EXPECT_EQ(texts(MQTTDecoder::describe(unsub, true, 5).result), std::vector<std::string>{"UNSUBSCRIBE id 4: x/y, z"});
  // A filter longer than what remains ends the list.
  const Bytes cut = packet(0x82, cat({{0, 9}, str("ok"), {0}, {0, 50, 'x'}}));
  EXPECT_EQ(texts(MQTTDecoder::describe(cut, true, 4).result), std::vector<std::string>{"SUBSCRIBE id 9: ok (qos 0)"});
}

TEST(MQTTDecoder, TheClientsConnectSetsTheLevelForTheServer) {
  const Bytes sent = cat({packet(0x10, cat({str("MQTT"), {5, 0x02, 0, 60}, {0}, str("c")})), packet(0xC0, {})});
  const auto client = MQTTDecoder::describe(sent, true, std::nullopt);
  EXPECT_EQ(texts(client.result),
            (std::vector<std::string>{"CONNECT MQTT v5 client=c keepalive 60s clean", "PINGREQ"}));
  EXPECT_EQ(client.level, 5);
  const auto server = MQTTDecoder::describe(packet(0x20, {0, 0x87, 0}), false, client.level);
  EXPECT_EQ(texts(server.result), std::vector<std::string>{"CONNACK not authorized"});
  // Without any CONNECT the server's side is read at 3.1.1.
  const auto unknown = MQTTDecoder::describe(packet(0x20, {0, 0x87}), false, std::nullopt);
  EXPECT_EQ(texts(unknown.result), std::vector<std::string>{"CONNACK refused (135)"});
}

struct StopCase {
  std::string name;
  Bytes bytes;
  std::size_t messages;
  std::int64_t consumed;
  bool invalid;
};

TEST(MQTTDecoder, StopsAtMalformedOrUnfinishedPackets) {
  const Bytes ping = packet(0xC0, {});
  const std::vector<StopCase> cases = {
      {"empty", {}, 0, 0, false},
      {"type zero", {0x00, 0x00}, 0, 0, true},
      {"type zero after a packet", cat({ping, {0x0F, 0}}), 1, 2, true},
      {"length with a fifth byte", {0x30, 0x80, 0x80, 0x80, 0x80, 0x01}, 0, 0, true},
      {"length cut", cat({ping, {0x30, 0x80, 0x80}}), 1, 2, false},
      {"body cut", cat({ping, {0x30, 0x05, 0, 1}}), 1, 2, false},
      {"header only", {0x30}, 0, 0, false},
      {"largest length waits", {0x30, 0xFF, 0xFF, 0xFF, 0x7F}, 0, 0, false},
  };
  for (const auto& c : cases) {
    const auto d = MQTTDecoder::describe(c.bytes, true, std::nullopt);
    EXPECT_EQ(d.result.messages.size(), c.messages) << c.name;
    EXPECT_EQ(d.result.consumed, c.consumed) << c.name;
    EXPECT_EQ(d.result.invalid, c.invalid) << c.name;
  }
}

TEST(MQTTDecoder, HelperTexts) {
  EXPECT_EQ(MQTTDecoder::levelText(3), "3.1");
  EXPECT_EQ(MQTTDecoder::levelText(4), "3.1.1");
  EXPECT_EQ(MQTTDecoder::levelText(5), "5");
  EXPECT_EQ(MQTTDecoder::levelText(7), "level 7");
  EXPECT_EQ(MQTTDecoder::reasonText(0x95), "reason 0x95");
  EXPECT_EQ(MQTTDecoder::reasonText(0xA2), "wildcard subscriptions not supported");
  const Bytes longest = {0xFF, 0xFF, 0xFF, 0x7F};
  WireReader r(longest);
  EXPECT_EQ(MQTTDecoder::variableInteger(r), 268'435'455u);
  EXPECT_EQ(r.position(), 4);
  const Bytes over = {0x80, 0x80, 0x80, 0x80, 0x01};
  WireReader o(over);
  EXPECT_FALSE(MQTTDecoder::variableInteger(o));
  EXPECT_EQ(o.position(), 0);
}

}  // namespace
}  // namespace corvane
